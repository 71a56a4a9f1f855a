#pragma once
// TFormVtiSpeak: the window of a remote talk between the PC's microphone
// and speaker and a panel (job 39 of the worker): the direction, the
// levels and the level strip; the space bar talks while held, Enter
// switches, Esc ends; the amplifier and announcement commands.

#include <QDialog>

#include <functional>

#include "intercom/central_dispatch.h"
#include "intercom/remote_talk.h"

class QAction;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TalkStripView;

namespace intercom {
class ThreadVti;
}

class TFormVtiSpeak final : public QDialog {
 public:
  TFormVtiSpeak(QWidget* owner, intercom::ThreadVti* worker);
  ~TFormVtiSpeak() override;

  void SwitchDirection();
  void Talk();
  void Listen();
  void mSaveSpeakClick();
  void TimerSpeakTimer();

  // Opens the settings dialog (mAuto); set by the tool window.
  std::function<void()> OpenSettings;

  intercom::ThreadVti* Worker = nullptr;
  intercom::VtiTalkStrip Strip;
  QAction *mExit = nullptr, *mAuto = nullptr, *mSaveSpeak = nullptr, *mReceive = nullptr, *mSend = nullptr,
          *mSndENTER = nullptr, *mAmpOff = nullptr, *mAmpOn = nullptr, *mOpov = nullptr;
  QPushButton* SpeedButtonStopSpeak = nullptr;
  QLabel* PanelRec = nullptr;
  QProgressBar* GaugeAudioIn = nullptr;
  QProgressBar* GaugeAudioOut = nullptr;
  TalkStripView* PaintBoxAudio = nullptr;
  QLabel* LabelAudio = nullptr;
  QFrame* ShapeMik = nullptr;
  QFrame* ShapeSpk = nullptr;
  QLabel* ImageMic = nullptr;
  QLabel* ImageSpk = nullptr;
  QTimer* TimerSpeak = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  bool Listening() const;
  int blink_ = 0;
};
