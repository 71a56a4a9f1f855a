// Arbitrary bytes as a CC101 answer of every step: the check reads within
// the record, and every step's texts are made from the record alone (a
// text field always ends inside it), one text per grid row of the step.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "electricity/cc101_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int step = 1; step <= electricity::kCc101Steps; ++step) {
    const electricity::Cc101Step* s = electricity::Cc101StepOf(step);
    CC101_ANSWER answer{};
    if (size > 0) std::memcpy(answer.buffer, data, std::min(size, sizeof answer.buffer));
    answer.length = s->length;
    (void)Cc101CheckAnswer(answer);
    (void)Cc101AnswerCrc(answer);
    if (electricity::Cc101DecodeStep(step, answer, ',').size() != static_cast<size_t>(s->rows)) std::abort();
  }
  CC101_ANSWER any{};
  any.length = size > 0 ? data[0] : 0;
  (void)Cc101CheckAnswer(any);
  return 0;
}
