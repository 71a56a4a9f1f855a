// Arbitrary bytes as a Mercury 230 journal answer and energy answer: every
// record of 6 and 12 bytes is read within the answer (a record past its end
// gives no text, never a read beyond it), a whole record always gives a text
// of fixed width, and every energy field gives "НЕТ" or a number with three
// decimals after a comma.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "electricity/merc230_texts.h"

namespace {

void CheckEnergy(const std::string& text) {
  if (text == "НЕТ") return;
  const size_t comma = text.find(',');
  if (comma == std::string::npos || text.size() - comma != 4 || comma == 0) std::abort();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == comma || (i == 0 && c == '-')) continue;
    if (c < '0' || c > '9') std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int record_size : {6, 12}) {
    for (int i = 0; i < 10; ++i) {
      const size_t start = 1 + static_cast<size_t>(record_size) * static_cast<size_t>(i);
      const size_t length = size > start ? size - start : 0;
      const std::string text =
          electricity::JournalRecordText(std::span<const uint8_t>(data, size).subspan(size - length), record_size);
      if (length < static_cast<size_t>(record_size)) {
        if (!text.empty()) std::abort();
      } else if (text.size() != (record_size == 6 ? 18u : 39u)) {
        std::abort();
      }
    }
  }
  // Energy fields at 1, 5, 9 and 13, however short the answer: a field cut
  // off has no value ("НЕТ"), never bytes read past the answer.
  const std::span<const uint8_t> answer(data, size);
  for (size_t at = 1; at <= 13; at += 4) {
    const std::span<const uint8_t> field = answer.subspan(std::min(at, size));
    const int32_t value = electricity::EnergyValue(field);
    if (field.size() < 4 && value != -1) std::abort();
    CheckEnergy(electricity::EnergyText(value));
    const std::string limit = electricity::LimitText(field);
    if (limit != "НЕТ" && limit.find(" ?") == std::string::npos) std::abort();
    if (field.size() < 4 && limit != "НЕТ") std::abort();
  }
  (void)electricity::AuxValue(answer, size > 0 && (data[0] & 1));
  return 0;
}
