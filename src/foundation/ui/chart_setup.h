#pragma once
// The common look of the chart frames on Qt Charts: a chart view without
// legend, with a vertical background gradient (start colour at the bottom,
// end colour at the top), and a bottom axis of date-times titled "Время".

#include <QString>

#include <cstdint>
#include <functional>

class QChart;
class QChartView;
class QColor;
class QDateTimeAxis;
class QLineSeries;
class QPointF;
class QWidget;

struct TChartGradient {
  bool Visible = true;
  uint32_t StartColor = 0xFFFFFF;  // bottom
  uint32_t EndColor = 0xFFD7AE;    // top
};

namespace foundation {

QChartView* MakeChartView(QWidget* parent, const char* name);
void ApplyChartGradient(QChart* chart, const TChartGradient& gradient);
QDateTimeAxis* AddTimeAxis(QChart* chart, const QString& format, const QColor& title_color);
// A date-time value (days since 1899-12-30, local time) as the milliseconds
// since the epoch that Qt Charts keeps on a date-time axis.
double DateTimeToMsecs(double date_time);
// The axis range over [first, last] milliseconds; a minute from now when the
// series is empty, a second around a single point.
void SetTimeRange(QDateTimeAxis* axis, double first, double last);
// Index of the point of the series nearest to `point`; -1 for no points.
int NearestPoint(const QLineSeries* series, const QPointF& point);
// Calls `handler` on every mouse move over the chart view.
void OnChartMouseMove(QChartView* view, std::function<void()> handler);
// Short Russian month name of 1..12 as the dates of the value labels show it.
QString ShortMonthName(int month);

}  // namespace foundation
