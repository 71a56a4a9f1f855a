#pragma once
// "Графики параметров LRG-DIN": the LRG-DIN module's pressures against time
// while the module window is open. It owns no exchange: the module window's
// one-second refresh hands it a point per channel (P3 and P4 from firmware
// major version 2 on, their labels shown then). A click on a point shows
// its value and time. The chart's pop-up copies and prints the picture,
// empties the series and sets the value axis's bounds ("Автомасштаб"
// returns it to taking in every point).

#include <QDialog>

#include <array>
#include <string>

#include "foundation/ui/ormix_dialog.h"

class QAction;
class QLabel;
class QMenu;

namespace foundation {
class TimeChart;
}

namespace engineering_ui {

class TLrgGraphForm final : public ormix_dialog {
 public:
  explicit TLrgGraphForm(QWidget* owner);

  // One point of channel 0..3 (P1..P4) at the time (ms since the epoch).
  void AddPoint(int channel, double msecs, double value);
  // The labels " P 3 " and " P 4 ".
  void ShowSecondSet();
  void Clear();
  int Points(int channel) const;
  bool LabelShown(int channel) const;
  // The value axis's bounds typed by the operator (refused with the range
  // when not a number); automatic scaling ends.
  void pmMinClick();
  void pmMaxClick();
  void pmAutoClick();
  bool AutoScale() const { return auto_scale_; }

  foundation::TimeChart* Chart1 = nullptr;
  QLabel* LabelInfo = nullptr;
  std::array<QLabel*, 4> Labels{};
  QMenu* PopupMenu1 = nullptr;
  QAction* mClear = nullptr;
  QAction *pmBMP = nullptr, *pmWMF = nullptr, *pmEMF = nullptr, *pmPrint = nullptr;
  QAction *pmMin = nullptr, *pmMax = nullptr, *pmAuto = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Rescale();
  bool AskBound(const char* prompt, double preset, double* value);

  bool auto_scale_ = true;
};

}  // namespace engineering_ui
