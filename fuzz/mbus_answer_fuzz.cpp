// Arbitrary bytes as M-Bus answers: the byte-by-byte answer check and the
// long frame parse, then the answer's records into grid rows and the
// journal analysis (also with the bytes taken as the data of a variable
// data answer), the follow-up test, the typed addresses and the request
// dialog's number and byte lists; nothing reads past the bytes given.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "heat/mbus_frames.h"
#include "heat/mbus_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  heat::MBUS_FRAME frame;
  for (size_t n = 0; n <= size && n <= heat::kMbusBufferSize; ++n) {
    const heat::MbusAnswerStep step = heat::MbusCheckAnswer(bytes.first(n), &frame);
    if (step.state == heat::MbusAnswerState::kLong && step.expected != n) std::abort();
    (void)heat::MbusAnswerFaultText(step.state, bytes.first(n));
    if (step.state != heat::MbusAnswerState::kMore) break;
  }
  if (heat::MbusFrameFromBytes(frame, bytes)) {
    std::array<uint8_t, heat::kMbusBufferSize> out{};
    const size_t n = heat::MbusFrameToBytes(frame, out);
    // The parse leaves the repeated L to the receiver; the rest comes back.
    if (n != size) std::abort();
    for (size_t i = 0; i < n; ++i)
      if (i != 2 && out[i] != bytes[i]) std::abort();
  }
  const heat::MBUS_FRAME answer =
      heat::MbusLongRequest(0x08, 1, heat::kMbusVariableData, bytes.first(std::min(size, heat::kMbusMaxData)));
  const std::vector<heat::MbusRow> rows = heat::MbusTelegramRows(answer);
  if (rows.size() < 7) std::abort();
  (void)heat::MbusLogAnalysis(answer, 0x7B);
  (void)heat::MbusMoreRecordsFollow(answer);
  (void)heat::MbusTelegramRows(frame);

  const std::string text(reinterpret_cast<const char*>(data), size);
  uint8_t address = 0;
  std::array<uint8_t, 4> id{};
  (void)heat::MbusParseAddress(text, &address, &id);
  std::array<uint8_t, heat::kMbusMaxData> buffer{};
  const std::optional<size_t> count = heat::MbusCmdParseBytes(text, buffer);
  if (count && *count > buffer.size()) std::abort();
  (void)heat::MbusCmdParseByte(text);
  return 0;
}
