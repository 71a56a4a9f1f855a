#pragma once
// A small line chart for the detectors' channels: a fixed vertical range,
// series of points each with an optional label drawn above it, a legend,
// and a 3-D view that draws every series as a ribbon set back by its depth.

#include <QColor>
#include <QString>
#include <QWidget>

#include <deque>
#include <vector>

#include "lines/egz_test.h"

namespace lines {

class LevelChart : public QWidget {
 public:
  explicit LevelChart(QWidget* parent);

  void SetRange(double minimum, double maximum);
  // Series `index` (made on first use) with its name, colour and points.
  void SetSeries(int index, const QString& name, const QColor& colour, const std::deque<ChartPoint>& points,
                 bool labelled);
  void Set3D(bool on);
  bool Is3D() const { return three_d_; }
  int SeriesCount() const { return static_cast<int>(series_.size()); }
  const std::deque<ChartPoint>& Points(int index) const { return series_[index].points; }
  QString SeriesName(int index) const { return series_[index].name; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Series {
    QString name;
    QColor colour;
    std::deque<ChartPoint> points;
    bool labelled = false;
  };
  std::vector<Series> series_;
  double minimum_ = 0;
  double maximum_ = 260;
  bool three_d_ = false;
};

}  // namespace lines
