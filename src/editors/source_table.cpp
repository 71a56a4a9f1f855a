/*
 * Keeps a fourteen-column source table of devices, moves it between grid, clipboard and file, and
 * runs an external translator. Cells are held as UTF-8, and FileBytes and ParseFile convert to and
 * from code page 1251, whereas the clipboard functions do no conversion. For a translation,
 * TranslatorCommand builds the argument list that RunTranslator starts and waits for.
 * ImportLegendText then stands alone and shapes device and channel names into legend texts.
 */
#include "editors/source_table.h"

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "foundation/typed_number.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/ticks.h"

namespace {

std::string UpperUtf8(const std::string& utf8) {
  // Cyrillic and Latin letters of code page 1251 upper-cased byte-wise.
  std::string bytes = cp::Utf8ToCp1251(utf8);
  for (char& c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') c = static_cast<char>(b - 32);
    // The letters from 0xE0 up lie 32 above their capitals, so 0xE1 becomes 0xC1. The letter at
    // 0xB8 is outside that run and needs its own line.
    if (b >= 0xE0) c = static_cast<char>(b - 32);
    if (b == 0xB8) c = static_cast<char>(0xA8);
  }
  return cp::Cp1251ToUtf8(bytes);
}

// Gives one cell more than there are tabs and keeps empty ones: "a\t\tb" yields three cells, an
// empty line one. ParseFile relies on this to check the column count.
std::vector<std::string> SplitTabs(std::string_view line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    cells.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return cells;
}

}  // namespace

const std::array<const char*, editors::kSourceColumns> editors::kSourceGridTitles = {
    "Серийный №", "не заполняем", "Пикет 0102", "Название", "Адрес", "Тип устройства", "Фрагмент",
    "Лев.пор./Нал. АОЗ", "Прав.пор./К-во ДД", "Направ./Номер шлейфа с 1", "Связь ФНВ", "Зона АОЗ",
    "не заполняем", "Примечание"};

// At least one title must contain a word that ParseFile looks for in the header, or a saved table
// could not be read back.
const std::array<const char*, editors::kSourceColumns> editors::kSourceFileTitles = {
    "Борт №", "Номер ЗВД", "Пикет 0102", "Название", "Адрес", "Тип устр.", "Фрагмент",
    "Лев.пор./ Нал. АОЗ", "Прав.пор/К-во ДД", "Направ./Номер КД(1:5)", "Связь ФНВ", "Зона АОЗ",
    "Зона ЗМИ", "Примеч."};

const std::array<const char*, 3> editors::kSourceColumnFillNames = {"Обычная", "заполнять строкой",
                                                                    "автоинкремент начиная с ..."};

// One set of column types for the whole process, created on first use. Callers get a reference, so
// their changes are seen by everyone else.
std::array<editors::SourceColumnType, editors::kSourceColumns>& editors::SourceColumnTypes() {
  static std::array<SourceColumnType, kSourceColumns> types;
  return types;
}

void editors::SourceTable::AddRow(const std::array<SourceColumnType, kSourceColumns>& types) {
  SourceRow row;
  for (int c = 0; c < kSourceColumns; ++c) {
    const SourceColumnType& type = types[static_cast<size_t>(c)];
    switch (type.fill) {
      case SourceColumnFill::kPlain:
        break;
      case SourceColumnFill::kText:
        row[static_cast<size_t>(c)] = type.text;
        break;
      case SourceColumnFill::kAutoIncrement: {
        // The first row starts from the column's text; later rows count on from the same column of
        // the row above.
        const std::string& base = rows_.empty() ? type.text : rows_.back()[static_cast<size_t>(c)];
        // An empty cell counts on from 0; a cell (or column text) that is
        // no whole number gives no number: the cell stays empty rather than
        // taking its leading digits or 0.
        const bool empty = base.find_first_not_of(" \t") == std::string::npos;
        // With rows present the upper bound is one lower, so that adding 1 still fits in 32 bits.
        const std::optional<int64_t> value =
            empty ? std::optional<int64_t>(0)
                  : foundation::ReadFieldInteger(base, INT32_MIN, rows_.empty() ? INT32_MAX : INT32_MAX - 1);
        // The starting value itself goes into the first row: a column text of "5" gives 5, then 6,
        // then 7.
        if (value) row[static_cast<size_t>(c)] = std::to_string(rows_.empty() ? *value : *value + 1);
        break;
      }
    }
  }
  rows_.push_back(std::move(row));
}

void editors::SourceTable::InsertRow(int row) {
  if (row < 0 || row >= count()) return;
  // The new row is a copy of the one at this position, placed before it. Passing an element of the
  // same vector is fine here, as std::vector::insert allows that for a single value.
  rows_.insert(rows_.begin() + row, rows_[static_cast<size_t>(row)]);
}

void editors::SourceTable::DeleteRow(int row) {
  if (row < 0 || row >= count()) return;
  // The last remaining row is emptied instead of removed, so deleting never leaves the table
  // without rows.
  if (count() == 1) {
    rows_[0] = SourceRow();
    return;
  }
  rows_.erase(rows_.begin() + row);
}

void editors::SourceTable::PasteText(std::string_view text) {
  // Pasting replaces the whole table, and one blank row remains even when the text holds no
  // complete line.
  rows_.assign(1, SourceRow());
  // Text after the last line end (a line the copying program did not end)
  // is not taken, not even the cells its TABs end.
  const size_t last_end = text.find_last_of("\r\n");
  text = last_end == std::string_view::npos ? std::string_view() : text.substr(0, last_end + 1);
  size_t row = 0;
  size_t column = 0;
  std::string cell;
  // A cell is stored when its end is seen; rows are added as they are needed.
  auto store = [&] {
    if (row >= rows_.size()) rows_.resize(row + 1);
    // Cells beyond the last column are dropped, while the column counter runs on until the line
    // ends.
    if (column < kSourceColumns) rows_[row][column] = cell;
    cell.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t') {
      store();
      ++column;
    } else if (c == '\r' || c == '\n') {
      // The last cell of a line has no tab behind it, so the line end stores it. A blank line thus
      // becomes a blank row.
      store();
      // CR LF ends one line. (Only the LF after a CR is skipped: text from a
      // program that ends its lines with LF alone keeps every character.)
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++row;
      column = 0;
    } else {
      cell += c;
    }
  }
}

// Copies the block, bounds included, to the given cell, which must not have a negative row or
// column. Whatever would reach past the bottom or right edge is cut off; no rows are added.
void editors::SourceTable::PasteBlock(int top, int left, int bottom, int right, int row, int column) {
  if (top < 0 || left < 0 || bottom >= count() || right >= kSourceColumns || top > bottom || left > right) return;
  // The source rows are copied first, because the target may overlap them and would otherwise
  // overwrite cells still to be read.
  std::vector<SourceRow> source(rows_.begin() + top, rows_.begin() + bottom + 1);
  for (int r = 0; r <= bottom - top && row + r < count(); ++r)
    for (int c = 0; c <= right - left && column + c < kSourceColumns; ++c)
      rows_[static_cast<size_t>(row + r)][static_cast<size_t>(column + c)] =
          source[static_cast<size_t>(r)][static_cast<size_t>(left + c)];
}

std::string editors::SourceTable::FileBytes() const {
  std::string text;
  // The separator is wrapped in std::string because two character pointers cannot be added; in the
  // rows below, the cell is already a string.
  for (int c = 0; c < kSourceColumns; ++c) text += std::string(c ? "\t" : "") + kSourceFileTitles[static_cast<size_t>(c)];
  text += "\r\n";
  for (const SourceRow& row : rows_) {
    for (int c = 0; c < kSourceColumns; ++c) text += (c ? "\t" : "") + row[static_cast<size_t>(c)];
    text += "\r\n";
  }
  return cp::Utf8ToCp1251(text);
}

// Collects the rows in a local list and takes them over only at the end, so a failure leaves the
// present table unchanged.
bool editors::SourceTable::ParseFile(std::string_view bytes, std::string* error) {
  const std::string text = cp::Cp1251ToUtf8(bytes);
  std::vector<SourceRow> rows;
  bool header = false;
  size_t start = 0;
  int line_number = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end;
    // CR LF, a lone CR and a lone LF each end exactly one line, which keeps line_number right for
    // the error text.
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
    ++line_number;
    if (!header) {
      const std::string upper = UpperUtf8(line);
      header = upper.find("БОРТ") != std::string::npos || upper.find("ЗОНА") != std::string::npos ||
               upper.find("ТИП") != std::string::npos;
      // Everything up to and including the header line is skipped without a check of its columns.
      continue;
    }
    // Only truly empty lines are skipped. A blank table row is saved as thirteen tabs and
    // therefore survives saving and loading.
    if (line.empty()) continue;
    const std::vector<std::string> cells = SplitTabs(line);
    if (cells.size() != kSourceColumns) {
      if (error)
        *error = "Неверное число колонок в строке " + std::to_string(line_number) + ": " +
                 std::to_string(cells.size()) + " (должно быть 14)";
      return false;
    }
    SourceRow row;
    std::copy(cells.begin(), cells.end(), row.begin());
    rows.push_back(std::move(row));
  }
  if (!header) {
    if (error) *error = "Заголовок таблицы не найден";
    return false;
  }
  rows_ = std::move(rows);
  return true;
}

std::string editors::SourceTableClipboardText(const SourceTable& table) {
  std::string text;
  for (int c = 0; c < kSourceColumns; ++c) text += std::string(c ? "\t" : "") + kSourceGridTitles[static_cast<size_t>(c)];
  text += "\r\n";
  for (const SourceRow& row : table.rows()) {
    for (int c = 0; c < kSourceColumns; ++c) text += (c ? "\t" : "") + row[static_cast<size_t>(c)];
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> editors::TranslatorCommand(const std::string& program_folder, const std::string& source_path,
                                                    bool check_repeated_names, bool new_panel_firmware) {
  std::string folder = program_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::vector<std::string> command{folder + "pelvoka.exe", source_path, "ormix"};
  if (check_repeated_names) command.emplace_back("povtor");
  // The flag is inverted: the extra word is passed for the old firmware, and nothing for the new.
  if (!new_panel_firmware) command.emplace_back("oldUVL");
  return command;
}

// Joins the parts for reading and quotes those with blanks. RunTranslator works from the list
// itself, so this quoting has no effect on what is started.
std::string editors::CommandLineText(const std::vector<std::string>& command) {
  std::string line;
  for (const std::string& part : command) {
    if (!line.empty()) line += ' ';
    line += part.find(' ') == std::string::npos ? part : "\"" + part + "\"";
  }
  return line;
}

editors::STranslatorRun editors::RunTranslator(const std::vector<std::string>& command, const std::string& folder,
                                               int timeout_ms, const std::function<void()>& pump) {
  STranslatorRun run;
  pid_t pid = -1;
  run.start_error = sys::SpawnProcess(command, folder, &pid);
  if (run.start_error != 0) return run;
  run.started = true;
  const uint64_t start = sys::GetTickCount64();
  for (;;) {
    // Waiting in short slices lets pump run between them while the child works; without pump the
    // loop only waits.
    if (sys::WaitProcessFor(pid, 100, &run.exit_code)) return run;
    // Checked after each slice, so the run can last somewhat longer than the limit. A negative
    // timeout becomes a huge unsigned number and in effect means no limit.
    if (sys::GetTickCount64() - start >= static_cast<uint64_t>(timeout_ms)) break;
    if (pump) pump();
  }
  kill(pid, SIGKILL);
  // The killed child still has to be waited for, or it would remain as a zombie process.
  run.exit_code = sys::WaitProcess(pid);
  run.timed_out = true;
  return run;
}

std::string editors::ImportLegendText(ImportLegendSource source, const std::string& device_name,
                                      const std::string& channel_name, bool strip_address) {
  std::string text;
  switch (source) {
    case ImportLegendSource::kDeviceName:
      text = device_name;
      break;
    case ImportLegendSource::kDeviceAndChannelName:
      text = device_name + "." + channel_name;
      break;
    case ImportLegendSource::kChannelName:
      text = channel_name;
      break;
  }
  // 149 characters, not bytes: the names are UTF-8.
  size_t end = 0;
  for (int taken = 0; end < text.size() && taken < 149; ++taken) {
    const auto lead = static_cast<unsigned char>(text[end]);
    // The lead byte tells the length of the character, so the cut never splits one: 149 Cyrillic
    // letters of two bytes each keep 298 bytes.
    end += lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  }
  // A character broken off at the end of the text can push end past its size; without the minimum,
  // resize would pad with zero bytes.
  text.resize(std::min(end, text.size()));
  if (strip_address) {
    // Cuts at the first " [", so "Pump [Street 5]" becomes "Pump". This follows the length cut, so
    // the address counts towards the 149 characters.
    const size_t bracket = text.find(" [");
    if (bracket != std::string::npos) text.resize(bracket);
  }
  return text;
}
