#pragma once
// The stand's alarm window: opened by the ramp sequence when it stops a
// calibration for a fault (a leak, a pressure sensor that reads nothing),
// with a blinking picture, the fault text, "Калибровка прервана!..." and
// an advice. It stays on top, frees itself when closed, and never restarts
// the calibration. One at most (IrbasError).

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace gasstand_ui {

class TIrbasError final : public QDialog {
 public:
  explicit TIrbasError(QWidget* owner);
  ~TIrbasError() override;

  // Every 500 ms: the picture shown or hidden.
  void Timer1Timer();

  QLabel *Image1 = nullptr, *Label4 = nullptr, *Label1 = nullptr, *LabelStopped = nullptr, *Label2 = nullptr;
  QPushButton* Button1 = nullptr;
  QTimer* Timer1 = nullptr;
};

// The open error window (null when none).
extern TIrbasError* IrbasError;

// The error window with the fault and advice texts, shown modeless over
// the owner (an open one takes the new texts and comes to the front).
TIrbasError* ShowIrbasError(QWidget* owner, const std::string& fault, const std::string& advice);

}  // namespace gasstand_ui
