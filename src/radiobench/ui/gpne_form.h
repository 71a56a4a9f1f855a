#pragma once
// "ТДВ-Э  (Этажный)": the workbench of one TDV-E floor radio block on the
// current controller's line. It identifies the block, keeps its settings,
// owns the send path and the task queue of the radio commands, starts its
// receivers through the receiver seam and opens the lists and dialogs of
// the radio commands. Shown modally for a line address; while it exists the
// program-wide GpnE points to it.

#include <QDialog>
#include <QPointer>
#include <QPixmap>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "foundation/merc_fields.h"
#include "radio/bench/auto_read.h"
#include "radio/bench/device_panel.h"
#include "radio/viewer/ui/view_packet_form.h"
#include "radio/bench/receiver_host.h"
#include "radio/bench/tdve_workbench.h"
#include "radio/bench/workbench_settings.h"
#include "radio/level_view.h"
#include "radio/levels.h"
#include "radio/radio_programming.h"
#include "radio/retrans_network.h"
#include "radio/receive_path.h"
#include "radio/task_answers.h"
#include "radio/received_packet.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QSpinBox;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QWidget;
class SERIAL_LOG;
class TFastIniFile;
class TFrameGraph;
class TFrameTask;
class TGfa;
class TGpnEMasters;
class QBoxLayout;
class TCnts;
class TBreloks;
class TGpnEGridDelegate;
class TTdveSetupPage;
class TFnvPkPage;
class TZVDConnection;
namespace radio_counters {
class CounterWorkbench;
}
namespace radio_fobs {
class KeyFobWorkbench;
}
namespace radionet_positions {
class PositionsWorkbench;
}
class TRadioPos;
namespace radio_server {
class RADIOSERVER;
}

namespace radio_server_ui {
class WorkbenchServer;
}
namespace gas_ui {
class GduWindowHost;
}
namespace radionet_scanner_ui {
class TFrScan;
}

class TGpnE : public QDialog {
 public:
  // `connection`: the current connection (CurrentConnection when null);
  // `ini`: the per-window settings file (ParamsIni when null);
  // `program_folder`/`data_folder`: the program's folders when empty.
  TGpnE(QWidget* owner, uint8_t line_address, int site_index, TZVDConnection* connection = nullptr,
        TFastIniFile* ini = nullptr, const std::string& program_folder = {}, const std::string& data_folder = {});
  ~TGpnE() override;

  bool TdveCommand(uint8_t data, uint8_t command) { return bench_.TdveCommand(data, command); }
  void ClearTasks() { tasks_.ClearTasks(); }
  // The settings commands for a TDV-K or Irbas-UV service packet shown in
  // the packet viewer.
  int AddTaskFromPacket(const TTDVE& route, std::span<const uint8_t> packet, const radio::RETRANS_ADDR& retrans);

  radio::TdveWorkbench& bench() { return bench_; }
  radio::RadioSendPath& send_path() { return send_path_; }
  radio::RadioTaskQueue& tasks() { return tasks_; }
  radio::RadioReceivePath& receive_path() { return receive_; }
  // Takes the packets the receivers pushed into the ring (message 1025).
  void TakePackets();
  RECEIVED_PACKETS& ring() { return ring_; }
  const radio::WorkbenchSettings& settings() const { return settings_; }
  bool HasReceivers() const { return receivers_ != nullptr; }
  const radio::ReceiverHost* receiver_host() const { return receivers_.get(); }

  // Handlers.
  void mTdveListClick();
  // Polling by the list of extra receivers and radio packet server clients
  // (device_panel_host.cpp): started and stopped as one, with the device
  // panel shown while it runs.
  void StartListPolling();
  void StopListPolling();
  void pmStopThreadsClick();
  void ShowDevicePanel(bool show);
  // On the task timer: laid out anew when a receiver's addresses changed,
  // else every tile refreshed.
  void RefreshDevicePanel();
  void RefreshDeviceTiles();
  const std::vector<radio::DeviceTile>& DeviceTiles() const { return device_tiles_; }
  // The periodic transmission (periodic_page_host.cpp): the page
  // "Периодический пакет", its carrier frequency buttons, the readings of
  // "Выполнить" and the state page's buttons.
  void BitBtnStartPeriodicClick();
  void BitBtnStopPeriodicClick();
  // A new period word for the route's running periodic packet (0 ends it);
  // refused while sending waits for the start-up ticks, without such a
  // receiver or when it transmits nothing periodically.
  bool SetPeriodicPeriod(const TTDVE& route, uint16_t period);
  std::optional<uint16_t> GetPeriodicPeriod(const TTDVE& route) const;
  // The 5-byte read packet to the block `id` (the remembered "OneId" once
  // the caller has stored it).
  bool StartPeriodicSend(const BLOCK_ID& id);
  // The box refusing a typed block identifier that is not year-number
  // (year 0..255, number 0..65535) whole.
  void RefuseBlockIdText(const std::string& text);
  // The same read packet to the block `id` (a meter tile's single
  // reading), which becomes the remembered block.
  bool StartSingleReading(uint32_t id);
  void pmReadOneClick();
  void pmAutoReadOneClick();
  void mAutoReadAnyFrClick();
  void ButtonF439Click();
  void ButtonF433Click();
  void ButtonFSelClick();
  void ButtonFEpromClick();
  void ButtonResetClick();
  void ButtonInitClick();
  QTabWidget* PageControlSend = nullptr;
  QWidget* TabSheetPeriodic = nullptr;
  QLineEdit* EditPeriodicPacket = nullptr;
  QCheckBox* CheckBoxPeriodicCrc = nullptr;
  QPushButton* BitBtnStartPeriodic = nullptr;
  QPushButton* BitBtnStopPeriodic = nullptr;
  QPushButton* ButtonF439 = nullptr;
  QPushButton* ButtonF433 = nullptr;
  QPushButton* ButtonFSel = nullptr;
  QPushButton* ButtonFEprom = nullptr;
  QPushButton* ButtonReset = nullptr;
  QPushButton* ButtonInit = nullptr;
  QPushButton* SpeedButtonZero = nullptr;
  QAction* mAutoReadAnyFr = nullptr;
  QAction* pmReadOne = nullptr;
  QAction* pmAutoReadOne = nullptr;
  // "Сообщения сервера" of the client tile last pressed.
  void pmServerLogClick();
  QAction* pmStopThreads = nullptr;
  QMenu* PopupMenuClient = nullptr;
  QAction* pmServerLog = nullptr;
  void mPasswordClick();
  // The send page's "Зона маршрутизации" (the three zone groups) and its
  // manual request: "Послать" sends the typed bytes with their CRC-8 added
  // over the default route, "Проверка" shows the check symbols a signed
  // request with these bytes would carry (send_pages_host.cpp).
  void BitBtnTransClick();
  void ButtonCheckprovClick();
  QWidget* TabSheetZone = nullptr;
  QWidget* TabSheet2 = nullptr;
  QWidget* GroupBoxZona = nullptr;
  QLineEdit* EditPacket = nullptr;
  QPushButton* BitBtnTrans = nullptr;
  QPushButton* ButtonCheckprov = nullptr;
  QLabel* LabelCRC = nullptr;
  QLabel* LabelProv = nullptr;
  // "Цвет передаваемых пакетов" of the graph's menu: the colour that marks
  // this window's transmissions on the graph.
  void pmSendColorClick();
  QAction* pmSendColor = nullptr;
  // The task panel's buttons: the radio packet server's settings (its
  // glyph lit while the server is enabled), the polling by the list of
  // extra blocks (down while it runs) and that list.
  QToolButton* SpeedButtonRadioServer = nullptr;
  QToolButton* SpeedButtonOprosTdve = nullptr;
  QToolButton* SpeedButtonTdveList = nullptr;
  QPixmap ImageGlobe16;
  QPixmap ImageGlobe16Gray;
  void pmNaladchikClick();
  void pmPassFTPClick();
  void mPeriodClick();
  void mRtrAskRadioClick();
  // "Изменить серийный номер": a retransmitter's new number, the retransmitter
  // chosen first.
  void mRtrChgNumClick();
  void mOprosTdveClick();
  void mShowSendClick();
  void mSaveToFileClick();
  void mOpenFileClick();
  void mStatRFClick();
  // "Настройка порога ТДВ-Э...": the block's reception threshold.
  void mPorogClick();
  // The level graph under the mouse: the sample's time; a click: the time
  // from the reference sample (the first click sets it).
  void PanelGraphMouseMove(int x);
  void PanelGraphMouseDown(int x);
  // The next free TDV-K serial number of the maker's list (kind 0):
  // series x 65536 + number, 0 on any failure or for another kind.
  uint32_t TakeNextSerialFromFtp(int kind);
  // The tiles of the queued tasks on the task panel, as the queue has them.
  void SyncTaskTiles();
  std::vector<TFrameTask*> TaskTiles() const;
  // The task panel: "Очистить панель заданий" ("Удалить все задания")
  // deletes every task, "Удалить выполненные задания" the done and failed
  // ones; the 3000 ms timer deletes done tasks as the pop-up's check marks
  // say.
  void pmTaskClearClick();
  void pmDeleteTaskReadyClick();
  void Timer2Timer();
  QMenu* PopupMenuTasks = nullptr;
  QAction* pmTaskClear = nullptr;
  QAction* pmDeleteTaskReady = nullptr;
  QAction* pmAutoDeleteTask = nullptr;
  QAction* pmAutoDel3Min = nullptr;
  QPushButton* SpeedButtonDelAll = nullptr;
  QPushButton* SpeedButtonDelOK = nullptr;
  // The tiles' area of the task panel, below its buttons.
  QWidget* PanelTaskTiles = nullptr;
  void mSGClearClick();
  // "Экспорт" of the grid's pop-up menu: a tab-separated text file, a CSV
  // file, or a new spreadsheet workbook.
  void pmToTextClick();
  void pmToExcelClick();
  void pmMicrosoftEcxelClick();
  // "Настройка ТДВ-Э" shown: the radio settings read from the block.
  void TabSheetSetupShow();
  // The frequency divider written into the block's EPROM (the frequency
  // scanner); true when every byte went.
  bool SetFrequencyDivider(uint16_t divider);
  void ShowTdveState(uint8_t state);
  // Replays stored packets through the receive path; they never transmit.
  void ReplayPackets(const std::string& path);
  void FormResize();
  // The 100 ms tick.
  void Timer1Timer();
  // Status panel 0 for 30 ticks.
  void ShowStatus(const std::string& text);
  // The level column's unit (0 dB, 1 dB with a decimal, 2 volts, 3 codes).
  void SetLevelMode(int mode);
  int LevelMode() const { return level_mode_; }
  std::string LevelText(uint8_t level) const;
  void RefreshLevelColumn();
  void SetLevelLineFromX(int x);
  void mLevelLine2Click();
  // The level line keys '*', '+', '-' and '/' while the line is shown.
  void FormKeyPress(char key);
  void UpdateRadioServerControls();
  void pmServerStartStopClick();
  radio_server::RADIOSERVER* RadioServer();
  // The server settings dialog on its page (0 "Настройка", 2 "Клиенты").
  void ShowRadioServerDialog(int page);
  // "Поиск": the search packet for a block mask.
  void mSearchClick();
  // "Настройка приемопередатчика ретр.": an older retransmitter's radio
  // settings read from its EPROM 6..15, written back through it on OK
  // (read again just before: only the operator's changes go over them).
  void EditRetransRadio(const radio::RETRANS_ADDR& retrans, std::span<const uint8_t> bytes);
  // "Настройка приемопередатчика  TRC105": a newer retransmitter's radio
  // from EPROM 36..41 (kept) and 42..49, written back at 36 on OK.
  void EditRetransRadio105(const radio::RETRANS_ADDR& retrans, std::span<const uint8_t> kept,
                           std::span<const uint8_t> bytes);
  // "Настройка ретранслятора ": EPROM 15..31, 15..25 written back on OK
  // (an unchanged block only when the operator confirms); `in_two_reads`:
  // the retransmitter answered it as 15..24 and 25..31.
  void EditRetransParams(const radio::RETRANS_ADDR& retrans, std::span<const uint8_t> bytes, bool in_two_reads);
  // "Настройка чтения электросчётчиков" of a retransmitter: the 19-byte
  // settings shown, written through it (asked again when read from it and
  // left as they were; read from it: read again just before the write,
  // only the operator's changes over what it holds) and kept in
  // merc203.ini of the data folder.
  void WriteMercurySettings(const radio::RETRANS_ADDR& retrans, std::span<const uint8_t> settings,
                            bool read_from_device);
  // merc203.ini's record of a retransmitter (all 0xFF when there is none);
  // none, after the refusal naming the file and the line is shown, when
  // the stored record is damaged or the file cannot be read.
  std::optional<MercRadioRecord> LoadMercuryRadioSettings(const BLOCK_ID& id) const;
  bool SaveMercuryRadioSettings(const BLOCK_ID& id, const MercRadioRecord& record);
  // The firmware image for programming by radio: the loaded one or the
  // file chosen before when the operator keeps it, else a file chosen now.
  bool ChooseFirmwareFile();
  // "Выбрать файл прошивки...": forgets the image and chooses again.
  void mProchaClick();
  // A programming task for a radio block (programming base 0x4100).
  radio::RF_TASK* QueueProgramming(const TTDVE& route, const radio::RETRANS_ADDR& retrans, uint32_t id);
  void ProgramBlockStep(radio::RF_TASK& task, const TTDVE& route);
  // A retransmitter's own firmware (base 0x8100), and its restart packet.
  radio::RF_TASK* UpdateRetransFirmware(const TTDVE& route, const radio::RETRANS_ADDR& retrans);
  bool StartRetransFirmwareUpdate(const TTDVE& route, const radio::RETRANS_ADDR& retrans);
  // The firmware of a retransmitter's DGB device (base 0x4100).
  radio::RF_TASK* UpdateDgbFirmware(const TTDVE& route, const radio::RETRANS_ADDR& retrans);
  radio::RadioProgrammer& programmer() { return programmer_; }
  // The radio network page.
  radio::RetransNetwork& network() { return net_; }
  // A table request ('q' in 'r') sent at once; the retransmitter chosen when
  // the address names none.
  bool AskRetransTable(const TTDVE& route, const radio::RETRANS_ADDR& retrans);
  // The retransmitter's relay output (closed or open) and an electricity
  // meter's relay (state 0x00 on, 0xAA off) through it; the operator
  // chooses the retransmitter when the address names none (null: nothing
  // queued). AskMeterRelay lets the operator choose one of the meters kept
  // for the retransmitter first (ChooseMeter: nothing without a kept meter,
  // on cancel or for a typed address that is no meter's; retrans_relay_host.cpp).
  radio::RF_TASK* QueueRetransRelay(const radio::RETRANS_ADDR& retrans, bool close);
  radio::RF_TASK* QueueMeterRelay(const TTDVE& route, const radio::RETRANS_ADDR& retrans, uint32_t meter,
                                  uint8_t state);
  radio::RF_TASK* AskMeterRelay(const radio::RETRANS_ADDR& retrans, uint8_t state);
  std::optional<uint32_t> ChooseMeter(const BLOCK_ID& retrans);
  // "Новый номер ретранслятора": the identifier write through it.
  bool ChangeRetransSerial(const radio::RETRANS_ADDR& retrans);
  void ClearRetransFrames();
  void ClearNetMarks();
  void ShapeMasterMouseDown();
  // Report.txt of the retransmitters (or of the blocks they hear), shown.
  bool ShowNetReport(bool blocks);
  // The tiles as the network holds them.
  void SyncRetransTiles();
  void RetransTileCommand(const BLOCK_ID& id, const std::string& item);
  // A retransmitter tile's ДГБ information in a message window beside it.
  void ShowRetransInfo(const BLOCK_ID& id);
  // The service access check: the program-wide last entry, kept in the
  // "KalibPass" setting, opens the service commands without a question.
  bool CheckAccess();
  // "Сканер по частоте" (key S after the access check; scanner_host.cpp):
  // the open one shown, or a new one for the default sending receiver.
  radionet_scanner_ui::TFrScan* ShowFrequencyScanner();
  // The window previews the keys of all its controls (scanner_host.cpp): a key
  // pressed stores the keyboard state, S opens the frequency scanner after
  // the access check, Shift+Ctrl+L shows the journal menu; a key let go
  // stores the keyboard state.
  void FormKeyDown(QKeyEvent* event);
  void FormKeyUp(QKeyEvent* event);
  void InstallKeyPreview();
  // "Записать значение в канал ТДВ-К": a TDV-K channel's pulse count.
  void mWrTdvkCntClick();
  // "Послать" of zone group 0..2 ("Определить зоны" is group 0): the zone
  // determination packet over the default route; true when it went.
  // `tell` false (a zone definition a master asked for over the air): a
  // slip in the block's name goes to the status line, not into a box.
  bool BitBtnSendZMClick(int group, bool tell = true);
  // A desktop shortcut that opens this workbench again: "obj<site number>
  // -connect -adr<line address>" and `extra`; false with its message box
  // when no site is chosen or it cannot be written.
  bool CreateObjectShortcut(const std::string& name, const std::string& extra);
  // "Окно температурных испытаний": the one temperature test window, shown.
  void OpenTemperatureTest();
  // "Создать ярлык окна на рабочем столе".
  void mShortCutClick();
  // Where shortcuts go (the desktop when empty).
  std::string shortcut_folder;
  // The wake-up transmission of the automatic reading; true when it started.
  bool StartWakeTransmission();
  radio::AutoReadCycle& auto_read() { return auto_read_; }
  // "В фильтр (только от одного блока)": the selected row's block.
  void pmToFilterClick();
  // What the receivers report (on the window's thread).
  void OnReceiverError(int receiver, uint8_t address, const std::string& text);
  void OnReceiverCounters(int receiver, uint8_t address, uint8_t state, uint16_t in_rx, uint16_t in_tx);
  void OnReceiverNoAnswer(int receiver, uint8_t address, uint8_t command);
  void OnReceiverNoise(int receiver, uint8_t address, uint16_t noise_word);
  // The first show: the companion window of a Ctrl start (the key-fob list
  // when it was the last one opened) and those the command line asks for
  // ("-cnts", "-brel"), brought to the front.
  void FormShow();
  // The program's arguments as FormShow reads them.
  std::vector<std::string> start_arguments;
  // "Окно уровня фона" (F7): the noise-floor chart the noise reports feed.
  void mFonGraphClick();
  QAction* mFonGraph = nullptr;
  // "Окно ГФА": the radio-card charger window (charger_host.cpp): made the
  // first time, again while Ctrl is held (each open one hears the packets).
  TGfa* mGfaClick();
  QAction* mGfa = nullptr;
  std::vector<QPointer<TGfa>> chargers_;
  // "Отладочное окно...": the list of the receivers' error messages.
  void mDebugWindowClick();
  QAction* mDebugWindow = nullptr;

  // The radio counters window (counters_host.cpp): "Окно счетчиков", the
  // route of the tiles' archive reads, the packet store.
  TCnts* ShowCountersWindow();
  std::optional<radio::RETRANS_ADDR> CountersRoute();
  std::string PacketStorePath() const { return packets_path_; }
  bool counters_closed_once = false;
  QAction* mCounters = nullptr;
  // Master devices on the "Радиосеть" page (master_host.cpp).
  TGpnEMasters* masters() const { return masters_; }
  // The key-fob list (key_fobs_host.cpp): "Окно радиобрелков" (F4).
  TBreloks* ShowKeyFobsWindow();
  std::string KeyFobCsvFolder() const { return program_folder_; }
  bool key_fobs_closed_once = false;
  QAction* mBrelok = nullptr;
  // The radio device positions window (positions_host.cpp): "Окно
  // положения радиоустройств", shown once and then brought to the front.
  TRadioPos* mRadioPosClick();
  void CloseRadioPos();
  QAction* mRadioPos = nullptr;
  // The GDU-31 methane alarm window (gdu_host.cpp): "Окно "Сигнализатор
  // ГДУ-31"", made once and brought to the front, then one search request.
  void mDMClick();
  void CloseGdu();
  QAction* mDM = nullptr;

  QMenuBar* MainMenu1;
  QMenu* mFile;
  QMenu* mView;
  QMenu* mSettings;
  QMenu* mRun;
  QMenu* mJournal;
  // "Наладка": the engineer's surname and the FTP password.
  QMenu* mNaladka;
  QAction* mNewPacket;
  QAction* mLog;
  QAction* mSendEND;
  QAction* mBeep;
  QAction* mAutoWindow;
  QAction* mClearLogOnStart;
  QAction* mEnableRetrans;
  QAction* mFr1;
  QAction* mFr2;
  QAction* mShowSend;
  QAction* mOprosTdve;
  QAction* mNeedRetrans;
  QAction* mTdveList;
  QAction* mPanelTasks;
  QAction* mPanelGraph;
  QAction* mPorog;
  QAction* mProcha;
  QAction* mWrTdvkCnt;
  std::array<QLineEdit*, 3> EditId{};
  std::array<QSpinBox*, 3> UpDownZona{};
  std::array<QSpinBox*, 3> UpDownLevel{};
  QSpinBox* UpDownMasterNum;
  QPushButton* ButtonZona;
  QCheckBox* CheckBoxDoDiagram;
  QLabel* ShapeMaster;
  QLabel* LabelMasterInfo;
  QMenu* PopupMenuNet;
  QAction* pmAskRtrTable;
  QAction* pmDoDiagram;
  QMenu* mShowLevel;
  std::array<QAction*, 4> mLevelModes{};
  QAction* mLevelLine2;
  QAction* mFonLevel;
  QAction* mErrorCRC;
  QAction* mUseColor;
  QAction* mPacketsServer;
  QAction* pmServerStartStop;
  QAction* mSearch;
  QAction* mAutoRead;
  QAction* pmToFilter;
  QAction* pmToText;
  QAction* pmToExcel;
  QAction* pmMicrosoftEcxel;
  TGpnEGridDelegate* GridPainter;
  QLabel* LabelInRx;
  QLabel* LabelInTx;
  QProgressBar* ProgressBarInRx;
  QProgressBar* ProgressBarInTx;
  QWidget* Panel1;
  QToolButton* SpeedButtonClose = nullptr;
  QLabel* LabelPacketCounter;
  QCheckBox* CheckBoxFilter;
  QLineEdit* EditFilter1;
  QLineEdit* EditFilter2;
  QWidget* PanelErrorCRC;
  QLabel* LabelErrorCRC;
  QTabWidget* PageControl1;
  QWidget* TabSheetState;
  QWidget* TabSheetPackets;
  QWidget* TabSheetTdve;
  QWidget* TabSheetFnvPk;
  QWidget* TabSheetSend;
  QWidget* TabSheetNet;
  TTdveSetupPage* TdveSetupPage;
  TFnvPkPage* FnvPkPage;
  QTableWidget* StringGrid1;
  QWidget* PanelTasks;
  QWidget* PanelDevice;
  QWidget* PanelGraph;
  TFrameGraph* Graph;
  std::array<QLabel*, 4> StatusBar1{};
  std::array<QLabel*, 8> StateBits{};
  QTimer* Timer1;
  QTimer* Timer2;

 protected:
  void done(int result) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildForm();
  void BuildMenus();
  void FormCreate();
  void FormClose();
  // The packet viewer's command buttons reach the queue through this
  // (viewer_command_host.cpp).
  void InstallViewerCommands();
  void InstallCounters();
  void InstallMasters(QBoxLayout* panel);
  void InstallKeyFobs();
  void InstallCharger();
  void InstallRadioPos();
  void InstallGdu();
  void SetPageVisible(QWidget* page, bool visible);
  // A retransmitter set-up edited in a dialog, written through it (only
  // for a retransmitter address; retrans_setup_writes.cpp). The block is
  // read again just before the write (`reads`: EPROM address and count of
  // each read, each answered within 20 s by the retransmitter itself);
  // `build` makes the bytes written at `address` from what those reads
  // gave, so the write carries the retransmitter's present state with the
  // operator's changes over it. A read that fails writes nothing and says
  // so. One such write at a time: the next one's reads go out when the
  // previous write is done or has failed.
  struct RetransSetupWrite {
    radio::RETRANS_ADDR through;
    std::vector<std::pair<uint8_t, uint8_t>> reads;
    uint8_t address = 0;
    std::function<std::vector<uint8_t>(std::span<const uint8_t> read_now)> build;
    std::string text;
  };
  void QueueRetransSetupWrite(RetransSetupWrite write);
  void StartRetransSetupWrite();
  void SendRetransSetupStep();
  void RetransSetupStepDone(uint64_t serial, bool done, std::vector<uint8_t> data);
  // The read or the write of the write under way was deleted from the queue
  // before it ended (called by the queue once the task is out of it).
  void RetransSetupStepDropped(uint64_t serial);
  void WatchRetransSetupTask(radio::RF_TASK* task);
  void InstallDevicePanel();
  void InstallPeriodicPage();
  void InstallSendPages();
  void StoreSendPages();
  // The box that refuses a typed packet of more than `limit` bytes: it is
  // never cut to its first `limit` bytes.
  static void RefuseLongPacket(size_t limit);
  void InstallTaskPanelButtons();
  void ShowPeriodicRunning(bool running);
  void SetCarrierFrequency(double mhz, const std::string& done);
  // A press on a client tile pops up its menu; true when it was one.
  bool DevicePanelMouseDown(QObject* watched);
  void ShowDeviceTiles();
  void ShowRow(int row);
  // Opens the packet of a grid row in a packet viewer (nothing for an empty row).
  void ViewPacketAtRow(int row);
  void ReadFilter();
  bool IsMainReceiver(int receiver) const;
  QAction* AddCheck(QMenu* menu, const char* name, const char* caption, bool checked);
  // "Выбор ретранслятора" preset with `current`: the address as left on OK
  // (not enabled when "Послать через ретранслятор" is clear: directly),
  // nothing on cancel.
  std::optional<radio::RETRANS_ADDR> ChooseRetransmitter(const radio::RETRANS_ADDR& current);
  // The same for a command addressed to a retransmitter: an OK with no
  // retransmitter named is no choice, and nothing is sent.
  std::optional<radio::RETRANS_ADDR> ChooseTargetRetransmitter(const radio::RETRANS_ADDR& current);

  radio::TdveWorkbench bench_;
  int site_index_;
  TFastIniFile* ini_;
  std::string program_folder_;
  std::string data_folder_;
  radio::WorkbenchSettings settings_;
  RECEIVED_PACKETS ring_;
  radio::TTDVE_LIST heard_;
  radio::RadioSendPath send_path_;
  radio::RadioTaskQueue tasks_;
  radio::RadioReceivePath receive_;
  radio::RadioTaskAnswers answers_{tasks_, send_path_};
  radio::RadioProgrammer programmer_{tasks_, [this](const TTDVE& route, std::span<uint8_t> packet, uint8_t length,
                                                    const radio::RETRANS_ADDR& retrans) {
                                       return send_path_.SendPacket(route, packet, length, retrans);
                                     }};
  std::unique_ptr<radio::ReceiverHost> receivers_;
  std::vector<radio::DeviceTile> device_tiles_;
  int client_tile_ = -1;
  radio::TdveSender* setup_paused_ = nullptr;
  radio::RetransNetwork net_;
  // The retransmitter set-up writes waiting, the one running (its reads so
  // far, its step, and the serial that tells its tasks' ends from those of
  // a write given up).
  std::deque<RetransSetupWrite> retrans_writes_;
  std::optional<RetransSetupWrite> retrans_write_;
  std::vector<uint8_t> retrans_write_read_;
  size_t retrans_write_step_ = 0;
  uint64_t retrans_write_serial_ = 0;
  std::unique_ptr<TFastIniFile> fnvpk_profiles_;
  size_t net_asked_ = 0;
  std::unique_ptr<radio_server_ui::WorkbenchServer> server_;
  radio_viewer_ui::ViewerCommandHost viewer_commands_;
  std::unique_ptr<radio_counters::CounterWorkbench> counters_host_;
  TGpnEMasters* masters_ = nullptr;
  std::unique_ptr<radio_fobs::KeyFobWorkbench> key_fobs_host_;
  std::unique_ptr<radionet_positions::PositionsWorkbench> positions_host_;
  std::shared_ptr<gas_ui::GduWindowHost> gdu_host_;
  std::unique_ptr<SERIAL_LOG> log_;
  std::string packets_path_;
  bool closed_ = false;
  bool shown_ = false;
  bool tiles_pending_ = false;
  int status_countdown_ = 0;
  bool dragging_line_ = false;
  uint8_t last_state_ = 0;
  int level_mode_ = 0;
  unsigned blink_ = 0;
  radio::NoiseRequestTicks noise_ticks_;
  radio::AutoReadCycle auto_read_;
};

// The workbench while it is open, else null.
extern TGpnE* GpnE;

namespace radio_ui {
// Opens the workbench modally on `line_address` of the current connection,
// with `owner` as owner; the modal result.
int ShowTdveWorkbench(QWidget* owner, int32_t site_index, uint8_t line_address);
}  // namespace radio_ui
