// Arbitrary bytes as heat meter answers: the SA-94/2M value of every row
// and the SPT94x answer checks, numbers, records and clock texts read only
// within the bytes given; a check never passes an answer too short for it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "heat/sa94_frames.h"
#include "heat/spt94x_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::optional<double> value = heat::Sa94Float(bytes);
  if (value.has_value() != (size >= 4)) std::abort();
  if (value && !std::isfinite(*value)) std::abort();
  for (int row = 0; row <= heat::kSa94Rows; ++row) {
    const std::string text = heat::Sa94ValueText(row, bytes);
    if (size < 4 && !text.empty()) std::abort();
  }

  // The calculator's number the answer carries, so that the checks past
  // the number match are reached too.
  const uint8_t number = size > 1 ? data[1] : 1;
  for (const uint8_t command : {heat::kSptIdent, heat::kSptReadRam, heat::kSptReadFlash, heat::kSptHourly}) {
    if (heat::SptAnswerOk(bytes, number, command) && size < 5) std::abort();
  }
  if (heat::IsSptErrorAnswer(bytes, number) && size != heat::kSptErrorLength) std::abort();
  if (heat::SptIdentOk(bytes, number, 0x92, 0x29) && size != heat::kSptIdentLength) std::abort();
  if (heat::SptErrorText(bytes).empty()) std::abort();
  (void)heat::SptFloat(bytes);
  (void)heat::SptTotal(bytes);
  if (heat::SptParamText(bytes).size() > 8) std::abort();
  if (heat::SptTimeText(bytes).empty() != (size < 9)) std::abort();
  if (heat::SptDateText(bytes).empty() != (size < 9)) std::abort();
  (void)heat::SptAnswerLength(bytes);
  return 0;
}
