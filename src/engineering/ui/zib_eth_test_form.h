#pragma once
// "Тест ETHERNET": the Ethernet loop test of one ZIB-5XX controller. The
// opener (the ZIB-500 search) hands it its own UDP socket, already pointed
// at the controller, and the controller's MAC; every timer tick takes one
// waiting datagram, counts it when it echoes the last request, and sends
// the next request. The window never opens or closes the socket.

#include <QDialog>
#include <array>
#include <cstdint>

#include "engineering/zib_eth_test.h"

class QLabel;
class QPushButton;
class QSlider;
class QStatusBar;
class QTimer;
class TUDP;

namespace engineering_ui {

class TFormZibEthTest final : public QDialog {
 public:
  explicit TFormZibEthTest(QWidget* owner);
  ~TFormZibEthTest() override;

  // Set by the opener before the window is shown.
  TUDP* Socket = nullptr;
  std::array<uint8_t, 6> Mac{};

  void Timer1Timer();
  const engineering::ZibEchoCounters& Counters() const { return counters_; }

  QLabel *LabelSent = nullptr, *LabelAnswers = nullptr, *LabelQuality = nullptr;
  QSlider* TrackBar1 = nullptr;
  QPushButton* ButtonOK = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QTimer* Timer1 = nullptr;

 private:
  void TrackBar1Change();
  void SetStatus(const char* text);

  engineering::ZibEchoCounters counters_;
  engineering::ZibEchoRequest last_{};
  bool moved_by_user_ = false;
};

}  // namespace engineering_ui
