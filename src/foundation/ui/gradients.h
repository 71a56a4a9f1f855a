#pragma once
// The gradient painters, the Windows-colour conversion of the drawn controls
// and TColorLine, a widget that draws one straight coloured line between two
// points of its parent. The row colours come from foundation/color_maths.h.

#include <QColor>
#include <QWidget>

#include <cstdint>

#include "foundation/color_maths.h"

class QPainter;
class QRect;

namespace foundation {

// QColor of a colour value 0x00BBGGRR (the top byte is ignored).
QColor WinColor(uint32_t color);
// Colour value 0x00BBGGRR of a QColor.
uint32_t ColorValue(const QColor& color);

// Asks for a colour through the dialog seam's colour dialog, preset to
// `color`; true (and `color` set) when the operator confirmed one.
bool ChooseColor(uint32_t& color);

// One row from x1 up to x2 (x2 not drawn) in the colour, as a one-pixel line.
void DrawRowSpan(QPainter& painter, int x1, int x2, int y, uint32_t color);

}  // namespace foundation

// Grey rows 1 .. height - 2 from column 1 to width - 2.
void DrawGrayGradient(QPainter& painter, int width, int height);
// The rectangle filled row by row, each row darker by 3 per component.
void FillRectFadingGradient(QPainter& painter, const QRect& rect, uint32_t color);
// Rows 1 .. height - 2 from column 1 to width - 2 blended from the top to
// the bottom colour; returns height - 1.
int DrawTwoColorGradient(QPainter& painter, int width, int height, uint32_t top_color,
                         uint32_t bottom_color);

namespace foundation {

// A panel whose background is the grey gradient over its whole area (the
// command panels on the left of the device windows).
class TGrayGradientPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Whether the control sits on the light upper part of a grey gradient panel
// (its parent), where a white caption cannot be read: the gradient is
// lighter than mid-grey at the control's middle.
bool OnLightGradient(const QWidget* control);

}  // namespace foundation

// A line between two points of the parent: the widget covers the line's
// bounds (widened by the pen width) and draws the line inside them. It lets
// the mouse through to the parent.
class TColorLine final : public QWidget {
 public:
  explicit TColorLine(QWidget* owner);

  TLinePoint Start;
  TLinePoint End;

  void Set(int x1, int y1, int x2, int y2);
  void Set(const LINEINFO& info);
  void SetStart(const TLinePoint& point);
  void SetEnd(const TLinePoint& point);
  void Swap();
  void UpdateBounds();

  uint32_t GetColor() const { return color_; }
  void SetColor(uint32_t color) { color_ = color; }
  int GetPenWidth() const { return pen_width_; }
  void SetPenWidth(int width);

  // The line's ends inside the widget, as Paint draws them.
  void LineEnds(TLinePoint& from, TLinePoint& to) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  uint32_t color_ = 0;
  int pen_width_ = 1;
};
