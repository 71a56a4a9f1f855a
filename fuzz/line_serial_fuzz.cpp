// Arbitrary bytes as what a line block's memory and a long command answer:
// the electronic serial number's check and texts, the four-byte serial
// number's check, and the long answer's texts. Each reads only the bytes it
// is given: a code shorter than its number is never valid, and the texts
// keep their fixed widths.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "lines/device_memory_actions.h"
#include "devkit/eser_num.h"
#include "lines/raw_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (IsValidESerNum(bytes) && size < 8) std::abort();
  (void)Crc8Dallas(bytes);
  if (devkit::ESerNumHexText(bytes, false).size() != 16) std::abort();
  if (devkit::ESerNumHexText(bytes, true).size() != 18) std::abort();
  (void)devkit::ESerNumDateText(bytes);
  if (lines::IsValidSerialNumber(bytes) && size < 4) std::abort();
  const std::string decimal = lines::LongAnswerDecimalText(bytes);
  if (size == 0 && !decimal.empty()) std::abort();
  (void)lines::LongAnswerLabelText(bytes, size > 0 && (data[0] & 1));
  std::vector<uint8_t> swapped(bytes.begin(), bytes.end());
  lines::SwapModbusPairs(swapped);
  if (swapped.size() != size) std::abort();
  return 0;
}
