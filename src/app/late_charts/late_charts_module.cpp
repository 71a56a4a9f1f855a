// The program's module of late charts (ormix_late_charts.so): the time chart
// on Qt Charts and its SVG picture, opened by foundation/ui/late_charts.cpp
// when the first chart is made. It holds no state of the program and calls
// none of its functions: everything it needs comes as arguments.

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QImage>
#include <QLineSeries>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/ui/late_charts.h"

// Builds a time chart that is both a Qt widget and the program's chart interface, so one object is
// shown in a window and driven through plain calls. Series are addressed by index: At() turns the
// index into a line series, and an index out of range makes a call do nothing or return an empty
// value. The series share one time axis, in milliseconds since the epoch, and one value axis. Pen,
// marker size and marker fill calls end in RefreshMarker(), which redraws the marker picture from
// all three. Clicks, mouse moves and axis changes go back through one stored handler each.
#define ORMIX_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

// The view owns the chart, and the chart owns the axes and series, so the raw pointers kept here
// need no destructor.
class QtTimeChart final : public QChartView, public foundation::TimeChart {
 public:
  QtTimeChart(QWidget* parent, const char* name) : QChartView(new QChart, parent) {
    setObjectName(QString::fromUtf8(name));
    chart()->legend()->hide();
    chart()->setMargins(QMargins(2, 2, 2, 2));
    chart()->setAnimationOptions(QChart::NoAnimation);
    setRubberBand(QChartView::RectangleRubberBand);
    // Without tracking, Qt reports mouse moves only while a button is held, and the move handler
    // would miss plain hovering.
    setMouseTracking(true);
    time_axis_ = new QDateTimeAxis(chart());
    time_axis_->setTitleText(QStringLiteral("Время"));
    QFont font = time_axis_->titleFont();
    font.setBold(true);
    font.setUnderline(true);
    time_axis_->setTitleFont(font);
    chart()->addAxis(time_axis_, Qt::AlignBottom);
    value_axis_ = new QValueAxis(chart());
    chart()->addAxis(value_axis_, Qt::AlignLeft);
    // The stored handler is read when the signal comes, so it may be set, replaced or left empty
    // after construction.
    connect(chart(), &QChart::plotAreaChanged, this, [this] {
      if (on_plot_area_) on_plot_area_();
    });
    connect(time_axis_, &QDateTimeAxis::rangeChanged, this, [this] {
      if (on_time_range_) on_time_range_();
    });
  }

  QWidget* Widget() override { return this; }

  void SetTitle(const QString& text, int pixel_size) override {
    chart()->setTitle(text);
    QFont font = chart()->titleFont();
    font.setPixelSize(pixel_size);
    chart()->setTitleFont(font);
    chart()->setTitleBrush(Qt::black);
  }
  QString Title() const override { return chart()->title(); }
  void SetBackground(bool gradient, const QColor& bottom, const QColor& top) override {
    // A plain background is white; both colours are then ignored.
    if (!gradient) {
      chart()->setBackgroundBrush(Qt::white);
      return;
    }
    QLinearGradient fill(0, 0, 0, 1);
    // Coordinates 0 to 1 are relative to the painted area, so the gradient stretches with the
    // chart: 0 is its top edge, 1 its bottom.
    fill.setCoordinateMode(QGradient::ObjectBoundingMode);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    chart()->setBackgroundBrush(fill);
  }
  void SetAnimated(bool animated) override {
    chart()->setAnimationOptions(animated ? QChart::SeriesAnimations : QChart::NoAnimation);
  }

  void SetTimeAxis(const QString& format, const QColor& title_color) override {
    time_axis_->setFormat(format);
    time_axis_->setTitleBrush(title_color);
  }
  QString TimeFormat() const override { return time_axis_->format(); }
  void SetTimeTitle(const QString& title) override { time_axis_->setTitleText(title); }
  // Fractions of a millisecond are cut off: 1500.9 becomes 1500. If the range changes, the time
  // range handler runs before this call returns, so a handler that sets the range again re-enters
  // here.
  void SetTimeRange(double first_msecs, double last_msecs) override {
    time_axis_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(first_msecs)),
                         QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(last_msecs)));
  }
  void TimeRange(double* first, double* last) const override {
    *first = static_cast<double>(time_axis_->min().toMSecsSinceEpoch());
    *last = static_cast<double>(time_axis_->max().toMSecsSinceEpoch());
  }
  void SetValueAxis(const QString& title, bool title_visible, const QString& label_format) override {
    value_axis_->setTitleText(title);
    value_axis_->setTitleVisible(title_visible);
    // An empty format keeps the labels as they were.
    if (!label_format.isEmpty()) value_axis_->setLabelFormat(label_format);
  }
  void SetValueTitle(const QString& title) override { value_axis_->setTitleText(title); }
  void SetValueRange(double lo, double hi) override { value_axis_->setRange(lo, hi); }
  void SetValueMin(double lo) override { value_axis_->setMin(lo); }
  void SetValueMax(double hi) override { value_axis_->setMax(hi); }
  double ValueMin() const override { return value_axis_->min(); }
  double ValueMax() const override { return value_axis_->max(); }
  bool Zoomed() const override { return chart()->isZoomed(); }
  QRectF PlotArea() const override { return chart()->plotArea(); }

  int AddSeries(const QString& name, const foundation::ChartPen& pen) override {
    auto* s = new QLineSeries(chart());
    s->setName(name);
    // The series must be in the chart before axes can be attached to it.
    chart()->addSeries(s);
    s->attachAxis(time_axis_);
    s->attachAxis(value_axis_);
    // Stored before the pen is set, because SetSeriesPen() finds the series by its index.
    series_.push_back(s);
    SetSeriesPen(static_cast<int>(series_.size()) - 1, pen);
    // The series pointer is captured, not the index, since RemoveSeries() shifts indices. After
    // series 0 is removed, a click on the former series 2 is reported as 1.
    connect(s, &QLineSeries::clicked, this, [this, s](const QPointF& value) {
      for (size_t i = 0; i < series_.size(); ++i)
        if (series_[i] == s && on_click_) on_click_(static_cast<int>(i), value);
    });
    return static_cast<int>(series_.size()) - 1;
  }
  // Later series move down by one, so indices a caller has kept above the removed one must be
  // lowered too.
  void RemoveSeries(int series) override {
    QLineSeries* s = At(series);
    if (s == nullptr) return;
    // The chart gives up ownership here, which is why the series is deleted below.
    chart()->removeSeries(s);
    series_.erase(series_.begin() + series);
    delete s;
  }
  int SeriesCount() const override { return static_cast<int>(series_.size()); }
  void SetSeriesPen(int series, const foundation::ChartPen& pen) override {
    if (QLineSeries* s = At(series)) {
      // Starts from the current pen, so properties other than colour, width and style survive.
      QPen p = s->pen();
      p.setColor(pen.color);
      p.setWidth(pen.width);
      p.setStyle(pen.style);
      s->setPen(p);
      // The marker's outline is painted in the pen's colour, so its picture is out of date now.
      RefreshMarker(s);
    }
  }
  foundation::ChartPen SeriesPen(int series) const override {
    const QLineSeries* s = At(series);
    if (s == nullptr) return {};
    return foundation::ChartPen{s->pen().color(), s->pen().width(), s->pen().style()};
  }
  // A size of zero or less hides the points and leaves the last marker size stored.
  void SetSeriesMarkers(int series, double size) override {
    if (QLineSeries* s = At(series)) {
      s->setPointsVisible(size > 0);
      if (size > 0) s->setMarkerSize(size);
      RefreshMarker(s);
    }
  }
  void SetSeriesMarkerFill(int series, const QColor& fill) override {
    if (QLineSeries* s = At(series)) {
      // Kept as a property on the series itself, so the fill stays with it when indices shift. An
      // invalid colour brings back Qt's own marker.
      s->setProperty(kMarkerFill, fill);
      RefreshMarker(s);
    }
  }
  void SetSeriesVisible(int series, bool visible) override {
    if (QLineSeries* s = At(series)) s->setVisible(visible);
  }
  bool SeriesVisible(int series) const override {
    const QLineSeries* s = At(series);
    return s != nullptr && s->isVisible();
  }
  void SetPointLabelsVisible(int series, bool visible) override {
    if (QLineSeries* s = At(series)) {
      s->setPointLabelsFormat(QStringLiteral("@yPoint"));
      // The colour is copied from the pen now; a later SetSeriesPen() does not recolour the
      // labels.
      s->setPointLabelsColor(s->pen().color());
      s->setPointLabelsVisible(visible);
    }
  }
  bool PointLabelsVisible(int series) const override {
    const QLineSeries* s = At(series);
    return s != nullptr && s->pointLabelsVisible();
  }
  void SetLegendVisible(bool visible) override { chart()->legend()->setVisible(visible); }
  bool LegendVisible() const override { return chart()->legend()->isVisible(); }

  void Append(int series, double x, double y) override {
    if (QLineSeries* s = At(series)) s->append(x, y);
  }
  // Swaps the whole list in one update, cheaper than clearing and appending point by point.
  void Replace(int series, const QList<QPointF>& points) override {
    if (QLineSeries* s = At(series)) s->replace(points);
  }
  void Clear(int series) override {
    if (QLineSeries* s = At(series)) s->clear();
  }
  QList<QPointF> Points(int series) const override {
    const QLineSeries* s = At(series);
    return s != nullptr ? s->points() : QList<QPointF>{};
  }
  void SetPointColor(int series, int point, const QColor& color) override {
    QLineSeries* s = At(series);
    if (s != nullptr && point >= 0 && point < s->count())
      s->setPointConfiguration(point, QXYSeries::PointConfiguration::Color, color);
  }
  // Hides the marker only; the line still runs through the point.
  void HidePointMarker(int series, int point) override {
    QLineSeries* s = At(series);
    if (s != nullptr && point >= 0 && point < s->count())
      s->setPointConfiguration(point, QXYSeries::PointConfiguration::Visibility, false);
  }
  void ClearPointStyles(int series) override {
    if (QLineSeries* s = At(series)) s->clearPointsConfiguration();
  }
  // Replaces the styles of the whole series at once. An invalid colour hides that point's marker,
  // and colours beyond the last point are dropped. With three points and the list red, invalid:
  // point 0 is red, point 1 has no marker, point 2 keeps the series' look.
  void SetPointStyles(int series, const QList<QColor>& colors) override {
    QLineSeries* s = At(series);
    if (s == nullptr) return;
    QHash<int, QHash<QXYSeries::PointConfiguration, QVariant>> styles;
    styles.reserve(colors.size());
    for (qsizetype i = 0; i < colors.size() && i < s->count(); ++i) {
      QHash<QXYSeries::PointConfiguration, QVariant> style;
      if (colors[i].isValid()) style.insert(QXYSeries::PointConfiguration::Color, colors[i]);
      else style.insert(QXYSeries::PointConfiguration::Visibility, false);
      styles.insert(static_cast<int>(i), style);
    }
    s->setPointsConfiguration(styles);
  }
  QPointF MapToPosition(int series, const QPointF& value) const override {
    QLineSeries* s = At(series);
    if (s == nullptr) return {};
    // Goes from chart to scene to view coordinates, rounded to whole pixels. An unknown series
    // gives (0, 0), which can't be told from a real position.
    return mapFromScene(chart()->mapToScene(chart()->mapToPosition(value, s)));
  }

  void OnPointClicked(std::function<void(int, const QPointF&)> handler) override { on_click_ = std::move(handler); }
  void OnMouseMove(std::function<void()> handler) override { on_move_ = std::move(handler); }
  void OnPlotAreaChanged(std::function<void()> handler) override { on_plot_area_ = std::move(handler); }
  void OnTimeRangeChanged(std::function<void()> handler) override { on_time_range_ = std::move(handler); }

  QByteArray Svg() override {
    QByteArray bytes;
    // A view without area has nothing to draw; the caller gets empty bytes.
    if (size().isEmpty()) return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size());
    // The view box equals the size, so one SVG unit is one widget pixel.
    generator.setViewBox(QRect(QPoint(0, 0), size()));
    {
      // The view as a widget, with the labels lying on it; the view's own
      // render() would draw the chart scene alone.
      QPainter painter(&generator);
      static_cast<QWidget*>(this)->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // The painter's block has ended by now; the generator writes the document out when painting
    // ends, so returning from inside the block would lose it.
    return bytes;
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    if (on_move_) on_move_();
    // The base class needs the event too, for dragging the zoom rectangle.
    QChartView::mouseMoveEvent(event);
  }

 private:
  static constexpr const char* kMarkerFill = "ormixMarkerFill";

  // A series with a marker fill draws a picture of its marker at every
  // point: a circle in the fill, outlined in the series' colour. It is drawn
  // four times larger than the marker and scaled down, so that a marker of
  // a few pixels stays round.
  static void RefreshMarker(QLineSeries* s) {
    // A series that was never given a fill yields an invalid colour here.
    const QColor fill = s->property(kMarkerFill).value<QColor>();
    if (!fill.isValid() || !s->pointsVisible() || s->markerSize() <= 0) {
      // A null image switches the picture off and returns to Qt's own points.
      s->setLightMarker(QImage());
      return;
    }
    // Marker size 6 gives a 24 pixel picture. The circle's box is then 20 wide from 2, and the 4
    // pixel pen reaches 2 beyond it, just to the edges; scaled down, the outline is 1 pixel wide.
    // The minimum of 4 keeps the box from going negative.
    const int side = std::max(4, static_cast<int>(std::lround(s->markerSize() * 4)));
    QImage marker(side, side, QImage::Format_ARGB32_Premultiplied);
    marker.fill(Qt::transparent);
    QPainter painter(&marker);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(s->pen().color(), 4));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(2, 2, side - 4, side - 4));
    painter.end();
    s->setLightMarker(marker);
  }

  // The one place where indices are checked; callers must test for null.
  QLineSeries* At(int series) const {
    return series >= 0 && series < static_cast<int>(series_.size()) ? series_[static_cast<size_t>(series)] : nullptr;
  }

  QDateTimeAxis* time_axis_ = nullptr;
  QValueAxis* value_axis_ = nullptr;
  // A series' position here is its public index, so the order must change only by appending and by
  // RemoveSeries().
  std::vector<QLineSeries*> series_;
  std::function<void(int, const QPointF&)> on_click_;
  std::function<void()> on_move_, on_plot_area_, on_time_range_;
};

}  // namespace

// C linkage keeps the name plain for lookup at run time. A parent deletes the chart with itself;
// without one, that is left to the caller. The returned pointer is to the second base class, so
// the widget must be taken through Widget(), not by casting the address.
ORMIX_MODULE_ENTRY foundation::TimeChart* ormix_make_time_chart(QWidget* parent, const char* name) {
  return new QtTimeChart(parent, name);
}
