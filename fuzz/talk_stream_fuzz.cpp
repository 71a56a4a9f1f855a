// Arbitrary bytes as the talk stream an FNV-M controller sends: audio with
// doubled escapes, line answers and other control codes, in either
// direction of the talk. Every audio byte becomes at most one sample, a
// line answer is taken only whole, and the 1 kHz measure stays a number.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "intercom/fnvm_talk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  intercom::TFnvmAudioThread talk(nullptr, 1, 0);
  talk.Analysis1kHz = (data[0] & 1) != 0;
  double last = 0;
  talk.On1kHz = [&](double value) { last = value; };
  const bool listening = (data[0] & 2) != 0;
  const size_t samples = talk.TakeReceivedBytes(data + 1, size - 1, listening);
  if (samples > size - 1) std::abort();
  if (!listening && samples != 0) std::abort();
  if (!std::isfinite(last) || last < 0) std::abort();
  if (talk.AnswerReady() && talk.Answer().size() != 6) std::abort();
  return 0;
}
