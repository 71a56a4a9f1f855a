#pragma once
// "РВК": the methane analyser's test window -- state, temperature, the
// concentration, the four converter channels and the sensor switch. The
// layout is rvk_test_form.ui; it keeps no placement.

#include <array>
#include <cstdint>
#include <memory>

#include "lines/gas_sensor_tests.h"
#include "lines/ui/line_block_form.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace Ui {
class TRvkTestForm;
}

class TRvkTestForm : public TLineBlockForm {
 public:
  TRvkTestForm(QWidget* owner, uint8_t address);
  ~TRvkTestForm() override;

  void TimerTimer() override;
  lines::RvkTest& core() { return core_; }

  QLabel* LabelState = nullptr;
  QLabel* LabelTemperature = nullptr;
  QLabel* LabelConcentration = nullptr;
  std::array<QLabel*, lines::RvkTest::kChannels> LabelChannel{};
  QCheckBox* CheckSensorOn = nullptr;
  QPushButton* BtnClose = nullptr;

 protected:
  void LoadPlacement() override {}
  void SavePlacement() const override {}

 private:
  void ShowSensorSwitch();

  std::unique_ptr<Ui::TRvkTestForm> ui_;
  lines::RvkTest core_;
};

extern TRvkTestForm* RvkTestForm;
