#pragma once
// The chart panel of the talk-unit window: the fill of the unit's buffer
// while a sound file streams to it (the request bytes the unit sends, 0 to
// 256, against time), with its play, stop, clear and close buttons.

#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>

#include "intercom/talk_playback.h"

class QLabel;
class QLineEdit;
class QToolButton;

class VtiChartView final : public QWidget {
 public:
  explicit VtiChartView(QWidget* parent);
  std::deque<intercom::VtiChartSample> points;
  // The value and time of a clicked point, above the mouse; any move over
  // the chart hides it.
  QLabel* LabelChartInfo = nullptr;
  // Where point i is drawn.
  QPointF PointAt(size_t i) const;
  // A click at `mouse`: the point drawn there (within 5 pixels) is named.
  void ShowPointInfo(const QPoint& mouse);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
};

class VtiPlaybackChart final : public QWidget {
 public:
  explicit VtiPlaybackChart(QWidget* parent);

  // Deletes the points and takes the length from the field (500 below 10).
  void ClearChart();
  // Takes the waiting samples (the window's 200 ms timer while shown).
  void AddSamples(const std::vector<intercom::VtiChartSample>& samples);

  std::function<void()> OnPlay;
  std::function<void()> OnStop;
  size_t ChartLength = 500;
  QLabel* PanelPlayFileName = nullptr;
  QToolButton *SpeedButtonPlayChart = nullptr, *SpeedButtonStioChart = nullptr, *SpeedButtonCut = nullptr,
              *SpeedButtonCloseChart = nullptr;
  QLineEdit* EditChartLen = nullptr;
  VtiChartView* Chart1 = nullptr;
};
