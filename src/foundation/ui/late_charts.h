#pragma once
// Time charts come from the program's module of late charts
// (ormix_late_charts.so, beside the program), opened when the first chart
// is made, so the program starts without Qt Charts and Qt Svg. The rest of
// the program includes neither library's headers: windows draw their
// charts through the interface below, which the module implements.
//
// A chart has a date-time bottom axis (milliseconds since the epoch, as
// DateTimeToMsecs gives them) titled "Время", a value axis on the left, a
// legend hidden until asked for, and line series numbered in the order
// they were added.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace foundation {

struct ChartPen {
  QColor color = Qt::black;
  int width = 1;
  Qt::PenStyle style = Qt::SolidLine;
};

// The object is its widget: deleting the widget (or its owner) deletes it.
class TimeChart {
 public:
  virtual ~TimeChart() = default;

  virtual QWidget* Widget() = 0;

  // Look.
  virtual void SetTitle(const QString& text, int pixel_size) = 0;
  virtual QString Title() const = 0;
  // A vertical gradient from `bottom` to `top`, or plain white.
  virtual void SetBackground(bool gradient, const QColor& bottom, const QColor& top) = 0;
  virtual void SetAnimated(bool animated) = 0;

  // Axes.
  virtual void SetTimeAxis(const QString& format, const QColor& title_color) = 0;
  virtual QString TimeFormat() const = 0;
  // The bottom axis's title ("Время" unless set; a chart whose bottom axis
  // carries another quantity renames it). A chart without the module keeps
  // no axis and ignores it.
  virtual void SetTimeTitle(const QString& title) { (void)title; }
  virtual void SetTimeRange(double first_msecs, double last_msecs) = 0;
  // The time range shown now (after the operator's zoom or scroll).
  virtual void TimeRange(double* first_msecs, double* last_msecs) const = 0;
  // A label format of the value axis ("%.3f"; empty: the axis's own).
  virtual void SetValueAxis(const QString& title, bool title_visible, const QString& label_format) = 0;
  virtual void SetValueTitle(const QString& title) = 0;
  virtual void SetValueRange(double lo, double hi) = 0;
  virtual void SetValueMin(double lo) = 0;
  virtual void SetValueMax(double hi) = 0;
  virtual double ValueMin() const = 0;
  virtual double ValueMax() const = 0;
  // True while the operator's zoom is in force.
  virtual bool Zoomed() const = 0;
  // The plot area in the widget's coordinates.
  virtual QRectF PlotArea() const = 0;

  // Series, numbered 0.. in the order they were added.
  virtual int AddSeries(const QString& name, const ChartPen& pen) = 0;
  virtual void RemoveSeries(int series) = 0;
  virtual int SeriesCount() const = 0;
  virtual void SetSeriesPen(int series, const ChartPen& pen) = 0;
  virtual ChartPen SeriesPen(int series) const = 0;
  // Points drawn as markers of `size` pixels (0: no markers).
  virtual void SetSeriesMarkers(int series, double size) = 0;
  // Markers filled with `fill` inside an outline in the series' colour (an
  // invalid colour: filled with the series' colour, as at first). A chart
  // without the module keeps no markers and ignores it.
  virtual void SetSeriesMarkerFill(int series, const QColor& fill) {
    (void)series;
    (void)fill;
  }
  virtual void SetSeriesVisible(int series, bool visible) = 0;
  virtual bool SeriesVisible(int series) const = 0;
  // The values written beside the points of a series, hidden at first.
  virtual void SetPointLabelsVisible(int series, bool visible) = 0;
  virtual bool PointLabelsVisible(int series) const = 0;
  // The legend of the series' names and pens, hidden at first.
  virtual void SetLegendVisible(bool visible) = 0;
  virtual bool LegendVisible() const = 0;
  virtual void Append(int series, double x, double y) = 0;
  virtual void Replace(int series, const QList<QPointF>& points) = 0;
  virtual void Clear(int series) = 0;
  virtual QList<QPointF> Points(int series) const = 0;
  // The marker of one point in its own colour, or hidden; ClearPointStyles
  // returns all markers to the series' look.
  virtual void SetPointColor(int series, int point, const QColor& color) = 0;
  virtual void HidePointMarker(int series, int point) = 0;
  virtual void ClearPointStyles(int series) = 0;
  // The markers of points 0 .. colors.size() - 1 at once, each in its own
  // colour or hidden where the colour is invalid; the other points keep the
  // series' look. One call for thousands of points, where a call a point
  // costs the chart a pass over all of them each time.
  virtual void SetPointStyles(int series, const QList<QColor>& colors) = 0;
  // Where a value lies in the widget's coordinates.
  virtual QPointF MapToPosition(int series, const QPointF& value) const = 0;

  // Events.
  virtual void OnPointClicked(std::function<void(int series, const QPointF& value)> handler) = 0;
  virtual void OnMouseMove(std::function<void()> handler) = 0;
  virtual void OnPlotAreaChanged(std::function<void()> handler) = 0;
  virtual void OnTimeRangeChanged(std::function<void()> handler) = 0;

  // The widget with the labels lying on it drawn into an SVG document
  // (empty for a widget of no size).
  virtual QByteArray Svg() = 0;
};

// Signature of the module's function (C linkage, looked up by name).
using MakeTimeChartFunction = TimeChart* (*)(QWidget* parent, const char* name);

inline constexpr const char* kMakeTimeChartEntry = "ormix_make_time_chart";
inline constexpr const char* kLateChartsModule = "ormix_late_charts.so";

// Opens the module on the first call; true when it and its function are there.
bool LateChartsAvailable();
// Why the module could not be opened ("" when it could).
std::string LateChartsLoadError();

// A new chart owned by `parent`, its widget named `name`: the module's, or
// without the module one that keeps its series and says in its place why
// no chart can be drawn.
TimeChart* MakeTimeChart(QWidget* parent, const char* name);

}  // namespace foundation
