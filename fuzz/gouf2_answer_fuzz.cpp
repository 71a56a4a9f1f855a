// Answers of the ГОуФ-2 control unit and its ".gou" configuration files
// come from outside: the RS-485 answer check and its completion test, the
// state, status, information and identification answers, the settings
// stages and the configuration reader must take any bytes and read nothing
// beyond them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "gas/gouf2_frames.h"
#include "gas/gouf2_situations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const bool complete = gas::gouf2_reply_complete(bytes);
  gas::Gouf2Answer answer;
  const gas::Gouf2AnswerFault fault = gas::ParseGouf2Answer(bytes, &answer);
  // The answer is taken from the buffer's first byte, whatever the completion
  // test found further on; it never reaches past the bytes received.
  (void)complete;
  if (fault == gas::Gouf2AnswerFault::kNone && answer.data.size() + 10 > size) std::abort();
  (void)gas::Gouf2AnswerCrcOk(bytes);
  (void)gas::gouf_reply_has_nul(bytes);
  GOUF2_STATE state;
  gas::ParseGouf2StateAnswer(bytes, &state);
  if (state.signal_bytes < 0 || state.signal_bytes > 32) std::abort();
  gas::ParseGouf2TpStatus(bytes, &state);
  const GOUF2_INFO info = gas::gouf2_parse_info(bytes);
  if (info.clock_valid && !info.clock.isValid()) std::abort();
  const gas::Gouf2Ident ident = gas::ParseGouf2TpIdent(bytes);
  (void)gas::SplitGouf2Ident(gas::Gouf2UnitText(bytes));
  (void)ident;
  GOUF2_SETTINGS settings;
  if (size > 0) settings.situations[data[0] % 4].type = 2;
  for (int stage = 0; stage <= 6; ++stage) gas::ApplyGouf2ReadStage(stage, bytes, &settings);
  for (int stage = 0; stage <= 6; ++stage) (void)gas::Gouf2WriteStage(stage, settings);
  gas::ReadGouf2ConfigBytes(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.gou", &settings, nullptr);
  for (int stage = 0; stage <= 6; ++stage) {
    const auto request = gas::Gouf2WriteStage(stage, settings);
    if (request && request->data.size() > 255) std::abort();
  }
  return 0;
}
