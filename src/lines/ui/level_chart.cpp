/*
 * Paints a legend, a scale and a set of lines over a fixed vertical range. The setters store their
 * values and call update(), so the drawing happens later, in paintEvent, from the stored copies.
 * There the points are first turned into flat pixel lines, which DrawDepthSeries then draws with
 * the depth chosen; the point labels come last, on top.
 */
#include "lines/ui/level_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <vector>

#include "foundation/ui/depth_series.h"

namespace lines {

LevelChart::LevelChart(QWidget* parent) : QWidget(parent) {
  setMinimumSize(360, 220);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

void LevelChart::SetRange(double minimum, double maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  update();
}

// Grows the list as needed: index 2 on an empty chart makes three series, the first two blank. The
// index must not be negative. The points replace the earlier ones and are not appended.
void LevelChart::SetSeries(int index, const QString& name, const QColor& colour, const std::deque<ChartPoint>& points,
                           bool labelled) {
  if (index >= static_cast<int>(series_.size())) series_.resize(static_cast<size_t>(index) + 1);
  Series& s = series_[static_cast<size_t>(index)];
  s.name = name;
  s.colour = colour;
  s.points = points;
  s.labelled = labelled;
  update();
}

void LevelChart::Set3D(bool on) {
  three_d_ = on;
  update();
}

void LevelChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int depth = three_d_ ? 8 : 0;
  const int count = static_cast<int>(series_.size());
  // Each series takes 8 pixels of depth in 3-D, so the plot shrinks to leave room: with a width of
  // 360 and three series it is 360 - 50 - 24 = 286 wide.
  const QRectF plot(40, 22, width() - 50 - depth * count, height() - 40 - depth * count);
  painter.setPen(Qt::gray);
  painter.drawRect(plot);
  const double span = maximum_ - minimum_;
  // Values outside the range are drawn on its edge: with 0..260, 130 falls halfway up and 300 on
  // the top line. The minimum must be below the maximum, since the span is a divisor.
  auto y_of = [&](double v) { return plot.bottom() - (std::clamp(v, minimum_, maximum_) - minimum_) / span * plot.height(); };
  for (int k = 0; k <= 4; ++k) {
    const double v = minimum_ + span * k / 4;
    painter.drawText(QRectF(0, y_of(v) - 8, 36, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
  }
  // The legend.
  double legend_x = plot.left();
  for (const Series& s : series_) {
    painter.fillRect(QRectF(legend_x, 4, 12, 10), s.colour);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(legend_x + 16, 14), s.name);
    legend_x += 24 + painter.fontMetrics().horizontalAdvance(s.name);
  }
  // The series as the flat chart places them; in 3-D each is set back by
  // its place, the back ones drawn first.
  std::vector<foundation::DepthSeries> lines(series_.size());
  for (size_t i = 0; i < series_.size(); ++i) {
    const Series& s = series_[i];
    lines[i].colour = s.colour;
    // One point makes no line. The entry stays empty but keeps its place, because the index also
    // sets the depth.
    if (s.points.size() < 2) continue;
    const double x0 = s.points.front().x;
    // The points must come in order of x, as the first and last give the span. The floor of 1
    // avoids dividing by zero when they are equal.
    const double x_span = std::max(1.0, s.points.back().x - x0);
    for (const ChartPoint& p : s.points)
      lines[i].line << QPointF(plot.left() + (p.x - x0) / x_span * plot.width(), y_of(p.y));
  }
  foundation::DrawDepthSeries(painter, lines, depth);
  painter.setPen(Qt::black);
  for (int i = count - 1; i >= 0; --i) {
    const Series& s = series_[static_cast<size_t>(i)];
    if (s.points.size() < 2 || !s.labelled) continue;
    const QPointF shift = foundation::DepthShift(i, depth);
    // Each point gave one line vertex, so k finds the label's place in both.
    for (size_t k = 0; k < s.points.size(); ++k)
      if (!s.points[k].label.empty())
        painter.drawText(lines[static_cast<size_t>(i)].line[static_cast<int>(k)] + shift + QPointF(-6, -4),
                         QString::fromStdString(s.points[k].label));
  }
}

}  // namespace lines
