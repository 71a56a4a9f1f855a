#pragma once
// TFormSpeak, "Разговор": the engineer's side of a talk through an FNV-M
// controller (intercom/fnvm_talk.h) with one unit and panel: starts and
// stops the talk, switches the direction, records the talk to
// Audio/dd_mm_yyyy hh_nn_ss.wav, sends an 8 kHz sound file in place of the
// microphone, shows the microphone and loudspeaker levels and the unit's
// 1 kHz test tone against two thresholds, and sends the test-control line
// command. Settings in the "FormSpeak" section of ParamsIni.

#include <QDialog>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "foundation/ui/ormix_dialog.h"
#include "audio/mlaw_file.h"
#include "devkit/ui/family_kit.h"
#include "intercom/fnvm_talk.h"
#include "link/controller_connection.h"

class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class TFNV_MConnection;

class TFormSpeak final : public ormix_dialog {
 public:
  // The talk goes through `connection` (the current connection when it is
  // of the FNV-M family; none: every talk command is refused).
  TFormSpeak(QWidget* owner, uint8_t address, TFNV_MConnection* connection);
  ~TFormSpeak() override;

  void StartTalk();
  void StopTalk();
  bool Talking() const { return talk_ != nullptr; }
  void Show1kHz(double value);
  void SaveRecording();
  void StartRecording();
  void StopRecordingRequest();
  void PlayFileClick();
  void TestControl(bool ctrl);
  void ToggleAuto();
  void Toggle1kHz();
  // A Ctrl+click at x on a threshold bar.
  void ThresholdBarClick(bool upper, int x);
  void StandardThresholds();
  void Timer1Timer();
  // The folder "Wave", "Audio" and "Audio.raw" are in (the current one
  // unless set).
  void SetWorkFolder(const std::string& folder) { folder_ = folder; }
  intercom::TFnvmAudioThread* Talk() { return talk_.get(); }

  int MinThreshold = 140;
  int MaxThreshold = 280;
  int Shown1kHzValue = 0;
  // A 1 kHz value has been shown since the window opened.
  bool ToneMeasured = false;

  QComboBox* ComboBoxPu = nullptr;
  QPushButton* BitBtnStart = nullptr;
  QPushButton* BitBtnStop = nullptr;
  QToolButton* SpeedButtonSpeak = nullptr;
  QToolButton* SpeedButtonListen = nullptr;
  QToolButton* SpeedButtonPlay = nullptr;
  QToolButton* SpeedButtonOpen = nullptr;
  QToolButton* SpeedButtonTestControl = nullptr;
  QLabel* LabelInfo = nullptr;
  QLabel* ImageRec = nullptr;
  QLabel* ImageAuto = nullptr;
  QProgressBar* ProgressBarMic = nullptr;
  QProgressBar* ProgressBarSpk = nullptr;
  QFrame* Panel1kHz = nullptr;
  QProgressBar* ProgressBar1khz = nullptr;
  QProgressBar* ProgressBarMin = nullptr;
  QProgressBar* ProgressBarMax = nullptr;
  QLabel* LabelMin = nullptr;
  QLabel* LabelMax = nullptr;
  QLabel* Label1khz = nullptr;
  QFrame* Shape1 = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* StatusPanels[4] = {};
  QMenu* PopupMenu = nullptr;
  QAction* pmAuto = nullptr;
  QAction* pmStartRecording = nullptr;
  QAction* pmStopRec = nullptr;
  QAction* pm8kwavWave = nullptr;
  QAction* pmSelFile = nullptr;
  QAction* pmShow1khz = nullptr;
  QAction* mStandartPorogs = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowStatus(int panel, const std::string& text);
  void ShowThresholds();
  void EditThreshold(bool upper);
  void SelectFile();
  std::string InFolder(const char* name) const;

  TFNV_MConnection* connection_;
  uint8_t address_;
  uint8_t panel_ = 0;
  std::unique_ptr<intercom::TFnvmAudioThread> talk_;
  bool auto_ = true;
  std::tm recording_start_{};
  bool recording_started_ = false;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
  std::string folder_;
  audio::MLAWFILE sound_file_;
};

// The talk window as a line tool that another window drives (the guided
// test of a passenger talk unit): shown on top of the others, not waited
// for; its talk measures the unit's 1 kHz tone.
std::unique_ptr<devkit::LineToolView> MakeSpeakToolView(QWidget* owner, uint8_t address);

// The FNV-M connection the talk window takes: the current connection when
// it carries the talk stream, else none.
TFNV_MConnection* TalkConnection();


