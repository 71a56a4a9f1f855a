#pragma once
// TReportForm: the non-modal table window for summaries built from many
// sites or devices. The caller defines the columns, fills the cells, sizes
// the columns, usually sorts once and shows it; the operator retitles the
// report, sorts and searches columns, deletes rows, saves the table as
// tab-separated text, copies it to the clipboard, or shows it in the
// desktop's spreadsheet program. Closing frees the window.
//
// Column 0 is each row's caption, column k > 0 its sub-item k - 1. The sort
// kind of each column (at most 100 columns) and the sort direction are
// shared by every report window of the process.

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

class QLabel;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TReportForm final : public QWidget {
  Q_OBJECT

 public:
  // Sort kinds of a column.
  enum SortKind : uint8_t { kSortText = 0, kSortInteger = 1, kSortTime = 2, kSortFloat = 3 };
  static constexpr int kMaxColumns = 100;
  static constexpr int kRowDataSize = 18;
  static constexpr size_t kMaxWorkbookName = 260;

  // Empties the report and restores the window's placement.
  explicit TReportForm(QWidget* owner);
  // Saves the placement.
  ~TReportForm() override;

  // Clears the sort kinds, the columns and the rows.
  void Clear();
  // Adds columns until `column` exists; sets its caption and sort kind.
  void SetColumn(int column, uint8_t sort_kind, const std::string& caption);
  // Appends rows (each with an empty sub-item per column) until `row` exists.
  void EnsureRows(int row);
  // The row's 18-byte record for the caller's own data (zero at creation).
  uint8_t* RowData(int row);
  // Column <= 0 sets the row's caption, otherwise sub-item column - 1; a
  // cell that cannot be set is left as it is.
  void SetCellText(int row, int column, const std::string& text);
  void SetCellInt(int row, int column, int value);
  // Each column as wide as its caption + 10, or its widest cell + 14.
  void AutoSizeColumns();
  // Sorts the rows by the column's kind; direction +1 ascending, -1
  // descending.
  void SortByColumn(int column, int direction);
  // The workbook name kept for the spreadsheet button (at most 260
  // characters).
  void SetExcelWorkbook(const std::string& file_name);
  const std::string& ExcelWorkbook() const { return excel_workbook_; }

  // The table as the text file holds it: a header line of the column
  // captions, then per row its caption and one field per column; TAB
  // between fields, CR LF after every line.
  std::string TableText() const;

  // Handlers.
  void TitleButtonClick();
  void SaveAsTextButtonClick();
  void CopyToClipButtonClick();
  void ToExcelButtonClick();
  // `shift`: search the column for a text instead of sorting by it.
  void ListViewColumnClick(int column, bool shift);

  // The sort direction of the next header click (-1 at program start).
  static int SortDirection();

  QToolButton* TitleButton = nullptr;
  QToolButton* SaveAsTextButton = nullptr;
  QToolButton* CopyToClipButton = nullptr;
  QToolButton* ToExcelButton = nullptr;
  QTreeWidget* ListView = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;

 protected:
  // Esc in the list closes the window; Delete removes the selected rows.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidgetItem* Row(int row);
  // Writes the table to a file through a temporary file; false on failure.
  bool SaveTable(const std::string& file_name);

  std::string excel_workbook_;
};

// The open report window; null when none is open.
extern TReportForm* ReportForm;

// Order of two rows by the texts of the sorted column: kind 0 the locale's
// case-sensitive text order, 1 decimal integers, 2 times of day "h:m:s" as
// seconds, 3 floating point ("%f"); a text that is no number counts as 0.
// Negative when the first row comes first for the direction (+1 ascending,
// -1 descending); 0 for an unknown kind.
int ReportCompareRows(const std::string& text1, const std::string& text2, int sort_kind, int direction);
