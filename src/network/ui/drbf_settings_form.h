#pragma once
// TDrbfESet ("Настройка ДРБФ-Е"): the settings of one Ethernet block as its
// find answer reports them, edited with a change marker per item (changed
// items are painted yellow with a restore button). It sends nothing: the
// caller fills it, shows it and writes the marked items afterwards. The
// logic is network/drbf_settings.h; this is its view.

#include <QDialog>
#include <array>
#include <string>

#include "network/drbf_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class DrbfColumnShares;
class TFrameRele;

class TDrbfESet final : public QDialog {
 public:
  TDrbfESet(QWidget* owner, const std::string& block_name, int family);

  void ShowFindInfo(const ZIB_FIND_INFO_DRBF& record);
  void MarkChanges();
  void SetKeyRow(int index, const SDs1990Key& key);
  SDs1990Key GetKeyRow(int index) const;
  void ShowKeyRole(int row);
  // SetKeyRow for row 1..100 and its role.
  void ShowKeyInRow(int row, const SDs1990Key& key);
  void FillLoopGrid();
  // The monitoring server page, given by the caller before showing.
  void SetServer(const std::string& address, uint16_t port);
  void ShowServerPage(bool on);
  // The strategy page with the 24 bytes read from the block.
  void ShowStrategyPage(const std::array<uint8_t, 24>& read, uint8_t strategy, uint8_t arm_delay);
  void HideStrategyPage();
  // Each relay page lists the loops by name, or by the short type name.
  void ShowRelayLoopNames();
  void BitBtnOKClick();
  // A click on key row 1..100: the two key buttons and the role label.
  void KeyRowClick(int row);
  // "Изменить ключ": the key dialog for the current row; a new code is
  // shown and marked, a new owner only goes to the key-name list.
  void ChangeKeyClick();
  void DeleteKeyClick();
  // Key files: all 100 rows saved; a load marks the rows it changes. A file
  // that cannot be written or read whole is shown in a box and changes
  // nothing.
  void SaveKeys(const std::string& file);
  void LoadKeys(const std::string& file);
  // Loop files likewise; a load marks all three loop parameters.
  void SaveLoops(const std::string& file);
  void LoadLoops(const std::string& file);
  // "Настройка выбранного шлейфа": the loop editor of the block's scheme.
  void EditLoopClick(int row);
  // Closing, with OK or Cancel, keeps the loop names of a 2.4 controller.
  void done(int result) override;

  // After OK.
  network::DrbfSettingsResult Result() const { return result_; }
  const network::DrbfMarks& Marks() const { return result_.marks; }
  network::LoopRecord Loops;
  std::string LoopName(int loop) const;

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabNetwork = nullptr;
  QWidget* TabAccess = nullptr;
  QWidget* TabSerial = nullptr;
  QWidget* TabKeys = nullptr;
  QWidget* TabLoops = nullptr;
  QWidget* TabStrategy = nullptr;
  QWidget* TabGorKev = nullptr;
  QWidget* TabTemperature = nullptr;
  QLineEdit *EditIP = nullptr, *EditSubNetMask = nullptr, *EditGateway = nullptr, *EditMAC = nullptr,
            *EditText = nullptr, *EditLogin = nullptr, *EditPassword = nullptr;
  QGroupBox* GroupText = nullptr;
  QCheckBox *CheckBoxTelnet = nullptr, *CheckBoxBroadCast = nullptr, *CheckBoxDebug = nullptr,
            *CheckBoxDisable4001 = nullptr, *CheckBoxEnableUDP = nullptr, *CheckBoxDHCP = nullptr;
  QGroupBox* RadioGroupNet = nullptr;
  QRadioButton *RadioNetAny = nullptr, *RadioNetList = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QCheckBox *CheckBoxNet2 = nullptr, *CheckBoxNet3 = nullptr, *CheckBoxNet4 = nullptr;
  QComboBox *RGKind = nullptr, *RGParity = nullptr, *RadioGroupBaud = nullptr;
  QCheckBox *CheckBoxAddStop = nullptr, *CheckBoxRtsCts = nullptr;
  QLineEdit *EditBaudVal = nullptr, *EditTcpActivity = nullptr, *EditSymbolGap = nullptr;
  QGroupBox* GroupSymbolGap = nullptr;
  QTableWidget* StringGridKeys = nullptr;
  DrbfColumnShares* KeySharesKeeper = nullptr;
  QCheckBox* CheckBoxUseDallas = nullptr;
  QGroupBox* GroupKeysOhrana = nullptr;
  QSpinBox* UpDownKeysOhranaCount = nullptr;
  QLabel* LabelKeyOhrana = nullptr;
  QPushButton *ButtonChangeKey = nullptr, *ButtonDeleteKey = nullptr;
  QGroupBox *GroupOpenTime = nullptr, *GroupNeedOpenTime = nullptr;
  QLineEdit *EditOpenTime = nullptr, *EditNeedOpenTime = nullptr;
  QCheckBox* CheckBoxDisableMinus = nullptr;
  QTableWidget* StringGrid2 = nullptr;
  DrbfColumnShares* LoopSharesKeeper = nullptr;
  QTabWidget* PageControlStrategy = nullptr;
  QWidget* TabGeneral = nullptr;
  std::array<TFrameRele*, 4> FrameRele{};
  // "Режим работы БНМ-Е": "Одна зона" (0), "Восемь зон" (1).
  QGroupBox* RadioGroupStrategy = nullptr;
  QButtonGroup* StrategyButtons = nullptr;
  QSpinBox *UpDownPpkDelay = nullptr, *UpDownAutoOhrana = nullptr, *UpDownTrevogaDelay = nullptr;
  QCheckBox *CheckBoxOhranaToRs = nullptr, *CheckBoxToOhranaSound = nullptr;
  QLineEdit *EditGorkevIP = nullptr, *EditGorkevPort = nullptr;
  QSpinBox *UpDownTempPorogHi = nullptr, *UpDownTempPorogLo = nullptr;
  QPushButton *BitBtnOK = nullptr, *BitBtnCancel = nullptr;
  std::array<QToolButton*, 7> RestoreButtons{};

 private:
  network::DrbfFormValues ReadForm() const;
  void WriteForm(const network::DrbfFormValues& form);
  void Paint(QWidget* widget, bool marked);
  void ChooseLoopType(int row, int type);

  std::string name_;
  int family_;
  bool loaded_ = false;
  ZIB_FIND_INFO_DRBF found_;
  network::DrbfFormValues shown_;
  network::DrbfSettingsResult result_;
  std::array<bool, network::kKeyCount> key_valid_{};
  std::array<std::string, 8> loop_names_;
  // Per loop, why the last loop file's values were refused (empty: taken).
  std::array<std::string, 8> loop_refused_{};
  bool strategy_shown_ = false;
  bool server_shown_ = false;
  std::string given_server_;
  uint16_t given_port_ = 0;
};
