// Answers of the KTF-1 lift board arrive from its serial line: the fault
// list, the status grids' colours and the opener's password text must take
// any bytes and read nothing beyond them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "lines/ktf1_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> answer(data, size);
  const auto codes = lines::Ktf1FaultCodes(answer);
  if (codes.size() > static_cast<size_t>(lines::kKtf1FaultRows)) std::abort();
  for (uint8_t code : codes)
    if (code == lines::kKtf1FaultEnd || lines::Ktf1FaultText(code).empty()) std::abort();
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 8; ++column) {
      (void)lines::Ktf1InputColour(answer, true, row, column);
      if (row < 3) (void)lines::Ktf1OutputColour(answer, true, row, column);
    }
  uint8_t first = 0, second = 0;
  lines::Ktf1ParsePasswords(std::string(reinterpret_cast<const char*>(data), size), &first, &second);
  return 0;
}
