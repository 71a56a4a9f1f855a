/*
 * Plots signal levels in decibels against time in a window of its own. Readings are appended to
 * points_, either through the averager or directly, and each one updates the text label and asks
 * Chart to repaint. Chart is a plain widget: the event filter catches its paint event and
 * PaintChart redraws the whole curve from points_. The scale follows the readings until
 * SetVerticalRange fixes it. Closing deletes the window, so closeEvent and the destructor keep the
 * GraphFon pointer from outliving it.
 */
#include "radio/counters/ui/graph_fon.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"
#include "foundation/window_message.h"
#include "radio/receive_path.h"

namespace {

QString GraphDbText(double db) { return QString::number(db, 'f', 1); }

}  // namespace

TGraphFon* GraphFon = nullptr;

TGraphFon::TGraphFon(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("GraphFon");
  setAttribute(Qt::WA_DeleteOnClose);
  resize(640, 360);
  auto* layout = new QVBoxLayout(this);
  Chart = new QWidget(this);
  Chart->setObjectName("Chart1");
  Chart->setMinimumSize(200, 120);
  Chart->installEventFilter(this);
  layout->addWidget(Chart, 1);
  LabelValue = new QLabel(this);
  LabelValue->setObjectName("LabelValue");
  layout->addWidget(LabelValue);
  LabelInfo = new QLabel(this);
  LabelInfo->setObjectName("LabelInfo");
  LabelInfo->hide();
  layout->addWidget(LabelInfo);
}

void TGraphFon::AddLevelAt(uint8_t level, double time) {
  const double db = averager_.Add(level);
  points_.push_back({time, db});
  LabelValue->setText(GraphDbText(db) + foundation::U(" дБ"));
  Chart->update();
}

TGraphFon::~TGraphFon() {
  // Freed with its owner without being closed.
  if (GraphFon == this) GraphFon = nullptr;
}

void TGraphFon::AddNoiseLevel(float db) {
  points_.push_back({radio::LocalTDateTimeNow(), db});
  LabelValue->setText(GraphDbText(db) + foundation::U(" дБ"));
  Chart->update();
}

void TGraphFon::AddLevelNow(uint8_t level) { AddLevelAt(level, radio::LocalTDateTimeNow()); }

void TGraphFon::ShowInfo(const QString& text) {
  LabelInfo->setText(text);
  LabelInfo->show();
}

void TGraphFon::SetVerticalRange(double min, double max) {
  // Written as a negation so that NaN is refused along with an empty or reversed range; PaintChart
  // divides by max - min.
  if (!(max > min)) return;
  fixed_range_ = true;
  range_min_ = min;
  range_max_ = max;
  Chart->update();
}

void TGraphFon::closeEvent(QCloseEvent* event) {
  if (GraphFon == this) {
    GraphFon = nullptr;
  } else if (parent()) {
    // WA_DeleteOnClose deletes the window after an accepted close, so the pointer sent here tells
    // which window closed and may no longer point to a live object when the message is handled.
    foundation::PostWindowMessage(parent(), 1039, reinterpret_cast<intptr_t>(this));
  }
  QWidget::closeEvent(event);
}

bool TGraphFon::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Chart && event->type() == QEvent::Paint) {
    PaintChart();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TGraphFon::PaintChart() {
  QPainter painter(Chart);
  const int w = Chart->width(), h = Chart->height();
  DrawTwoColorGradient(painter, w, h, GradientStart, 0xFFFFFF);
  painter.setPen(Qt::black);
  const int left = 48, bottom = h - 20, top = 8, right = w - 8;
  painter.drawLine(left, top, left, bottom);
  painter.drawLine(left, bottom, right, bottom);
  painter.save();
  painter.translate(12, (top + bottom) / 2);
  painter.rotate(-90);
  painter.drawText(QRect(-100, -10, 200, 20), Qt::AlignCenter, AxisTitle);
  painter.restore();
  if (right <= left || bottom <= top) return;
  if (points_.empty() && !fixed_range_) return;
  double low = range_min_, high = range_max_;
  if (!fixed_range_) {
    auto [low_it, high_it] =
        std::minmax_element(points_.begin(), points_.end(), [](const Point& a, const Point& b) { return a.db < b.db; });
    // Whole decibels with a margin: readings from -62.3 to -58.5 give -64 to -57. Equal readings
    // still leave a span of at least 2, so high - low is never a zero divisor.
    low = std::floor(low_it->db) - 1;
    high = std::ceil(high_it->db) + 1;
  }
  painter.drawText(QRect(14, top, left - 16, 14), Qt::AlignRight, GraphDbText(high));
  painter.drawText(QRect(14, bottom - 14, left - 16, 14), Qt::AlignRight, GraphDbText(low));
  if (points_.empty()) return;
  // Points are kept in arrival order, so the first and last give the time span; the 1e-9 keeps the
  // divisor above zero when both times are equal.
  const double t0 = points_.front().time, t1 = std::max(points_.back().time, t0 + 1e-9);
  painter.setClipRect(QRect(left, top, right - left + 1, bottom - top + 1));
  painter.setPen(QPen(Qt::blue, 2));
  QPointF previous;
  for (size_t i = 0; i < points_.size(); ++i) {
    const double x = left + (points_[i].time - t0) / (t1 - t0) * (right - left);
    const double y = bottom - (points_[i].db - low) / (high - low) * (bottom - top);
    const QPointF p(points_.size() == 1 ? (left + right) / 2.0 : x, y);
    if (i > 0) painter.drawLine(previous, p);
    painter.drawRect(QRectF(p.x() - 2, p.y() - 2, 4, 4));
    previous = p;
  }
}
