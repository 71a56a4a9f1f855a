/*
 * Joins list cells or items into one text in memory, with the captions passing through the same
 * line builder as the rows.
 */
#include "foundation/list_text.h"

uint8_t ShiftState = 0;

std::string foundation::ListTableText(const std::vector<std::string>& captions,
                                      const std::vector<std::vector<std::string>>& rows, int format) {
  const char separator = format == 0 ? ';' : '\t';
  std::string text;
  auto line = [&](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
      // The separator precedes each cell but the first, so {a, b} gives "a;b" in format 0.
      if (i) text += separator;
      text += cells[i];
    }
    text += "\r\n";
  };
  line(captions);
  for (const auto& row : rows) line(row);
  return text;
}

std::string foundation::ListLinesText(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += item + "\r\n";
  return text;
}
