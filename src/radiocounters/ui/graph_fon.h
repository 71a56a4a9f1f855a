#pragma once
// TGraphFon: the level graph window. It draws reception levels in dB over
// time, each point the level byte's own value or the mean of the last n
// level bytes converted after averaging; the last value is also shown as
// text. Its opener sets the averaging length, the meter filter (24-bit
// BLOCK_ID value, 0 = all), the axis title, the background colour and the
// information line. When it closes it posts message 1039 (wParam: itself)
// to its owner, unless it is the noise-floor chart that the workbench
// shares through GraphFon: that one only empties the pointer.

#include <QPointF>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "radio/counters/counter_packet_store.h"

class QLabel;
class QTimer;

class TGraphFon final : public QWidget {
 public:
  explicit TGraphFon(QWidget* owner);
  ~TGraphFon() override;

  // Set by the opener before the first point.
  void SetAveraging(int n) { averager_ = radio_counters::LevelAverager(n); }
  int Averaging() const { return averager_.length(); }
  uint32_t Filter = 0;
  uint32_t GradientStart = 0x80FFFF;  // 0x00BBGGRR: light yellow to white
  QString AxisTitle;

  // A noise-floor value already in dB, at the current time.
  void AddNoiseLevel(float db);
  void AddLevelAt(uint8_t level, double time);
  void AddLevelNow(uint8_t level);
  void ShowInfo(const QString& text);
  // Fixes the level axis to min..max (automatic scaling off), as the LoRa
  // window does with -165..0; without it the axis follows the points.
  void SetVerticalRange(double min, double max);
  bool FixedRange() const { return fixed_range_; }
  // What the axes show now: the level range (an owner's fixed range, else
  // down to -100 dB at least and up to the highest point), and the time
  // labels "dd.MM.yy hh:mm" of the first and last points under the
  // title "Время".
  struct Axes {
    double low = 0, high = 0;
    QString first_time, last_time;
  };
  std::optional<Axes> ShownAxes() const;
  static QString TimeAxisText(double days);
  double RangeMin() const { return range_min_; }
  double RangeMax() const { return range_max_; }

  struct Point {
    double time;
    double db;
  };
  const std::vector<Point>& Points() const { return points_; }

  // The operator's zoom: a rectangle dragged down and to the right shows
  // that part of the chart, one dragged to the left shows everything again;
  // the chart moves there in kZoomSteps steps (animated zoom). While zoomed
  // new points do not move the view.
  static constexpr int kZoomSteps = 8;
  bool Zoomed() const { return zoom_.has_value() || (ZoomAnimating() && zoom_end_.has_value()); }
  bool ZoomAnimating() const { return zoom_step_ < kZoomSteps; }
  void ZoomToRect(const QRect& pixels);
  void UnZoom();

  // A click on a point shows its level, day and time beside it (kept
  // inside the window); moving the mouse over the chart hides it again.
  void ClickAt(const QPoint& at);
  // Where point i is drawn in the chart (empty without points).
  std::optional<QPointF> PointPosition(size_t i) const;

  QLabel* LabelValue;
  QLabel* LabelInfo;
  QLabel* LabelPoint;
  QWidget* Chart;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PaintChart();
  // The level in LabelValue, in the chart's top right corner.
  void ShowValue(double db);
  void PlaceValue();
  struct Frame {
    int left, top, right, bottom;
    double low, high, t0, t1;
  };
  std::optional<Frame> ChartFrame() const;
  // The time and level ranges shown: everything, the zoomed part, or a step
  // between them while the zoom moves.
  struct View {
    double t0, t1, low, high;
  };
  std::optional<Axes> FullAxes() const;
  std::optional<View> FullView() const;
  std::optional<View> CurrentView() const;
  void StartZoom(const std::optional<View>& end);
  void ZoomTick();
  std::optional<View> zoom_;
  View zoom_from_{}, zoom_to_{};
  std::optional<View> zoom_end_;
  int zoom_step_ = kZoomSteps;
  QTimer* zoom_timer_ = nullptr;
  std::optional<QPoint> drag_start_;
  QRect drag_rect_;

  radio_counters::LevelAverager averager_;
  std::vector<Point> points_;
  bool fixed_range_ = false;
  double range_min_ = 0, range_max_ = 0;
};

// The noise-floor chart of the radio workbench while it is open, else null.
extern TGraphFon* GraphFon;
