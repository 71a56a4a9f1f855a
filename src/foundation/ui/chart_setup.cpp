#include "foundation/ui/chart_setup.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QEvent>
#include <QLineSeries>
#include <QLinearGradient>

#include <cmath>
#include <limits>

#include "foundation/ui/gradients.h"

namespace {
class MouseMoveFilter final : public QObject {
 public:
  MouseMoveFilter(QObject* parent, std::function<void()> handler) : QObject(parent), handler_(std::move(handler)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove && handler_) handler_();
    return false;
  }

 private:
  std::function<void()> handler_;
};
}  // namespace

QChartView* foundation::MakeChartView(QWidget* parent, const char* name) {
  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->setAnimationOptions(QChart::NoAnimation);
  foundation::ApplyChartGradient(chart, TChartGradient{});
  auto* view = new QChartView(chart, parent);
  view->setObjectName(name);
  view->setRubberBand(QChartView::RectangleRubberBand);
  view->setMouseTracking(true);
  return view;
}

void foundation::ApplyChartGradient(QChart* chart, const TChartGradient& gradient) {
  if (!gradient.Visible) {
    chart->setBackgroundBrush(Qt::white);
    return;
  }
  QLinearGradient fill(0, 0, 0, 1);
  fill.setCoordinateMode(QGradient::ObjectBoundingMode);
  fill.setColorAt(0, foundation::WinColor(gradient.EndColor));
  fill.setColorAt(1, foundation::WinColor(gradient.StartColor));
  chart->setBackgroundBrush(fill);
}

QDateTimeAxis* foundation::AddTimeAxis(QChart* chart, const QString& format, const QColor& title_color) {
  auto* axis = new QDateTimeAxis(chart);
  axis->setFormat(format);
  axis->setTitleText("Время");
  QFont font = axis->titleFont();
  font.setBold(true);
  font.setUnderline(true);
  axis->setTitleFont(font);
  axis->setTitleBrush(title_color);
  chart->addAxis(axis, Qt::AlignBottom);
  return axis;
}

double foundation::DateTimeToMsecs(double date_time) {
  if (!std::isfinite(date_time)) return 0;
  const double days = std::floor(date_time);
  const qint64 ms = static_cast<qint64>(std::llround((date_time - days) * 86400000.0));
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
  return static_cast<double>(QDateTime(date, QTime(0, 0)).addMSecs(ms).toMSecsSinceEpoch());
}

void foundation::SetTimeRange(QDateTimeAxis* axis, double first, double last) {
  if (!std::isfinite(first) || !std::isfinite(last) || first > last) {
    const QDateTime now = QDateTime::currentDateTime();
    axis->setRange(now, now.addSecs(60));
    return;
  }
  if (first == last) first -= 1000, last += 1000;
  axis->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(first)),
                 QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(last)));
}

int foundation::NearestPoint(const QLineSeries* series, const QPointF& point) {
  int best = -1;
  double best_distance = std::numeric_limits<double>::infinity();
  for (int i = 0; i < series->count(); ++i) {
    const QPointF p = series->at(i);
    const double d = std::fabs(p.x() - point.x());
    if (d < best_distance) best_distance = d, best = i;
  }
  return best;
}

void foundation::OnChartMouseMove(QChartView* view, std::function<void()> handler) {
  view->viewport()->installEventFilter(new MouseMoveFilter(view, std::move(handler)));
}

QString foundation::ShortMonthName(int month) {
  static const char* kNames[12] = {"янв", "февр", "мар", "апр", "мая", "июня",
                                   "июля", "авг", "сент", "окт", "нояб", "дек"};
  if (month < 1 || month > 12) return {};
  return QString::fromUtf8(kNames[month - 1]);
}
