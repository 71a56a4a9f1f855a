/*
 * Edits a caller-owned array of logical numbers in a table with one row per block. The constructor
 * fills the table from the array, and the OK handler parses the third column and writes it back
 * through the same raw pointer. That array must therefore outlive the dialog and hold at least as
 * many bytes as there are rows. Cancel closes the dialog without touching the array.
 */
#include "gas/ui/gouf2_nzt_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "foundation/message_log.h"
#include "foundation/ui/qt_text.h"
#include "gas/gouf2_situations.h"

namespace gas_ui {

namespace {

// Limits the row count at both ends: a count of 300 gives 256 rows, and -1 gives an empty table.
constexpr int kGouf2NztMostBlocks = 256;

}  // namespace

Tgouf2_nzt_settings_form::Tgouf2_nzt_settings_form(QWidget* owner, uint8_t* logical, int block_count,
                                                   int first_signal)
    : QDialog(owner), logical_(logical), block_count_(std::clamp(block_count, 0, kGouf2NztMostBlocks)) {
  setObjectName("gouf2_nzt_settings_form");
  setWindowTitle(foundation::U("Настройка ГОУФ"));
  auto* layout = new QVBoxLayout(this);
  grid = new QTableWidget(block_count_, 3, this);
  grid->setObjectName("grid");
  grid->setHorizontalHeaderLabels(
      {foundation::U("Сигнал газ"), foundation::U("Сигнал исправен"), foundation::U("Логический номер")});
  grid->verticalHeader()->setVisible(false);
  grid->verticalHeader()->setDefaultSectionSize(18);
  for (int column = 0; column < 3; ++column) grid->setColumnWidth(column, 128);
  // Signals come in pairs per block: with first_signal 10, row 0 shows 10 and 11, and row 2 shows
  // 14 and 15.
  for (int i = 0; i < block_count_; ++i) {
    auto* gas_signal = new QTableWidgetItem(QString::number(first_signal + 2 * i));
    auto* ok_signal = new QTableWidgetItem(QString::number(first_signal + 2 * i + 1));
    // Only the logical numbers can be selected and edited.
    gas_signal->setFlags(Qt::ItemIsEnabled);
    ok_signal->setFlags(Qt::ItemIsEnabled);
    const uint8_t number = logical_[i];
    grid->setItem(i, 0, gas_signal);
    grid->setItem(i, 1, ok_signal);
    // 255 appears as an empty cell; other bytes appear in decimal.
    grid->setItem(i, 2, new QTableWidgetItem(number == 255 ? QString() : QString::number(number)));
  }
  layout->addWidget(grid);
  auto* buttons = new QHBoxLayout();
  buttonOk = new QPushButton("OK", this);
  buttonOk->setObjectName("buttonOk");
  buttonCancel = new QPushButton(foundation::U("Отмена"), this);
  buttonCancel->setObjectName("buttonCancel");
  buttons->addStretch();
  buttons->addWidget(buttonOk);
  buttons->addWidget(buttonCancel);
  layout->addLayout(buttons);
  // OK does not go straight to accept, so a refused cell can keep the dialog open.
  connect(buttonOk, &QPushButton::clicked, this, [this] { buttonOkClick(); });
  connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(420, 320);
}

void Tgouf2_nzt_settings_form::buttonOkClick() {
  // Every cell is read before any is stored: a cell that holds no logical
  // number (300, "x") is refused with the range and nothing changes.
  std::vector<uint8_t> numbers(static_cast<size_t>(std::max(block_count_, 0)), gas::kGouf2NoLogical);
  for (int i = 0; i < block_count_; ++i) {
    const QTableWidgetItem* cell = grid->item(i, 2);
    // A row without an item keeps the kGouf2NoLogical it was prefilled with.
    if (!cell) continue;
    std::string refusal;
    const std::optional<uint8_t> number = gas::ReadGouf2Logical(cell->text().toStdString(), &refusal);
    if (!number) {
      // Selects the offending cell before the message, so the user returns to it.
      grid->setCurrentCell(i, 2);
      ShowErrorMessage("%s", refusal.c_str());
      return;
    }
    numbers[static_cast<size_t>(i)] = *number;
  }
  for (int i = 0; i < block_count_; ++i) logical_[i] = numbers[static_cast<size_t>(i)];
  accept();
}

}  // namespace gas_ui
