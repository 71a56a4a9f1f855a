/*
 * Draws a series of timed values as a line that always fills the panel's width, and names a point
 * when it is clicked. The panel owns the buttons and the length limit and feeds the view, which
 * holds the points. Painting and hit-testing both go through PointAt, so a click is compared with
 * the very positions that were drawn. Play and stop are passed out through callbacks, while clear
 * and close are handled here.
 */
#include "intercom/ui/playback_chart.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"

using foundation::U;

VtiChartView::VtiChartView(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt reports moves only while a button is held, and the info label would not
  // vanish when the mouse moves away after a click.
  setMouseTracking(true);
  LabelChartInfo = new QLabel(this);
  LabelChartInfo->setObjectName("LabelChartInfo");
  LabelChartInfo->setStyleSheet("background: #ffffe1; border: 1px solid black;");
  LabelChartInfo->hide();
}

// Needs at least one point, with times in ascending order; both callers first check for two. In a
// view 208 wide and 276 high, a point 250 ms into a 1000 ms span with value 64 lands at x = 0.25 *
// 200 + 4 = 54 and y = 18 + 256 - 64 = 210.
QPointF VtiChartView::PointAt(size_t i) const {
  const int64_t t0 = points.front().time_ms;
  // At least 1 ms, so points that share one time don't divide by zero.
  const double span = std::max<int64_t>(1, points.back().time_ms - t0);
  const int h = height() - 20;
  return QPointF((points[i].time_ms - t0) / span * (width() - 8) + 4, 18 + h - points[i].value * h / 256.0);
}

void VtiChartView::ShowPointInfo(const QPoint& mouse) {
  if (points.size() < 2) return;
  // The size serves as "nothing found". The best distance starts at the 5 pixel limit and shrinks
  // with each hit, so the nearest point wins, and of equally near ones the latest.
  size_t best = points.size();
  double best_distance = 5.0;
  for (size_t i = 0; i < points.size(); ++i) {
    const QPointF at = PointAt(i);
    const double distance = std::hypot(at.x() - mouse.x(), at.y() - mouse.y());
    if (distance <= best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  if (best == points.size()) return;
  const QString time = QDateTime::fromMSecsSinceEpoch(points[best].time_ms).toString("hh:mm:ss");
  LabelChartInfo->setText(U("Значение: " + std::to_string(points[best].value) + "\n") + time);
  LabelChartInfo->adjustSize();
  // Right of the mouse in the left half, further left towards the right edge.
  const int x = mouse.x() < width() / 2 ? mouse.x() + 4 : mouse.x() < width() * 3 / 4 ? mouse.x() - 32 : mouse.x() - 64;
  LabelChartInfo->move(x, mouse.y() - 24);
  LabelChartInfo->show();
  LabelChartInfo->raise();
}

void VtiChartView::mousePressEvent(QMouseEvent* event) { ShowPointInfo(event->position().toPoint()); }

void VtiChartView::mouseMoveEvent(QMouseEvent*) { LabelChartInfo->hide(); }

void VtiChartView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setPen(Qt::black);
  p.drawText(4, 14, U("Уровень заполнения буфера в ВТИ/ЛЗИ"));
  if (points.size() < 2) return;
  p.setPen(Qt::red);
  QPointF last;
  for (size_t i = 0; i < points.size(); ++i) {
    const QPointF at = PointAt(i);
    if (i) p.drawLine(last, at);
    last = at;
  }
}

VtiPlaybackChart::VtiPlaybackChart(QWidget* parent) : QWidget(parent) {
  setObjectName("PanelChart");
  auto* layout = new QVBoxLayout(this);
  PanelPlayFileName = new QLabel(U("Воспроизведение файла на ВТИ/ЛЗИ"), this);
  layout->addWidget(PanelPlayFileName);
  auto* bar = new QHBoxLayout();
  // Buttons land in the row in the order of the calls, which is why the close button is made after
  // the stretch and sits at the far right.
  auto button = [&](QToolButton*& b, QStyle::StandardPixmap icon, const char* hint) {
    b = new QToolButton(this);
    b->setIcon(style()->standardIcon(icon));
    b->setToolTip(U(hint));
    bar->addWidget(b);
  };
  button(SpeedButtonPlayChart, QStyle::SP_MediaPlay, "Воспроизвести звуковой файл на ВТИ");
  button(SpeedButtonStioChart, QStyle::SP_MediaStop, "Остановить воспроизведение файла на ВТИ");
  button(SpeedButtonCut, QStyle::SP_DialogResetButton, "Очистить график и назначить новое количество точек");
  EditChartLen = new QLineEdit(U("100"), this);
  EditChartLen->setToolTip(U("Максимальное количество точек на графике..."));
  EditChartLen->setMaximumWidth(60);
  bar->addWidget(EditChartLen);
  bar->addStretch();
  button(SpeedButtonCloseChart, QStyle::SP_TitleBarCloseButton, "Закрыть панель графика");
  layout->addLayout(bar);
  Chart1 = new VtiChartView(this);
  Chart1->setMinimumHeight(120);
  layout->addWidget(Chart1, 1);
  // The callback is tested at the click, so the owner may set it after construction or leave it
  // empty.
  connect(SpeedButtonPlayChart, &QToolButton::clicked, this, [this] {
    if (OnPlay) OnPlay();
  });
  connect(SpeedButtonStioChart, &QToolButton::clicked, this, [this] {
    if (OnStop) OnStop();
  });
  connect(SpeedButtonCut, &QToolButton::clicked, this, [this] { ClearChart(); });
  connect(SpeedButtonCloseChart, &QToolButton::clicked, this, [this] { hide(); });
}

void VtiPlaybackChart::ClearChart() {
  Chart1->points.clear();
  // A length that is no number, or below 10, gives 500 points.
  const auto typed = foundation::ReadFieldInteger(EditChartLen->text().toStdString(), 0, 1000000);
  ChartLength = typed && *typed >= 10 ? static_cast<size_t>(*typed) : 500;
  Chart1->update();
}

// New samples go in before the oldest are dropped, so the latest ChartLength remain. With a limit
// of 100, 98 points held and 5 arriving, the first 3 go, and the time axis then starts at the new
// first point.
void VtiPlaybackChart::AddSamples(const std::vector<intercom::VtiChartSample>& samples) {
  for (const auto& s : samples) Chart1->points.push_back(s);
  while (Chart1->points.size() > ChartLength) Chart1->points.pop_front();
  Chart1->update();
}
