/*
 * Hands out time charts from a module opened at run time, or a plain substitute when it cannot be
 * opened. MakeTimeChart asks LateChartsAvailable to load the library, which binds the module's
 * entry point into a shared function pointer, and then calls through that pointer. If loading
 * fails, it logs the reason and builds a PlainTimeChart, which stores series, ranges and
 * visibility flags so that callers read back what they set, but paints only a message.
 */
#include "foundation/ui/late_charts.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "foundation/message_log.h"
#include "platform/late_library.h"

namespace foundation {
namespace {

// The one slot for the module's function: ChartsLibrary binds it and MakeTimeChart calls through
// it. It starts null, so call it only after LateChartsAvailable() has returned true.
MakeTimeChartFunction& MakeChartFunction() {
  static MakeTimeChartFunction make = nullptr;
  return make;
}

// Beside the program (build folder and install alike); test programs, which
// run from folders of their own, find it where the build puts it.
sys::LateLibrary& ChartsLibrary() {
  // Built on the first call and kept, so all charts share one opened module and one load error.
  static sys::LateLibrary library(sys::ProgramModuleFiles(kLateChartsModule, ORMIX_LATE_MODULE_FOLDER),
                                  [](sys::LateLibrary& l) { return l.Bind(kMakeTimeChartEntry, MakeChartFunction()); });
  return library;
}

// Without the module: the series and axes are kept, so the windows work the
// same, and the widget says why nothing is drawn.
class PlainTimeChart final : public QWidget, public TimeChart {
 public:
  PlainTimeChart(QWidget* parent, QString reason) : QWidget(parent), reason_(std::move(reason)) {}

  // The chart and its widget are one object, so deleting the widget or its parent also ends the
  // chart.
  QWidget* Widget() override { return this; }
  void SetTitle(const QString& text, int) override { title_ = text; }
  QString Title() const override { return title_; }
  void SetBackground(bool, const QColor&, const QColor&) override {}
  void SetAnimated(bool) override {}
  void SetTimeAxis(const QString& format, const QColor&) override { time_format_ = format; }
  QString TimeFormat() const override { return time_format_; }
  void SetTimeRange(double first, double last) override {
    // The range is stored before the handler runs, so TimeRange already gives the new values
    // there. The handler runs even when the range is unchanged, so one that calls SetTimeRange
    // itself must know when to stop.
    first_ = first, last_ = last;
    if (on_time_range_) on_time_range_();
  }
  // Both pointers are written without a check and must not be null.
  void TimeRange(double* first, double* last) const override {
    *first = first_;
    *last = last_;
  }
  void SetValueAxis(const QString&, bool, const QString&) override {}
  void SetValueTitle(const QString&) override {}
  void SetValueRange(double lo, double hi) override { lo_ = lo, hi_ = hi; }
  void SetValueMin(double lo) override { lo_ = lo; }
  void SetValueMax(double hi) override { hi_ = hi; }
  double ValueMin() const override { return lo_; }
  double ValueMax() const override { return hi_; }
  bool Zoomed() const override { return false; }
  // With no axes to leave room for, the whole widget counts as the plot area.
  QRectF PlotArea() const override { return QRectF(rect()); }
  int AddSeries(const QString&, const ChartPen& pen) override {
    Series added;
    added.pen = pen;
    series_.push_back(std::move(added));
    // The new series' number is its index: 0 for the first, 1 for the second.
    return static_cast<int>(series_.size()) - 1;
  }
  void RemoveSeries(int series) override {
    // Later series move down by one: after removing 1 out of 0, 1 and 2, the old 2 answers to 1.
    // Callers that keep numbers must adjust them.
    if (Valid(series)) series_.erase(series_.begin() + series);
  }
  int SeriesCount() const override { return static_cast<int>(series_.size()); }
  void SetSeriesPen(int series, const ChartPen& pen) override {
    if (Valid(series)) series_[series].pen = pen;
  }
  // An unknown number gives the default pen, black, solid and one pixel wide.
  ChartPen SeriesPen(int series) const override { return Valid(series) ? series_[series].pen : ChartPen{}; }
  void SetSeriesMarkers(int, double) override {}
  void SetSeriesVisible(int series, bool visible) override {
    if (Valid(series)) series_[series].visible = visible;
  }
  bool SeriesVisible(int series) const override { return Valid(series) && series_[series].visible; }
  void SetPointLabelsVisible(int series, bool visible) override {
    if (Valid(series)) series_[series].labels = visible;
  }
  bool PointLabelsVisible(int series) const override { return Valid(series) && series_[series].labels; }
  void SetLegendVisible(bool visible) override { legend_ = visible; }
  bool LegendVisible() const override { return legend_; }
  void Append(int series, double x, double y) override {
    if (Valid(series)) series_[series].points.append(QPointF(x, y));
  }
  void Replace(int series, const QList<QPointF>& points) override {
    if (Valid(series)) series_[series].points = points;
  }
  void Clear(int series) override {
    if (Valid(series)) series_[series].points.clear();
  }
  QList<QPointF> Points(int series) const override { return Valid(series) ? series_[series].points : QList<QPointF>{}; }
  void SetPointColor(int, int, const QColor&) override {}
  void HidePointMarker(int, int) override {}
  void ClearPointStyles(int) override {}
  void SetPointStyles(int, const QList<QColor>&) override {}
  // Nothing is plotted, so every value maps to the point (0, 0).
  QPointF MapToPosition(int, const QPointF&) const override { return {}; }
  // This handler and the next two are dropped, as no such event is raised here; only the time
  // range handler is kept.
  void OnPointClicked(std::function<void(int, const QPointF&)>) override {}
  void OnMouseMove(std::function<void()>) override {}
  void OnPlotAreaChanged(std::function<void()>) override {}
  void OnTimeRangeChanged(std::function<void()> handler) override { on_time_range_ = std::move(handler); }
  QByteArray Svg() override { return {}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The text wraps inside an 8 pixel margin, so a long load error stays readable in a narrow
    // chart.
    painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("Графики недоступны: ") + reason_);
  }

 private:
  struct Series {
    ChartPen pen;
    QList<QPointF> points;
    bool visible = true;
    bool labels = false;
  };
  // Guards the indexed access to series_: with two series, 0 and 1 pass while -1 and 2 fail.
  // Setters then do nothing and getters return an empty or default value.
  bool Valid(int series) const { return series >= 0 && series < static_cast<int>(series_.size()); }

  QString reason_;
  QString title_, time_format_;
  double lo_ = 0, hi_ = 1;
  double first_ = 0, last_ = 0;
  std::vector<Series> series_;
  bool legend_ = false;
  // Empty until OnTimeRangeChanged is called; a later handler replaces the earlier one.
  std::function<void()> on_time_range_;
};

}  // namespace

bool LateChartsAvailable() { return ChartsLibrary().Load(); }

std::string LateChartsLoadError() { return ChartsLibrary().Error(); }

TimeChart* MakeTimeChart(QWidget* parent, const char* name) {
  TimeChart* chart = nullptr;
  // This call must come first: it fills the function slot used on the next line, or leaves the
  // error reported in the other branch.
  if (LateChartsAvailable()) {
    chart = MakeChartFunction()(parent, name);
  } else {
    WriteLog("Графики без Qt Charts: %s", LateChartsLoadError().c_str());
    chart = new PlainTimeChart(parent, QString::fromStdString(LateChartsLoadError()));
    // The module's function receives the name itself; the substitute's constructor does not take
    // one, so it is set here.
    chart->Widget()->setObjectName(name);
  }
  return chart;
}

}  // namespace foundation
