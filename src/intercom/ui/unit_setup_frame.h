#pragma once
// TFrameVtiSetup: the settings block of a talk-unit controller as controls
// (pages " Основные ", " Звук ", " Производственные "), and TFormVtiSetup,
// "Настройка ВТИ", the frame in a dialog for a slave controller.

#include <QDialog>
#include <QWidget>

#include <cstdint>

#include "intercom/unit_setup_frame.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

class TFrameVtiSetup final : public QWidget {
 public:
  explicit TFrameVtiSetup(QWidget* parent);

  // Copies the block and sets every control from it.
  void ShowBlock(const uint8_t* block64);
  // The frame's block with the controls stored; false (after the refusal's
  // box) when an edit holds no number or one outside its field.
  bool TakeBlock(uint8_t* block64);
  void ShowDate();
  // Ctrl+Shift on the date: the stamp becomes now.
  void LabelDateClick(bool ctrl_and_shift);
  // "..." of the production date: the date dialog with the stamp's day,
  // month and year (today's when the stamp is not set); OK puts the typed
  // date at 00:00:00.
  void ButtonVtiDateClick();
  // "..." of the serial number: the new-format dialog with the year byte,
  // the month (upper 4 bits of byte 10) and the number (lower 12 bits).
  void ButtonFormatClick();
  void SetSerialColour(bool read);
  void pmAD8400Click();
  // What the controller's firmware offers: the configuration "От сервера"
  // from minor number 26, the microphone volume on hardware E1 from minor
  // number 18.
  void OfferFirmwareControls(uint8_t hardware_id, uint8_t minor);

  intercom::VtiSetupControls Controls() const;

  QTabWidget* PageControl = nullptr;
  QButtonGroup* RadioGroupMaster = nullptr;
  QButtonGroup* RadioGroupLocation = nullptr;
  QButtonGroup* RadioGroupType = nullptr;
  QButtonGroup* RadioGroupTerminator = nullptr;
  QComboBox* ComboBoxRegim = nullptr;
  QComboBox* ComboBoxAttenuation = nullptr;
  QLineEdit* EditSlaveAdr = nullptr;
  QLineEdit* EditYear = nullptr;
  QLineEdit* EditNum = nullptr;
  QLineEdit* EditPorog = nullptr;
  QLineEdit* EditKpw = nullptr;
  QLineEdit* EditKpwPeriod = nullptr;
  QLineEdit* EditRecordIndex = nullptr;
  QLineEdit* EditTrainNum = nullptr;
  QSlider* TrackBarVolume = nullptr;
  QSlider* TrackBarVolumeLzi = nullptr;
  QSlider* TrackBarAD8400 = nullptr;
  QCheckBox* CheckBoxInterception = nullptr;
  QCheckBox* CheckBoxVoice = nullptr;
  QCheckBox* CheckBoxAutoMaster = nullptr;
  QCheckBox* CheckBoxOneSide = nullptr;
  QCheckBox* CheckBoxTwoServers = nullptr;
  QCheckBox* CheckBoxDistInterception = nullptr;
  QLabel* LabelDate = nullptr;
  QPushButton* ButtonFormat = nullptr;
  QPushButton* ButtonVtiDate = nullptr;

 private:
  uint8_t block_[64] = {};
  QFormLayout* sound_form_ = nullptr;
};

class TFormVtiSetup final : public QDialog {
 public:
  explicit TFormVtiSetup(QWidget* owner);
  TFrameVtiSetup* Frame = nullptr;
  QPushButton* ButtonSave = nullptr;
  QPushButton* ButtonCancel = nullptr;

 protected:
  void accept() override;

 private:
  uint8_t taken_[64] = {};
};
