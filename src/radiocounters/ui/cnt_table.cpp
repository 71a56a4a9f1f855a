/*
 * Builds a window with a grid of meters beside a list of check boxes, and keeps the row data in
 * rows_ apart from the grid that shows it. Grid row 0 holds the titles and column 0 the row
 * numbers, so rows_[i] appears in grid row i + 1. The two masks Attrib0 and Attrib1 choose the
 * columns: they go into the titles and into the filling of each row. Rows enter through
 * AddCounterRow, are refreshed by UpdateCounterRow and reordered by SortByColumn; WriteRow then
 * puts the texts into the grid and Repaint the colours. Settings are read in the constructor and
 * written back when the window closes.
 */
#include "radiocounters/ui/cnt_table.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/qt_text.h"
#include "foundation/window_message.h"
#include "radio/counters/meter_tile.h"
#include "radiocounters/ui/coloured_grid.h"
#include "radiocounters/ui/frame_cnt.h"

// Set at the end of the constructor and cleared on close or destruction, so users must test it for
// null.
TCntTable* CntTable = nullptr;

namespace {
// Parameters 1 to 49 get a check box. Numbers up to 63 would still fit the two 32-bit masks.
constexpr int kChooserParams = 49;
constexpr const char* kTableSection = "CntTable";

// The colour constants here keep red in the low byte: 0x0000FF is red, 0x00FFFF yellow and
// 0xFF0000 blue.
QColor Bgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

TCntTable::TCntTable(QWidget* owner, TFastIniFile* ini) : QWidget(owner, Qt::Window), ini_(ini ? ini : ParamsIni) {
  setObjectName("CntTable");
  setWindowTitle(foundation::U("Таблица счетчиков"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(640, 360);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new QHBoxLayout;
  outer->addLayout(body, 1);
  StringGrid1 = new QTableWidget(1, 1, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  body->addWidget(StringGrid1, 1);
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName("CheckListBox1");
  body->addWidget(CheckListBox1);
  StatusBar1 = new QLabel(this);
  StatusBar1->setObjectName("StatusBar1");
  outer->addWidget(StatusBar1);

  const bool have = ini_ != nullptr;
  // Default 15 sets bits 0 to 3, which ticks parameters 1, 2 and 3; bit 0 has no check box.
  Attrib0 = static_cast<uint32_t>(have ? ini_->ReadInteger(kTableSection, "Attrib0", 15) : 15);
  Attrib1 = static_cast<uint32_t>(have ? ini_->ReadInteger(kTableSection, "Attrib1", 0) : 0);
  // A stored width of 0 leaves the chooser out of sight, and pmAttribPanel brings it back at 136
  // pixels. Negative values are raised to 0.
  CheckListBox1->setFixedWidth(std::max(0, have ? ini_->ReadInteger(kTableSection, "ScrollBox", 102) : 102));
  filling_ = true;
  for (int n = 1; n <= kChooserParams; ++n) {
    auto* item = new QListWidgetItem(foundation::U(radio_counters::CounterParamTitle(n)), CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Parameters 1 to 31 use the bit of the same number in Attrib0, and from 32 on they use
    // Attrib1 from bit 0: parameter 40 is bit 8 of Attrib1.
    const bool shown = n < 32 ? (Attrib0 >> n & 1u) : (Attrib1 >> (n - 32) & 1u);
    item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = false;
  // Connected after the list is filled: CheckListBox1ClickCheck ends in Repaint, which reads
  // pmUseColoring, and that action is created further down.
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this] {
    if (!filling_) CheckListBox1ClickCheck();
  });

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  const auto item = [this](const char* name, const char* caption, bool checkable, bool on) {
    QAction* a = PopupMenu1->addAction(foundation::U(caption));
    a->setObjectName(name);
    a->setCheckable(checkable);
    a->setChecked(on);
    a->setShortcutContext(Qt::WindowShortcut);
    // The action is added to the window as well as to the menu, so that its shortcut works while
    // the menu is closed.
    addAction(a);
    return a;
  };
  pmMicrosoftExcell = item("pmMicrosoftExcell", "Экспорт в Microsoft Excell", false, false);
  pmMicrosoftExcell->setShortcut(QKeySequence("Ctrl+M"));
  pmText = item("pmText", "Экспорт в текстовый файл", false, false);
  pmExportCSV = item("pmExportCSV", "Экспорт в CSV - файл для Microsoft Excel и Open Office", false, false);
  PopupMenu1->addSeparator();
  pmUseColoring = item("pmUseColoring", "Цветовая раскраска", true, have ? ini_->ReadBool(kTableSection, "UseColor", true) : true);
  pmUseColoring->setShortcut(QKeySequence("Ctrl+C"));
  pmShowNew = item("pmShowNew", "Перемещать указатель на новые данные", true,
                   have ? ini_->ReadBool(kTableSection, "ShowNew", false) : false);
  pmShowNew->setShortcut(Qt::Key_F10);
  pmAttribPanel = item("pmAttribPanel", "Показать панель выбора столбцов", false, false);
  pmAttribPanel->setShortcut(Qt::Key_F11);
  pmOnTop = item("pmOnTop", "Поверх остальных окон", true, have ? ini_->ReadBool(kTableSection, "OnTop", false) : false);
  pmOnTop->setShortcut(Qt::Key_F12);
  pmFontSize = item("pmFontSize", "Размер шрифта", false, false);

  connect(pmMicrosoftExcell, &QAction::triggered, this, [this] {
    const std::string sheet = "Таблица доступных счетчиков " +
                              QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss").toStdString();
    ExportGridToExcel(this, StringGrid1, sheet.c_str());
  });
  connect(pmText, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, false); });
  connect(pmExportCSV, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, true); });
  connect(pmUseColoring, &QAction::triggered, this, [this] { Repaint(); });
  connect(pmAttribPanel, &QAction::triggered, this, [this] { CheckListBox1->setFixedWidth(136); });
  connect(pmOnTop, &QAction::triggered, this, [this](bool on) { SetOnTop(on); });
  connect(pmFontSize, &QAction::triggered, this, [this] { pmFontSizeClick(); });
  // Has to follow the creation of pmUseColoring, since the painter is handed that action.
  StringGrid1->setItemDelegate(new radio_counters_ui::ColouredGridPainter(StringGrid1, pmUseColoring));
  // Any button on a title sorts; only the left one marks the title.
  connect(StringGrid1, &QTableWidget::cellPressed, this, [this](int row, int column) {
    // The titles are ordinary cells of row 0, because the real headers are hidden. A press in
    // column 0 does not sort.
    if (row == 0 && column > 0) SortByColumn(column, QApplication::mouseButtons() & Qt::LeftButton);
  });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    // RowTile gives null for the title row and for the blank row of an empty table, so a double
    // click there posts nothing.
    if (TFrameCnt* tile = RowTile(row); tile && parentWidget())
      foundation::PostWindowMessage(parentWidget(), 1436, 0, reinterpret_cast<intptr_t>(tile));
  });

  if (have) {
    foundation::LoadForm(*ini_, kTableSection, this);
    const int size = ini_->ReadInteger(kTableSection, "FontSize", font().pointSize());
    // Sizes of 4 points or less are ignored and the present font stays, the same limit as in
    // pmFontSizeClick.
    if (size > 4) SetFontSize(size);
  }
  // No show() is needed here, unlike in SetOnTop, because the window has not been shown yet.
  if (pmOnTop->isChecked()) setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Comes after the font is set, because the column widths and row heights are measured with it.
  FormResize();
  CntTable = this;
}

TCntTable::~TCntTable() {
  // The comparison matters: deletion follows the close with a delay, and by then CntTable may
  // already point to a newer window.
  if (CntTable == this) CntTable = nullptr;
}

// Takes a grid row, not an index into rows_: row 1 is rows_[0]. Anything outside 1 to Count()
// gives null.
TFrameCnt* TCntTable::RowTile(int row) const {
  if (row < 1 || row > Count()) return nullptr;
  return rows_[static_cast<size_t>(row - 1)].frame;
}

// Rebuilds the table in the order of the list. The selection is kept by row number, not by tile,
// and is dropped if the new table is shorter. Null entries are skipped by AddCounterRow, and the
// closing FormResize fits the columns to the new texts.
void TCntTable::LoadCounters(const std::vector<TFrameCnt*>& tiles) {
  const int selected = StringGrid1->currentRow();
  rows_.clear();
  newest_ = -1;
  StringGrid1->setRowCount(2);
  for (TFrameCnt* t : tiles) AddCounterRow(t);
  FormResize();
  if (selected >= 1 && selected <= Count()) SelectRow(selected);
}

// Appends without looking for duplicates, so a tile added twice gets two rows, of which
// UpdateCounterRow refreshes the first. The new row becomes the newest one, which Repaint marks
// while pmShowNew is on.
void TCntTable::AddCounterRow(TFrameCnt* tile) {
  if (!tile) return;
  const auto params = radio_counters::CounterTableParams(Attrib0, Attrib1);
  rows_.push_back(Row{tile, radio_counters::CounterTableFillRow(tile->data(), params)});
  newest_ = Count() - 1;
  // One row more than there are tiles, for the titles, and at least two in total.
  StringGrid1->setRowCount(std::max(2, Count() + 1));
  StringGrid1->setRowHeight(Count(), StringGrid1->rowHeight(0));
  WriteRow(Count() - 1);
  StatusBar1->setText(foundation::U("Счетчиков: ") + QString::number(Count()));
  Repaint();
}

// Refills the cells from the tile with the present masks. The row stays where it is even if its
// value in the sorted column has changed; with pmShowNew on, the selection and the newest mark
// move to it.
bool TCntTable::UpdateCounterRow(TFrameCnt* tile) {
  for (int i = 0; i < Count(); ++i) {
    Row& r = rows_[static_cast<size_t>(i)];
    if (r.frame != tile) continue;
    r.cells = radio_counters::CounterTableFillRow(tile->data(), radio_counters::CounterTableParams(Attrib0, Attrib1));
    WriteRow(i);
    if (pmShowNew->isChecked()) {
      SelectRow(i + 1);
      newest_ = i;
      Repaint();
    }
    return true;
  }
  return false;
}

// Moves the selection and the newest mark without refilling the cells, and does nothing while
// pmShowNew is off.
void TCntTable::SelectCounterRow(TFrameCnt* tile) {
  if (!pmShowNew->isChecked()) return;
  for (int i = 0; i < Count(); ++i) {
    if (rows_[static_cast<size_t>(i)].frame != tile) continue;
    SelectRow(i + 1);
    newest_ = i;
    Repaint();
  }
}

// With no current cell the column is -1 and becomes 1. The upper bound is held at 1 or more
// because std::clamp needs low <= high, which a grid with the number column alone would break.
void TCntTable::SelectRow(int row) {
  // The number column is fixed: the selection keeps its body column.
  const int column = std::clamp(StringGrid1->currentColumn(), 1, std::max(1, StringGrid1->columnCount() - 1));
  StringGrid1->setCurrentCell(row, column);
}

// Copies rows_[index] into grid row index + 1, creating items where a cell has none yet. Column 0
// gets the position in the table, so rows are renumbered when SortByColumn writes them again.
void TCntTable::WriteRow(int index) {
  const Row& r = rows_[static_cast<size_t>(index)];
  const int row = index + 1;
  const auto set = [this, row](int column, const std::string& text) {
    auto* item = StringGrid1->item(row, column);
    if (!item) {
      item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignCenter);
      StringGrid1->setItem(row, column, item);
    }
    item->setText(foundation::U(text));
  };
  set(0, std::to_string(row));
  const int columns = StringGrid1->columnCount();
  // The cells may have been filled with other masks than the grid's present titles, so those
  // beyond the last column are left out.
  for (size_t c = 0; c < r.cells.cells.size() && static_cast<int>(c) + 1 < columns; ++c) {
    set(static_cast<int>(c) + 1, r.cells.cells[c]);
    const int width = StringGrid1->fontMetrics().horizontalAdvance(foundation::U(r.cells.cells[c] + "  "));
    // Columns only grow here, with two blanks as margin; FormResize is what narrows them.
    if (StringGrid1->columnWidth(static_cast<int>(c) + 1) < width) StringGrid1->setColumnWidth(static_cast<int>(c) + 1, width);
  }
}

// Colours the existing items from rows_, newest_ and the sort state, so it must run again after
// one of these changes.
void TCntTable::Repaint() {
  const bool color = pmUseColoring->isChecked();
  StringGrid1->setStyleSheet(color ? "QTableWidget { background: #C0C0C0; }" : "QTableWidget { background: white; }");
  for (int r = 0; r < StringGrid1->rowCount(); ++r) {
    for (int c = 0; c < StringGrid1->columnCount(); ++c) {
      QTableWidgetItem* item = StringGrid1->item(r, c);
      if (!item) continue;
      if (!color) {
        // Empty brushes remove the item's own colours, so the style sheet's white background shows
        // again.
        item->setBackground(QBrush());
        item->setForeground(QBrush());
        continue;
      }
      uint32_t fill = 0xFFFFFF;
      QColor text = Qt::black;
      if (r == 0 || c == 0) {
        fill = 0xEFEFEF;
        // sorted_column_ is -1 when no title is marked, which matches no column. Ascending gives a
        // blue title, descending a purple one.
        if (r == 0 && c == sorted_column_) {
          fill = ascending_ ? 0xFF0000 : 0x800080;
          text = Qt::white;
        }
      } else {
        const Row& row = rows_[static_cast<size_t>(r - 1)];
        const size_t i = static_cast<size_t>(c - 1);
        // Later tests override earlier ones: pale green for a cell with text, bright green for the
        // newest row, then yellow for level 1 and red for level 2. A level 2 cell in the newest
        // row therefore ends up red.
        if (!item->text().isEmpty()) fill = 0xD7FFD7;
        if (pmShowNew->isChecked() && r - 1 == newest_) fill = 0x00FF00;
        // A cell without an entry in levels counts as level 0 and keeps its green or white.
        const int level = i < row.cells.levels.size() ? row.cells.levels[i] : 0;
        if (level == 1) fill = 0x00FFFF;
        if (level == 2) fill = 0x0000FF;
      }
      item->setBackground(Bgr(fill));
      item->setForeground(text);
    }
  }
}

// Fits the grid to the masks and the font: sets the column count and titles, then measures each
// column afresh, so that columns can also shrink. The first title belongs to the number column,
// whose width is fixed at that of four digits.
void TCntTable::FormResize() {
  const std::vector<std::string> titles = radio_counters::CounterTableTitles(Attrib0, Attrib1);
  StringGrid1->setColumnCount(static_cast<int>(titles.size()));
  for (int c = 0; c < static_cast<int>(titles.size()); ++c) {
    auto* item = StringGrid1->item(0, c);
    if (!item) {
      item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignCenter);
      StringGrid1->setItem(0, c, item);
    }
    item->setText(foundation::U(titles[static_cast<size_t>(c)]));
  }
  const QFontMetrics fm = StringGrid1->fontMetrics();
  StringGrid1->setColumnWidth(0, fm.horizontalAdvance("0990"));
  for (int c = 1; c < StringGrid1->columnCount(); ++c) {
    int width = 0;
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
      if (const QTableWidgetItem* item = StringGrid1->item(r, c)) width = std::max(width, fm.horizontalAdvance(item->text() + "  "));
    StringGrid1->setColumnWidth(c, width);
  }
  for (int r = 0; r < StringGrid1->rowCount(); ++r) StringGrid1->setRowHeight(r, fm.height() + 4);
  Repaint();
}

// Item i of the list is parameter i + 1. Only the masks, titles and column count change here; the
// texts in rows_ still come from the earlier masks until the tiles are loaded or updated again,
// and message 1435 tells the owner of the change.
void TCntTable::CheckListBox1ClickCheck() {
  std::vector<bool> ticked;
  for (int i = 0; i < CheckListBox1->count(); ++i) ticked.push_back(CheckListBox1->item(i)->checkState() == Qt::Checked);
  radio_counters::CounterTableMasks(ticked, Attrib0, Attrib1);
  FormResize();
  if (parentWidget()) foundation::PostWindowMessage(parentWidget(), 1435, 0, 0);
}

void TCntTable::SortByColumn(int column, bool left_button) {
  if (column < 1 || column >= StringGrid1->columnCount()) return;
  // The direction flips on each call, whichever column is clicked. It starts as false, so the
  // first sort is ascending.
  ascending_ = !ascending_;
  sorted_column_ = left_button ? column : -1;
  const QTableWidgetItem* title = StringGrid1->item(0, column);
  std::vector<radio_counters::CounterTableRow> cells;
  for (const Row& r : rows_) cells.push_back(r.cells);
  // Sorts copies of the cells without their frames, so the loop below has to find the tile of each
  // sorted row again.
  radio_counters::SortCounterTableRows(cells, column, title ? title->text().toStdString() : std::string(), ascending_);
  std::vector<Row> sorted;
  for (auto& c : cells) {
    // A row is recognised by the address of its tile data. Frames already handed out are null,
    // hence the test before data() is called.
    auto it = std::find_if(rows_.begin(), rows_.end(), [&c](const Row& r) { return r.frame && &r.frame->data() == c.tile; });
    sorted.push_back(Row{it != rows_.end() ? it->frame : nullptr, std::move(c)});
    if (it != rows_.end()) it->frame = nullptr;  // each tile once, also for twin tiles
  }
  rows_ = std::move(sorted);
  for (int i = 0; i < Count(); ++i) WriteRow(i);
  Repaint();
}

// Does not refit the grid; callers run FormResize afterwards.
void TCntTable::SetFontSize(int size) {
  QFont f = font();
  f.setPointSize(size);
  setFont(f);
  StringGrid1->setFont(f);
}

void TCntTable::pmFontSizeClick() {
  std::string text = std::to_string(font().pointSize());
  // A result other than 1, a text that yields no number, or a size of 4 or less leaves the font
  // unchanged.
  if (InputStringWithPrompt("Размер шрифта", "Введите размер шрифта", text, 0, 0, false, false) != 1) return;
  const auto size = foundation::ReadFieldInteger(text, 0, 200);
  if (!size || *size <= 4) return;
  SetFontSize(static_cast<int>(*size));
  FormResize();
}

void TCntTable::SetOnTop(bool on) {
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  // Qt hides a window when its flags change, so it has to be shown again.
  show();
}

// The settings are stored here and not in the destructor, so a window destroyed without being
// closed saves nothing.
void TCntTable::closeEvent(QCloseEvent* event) {
  if (ini_) {
    foundation::StoreForm(*ini_, kTableSection, this);
    // The mask is stored as a signed number, so one with bit 31 set is written as negative; the
    // cast in the constructor restores the same bits.
    ini_->WriteInteger(kTableSection, "Attrib0", static_cast<int>(Attrib0));
    ini_->WriteInteger(kTableSection, "Attrib1", static_cast<int>(Attrib1));
    ini_->WriteInteger(kTableSection, "ScrollBox", CheckListBox1->width());
    ini_->WriteBool(kTableSection, "UseColor", pmUseColoring->isChecked());
    ini_->WriteBool(kTableSection, "ShowNew", pmShowNew->isChecked());
    ini_->WriteBool(kTableSection, "OnTop", pmOnTop->isChecked());
    ini_->WriteInteger(kTableSection, "FontSize", font().pointSize());
  }
  if (CntTable == this) CntTable = nullptr;
  QWidget::closeEvent(event);
}

// popup() returns at once; the chosen entry acts through its triggered connection.
void TCntTable::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }
