#pragma once
// TFormVtiCdp, "Центральный диспетчерский пункт": the engineer's view of
// the dispatch link while it runs: the lines exchanged with the server, the
// link's state and error, a live picture of the talk the dispatcher has
// started (direction, levels and the scrolling level strip), and the pages
// that send the train's position, an information text and an urgent
// message. Closing it stops the link.

#include <QDialog>
#include <QPixmap>

#include <cstdint>
#include <functional>
#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QAction;

#include "intercom/remote_talk.h"

namespace intercom {
class ThreadVti;
class TVtiCdpThread;
}  // namespace intercom

using intercom::VtiTalkStrip;

class TalkStripView;

class TFormVtiCdp final : public QDialog {
 public:
  TFormVtiCdp(QWidget* owner, intercom::ThreadVti* worker, intercom::TVtiCdpThread* link);
  ~TFormVtiCdp() override;

  void AddExchangeLine(const std::string& text);
  void ButtonSendLonLatClick();
  void ButtonSendInfClick();
  void ButtonSendAlrClick();
  // The arrows of the position fields: +/- 0.005 (latitude), 0.05 (longitude).
  void StepLat(bool up);
  void StepLon(bool up);
  void ButtonLatLonDefClick();
  void Timer1Timer();
  void Timer2Timer();
  // A confirmation from the server: 250, 251, 252; 255 toggles the test lamp.
  void Confirm(int code);

  intercom::ThreadVti* Worker = nullptr;
  intercom::TVtiCdpThread* Link = nullptr;
  // Refreshes the two pointers from the tool window (Timer1).
  std::function<void(intercom::ThreadVti*&, intercom::TVtiCdpThread*&)> Refresh;
  // Called as the window closes (the tool window stops the link).
  std::function<void()> OnClosed;
  VtiTalkStrip Strip;

  QTabWidget* PageControl1 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QAction* pmPosToNew = nullptr;
  TalkStripView* PaintBoxAudio = nullptr;
  QLabel* LabelAudio = nullptr;
  QLabel* ImageMic = nullptr;
  QFrame* ShapeMik = nullptr;
  QLabel* ImageSpk = nullptr;
  QFrame* ShapeSpk = nullptr;
  QProgressBar* GaugeAudioIn = nullptr;
  QProgressBar* GaugeAudioOut = nullptr;
  QLabel* PanelRec = nullptr;
  QLineEdit* EditLat = nullptr;
  QLineEdit* EditLon = nullptr;
  QFrame* ShapeLatLon = nullptr;
  QPlainTextEdit* MemoInf = nullptr;
  QFrame* ShapeInf = nullptr;
  QPlainTextEdit* MemoAlr = nullptr;
  QFrame* ShapeAlr = nullptr;
  QLabel* LabelState = nullptr;
  QLabel* LabelError = nullptr;
  QFrame* ShapeTst = nullptr;
  QTimer* Timer1 = nullptr;
  QTimer* Timer2 = nullptr;

 protected:
  void done(int result) override;

 private:
  void Post(const std::string& line);
  int blink_ = 0;
  bool test_lime_ = false;
};

extern TFormVtiCdp* FormVtiCdp;

class TalkStripView final : public QWidget {
 public:
  TalkStripView(QWidget* parent, const VtiTalkStrip* strip) : QWidget(parent), strip_(strip) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const VtiTalkStrip* strip_;
};

// The talk indicators of the talk windows: the caption under the level
// strip, the microphone and speaker marks, the two level gauges and the
// recording mark.
struct TalkIndicators {
  QLabel* caption = nullptr;
  QFrame* mik = nullptr;
  QFrame* spk = nullptr;
  QProgressBar* in = nullptr;
  QProgressBar* out = nullptr;
  QLabel* recording = nullptr;
  TalkStripView* view = nullptr;
  VtiTalkStrip* strip = nullptr;
};
// No talk (`talk` null): a red "Нет разговора...", the marks hidden and the
// gauges at zero. A talk: the caption, the marks, the gauges and the strip
// follow its direction and levels; the recording mark shows while it
// records and `blink` is under 26.
void ShowTalkIndicators(const TalkIndicators& shown, intercom::VtiTalk* talk, int blink);

// The pictures of the microphone (`microphone`) and the loudspeaker beside
// the talk gauges, 20 pixels square.
QPixmap TalkPicture(bool microphone);

// A lamp's colour by name ("lime", "green", "yellow"; empty: none).
void SetLamp(QFrame* lamp, const char* color);
std::string LampColor(const QFrame* lamp);
