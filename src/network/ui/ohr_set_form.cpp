/*
 * Edits converter codes in a grid with a slider for the current cell. Moving to a cell sets the
 * slider from the cell's text, and a change of the slider writes its code back to the cell, or to
 * the whole column when the check box is set, and shows the resistance. The cells' text is the
 * only store of the settings, so OK checks that text before it closes the dialog. Column widths
 * are worked out again at each resize from what the texts need and the room left over.
 */
#include "network/ui/ohr_set_form.h"

#include <algorithm>
#include <string>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/qt_text.h"
#include "network/loop_code.h"

namespace {
// Row 0 holds the heads, so loops 1..8 have their own number as row index, and the loops over
// codes start at 1.
constexpr int kOhrSetRows = 9;
constexpr int kOhrSetColumns = 4;
constexpr int kOhrSetMinWidth = 200;

// With only the enabled flag set, a heading cannot be edited or selected.
QTableWidgetItem* OhrSetFixedItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  item->setBackground(QColor(212, 208, 200));
  return item;
}
}  // namespace

TOhrSet::TOhrSet(QWidget* owner) : QDialog(owner, Qt::Tool) {
  using foundation::U;
  setObjectName("OhrSet");
  setWindowTitle(U("Настройки охранных шлейфов и шлейфов \"Сухой контакт\""));
  StringGrid1 = new QTableWidget(kOhrSetRows, kOhrSetColumns, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->horizontalHeader()->setMinimumSectionSize(10);
  const char* const titles[kOhrSetColumns] = {"Шлейф N", "Низ нормы ОШ [Код 0..255]", "Верх нормы ОШ [Код 0..255]",
                                              "Порог \"Сухой контакт\" [Код 0..255]"};
  for (int c = 0; c < kOhrSetColumns; ++c) StringGrid1->setItem(0, c, OhrSetFixedItem(U(titles[c])));
  for (int r = 1; r < kOhrSetRows; ++r) {
    StringGrid1->setItem(r, 0, OhrSetFixedItem(U("Шлейф %1").arg(r)));
    // Every code cell gets an empty item here because SetCell drops the text for a cell that has
    // none.
    for (int c = 1; c < kOhrSetColumns; ++c) StringGrid1->setItem(r, c, new QTableWidgetItem);
  }
  StringGrid1->setWordWrap(true);
  StringGrid1->resizeRowToContents(0);
  // Room for every column with its head and its values.
  int columns = 0;
  for (int c = 0; c < kOhrSetColumns; ++c) columns += foundation::ColumnNeed(StringGrid1, c);
  // Both frame edges and a vertical scroll bar are added, so that the bar does not cover the last
  // column.
  StringGrid1->setMinimumWidth(columns + 2 * StringGrid1->frameWidth() +
                               StringGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, StringGrid1));
  // This signal also reports moves made with the keyboard, so the slider follows them as it does
  // clicks.
  connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this] { StringGrid1Click(); });

  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName("TrackBar1");
  // The range matches one byte, which keeps the cast to uint8_t in TrackBar1Change lossless.
  TrackBar1->setRange(0, 255);
  TrackBar1->setPageStep(16);
  TrackBar1->setTickInterval(16);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setMinimumWidth(90);
  CheckBoxAll = new QCheckBox(U("   Все шлейфы"), this);
  CheckBoxAll->setObjectName("CheckBoxAll");
  ButtonStandart = new QPushButton(U("Стандартные настройки"), this);
  ButtonStandart->setObjectName("ButtonStandart");
  connect(ButtonStandart, &QPushButton::clicked, this, [this] { ButtonStandartClick(); });
  BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
  BitBtnOK->setObjectName("BitBtnOK");
  BitBtnOK->setDefault(true);
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });

  auto* bar = new QHBoxLayout;
  bar->addWidget(TrackBar1, 1);
  bar->addWidget(Label1);
  auto* options = new QHBoxLayout;
  options->addWidget(CheckBoxAll);
  options->addStretch(1);
  options->addWidget(ButtonStandart);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtnOK);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StringGrid1, 1);
  layout->addLayout(bar);
  layout->addLayout(options);
  layout->addLayout(buttons);
  resize(620, 360);
  foundation::KeepGridColumnsFitted(this);
}

// Takes the column first, while QTableWidget::item takes the row first; swapped arguments would
// still compile.
QString TOhrSet::Cell(int column, int row) const {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  return item ? item->text() : QString();
}

std::optional<uint8_t> TOhrSet::CellCode(const QString& text) {
  const std::optional<int64_t> code = foundation::ReadFieldInteger(text.toStdString(), 0, 255);
  if (!code) return std::nullopt;
  return static_cast<uint8_t>(*code);
}

bool TOhrSet::BitBtnOKClick() {
  for (int r = 1; r < kOhrSetRows; ++r) {
    for (int c = 1; c < kOhrSetColumns; ++c) {
      const QString text = Cell(c, r);
      if (CellCode(text)) continue;
      // The text was read before this call because making the cell current can run
      // StringGrid1Click, which may change the cell through the slider. The message thus quotes
      // what was typed.
      StringGrid1->setCurrentCell(r, c);
      ShowErrorMessage("%s", foundation::FieldRangeMessage(text.toStdString(), 0, 255).c_str());
      return false;
    }
  }
  accept();
  return true;
}

void TOhrSet::SetCell(int column, int row, const QString& text) {
  if (QTableWidgetItem* item = StringGrid1->item(row, column)) item->setText(text);
}

void TOhrSet::StringGrid1Click() {
  const int row = StringGrid1->currentRow(), column = StringGrid1->currentColumn();
  // Both indexes are -1 while no cell is current, which can be so when showEvent calls this.
  if (row < 0 || column < 0) return;
  // A cell without a number puts the bar at 0; a number that is no code
  // leaves the bar (and so the cell's text) as it is, for OK to refuse.
  const QString text = Cell(column, row);
  const std::string typed = text.toStdString();
  if (const std::optional<uint8_t> code = CellCode(text)) {
    // QSlider signals only a changed value. Going from a cell with 159 to one with 212 runs
    // TrackBar1Change and renews the resistance; going between two cells with 212 does not.
    TrackBar1->setValue(*code);
  } else if (!foundation::ParseTypedNumber(typed, foundation::NumberRules{}).digits) {
    TrackBar1->setValue(0);
  }
}

void TOhrSet::TrackBar1Change() {
  const int row = StringGrid1->currentRow(), column = StringGrid1->currentColumn();
  // Keeps the slider from writing over the heads in row 0 and column 0, and covers -1 for no
  // current cell.
  if (row <= 0 || column <= 0) return;
  const int code = TrackBar1->value();
  SetCell(column, row, QString::number(code));
  Label1->setText(QString::number(network::LoopCodeToOhms(static_cast<uint8_t>(code))) + foundation::U(" Ом"));
  // Only the current column is filled, since the other columns hold a different bound or
  // threshold.
  if (CheckBoxAll->isChecked())
    for (int r = 1; r < kOhrSetRows; ++r) SetCell(column, r, QString::number(code));
}

void TOhrSet::ButtonStandartClick() {
  // Each loop gets 159 as lower bound, 212 as upper bound and 196 as dry-contact threshold. The
  // cells are written directly, so the slider and the resistance label stay as they were.
  for (int r = 1; r < kOhrSetRows; ++r) {
    SetCell(1, r, QStringLiteral("159"));
    SetCell(2, r, QStringLiteral("212"));
    SetCell(3, r, QStringLiteral("196"));
  }
}

void TOhrSet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The opener fills the cells after construction, so the slider can first be matched to them
  // here.
  StringGrid1Click();
}

void TOhrSet::resizeEvent(QResizeEvent* event) {
  // The inner resize brings another resize event, but its width is 200 and fails this test, so the
  // recursion ends.
  if (width() < kOhrSetMinWidth) resize(kOhrSetMinWidth, height());
  QDialog::resizeEvent(event);
  const int client = width();
  // Shares of the window (a tenth for the names, 29 hundredths for each
  // value column), but never narrower than a head or a text and never more
  // than the grid shows: what the grid has beyond the texts is shared out.
  int needs[kOhrSetColumns] = {};
  int total = 0;
  for (int c = 0; c < kOhrSetColumns; ++c) total += needs[c] = foundation::ColumnNeed(StringGrid1, c);
  // When the texts need more than the viewport has, this is 0 and every column keeps just its
  // need.
  int spare = std::max(0, StringGrid1->viewport()->width() - total);
  // With needs of 60, 150, 150 and 150, a viewport of 580 and a window of 620, spare is 70. A
  // tenth of the window is 62, so the names column grows by 2 to 62 and leaves 68.
  const int names = needs[0] + std::min(spare, std::max(0, client * 10 / 100 - needs[0]));
  StringGrid1->setColumnWidth(0, names);
  spare -= names - needs[0];
  // Continuing that example, each value column may take 68 / 3 = 22. Its share of the window is
  // 179, which is 29 above its need, so the smaller 22 wins and the width is 172. The four columns
  // take 578 of the 580, and the integer division leaves the rest unused.
  for (int c = 1; c < kOhrSetColumns; ++c)
    StringGrid1->setColumnWidth(
        c, needs[c] + std::min(spare / (kOhrSetColumns - 1), std::max(0, client * 29 / 100 - needs[c])));
}
