#pragma once
// The three small dialogs of the M-Bus master window: the address choice
// with the window's address list ("Выбор адреса прибора M-BUS"), the free
// long-frame request with its histories ("Пакет данных от Мастера к
// Slave") and the search parameters ("Поиск приборов M-BUS").

#include <QDialog>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

class TSelMbusAdr final : public QDialog {
 public:
  // `addresses` is the window's address list; the pop-up menu's removals
  // change it at once.
  TSelMbusAdr(QWidget* owner, std::vector<std::string>* addresses);

  void ListBox1Click();
  void ListBox1DblClick();
  void pmDelClick();
  void pmClearClick();
  void pmDelMagClick();
  void pmDelSerClick();

  QPushButton* ButtonOK = nullptr;
  QListWidget* ListBox1 = nullptr;
  QLineEdit* EditAdr = nullptr;
  QMenu* PopupMenu1 = nullptr;

 protected:
  // The OK button stays centred in the bottom panel and the list keeps its
  // top while it stretches to the panel.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RemoveWhere(bool primary);
  void Fill();
  std::vector<std::string>* addresses_;
};

class TFMbusCmd final : public QDialog {
 public:
  explicit TFMbusCmd(QWidget* owner);

  void SetAddress(uint8_t address);
  void Button1Click();
  void SpeedButton1Click();
  // The fields as one byte each (nothing for a text that is none; OK
  // refuses it with the range).
  std::optional<uint8_t> GetC() const;
  std::optional<uint8_t> GetA() const;
  std::optional<uint8_t> GetCI() const;
  // The data bytes typed; nothing for a list with an item that is no byte
  // or with more items than the buffer holds (OK refuses either,
  // heat::MbusCmdDataRefusal).
  std::optional<size_t> GetData(std::span<uint8_t> buffer) const;

  QComboBox* ComboBoxC = nullptr;
  QComboBox* ComboBoxA = nullptr;
  QComboBox* ComboBoxCI = nullptr;
  QComboBox* ComboBoxData = nullptr;
  QCheckBox* CheckBoxUD2 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QPushButton* Button1 = nullptr;

 private:
  void LoadHistory(QComboBox* combo, const std::string& prefix);
  void SaveHistory(QComboBox* combo, const std::string& prefix);
  void BuiltInLists();
};

class TMbusParams final : public QDialog {
 public:
  explicit TMbusParams(QWidget* owner);

  void SetStartAddress(int n);
  int GetStartAddress();
  void SetDeviceCount(int n);
  int GetDeviceCount();
  void SetParityMask(int mask);
  int GetParityMask() const;
  void SetBaudMask(int mask);
  int GetBaudMask() const;
  // The answer time-out of the search, ms: one whole number 10..60000.
  static constexpr int kMbusSearchShortestTimeOutMs = 10;
  static constexpr int kMbusSearchLongestTimeOutMs = 60000;
  void SetSearchTimeOut(int ms);
  // The typed time-out; nullopt when it is no whole number of its range.
  std::optional<int> TypedSearchTimeOut() const;
  // The typed time-out once the dialog was accepted (OK refuses any other).
  int GetSearchTimeOut() const;
  // "Начать поиск": refuses a time-out outside its range with a box naming
  // the range (the dialog stays open), else accepts.
  void ButtonOKClick();
  // 0 primary, 1 secondary.
  int SearchType() const;
  void SetSearchType(int type);
  void RadioGroupTypeClick();
  void Button1Click() { use_current_ = true; }
  bool UseCurrentSettings() const { return use_current_; }

 protected:
  // "Начать поиск" stays centred in the bottom panel.
  void resizeEvent(QResizeEvent* event) override;

 public:

  QPushButton* ButtonOK = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QRadioButton* TypePrimary = nullptr;
  QRadioButton* TypeSecondary = nullptr;
  QGroupBox* GroupBoxAdr = nullptr;
  QSpinBox* UpDownAdr = nullptr;
  QLineEdit* EditTimeOut = nullptr;
  QListWidget* CheckListBoxBaud = nullptr;
  QListWidget* CheckListBoxParity = nullptr;
  QPushButton* Button1 = nullptr;

 private:
  int start_address_ = 1;
  int device_count_ = 10;
  bool use_current_ = false;
};
