#pragma once
// TFormKvf ("FormKvf"): the service window of the EZM-GSM data logger. It
// reads the logger's whole configuration as soon as it is shown, edits it
// on its pages, writes it back into the logger's FLASH, saves and loads
// ".uspd" settings files, polls the eight loops' states every 2 s while
// the main page is shown, sets the logger clock, drives the modem by hand
// (service mode) and runs the modem and server check on the GPRS page.
// Every exchange is the logger link's (logger/kvf_link.h); the window
// holds the current connection while it is open.

#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "logger/kvf_check.h"
#include "logger/kvf_config.h"
#include "logger/kvf_link.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTimer;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolButton;
class CE318;
class SERIAL_LOG;
class TZVDConnection;

namespace logger_ui {

class KvfLamp;
class KvfRadioGroup;
class TFrameHMS;
class TFrameKvfAnalog;
class TFrameKvfModbus;
class TFrameKvfSK;
class TFrameKvfState;
class TFrameKvfTemp;
class TFormEzmTest;
class TFormKvfKalib;

class TFormKvf : public devkit::TPollWindow, public logger::KvfCheckView {
 public:
  TFormKvf(QWidget* owner, uint8_t port);
  ~TFormKvf() override;

  // The configuration read, display and write.
  void SpeedButtonReadClick();
  void SpeedButtonWriteClick();
  void ShowConfig();
  bool InitPort();
  bool ReadVersion();
  bool ReadTime();
  bool ReadState();
  int MaxDeviceType() const;
  void ReportError(const std::string& text);
  // The loop pages' "Назначение" handlers (loop 1..8).
  void RadioGroupTypeClick(int loop);
  void RadioGroupDeviceTypeClick();
  void ButtonSetTimeClick();
  void Timer1Timer();
  // Menu items of the settings files.
  void mSaveSettingsClick();
  void mLoadSettingsClick();
  // The modem buttons.
  void SpeedButtonModemOnClick();
  void SpeedButtonModemOffClick();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void SpeedButtonModemReadyClick();
  void SpeedButtonModemAnswerClick();
  // The GPRS page.
  void StartServerCheck();
  void StopServerCheck();
  void TabSheet1Enter();
  void AddMemoLine(const std::string& text, uint32_t colour);
  void ShowAkronFlags(uint16_t mask);
  uint16_t GetAkronFlags() const;
  // The service mode (Ctrl+Shift+S).
  void EnterServiceMode();

  // Serial devices through the logger: the device kind's Modbus panel and
  // channel list, the trial read of the selected channel, the loop test.
  void FillModbusPanel();
  void FillModbusList();
  void ListBoxModbusClick();
  void pmDelModbusChanClick();
  void ModbusChannelRenamed(const std::string& name);
  // A device address field typed into: DeviceAdr from its text (0..max).
  void DeviceAddressEdited(const QLineEdit* edit, int64_t max);
  void FrameKvfModbusSpeedButtonReadModbusChanClick();
  void ButtonTestRs232Click();
  void Timer3Timer();
  void TabSheetRSExit();
  // Meter reads through the logger.
  void ClearAkronLabels();
  void ButtonAkronReadClick();
  void ButtonAkronDaysClick();
  // The CE318 read of the check group and one of its requests: the number
  // of values decoded, 0 on any failure.
  void ButtonReadEmeterClick();
  int ReadCe318Group(CE318& meter, uint8_t a, uint8_t b, uint8_t c, double values[8], double scale);
  void pmCopyEmeterClick();
  // The test presets and the test guide.
  void ApplyTestPreset(int n);
  void OpenTestGuide(int step);
  TFormEzmTest* TestGuide() const { return test_guide_; }
  // Service functions.
  void mUpdateClick();
  void mRestartClick();
  void mRS232OnClick();
  void mRS485OnClick();
  void ButtonReadMemClick();
  void TabSheetTerminalEnter();
  void Timer2Timer();
  void mGetEzmSerNumClick();
  bool pmNaladchikClick();
  void pmNowClick();
  void SetAllAddChannels(bool on);
  // The calibration window of loop U1 (page 0) or U2 (page 1).
  void OpenCalibration(int page);
  TFormKvfKalib* Calibration() const { return kalib_; }
  // The last ADC codes and voltages (D and J).
  bool ReadAdc();
  bool ReadUbat();
  int32_t AdcCode[2] = {0, 0};
  int32_t SupplyMv = 0;
  int32_t BatteryMv = 0;
  // The serial-number service's settings (tests point it at a stand-in).
  std::string SerialServiceIni;

  // KvfCheckView: the check thread's reports, handed to this thread.
  void ShowLine(const std::string& text, uint32_t colour) override;
  void ShowIp(const std::string& text) override;
  void ShowServer(const std::string& text) override;
  void ShowSignal(const std::string& text) override;
  void ShowStatus(const std::string& text) override;
  void Finished() override;

  logger::KvfLink& Link() { return *link_; }
  logger::KVF_CONFIG& Config() { return config_; }
  bool CheckRunning() const { return check_ && check_->Running(); }

  uint8_t VerMinor = 0, VerMajor = 0, BoardNumber = 0, BoardKind = 0;
  int32_t TimeDifference = 0;
  std::array<logger::KVF_PIN_STATE, 8> PinStates{};

  QMenuBar* MainMenu1 = nullptr;
  QMenu* mFile = nullptr;
  QAction* mSaveSettings = nullptr;
  QAction* mLoadSettings = nullptr;
  QAction* mExit = nullptr;
  QToolButton* SpeedButtonRead = nullptr;
  QToolButton* SpeedButtonWrite = nullptr;
  KvfLamp* ShapeRead = nullptr;
  KvfLamp* ShapeWrite = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheetMain = nullptr;
  QWidget* TabSheetSettings = nullptr;
  std::array<QWidget*, 8> TabSheetLoop{};
  QWidget* TabSheetOut = nullptr;
  QWidget* TabSheetRS = nullptr;
  QWidget* TabSheet1 = nullptr;
  // Main page.
  QLineEdit* EditSerNum = nullptr;
  QLineEdit* EditProdTime = nullptr;
  TFrameHMS* FrameHMSPeriod = nullptr;
  QLineEdit* EditSrvPort = nullptr;
  QLineEdit* EditPrefix = nullptr;
  QLineEdit* EditSrvName = nullptr;
  QLineEdit* EditLogin = nullptr;
  QLineEdit* EditPassword = nullptr;
  std::array<TFrameKvfState*, 8> FrameKvfState{};
  KvfLamp* ShapeReadAll = nullptr;
  QPushButton* ButtonSetTime = nullptr;
  QLabel* LabelTimeError = nullptr;
  QLabel* LabelVersion = nullptr;
  QLabel* LabelPlata = nullptr;
  // Settings page.
  TFrameHMS* FrameHMSAnPeriod = nullptr;
  QLineEdit* EditAnU24OnTime = nullptr;
  std::array<QCheckBox*, 15> CheckBoxFlag{};
  QCheckBox* CheckBoxSim2 = nullptr;
  QCheckBox* CheckBoxGreenLed = nullptr;
  QCheckBox* CheckBoxRedLed = nullptr;
  QCheckBox* CheckBoxEmeter = nullptr;
  QCheckBox* CheckBoxDebug = nullptr;
  KvfRadioGroup* RadioGroupFCounter = nullptr;
  KvfRadioGroup* RadioGroupEnergy = nullptr;
  // Loop pages (index 0 = U1).
  std::array<KvfRadioGroup*, 8> RadioGroupType{};
  std::array<TFrameKvfSK*, 8> FrameKvfSK{};
  std::array<QCheckBox*, 8> CheckBoxHistory{};
  std::array<TFrameKvfAnalog*, 2> FrameKvfAnalog{};
  QGroupBox* GroupBoxU3 = nullptr;
  QGroupBox* GroupBoxU4 = nullptr;
  QLineEdit* EditMulU3 = nullptr;
  QLineEdit* EditMulU4 = nullptr;
  KvfRadioGroup* RadioGroupU5Output = nullptr;
  TFrameKvfTemp* FrameKvfTemp1 = nullptr;
  // Out page.
  KvfRadioGroup* RadioGroupOutType = nullptr;
  QCheckBox* CheckBoxOutHistory = nullptr;
  // RS page.
  KvfRadioGroup* RadioGroupDeviceType = nullptr;
  QComboBox* ComboBoxBaudRate = nullptr;
  QComboBox* ComboBoxParity = nullptr;
  QComboBox* ComboBoxStopBits = nullptr;
  TFrameHMS* FrameHMSDevicePeriod = nullptr;
  QWidget* PanelModbus = nullptr;
  QLineEdit* EditModbusSlave = nullptr;
  TFrameKvfModbus* FrameKvfModbus = nullptr;
  QGroupBox* GroupBoxCE318 = nullptr;
  QLineEdit* EditCE318Adr = nullptr;
  QGroupBox* GroupBoxEmeterCheck = nullptr;
  QGroupBox* GroupBoxCE303 = nullptr;
  QLineEdit* EditCE303Adr = nullptr;
  QGroupBox* GroupBoxAkron = nullptr;
  QLineEdit* EditAkronSlave = nullptr;
  std::array<QCheckBox*, 9> CheckBoxAkron{};
  // GPRS page.
  QPushButton* ButtonCheckServer = nullptr;
  KvfRadioGroup* RadioGroupSim = nullptr;
  QLabel* LabelIP = nullptr;
  QLabel* LabelGKS = nullptr;
  QLabel* LabelGsmLevel = nullptr;
  QTextEdit* RichEdit1 = nullptr;
  QMenu* PopupMenuMemo = nullptr;
  QAction* mMemoClear = nullptr;
  QAction* mMemoCopy = nullptr;
  QAction* pmMemoToNew = nullptr;
  QWidget* PanelModem = nullptr;
  QToolButton* SpeedButtonModemOn = nullptr;
  QToolButton* SpeedButtonModemOff = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QToolButton* SpeedButtonModemReady = nullptr;
  QToolButton* SpeedButtonModemAnswer = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  QToolButton* SpeedButton4 = nullptr;
  // RS page of the field functions.
  QListWidget* ListBoxModbus = nullptr;
  QMenu* PopupMenuModbus = nullptr;
  QAction* pmDelModbusChan = nullptr;
  QGroupBox* GroupBoxTest232 = nullptr;
  QPushButton* ButtonTestRs232 = nullptr;
  QCheckBox* CheckBoxTest232Auto = nullptr;
  QLabel* LabelRs232Result = nullptr;
  QTimer* Timer3 = nullptr;
  std::array<QLabel*, 9> LabelAkron{};
  QPushButton* ButtonAkronRead = nullptr;
  QListWidget* ListBoxAkronDay = nullptr;
  QLineEdit* EditAkronRecNum = nullptr;
  QLineEdit* EditAkronRecCount = nullptr;
  QPushButton* ButtonAkronDays = nullptr;
  QListWidget* ListBoxEmeter = nullptr;
  QPushButton* ButtonReadEmeter = nullptr;
  QMenu* PopupMenuEmeter = nullptr;
  QAction* pmCopyEmeter = nullptr;
  QAction* pmEmeterDebug = nullptr;
  // Menus of the service functions.
  QAction* mUpdate = nullptr;
  QMenu* mAction = nullptr;
  QAction* mRS232On = nullptr;
  QAction* mRS485On = nullptr;
  QAction* mRestart = nullptr;
  QMenu* mTest = nullptr;
  std::array<QAction*, 6> TestItems{};
  // The Memory and terminal pages.
  QWidget* TabSheetMemory = nullptr;
  QLineEdit* EditMemAdr = nullptr;
  QPushButton* ButtonReadMem = nullptr;
  QPlainTextEdit* MemoMemory = nullptr;
  QWidget* TabSheetTerminal = nullptr;
  QPlainTextEdit* MemoTerminal = nullptr;
  QTimer* Timer2 = nullptr;
  std::string TerminalLine;
  // The service pop-ups of the main page and the flags' pop-up.
  QMenu* PopupMenuSerNum = nullptr;
  QAction* mGetEzmSerNum = nullptr;
  QAction* pmNaladchik = nullptr;
  QMenu* PopupMenuProdTime = nullptr;
  QAction* pmNow = nullptr;
  QMenu* PopupMenuFlags = nullptr;
  QAction* pmAddChanSetAll = nullptr;
  QAction* pmAddChanResetAll = nullptr;

 protected:
  void Tick() override { Timer1Timer(); }
  void FormClose() override;
  void LoadPlacement() override;
  void SavePlacement() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMainPage();
  void BuildSettingsPage();
  void BuildLoopPage(int loop);
  void BuildOutPage();
  void BuildRsPage();
  void BuildGprsPage();
  void BuildServiceParts();
  // Closes the calibration window and the test guide (the window closes).
  void CloseServiceWindows();
  void BuildRsFieldParts(QWidget* groups);
  bool ReadPiece(char letter, std::span<uint8_t> into, size_t answer_length);
  bool ReadModbusChannel(uint8_t index);
  bool ReadModbusChannelInto(uint8_t index, logger::KVF_CONFIG& into);
  bool WriteBlock(char letter, std::span<const uint8_t> block);
  void CollectConfig();
  // True when every number field the record takes holds one number of the
  // range its bytes keep; otherwise the first that does not is named in a
  // box (its text and range) and gets the focus, and nothing is collected.
  bool NumberFieldsRead();
  void ShowConfigFields();
  void ShowLoops();
  void CollectLoops();
  void PageChanged(int index);
  void ModemButtonsEnabled(bool on);
  void SetPanel2(const std::string& text) { SetPanel(2, text); }

  uint8_t port_;
  bool port_open_ = false;
  bool first_show_ = true;
  int page_ = 0;
  TZVDConnection* connection_ = nullptr;
  std::unique_ptr<SERIAL_LOG> log_;
  std::unique_ptr<logger::KvfLink> link_;
  logger::KVF_CONFIG config_{};
  // The record as last read (or loaded, or written): the fields that differ
  // from it are the operator's edits.
  logger::KVF_CONFIG config_base_{};
  bool config_from_file_ = false;
  std::unique_ptr<logger::TKvfThread> check_;
  bool state_blink_ = false;
  bool filling_ = false;
  bool memory_shown_ = false;
  // The record was read whole from the logger or loaded from a file: it is
  // written only then (otherwise the parts no page shows would go to the
  // logger as zeros or half-read).
  bool config_known_ = false;
  // Cleared by Qt when the window is gone.
  QPointer<TFormEzmTest> test_guide_;
  QPointer<TFormKvfKalib> kalib_;
};

// The program-wide reference to the open logger window.
extern TFormKvf* FormKvf;

}  // namespace logger_ui
