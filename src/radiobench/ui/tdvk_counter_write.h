#pragma once
// "Запись в счетчик": the TDV-K's number (when its panel is shown), the
// counter channel, the pulse weight and the meter reading; the pulse count
// follows the two. Its texts are kept in the "FWrCnt" section.

#include <QDialog>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TFastIniFile;

namespace radio_bench_ui {

class TFWrCnt : public QDialog {
 public:
  TFWrCnt(QWidget* owner, TFastIniFile* ini, bool number_panel);
  ~TFWrCnt() override;

  int32_t Pulses = 0;

  QWidget* PanelNumber;
  QLineEdit* EditYear;
  QLineEdit* EditNum;
  QComboBox* ComboBoxCntNum;
  QLineEdit* EditVes;
  QLineEdit* EditUnits;
  QLabel* LabelPulses;
  QPushButton* ButtonWrite;

 private:
  void Recount();
  TFastIniFile* ini_;
};

}  // namespace radio_bench_ui
