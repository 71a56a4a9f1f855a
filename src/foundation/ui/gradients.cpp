#include "foundation/ui/gradients.h"

#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "foundation/dialog_seam.h"

QColor WinColor(uint32_t color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }

uint32_t ColorValue(const QColor& color) { return RgbColor(color.red(), color.green(), color.blue()); }

bool ChooseColor(uint32_t& color) {
  DialogRequest request;
  request.kind = "color";
  request.value = std::to_string(color);
  const DialogAnswer answer = RunDialog(request);
  if (answer.button != IDOK) return false;
  color = static_cast<uint32_t>(std::strtoul(answer.value.c_str(), nullptr, 10)) & 0xFFFFFF;
  return true;
}

void DrawRowSpan(QPainter& painter, int x1, int x2, int y, uint32_t color) {
  if (x2 <= x1) return;
  painter.fillRect(x1, y, x2 - x1, 1, WinColor(color));
}

void DrawGrayGradient(QPainter& painter, int width, int height) {
  for (int y = 1; y <= height - 2; ++y) {
    const int g = GrayGradientLevel(y);
    DrawRowSpan(painter, 1, width - 1, y, RgbColor(g, g, g));
  }
}

void FillRectFadingGradient(QPainter& painter, const QRect& rect, uint32_t color) {
  // QRect's right() is the last column; the row runs up to (not including)
  // the exclusive right edge.
  const int left = rect.left();
  const int right = rect.left() + rect.width();
  for (int i = 0; i < rect.height(); ++i) DrawRowSpan(painter, left, right, rect.top() + i, FadingGradientRow(color, i));
}

int DrawTwoColorGradient(QPainter& painter, int width, int height, uint32_t top_color, uint32_t bottom_color) {
  for (int y = 1; y <= height - 2; ++y)
    DrawRowSpan(painter, 1, width - 1, y, TwoColorBlend(top_color, bottom_color, y, height));
  return height - 1;
}

TColorLine::TColorLine(QWidget* owner) : QWidget(owner) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void TColorLine::Set(int x1, int y1, int x2, int y2) {
  Start = {x1, y1};
  End = {x2, y2};
  UpdateBounds();
}

void TColorLine::Set(const LINEINFO& info) { Set(info.x1, info.y1, info.x2, info.y2); }

void TColorLine::SetStart(const TLinePoint& point) {
  if (point == Start) return;
  Start = point;
  UpdateBounds();
}

void TColorLine::SetEnd(const TLinePoint& point) {
  if (point == End) return;
  End = point;
  UpdateBounds();
}

void TColorLine::Swap() { std::swap(Start, End); }

void TColorLine::UpdateBounds() {
  const TLineBounds b = ColorLineBounds(Start, End, pen_width_);
  setGeometry(b.left, b.top, std::max(b.width, 0), std::max(b.height, 0));
}

void TColorLine::SetPenWidth(int width) {
  pen_width_ = width;
  UpdateBounds();
}

void TColorLine::LineEnds(TLinePoint& from, TLinePoint& to) const {
  ColorLineEnds(Start, End, pen_width_, width(), height(), from, to);
}

void TColorLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(WinColor(color_), std::max(pen_width_, 0)));
  TLinePoint from, to;
  LineEnds(from, to);
  painter.drawLine(from.x, from.y, to.x, to.y);
}
