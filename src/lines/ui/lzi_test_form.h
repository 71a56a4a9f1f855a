#pragma once
// "ИАЗ-ДН (ЛЗИ)": the talk unit's production test window. The page
// " Проверка  " polls the unit and lets the adjuster check and set it by
// hand and write its serial number and production date; the guided test's
// page is not in this version. The layout is lzi_test_form.ui.

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>

#include "lines/lzi_test.h"
#include "lines/ui/line_block_form.h"

class QLineEdit;
class QRadioButton;

namespace Ui {
class TLziTestForm;
}

// "Новый формат серийного номера ВТИ": year, month and running number.
class TFormVtiSerNum : public QDialog {
 public:
  TFormVtiSerNum(QWidget* owner, int year, int month, int number);
  int Year() const;
  int Month() const;
  int Number() const;

  QLineEdit* EditYear = nullptr;
  QLineEdit* EditMonth = nullptr;
  QLineEdit* EditNumber = nullptr;
};

class TLziTestForm : public TLineBlockForm {
 public:
  TLziTestForm(QWidget* owner, uint8_t address);
  ~TLziTestForm() override;

  void TimerTimer() override;
  void BtnAcousticClick();
  void BtnMicLevelClick();
  void BtnWriteSerialClick();
  void BtnWriteDateClick();
  void BtnNewFormatClick();
  void ShowCore();

  lines::LziTest& core() { return core_; }
  std::unique_ptr<Ui::TLziTestForm> ui;
  std::array<QRadioButton*, lines::kLziThresholdItems> Porog{};
  std::array<QRadioButton*, 4> Volume{};

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  lines::LziTest core_;
};

extern TLziTestForm* LziTestForm;
