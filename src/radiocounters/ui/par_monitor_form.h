#pragma once
// "Монитор параметров": follows one radio meter. Every packet of the meter
// becomes a grid row (date, time, level and the meter's values), appended
// to the autosave file "Monitor <block>.csv" of the data folder while
// autosave is on; up to two columns are drawn as time graphs beside the
// grid. The workbench opens one per tile command and feeds it the meter's
// stored packets, then every received one.

#include <QWidget>

#include <cstdint>
#include <string>

#include "radio/counters/par_monitor.h"
#include "radio/received_packet.h"

class QAction;
class QLabel;
class QMenu;
class QTableWidget;
class TFastIniFile;

namespace foundation {
class TimeChart;
}

class TParMonitor final : public QWidget {
 public:
  // `ini`: the settings file (ParamsIni when null); `folder`: where the
  // autosave file lies (the data folder when empty).
  TParMonitor(QWidget* owner, uint8_t kind, uint32_t block, TFastIniFile* ini = nullptr,
              const std::string& folder = std::string());
  ~TParMonitor() override;

  // A packet received at `time` (TDateTime); others than the block's and
  // the meter packets are ignored.
  void AddPacket(const BUFFER_PACKET& packet, double time);
  std::string MonitorFileName() const { return rows_.FileName(); }
  std::string MonitorFilePath() const { return folder_ + rows_.FileName(); }
  const radio_counters::ParMonitorRows& Rows() const { return rows_; }
  // A click on the title of grid column `column`: it joins or leaves the
  // graphs.
  void ToggleGraphColumn(int column);
  void pmDelClick();
  void pmDelMonFileClick();
  int GraphColumn(int i) const { return graph_columns_[i]; }
  // A click on point `point` of graph `series` at (x, y) of the chart: its
  // value, day, month and time in LabelInfo by the click.
  void ChartClickSeries(int series, int point, int x, int y);

  QTableWidget* StringGrid1;
  QLabel* StatusBar1[3] = {};
  QWidget* PanelChart;
  foundation::TimeChart* Chart = nullptr;
  QLabel* Label0;
  QLabel* Label1;
  QLabel* LabelInfo;
  QMenu* PopupMenu1;
  QAction* pmShowNew;
  QAction* pmUseColoring;
  QAction* pmOnTop;
  QAction* pmAutoSave;
  QAction* pmDelMonFile;
  QAction* pmDel;
  QAction* pmTemp05;
  QAction* pmAutoSize;
  QAction* pmShowGraph;
  QAction* pmMicrosoftExcell;
  QAction* pmText;
  QAction* pmCSV;
  // The chart's menu: the graph colours, the background gradient and the
  // chart as a picture in a file or on the clipboard.
  QMenu* PopupMenuChart;
  QAction* pmColor1;
  QAction* pmColor2;
  QAction* pmGradient;
  QAction* pmColorUp;
  QAction* pmColorDown;
  QAction* pmExport;
  QMenu* pmCopy;
  QAction* pmCopyBMP;
  QAction* pmCopyWMF;
  QAction* pmCopyEMF;
  // Saves the chart as a picture in the file the save dialog names; false
  // when cancelled or not written (a box tells why).
  bool pmExportClick();
  void pmColor1Click() { EditGraphColor(0); }
  void pmColor2Click() { EditGraphColor(1); }
  void pmGradientClick();
  void pmColorUpClick();
  void pmColorDownClick();
  uint32_t GraphColor(int i) const { return graph_colors_[i]; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // The grid is fitted again at every size.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowTitles();
  void WriteGrid();
  void Repaint();
  void RebuildChart();
  // The columns 3..9 as wide as their widest texts, the grid as wide as its
  // columns, every row as high as the tallest title.
  void FormResize();
  void EditGraphColor(int graph);

  radio_counters::ParMonitorRows rows_;
  TFastIniFile* ini_;
  std::string folder_;
  int graph_columns_[2] = {0, 0};
  uint32_t graph_colors_[2] = {0x0000FF, 0xFF0000};
  int last_title_column_ = 0;
  // The chart background: start colour at the bottom, end colour at the top.
  uint32_t start_color_ = 0xFFFFFF;
  uint32_t end_color_ = 0xFF8000;
};

// The monitor created last while it exists, else null.
extern TParMonitor* ParMonitor;
