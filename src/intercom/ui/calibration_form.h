#pragma once
// TFormTkKalib, "Автоматическая калибровка уровня": runs one test-control
// measurement N times through the talk-unit window, averages each unit's
// values and proposes a percentage of the mean as its level (section
// "FormTkKalib": "Num", "Proc", "Proc2").

#include <QDialog>

#include <functional>
#include <vector>

#include "intercom/calibration.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFormTkKalib final : public QDialog {
 public:
  // `flags` the stored state flags of the units (bit 7 ВТИ, bit 5 present);
  // `run` starts one test (the window's RunTestControl).
  TFormTkKalib(QWidget* owner, int level_column, std::vector<uint8_t> flags, std::function<void(uint8_t)> run);
  ~TFormTkKalib() override;

  void ButtonStartClick();
  void ButtonAssignClick();
  void OnTestResult(const uint8_t (&record)[57], bool ok);
  // The proposed level of unit i (-1 none) after "Выполнить" of step 2.
  std::vector<int> Levels;

  QLabel* PanelHdr = nullptr;
  QLineEdit* EditNum = nullptr;
  QLineEdit* EditProc = nullptr;
  QPushButton* ButtonStart = nullptr;
  QPushButton* ButtonAssign = nullptr;
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  intercom::VtiCalibration Calibration;

 private:
  void FillRows();
  void Colour(int row, int r, int g, int b);
  std::vector<uint8_t> flags_;
  std::function<void(uint8_t)> run_;

 protected:
  // The placement is kept however the window closes.
  void done(int result) override;
};

// The calibration window while it is open (null otherwise).
extern TFormTkKalib* FormTkKalib;
