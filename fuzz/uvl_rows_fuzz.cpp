// Arbitrary bytes as the rows the panel (УВЛ) transfer read into a page and
// as text pasted into one: the first byte picks the page and the sort key,
// the rest fills rows of RowSize bytes (at most 48) and is then pasted as
// text. A row's list texts and text line come from its own bytes, a used
// row always has its columns, sorting a block keeps its rows (only their
// order changes) and never touches a row outside it, and a paste never sets
// more rows than its text has lines.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "panels/uvl_dialog_values.h"
#include "panels/uvl_exchange.h"
#include "panels/uvl_pages.h"

namespace {

std::vector<std::vector<uint8_t>> RowsOf(const panels::UvlPageStore& store, int first, int last) {
  std::vector<std::vector<uint8_t>> rows;
  for (int i = first; i <= last; ++i) rows.emplace_back(store.Row(i).begin(), store.Row(i).end());
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const uint8_t pick = data[0];
  const auto page = static_cast<panels::UvlPage>(pick % 4);
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  panels::UvlPageStore store(page);
  panels::UvlPageStore messages(panels::UvlPage::kMessages);
  const size_t row_size = static_cast<size_t>(panels::RowSize(page));
  int filled = 0;
  for (size_t at = 0; at < bytes.size() && filled < 48; at += row_size, ++filled)
    store.SetRow(filled, bytes.subspan(at, std::min(row_size, bytes.size() - at)));
  for (int row = 0; row < 8 && static_cast<size_t>(row) * 32 < bytes.size(); ++row)
    messages.SetRow(row, bytes.subspan(static_cast<size_t>(row) * 32));
  for (int row = 0; row < filled; ++row) {
    const std::vector<std::string> columns = store.Columns(row, messages);
    if (store.Used(row) && columns.size() + 1 != panels::PageInfo(page).columns.size()) std::abort();
    if (!store.Used(row) && !columns.empty()) std::abort();
    (void)store.FormatLine(row);
    (void)panels::MessageText(messages, row);
  }

  // The sort dialog over a block of the rows read.
  const std::string key = panels::SortKey(pick & 0x04, (pick >> 3) & 3, (pick >> 5) & 3, (pick >> 7) + 1);
  if (filled > 1) {
    const int first = pick % filled;
    const int last = std::min(filled - 1, first + (pick >> 2) % 16);
    const std::vector<std::vector<uint8_t>> before = RowsOf(store, 0, filled - 1);
    const bool sorted = store.Sort(first, last, key);
    if (sorted != ((page == panels::UvlPage::kFire || page == panels::UvlPage::kGuard) && key.size() >= 2))
      std::abort();
    std::vector<std::vector<uint8_t>> after = RowsOf(store, 0, filled - 1);
    for (int i = 0; i < filled; ++i)
      if ((i < first || i > last) && after[static_cast<size_t>(i)] != before[static_cast<size_t>(i)]) std::abort();
    std::vector<std::vector<uint8_t>> was(before.begin() + first, before.begin() + last + 1);
    std::vector<std::vector<uint8_t>> now(after.begin() + first, after.begin() + last + 1);
    std::sort(was.begin(), was.end());
    std::sort(now.begin(), now.end());
    if (was != now) std::abort();
    // A block beyond the store is refused, not read.
    std::vector<uint8_t> short_store(bytes.begin(), bytes.end());
    (void)panels::SortRows(page, short_store, first, last + (pick & 1 ? 300 : 0), key);
  }

  // The clipboard: the rows copied, then the raw bytes as text.
  std::vector<int> chosen;
  for (int row = 0; row < filled && row < 8; ++row) chosen.push_back(row);
  panels::UvlPageStore pasted(page);
  const std::string copied = store.Copy(chosen);
  if (pasted.Paste(copied, 0) > static_cast<int>(chosen.size()) + 1) std::abort();
  const std::string text(bytes.begin(), bytes.end());
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  const int first_row = pick % 4 == 0 ? pasted.rows() - 2 : 0;
  if (pasted.Paste(text, first_row) > lines) std::abort();
  (void)pasted.ParseLine(text, pick, pick & 1);
  return 0;
}
