#pragma once
// Tgouf2_nzt_settings_form ("Настройка ГОУФ"): the logical numbers of the
// НЗТ-1 blocks of a situation. Each row is one block with its gas signal,
// its serviceability signal and its logical number; "OK" stores the typed
// numbers (255 for an empty cell or text that is not a number, otherwise
// the low 8 bits) straight into the caller's logical numbers.

#include <QDialog>

#include <cstdint>

class QPushButton;
class QTableWidget;

namespace gas_ui {

class Tgouf2_nzt_settings_form : public QDialog {
 public:
  Tgouf2_nzt_settings_form(QWidget* owner, uint8_t* logical, int block_count, int first_signal);

  void buttonOkClick();

  QTableWidget* grid = nullptr;
  QPushButton* buttonOk = nullptr;
  QPushButton* buttonCancel = nullptr;

 private:
  uint8_t* logical_;
  int block_count_;
};

}  // namespace gas_ui
