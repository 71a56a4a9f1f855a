#pragma once
// "ЗДТ": the key reader block's test window -- one row per key cell (state
// field, "!" to change the state, key field, "<--" to write the typed key),
// the key the reader sees now with the list of keys received, and the LED
// control with its imitated indicator. The layout is zdt_test_form.ui; the
// window keeps its design placement.

#include <array>
#include <cstdint>
#include <memory>

#include "lines/ui/line_block_form.h"
#include "lines/zdt_test.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace Ui {
class TZdtTestForm;
}

class TZdtTestForm : public TLineBlockForm {
 public:
  static constexpr int kRows = lines::ZdtTest::kMaxCells;

  TZdtTestForm(QWidget* owner, uint8_t address);
  ~TZdtTestForm() override;

  void TimerTimer() override;
  void IndicatorTimerTimer();
  void BtnStateClick(int n);
  void BtnWriteClick(int n);
  void BtnClearClick();
  lines::ZdtTest& core() { return core_; }

  std::array<QLabel*, kRows> LabelN{};
  std::array<QLineEdit*, kRows> EditState{};
  std::array<QPushButton*, kRows> BtnState{};
  std::array<QLineEdit*, kRows> EditKey{};
  std::array<QPushButton*, kRows> BtnWrite{};
  QGroupBox* GroupBoxKeys = nullptr;
  QLabel* LabelCurrentKey = nullptr;
  QListWidget* ListReceived = nullptr;
  QPushButton* BtnClear = nullptr;
  QLabel* LabelMode = nullptr;
  QLabel* LabelIndicator = nullptr;
  QCheckBox* CheckURP0 = nullptr;
  QCheckBox* CheckURP1 = nullptr;
  // The indicator timer (80 ms, running from creation).
  QTimer* IndicatorTimer = nullptr;

 protected:
  void LoadPlacement() override {}
  void SavePlacement() const override {}

 private:
  void ShowCell(int n);
  void ShowCells();

  std::unique_ptr<Ui::TZdtTestForm> ui_;
  lines::ZdtTest core_;
};

extern TZdtTestForm* ZdtTestForm;
