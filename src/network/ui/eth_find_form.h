#pragma once
// TFormEthFind, "ETHERNET поиск v2": finds the devices that answer network
// search v2 on every local Ethernet interface at once (one search thread per
// interface address), lists them, shows the selected device's parameters on
// tabbed pages and writes changed ones back. The pages "Наладка", "Тест" and
// "Конфигурация" (production data, serial number, MAC, certificates,
// hardware options, self-test) open with an access code.
//
// The search starts when the window is made, so a window that is never
// shown still searches; the device list is readable while it exists.

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "network/eth_search_thread.h"
#include "network/find2_device.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFrameGraph;

class TFormEthFind final : public ormix_dialog {
 public:
  explicit TFormEthFind(QWidget* owner);
  ~TFormEthFind() override;

  FIND2_DEVICE_LIST& Devices() { return devices_; }
  EthSearchThreadList& Threads() { return threads_; }
  const std::vector<std::string>& InterfaceAddresses() const { return interfaces_; }

  // Handlers.
  void FormCreate();
  void FormShow();
  void FormClose();
  void ListView1Click();
  void ListView1DblClick();
  void mStartSearchClick();
  void mClearClick();
  void mGraphClick();
  void Timer1Timer();
  void Timer2Timer();
  void RadioGroupDHCPClick();
  void ButtonUpdateNetworkClick();
  void ButtonUpdateSystemClick();
  void ButtonUpdatePasswordClick();
  void EditPasswordChange();
  void CheckBoxShowPasswordClick();
  void CheckBoxShowWrPassClick();
  void ButtonTimeClick();
  // Service pages.
  void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void ButtonNowClick();
  void ButtonWriteProdTimeClick();
  void ButtonWriteSerNumClick();
  void ButtonGetSerNumClick();
  void EditSerNumChange();
  void ButtonWriteMacClick();
  void ButtonGetMacClick();
  void EditMacKeyDown(int key);
  void CheckBoxUseLogClick();
  void ButtonCertClick();
  void ButtonHwCfgClick();
  void ButtonTestClick();

  // Internal operations.
  void StartSearchThreads();
  void OnDeviceAnswer(EthSearchThread* thread, const uint8_t* data, int length);
  void OnThreadLog(const std::string& text);
  void ShowSelectedDevice();
  void AddDeviceRow(FIND2_DEVICE* device);
  void UpdateDeviceRow(FIND2_DEVICE* device);
  // Sends the records to the device through the thread that heard it last;
  // marks the write state 1 when asked.
  void SendDeviceRequest(FIND2_DEVICE* device, const network::RequestRecords& records, bool mark_write = true);
  FIND2_DEVICE* SelectedDevice() const;
  void WriteLog(const std::string& message, bool stamp = true);

  // The row of a device; null when it has none.
  QTreeWidgetItem* RowOf(const FIND2_DEVICE* device) const;
  int RepeatCountdown() const { return repeat_countdown_; }
  bool UseLog() const { return use_log_; }
  const std::string& LogFileName() const { return log_file_; }
  const std::string& RememberedSerial() const { return remembered_serial_; }

  // Controls (object names as the members).
  QSplitter* Splitter1 = nullptr;
  QToolButton* SpeedButtonSearch = nullptr;
  QToolButton* SpeedButtonClear = nullptr;
  QTreeWidget* ListView1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* mStartSearch = nullptr;
  QAction* mClear = nullptr;
  QAction* mGraph = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabInfo = nullptr;
  QWidget* TabNetwork = nullptr;
  QWidget* TabSystem = nullptr;
  QWidget* TabSecurity = nullptr;
  QWidget* TabConfig = nullptr;
  QWidget* TabService = nullptr;
  QWidget* TabTest = nullptr;
  // Page "Информация".
  QLabel* LabelName = nullptr;
  QLabel* LabelVersion = nullptr;
  QLabel* LabelSerial = nullptr;
  QLabel* LabelProdDate = nullptr;
  QLabel* LabelIp = nullptr;
  QLabel* LabelMask = nullptr;
  QLabel* LabelGateway = nullptr;
  QLabel* LabelInterface = nullptr;
  QLabel* LabelTime = nullptr;
  QLabel* LabelDrift = nullptr;
  QPushButton* ButtonTime = nullptr;
  // Page "Сеть".
  QLineEdit* EditNetName = nullptr;
  QLineEdit* EditIp = nullptr;
  QLineEdit* EditMask = nullptr;
  QLineEdit* EditGateway = nullptr;
  QLineEdit* EditDns1 = nullptr;
  QLineEdit* EditDns2 = nullptr;
  QGroupBox* RadioGroupDHCP = nullptr;
  QRadioButton* RadioAuto = nullptr;
  QRadioButton* RadioManual = nullptr;
  QPushButton* ButtonUpdateNetwork = nullptr;
  // Page "Система".
  QLabel* LabelDescription = nullptr;
  QLineEdit* EditDescription = nullptr;
  QLabel* LabelLocation = nullptr;
  QLineEdit* EditLocation = nullptr;
  QLabel* LabelTimeZone = nullptr;
  QComboBox* ComboBoxTimeZone = nullptr;
  QLabel* LabelNtp1 = nullptr;
  QLineEdit* EditNtp1 = nullptr;
  QLabel* LabelNtp2 = nullptr;
  QLineEdit* EditNtp2 = nullptr;
  QPushButton* ButtonUpdateSystem = nullptr;
  // Page "Безопасность".
  QLineEdit* EditPassword = nullptr;
  QLabel* LabelPassword2 = nullptr;
  QLineEdit* EditPassword2 = nullptr;
  QCheckBox* CheckBoxShowPassword = nullptr;
  QPushButton* ButtonUpdatePassword = nullptr;
  // Page "Конфигурация".
  QCheckBox* CheckBoxOption[8] = {};
  QPushButton* ButtonHwCfg = nullptr;
  // Page "Наладка".
  QLineEdit* EditDay = nullptr;
  QLineEdit* EditMonth = nullptr;
  QLineEdit* EditYear = nullptr;
  QLineEdit* EditHour = nullptr;
  QLineEdit* EditMinute = nullptr;
  QPushButton* ButtonWriteProdTime = nullptr;
  QPushButton* ButtonNow = nullptr;
  QLineEdit* EditSerNum = nullptr;
  QFrame* ShapeSerNum = nullptr;
  QPushButton* ButtonWriteSerNum = nullptr;
  QPushButton* ButtonGetSerNum = nullptr;
  QLineEdit* EditMac = nullptr;
  QPushButton* ButtonWriteMac = nullptr;
  QPushButton* ButtonGetMac = nullptr;
  QLineEdit* EditNaladchik = nullptr;
  QGroupBox* GroupBoxCert = nullptr;
  QLabel* LabelCert = nullptr;
  QPushButton* ButtonCert = nullptr;
  QCheckBox* CheckBoxUseLog = nullptr;
  // Page "Тест".
  QLabel* LabelTestState = nullptr;
  QPushButton* ButtonTest = nullptr;
  QPlainTextEdit* MemoTest = nullptr;
  // The write-password panel.
  QWidget* PanelPassword = nullptr;
  QLineEdit* EditWritePassword = nullptr;
  QCheckBox* CheckBoxShowWrPass = nullptr;
  // Bottom.
  QWidget* PanelGraph = nullptr;
  TFrameGraph* Graph = nullptr;
  QLabel* StatusBar1 = nullptr;
  QTimer* Timer1 = nullptr;
  QTimer* Timer2 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildWindow();
  void ShowServicePart(FIND2_DEVICE* device);
  void ResetServicePart();
  void JudgeWriteAnswer(FIND2_DEVICE* device);
  void GraphSample(int value, uint32_t color);
  bool ServiceOpen() const;
  void WritePendingOptions();

  FIND2_DEVICE_LIST devices_;
  EthSearchThreadList threads_;
  std::vector<std::string> interfaces_;
  int repeat_countdown_ = 0;
  int cert_countdown_ = 0;
  bool use_log_ = false;
  bool closed_ = false;
  std::string log_file_;
  std::string remembered_serial_;
  // The option boxes' write waits for the device's answer to a fresh find:
  // the boxes the operator changed (mask, and how: values) go over the
  // options it reports then. No answer in time writes nothing.
  struct PendingOptions {
    FIND2_DEVICE* device = nullptr;
    uint8_t mask = 0, values = 0;
    int generation = 0;
  };
  PendingOptions pending_options_;
};

// The open search window; null when none.
extern TFormEthFind* FormEthFind;

namespace network {
// "ETHERNET поиск v2" of the main menu: the window, modal, deleted after.
void ShowNetworkSearchWindow(QWidget* owner);
}  // namespace network
