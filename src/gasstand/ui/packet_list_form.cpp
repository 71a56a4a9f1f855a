/*
 * Fills a read-only grid with one row per accepted packet and keeps it in step with list_, which
 * does the reckoning and holds the texts. The constructor builds the grid, the status line and the
 * export menu, then restores the window's stored form settings; AddPacket feeds the list and
 * copies its last row into the grid. Row colours are not stored but worked out by the delegate
 * from the cell texts. Closing stores the form settings again and frees the window.
 */
#include "gasstand/ui/packet_list_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/qt_text.h"
#include "gasstand/ui/stand_grid_export.h"

namespace gasstand_ui {

using foundation::U;

namespace {
// Rows present before any packet arrives. AddPacket enlarges the table only past these: packet 101
// gets r = 100 and makes the row count 101.
constexpr int kPacketListFirstRows = 100;
}

TFormViewPacketg::TFormViewPacketg(QWidget* owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("FormViewPacketg");
  // close() also deletes the object, so it has to be made with new, and a pointer kept by the
  // opener is invalid after closing.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(U("Просмотр радиосообщений от счётчика"));
  resize(1016, 550);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  StringGrid1 = new QTableWidget(kPacketListFirstRows, gasstand::kPacketListColumns, this);
  StringGrid1->setObjectName("StringGrid1");
  QStringList titles;
  for (const char* title : gasstand::kPacketListTitles) titles << U(title);
  StringGrid1->setHorizontalHeaderLabels(titles);
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->verticalHeader()->setDefaultSectionSize(20);
  // No scroll bars: the keyboard selection and the wheel move the view.
  StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  StringGrid1->setStyleSheet("QTableWidget { background-color: silver; }");
  for (int column = 0; column < gasstand::kPacketListColumns; ++column)
    StringGrid1->setColumnWidth(column, gasstand::kPacketListTitleWidths[static_cast<size_t>(column)]);
  // The grid does not scroll sideways: every column stays in view, a
  // title wider than its texts giving back its spare room and the window
  // widening to what the texts still need.
  foundation::KeepColumnsInView(StringGrid1);
  // The look is chosen from the grid's current contents: selection wins over the first column, and
  // that wins over the test of column 1. The item there may be null, because AddPacket makes no
  // item for an empty text.
  StringGrid1->setItemDelegate(new ColoredCellDelegate(StringGrid1, [this](int row, int column, bool selected) {
    ColoredCellDelegate::Look look;
    if (selected) {
      look.background = 16752190;
      look.text = 0xFFFFFF;
    } else if (column == 0) {
      look.background = 15724527;
    } else {
      const QTableWidgetItem* serial = StringGrid1->item(row, 1);
      look.background = serial && !serial->text().isEmpty() ? 15921894 : 0xFFFFFF;
    }
    return look;
  }));
  layout->addWidget(StringGrid1, 1);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  const int widths[3] = {250, 200, 200};
  // The widths array must have an entry for every element of StatusPanels, since the index runs
  // over the latter.
  for (size_t i = 0; i < StatusPanels.size(); ++i) {
    StatusPanels[i] = new QLabel(StatusBar1);
    StatusPanels[i]->setMinimumWidth(widths[i]);
    StatusBar1->addWidget(StatusPanels[i]);
  }
  layout->addWidget(StatusBar1);

  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  const struct {
    const char* name;
    const char* text;
    void (TFormViewPacketg::*handler)();
  } items[] = {{"pmExcel", "Экспорт в Excel", &TFormViewPacketg::pmExcelClick},
               {"pmCsv", "Экспорт в CSV - файл для Microsoft Excel", &TFormViewPacketg::pmCsvClick},
               {"pmText", "Экспорт в текстовый файл", &TFormViewPacketg::pmTextClick}};
  for (const auto& item : items) {
    auto* action = new QAction(U(item.text), StringGrid1);
    action->setObjectName(item.name);
    StringGrid1->addAction(action);
    // Copied out by value: items lives only as long as the constructor, while the lambda is called
    // much later.
    const auto handler = item.handler;
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  }
  // Comes last, when the children and their sizes exist. Without ParamsIni the window keeps the
  // size set above.
  if (ParamsIni) foundation::LoadForm(*ParamsIni, this);
}

void TFormViewPacketg::AddPacket(std::span<const uint8_t> packet) {
  // A refused packet leaves the grid and the status text untouched.
  if (!list_.AddPacket(packet)) return;
  // Grid row r stands for list row r, so rows must not be sorted, inserted or removed in the grid
  // alone.
  const int r = static_cast<int>(list_.Rows().size()) - 1;
  if (r >= StringGrid1->rowCount()) StringGrid1->setRowCount(r + 1);
  const gasstand::PacketListRow& row = list_.Rows().back();
  for (int column = 0; column < gasstand::kPacketListColumns; ++column) {
    const std::string& text = row[static_cast<size_t>(column)];
    // An empty text leaves the cell without an item, and the delegate relies on that or on an
    // empty text to tell such rows apart.
    if (!text.empty()) StringGrid1->setItem(r, column, new QTableWidgetItem(U(text)));
  }
  StatusPanels[0]->setText(U(list_.FlowText()));
}

void TFormViewPacketg::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The packets come before the window is shown: its first picture holds
  // every column.
  foundation::FitColumnsInViewNow(StringGrid1);
}

void TFormViewPacketg::pmExcelClick() { ExportGridToExcelWithHeader(this, StringGrid1, {}); }
// The last argument picks the format: true for CSV, false for plain text.
void TFormViewPacketg::pmCsvClick() { ExportGridToFile(this, StringGrid1, true); }
void TFormViewPacketg::pmTextClick() { ExportGridToFile(this, StringGrid1, false); }

void TFormViewPacketg::closeEvent(QCloseEvent* event) {
  // Stored while the window still exists; the deletion asked for by WA_DeleteOnClose follows once
  // the close is accepted.
  if (ParamsIni) foundation::StoreForm(*ParamsIni, this);
  QWidget::closeEvent(event);
}

void TFormViewPacketg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Goes through closeEvent, so leaving by Escape stores the form settings too.
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace gasstand_ui
