#pragma once
// "датчик СО": the CO sensor's test window -- the link lamp of the
// controller's link checked on every tick, the six measuring channels, the
// receiver threshold slider with its value, the restart causes and the
// indicator states. The sensor takes no command for the threshold, its
// saving, the indicator test or the restart causes, so those controls only
// show. The layout is co_test_form.ui; the window has a taskbar button of
// its own.

#include <array>
#include <cstdint>
#include <memory>

#include "lines/gas_sensor_tests.h"
#include "lines/ui/line_block_form.h"

class QLabel;
class QPushButton;
class QSlider;

namespace Ui {
class TCoTestForm;
}

class TCoTestForm : public TLineBlockForm {
 public:
  TCoTestForm(QWidget* owner, uint8_t address);
  ~TCoTestForm() override;

  void TimerTimer() override;
  void TrackThresholdChange();
  lines::CoTest& core() { return core_; }

  QLabel* LabelLink = nullptr;
  std::array<QLabel*, lines::CoTest::kChannels> LabelChannel{};
  QSlider* TrackThreshold = nullptr;
  QLabel* LabelThreshold = nullptr;
  QPushButton* BtnSaveEeprom = nullptr;
  QPushButton* BtnTestIndicators = nullptr;
  QPushButton* BtnClose = nullptr;

 private:
  std::unique_ptr<Ui::TCoTestForm> ui_;
  lines::CoTest core_;
};

extern TCoTestForm* CoTestForm;
