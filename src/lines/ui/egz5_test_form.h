#pragma once
// "ЕГЗ5": the sixteen-zone detector's test and setup window -- the zone
// grid (alarm bar, amplitude, threshold, maximum, threshold in per cent),
// the status lamps and restart counters, the mode and parameters, and the
// commands that read, write and derive the settings.

#include <array>
#include <cstdint>

#include "lines/egz5_test.h"
#include "lines/ui/line_block_form.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

class TEgz5TestForm : public TLineBlockForm {
 public:
  TEgz5TestForm(QWidget* owner, uint8_t address);
  ~TEgz5TestForm() override;

  void TimerTimer() override;
  const lines::Egz5Test& core() const { return core_; }
  lines::Egz5Test& core() { return core_; }

  QTableWidget* SG = nullptr;
  QGroupBox* RegimRG = nullptr;
  std::array<QRadioButton*, 4> RegimItems{};
  QLineEdit* ZoneWidthEdit = nullptr;
  QLineEdit* ZoneCountEdit = nullptr;
  QLineEdit* SensitivityEdit = nullptr;
  QLineEdit* ZoneLenghtEdit = nullptr;
  QCheckBox* CatchMaxCB = nullptr;
  QLineEdit* PorogDiffEdit = nullptr;
  QLineEdit* PorogMinEdit = nullptr;
  QLabel* ErrorLabel = nullptr;
  QLabel* ULabel = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label16 = nullptr;
  // Lamps of "Сигналы", "Пороги", "Режим", "Ширина зоны", "Чувствит.",
  // "Тревоги" and "Доп. информация".
  std::array<QLabel*, 7> Lamps{};
  // RES_PIC, WDT_PIC, RES_DSP, WDT_DSP and their counters.
  std::array<QLabel*, 4> RestartLabels{};
  std::array<QLabel*, 4> RestartCounts{};
  QPushButton* ReadButton = nullptr;
  QPushButton* WriteButton = nullptr;
  QPushButton* DefaultButton = nullptr;
  QPushButton* ClearMaxButton = nullptr;
  QPushButton* FromMaxButton = nullptr;
  QPushButton* FromCurrentButton = nullptr;

 protected:
  void LoadPlacement() override;
  void SavePlacement() const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The operator's edits into the core, and the core into the window.
  void TakeEdits();
  void Show();
  lines::Egz5Test core_;
  bool showing_ = false;
};

extern TEgz5TestForm* Egz5TestForm;
