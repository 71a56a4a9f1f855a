#pragma once
// TExcel: writes tables into a new spreadsheet workbook. Linux has no live
// spreadsheet automation, so the workbook is built in memory (sheets, cell
// values, number formats, fills, borders, fonts, alignment, column widths)
// and written as an .xlsx file when it is closed: saved under the caller's
// name, or -- left to the operator -- written to a temporary workbook that
// the desktop's spreadsheet program opens. Files are written through a
// temporary file and a rename, so a failed write leaves no half file.
//
// Cells take texts as the operator would type them: a text that reads as a
// number (decimal comma or point) becomes a number. Number formats are given
// in the Russian notation ("0,00": decimal comma). Rows and columns count
// from 1; the numeric arguments are the spreadsheet's own constants (weight
// 2 thin, 4 thick; line style 1 continuous; alignment -4108 centre).
// Main thread only; write failures throw std::runtime_error.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TExcel {
 public:
  explicit TExcel(uint8_t connect_kind);
  ~TExcel();
  TExcel(const TExcel&) = delete;
  TExcel& operator=(const TExcel&) = delete;

  // A new workbook of `sheets` sheets (a template file is not read: the
  // workbook starts empty either way); the first sheet is selected.
  void Open(int sheets, const std::string& template_file);
  // quit with a name: saved there (an existing file is replaced); quit
  // without a name: dropped; no quit: handed to the desktop's program.
  void Close(bool quit, const std::string& file_name);
  void Reset();
  void SelectSheet(int index);
  void SetVisible(bool flag);
  void SetSheetName(const std::string& name);
  void SelectCell(int row, int column);
  void SelectCellAt(const std::string& reference);
  void SelectRange(const std::string& first, const std::string& second);
  void SetValue(const std::string& text);
  void SetNumberFormat(const std::string& format);
  void SetInteriorColor(int32_t color);
  void SetFontSize(int size);
  void DrawBorderAround(int weight, int line_style);
  void SetBorderLineStyle(int border_index, int line_style);
  void AutoFitColumns();
  void SetHorizontalAlignment(int value);
  void SetVerticalAlignment(int value);
  void SetColumnWidth(int value);
  void WriteNumberCell(int row, int column, const std::string& text, int32_t color, bool border);
  void WriteNumberCellAt(const std::string& reference, const std::string& text, int32_t color, bool border);
  void WriteTextCell(int row, int column, const std::string& text, int32_t color, bool border);
  void WriteTextCellAt(const std::string& reference, const std::string& text, int32_t color, bool border);
  void SetNumberFormatText(const std::string& format);
  const std::string& GetNumberFormatText() const { return NumberFormat; }

  bool IsOpen = false;
  bool IsVisible = false;
  bool SheetSelected = false;
  uint8_t ConnectKind = 1;
  std::string NumberFormat = "0,00";
  // The file handed to the desktop's program by the last Close without quit.
  std::string ShownFile;

 private:
  struct Cell {
    bool has_value = false;
    bool is_number = false;
    double number = 0;
    std::string text;
    std::string format;
    int32_t fill = -1;
    int font_size = 0;
    int horizontal = 0;
    int vertical = 0;
    int border[4] = {0, 0, 0, 0};  // left, top, bottom, right: spreadsheet weight, 0 none
  };
  struct Sheet {
    std::string name;
    std::map<std::pair<int, int>, Cell> cells;
    std::map<int, double> widths;
  };
  struct Area {
    int row1 = 0, column1 = 0, row2 = 0, column2 = 0;
  };
  template <class F>
  void ForRange(F f);
  void Write(const std::string& file_name) const;

  std::vector<Sheet> sheets_;
  int sheet_ = 0;
  Area range_;
  bool has_range_ = false;
};

// A1 references: columns 1..702 (A..ZZ).
std::string ExcelCellReference(int row, int column, bool absolute_row, bool absolute_column);
int ExcelReferenceRow(const std::string& reference);
int ExcelReferenceColumn(const std::string& reference);
