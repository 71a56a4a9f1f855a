/*
 * Shows 256 bytes as a 16 by 16 hex grid with a title row and a title column, and details of a
 * clicked cell in three status panels. SetBaseAddress changes the titles, SetByte fills one cell
 * and bytes_, and CellClick has its texts made from bytes_ and base_. Byte indexes run from 0
 * while grid cells start at 1, so each access shifts by one.
 */
#include "gasverify/ui/gaz_eprom_form.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <span>

#include "foundation/ui/window_params.h"
#include "gasverify/wired_gas_meter.h"

namespace gasverify_ui {

TFormEprom::TFormEprom(QWidget* owner) : ormix_dialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("FormEprom");
  setWindowTitle(QStringLiteral("Содержимое EPROM"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  StringGrid1 = new QTableWidget(17, 17, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->horizontalHeader()->setDefaultSectionSize(40);
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(StringGrid1, 1);
  auto* bar = new QStatusBar(this);
  const int widths[] = {200, 200, 50};
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new QLabel(bar);
    panels_[i]->setMinimumWidth(widths[i]);
    bar->addWidget(panels_[i], i == 2 ? 1 : 0);
  }
  layout->addWidget(bar);
  // Every cell gets its item here, because ShowTitles and SetByte use item() without a null check.
  for (int r = 0; r < 17; ++r)
    for (int c = 0; c < 17; ++c) {
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignCenter);
      item->setBackground(r == 0 || c == 0 ? QColor(0xEF, 0xEF, 0xEF) : QColor(Qt::white));
      StringGrid1->setItem(r, c, item);
    }
  // Qt sends the row first, CellClick takes the column first.
  connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int column) { CellClick(column, row); });
  ShowTitles();
  resize(17 * 40 + 30, 17 * 22 + 60);
  // Comes after resize, so the default size cannot overwrite what is loaded here. closeEvent does
  // the matching save.
  LoadFormParams(this);
}

TFormEprom::~TFormEprom() = default;

void TFormEprom::ShowTitles() {
  StringGrid1->item(0, 0)->setText(QStringLiteral("Адр"));
  for (int c = 1; c <= 16; ++c)
    StringGrid1->item(0, c)->setText(QString::fromStdString(gasverify::GazDumpColumnTitle(c, base_)));
  for (int r = 1; r <= 16; ++r)
    StringGrid1->item(r, 0)->setText(QString::fromStdString(gasverify::GazDumpRowTitle(r, base_)));
}

// Changes the titles alone; bytes already shown stay in their cells.
void TFormEprom::SetBaseAddress(uint32_t address) {
  base_ = address;
  ShowTitles();
}

void TFormEprom::SetByte(int index, uint8_t value) {
  if (index < 0 || index > 255) return;
  bytes_[index] = value;
  filled_[index] = true;
  // Index 42 goes to row 42 / 16 + 1 = 3 and column 42 % 16 + 1 = 11.
  QTableWidgetItem* item = StringGrid1->item(index / 16 + 1, index % 16 + 1);
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  item->setText(text);
  item->setBackground(QColor(0xAE, 0xFF, 0xAE));
}

void TFormEprom::CellClick(int column, int row) {
  if (column < 1 || column > 16 || row < 1 || row > 16) return;
  // The reverse of SetByte's mapping: row 3, column 11 gives 16 * 2 + 10 = 42. Title cells were
  // turned away above, so the index stays within 0..255.
  const auto texts = gasverify::GazDumpCellTexts(std::span<const uint8_t, 256>(bytes_), base_,
                                                 16 * (row - 1) + (column - 1));
  for (int i = 0; i < 3; ++i) panels_[i]->setText(QString::fromStdString(texts[i]));
}

QString TFormEprom::PanelText(int panel) const { return panel >= 0 && panel < 3 ? panels_[panel]->text() : QString(); }

void TFormEprom::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  QDialog::closeEvent(event);
}

}  // namespace gasverify_ui
