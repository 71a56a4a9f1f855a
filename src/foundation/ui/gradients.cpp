/*
 * Paints gradients row by row and draws a single coloured line as a widget. The gradient painters
 * work out a colour for each row and pass it to one row painter, which turns the 0x00BBGGRR value
 * into a QColor. The line widget holds its two end points; changing a point or the pen width
 * through the setters recomputes its geometry, and painting then derives the drawn ends from the
 * points and the widget's current size.
 */
#include "foundation/ui/gradients.h"

#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "foundation/dialog_seam.h"

QColor foundation::WinColor(uint32_t color) {
  return QColor(foundation::RedOf(color), foundation::GreenOf(color), foundation::BlueOf(color));
}

uint32_t foundation::ColorValue(const QColor& color) {
  return foundation::RgbColor(color.red(), color.green(), color.blue());
}

bool foundation::ChooseColor(uint32_t& color) {
  DialogRequest request;
  request.kind = "color";
  request.value = std::to_string(color);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return false;
  // The answer is decimal text; text with no number at its start gives 0, and the mask keeps just
  // the three colour bytes.
  color = static_cast<uint32_t>(std::strtoul(answer.value.c_str(), nullptr, 10)) & 0xFFFFFF;
  return true;
}

void foundation::DrawRowSpan(QPainter& painter, int x1, int x2, int y, uint32_t color) {
  if (x2 <= x1) return;
  painter.fillRect(x1, y, x2 - x1, 1, foundation::WinColor(color));
}

// The outermost pixels stay unpainted: width 20 and height 10 fill columns 1 to 18 of rows 1 to 8,
// and a height of 2 or less paints nothing.
void DrawGrayGradient(QPainter& painter, int width, int height) {
  for (int y = 1; y <= height - 2; ++y) {
    const int g = foundation::GrayGradientLevel(y);
    foundation::DrawRowSpan(painter, 1, width - 1, y, foundation::RgbColor(g, g, g));
  }
}

void FillRectFadingGradient(QPainter& painter, const QRect& rect, uint32_t color) {
  // QRect's right() is the last column; the row runs up to (not including)
  // the exclusive right edge.
  const int left = rect.left();
  // A rectangle at left 10 with width 5 gives 15, so columns 10 to 14 are filled.
  const int right = rect.left() + rect.width();
  for (int i = 0; i < rect.height(); ++i)
    foundation::DrawRowSpan(painter, left, right, rect.top() + i, foundation::FadingGradientRow(color, i));
}

int DrawTwoColorGradient(QPainter& painter, int width, int height, uint32_t top_color, uint32_t bottom_color) {
  for (int y = 1; y <= height - 2; ++y)
    foundation::DrawRowSpan(painter, 1, width - 1, y, foundation::TwoColorBlend(top_color, bottom_color, y, height));
  return height - 1;
}

void foundation::TGrayGradientPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawGrayGradient(painter, width(), height());
}

bool foundation::OnLightGradient(const QWidget* control) {
  if (control == nullptr || dynamic_cast<const TGrayGradientPanel*>(control->parentWidget()) == nullptr) return false;
  // geometry() is in the parent's coordinates, so this is the same y the panel's painter passes to
  // GrayGradientLevel for that row.
  return foundation::GrayGradientLevel(control->geometry().center().y()) >= 128;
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

// Start and End can also be written directly; the widget covers the new line only after this is
// called.
void TColorLine::UpdateBounds() {
  const TLineBounds b = foundation::ColorLineBounds(Start, End, pen_width_);
  setGeometry(b.left, b.top, std::max(b.width, 0), std::max(b.height, 0));
}

void TColorLine::SetPenWidth(int width) {
  pen_width_ = width;
  UpdateBounds();
}

void TColorLine::LineEnds(TLinePoint& from, TLinePoint& to) const {
  foundation::ColorLineEnds(Start, End, pen_width_, width(), height(), from, to);
}

void TColorLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Qt draws a pen of width 0 one pixel wide, so zero and negative widths both give a one-pixel
  // pen.
  painter.setPen(QPen(foundation::WinColor(color_), std::max(pen_width_, 0)));
  TLinePoint from, to;
  LineEnds(from, to);
  painter.drawLine(from.x, from.y, to.x, to.y);
}
