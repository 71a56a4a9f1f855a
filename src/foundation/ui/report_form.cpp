/*
 * Holds a table in a tree widget whose items carry the full cell texts and a caller's record, and
 * lets the operator sort, search, trim and pass on that table. Columns come first: a row takes its
 * number of sub-items from the columns present when it is made, and later cells are checked
 * against that number. Sorting, searching and export read the stored texts, while the widget shows
 * a mirrored copy. Sort kinds and the click direction live in process globals, so clearing one
 * report clears the kinds for all open ones.
 */
#include "foundation/ui/report_form.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/ui/window_params.h"
#include "platform/safe_file.h"

TReportForm* ReportForm = nullptr;

namespace {

// Shared by every report window of the process.
std::array<uint8_t, TReportForm::kMaxColumns> g_sort_kinds{};
// Flipped after each header sort, so the first click sorts descending and the second ascending,
// whichever columns were clicked.
int g_sort_direction = -1;

// Rows between two looks at pending window messages while saving.
constexpr int kRowsPerPump = 50;

// A row: its caption is column 0 of the item; its sub-items (as many as the
// report had columns when the row was made) are kept here, the visible ones
// mirrored into the item's columns 1.. ; and the caller's record.
class TReportRow final : public QTreeWidgetItem {
 public:
  explicit TReportRow(int sub_items) : sub(static_cast<size_t>(std::max(0, sub_items))) {}
  // Index k belongs to column k + 1. A row made under 3 columns holds sub[0..2] for columns 1 to
  // 3, so the last one has no visible column until the list gets a fourth.
  std::vector<std::string> sub;
  std::array<uint8_t, TReportForm::kRowDataSize> record{};
};

// Unchecked cast: it holds because EnsureRows fills the list with TReportRow items. An item of
// another type would be misread here.
TReportRow* AsRow(QTreeWidgetItem* item) { return static_cast<TReportRow*>(item); }

// The text of a row in a column: the caption for column 0, else the sub-item.
std::string ColumnText(QTreeWidgetItem* item, int column) {
  if (column <= 0) return item->text(0).toStdString();
  const TReportRow* row = AsRow(item);
  const auto index = static_cast<size_t>(column - 1);
  return index < row->sub.size() ? row->sub[index] : std::string();
}

// The whole text must be a number that fits an int: "42" gives 42, while "42 km" and "99999999999"
// give 0.
int DecimalOr0(const std::string& text) {
  bool ok = false;
  const int value = QString::fromStdString(text).toInt(&ok, 10);
  return ok ? value : 0;
}

// As "%f" of the C run-time reads it, with a point whatever the locale.
float FloatOr0(const std::string& text) {
  char* end = nullptr;
  const double value = foundation::CStrtod(text.c_str(), &end);
  return end == text.c_str() ? 0.0f : static_cast<float>(value);
}

// The direction is folded into the sign: for 2 and 5 it gives -1 with direction 1 and 1 with
// direction -1, so the sort tests for "less than 0" in both cases.
template <class T>
int Order(T first, T second, int direction) {
  if (first < second) return -direction;
  if (first > second) return direction;
  return 0;
}

}  // namespace

int ReportCompareRows(const std::string& text1, const std::string& text2, int sort_kind, int direction) {
  switch (sort_kind) {
    case TReportForm::kSortText: {
      const int order = QString::localeAwareCompare(QString::fromStdString(text1), QString::fromStdString(text2));
      // localeAwareCompare promises only the sign, so it is cut to -1, 0 or 1 before the direction
      // is applied.
      return (order < 0 ? -1 : order > 0 ? 1 : 0) * direction;
    }
    case TReportForm::kSortInteger: return Order(DecimalOr0(text1), DecimalOr0(text2), direction);
    case TReportForm::kSortTime:
      return Order(TimeTextToSeconds(text1.c_str()), TimeTextToSeconds(text2.c_str()), direction);
    case TReportForm::kSortFloat: return Order(FloatOr0(text1), FloatOr0(text2), direction);
    default: return 0;
  }
}

TReportForm::TReportForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("ReportForm");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Отчет"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  ReportForm = this;

  auto make_button = [this](const char* name, const char* caption, const char* hint) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(QString::fromUtf8(caption));
    button->setToolTip(QString::fromUtf8(hint));
    button->setAutoRaise(true);  // flat
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
  };
  TitleButton = make_button("TitleButton", "Заголовок", "Изменение заголовка сводки");
  SaveAsTextButton = make_button("SaveAsTextButton", "Сохранить...",
                                 "Сохранить сводку как текст, разделенный символом табуляции");
  CopyToClipButton = make_button("CopyToClipButton", "В буфер", "Копировать сводку в буфер обмена");
  ToExcelButton = make_button("ToExcelButton", "В Excel", "Показать сводку в Excel...");
  connect(TitleButton, &QToolButton::clicked, this, [this] { TitleButtonClick(); });
  connect(SaveAsTextButton, &QToolButton::clicked, this, [this] { SaveAsTextButtonClick(); });
  connect(CopyToClipButton, &QToolButton::clicked, this, [this] { CopyToClipButtonClick(); });
  connect(ToExcelButton, &QToolButton::clicked, this, [this] { ToExcelButtonClick(); });

  ListView = new QTreeWidget(this);
  ListView->setObjectName("ListView");
  ListView->setRootIsDecorated(false);
  ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The widget's own sorting would compare displayed texts without the sort kinds and could move
  // rows while cells are still being filled by index.
  ListView->setSortingEnabled(false);
  ListView->setColumnCount(0);
  ListView->header()->setSectionsClickable(true);
  ListView->header()->setStretchLastSection(false);
  // Key presses go to the focused list, not to the form, so eventFilter has to catch Esc and
  // Delete there.
  ListView->installEventFilter(this);
  connect(ListView->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    ListViewColumnClick(column, QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
  });

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusPanel0 = new QLabel(StatusBar);
  StatusPanel0->setFixedWidth(380);
  StatusPanel1 = new QLabel(StatusBar);
  StatusPanel1->setFixedWidth(50);
  StatusBar->addWidget(StatusPanel0);
  StatusBar->addWidget(StatusPanel1);

  auto* panel = new QHBoxLayout;
  panel->setContentsMargins(2, 2, 2, 2);
  for (QToolButton* button : {TitleButton, SaveAsTextButton, CopyToClipButton, ToExcelButton}) {
    panel->addWidget(button);
  }
  panel->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(panel);
  layout->addWidget(ListView, 1);
  layout->addWidget(StatusBar);
  resize(640, 400);

  Clear();
  // Comes after the default resize, which would otherwise override a stored placement.
  LoadFormParams(this);
}

TReportForm::~TReportForm() {
  Clear();
  SaveFormParams(this);
  // A window opened later may have taken the pointer over; then it must stay.
  if (ReportForm == this) ReportForm = nullptr;
}

// Deletes the row items, so pointers got from RowData are dead afterwards.
void TReportForm::Clear() {
  g_sort_kinds.fill(0);
  ListView->setUpdatesEnabled(false);
  ListView->clear();
  ListView->setColumnCount(0);
  ListView->setHeaderLabels({});
  ListView->setUpdatesEnabled(true);
}

// An index outside 0 to 99 is ignored, which keeps the sort kind array in range. Rows that already
// exist get no sub-item for a new column.
void TReportForm::SetColumn(int column, uint8_t sort_kind, const std::string& caption) {
  if (column < 0 || column >= kMaxColumns) return;
  if (ListView->columnCount() <= column) ListView->setColumnCount(column + 1);
  ListView->headerItem()->setText(column, QString::fromStdString(caption));
  g_sort_kinds[static_cast<size_t>(column)] = sort_kind;
}

// Row 4 on an empty list makes five rows; a negative row makes none. The sub-item count is fixed
// here, so the columns have to be defined before the first cell.
void TReportForm::EnsureRows(int row) {
  while (ListView->topLevelItemCount() <= row) {
    ListView->addTopLevelItem(new TReportRow(ListView->columnCount()));
  }
}

QTreeWidgetItem* TReportForm::Row(int row) {
  if (row < 0) return nullptr;
  EnsureRows(row);
  return ListView->topLevelItem(row);
}

// The pointer aims into the item itself. Sorting moves items without copying them, so it stays
// valid and with its row until the row is deleted or the report cleared.
uint8_t* TReportForm::RowData(int row) {
  QTreeWidgetItem* item = Row(row);
  return item ? AsRow(item)->record.data() : nullptr;
}

void TReportForm::SetCellText(int row, int column, const std::string& text) {
  QTreeWidgetItem* item = Row(row);
  if (!item) return;
  if (column <= 0) {
    item->setText(0, QString::fromStdString(text));
    return;
  }
  TReportRow* report_row = AsRow(item);
  const auto index = static_cast<size_t>(column - 1);
  if (index >= report_row->sub.size()) return;  // a column added after the row
  report_row->sub[index] = text;
  // The text is kept even without a visible column, since TableText reads the stored sub-items.
  if (column < ListView->columnCount()) item->setText(column, QString::fromStdString(text));
}

void TReportForm::SetCellInt(int row, int column, int value) { SetCellText(row, column, std::to_string(value)); }

// Measures the cells present now, so it belongs after filling. A 60 pixel caption asks for 70 and
// a 70 pixel cell for 84; the column gets 84.
void TReportForm::AutoSizeColumns() {
  const QFontMetrics metrics(ListView->font());
  const QFontMetrics header_metrics(ListView->header()->font());
  for (int column = 0; column < ListView->columnCount(); ++column) {
    int width = header_metrics.horizontalAdvance(ListView->headerItem()->text(column)) + 10;
    for (int row = 0; row < ListView->topLevelItemCount(); ++row) {
      width = std::max(width, metrics.horizontalAdvance(ListView->topLevelItem(row)->text(column)) + 14);
    }
    ListView->setColumnWidth(column, width);
  }
}

void TReportForm::SortByColumn(int column, int direction) {
  if (column < 0 || column >= kMaxColumns) return;
  const int kind = g_sort_kinds[static_cast<size_t>(column)];
  QTreeWidgetItem* current = ListView->currentItem();
  // Items taken from the widget are no longer owned by it, so each one has to be added back below.
  std::vector<QTreeWidgetItem*> rows;
  while (ListView->topLevelItemCount() > 0) rows.push_back(ListView->takeTopLevelItem(0));
  // Stable, so rows equal in this column keep the order of an earlier sort: sorting by name and
  // then by city leaves names ordered within each city.
  std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return ReportCompareRows(ColumnText(a, column), ColumnText(b, column), kind, direction) < 0;
  });
  for (QTreeWidgetItem* row : rows) ListView->addTopLevelItem(row);
  if (current) ListView->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

void TReportForm::SetExcelWorkbook(const std::string& file_name) {
  excel_workbook_ = file_name.substr(0, std::min(file_name.size(), kMaxWorkbookName));
}

int TReportForm::SortDirection() { return g_sort_direction; }

std::string TReportForm::TableText() const {
  std::string text;
  const int columns = ListView->columnCount();
  for (int column = 0; column < columns; ++column) {
    if (column > 0) text += '\t';
    text += ListView->headerItem()->text(column).toStdString();
  }
  text += "\r\n";
  for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
    TReportRow* row = AsRow(ListView->topLevelItem(i));
    text += row->text(0).toStdString();
    text += '\t';
    // Runs over all columns although the caption is already written: with 3 columns a data line
    // has 4 fields, the caption and sub[0..2], against 3 captions in the header line.
    for (int k = 0; k < columns; ++k) {
      if (k > 0) text += '\t';
      if (static_cast<size_t>(k) < row->sub.size()) text += row->sub[static_cast<size_t>(k)];
    }
    text += "\r\n";
    if ((i + 1) % kRowsPerPump == 0) QCoreApplication::processEvents();
  }
  return text;
}

void TReportForm::TitleButtonClick() {
  std::string title = windowTitle().toStdString();
  if (InputString("Заголовок", title, 300, false, false) == IDOK) setWindowTitle(QString::fromStdString(title));
}

void TReportForm::SaveAsTextButtonClick() {
  DialogRequest save;
  save.kind = "savefile";
  save.caption = "Сохранить как текст...";
  save.text = "Текстовый файл (*.txt)|*.txt|Все файлы (*.*)|*.*";
  save.value = "Report.txt";
  save.flags = MB_OKCANCEL;
  const DialogAnswer chosen = foundation::RunDialog(save);
  if (chosen.button != IDOK || chosen.value.empty()) return;
  if (!sys::WriteFileAtomically(chosen.value, TableText())) {
    ShowErrorMessage("Ошибка записи файла \"%s\" !", chosen.value.c_str());
  }
}

void TReportForm::CopyToClipButtonClick() {
  TWaitCursor wait;
  CopyTextToClipboard(windowTitle().toStdString() + "\r\n\r\n" + TableText());
}

void TReportForm::ToExcelButtonClick() {
  CopyToClipButtonClick();
  // No spreadsheet program here takes the table from the clipboard: the
  // table goes into a new workbook that the desktop's program opens, the
  // captions as its shaded first row and column.
  const int columns = ListView->columnCount();
  // The grid and its items last until the handler returns. The extra row takes the captions, so
  // data row i lands in grid row i + 1.
  QTableWidget grid(ListView->topLevelItemCount() + 1, columns);
  for (int column = 0; column < columns; ++column) {
    grid.setItem(0, column, new QTableWidgetItem(ListView->headerItem()->text(column)));
  }
  for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ListView->topLevelItem(i);
    for (int column = 0; column < columns; ++column) {
      grid.setItem(i + 1, column, new QTableWidgetItem(QString::fromStdString(ColumnText(row, column))));
    }
  }
  // An exception must not travel out through Qt's signal delivery, so a failed export ends in a
  // message.
  try {
    ExportGridToExcel(this, &grid, "");
  } catch (const std::exception& error) {
    ShowErrorMessage("%s", error.what());
  }
}

void TReportForm::ListViewColumnClick(int column, bool shift) {
  if (!shift) {
    SortByColumn(column, g_sort_direction);
    g_sort_direction = -g_sort_direction;
    return;
  }
  std::string wanted;
  if (InputString("Искать", wanted, 50, false, false) != IDOK) return;
  // Each search starts at the top and stops at the first row that contains the text, matching case
  // exactly; an empty text matches the first row.
  for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = ListView->topLevelItem(i);
    if (ColumnText(row, column).find(wanted) == std::string::npos) continue;
    ListView->setCurrentItem(row);
    row->setSelected(true);
    ListView->scrollToItem(row);
    return;
  }
}

bool TReportForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      // With WA_DeleteOnClose the deletion is deferred to the event loop, so the form still exists
      // while this handler returns.
      close();
      return true;
    }
    if (key->key() == Qt::Key_Delete) {
      // selectedItems returns its own list, so deleting items does not disturb the loop; each
      // deleted item takes itself out of the widget.
      for (QTreeWidgetItem* row : ListView->selectedItems()) delete row;
      // Selects the row that became current, so a repeated Delete goes on with it.
      if (QTreeWidgetItem* focused = ListView->currentItem()) focused->setSelected(true);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
