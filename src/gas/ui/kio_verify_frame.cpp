/*
 * Draws the recorded readings as a curve against the mixture value and wraps the record for the
 * verification window. Each frame method changes the record first and then asks the plot to
 * repaint, and the plot reads the record anew on every paint. The scale is fixed at 100 pixels per
 * % vol vertically, while the record's PixelStep sets the horizontal distance between samples.
 */
#include "gas/ui/kio_verify_frame.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <string>

#include "foundation/number_text.h"
#include "foundation/ui/qt_text.h"
#include "gas/ui/kio_graph.h"

namespace gas_ui {

namespace {
const QColor kLightBlue(0x9B, 0xCD, 0xFF);
}  // namespace

TKioTestPlot::TKioTestPlot(QWidget* parent, const gas::KioTestRecord& record) : QWidget(parent), record_(record) {
  setObjectName("PaintBox1");
  // Qt no longer clears the background, so paintEvent must cover the whole widget, which its
  // full-size pixmap does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves would arrive only while a button is held.
  setMouseTracking(true);
}

void TKioTestPlot::mouseMoveEvent(QMouseEvent* event) {
  if (on_mouse_move) on_mouse_move(static_cast<int>(event->position().x()));
}

void TKioTestPlot::paintEvent(QPaintEvent*) {
  QPixmap picture(size());
  picture.fill(palette().color(QPalette::Button));
  QPainter p(&picture);
  constexpr int left = 3, top = 3;
  const int right = width() - 4, bottom = height() - 4;
  const QColor a(Qt::white);
  const QColor b = kLightBlue;
  // At least 1, because the gradient divides by it even when the widget has almost no height.
  const int span = std::max(1, bottom - top);
  for (int y = top; y < bottom; ++y) {
    p.setPen(QColor(a.red() + y * (b.red() - a.red()) / span, a.green() + y * (b.green() - a.green()) / span,
                    a.blue() + y * (b.blue() - a.blue()) / span));
    p.drawLine(left, y, right, y);
  }
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
  // Height of a value in the picture: with bottom at 300, 0 lies at 299 and 2.5 at 49. The grid
  // offsets 51, 101 and so on include the same one-pixel shift.
  const auto row = [bottom](double v) { return static_cast<int>(bottom - 1 - v * 100); };
  for (int at : {101, 201}) p.drawLine(left + 1, bottom - at, right - 1, bottom - at);
  p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1));
  for (int at : {51, 151, 251}) p.drawLine(left + 1, bottom - at, right - 1, bottom - at);
  const double mix = record_.mix_value();
  p.setPen(QPen(QColor(0, 0x80, 0), 1, Qt::DotLine));
  p.drawLine(left + 1, row(mix + 0.22), right - 1, row(mix + 0.22));
  p.drawLine(left + 1, row(mix - 0.22), right - 1, row(mix - 0.22));
  p.setPen(QPen(QColor(0, 0x80, 0), 1, Qt::DashLine));
  p.drawLine(left + 1, row(mix), right - 1, row(mix));

  const int step = record_.PixelStep();
  // PlotMouseMove in the form inverts this mapping, so change the two together.
  const auto x = [step](int i) { return left + 1 + step * i; };
  const int count = record_.count();
  if (count > 0) {
    p.setPen(QPen(Qt::red, step > 7 ? 1 : 2));
    for (int i = 1; i < count; ++i) p.drawLine(x(i - 1), row(record_.reading(i - 1)), x(i), row(record_.reading(i)));
    if (step == 8 || step == 16) {
      const int half = step == 8 ? 3 : 4;
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::red);
      for (int i = 1; i < count; ++i) p.drawRect(x(i) - half, row(record_.reading(i)) - half, 2 * half, 2 * half);
      p.setBrush(Qt::NoBrush);
    }
  }
  const auto vertical = [&](int i, const QColor& colour) {
    // Index 0 means not set, and the upper bound keeps reading() within the stored samples.
    if (i <= 0 || i >= count) return;
    p.setPen(QPen(colour, 1));
    p.drawLine(x(i), bottom - 1, x(i), row(record_.reading(i)));
  };
  const QColor grey(0x80, 0x80, 0x80);
  vertical(record_.supply10(), grey);
  vertical(record_.supply90(), grey);
  vertical(record_.removal10(), grey);
  vertical(record_.removal90(), grey);
  vertical(record_.marker(), Qt::red);
  p.end();
  QPainter screen(this);
  screen.drawPixmap(0, 0, picture);
}

TFrameKioTest::TFrameKioTest(QWidget* parent) : QWidget(parent) {
  setObjectName("FrameKioTest");
  setFixedSize(848, 324);
  PaintBox1 = new TKioTestPlot(this, record_);
  PaintBox1->setGeometry(32, 14, 804, 304);
  // Matched to the plot's position and its 100-pixel scale; moving either means moving these.
  const int tops[] = {305, 207, 107, 11};
  for (int v = 0; v < 4; ++v) {
    auto* label = new QLabel(QString::number(v) + ",0", this);
    label->setObjectName("Label" + QString::number(v + 1));
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setGeometry(0, tops[v] - 6, 30, 16);
  }
  LabelData = new QLabel("---", this);
  LabelData->setObjectName("LabelData");
  LabelData->setAlignment(Qt::AlignRight | Qt::AlignTop);
  LabelData->setGeometry(712, 20, 100, 18);
  // The label lies over the plot's upper right part and must stay in front of it.
  LabelData->raise();
}

void TFrameKioTest::SetMixValue(float value) {
  record_.SetMixValue(value);
  PaintBox1->update();
}

void TFrameKioTest::Start() {
  record_.Start();
  PaintBox1->update();
}

// The current value is shown even when the record does not take the reading; only a stored one
// needs a repaint.
void TFrameKioTest::AddReading(float value) {
  const bool stored = record_.AddReading(value, KioNowDateTime());
  LabelData->setText(foundation::U(FormatFloat2(value) + " %"));
  if (stored) PaintBox1->update();
}

void TFrameKioTest::SetMarker(int k) {
  record_.SetMarker(k);
  PaintBox1->update();
}

void TFrameKioTest::Stop() {
  // Read before the record stops, so the repaint depends on the state before stopping.
  const bool had_marker = record_.marker() != 0;
  record_.Stop();
  if (had_marker) PaintBox1->update();
}

}  // namespace gas_ui
