#pragma once
// TFrameModBusChan, one channel tile of the page " Каналы " of the Modbus
// tool, and TFrameModBusChan_LIST, the owning list of the page's tiles (at
// most 1024). A tile edits one modbus::TileRecord: its controls are the
// record, Record() reads them and SetRecord() fills them.

#include <QFrame>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modbus/channel_tiles.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class QWidget;

class TFrameModBusChan final : public QFrame {
 public:
  explicit TFrameModBusChan(QWidget* parent);

  int32_t Number() const;
  void SetNumber(int64_t number);
  int32_t Address() const;
  void SetAddress(int64_t address);
  int32_t FuncType() const;
  void SetFuncType(int32_t index);
  int32_t RegType() const;
  void SetRegType(int32_t index);
  int32_t ChanType() const;
  void SetChanType(int32_t index);
  int32_t BitNumber() const;
  void SetBitNumber(int32_t bit);
  double Multiplier() const;
  void SetMultiplier(double value);
  double Addend() const;
  void SetAddend(double value);
  std::string Comment() const;
  void SetComment(const std::string& text);
  bool WriteToChannel() const;
  int32_t RegisterCount() const { return modbus::TileRegisterCount(Record()); }
  void ChanTypeFromRegType() { SetChanType(modbus::ChanTypeFromRegType(RegType())); }

  modbus::TileRecord Record() const;
  void SetRecord(const modbus::TileRecord& record);

  bool IsSelected() const;
  void SetSelected(bool on);
  bool IsCompact() const { return compact_; }
  void SetCompact(bool on);

  // The value label: lime with the value, red with an error.
  void ShowValue(const std::string& text);
  void ShowError(const std::string& text);
  bool HasValue() const { return value_flag_; }
  void SetRegisters(const uint16_t registers[4]);
  void DecodeValue(const modbus::ByteOrder& order);
  std::string ValueText() const;

  // Asks the number ("Введите номер канала от 0 до 1023"); true on OK.
  bool AskNumber();

  std::function<void(TFrameModBusChan*)> OnSelect;
  std::function<void(TFrameModBusChan*)> OnNumberChanged;

  QFrame* PanelChan = nullptr;
  QLabel* PanelNumber = nullptr;
  QLineEdit* EditAdr = nullptr;
  QComboBox* ComboBoxFuncType = nullptr;
  QComboBox* ComboBoxRegType = nullptr;
  QComboBox* ComboBoxChanType = nullptr;
  QLabel* LabelMul = nullptr;
  QLineEdit* EditMul = nullptr;
  QLabel* LabelAdd = nullptr;
  QLineEdit* EditAdd = nullptr;
  QLabel* LabelBitNum = nullptr;
  QComboBox* ComboBoxBitNum = nullptr;
  QLineEdit* EditComments = nullptr;
  QCheckBox* CheckBoxWriteToChannel = nullptr;
  QLabel* LabelValue = nullptr;
  QToolButton* ButtonCompact = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ComboBoxChanTypeChange();
  void ComboBoxRegTypeChange();
  void ComboBoxFuncTypeChange();
  // A typed multiplier or addend: taken when the text is one number of the
  // field, otherwise the last one stays and the edit's hint gives the range.
  void TakeTypedFloat(QLineEdit* edit, double* value);
  // The typed register address, taken the same way (0..65535, decimal or
  // "0x"/"h" hexadecimal): a slip never polls or writes its leading digits.
  void TakeTypedAddress();

  QWidget* row2_ = nullptr;
  int32_t address_ = 1;
  double mul_ = 1.0;
  double add_ = 0.0;
  QWidget* row3_ = nullptr;
  bool compact_ = false;
  bool selected_ = false;
  bool value_flag_ = false;
  uint16_t registers_[4] = {};
};

class TFrameModBusChan_LIST {
 public:
  explicit TFrameModBusChan_LIST(QWidget* parent);
  ~TFrameModBusChan_LIST();
  TFrameModBusChan_LIST(const TFrameModBusChan_LIST&) = delete;
  TFrameModBusChan_LIST& operator=(const TFrameModBusChan_LIST&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TFrameModBusChan* Add();
  TFrameModBusChan* Get(int32_t i) const;
  int32_t IndexOf(const TFrameModBusChan* tile) const;
  void Delete(int32_t i);
  void Clear();
  void Select(TFrameModBusChan* tile);
  TFrameModBusChan* Selected() const;
  void Sort();
  void Restack();
  int32_t MaxNumber() const;
  std::string CheckNumbers() const;
  void SetCompactAll(bool on);
  std::vector<modbus::TileRecord> Records() const;

 private:
  QWidget* parent_;
  QVBoxLayout* layout_;
  std::vector<TFrameModBusChan*> items_;
  int32_t name_counter_ = 0;
};
