// Arbitrary panel (УВЛ) answers: the input is what the panel sends for each
// row of a read, in both exchange variants and for every page, through the
// answer checks and the decoding of the rows that pass (message form,
// journal texts). No input may crash, read outside an answer or hang.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "panels/uvl_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto variant = (data[0] & 1) ? panels::UvlVariant::kFramed : panels::UvlVariant::kDirect;
  const auto page = static_cast<panels::UvlPage>((data[0] >> 1) & 3);
  size_t at = 1;
  for (int row = 0; at < size && row < panels::RowCount(page); ++row) {
    const panels::UvlFrame frame = panels::ReadFrame(variant, page, row);
    // The bytes that arrived for this row, however few: the checks and the
    // decoding read only those.
    const size_t n = std::min(static_cast<size_t>(frame.answer_length), size - at);
    const std::vector<uint8_t> answer(data + at, data + at + n);
    at += n;
    if (!panels::CheckReadAnswer(variant, page, frame.request, answer).empty()) continue;
    const std::span<const uint8_t> fields = std::span<const uint8_t>(answer).subspan(
        std::min(answer.size(), static_cast<size_t>(frame.data_offset)));
    if (page == panels::UvlPage::kMessages) {
      std::string l1, l2;
      panels::DecodeMessageRow(fields, &l1, &l2);
      uint8_t back[32];
      panels::EncodeMessageRow(l1, l2, back);
    } else if (page == panels::UvlPage::kJournal) {
      (void)panels::FormatJournalLine(panels::DecodeJournalRow(fields));
    } else {
      panels::UvlFrame write;
      // A row shorter than a record makes no write frame.
      const bool made = panels::WriteFrame(variant, page, row, fields, &write);
      if (made != (fields.size() >= static_cast<size_t>(panels::RowSize(page)))) std::abort();
      if (!made) continue;
      std::vector<uint8_t> echo(static_cast<size_t>(write.answer_length), 0);
      (void)panels::CheckWriteAnswer(variant, write.request, echo);
      // The same answer bytes taken as the write's echo.
      (void)panels::CheckWriteAnswer(variant, write.request, answer);
    }
  }
  return 0;
}
