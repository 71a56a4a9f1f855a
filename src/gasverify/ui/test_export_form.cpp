/*
 * Builds a workbook from several saved test files chosen in a dialog. The grid is the only store
 * of the list: AddFiles fills it, the side buttons reorder, remove or rename its rows, and Export
 * reads titles and paths back from the cells, loads the files again and has PlanTestExport turn
 * them into sheets for TExcel. Tests occupy rows 1 upward without gaps, because TestCount stops at
 * the first row whose path is empty. The first show restores the column widths and then asks for
 * files; closing through done stores the widths.
 */
#include "gasverify/ui/test_export_form.h"

#include <QCheckBox>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>

#include "foundation/dialog_seam.h"
#include "foundation/excel/excel.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/saved_file_check.h"
#include "foundation/ui/qt_text.h"
#include "platform/safe_file.h"
#include "gasverify/test_export.h"
#include "gasverify/ui/verify_exports_ui.h"

namespace gasverify_ui {

using foundation::U;

namespace {

// A cell that was never filled has no item and reads as empty text, so callers need not tell the
// two apart.
std::string Cell(QTableWidget* grid, int row, int column) {
  const auto* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}
// Creates the item on first use; the table owns it from then on.
void Set(QTableWidget* grid, int row, int column, const std::string& text) {
  auto* item = grid->item(row, column);
  if (!item) grid->setItem(row, column, item = new QTableWidgetItem());
  item->setText(U(text));
}
// Folds single bytes, so ASCII letters change but multibyte UTF-8 letters do not. The cast to
// unsigned char is needed because tolower is undefined for negative values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// Strips spaces only, not tabs or line ends. For " 12 " b is 1 and the last non-space is at 2, so
// two characters are kept.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The run and stand columns (2..5) show a mark where they hold a value
// instead of its text (the whole text stays the cell's hint); the cell is
// pale green when filled, blue when selected.
class RunMarkDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Paints the whole cell itself without the base class, so the text never appears. An empty cell
  // returns before save(), which keeps save and restore paired. The mark is placed from the cell's
  // centre: a centre at (50, 10) gives a 16 by 16 square from (43, 3).
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool filled = !index.data(Qt::DisplayRole).toString().isEmpty();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? QColor(0, 0, 255) : filled ? QColor(232, 255, 243) : QColor(Qt::white));
    if (!filled) return;
    const QRect mark(option.rect.center().x() - 7, option.rect.center().y() - 7, 16, 16);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(0, 128, 0), 1));
    painter->setBrush(QColor(0, 160, 0));
    painter->drawEllipse(mark.adjusted(0, 0, -1, -1));
    painter->setPen(QPen(Qt::white, 2));
    painter->drawPolyline(QPolygon({QPoint(mark.left() + 4, mark.top() + 8), QPoint(mark.left() + 7, mark.top() + 11),
                                    QPoint(mark.left() + 12, mark.top() + 5)}));
    painter->restore();
  }
};

// Percent of the usable grid width per column. They add up to 92, so the columns leave some room
// free.
constexpr int kColumnShares[7] = {12, 40, 5, 5, 5, 7, 18};

// Header cells without their left and right edges, so that a band reads
// as one.
void OpenEdges(TExcel& excel, std::initializer_list<const char*> cells) {
  // Edge and line style numbers in Excel's own numbering.
  constexpr int kEdgeLeft = 7, kEdgeRight = 10, kLineNone = -4142;
  for (const char* cell : cells) {
    excel.SelectCellAt(cell);
    excel.SetBorderLineStyle(kEdgeLeft, kLineNone);
    excel.SetBorderLineStyle(kEdgeRight, kLineNone);
  }
}

// A band of header cells: framed and filled.
void HeaderBand(TExcel& excel, const std::string& first, const std::string& last, int32_t fill) {
  excel.SelectRange(first, last);
  excel.DrawBorderAround(2, 1);
  excel.SetInteriorColor(fill);
}

// The frames of a meter's sheet over `tests` rows of tests, with the stand
// correction's block when it is shown.
void FrameMeterSheet(TExcel& excel, int tests, bool kaprium) {
  // The frame takes one row more than there are tests: with 3 tests last is "7", and B4:G7 has
  // four rows.
  const std::string last = std::to_string(tests + 4);
  excel.SelectRange("A1", "A1");
  excel.SetColumnWidth(16);
  excel.SelectRange("B4", "G" + last);
  excel.DrawBorderAround(2, 1);
  excel.SetHorizontalAlignment(-4108);
  excel.SetColumnWidth(10);
  HeaderBand(excel, "B3", "D3", gasverify::kYellow);
  HeaderBand(excel, "E3", "G3", gasverify::kGrey);
  // C3 is the middle of B3:D3, so clearing its two sides removes both inner lines of the band; F3
  // does the same for E3:G3. This comes after the framing so that no later border call draws the
  // lines again.
  OpenEdges(excel, {"C3", "F3"});
  if (!kaprium) return;
  HeaderBand(excel, "H3", "L3", gasverify::kLavender);
  excel.SelectRange("H3", "L" + last);
  excel.DrawBorderAround(2, 1);
  excel.SetHorizontalAlignment(-4108);
  excel.SetColumnWidth(7);
  // I3 and K3 together touch all four inner sides of H3:L3, so J3 need not be named.
  OpenEdges(excel, {"I3", "K3"});
}

}  // namespace

TExportKlb::TExportKlb(QWidget* owner) : QDialog(owner) {
  // Also the section name for the column widths in the settings file; with another name, widths
  // already stored would no longer be found.
  setObjectName("ExportKlb");
  setWindowTitle(U("Экспорт данных нескольких испытаний"));
  auto* root = new QHBoxLayout(this);
  auto* tools = new QVBoxLayout();
  auto tool = [this, tools](const char* name, const char* text, const char* hint, void (TExportKlb::*slot)()) {
    auto* b = new QPushButton(U(text), this);
    b->setObjectName(name);
    b->setToolTip(U(hint));
    // The slot pointer is captured by value because the connection outlives this call of the
    // lambda.
    connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
    tools->addWidget(b);
  };
  tool("SpeedButtonAdd", "+", "Добавить файлы отчета...", &TExportKlb::SpeedButtonAddClick);
  tool("SpeedButtonDel", "-", "Удалить файл из списка", &TExportKlb::SpeedButtonDelClick);
  tool("SpeedButtonUp", "↑", "Переместить вверх", &TExportKlb::SpeedButtonUpClick);
  tool("SpeedButtonDown", "↓", "Переместить вниз", &TExportKlb::SpeedButtonDownClick);
  tool("SpeedButtonName", "Aa", "Изменить название испытания", &TExportKlb::SpeedButtonNameClick);
  tools->addStretch();
  root->addLayout(tools);
  auto* right = new QVBoxLayout();
  StringGrid1 = new QTableWidget(33, 7, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({U(" Испытание"), U(" Файл результата"), U("Qmax"), U("0.2Qmax"), U("Qmin"),
                                          U("KAPRIUM"), U(" Счетчики")});
  StringGrid1->verticalHeader()->setVisible(false);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cell text is the data itself, paths included, so it changes only through the buttons' code.
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The view does not take ownership of a delegate, so the grid is made its parent.
  for (int c = 2; c <= 5; ++c) StringGrid1->setItemDelegateForColumn(c, new RunMarkDelegate(StringGrid1));
  // Row 0 of the list is its title row; tests are rows 1.. (the grid's row
  // 0 stays empty and hidden).
  StringGrid1->setRowHidden(0, true);
  right->addWidget(StringGrid1, 1);
  auto* bottom = new QHBoxLayout();
  CheckBoxShowKaprium = new QCheckBox(U("Коррекция стенда KAPRIUM"), this);
  CheckBoxShowKaprium->setObjectName("CheckBoxShowKaprium");
  bottom->addWidget(CheckBoxShowKaprium);
  bottom->addStretch();
  BitBtnOK = new QPushButton(U("  Выполнить экспорт"), this);
  BitBtnOK->setObjectName("BitBtnOK");
  connect(BitBtnOK, &QPushButton::clicked, this, [this] {
    // A failed export leaves the dialog open with its list intact, so the user can try again.
    if (Export()) accept();
  });
  BitBtnCancel = new QPushButton(U("    Отмена"), this);
  BitBtnCancel->setObjectName("BitBtnCancel");
  connect(BitBtnCancel, &QPushButton::clicked, this, [this] { reject(); });
  bottom->addWidget(BitBtnOK);
  bottom->addWidget(BitBtnCancel);
  bottom->addStretch();
  right->addLayout(bottom);
  root->addLayout(right, 1);
  setMinimumWidth(200);
  resize(900, 500);
}

// Plain joining of text: DataFolder has to end with its separator.
std::string TExportKlb::LayoutFile() { return DataFolder + "TS_DATA.ini"; }

void TExportKlb::FitColumns() {
  // For a grid 820 wide room is 800 and the file column gets 40 * 800 / 100 = 320. Below 20 room
  // turns negative, hence the clamp to 0.
  const int room = StringGrid1->width() - 20;
  for (int c = 0; c < 7; ++c) StringGrid1->setColumnWidth(c, std::max(0, kColumnShares[c] * room / 100));
}

void TExportKlb::RestoreLayout() {
  {
    // A damaged width keeps the column as it is and is reported naming the
    // file's line.
    const std::string path = LayoutFile();
    TFastIniFile ini(path);
    std::string bytes;
    // When the saved file can't be read, the check works on the bytes the ini object itself gives.
    if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, nullptr)) bytes = ini.ToFileBytes();
    foundation::SavedFileCheck check(path, bytes);
    std::array<int, gasverify::kExportListColumns> widths{};
    // Starts from the widths on screen, so a column without a usable stored value keeps its
    // present one.
    for (int c = 0; c < gasverify::kExportListColumns; ++c) widths[static_cast<size_t>(c)] = StringGrid1->columnWidth(c);
    gasverify::ReadExportColumnWidths(ini, objectName().toStdString(), widths, &check);
    for (int c = 0; c < gasverify::kExportListColumns; ++c) StringGrid1->setColumnWidth(c, widths[static_cast<size_t>(c)]);
    if (!check.ok()) foundation::MessageBoxText(check.error(), MB_OK | MB_ICONWARNING);
  }
  // Runs after the block above has ended, so the ini and check objects are gone before the file
  // dialog opens.
  SpeedButtonAddClick();
}

void TExportKlb::StoreColumnWidths() const {
  // No data folder chosen yet: nowhere to keep them.
  if (DataFolder.empty()) return;
  TFastIniFile ini(LayoutFile());
  for (int c = 0; c < 7; ++c)
    ini.WriteInteger(objectName().toStdString(), "ColWidth" + std::to_string(c), StringGrid1->columnWidth(c));
  // A failed write is only reported; the dialog still closes.
  if (!ini.Save()) foundation::MessageBoxText("Не удалось записать файл " + LayoutFile(), MB_OK | MB_ICONWARNING);
}

void TExportKlb::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_once_) return;
  // Set before the call is queued, so hiding and showing the window again does not repeat the
  // restore and the file question.
  shown_once_ = true;
  // After the first layout, so the stored widths are the last word.
  QMetaObject::invokeMethod(this, [this] { RestoreLayout(); }, Qt::QueuedConnection);
}

void TExportKlb::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitColumns();
}

// Both accept and reject end here, so the widths are kept after a cancel too.
void TExportKlb::done(int result) {
  StoreColumnWidths();
  QDialog::done(result);
}

// Counts rows from 1 up to the first empty path. A gap would hide every test below it, from Export
// as well, so code that removes a row must close up the list.
int TExportKlb::TestCount() const {
  int n = 0;
  for (int row = 1; row < StringGrid1->rowCount() && !Cell(StringGrid1, row, 1).empty(); ++row) ++n;
  return n;
}

void TExportKlb::ShowFileCells(int row, const std::string& path) {
  Set(StringGrid1, row, 1, path);
  const gasverify::TestFile file = gasverify::TestFile::Load(path);
  Set(StringGrid1, row, 2, file.Info("MaxStart"));
  Set(StringGrid1, row, 3, file.Info("MidStart"));
  Set(StringGrid1, row, 4, file.Info("MinStart"));
  Set(StringGrid1, row, 5, file.Cell("StringGridKaprium", 1, 1));
  std::string serials;
  // Positions without a serial number are skipped: "101", "" and " 205 " give "101 205".
  for (int p = 1; p <= 7; ++p) {
    const std::string s = Trim(file.Cell("StringGrid1", 1, p));
    if (s.empty()) continue;
    if (!serials.empty()) serials += ' ';
    serials += s;
  }
  Set(StringGrid1, row, 6, serials);
}

// Appends after the last test, sorted without regard to ASCII case. A path already listed is not
// detected and gets a second row. The grid starts with 33 rows, so row 32 still fits and row 33
// makes it grow to 34.
void TExportKlb::AddFiles(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  int row = TestCount() + 1;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    if (row >= StringGrid1->rowCount()) StringGrid1->setRowCount(row + 1);
    Set(StringGrid1, row, 0, "Испытание " + std::to_string(row));
    ShowFileCells(row, path);
    ++row;
  }
}

void TExportKlb::SpeedButtonAddClick() {
  DialogRequest request;
  // Several files at once, one a line in the answer.
  request.kind = "openfiles";
  request.caption = "Добавить файлы отчета";
  request.text = "Файл калибровки|*.kl*|Файлы *.klf|*.klf|Файлы *.klb|*.klb";
  request.value = start_folder;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  std::vector<std::string> paths;
  size_t begin = 0;
  // For "a\nb" the first pass takes "a" and moves begin to 2; the second finds no line break,
  // takes "b" and sets begin to 4, past the length of 3. An empty answer gives one empty path,
  // which AddFiles skips.
  while (begin <= answer.value.size()) {
    const size_t end = std::min(answer.value.find('\n', begin), answer.value.size());
    paths.push_back(answer.value.substr(begin, end - begin));
    begin = end + 1;
  }
  if (!paths.empty()) chosen_file = paths.back();
  AddFiles(paths);
}

// Column 0 is left out: a title belongs to its position in the list, and only the file's cells
// move.
void TExportKlb::SwapFileCells(int a, int b) {
  for (int c = 1; c <= 6; ++c) {
    const std::string t = Cell(StringGrid1, a, c);
    Set(StringGrid1, a, c, Cell(StringGrid1, b, c));
    Set(StringGrid1, b, c, t);
  }
}

void TExportKlb::SpeedButtonDelClick() {
  const int row = StringGrid1->currentRow();
  if (row < 1 || Cell(StringGrid1, row, 1).empty()) return;
  const int last = StringGrid1->rowCount() - 1;
  // Each lower row moves up by one, which keeps the list free of gaps. With tests in rows 1 to 3,
  // deleting row 2 puts the third file there and empties the path in row 3.
  for (int r = row; r < last; ++r)
    for (int c = 1; c <= 6; ++c) Set(StringGrid1, r, c, Cell(StringGrid1, r + 1, c));
  for (int c = 0; c <= 6; ++c) Set(StringGrid1, last, c, "");
}

void TExportKlb::SpeedButtonUpClick() {
  const int row = StringGrid1->currentRow();
  // Row 1 is the top test, since row 0 is hidden. With no current row the value is -1, which this
  // check stops too.
  if (row < 2 || Cell(StringGrid1, row, 1).empty()) return;
  SwapFileCells(row, row - 1);
  StringGrid1->selectRow(row - 1);
}

void TExportKlb::SpeedButtonDownClick() {
  const int row = StringGrid1->currentRow();
  // The row below must hold a test; swapping with an empty one would leave a gap.
  if (row < 1 || row + 1 >= StringGrid1->rowCount() || Cell(StringGrid1, row + 1, 1).empty()) return;
  SwapFileCells(row, row + 1);
  StringGrid1->selectRow(row + 1);
}

void TExportKlb::SpeedButtonNameClick() {
  const int row = StringGrid1->currentRow();
  if (row < 1 || Cell(StringGrid1, row, 1).empty()) return;
  DialogRequest request;
  request.kind = "input";
  request.caption = "Название";
  request.text = "Введите название испытания";
  request.value = Cell(StringGrid1, row, 0);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button == IDOK) Set(StringGrid1, row, 0, answer.value);
}

// Returns true when the dialog may close, which includes an empty list: then no workbook is made.
// False means that writing failed and the message was shown.
bool TExportKlb::Export(const std::string& file_name) {
  const int n = TestCount();
  if (n == 0) return true;
  std::vector<gasverify::TestFile> files;
  files.reserve(n);
  std::vector<gasverify::ExportTest> tests;
  // All files are loaded before the next loop takes their addresses, because a vector that grows
  // would move them and leave the pointers in tests dangling.
  for (int row = 1; row <= n; ++row) files.push_back(gasverify::TestFile::Load(Cell(StringGrid1, row, 1)));
  for (int row = 1; row <= n; ++row) tests.push_back({Cell(StringGrid1, row, 0), &files[row - 1]});
  const auto sheets = gasverify::PlanTestExport(tests, verification, CheckBoxShowKaprium->isChecked());
  try {
    TExcel excel(1);
    excel.Open(static_cast<int>(sheets.size()), "");
    excel.SetVisible(true);
    for (size_t i = 0; i < sheets.size(); ++i) {
      const gasverify::ExportSheet& sheet = sheets[i];
      // The writer counts its sheets from 0.
      excel.SelectSheet(static_cast<int>(i));
      excel.SetSheetName(sheet.name);
      for (const gasverify::ExportCell& cell : sheet.cells) {
        if (cell.number)
          excel.WriteNumberCell(cell.row, cell.column, cell.text, cell.colour, false);
        else
          excel.WriteTextCell(cell.row, cell.column, cell.text, cell.colour, false);
        // The call names no cell, so it has to follow this cell's write before the next one.
        if (cell.font_size) excel.SetFontSize(cell.font_size);
      }
      // A sheet without cells keeps its name but gets no header or frames.
      if (sheet.cells.empty()) continue;
      if (sheet.test_sheet)
        WriteGasTestExcelHeader(excel);
      else
        FrameMeterSheet(excel, sheet.tests, CheckBoxShowKaprium->isChecked());
    }
    excel.Close(!file_name.empty(), file_name);
  } catch (const std::exception& e) {
    foundation::MessageBoxText(std::string("Не удалось записать книгу: ") + e.what(), MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

}  // namespace gasverify_ui
