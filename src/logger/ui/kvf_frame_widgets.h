#pragma once
// The small frames of the logger window's pages: the period editor
// (hours, minutes, seconds), the analog-input, dry-contact and
// temperature-sensor frames of the loop pages (plain layouts the window
// fills and reads), one line of the loop state table, and the Modbus
// channel editor bound to one channel record. Also the radio group and the
// lamp the window's pages are built of.

#include <QFrame>
#include <QGroupBox>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "logger/kvf_config.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace logger_ui {

// A group box of radio buttons with an item index, like the classic
// radio group: setting the index from code runs the click handler as a
// click does (when the index changes).
class KvfRadioGroup : public QGroupBox {
 public:
  KvfRadioGroup(QWidget* parent, const char* name, const QString& caption, const std::vector<QString>& items,
                int columns = 1);
  int ItemIndex() const;
  void SetItemIndex(int index);
  int Count() const;
  void SetItems(const std::vector<QString>& items);
  QString ItemText(int index) const;
  std::function<void()> OnClick;

 private:
  QButtonGroup* group_;
  int columns_;
  int index_ = -1;
};

// A round lamp whose colour a test can read back.
class KvfLamp : public QFrame {
 public:
  KvfLamp(QWidget* parent, const char* name);
  void SetColour(const QColor& colour);
  QColor Colour() const { return colour_; }

 private:
  QColor colour_;
};

// The value by a picture pattern ("0.000##") with the user's decimal
// separator.
std::string KvfFloatText(const char* pattern, double value);

class TFrameHMS : public QFrame {
 public:
  TFrameHMS(QWidget* parent, const char* name);
  void SetSeconds(uint32_t seconds);
  // The seconds of the three edits once ReadSeconds has taken them.
  uint32_t GetSeconds() const;
  // Hours, minutes and seconds, each one whole number, adding up to at most
  // `max` seconds; otherwise nothing, with the operator's message in
  // `refusal` and the focus on the edit to mend.
  std::optional<uint32_t> ReadSeconds(uint32_t max, std::string* refusal);
  QLineEdit* EditHour;
  QLineEdit* EditMin;
  QLineEdit* EditSec;
};

class TFrameKvfAnalog : public QFrame {
 public:
  TFrameKvfAnalog(QWidget* parent, const char* name);
  QCheckBox* CheckBoxAlarm;
  QLineEdit* EditAnHighLimit;
  QLineEdit* EditAnLowLimit;
  QLineEdit* EditAnZero;
  QLineEdit* EditAnK;
  QPushButton* ButtonKalib;
  QLineEdit* EditAnDelta;
};

class TFrameKvfSK : public QFrame {
 public:
  TFrameKvfSK(QWidget* parent, const char* name);
  KvfRadioGroup* RadioGroupType;
  QCheckBox* CheckBoxAlarm;
};

class TFrameKvfTemp : public QFrame {
 public:
  TFrameKvfTemp(QWidget* parent, const char* name);
  QLineEdit* EditTHighLimit;
  QLineEdit* EditTLowLimit;
  QCheckBox* CheckBoxAlarm;
  QLineEdit* EditTRegHigh;
  QLineEdit* EditTRegLow;
  TFrameHMS* FrameHMS1;
  QLineEdit* EditTDelta;
};

class TFrameKvfState : public QFrame {
 public:
  TFrameKvfState(QWidget* parent, const char* name, int number);
  // The loop's state, or none after a failed poll.
  void ShowState(int index, const logger::KVF_PIN_STATE* state);
  QLabel* LabelNum;
  QLabel* LabelType;
  QLabel* LabelValue;
  KvfLamp* ShapeAlarm;
};

class TFrameKvfModbus : public QFrame {
 public:
  TFrameKvfModbus(QWidget* parent, const char* name);
  void ShowChannel(logger::KVF_CHANNEL* channel);
  void SetPrefix(const std::string& text);
  // The name-change callback (the trimmed name).
  std::function<void(const std::string&)> OnNameChange;

  void EditNameChange();
  void EditAdrChange();
  // The typed register address into the channel (see EditAdrChange).
  void StoreAdr();
  void RadioGroupFuncClick();
  void RadioGroupRegCntClick();
  void CheckBoxLEBClick();
  void CheckBoxLERClick();
  void RadioGroupRegTypeClick();
  void EditCommentsChange();
  void EditUnitChange();
  void EditFormatChange();
  void ComboBoxChanTypeChange();
  void EditMulChange();

  QLineEdit* EditAdr;
  KvfRadioGroup* RadioGroupFunc;
  KvfRadioGroup* RadioGroupRegCnt;
  QCheckBox* CheckBoxLEB;
  QCheckBox* CheckBoxLER;
  KvfRadioGroup* RadioGroupRegType;
  QToolButton* SpeedButtonReadModbusChan;
  QLabel* LabelModbusRegValue;
  QLabel* LabelModbusPrefix;
  QLineEdit* EditName;
  QLineEdit* EditComments;
  QLineEdit* EditUnit;
  QLineEdit* EditFormat;
  QComboBox* ComboBoxChanType;
  QLabel* LabelMul;
  QLineEdit* EditMul;
  QLabel* LabelModbusChanValue;

 private:
  bool Writable() const { return !loading_ && channel_; }
  logger::KVF_CHANNEL* channel_ = nullptr;
  bool loading_ = false;
};

}  // namespace logger_ui
