#pragma once
// "ИАЗ-ДН (ЛЗИ)": the talk unit's production test window. The page
// " Проверка  " polls the unit and lets the adjuster check and set it by
// hand and write its serial number and production date; the page
// " Полуавтоматический тест " leads the adjuster through the guided
// production test (lines::LziGuidedTest) with the line scanner and the talk
// window opened beside it, files the result in the archive and hands the
// report to the outside report program. The layout is lzi_test_form.ui.

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>

#include "lines/lzi_guided_test.h"
#include "lines/lzi_test.h"
#include "lines/ui/line_block_form.h"
#include "lines/ui/lzi_step_view.h"

class QLineEdit;
class QTimer;
namespace devkit {
class LineToolView;
}
class QRadioButton;

namespace Ui {
class TLziTestForm;
}

// "Новый формат серийного номера ВТИ": year, month and running number.
class TFormVtiSerNum : public QDialog {
 public:
  TFormVtiSerNum(QWidget* owner, int year, int month, int number);
  // OK closes the dialog only when each field holds one number of the range
  // its caption names; otherwise a message names the field's text and range.
  void accept() override;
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

  // The guided test's page.
  void BtnStartClick();
  void TimerTestTimer();
  void BtnWriteSerClick();
  void BtnArchiveClick();
  void BtnFolderClick();
  void BtnFioClick();
  void BtnReportClick();
  void SoundButtonClick(int n);
  lines::LziGuidedTest& guided() { return guided_; }
  // The archive root: <common data>/ormix/Archive.
  static std::string ArchiveRoot();
  QTimer* TimerTest = nullptr;

  lines::LziTest& core() { return core_; }
  std::unique_ptr<Ui::TLziTestForm> ui;
  std::array<QRadioButton*, lines::kLziThresholdItems> Porog{};
  std::array<QRadioButton*, 4> Volume{};

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void FormClose() override;

 private:
  void TimerTestStep();
  void ShowStepRows();
  void ShowTestEnd();
  void ShowIndicators(lines::Colour button, lines::Colour call, lines::Colour speak, lines::Colour listen);
  void ReleaseConnection();
  void AcquireConnection();

  lines::LziTest core_;
  lines::LziGuidedTest guided_{core_};
  // The step frame shown in place of GridSteps (null: the grid itself).
  std::unique_ptr<lines::LziStepView> step_view_;
  std::unique_ptr<devkit::LineToolView> scanner_, talk_;
  bool released_ = false;
  int shown_state_ = 0;
  bool flash_red_ = false;
  bool test_ticking_ = false;
};

extern TLziTestForm* LziTestForm;
