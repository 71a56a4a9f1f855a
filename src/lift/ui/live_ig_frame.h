#pragma once
// The live view on the commissioning window's ИГ page: the value graph
// with the device's thresholds, the two signal strips and the floor strip,
// the start, pause and stop buttons, recording and browsing. The sampling
// and the record are the core's (lift::LiveView).

#include <QWidget>

#include <array>
#include <functional>

#include "lift/live_view.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

class TFrameLiveIg : public QWidget {
  Q_OBJECT

 public:
  TFrameLiveIg(QWidget* parent, ZfrLink* link);

  lift::LiveView& core() { return core_; }
  QTimer* Timer() const { return timer_; }
  // The thresholds shown in the ИГ group (zero, 4-resistor low and high)
  // and the ИФГЗ group (low speed low and high, high speed low and high).
  std::function<std::array<int, 3>()> ig_thresholds;
  std::function<std::array<int, 4>()> ifgz_thresholds;
  // Called with true when the view starts and false when it stops.
  std::function<void(bool running)> running_changed;

  void StartClick();
  void StopClick();
  void PauseClick();
  void TimerTick();
  void SetMode(bool ig);
  void UpdateBrowseButtons();
  void Repaint();

  QRadioButton* RadioIg = nullptr;
  QRadioButton* RadioIfgz = nullptr;
  QSpinBox* SpinPeriod = nullptr;
  QSpinBox* SpinFloor = nullptr;
  QPushButton* ButtonUp = nullptr;
  QPushButton* ButtonDown = nullptr;
  QCheckBox* CheckBoxLoopMode = nullptr;
  QCheckBox* CheckBoxRecord = nullptr;
  QPushButton* ButtonStart = nullptr;
  QPushButton* ButtonStop = nullptr;
  QPushButton* ButtonPause = nullptr;
  QPushButton* ButtonBrowseStart = nullptr;
  QPushButton* ButtonBrowseEnd = nullptr;
  QLabel* LabelFlag1 = nullptr;
  QLabel* LabelFlag2 = nullptr;
  QWidget* PaintGraph = nullptr;
  QWidget* PaintFlag1 = nullptr;
  QWidget* PaintFlag2 = nullptr;
  QWidget* PaintFloor = nullptr;

 private:
  lift::LiveView core_;
  QTimer* timer_ = nullptr;
  bool busy_ = false;
};
