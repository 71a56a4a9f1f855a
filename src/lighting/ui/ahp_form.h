#pragma once
// "Шкаф АХП": the service window of an architectural lighting cabinet on
// the current raw serial connection - the parameter table with register
// numbers and notes, the signal-module links, the scenario block and the
// contactors, refreshed by "Обновить" or every 5 s with "Автообновление";
// the clock, scenario and contactor dialogs write through the same
// exchange. The first poll runs 50 ms after the window opens.

#include <QDialog>

#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "lighting/ahp_cabinet.h"
#include "link/serial_log.h"

class QAction;
class QCheckBox;
class QMenu;
class QSpinBox;
class QTableWidget;
class QToolButton;
class QPushButton;
class QRadioButton;
class QButtonGroup;

namespace lighting_ui {

class TFormAhp final : public devkit::TPollWindow {
 public:
  TFormAhp(QWidget* owner, const std::string& address_text, uint8_t port);
  ~TFormAhp() override;

  lighting::AhpSession& session() { return session_; }
  QTableWidget* StringGrid1 = nullptr;
  QToolButton* SpeedButtonRenew = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QMenu* mKont = nullptr;
  QAction* mTimeOut = nullptr;
  QAction* mTime = nullptr;
  QAction* mScen = nullptr;

  void Timer1Timer();
  void SpeedButtonRenewClick();
  void mTimeOutClick();
  void mTimeClick();
  void mScenClick();
  void ContactorItemClick(int index);

 protected:
  void Tick() override { Timer1Timer(); }
  void LoadPlacement() override;
  void SavePlacement() const override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowRows();
  void FitColumns();
  void ReportError(const std::string& text, bool box);
  void BuildContactorMenu();

  lighting::AhpSession session_;
  SERIAL_LOG log_;
};

// The clock dialog "Время".
class TFormAhpTime final : public QDialog {
 public:
  explicit TFormAhpTime(QWidget* owner);
  void ButtonNowClick();
  void Set(const lighting::AhpDateTime& t);
  lighting::AhpDateTime Get() const;
  QSpinBox *EditHour, *EditMin, *EditSec, *EditDate, *EditMonth, *EditYear;
  QPushButton *ButtonNow, *ButtonOK, *ButtonCancel;
};

// The scenario dialog "Сценарий".
class TFormAhpScen final : public QDialog {
 public:
  explicit TFormAhpScen(QWidget* owner);
  void Set(const lighting::AhpScenario& s);
  lighting::AhpScenario Get() const;
  QSpinBox *Edit2, *Edit1, *EditHour, *EditMin, *EditDate, *EditMonth, *EditYear;
  QCheckBox* CheckBoxActive;
  QPushButton *ButtonOK, *ButtonCancel;
};

// The contactor dialog "Контактор k".
class TFormAhpKont final : public QDialog {
 public:
  TFormAhpKont(QWidget* owner, int number);
  // -1: no item chosen.
  int Selected() const;
  void Select(int item);
  QButtonGroup* RadioGroupMode;
  QPushButton *Button1, *Button2;
};

}  // namespace lighting_ui
