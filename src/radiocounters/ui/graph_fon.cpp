/*
 * Shows background levels over time as a line chart in its own window, painted by hand on a plain
 * child widget. New levels are appended to points_ and call for a repaint; FullAxes and FullView
 * derive the whole range from them, and CurrentView chooses between that, a zoomed part and a step
 * of a running zoom. Painting, clicks and zooming all read that one view, so a point is found
 * where it is drawn. Mouse and paint events of the chart arrive through eventFilter.
 */
#include "radiocounters/ui/graph_fon.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/window_message.h"
#include "radio/receive_path.h"

namespace {

// "0.0" with the user's decimal separator.
QString GraphDbText(double db) {
  return QString::fromStdString(foundation::FormatFixedPoint(db, 1))
      .replace('.', QChar(foundation::SystemDecimalSeparator()));
}

// The month texts of the chart's date labels, framed by blanks (the lift
// units' shared table).
constexpr const char* kGraphFonMonthShortNames[12] = {" янв ",  " февр ", " мар ", " апр ",  " мая ",  " июня ",
                                                      " июля ", " авг ",  " сент ", " окт ", " нояб ", " дек "};

// days counts from 30 December 1899, with the time of day as the fraction: 1.5 is 129600000 ms,
// that is 31 December 1899, 12:00. Rounding avoids losing a millisecond to the binary fraction.
QDateTime GraphFonDateTime(double days) {
  const qint64 ms = static_cast<qint64>(std::llround(days * 86400000.0));
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(ms);
}

}  // namespace

// closeEvent and the destructor clear this when it names the window concerned, so it does not
// outlive it.
TGraphFon* GraphFon = nullptr;

namespace {

// The chart's margins: the level axis on the left, the time labels and
// their title below.
constexpr int kChartLeft = 66;
constexpr int kChartTop = 8;
constexpr int kChartBottomMargin = 38;

}  // namespace

TGraphFon::TGraphFon(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("GraphFon");
  setWindowTitle(foundation::U("Уровень фона"));
  AxisTitle = foundation::U("Уровень фона, дБ");
  setAttribute(Qt::WA_DeleteOnClose);
  resize(640, 360);
  auto* layout = new QVBoxLayout(this);
  Chart = new QWidget(this);
  Chart->setObjectName("Chart1");
  Chart->setMinimumSize(200, 120);
  Chart->installEventFilter(this);
  layout->addWidget(Chart, 1);
  // The last level in the chart's top right corner: white bold on black.
  LabelValue = new QLabel(Chart);
  LabelValue->setObjectName("LabelValue");
  LabelValue->setAlignment(Qt::AlignCenter);
  LabelValue->setStyleSheet("background: black; color: white; font-weight: bold; padding: 2px 6px;");
  LabelValue->hide();
  LabelInfo = new QLabel(this);
  LabelInfo->setObjectName("LabelInfo");
  LabelInfo->hide();
  layout->addWidget(LabelInfo);
  LabelPoint = new QLabel(this);
  LabelPoint->setObjectName("LabelPoint");
  LabelPoint->setStyleSheet("background: black; color: white;");
  LabelPoint->hide();
  Chart->setMouseTracking(true);
  zoom_timer_ = new QTimer(this);
  zoom_timer_->setInterval(15);
  connect(zoom_timer_, &QTimer::timeout, this, [this] { ZoomTick(); });
  if (ParamsIni) foundation::LoadForm(*ParamsIni, this);
}

// Stores what the averager returns, not the level itself, while AddNoiseLevel stores its value
// unaveraged. Times must not go backwards: FullView takes the first and last points as the ends of
// the time axis.
void TGraphFon::AddLevelAt(uint8_t level, double time) {
  const double db = averager_.Add(level);
  points_.push_back({time, db});
  ShowValue(db);
  Chart->update();
}

void TGraphFon::ShowValue(double db) {
  LabelValue->setText(GraphDbText(db) + foundation::U(" дБ"));
  LabelValue->adjustSize();
  PlaceValue();
  LabelValue->show();
}

void TGraphFon::PlaceValue() { LabelValue->move(std::max(0, Chart->width() - LabelValue->width()), 0); }

TGraphFon::~TGraphFon() {
  // Freed with its owner without being closed.
  if (GraphFon == this) GraphFon = nullptr;
}

void TGraphFon::AddNoiseLevel(float db) {
  TWaitCursor wait;
  points_.push_back({radio::LocalTDateTimeNow(), db});
  ShowValue(db);
  Chart->update();
}

void TGraphFon::AddLevelNow(uint8_t level) {
  TWaitCursor wait;
  AddLevelAt(level, radio::LocalTDateTimeNow());
}

void TGraphFon::ShowInfo(const QString& text) {
  LabelInfo->setText(text);
  LabelInfo->show();
}

// The negated test also turns away NaN. From here on the data no longer set the level axis, and a
// point outside the range is cut off by the clipping in PaintChart.
void TGraphFon::SetVerticalRange(double min, double max) {
  if (!(max > min)) return;
  fixed_range_ = true;
  range_min_ = min;
  range_max_ = max;
  Chart->update();
}

void TGraphFon::closeEvent(QCloseEvent* event) {
  if (ParamsIni) foundation::StoreForm(*ParamsIni, this);
  // The pointer is cleared here and not left to the destructor, because Qt deletes the window only
  // after this handler. Another window with a parent reports its closing there, with its own
  // address in the message.
  if (GraphFon == this) {
    GraphFon = nullptr;
  } else if (parent()) {
    foundation::PostWindowMessage(parent(), 1039, reinterpret_cast<intptr_t>(this));
  }
  QWidget::closeEvent(event);
}

bool TGraphFon::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Chart && event->type() == QEvent::Resize) PlaceValue();
  if (watched == Chart && event->type() == QEvent::Paint) {
    PaintChart();
    return true;
  }
  if (watched == Chart && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) drag_start_ = mouse->position().toPoint();
    ClickAt(mouse->position().toPoint());
    return true;
  }
  if (watched == Chart && event->type() == QEvent::MouseMove && !(static_cast<QMouseEvent*>(event)->buttons())) {
    LabelPoint->hide();
  }
  if (watched == Chart && event->type() == QEvent::MouseMove && drag_start_ &&
      (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
    drag_rect_ = QRect(*drag_start_, static_cast<QMouseEvent*>(event)->position().toPoint()).normalized();
    Chart->update();
  }
  if (watched == Chart && event->type() == QEvent::MouseButtonRelease && drag_start_) {
    // Both differences must exceed 4 pixels for a zoom in, so a click with a slight shake, say 3
    // right and 2 down, does not zoom. To the left the height does not matter.
    const QPoint start = *drag_start_;
    const QPoint end = static_cast<QMouseEvent*>(event)->position().toPoint();
    drag_start_.reset();
    drag_rect_ = QRect();
    Chart->update();
    // Down and to the right: that part; to the left: everything again.
    if (end.x() - start.x() > 4 && end.y() - start.y() > 4)
      ZoomToRect(QRect(start, end));
    else if (start.x() - end.x() > 4)
      UnZoom();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The plot area in pixels with the view shown in it: a chart of 400 x 300 gives left 66, top 8,
// right 392, bottom 262. PaintChart works out the same margins itself, and the two must stay
// equal, or clicks would miss the drawn points.
std::optional<TGraphFon::Frame> TGraphFon::ChartFrame() const {
  const int w = Chart->width(), h = Chart->height();
  Frame f{kChartLeft, kChartTop, w - 8, h - kChartBottomMargin, range_min_, range_max_, 0, 0};
  const std::optional<View> view = CurrentView();
  if (f.right <= f.left || f.bottom <= f.top || points_.empty() || !view) return std::nullopt;
  f.low = view->low;
  f.high = view->high;
  f.t0 = view->t0;
  f.t1 = view->t1;
  return f;
}

// The end is kept at least 1e-9 days after the start, so that a single point, or several at one
// time, does not make the scaling divide by zero.
std::optional<TGraphFon::View> TGraphFon::FullView() const {
  const std::optional<Axes> axes = FullAxes();
  if (!axes || points_.empty()) return std::nullopt;
  const double t0 = points_.front().time;
  return View{t0, std::max(points_.back().time, t0 + 1e-9), axes->low, axes->high};
}

// A running zoom comes first, then a finished one, then the full range. Each edge moves on a
// straight line: half way from a low of -100 to one of -80 it is -90.
std::optional<TGraphFon::View> TGraphFon::CurrentView() const {
  if (ZoomAnimating()) {
    const double k = static_cast<double>(zoom_step_) / kZoomSteps;
    const auto mix = [k](double a, double b) { return a + (b - a) * k; };
    return View{mix(zoom_from_.t0, zoom_to_.t0), mix(zoom_from_.t1, zoom_to_.t1), mix(zoom_from_.low, zoom_to_.low),
                mix(zoom_from_.high, zoom_to_.high)};
  }
  if (zoom_) return zoom_;
  return FullView();
}

// The start view is read before any state changes, so a zoom begun during another goes on from the
// view on screen. An empty end means the full range: zoom_to_ gets its present values, but
// zoom_end_ stays empty, so that after the last step new points widen the view again.
void TGraphFon::StartZoom(const std::optional<View>& end) {
  const std::optional<View> from = CurrentView();
  const std::optional<View> to = end ? end : FullView();
  if (!from || !to) return;
  zoom_from_ = *from;
  zoom_to_ = *to;
  zoom_end_ = end;
  zoom_step_ = 0;
  zoom_timer_->start();
  Chart->update();
}

void TGraphFon::ZoomTick() {
  if (zoom_step_ < kZoomSteps) ++zoom_step_;
  if (zoom_step_ >= kZoomSteps) {
    zoom_timer_->stop();
    zoom_ = zoom_end_;
  }
  Chart->update();
}

// Turns pixels into time and level by the frame on screen, so zooming into a zoomed part works
// too. With left 66 and right 392, x = 229 is 163 / 326, half of the time range. As y grows
// downwards, the rectangle's bottom gives the low edge.
void TGraphFon::ZoomToRect(const QRect& pixels) {
  const std::optional<Frame> f = ChartFrame();
  if (!f) return;
  const QRect r = pixels.normalized();
  const auto time_at = [&](int x) {
    return f->t0 + (std::clamp(x, f->left, f->right) - f->left) * (f->t1 - f->t0) / (f->right - f->left);
  };
  const auto level_at = [&](int y) {
    return f->low + (f->bottom - std::clamp(y, f->top, f->bottom)) * (f->high - f->low) / (f->bottom - f->top);
  };
  const View view{time_at(r.left()), time_at(r.right()), level_at(r.bottom()), level_at(r.top())};
  // Clamping can shrink a rectangle drawn wholly in a margin to zero width or height, which would
  // later divide by zero.
  if (!(view.t1 > view.t0) || !(view.high > view.low)) return;
  StartZoom(view);
}

void TGraphFon::UnZoom() {
  if (!Zoomed()) return;
  StartZoom(std::nullopt);
}

QString TGraphFon::TimeAxisText(double days) { return GraphFonDateTime(days).toString("dd.MM.yy hh:mm"); }

std::optional<TGraphFon::Axes> TGraphFon::ShownAxes() const {
  std::optional<Axes> axes = FullAxes();
  if (!axes || points_.empty() || (!zoom_ && !ZoomAnimating())) return axes;
  // Zoomed: the part the view shows.
  const std::optional<View> view = CurrentView();
  if (!view) return axes;
  axes->low = view->low;
  axes->high = view->high;
  axes->first_time = TimeAxisText(view->t0);
  axes->last_time = TimeAxisText(view->t1);
  return axes;
}

// Without points there is an answer only for a fixed range, and its time texts stay empty.
std::optional<TGraphFon::Axes> TGraphFon::FullAxes() const {
  if (points_.empty() && !fixed_range_) return std::nullopt;
  Axes axes;
  axes.low = range_min_;
  axes.high = range_max_;
  // Levels of -95.3 and -60.2 give the ends -100 and -60 + 1 = -59; a lowest level of -104.5 gives
  // -105 - 1 = -106.
  if (!fixed_range_) {
    auto [low_it, high_it] =
        std::minmax_element(points_.begin(), points_.end(), [](const Point& a, const Point& b) { return a.db < b.db; });
    // The level axis starts at -100 dB; a point below it widens the axis
    // rather than falling off the chart.
    axes.low = std::min(-100.0, std::floor(low_it->db) - 1);
    axes.high = std::max(std::ceil(high_it->db) + 1, axes.low + 1);
  }
  if (!points_.empty()) {
    axes.first_time = TimeAxisText(points_.front().time);
    axes.last_time = TimeAxisText(points_.back().time);
  }
  return axes;
}

// A single point stands in the middle, since the time range is then nearly nothing. When zoomed,
// the result can lie outside the plot.
std::optional<QPointF> TGraphFon::PointPosition(size_t i) const {
  const std::optional<Frame> f = ChartFrame();
  if (!f || i >= points_.size()) return std::nullopt;
  const double x = points_.size() == 1 ? (f->left + f->right) / 2.0
                                       : f->left + (points_[i].time - f->t0) / (f->t1 - f->t0) * (f->right - f->left);
  const double y = f->bottom - (points_[i].db - f->low) / (f->high - f->low) * (f->bottom - f->top);
  return QPointF(x, y);
}

// Takes the nearest point within 6 pixels, compared as squares: 3 across and 4 down give 25 of 36
// and count, 5 and 5 give 50 and do not. At equal distance the later point wins.
void TGraphFon::ClickAt(const QPoint& at) {
  std::optional<size_t> nearest;
  double best = 6.0 * 6.0;
  for (size_t i = 0; i < points_.size(); ++i) {
    const std::optional<QPointF> p = PointPosition(i);
    if (!p) break;
    const double dx = p->x() - at.x(), dy = p->y() - at.y();
    if (dx * dx + dy * dy <= best) {
      best = dx * dx + dy * dy;
      nearest = i;
    }
  }
  if (!nearest) return;
  const Point& point = points_[*nearest];
  const QDateTime when = GraphFonDateTime(point.time);
  LabelPoint->setText(foundation::U("Уровень=") + GraphDbText(point.db) + foundation::U(" дБ\n") +
                      QString::number(when.date().day()) + foundation::U(kGraphFonMonthShortNames[when.date().month() - 1]) +
                      QLocale().toString(when.time(), QLocale::LongFormat));
  LabelPoint->adjustSize();
  // The click in the chart, in the window's coordinates.
  const QPoint in_window = Chart->mapTo(this, at);
  const int w = width();
  int left = in_window.x();
  // The label starts at the click in the left quarter, is centred on it in the middle half and
  // ends at it in the right quarter. With a window of 640 and a label of 120, a click at 320 puts
  // it at 260, one at 600 at 480.
  if (in_window.x() >= w / 4 && in_window.x() < w * 3 / 4) left -= LabelPoint->width() / 2;
  if (in_window.x() >= w * 3 / 4) left -= LabelPoint->width();
  LabelPoint->move(std::max(0, left), std::max(0, in_window.y() - 48));
  LabelPoint->show();
  LabelPoint->raise();
}

// Background, axis lines and titles come even without data; the returns that follow leave out what
// lacks room, a range or points.
void TGraphFon::PaintChart() {
  QPainter painter(Chart);
  const int w = Chart->width(), h = Chart->height();
  DrawTwoColorGradient(painter, w, h, GradientStart, 0xFFFFFF);
  painter.setPen(Qt::black);
  const int left = kChartLeft, bottom = h - kChartBottomMargin, top = kChartTop, right = w - 8;
  painter.drawLine(left, top, left, bottom);
  painter.drawLine(left, bottom, right, bottom);
  painter.save();
  painter.translate(12, (top + bottom) / 2);
  painter.rotate(-90);
  painter.drawText(QRect(-100, -10, 200, 20), Qt::AlignCenter, AxisTitle);
  painter.restore();
  painter.drawText(QRect(left, bottom + 18, right - left, 16), Qt::AlignCenter, foundation::U("Время"));
  if (right <= left || bottom <= top) return;
  const std::optional<Axes> axes = ShownAxes();
  if (!axes) return;
  const double low = axes->low, high = axes->high;
  painter.drawText(QRect(20, top, left - 22, 14), Qt::AlignRight, GraphDbText(high));
  painter.drawText(QRect(20, bottom - 14, left - 22, 14), Qt::AlignRight, GraphDbText(low));
  if (points_.empty()) return;
  painter.drawText(QRect(left, bottom + 2, (right - left) / 2, 16), Qt::AlignLeft, axes->first_time);
  if (points_.size() > 1)
    painter.drawText(QRect(left + (right - left) / 2, bottom + 2, (right - left) / 2, 16), Qt::AlignRight,
                     axes->last_time);
  const std::optional<View> view = CurrentView();
  if (!view) return;
  const double t0 = view->t0, t1 = view->t1;
  // In a zoomed view the line runs on to points outside it, and clipping keeps it off the labels.
  painter.setClipRect(QRect(left, top, right - left + 1, bottom - top + 1));
  painter.setRenderHint(QPainter::Antialiasing);
  // The points are added in blue; the line joins them four pixels wide,
  // each point a 5 x 5 circle.
  painter.setPen(QPen(Qt::blue, 4));
  // Positions are collected first so that the circles are drawn after all the lines and lie on
  // top. They follow the formula of PointPosition and must change with it.
  std::vector<QPointF> at;
  at.reserve(points_.size());
  for (size_t i = 0; i < points_.size(); ++i) {
    const double x = left + (points_[i].time - t0) / (t1 - t0) * (right - left);
    const double y = bottom - (points_[i].db - low) / (high - low) * (bottom - top);
    at.emplace_back(points_.size() == 1 ? (left + right) / 2.0 : x, y);
    if (i > 0) painter.drawLine(at[i - 1], at[i]);
  }
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::blue);
  for (const QPointF& p : at) painter.drawEllipse(p, 2.5, 2.5);
  // The rectangle being dragged.
  if (drag_rect_.isValid()) {
    // Clipping is lifted because a drag may start or end in the margins.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(drag_rect_);
  }
}
