#pragma once
// The common look of the chart frames: a time chart (late_charts.h) with a
// vertical background gradient (start colour at the bottom, end colour at
// the top) and a bottom axis of date-times titled "Время".

#include <QList>
#include <QPointF>
#include <QString>

#include <cstdint>

#include "foundation/ui/late_charts.h"

class QWidget;

struct TChartGradient {
  bool Visible = true;
  uint32_t StartColor = 0xFFFFFF;  // bottom
  uint32_t EndColor = 0xFFD7AE;    // top
};

namespace foundation {

// A chart with the default gradient, its widget named `name`.
TimeChart* MakeChartView(QWidget* parent, const char* name);
void ApplyChartGradient(TimeChart* chart, const TChartGradient& gradient);
// A date-time value (days since 1899-12-30, local time) as the milliseconds
// since the epoch that the charts keep on their date-time axis.
double DateTimeToMsecs(double date_time);
// The axis range over [first, last] milliseconds; a minute from now when the
// series is empty, a second around a single point.
void SetTimeRange(TimeChart* chart, double first, double last);
// Index of the point nearest to `point` along the time axis; -1 for no points.
int NearestPoint(const QList<QPointF>& points, const QPointF& point);
// Short Russian month name of 1..12 as the dates of the value labels show it.
QString ShortMonthName(int month);

}  // namespace foundation
