#pragma once
// "ТДВ-Э  (Этажный)": the workbench of one TDV-E floor radio block on the
// current controller's line. It identifies the block, keeps its settings,
// owns the send path and the task queue of the radio commands, starts its
// receivers through the receiver seam and opens the lists and dialogs of
// the radio commands. Shown modally for a line address; while it exists the
// program-wide GpnE points to it.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "radio/viewer/ui/view_packet_form.h"
#include "radio/bench/receiver_host.h"
#include "radio/bench/tdve_workbench.h"
#include "radio/bench/workbench_settings.h"
#include "radio/levels.h"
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
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QWidget;
class SERIAL_LOG;
class TFastIniFile;
class TZVDConnection;

namespace radio_server_ui {
class WorkbenchServer;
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

  // Handlers.
  void mTdveListClick();
  void mPasswordClick();
  void pmNaladchikClick();
  void pmPassFTPClick();
  void mPeriodClick();
  void mRtrAskRadioClick();
  void mOprosTdveClick();
  void mShowSendClick();
  void mSaveToFileClick();
  void mOpenFileClick();
  void mStatRFClick();
  void mSGClearClick();
  void ShowTdveState(uint8_t state);
  // Replays stored packets through the receive path; they never transmit.
  void ReplayPackets(const std::string& path);
  void FormResize();
  // The 100 ms tick.
  void Timer1Timer();

  QMenuBar* MainMenu1;
  QMenu* mFile;
  QMenu* mView;
  QMenu* mSettings;
  QMenu* mRun;
  QMenu* mJournal;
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
  QWidget* Panel1;
  QPushButton* SpeedButtonClose;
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
  QTableWidget* StringGrid1;
  QWidget* PanelTasks;
  QWidget* PanelDevice;
  QWidget* PanelGraph;
  std::array<QLabel*, 4> StatusBar1{};
  std::array<QLabel*, 8> StateBits{};
  QTimer* Timer1;
  QTimer* Timer2;

 protected:
  void done(int result) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildForm();
  void BuildMenus();
  void FormCreate();
  void FormClose();
  // The packet viewer's command buttons reach the queue through this
  // (viewer_command_host.cpp).
  void InstallViewerCommands();
  void SetPageVisible(QWidget* page, bool visible);
  void ShowRow(int row);
  // Opens the packet of a grid row in a packet viewer (nothing for an empty row).
  void ViewPacketAtRow(int row);
  void ReadFilter();
  void StartListPolling();
  QAction* AddCheck(QMenu* menu, const char* name, const char* caption, bool checked);
  std::optional<radio::RETRANS_ADDR> ChooseRetransmitter(const radio::RETRANS_ADDR& current);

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
  std::unique_ptr<radio::ReceiverHost> receivers_;
  std::unique_ptr<radio_server_ui::WorkbenchServer> server_;
  radio_viewer_ui::ViewerCommandHost viewer_commands_;
  std::string access_kept_;
  std::unique_ptr<SERIAL_LOG> log_;
  std::string packets_path_;
  bool closed_ = false;
};

// The workbench while it is open, else null.
extern TGpnE* GpnE;

namespace radio_ui {
// Opens the workbench modally on `line_address` of the current connection,
// with `owner` as owner; the modal result.
int ShowTdveWorkbench(QWidget* owner, int32_t site_index, uint8_t line_address);
}  // namespace radio_ui
