/*
 * Sets up a time chart's background and axis and turns stored day numbers into the milliseconds
 * its axis uses. A series goes through DateTimeToMsecs first, and its end values then go to
 * SetTimeRange. NearestPoint works on the same milliseconds.
 */
#include "foundation/ui/chart_setup.h"

#include <QDateTime>

#include <cmath>
#include <limits>

#include "foundation/ui/gradients.h"

foundation::TimeChart* foundation::MakeChartView(QWidget* parent, const char* name) {
  TimeChart* chart = MakeTimeChart(parent, name);
  ApplyChartGradient(chart, TChartGradient{});
  return chart;
}

void foundation::ApplyChartGradient(TimeChart* chart, const TChartGradient& gradient) {
  chart->SetBackground(gradient.Visible, foundation::WinColor(gradient.StartColor),
                       foundation::WinColor(gradient.EndColor));
}

double foundation::DateTimeToMsecs(double date_time) {
  // NaN and infinity become 0, the epoch itself, because the casts below need a finite number.
  if (!std::isfinite(date_time)) return 0;
  // Whole days and the fraction of a day are converted apart: 2.5 gives 2 days and 43200000 ms,
  // which is 1 January 1900, 12:00 local time.
  const double days = std::floor(date_time);
  const qint64 ms = static_cast<qint64>(std::llround((date_time - days) * 86400000.0));
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
  return static_cast<double>(QDateTime(date, QTime(0, 0)).addMSecs(ms).toMSecsSinceEpoch());
}

void foundation::SetTimeRange(TimeChart* chart, double first, double last) {
  if (!std::isfinite(first) || !std::isfinite(last) || first > last) {
    const QDateTime now = QDateTime::currentDateTime();
    chart->SetTimeRange(static_cast<double>(now.toMSecsSinceEpoch()),
                        static_cast<double>(now.addSecs(60).toMSecsSinceEpoch()));
    return;
  }
  // A range of no width is opened on both sides: a single point at 5000 gives 4000 to 6000.
  if (first == last) first -= 1000, last += 1000;
  chart->SetTimeRange(first, last);
}

int foundation::NearestPoint(const QList<QPointF>& points, const QPointF& point) {
  int best = -1;
  double best_distance = std::numeric_limits<double>::infinity();
  for (int i = 0; i < points.size(); ++i) {
    const double d = std::fabs(points[i].x() - point.x());
    // The strict comparison keeps the lower index when two points are equally far, and a NaN
    // distance never wins.
    if (d < best_distance) best_distance = d, best = i;
  }
  return best;
}

QString foundation::ShortMonthName(int month) {
  static const char* kNames[12] = {"янв", "февр", "мар", "апр", "мая", "июня",
                                   "июля", "авг", "сент", "окт", "нояб", "дек"};
  if (month < 1 || month > 12) return {};
  return QString::fromUtf8(kNames[month - 1]);
}
