#pragma once
// "Настройка LRG-DIN": the ranges and input types of the LRG-DIN module's
// pressure channels, the temperature inputs' type with the pulse counter
// and weight, and a calibration frame per current input that shows the live
// ADC code with its zero offset and factor and works out new coefficients
// from a reference current. Filled from the module window's register image
// and refreshed by it every second while a calibration page shows; every
// write goes through the module window's session.

#include <QDialog>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace engineering {
class LrgSession;
}

namespace engineering_ui {

class TFrameLrgKalib final : public QWidget {
 public:
  explicit TFrameLrgKalib(QWidget* parent);

  void Show(uint16_t adc, uint16_t a, uint16_t k);
  void ShowFailed();
  // "Калибровка 0" and "Калибровка".
  void Zero();
  void Calibrate();

  QLabel* LabelAdc = nullptr;
  QLabel* LabelA = nullptr;
  QLabel* LabelK = nullptr;
  QLabel* LabelI = nullptr;
  QProgressBar* BarAdc = nullptr;
  QProgressBar* BarA = nullptr;
  QLineEdit* EditI = nullptr;
  QLineEdit* EditA = nullptr;
  QLineEdit* EditK = nullptr;
  QPushButton* ButtonZero = nullptr;
  QPushButton* ButtonCalibrate = nullptr;
  QPushButton* ButtonSave = nullptr;

 private:
  uint16_t last_adc_ = 0;
};

class TLrgSetupForm final : public QDialog {
 public:
  TLrgSetupForm(QWidget* owner, engineering::LrgSession& session);

  // Fills the pages from the session's register image.
  void Fill();
  // The module window's refresh: the frames show the live codes, or their
  // failed state (the P1 and P2 type groups then stay disabled).
  void Refresh(bool ok);
  // Whether a page other than "Настройки" shows.
  bool CalibrationShown() const;
  // "Записать" of channel 1..4 and "Сохранить" of frame 1..4.
  void WriteChannel(int channel);
  void SaveFrame(int channel);
  // "Записать" of "Настройка T1" (1) or "Настройка T2" (2).
  void WriteInput(int input);

  QTabWidget* PageControl1 = nullptr;
  std::array<QGroupBox*, 4> GroupChannel{};
  std::array<QGroupBox*, 4> GroupType{};
  std::array<std::array<QRadioButton*, 2>, 4> Types{};
  std::array<QLineEdit*, 4> EditMin{};
  std::array<QLineEdit*, 4> EditMax{};
  std::array<TFrameLrgKalib*, 4> Frames{};
  std::array<QGroupBox*, 2> GroupInput{};
  std::array<QComboBox*, 2> InputType{};
  std::array<QLineEdit*, 2> EditCounter{};
  std::array<QLineEdit*, 2> EditWeight{};

 private:
  engineering::LrgSession& session_;
};

}  // namespace engineering_ui
