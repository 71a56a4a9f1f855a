#pragma once
// "Доступные счетчики": the radio counters window. One tile per meter heard
// through the radio block workbench, laid out in a grid of equal cells with
// a red frame around the selected one, the counts by family in the status
// bar and the packet log below the tiles with its history, packet files and
// level graphs. The workbench owns it: it hands every meter packet over
// through PushPacket (the window's own ring and message 1034) and is told
// through the seam when the window closes. While the window exists the
// program-wide Cnts points to it.

#include <QPixmap>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "radio/counters/counter_list.h"
#include "radio/counters/counter_workbench.h"
#include "radiocounters/ui/packet_list_window.h"
#include "radio/received_packet.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QScrollArea;
class QSplitter;
class QTableWidget;
class QTimer;
class TCntInfo;
class TFastIniFile;
class TFrameCnt;
class TGraphFon;

class TCnts final : public TPacketListWindow {
 public:
  // `owner`: the workbench window; `ini`: the settings file (ParamsIni when
  // null).
  TCnts(QWidget* owner, radio_counters::CounterWorkbench& bench, TFastIniFile* ini = nullptr);
  ~TCnts() override;

  // Message 1034 takes one packet out of the ring (PushPacket).
  void ProcessPacket(const BUFFER_PACKET& packet) override;

  TFrameCnt* FindCounter(uint32_t id) const;
  void MarkCounterHeard(uint32_t id);
  // No command for the block is left pending in the workbench's queue.
  void MarkCommandsEnded(uint32_t id);
  void ShapeToFrame(TFrameCnt* tile, bool show_info);
  void ShowCounterInfo(TFrameCnt* tile);
  int CounterCount() const { return static_cast<int>(Counters.size()); }
  TFrameCnt* GetCounter(int index) const;
  bool HasCounter(const TFrameCnt* tile) const;
  TFrameCnt* Selected = nullptr;

  void FormResize() override;
  void ShowLogPanel();
  void HideLogPanel();
  void ClearLog();
  // Writes log row `row` (from 1) for the packet received at `time`.
  void AddLogRow(int row, const BUFFER_PACKET& packet, double time);
  bool LogRowMatches(int row, const BUFFER_PACKET& packet, double time) const;
  uint32_t LogFilter() const { return log_filter_; }

  void ShowPacketHistory(uint32_t filter);
  void pmClearPacketsClick();
  void pmToFileClick();
  void pmFromFileClick();
  void StringGridLogDblClick(int row);
  void ShowLevelGraph(uint32_t filter, bool averaged);
  void RemoveGraph(QWidget* window);
  // Messages 1427, 1428 and 1434.
  void DeleteCounter(uint32_t id);
  void RenumberCounter(uint32_t old_id, uint32_t new_id);
  void ShowCounterMessage(uint32_t id);
  void pmOrderClick();
  void pmBigSizeClick();
  void Timer1Timer();

  // The counter table: created when missing, loaded with the tiles, and
  // shown when asked (message 1435 reloads it without showing).
  void ShowCounterTable(bool show);
  // The reports (kind 0 by numbers, 1 link quality; the full report to a
  // text or CSV file through `owner`'s dialog, or to a workbook).
  void WriteCounterReport(int kind);
  void FullReportToFile(QWidget* owner, bool csv);
  void FullReportToExcel();
  // The link-quality test of every tile's block (sending on).
  void ShowLinkTest();
  // The controller's version and connection texts of the full reports
  // (empty when not set).
  std::function<std::pair<std::string, std::string>()> ConnectionTexts;

  double StartTime = 0;
  std::vector<TFrameCnt*> Counters;
  std::vector<TGraphFon*> Graphs;

  QScrollArea* ScrollBox;
  QWidget* TileArea;
  QFrame* Shape1;
  std::array<QLabel*, 7> StatusBar1{};
  QWidget* StatusBar;
  QSplitter* SplitterLog;
  QWidget* PanelLog;
  QTableWidget* StringGridLog;
  QTimer* Timer1;
  QMenu* PopupMenu2;
  QAction* pmOrder;
  QAction* pmShowAllPackets;
  QAction* pmBigSize;
  QAction* pmOnTop;
  QAction* pmShowOnClick;
  QAction* pmShortCut;
  QAction* pmHideLog;
  QAction* pmClearPackets;
  QAction* pmShowAll;
  QAction* pmToFile;
  QAction* pmFromFile;
  QAction* pmGraph;
  QAction* pmFilterGraph;
  QAction* pmCntTable;
  QAction* pmReportCntId;
  QAction* pmQualityReport;
  QMenu* MicrosoftExcel1;
  QAction* toMicrosoftExcel;
  QAction* pmToText;
  QAction* pmToCSV;
  QAction* pmLinkTest;
  QMenu* pmExp;
  QAction* pmText;
  QAction* pmCvs;
  QAction* pmExcel;
  // The picture of a meter kind (the hidden ImageIrbasBig ... pictures).
  QPixmap KindPicture(uint8_t kind, bool large) const;

  // Set by tests: the time of the counters' records (TDateTime); the local
  // time when empty.
  std::function<double()> Now;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildForm();
  void BuildMenus();
  void FormCreate();
  void FormClose() override;
  QLabel* RingStatus() const override { return StatusBar1[6]; }
  TFrameCnt* AddFrame(radio_counters::MeterTile& data);
  TFrameCnt* FrameOf(const radio_counters::MeterTile* data) const;
  void RefreshTile(TFrameCnt* tile);
  void SetOnTop(bool on);
  void ErrorBox(const std::string& text);
  void FileErrorBox(const std::string& text, const std::string& file);
  double TimeNow() const;

  radio_counters::CounterWorkbench& bench_;
  TFastIniFile* ini_;
  radio_counters::CounterList list_;
  uint32_t log_filter_ = 0;
  int frame_count_ = 0;
  int log_height_ = 133;
  std::vector<QPixmap> pictures_;
};

// The counters window while it exists, else null.
extern TCnts* Cnts;
// The LOBUS access password entered with the tile commands (-1: not set),
// kept in the window's settings.
extern int32_t LobusPassword;

namespace radio_counters_ui {
// The workbench's "Окно счетчиков": the existing window shown, restored and
// brought to the front, or a new one owned by `owner` on `bench`.
TCnts* ShowCounters(QWidget* owner, radio_counters::CounterWorkbench& bench);
}  // namespace radio_counters_ui
