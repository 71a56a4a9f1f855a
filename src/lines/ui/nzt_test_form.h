#pragma once
// "НЗТ1": the methane alarm's test window -- the sensor's state, its six
// status indicators and temperature, and the test and power switches sent
// with every poll. The layout is nzt_test_form.ui.

#include <array>
#include <cstdint>
#include <memory>

#include "lines/gas_sensor_tests.h"
#include "lines/ui/line_block_form.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace Ui {
class TNztTestForm;
}

class TNztTestForm : public TLineBlockForm {
 public:
  TNztTestForm(QWidget* owner, uint8_t address);
  ~TNztTestForm() override;

  void TimerTimer() override;
  const lines::NztTest& core() const { return core_; }

  QLabel* LabelState = nullptr;
  // "ГАЗ", "< 75 mA", "> 150 mA", "Авария питания", the test button, "Питание".
  std::array<QLabel*, lines::NztTest::kIndicators> Indicator{};
  QLabel* LabelTemperature = nullptr;
  QCheckBox* CheckTest = nullptr;
  QCheckBox* CheckPower = nullptr;
  QPushButton* BtnClose = nullptr;

 private:
  std::unique_ptr<Ui::TNztTestForm> ui_;
  lines::NztTest core_;
};

extern TNztTestForm* NztTestForm;
