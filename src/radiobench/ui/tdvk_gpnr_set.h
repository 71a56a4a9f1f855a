#pragma once
// TGpnRSet "Настройка ТДВ-К": the settings of an apartment radio block as
// they lie in its 256-byte EPROM. The dialog decodes its own copy of the
// image into its controls when it is made and encodes the controls back
// into that copy on OK; the caller writes the bytes that differ.

#include <QDialog>

#include <array>
#include <cstdint>

#include "radio/bench/tdvk_eprom.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class TFrameFr;

class TGpnRSet : public QDialog {
 public:
  TGpnRSet(QWidget* owner, const uint8_t* image);

  // The copy, encoded after OK.
  const radio::TdvkEprom& Image() const { return image_; }

  // OK: the controls into the copy; a typed number outside its field is
  // refused with its range and the dialog stays open.
  void ButtonOkClick();
  // "Настройки по умолчанию": the default radio bytes, every control again.
  void ButtonDefaultRadioClick();

  QTabWidget* PageControl1;
  QLineEdit* EditSerial1;  // first part (year)
  QLineEdit* EditSerial2;  // second part (number)
  QSlider* TrackBarDev;
  QSlider* TrackBarPower;
  TFrameFr* FrameFreq;
  QSpinBox* UpDownF;  // the frame's
  QSlider* TrackBarBw;
  QSlider* TrackBarLNA;
  QLabel* LabelDev;
  QLabel* LabelPower;
  QLabel* LabelBw;
  QLabel* LabelLNA;
  QComboBox* ComboBoxRate;
  QCheckBox* CheckBoxValve;
  QLineEdit* EditPassword;
  QSpinBox* UpDownTimeout;
  QSpinBox* UpDownSends;
  QLineEdit* EditHours;
  QLineEdit* EditMinutes;
  QLineEdit* EditSeconds;
  QSpinBox* UpDownService;
  std::array<QCheckBox*, 4> CheckBoxInputs{};
  std::array<QLineEdit*, 8> EditCounters{};
  std::array<QLabel*, 8> LabelCounters{};
  QPushButton* ButtonOk;
  QPushButton* ButtonCancel;

 private:
  void Show(const radio::TdvkSetupView& view);
  void ShowLabels();

  radio::TdvkEprom image_{};
};
