/*
 * Lists the faults the board has recorded in a three-column grid and lets the user reread, erase
 * and export them. The board object belongs to the owner window, so that window must outlive this
 * dialog. Construction builds the grid and ends with a first Renew, which turns the board's answer
 * into codes and texts, one per row; a successful erase goes through Renew as well. Column widths
 * follow the window size, and closing saves the placement and restarts the board.
 */
#include "lines/ui/ktf1_faults_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/window_params.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/qt_text.h"
#include "lines/ui/ktf1_form.h"

namespace lines {

namespace {

void Ktf1FaultsBox(const std::string& text, const std::string& caption = "ВНИМАНИЕ",
                   unsigned flags = MB_OK | MB_ICONERROR) {
  foundation::MessageBoxCaption(caption, text, flags);
}

// The list's cells: the head row and the numbers white with black text; a
// fault cell white while empty and light red when it holds a fault; the
// selected row blue with white text. The description starts 8 pixels from
// the cell's left edge, the other texts are centred.
class Ktf1FaultCellPainter final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString text = index.data().toString();
    // SelectRows marks the number cell as selected too, but counting column 0 as head keeps it
    // white, so the blue covers columns 1 and 2.
    const bool head = index.row() == 0 || index.column() == 0;
    const bool selected = !head && (option.state & QStyle::State_Selected);
    // The colours are 0x00BBGGRR: 0xFF0000 is blue, and 0x8080FF is blue 128, green 128, red 255,
    // a light red. Selection is tested before the text, so a selected row turns blue even where
    // its cells are empty.
    const uint32_t back = selected ? 0xFF0000u : head || text.isEmpty() ? 0xFFFFFFu : 0x8080FFu;
    painter->save();
    FillRectFadingGradient(*painter, option.rect, back);
    painter->setPen(selected ? Qt::white : Qt::black);
    if (!head && index.column() == 2)
      painter->drawText(option.rect.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    else
      painter->drawText(option.rect, Qt::AlignCenter, text);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Adds the 8 pixels by which paint shifts the description, so a width taken from this hint
    // leaves room for the whole text.
    if (index.row() > 0 && index.column() == 2) size.rwidth() += 8;
    return size;
  }
};

}  // namespace

TFKtf1Alr::TFKtf1Alr(TFKtf1* board_window) : QDialog(board_window), board_window_(board_window) {
  setObjectName("FKtf1Alr");
  setWindowTitle(foundation::U("Список зафиксированных аварий платы KTF1"));
  auto* layout = new QVBoxLayout(this);
  StringGrid1 = new QTableWidget(kKtf1FaultRows + 1, 3, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setItemDelegate(new Ktf1FaultCellPainter(StringGrid1));
  const char* headers[3] = {"N", "Код", "Описание"};
  for (int c = 0; c < 3; ++c) StringGrid1->setItem(0, c, new QTableWidgetItem(foundation::U(headers[c])));
  for (int r = 1; r <= kKtf1FaultRows; ++r) {
    StringGrid1->setItem(r, 0, new QTableWidgetItem(r == 1 ? foundation::U("Посл.") : QString::number(r)));
    // Empty items are put in now because ClearRows, Renew and the double-click handler use item()
    // directly and need one in place.
    StringGrid1->setItem(r, 1, new QTableWidgetItem);
    StringGrid1->setItem(r, 2, new QTableWidgetItem);
  }
  layout->addWidget(StringGrid1, 1);
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* text_export = new QAction(foundation::U("Экспорт в текстовый файл"), StringGrid1);
  auto* csv_export = new QAction(foundation::U("Экспорт в CSV - файл для Microsoft Excel"), StringGrid1);
  auto* excel_export = new QAction(foundation::U("Экспорт в Microsoft Ecxel"), StringGrid1);
  StringGrid1->addActions({text_export, csv_export, excel_export});
  connect(text_export, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, false); });
  connect(csv_export, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, true); });
  connect(excel_export, &QAction::triggered, this, [this] { ExportGridToExcel(this, StringGrid1, ""); });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (row < 1) return;
    const QString text = StringGrid1->item(row, 2)->text();
    if (text.isEmpty()) return;
    Ktf1FaultsBox(text.toStdString(), "Авария " + std::to_string(row), MB_OK);
  });

  auto* buttons = new QHBoxLayout;
  ButtonRenew = new QPushButton(foundation::U("Обновить"), this);
  ButtonRenew->setObjectName("ButtonRenew");
  ButtonErase = new QPushButton(foundation::U("Очистить"), this);
  ButtonErase->setObjectName("ButtonErase");
  ButtonClose = new QPushButton(foundation::U("Закрыть"), this);
  ButtonClose->setObjectName("ButtonClose");
  buttons->addWidget(ButtonRenew);
  buttons->addWidget(ButtonErase);
  buttons->addStretch(1);
  buttons->addWidget(ButtonClose);
  layout->addLayout(buttons);
  connect(ButtonRenew, &QPushButton::clicked, this, [this] { Renew(); });
  connect(ButtonErase, &QPushButton::clicked, this, [this] { EraseList(); });
  connect(ButtonClose, &QPushButton::clicked, this, [this] { close(); });
  resize(640, 480);
  // Comes after resize, so the default 640 by 480 does not override the loaded placement.
  LoadFormParams(this);
  // The window is still hidden here, so Renew fills in the texts but skips the column fitting, and
  // showEvent widens the window later. A failed read shows its message before the window appears.
  Renew();
}

void TFKtf1Alr::ClearRows() {
  for (int r = 1; r <= kKtf1FaultRows; ++r) {
    StringGrid1->item(r, 1)->setText(QString());
    StringGrid1->item(r, 2)->setText(QString());
  }
}

// Clears the rows before asking the board, so a failed read leaves an empty list and not the
// faults of an earlier reading.
void TFKtf1Alr::Renew() {
  ClearRows();
  Ktf1Board& board = board_window_->board();
  if (!board.ReadFaults() || board.answer().size() > kKtf1FaultAnswer) {
    Ktf1FaultsBox("Не удалось прочитать список аварий...");
    return;
  }
  const std::vector<uint8_t> codes = Ktf1FaultCodes(board.answer());
  for (size_t i = 0; i < codes.size(); ++i) {
    // Index 0 goes to row 1, below the head. There must be no more than kKtf1FaultRows codes, as
    // the grid has no items beyond that row.
    const int row = static_cast<int>(i) + 1;
    StringGrid1->item(row, 1)->setText(QString::number(codes[i]));
    StringGrid1->item(row, 2)->setText(foundation::U(Ktf1FaultText(codes[i])));
  }
  if (isVisible()) {
    // The texts read: the description column as wide as the longest.
    ShareColumns();
    foundation::WidenWindowForColumns(StringGrid1);
  }
}

// After an erase the list is read back, so the grid shows what the board now reports. On failure
// the old rows stay.
void TFKtf1Alr::EraseList() {
  if (board_window_->board().EraseFaults())
    Renew();
  else
    Ktf1FaultsBox("Не удалось очистить список аварий...");
}

void TFKtf1Alr::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ShareColumns();
}

// Gives the first two columns a tenth of the width each and the description the rest. A viewport
// of 603 pixels gives a width of 600 and shares of 60, 60 and 480 if the texts need less; if
// column 1 needs 90, it gets 90 and the description 450.
void TFKtf1Alr::ShareColumns() {
  const int width = StringGrid1->viewport()->width() - 3;
  // Shares of the width, none narrower than its head and texts.
  StringGrid1->setColumnWidth(0, std::max(width / 10, foundation::ColumnNeed(StringGrid1, 0)));
  StringGrid1->setColumnWidth(1, std::max(width / 10, foundation::ColumnNeed(StringGrid1, 1)));
  StringGrid1->setColumnWidth(
      2, std::max(width - StringGrid1->columnWidth(0) - StringGrid1->columnWidth(1), foundation::ColumnNeed(StringGrid1, 2)));
}

void TFKtf1Alr::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  foundation::WidenWindowForColumns(StringGrid1);
}

// QDialog brings Esc and the closing of the shown window here through reject, so saving and
// restarting are done in one place.
void TFKtf1Alr::done(int result) {
  if (!closed_) {
    // Set before the restart, because a failure opens a message box, and a further call to done
    // must not save and restart again.
    closed_ = true;
    SaveFormParams(this);
    // The board restarts, so its window loads the EPROM and tests the
    // password again at its next poll.
    if (!board_window_->board().Restart()) Ktf1FaultsBox("Не удалось выполнить перезапуск...");
  }
  QDialog::done(result);
}

}  // namespace lines
