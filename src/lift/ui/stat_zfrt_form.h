#pragma once
// "Состояние блока ЗФР-Л": the state window of one lift dispatch block,
// polled once a second on the poll-window frame (the core's
// lift::StatZfrCore does the exchanges and keeps what is shown by control
// name; the window paints it). The window holds the connection for its
// whole life, so only its own tick holds the next one back. TFSelZfr,
// "Выбор функции", is the chooser the line search opens for a lift block:
// the state window, the commissioning window or the DEVICE.INI editor.

#include <QDialog>

#include <cstdint>
#include <memory>

#include "devkit/ui/poll_window.h"
#include "lift/zfr_state.h"
#include "link/controller_connection.h"

class QLabel;
class QTimer;

namespace Ui {
class TStatZfrt;
}

class TStatZfrt : public devkit::TPollWindow {
  Q_OBJECT

 public:
  TStatZfrt(QWidget* owner, uint8_t line_address, int32_t object_index);
  ~TStatZfrt() override;

  lift::StatZfrCore& core() { return core_; }
  Ui::TStatZfrt* ui() { return ui_.get(); }
  QTimer* Timer1() const { return PollTimer(); }

  // One poll tick (the frame's timer runs it every second).
  void Timer1Timer();
  void TabSheetKSShow();
  void ButtonWriteRegimKSClick();
  void TabSheetTKShow();
  void TabSheetLocalSpeakShow();
  // Paints every lamp and label from the core.
  void ShowCore();

  void SetLampGreen(QLabel* lamp, bool on);
  void SetLampRed(QLabel* lamp, bool on);
  void SetLampYellow(QLabel* lamp);

 protected:
  void Tick() override { Timer1Timer(); }
  // Placement saved, the connection given back, the retry question as it
  // was.
  void FormClose() override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyBlockLook();
  void ConnectServicePages();
  void ShowServicePages();
  void ShowTalkPage();
  void Release();

  std::unique_ptr<Ui::TStatZfrt> ui_;
  lift::StatZfrCore core_;
  bool released_ = false;
  // The core's count of threshold reads the edits were last painted from.
  int64_t kve_painted_ = -1;
  bool borrowed_ = false;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
};

// The open state window (null when none).
extern TStatZfrt* StatZfrt;

class QPushButton;

class TFSelZfr : public QDialog {
  Q_OBJECT

 public:
  TFSelZfr(QWidget* owner, uint8_t line_address, int32_t object_index);
  ~TFSelZfr() override;

  void BitBtnStateClick();
  void BitBtnPuskoNalClick();
  void BitBtnDeviceClick();

  QPushButton* BitBtnState = nullptr;
  QPushButton* BitBtnPuskoNal = nullptr;
  QPushButton* BitBtnDevice = nullptr;
  QPushButton* BitBtnClose = nullptr;

 private:
  void RunFunction(QDialog& window);

  uint8_t address_;
  int32_t object_index_;
};

namespace lift_ui {

// The chooser for a block, modal; its result.
int OpenLiftFunctionChooser(QWidget* owner, int32_t object_index, uint8_t line_address);

}  // namespace lift_ui
