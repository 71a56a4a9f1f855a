// Answers of the UV700 lift board arrive from its serial line as text
// frames: the terminator check, the completion code and the six words, and
// the picture they lead to must take any bytes and read nothing beyond them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "lines/uv700_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> answer(data, size);
  (void)lines::Uv700AnswerComplete(answer);
  bool code_ok = false;
  const auto words = lines::Uv700AnswerWords(answer, &code_ok);
  if (words && !code_ok) std::abort();
  if (words) {
    const lines::Uv700Picture picture = lines::Uv700PictureOf(*words, true, false, size % 2 == 0);
    if (picture.index < 1 || picture.index > 6 || picture.hint.empty()) std::abort();
  }
  return 0;
}
