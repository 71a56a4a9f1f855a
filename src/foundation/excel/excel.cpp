/*
 * Collects sheets, cell values and cell looks in memory and turns them into an .xlsx file with
 * libxlsxwriter on closing. Open comes first, then a select call sets the current range, and the
 * cell setters change that range through ForRange; without an open workbook or a range they do
 * nothing. Close copies the sheets, resets the object and has Write fill a temporary file that
 * then takes the final name. The functions at the end translate between A1 texts and the row and
 * column numbers that key the cell map.
 */
#include "foundation/excel/excel.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

#include "foundation/excel/xlsxwriter_loader.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "platform/process.h"
#include "platform/safe_file.h"

namespace {

// A sheet name as the workbook format allows it: the characters [ ] : * ? / \
// become '_', an apostrophe at either end goes, and the name is cut to 31
// characters. A meter named "SA-94/2M" keeps its name on its sheet instead
// of the writer's refusal leaving a sheet named "Sheet1".
std::string ExcelSheetName(const std::string& name) {
  std::string out;
  size_t characters = 0;
  for (size_t i = 0; i < name.size() && characters < 31;) {
    const auto lead = static_cast<unsigned char>(name[i]);
    // The lead byte gives the length of the UTF-8 character, so the limit of 31 counts characters
    // and the cut does not split one. A stray continuation byte passes as a character of its own.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const std::string character = name.substr(i, length);
    out += character.size() == 1 && std::string_view("[]:*?/\\").find(character[0]) != std::string_view::npos
               ? std::string("_")
               : character;
    i += length;
    ++characters;
  }
  while (!out.empty() && out.front() == '\'') out.erase(0, 1);
  while (!out.empty() && out.back() == '\'') out.pop_back();
  // May be empty, for instance for a name of apostrophes alone; Write then asks the library for
  // its default name.
  return out;
}

// 7 to 10 address the outer edges of the range, 11 and 12 the lines between its cells.
constexpr int kEdgeLeft = 7, kEdgeTop = 8, kEdgeBottom = 9, kEdgeRight = 10, kInsideVertical = 11,
              kInsideHorizontal = 12;
constexpr int kLineNone = -4142;
constexpr int kCentre = -4108, kLeft = -4131, kRight = -4152, kTop = -4160, kBottom = -4107;

// A text the way typed input reads it: a number with a decimal comma or point.
bool ReadsAsNumber(const std::string& text, double& number) {
  // strtod would skip leading white space by itself, so such texts are refused here and stay
  // texts.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) ||
      std::isspace(static_cast<unsigned char>(text.back())))
    return false;
  std::string copy = text;
  std::replace(copy.begin(), copy.end(), ',', '.');
  // Keeps out words and notations that strtod also understands, such as "inf", "nan" or "0x1F".
  if (copy.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  number = foundation::CStrtod(copy.c_str(), &end);
  // The whole text must be used up: "12,5" gives 12.5, while "1-2" stops at the minus and stays a
  // text. errno catches overflow, as in "1e999", and has to be cleared beforehand because strtod
  // does not reset it on success.
  return errno == 0 && end == copy.c_str() + copy.size() && std::isfinite(number);
}

// The stored format code of a Russian-notation number format.
std::string FormatCode(const std::string& format) {
  if (format == "*") return "@";
  std::string code = format;
  // "0,00" becomes "0.00": the file stores format codes with a decimal point whatever the user's
  // locale.
  std::replace(code.begin(), code.end(), ',', '.');
  return code;
}

// Weight 2 and unlisted weights come out as a thin line; 0 means no line.
uint8_t BorderStyle(int weight) {
  switch (weight) {
    case 0: return LXW_BORDER_NONE;
    case 1: return LXW_BORDER_HAIR;
    case 4: return LXW_BORDER_THICK;
    case -4138: return LXW_BORDER_MEDIUM;
    default: return LXW_BORDER_THIN;
  }
}

// The process id separates programs running at the same time, the counter separates exports of one
// run: process 1234 starts with export_1234_1.xlsx.
std::string TemporaryWorkbookName() {
  static std::atomic<int> counter{0};
  std::string folder = DataFolder.empty() ? std::string("/tmp/") : DataFolder;
  if (folder.back() != '/') folder += '/';
  return folder + "export_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + ".xlsx";
}

}  // namespace

TExcel::TExcel(uint8_t connect_kind) : ConnectKind(connect_kind) {}

// A workbook still open is dropped unsaved, because Reset closes it without a name.
TExcel::~TExcel() { Reset(); }

void TExcel::Open(int sheets, const std::string& /*template_file*/) {
  // Opening again discards the former workbook and, through Reset, its selected range and number
  // format.
  if (IsOpen) Close(true, std::string());
  IsOpen = true;
  // A count of 0 or less still makes one sheet, so that SelectSheet(0) below finds one. IsOpen has
  // to be set before that call, which otherwise returns at once.
  sheets_.assign(static_cast<size_t>(std::max(1, sheets)), Sheet{});
  for (size_t i = 0; i < sheets_.size(); ++i) sheets_[i].name = "Лист" + std::to_string(i + 1);
  SelectSheet(0);
}

void TExcel::Close(bool quit, const std::string& file_name) {
  if (!IsOpen) return;
  std::string target;
  if (quit && !file_name.empty()) target = file_name;
  if (!quit) target = TemporaryWorkbookName();
  // Reset empties sheets_, so the contents to be written are set aside first.
  const std::vector<Sheet> kept = sheets_;
  // Must precede Reset, which calls Close for an open workbook; with the flag still set the two
  // would call each other endlessly.
  IsOpen = false;
  Reset();
  if (target.empty()) return;
  sheets_ = kept;
  try {
    Write(target);
  } catch (...) {
    // A failed write leaves the object closed and empty, ready for another Open, and the caller
    // gets the exception.
    sheets_.clear();
    throw;
  }
  sheets_.clear();
  if (!quit) {
    // Set after a successful write, so a failed one leaves the former name here.
    ShownFile = target;
    sys::OpenDocument(target);
  }
}

// ShownFile is left alone, so it can still be read after Close. NumberFormat goes back to its
// default and must be set again for the next workbook.
void TExcel::Reset() {
  if (IsOpen) Close(true, std::string());
  sheets_.clear();
  sheet_ = 0;
  has_range_ = false;
  range_ = Area{};
  IsOpen = false;
  IsVisible = false;
  SheetSelected = false;
  NumberFormat = "0,00";
}

void TExcel::SelectSheet(int index) {
  // An index out of range keeps the present sheet, which lets the other methods index sheets_ with
  // sheet_ unchecked. The selected range is not tied to a sheet and stays in force after a change.
  if (!IsOpen || index < 0 || index >= static_cast<int>(sheets_.size())) return;
  sheet_ = index;
  SheetSelected = true;
}

void TExcel::SetVisible(bool flag) {
  if (!IsOpen) return;
  IsVisible = flag;
}

void TExcel::SetSheetName(const std::string& name) {
  // The name is stored as given; Write adapts it to the format's rules.
  if (SheetSelected && sheet_ < static_cast<int>(sheets_.size())) sheets_[static_cast<size_t>(sheet_)].name = name;
}

void TExcel::SelectCell(int row, int column) {
  if (!IsOpen || row <= 0 || column <= 0) return;
  range_ = Area{row, column, row, column};
  has_range_ = true;
}

void TExcel::SelectCellAt(const std::string& reference) {
  SelectCell(ExcelReferenceRow(reference), ExcelReferenceColumn(reference));
}

void TExcel::SelectRange(const std::string& first, const std::string& second) {
  if (!IsOpen) return;
  const int r1 = ExcelReferenceRow(first), c1 = ExcelReferenceColumn(first);
  const int r2 = ExcelReferenceRow(second), c2 = ExcelReferenceColumn(second);
  if (r1 <= 0 || c1 <= 0 || r2 <= 0 || c2 <= 0) return;
  // The corners may come in either order: "C5" and "A2" select rows 2 to 5 of columns 1 to 3.
  range_ = Area{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  has_range_ = true;
}

// Indexing the map creates a missing cell, so a setter that changes just the look also leaves a
// cell behind, which Write puts out as a blank with its format.
template <class F>
void TExcel::ForRange(F f) {
  if (!IsOpen || !has_range_) return;
  Sheet& sheet = sheets_[static_cast<size_t>(sheet_)];
  for (int row = range_.row1; row <= range_.row2; ++row)
    for (int column = range_.column1; column <= range_.column2; ++column) f(sheet.cells[{row, column}], row, column);
}

void TExcel::SetValue(const std::string& text) {
  ForRange([&text](Cell& cell, int, int) {
    // An empty text removes the value but keeps the cell's formatting.
    cell.has_value = !text.empty();
    cell.text = text;
    cell.is_number = ReadsAsNumber(text, cell.number);
  });
}

void TExcel::SetNumberFormat(const std::string& format) {
  ForRange([&format](Cell& cell, int, int) { cell.format = format; });
}

void TExcel::SetInteriorColor(int32_t color) {
  // The mask drops the top byte, so a stored colour is never negative and cannot be mistaken for
  // the -1 of a cell without fill.
  ForRange([color](Cell& cell, int, int) { cell.fill = color & 0xFFFFFF; });
}

void TExcel::SetFontSize(int size) {
  ForRange([size](Cell& cell, int, int) { cell.font_size = size; });
}

// Just the outline is touched: in a range of several cells the inner lines keep their weights,
// while a single cell gets all four sides. The line style "none" clears the outline.
void TExcel::DrawBorderAround(int weight, int line_style) {
  const int w = line_style == kLineNone ? 0 : weight;
  const Area a = range_;
  ForRange([w, a](Cell& cell, int row, int column) {
    if (column == a.column1) cell.border[0] = w;
    if (row == a.row1) cell.border[1] = w;
    if (row == a.row2) cell.border[2] = w;
    if (column == a.column2) cell.border[3] = w;
  });
}

void TExcel::SetBorderLineStyle(int border_index, int line_style) {
  // Any style other than "none" is drawn as a thin line of weight 2.
  const int w = line_style == kLineNone ? 0 : 2;
  const Area a = range_;
  ForRange([w, a, border_index](Cell& cell, int row, int column) {
    switch (border_index) {
      case kEdgeLeft: if (column == a.column1) cell.border[0] = w; break;
      case kEdgeTop: if (row == a.row1) cell.border[1] = w; break;
      case kEdgeBottom: if (row == a.row2) cell.border[2] = w; break;
      case kEdgeRight: if (column == a.column2) cell.border[3] = w; break;
      // An inner line belongs to both neighbours: over columns 2 to 4, column 2 gets its right
      // side, column 3 both sides and column 4 its left.
      case kInsideVertical:
        if (column > a.column1) cell.border[0] = w;
        if (column < a.column2) cell.border[3] = w;
        break;
      case kInsideHorizontal:
        if (row > a.row1) cell.border[1] = w;
        if (row < a.row2) cell.border[2] = w;
        break;
      default: break;
    }
  });
}

void TExcel::AutoFitColumns() {
  if (!IsOpen || !has_range_) return;
  Sheet& sheet = sheets_[static_cast<size_t>(sheet_)];
  for (int column = range_.column1; column <= range_.column2; ++column) {
    size_t longest = 0;
    for (const auto& [at, cell] : sheet.cells) {
      // The whole column of the sheet is measured, including rows outside the range. A column
      // without values keeps its width.
      if (at.second != column || !cell.has_value) continue;
      size_t letters = 0;  // UTF-8 characters
      // Continuation bytes (10xxxxxx) are not counted: "Лист1" has 9 bytes but 5 letters, which
      // gives a width of 6.5.
      for (unsigned char c : cell.text) letters += (c & 0xC0) != 0x80;
      longest = std::max(longest, letters);
    }
    if (longest > 0) sheet.widths[column] = static_cast<double>(longest) + 1.5;
  }
}

void TExcel::SetHorizontalAlignment(int value) {
  ForRange([value](Cell& cell, int, int) { cell.horizontal = value; });
}

void TExcel::SetVerticalAlignment(int value) {
  ForRange([value](Cell& cell, int, int) { cell.vertical = value; });
}

void TExcel::SetColumnWidth(int value) {
  if (!IsOpen || !has_range_) return;
  for (int column = range_.column1; column <= range_.column2; ++column)
    sheets_[static_cast<size_t>(sheet_)].widths[column] = value;
}

// Leaves the cell selected, so further setters can follow. A negative colour means no fill; the
// border is a thin continuous line.
void TExcel::WriteNumberCell(int row, int column, const std::string& text, int32_t color, bool border) {
  if (!IsOpen) return;
  SelectCell(row, column);
  SetValue(text);
  SetNumberFormat(NumberFormat);
  if (color >= 0) SetInteriorColor(color);
  if (border) DrawBorderAround(2, 1);
}

void TExcel::WriteNumberCellAt(const std::string& reference, const std::string& text, int32_t color, bool border) {
  WriteNumberCell(ExcelReferenceRow(reference), ExcelReferenceColumn(reference), text, color, border);
}

// Differs from WriteNumberCell in the format alone: SetValue still stores a text that reads as a
// number as a number.
void TExcel::WriteTextCell(int row, int column, const std::string& text, int32_t color, bool border) {
  if (!IsOpen) return;
  SelectCell(row, column);
  SetValue(text);
  SetNumberFormat("*");
  if (color >= 0) SetInteriorColor(color);
  if (border) DrawBorderAround(2, 1);
}

void TExcel::WriteTextCellAt(const std::string& reference, const std::string& text, int32_t color, bool border) {
  WriteTextCell(ExcelReferenceRow(reference), ExcelReferenceColumn(reference), text, color, border);
}

// With at most 63 bytes, this format fits the 160-byte key in Write: 63, plus eight numbers of up
// to 12 characters with their bars, plus the ending zero.
void TExcel::SetNumberFormatText(const std::string& format) { NumberFormat = format.substr(0, 63); }

void TExcel::Write(const std::string& file_name) const {
  // The library prints its numbers (page margins, column widths, values)
  // with the C run-time's printf: a point, as the format requires.
  const foundation::CNumericScope c_numbers;
  // Lies beside the target, so the finished file can take its place within the same folder.
  const std::string temporary = file_name + ".tmp";
  lxw_workbook* book = workbook_new(temporary.c_str());
  if (!book) {
    std::string why = "Не удалось создать файл \"" + file_name + "\"";
    // The loader's message is added when the library itself could not be loaded.
    if (!foundation::XlsxWriterAvailable()) why += ": " + foundation::XlsxWriterLoadError();
    throw std::runtime_error(why);
  }
  // Cells of the same look share one format object, found by a key of all its properties. The
  // objects belong to the workbook and must not be used after workbook_close.
  std::map<std::string, lxw_format*> formats;
  auto format_of = [&](const Cell& cell) -> lxw_format* {
    char key[160];
    std::snprintf(key, sizeof key, "%s|%d|%d|%d|%d|%d|%d|%d|%d", cell.format.c_str(), cell.fill, cell.font_size,
                  cell.horizontal, cell.vertical, cell.border[0], cell.border[1], cell.border[2], cell.border[3]);
    auto found = formats.find(key);
    if (found != formats.end()) return found->second;
    lxw_format* f = workbook_add_format(book);
    if (!cell.format.empty()) format_set_num_format(f, FormatCode(cell.format).c_str());
    if (cell.fill >= 0) {
      // Cells hold 0x00BBGGRR and the library wants 0x00RRGGBB: red 0x0000FF becomes 0xFF0000.
      const uint32_t rgb = ((cell.fill & 0xFF) << 16) | (cell.fill & 0xFF00) | ((cell.fill >> 16) & 0xFF);
      format_set_pattern(f, LXW_PATTERN_SOLID);
      // The library takes 0 as "no colour set", so black needs its own constant.
      format_set_bg_color(f, rgb == 0 ? LXW_COLOR_BLACK : rgb);
    }
    if (cell.font_size > 0) format_set_font_size(f, cell.font_size);
    switch (cell.horizontal) {
      case kCentre: format_set_align(f, LXW_ALIGN_CENTER); break;
      case kLeft: format_set_align(f, LXW_ALIGN_LEFT); break;
      case kRight: format_set_align(f, LXW_ALIGN_RIGHT); break;
      default: break;
    }
    switch (cell.vertical) {
      case kCentre: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
      case kTop: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
      case kBottom: format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM); break;
      default: break;
    }
    if (cell.border[0]) format_set_left(f, BorderStyle(cell.border[0]));
    if (cell.border[1]) format_set_top(f, BorderStyle(cell.border[1]));
    if (cell.border[2]) format_set_bottom(f, BorderStyle(cell.border[2]));
    if (cell.border[3]) format_set_right(f, BorderStyle(cell.border[3]));
    formats.emplace(key, f);
    return f;
  };
  for (const Sheet& sheet : sheets_) {
    const std::string sheet_name = ExcelSheetName(sheet.name);
    lxw_worksheet* ws = workbook_add_worksheet(book, sheet_name.empty() ? nullptr : sheet_name.c_str());
    // The library refuses a name that another sheet already has; the sheet is then added under a
    // default name instead of being lost.
    if (!ws) ws = workbook_add_worksheet(book, nullptr);
    for (const auto& [column, width] : sheet.widths)
      worksheet_set_column(ws, static_cast<lxw_col_t>(column - 1), static_cast<lxw_col_t>(column - 1), width, nullptr);
    for (const auto& [at, cell] : sheet.cells) {
      // The library counts rows and columns from 0, the cell map from 1.
      const auto row = static_cast<lxw_row_t>(at.first - 1);
      const auto column = static_cast<lxw_col_t>(at.second - 1);
      lxw_format* f = format_of(cell);
      if (!cell.has_value)
        worksheet_write_blank(ws, row, column, f);
      else if (cell.is_number)
        worksheet_write_number(ws, row, column, cell.number, f);
      else
        worksheet_write_string(ws, row, column, cell.text.c_str(), f);
    }
  }
  // The library writes the workbook itself, into the temporary file; the
  // safe routine then puts the finished file in place of the old one.
  const bool finished = workbook_close(book) == LXW_NO_ERROR;
  // workbook_close releases the book on failure too, so just the temporary file is left to remove.
  // The short-circuit below keeps an unfinished file from replacing the old one.
  if (!finished) sys::DiscardTemporaryFile(temporary);
  if (!finished || !sys::ReplaceWithFinishedFile(temporary, file_name))
    throw std::runtime_error("Не удалось записать файл \"" + file_name + "\"");
}

// Letters have no zero digit, so a remainder of 0 becomes 'Z' and borrows one from the quotient:
// column 27 gives "AA", 52 gives "AZ" and 26 plain "Z".
std::string ExcelCellReference(int row, int column, bool absolute_row, bool absolute_column) {
  int q = column / 26;
  const int r = column % 26;
  char last;
  if (r == 0) {
    --q;
    last = 'Z';
  } else {
    last = static_cast<char>('A' + r - 1);
  }
  std::string text;
  if (absolute_column) text += '$';
  if (q > 0) text += static_cast<char>('A' + q - 1);
  text += last;
  if (absolute_row) text += '$';
  return text + std::to_string(row);
}

// Reads from the first digit on: "$B$12" gives 12. A result of 0 means no row, which the select
// methods refuse.
int ExcelReferenceRow(const std::string& reference) {
  if (reference.size() < 2) return 0;
  const size_t digit = reference.find_first_of("0123456789");
  if (digit == std::string::npos) return 0;
  return std::atoi(reference.c_str() + digit);
}

int ExcelReferenceColumn(const std::string& reference) {
  if (reference.size() < 2) return 0;
  size_t i = reference[0] == '$' ? 1 : 0;
  const int c1 = i < reference.size() ? std::toupper(static_cast<unsigned char>(reference[i])) : 0;
  const int c2 = i + 1 < reference.size() ? std::toupper(static_cast<unsigned char>(reference[i + 1])) : 0;
  // A digit or '$' after the first letter ends a one-letter column: "B$7" gives 2, while "$AB$7"
  // goes on to 1 * 26 + 2 = 28. A text starting with a digit comes out negative ("12" gives -15),
  // which the select methods refuse.
  if (c2 == 0 || std::isdigit(c2) || c2 == '$') return c1 - 64;
  return (c1 - 64) * 26 + (c2 - 64);
}
