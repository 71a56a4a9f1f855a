#pragma once
// "Настройка ТДВ-Э": the radio settings of the workbench's own TDV-E read
// from its EPROM when the page is shown, edited with their sliders, the
// profile list and the frequency typed in MHz, and written by "Записать"
// (only the bytes that differ). The receiver gives the line up for every
// exchange through the page's line functions.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "radio/bench/tdve_radio_setup.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolButton;

namespace Ui {
class TTdveSetupPage;
}

class TTdveSetupPage : public QWidget {
 public:
  TTdveSetupPage(QWidget* parent, radio::TdveWorkbench& bench, radio::TdveRadioSetup::Line line,
                 std::function<void(const std::string&)> status);
  ~TTdveSetupPage() override;

  // Showing the page: the block's name, the settings read (or the defaults).
  void TabSheetSetupShow(const std::string& block_name);
  void ShowRadioSettings();
  void LoadDefaultRadioSettings();
  void ButtonSaveParClick();
  // "Частота": the frequency typed in MHz, taken when its divider fits.
  void LabelFClick();
  void ComboBox1Click(int index);
  // The divider alone, written at once.
  bool SetFrequencyDivider(uint16_t divider);

  radio::TdveRadioControls Controls() const;
  radio::TdveRadioSetup& setup() { return setup_; }

  QLabel* LabelFnvName;
  QLineEdit* EditSerNum1;
  QLineEdit* EditSerNum2;
  QComboBox* ComboBox1;
  QSlider* TrackBarPower;
  QLabel* LabelPower;
  QSlider* TrackBarDev;
  QLabel* LabelDev;
  QToolButton* SpeedButtonDev;
  QSlider* TrackBarF;
  QSpinBox* UpDownF;
  QLabel* LabelF;
  QToolButton* SpeedButtonFr;
  QSlider* TrackBarBw;
  QLabel* LabelBw;
  QToolButton* SpeedButtonBw;
  QSlider* TrackBarLNA;
  QLabel* LabelLNA;
  QGroupBox* RGDataRate;
  QRadioButton* RGDataRate0;
  QRadioButton* RGDataRate1;
  QGroupBox* RGMode;
  QRadioButton* RGMode0;
  QRadioButton* RGMode1;
  QCheckBox* CheckBoxAFA;
  QPushButton* ButtonSavePar;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RefreshLabels();
  void ShowControls(const radio::TdveRadioControls& c);
  void SetMode(int mode);

  std::unique_ptr<Ui::TTdveSetupPage> ui_;
  radio::TdveRadioSetup setup_;
  std::function<void(const std::string&)> status_;
  bool showing_ = false;
};
