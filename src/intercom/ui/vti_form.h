#pragma once
// TFormVti, "ВТИ": the talk-unit tool window on the current raw serial
// connection. It sends nothing itself: every exchange is a job for its
// worker (intercom::ThreadVti), whose results come back by synchronized
// calls. Shown here: the port state and operation panels, the link lamp,
// the controller's header (S/N, firmware, HW, units, mode, audio switch,
// amplifier), the unit list "Список ПУ" with its event list, the message
// panel, the exchange log "Vti.log" and the exchange settings (section
// "FormVti" of ParamsIni).

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "intercom/vti_thread.h"
#include "intercom/vti_unit_list.h"

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QWidget;
class SERIAL_LOG;
class TZVDConnection;
class VtiServerCommands;
class VtiFirmwareCommands;
class VtiSettingsTab;
class VtiCheckTab;
class VtiDebugTab;
class VtiTestControlTab;
class VtiSdTab;
class VtiMlawGenerator;
class VtiUnitCommands;

class TFormVti final : public QDialog, public intercom::VtiWindow {
 public:
  TFormVti(QWidget* owner, uint8_t port_number);
  ~TFormVti() override;

  // intercom::VtiWindow
  void Synchronize(const std::function<void()>& call) override;
  void PostLinkState(int state) override;
  void ShowPortState(const std::string& text) override;
  void ShowOperation(const std::string& text) override;
  void ShowDetail(const std::string& text) override;
  void SetCaption(const std::string& text) override;
  void AddMessage(const std::string& text) override;
  void ShowRefusal(const std::string& text) override;
  void ShowInformation() override;
  void ShowPanelRow(uint8_t row, const uint8_t* state4, uint8_t extra) override;
  void OnPanelChanges(uint16_t word) override;
  void OnRestarted() override;
  void ShowTrainNumber(uint8_t address, uint16_t number) override;
  void ShowProgress(int maximum) override;
  void StepProgress(int position) override;
  void HideProgress() override;
  void ShowSetupBlock(const intercom::VtiMemoryBlock& block) override;
  void OnSetupWritten() override;
  void ShowSignals() override;
  void ShowDebugValues() override;
  void ClearDebugValues() override;
  void ShowPollResult() override;
  void ShowTestResult(bool ok) override;
  void ShowLevels() override;
  void ShowLevelsSet() override;
  void ShowSdCard(uint32_t sectors) override;
  void ShowSdWritePointer(uint16_t pointer) override;
  void AddSdRecord() override;
  void OnSdRecordRead() override;
  void OnFsWritten(int result) override;
  void OnFsRead(int result) override;
  void EditThreshold(uint8_t address, uint8_t value) override;
  void OnThresholdSet(uint8_t address, uint8_t value) override;
  void ShowRestartResult(const std::string& text) override;
  void ShowHwid(uint8_t address, uint8_t hwid, uint8_t audio) override;
  void AddHwidLine(uint8_t address, uint8_t hwid, uint8_t audio) override;
  void ShowVersion() override;
  void ShowPanelVersion() override;
  void ShowSlaveSetup(uint8_t address, const intercom::VtiMemoryBlock& block) override;
  void PostCdpLine(const std::string& line) override;
  bool CdpWindowOpen() override;
  void OnPlaybackState(int code) override;
  void ShowRecordLevel(int level) override;
  // The remote talk window opens (row 0 shows "Дистанционный разговор" on
  // red) or closes (row 0 shows its stored state again).
  void ShowRemoteTalkRow(bool open);
  void OnPanelListWritten(uint8_t address, bool ok) override;
  void OnPanelListRead(uint8_t address, bool ok) override;

  void ClearHeader();
  void SpeedButtonRenewClick();
  void ResetGrid();
  void Timer3Timer();
  void mMsgClick();
  // "Вкладка \"Отладка\"": stops both automatic reads of the debug tab,
  // then shows or hides the tab.
  void mDebugPageClick();
  void mTimeOutClick();
  void mAttemptsClick();
  void mDefaultClick();
  // "Создать ярлык окна на рабочем столе": the desktop link "ВТИ" that
  // starts the program with "-vti".
  void mShortCutClick();
  void mLogClick();
  void mLogClearClick();
  static int32_t ParseNumber(const std::string& text);

  uint8_t PortNumber = 0;
  std::unique_ptr<SERIAL_LOG> Log;
  // Where the worker makes all its files (with a trailing '/').
  std::string AudioFolder;
  std::unique_ptr<intercom::ThreadVti> Worker;
  uint32_t ExchangeTimeout = 1000;
  int32_t ExchangeAttempts = 5;
  intercom::VtiUnitList Units;
  // The dispatch link's line sender; null while the link does not run.
  std::function<void(const std::string&)> CdpLink;
  // The dispatch link, packet statistics, train configuration and sound
  // playback commands (menu "Выполнить").
  VtiServerCommands* Server = nullptr;
  // The firmware updates of the controller and the units.
  VtiFirmwareCommands* Firmware = nullptr;
  // The "Настройки" tab.
  VtiSettingsTab* Settings = nullptr;
  // The "Проверка" and "Отладка" tabs.
  VtiCheckTab* Check = nullptr;
  VtiDebugTab* Debug = nullptr;
  // The "Тест-контроль" tab.
  VtiTestControlTab* TestControl = nullptr;
  // The "SDHC карта" tab and the file-system items of "&Файл".
  VtiSdTab* Sd = nullptr;
  // "Генератор mLaw".
  VtiMlawGenerator* Mlaw = nullptr;
  // The unit list's pop-up menu and the train-number commands.
  VtiUnitCommands* Commands = nullptr;

  QMenuBar* MainMenu1 = nullptr;
  QMenu* mLogMenu = nullptr;
  QAction* mExit = nullptr;
  QAction* mMsg = nullptr;
  QAction* mDebugPage = nullptr;
  QAction* mTimeOut = nullptr;
  QAction* mAttempts = nullptr;
  QAction* mDefault = nullptr;
  QAction* mShortCut = nullptr;
  QAction* mLog = nullptr;
  QAction* mViewLog = nullptr;
  QAction* mLogClear = nullptr;
  QLabel* StatusBar1[3] = {};
  QToolButton* SpeedButtonUpdatePO = nullptr;  // the same as mVtiUpdate
  QToolButton* SpeedButtonClose = nullptr;
  QToolButton* SpeedButtonRenew = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButtonStop = nullptr;
  QWidget* PanelBar = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* LabelSN = nullptr;
  QLabel* LabelPO = nullptr;
  QLabel* LabelHW = nullptr;
  QLabel* LabelCnt = nullptr;
  QLabel* LabelMaster = nullptr;
  QLabel* LabelErrCnt = nullptr;
  QLabel* LabelAudioMixer = nullptr;
  QLabel* LabelUM = nullptr;
  QFrame* ShapeOnLine = nullptr;
  QPushButton* ButtonMaster = nullptr;
  QPushButton* ButtonSlave = nullptr;
  QPushButton* ButtonPaOn = nullptr;
  QPushButton* ButtonPaOff = nullptr;
  QWidget* PanelMsg = nullptr;
  QListWidget* ListBoxMsg = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheetLzi = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QListWidget* ListBoxLog = nullptr;
  QTimer* Timer3 = nullptr;

 protected:
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildWindow();
  void FormCreate();
  void FormClose();
  void DrawRow(int row);
  void QueueIfIdle(uint8_t code, uint8_t value = 0);

  intercom::VtiSyncGate gate_;
  TZVDConnection* connection_ = nullptr;
  bool closed_ = false;
  bool remote_talk_row_ = false;
};

// The program-wide pointer to the open talk-unit window (null otherwise).
extern TFormVti* FormVti;
