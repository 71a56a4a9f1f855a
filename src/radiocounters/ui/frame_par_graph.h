#pragma once
// TFrameParGraph: one chart on which each series shows one parameter of one
// radio block over time. Received packets are fed in; every series of the
// sending block whose parameter decodes gets a point. A coloured caption per
// series above the plot is the legend; clicking it offers to clear or delete
// the series. The services the frame needs (parameter titles, block texts,
// decoding a parameter from a packet) are handed in by the owner.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "radio/block_id.h"
#include "radio/received_packet.h"

class QAction;
class QLabel;
class QMenu;

namespace foundation {
class TimeChart;
}

struct GRAPH_INFO {
  BLOCK_ID Id;
  int32_t Parameter = 0;
  QLabel* Caption = nullptr;
};

struct TParGraphServices {
  // Title of a parameter by its number.
  std::function<std::string(int32_t)> CounterParamTitle;
  // Block identifier as text (year, "-", number when not given).
  std::function<std::string(BLOCK_ID)> BlockIdToText;
  // Value of a parameter in a received packet (its reception info included:
  // the level is one of the parameters); empty when it does not decode.
  std::function<std::optional<double>(const BUFFER_PACKET&, int32_t)> GetPacketParam;
};

namespace par_graph {
// Series colour of index i (palette of sixteen, by i mod 16).
uint32_t SeriesColor(int index);
// Caption text colour on a series colour: white when its red and green
// bytes are both at most 32 (blue not considered), black otherwise.
uint32_t CaptionTextColor(uint32_t series_color);
}  // namespace par_graph

class TFrameParGraph final : public QWidget {
 public:
  explicit TFrameParGraph(QWidget* owner, TParGraphServices services = {});
  ~TFrameParGraph() override;

  std::vector<std::unique_ptr<GRAPH_INFO>> Infos;
  int32_t SelectedIndex = -1;

  // Series i belongs to Infos[i].
  foundation::TimeChart* Chart = nullptr;
  QLabel* Info = nullptr;
  QLabel* LabelInfo = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* pmGradient = nullptr;
  QAction* pmColorUp = nullptr;
  QAction* pmColorDown = nullptr;
  QAction* pmExport = nullptr;
  QAction* pmBMP = nullptr;
  QAction* pmWMF = nullptr;
  QAction* EMF1 = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction* pmClear = nullptr;
  QAction* pmDel = nullptr;

  void AddSeries(uint32_t id, int32_t parameter);
  // Time as a date-time value; returns the number of series.
  int AddValue(const BUFFER_PACKET& packet, double time);
  int32_t CommonKind() const;

  void ChartClickSeries(int series_index, int point_index, int x, int y);
  void ChartMouseMove();
  void pmGradientClick();
  // The chart background: the gradient on or off and its two colours
  // (0x00BBGGRR, the lower one first), as a window's settings keep them.
  void SetGradient(bool on, uint32_t start, uint32_t end);
  uint32_t GradientStart() const { return gradient_start_; }
  uint32_t GradientEnd() const { return gradient_end_; }
  void pmColorUpClick();
  void pmColorDownClick();
  void pmClearClick();
  void pmDelClick();
  void LabelClick(QLabel* caption);

 private:
  void LayoutCaptions();
  void Rescale();
  void EditGradientColor(uint32_t& field);

  TParGraphServices services_;
  uint32_t gradient_start_ = 0xFFFFFF;
  uint32_t gradient_end_ = 0xFFD7AE;
};
