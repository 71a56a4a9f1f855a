/*
 * Paints data lines over labelled axes with a legend and turns mouse positions back into data
 * values and hints. Every line is scaled to its own view, while the axes show the selected line.
 * Render works on an image and leaves the margins, the view, the scales, the legend rectangles and
 * the screen positions of the points in the members; the mouse handlers read them, so they answer
 * for the last rendering. Drawing a line overwrites the shared view and scales, hence the selected
 * line has to be drawn last.
 */
#include "foundation/ui/spline_graph.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "foundation/float_pattern.h"
#include "foundation/ui/gradients.h"

namespace spline_graph {

uint32_t PaletteColor(int index) {
  static const uint32_t kPalette[13] = {0xFF0000, 0x0000FF, 0xFF00FF, 0x008000, 0x008080, 0x800080, 0x808000,
                                        0x000080, 0x800000, 0x808080, 0x00FF00, 0x00FFFF, 0xFFFF00};
  // The double modulo keeps negative indices in the table: -1 gives entry 12, 13 gives entry 0.
  return kPalette[((index % 13) + 13) % 13];
}

namespace {
// Opens an empty range, which would make the scale divide by zero: 10 to 10 becomes 9 to 11.
void WidenFixed(double& lo, double& hi) {
  if (lo != hi) return;
  const double v = hi == 0 ? 1 : hi;
  hi = 1.1 * v;
  lo = 0.9 * v;
}
// Both helpers move a bound outwards by 5 percent whatever its sign: a maximum of 100 becomes 105
// and one of -100 becomes -95; a bound of 0 stays.
double WidenMax(double m) { return m > 0 ? 1.05 * m : 0.95 * m; }
double WidenMin(double m) { return m > 0 ? 0.95 * m : 1.05 * m; }
}  // namespace

// Works on a copy, so the line's own View keeps what the caller set. Unless the view is fixed, the
// range comes from the points: X values from 2 to 10 give 1.9 to 10.5.
SVIEW FillView(const SLINE& line) {
  SVIEW v = line.View;
  if (v.Fixed) {
    WidenFixed(v.XMin, v.XMax);
    WidenFixed(v.YMin, v.YMax);
    return v;
  }
  if (line.Points.empty()) {
    v.XMin = 0, v.XMax = 10, v.YMin = 0, v.YMax = 10;
    return v;
  }
  // Maxima start at a tiny positive number, so a line of values at or below
  // zero keeps an upper bound just above 0.
  double xmin = 1e37, xmax = 1e-37, ymin = 1e37, ymax = 1e-37;
  for (const auto& p : line.Points) {
    xmin = std::min(xmin, p->X), xmax = std::max(xmax, p->X);
    ymin = std::min(ymin, p->Y), ymax = std::max(ymax, p->Y);
  }
  v.XMin = WidenMin(xmin), v.XMax = WidenMax(xmax);
  v.YMin = WidenMin(ymin), v.YMax = WidenMax(ymax);
  return v;
}

// Polynomial through all points: each Y is weighted by a product that is 1 at its own X and 0 at
// the other ones. For (0,0), (1,1), (2,4) at x = 3 the terms are 0, -3 and 12, giving 9.
double LagrangeAt(const std::vector<std::unique_ptr<SPOINT>>& points, double x) {
  double sum = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    double term = points[i]->Y;
    for (size_t k = 0; k < points.size(); ++k) {
      if (k == i) continue;
      const double d = points[i]->X - points[k]->X;
      // Two points with the same X leave no such polynomial; the NaN is refused by ToPixel, so no
      // curve is drawn.
      if (d == 0) return std::nan("");
      term *= (x - points[k]->X) / d;
    }
    sum += term;
  }
  return sum;
}

}  // namespace spline_graph

namespace {

// A pixel coordinate from a data value: truncated towards zero, far values
// held at a distance that every painter can clip.
bool ToPixel(double v, int& out) {
  // Casting NaN, infinity or a value beyond int's range is undefined, so the first two are refused
  // and the rest is clamped: 1e9 becomes 1000000.
  if (!std::isfinite(v)) return false;
  v = std::clamp(v, -1e6, 1e6);
  out = static_cast<int>(v);
  return true;
}

// The format must hold a single conversion for a double; the result is cut at 127 bytes, and an
// empty format gives an empty text.
QString HintValue(const std::string& format, double v) {
  if (format.empty()) return {};
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format.c_str(), v);
  return QString::fromUtf8(buffer);
}

// The text runs upwards from (x, y): y is its lower end and x its left edge, because the ascent
// moves the baseline to the right after the turn.
void DrawTurnedText(QPainter& painter, int x, int y, const QString& text) {
  painter.save();
  painter.translate(x, y);
  painter.rotate(-90);
  painter.drawText(0, painter.fontMetrics().ascent(), text);
  painter.restore();
}

}  // namespace

void SLINE::AddPoint(double x, double y) {
  auto p = std::make_unique<SPOINT>();
  p->X = x, p->Y = y;
  Points.push_back(std::move(p));
}

SPOINT* SLINE::GetPoint(int index) const {
  if (index < 0 || index >= static_cast<int>(Points.size())) return nullptr;
  return Points[index].get();
}

TSplineGraph::TSplineGraph(QWidget* owner) : QWidget(owner) {
  setGeometry(10, 10, 320, 240);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

TSplineGraph::~TSplineGraph() {
  while (!Lines.empty()) DeleteLine(0);
}

// Colour and marker follow from the line count at this moment and repeat after 13 lines. The
// returned pointer stays valid until the line is deleted.
SLINE* TSplineGraph::AddLine() {
  auto line = std::make_unique<SLINE>();
  const int index = static_cast<int>(Lines.size());
  line->Color = spline_graph::PaletteColor(index);
  line->PointStyle = static_cast<int8_t>(index % 13);
  Lines.push_back(std::move(line));
  return Lines.back().get();
}

void TSplineGraph::DeleteLine(int index) {
  if (index < 0 || index >= static_cast<int>(Lines.size())) return;
  SLINE* line = Lines[index].get();
  // The axis pointers aim into the line about to be destroyed. CurLineIndex is left as it is;
  // Render and the mouse handlers check its range.
  if (CurXAxis == &line->XAxis) CurXAxis = nullptr;
  if (CurYAxis == &line->YAxis) CurYAxis = nullptr;
  Lines.erase(Lines.begin() + index);
}

SLINE* TSplineGraph::GetLine(int index) const {
  if (index < 0 || index >= static_cast<int>(Lines.size())) return nullptr;
  return Lines[index].get();
}

int TSplineGraph::GetPointsCount() const {
  int n = 0;
  for (const auto& l : Lines) n += static_cast<int>(l->Points.size());
  return n;
}

void TSplineGraph::SetCurLineIndex(int index) {
  if (index < 0 || index >= static_cast<int>(Lines.size())) return;
  CurLineIndex = index;
  repaint();
}

void TSplineGraph::Fillview(const SLINE& line) { CurView = spline_graph::FillView(line); }

// YScale is negative because pixel rows grow downwards. With a view of 0 to 10 and a height of 200
// it is -20, so (7.5 - 10) * -20 puts 7.5 at row 50. A scale of 0 marks a view that cannot be
// mapped, and the code that divides by a scale tests for it first.
void TSplineGraph::SetScales(int width, int height) {
  XScale = width / (CurView.XMax - CurView.XMin);
  YScale = height / (CurView.YMin - CurView.YMax);
  if (!std::isfinite(XScale)) XScale = 0;
  if (!std::isfinite(YScale)) YScale = 0;
}

QImage TSplineGraph::Render() {
  if (width() < 32 || height() < 32) resize(std::max(width(), 32), std::max(height(), 32));
  const int cw = width(), ch = height();
  QImage image(cw, ch, QImage::Format_RGB32);
  QPainter p(&image);
  p.setFont(font());
  const QFont initial_font = p.font();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(foundation::WinColor(Color));
  p.drawRect(0, 0, cw - 1, ch - 1);

  QFont axis_font = initial_font;
  axis_font.setPointSize(AxisFontSize);
  p.setFont(axis_font);
  const int th = p.fontMetrics().height();
  LeftMargin = BottomMargin = 2 * th + 2;
  const int ph = ch - BottomMargin;
  const int pw = cw - LeftMargin;

  if (PlotColorTop == PlotColorBottom) {
    p.setBrush(foundation::WinColor(PlotColorTop));
    p.drawRect(LeftMargin, 0, cw - LeftMargin - 1, ph - 1);
  } else {
    for (int r = 1; r <= ph - 2; ++r)
      foundation::DrawRowSpan(p, LeftMargin + 1, cw - 1, r,
                              foundation::TwoColorBlend(PlotColorTop, PlotColorBottom, r, ph));
    p.setBrush(Qt::NoBrush);
    p.drawRect(LeftMargin, 0, cw - LeftMargin - 1, ph - 1);
    p.setBrush(Qt::SolidPattern);
  }
  if (Lines.empty() || GetPointsCount() == 0) return image;

  if (CurLineIndex < 0 || CurLineIndex >= static_cast<int>(Lines.size())) CurLineIndex = 0;
  SLINE& current = *Lines[CurLineIndex];
  CurXAxis = &current.XAxis;
  CurYAxis = &current.YAxis;

  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  if (!CurYAxis->Title.empty()) {
    const QString t = QString::fromStdString(CurYAxis->Title);
    // The turned title starts half its length below the middle: for a plot height of 200 and a
    // length of 60 it runs from row 130 up to 70.
    DrawTurnedText(p, 2, (ph + p.fontMetrics().horizontalAdvance(t)) / 2, t);
  }
  if (!CurXAxis->Title.empty()) {
    const QString t = QString::fromStdString(CurXAxis->Title);
    p.drawText((cw - p.fontMetrics().horizontalAdvance(t)) / 2, ch - th - 1 + p.fontMetrics().ascent(), t);
  }

  Fillview(current);
  SetScales(pw, ph);
  const double xstep = CurXAxis->Step;
  // Keeps grid lines about 4 pixels apart or more and bounds the loop: a plot 400 pixels wide
  // takes fewer than 100 whole steps.
  if (xstep > 0 && XScale != 0 && std::trunc((CurView.XMax - CurView.XMin) / xstep) < pw / 4) {
    int n = 0;
    // Each position is computed from the start, so rounding errors do not add up over many steps.
    for (double t = CurView.XMin; t < CurView.XMax; t = CurView.XMin + (++n) * xstep) {
      int c = 0;
      if (!ToPixel(LeftMargin + (t - CurView.XMin) * XScale, c)) break;
      if (n > 0) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawLine(c, 0, c, ph);
      }
      p.setPen(Qt::black);
      const QString label = QString::fromStdString(foundation::FormatFloatPattern(CurXAxis->Format, t));
      p.drawText(c - p.fontMetrics().horizontalAdvance(label) / 2, ph + p.fontMetrics().ascent(), label);
    }
  }
  const double ystep = CurYAxis->Step;
  if (ystep > 0 && YScale != 0 && std::fabs(std::trunc((CurView.YMax - CurView.YMin) / ystep)) < ph / 4) {
    // Starts one step up, so the lowest value has no label: 0 to 10 with step 2 shows 2, 4, 6 and
    // 8.
    int n = 1;
    for (double t = CurView.YMin + ystep; t < CurView.YMax; t = CurView.YMin + (++n) * ystep) {
      int r = 0;
      if (!ToPixel((t - CurView.YMax) * YScale, r)) break;
      p.setPen(QPen(Qt::black, 1, Qt::DotLine));
      p.drawLine(LeftMargin, r, LeftMargin + pw, r);
      p.setPen(Qt::black);
      const QString label = QString::fromStdString(foundation::FormatFloatPattern(CurYAxis->Format, t));
      DrawTurnedText(p, LeftMargin - p.fontMetrics().height(), r + p.fontMetrics().horizontalAdvance(label) / 2, label);
    }
  }

  p.setFont(initial_font);
  // The plot's own area: nothing of a line lands on the axis strips.
  p.save();
  p.setClipRect(LeftMargin, 0, pw, ph);
  for (int i = 0; i < static_cast<int>(Lines.size()); ++i)
    if (i != CurLineIndex) DrawLine(p, *Lines[i], LeftMargin, pw, ph);
  // Last for two reasons: it lies on top, and it leaves its own view and scales behind for the
  // mouse handlers.
  DrawLine(p, current, LeftMargin, pw, ph);
  p.restore();

  const QFontMetrics fm = p.fontMetrics();
  int mw = 0;
  for (const auto& l : Lines) mw = std::max(mw, fm.horizontalAdvance(QString::fromStdString(l->Name)));
  const int x0 = cw - mw - 4;
  const int rh = fm.height() + 2;
  const int c = rh - 4;
  int y = 4;
  for (int i = 0; i < static_cast<int>(Lines.size()); ++i, y += rh) {
    SLINE& l = *Lines[i];
    // Kept for the click and hint tests; it covers the marker as well as the name. With an image
    // 320 wide, names up to 60 and a font height of 14, x0 is 256 and c is 12, so it spans 232 to
    // 318.
    l.LegendRect = QRect(QPoint(x0 - 2 * c, y), QPoint(x0 + mw + 2, y + rh - 2));
    if (i == CurLineIndex) {
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::white);
      p.drawRect(x0 - 2 * c, y, mw + 2 + 2 * c - 1, rh - 2 - 1);
    }
    p.setPen(Qt::black);
    p.drawText(x0, y + fm.ascent(), QString::fromStdString(l.Name));
    DrawPoint(p, l, x0 - c - 2, y + c / 2 + 1, c);
  }
  return image;
}

void TSplineGraph::DrawLine(QPainter& p, SLINE& line, int left, int w, int h) {
  Fillview(line);
  SetScales(w, h);
  p.setPen(QPen(foundation::WinColor(line.Color), std::max(line.PenWidth, 0)));
  p.setBrush(Qt::NoBrush);
  const size_t n = line.Points.size();
  if (line.Spline && n > 2 && XScale != 0) {
    QPolygon run;
    auto flush = [&] {
      if (run.size() > 1) p.drawPolyline(run);
      run.clear();
    };
    for (int j = 1; j <= w - 2; ++j) {
      const double x = j / XScale + CurView.XMin;
      int row = 0;
      // A value below the plot or without a position ends the run, so the pieces on both sides are
      // not joined across the gap. Rows above the plot stay in and are clipped.
      if (!ToPixel((spline_graph::LagrangeAt(line.Points, x) - CurView.YMax) * YScale, row) || row > h) {
        flush();  // the pen is clear below the plot
        continue;
      }
      run << QPoint(left + j, row);
    }
    flush();
  } else {
    QPolygon segments;
    for (const auto& pt : line.Points) {
      int sx = 0, sy = 0;
      if (ToPixel(left + (pt->X - CurView.XMin) * XScale, sx) && ToPixel((pt->Y - CurView.YMax) * YScale, sy))
        segments << QPoint(sx, sy);
    }
    if (segments.size() > 1) p.drawPolyline(segments);
  }
  // A marker at the same spot as the one just drawn would paint the same
  // pixels again: dense lines skip it.
  int last_x = INT_MIN, last_y = INT_MIN;
  // Runs even with ShowPoints off, because the hint test needs the screen positions.
  for (auto& pt : line.Points) {
    int sx = 0, sy = 0;
    if (!ToPixel(left + (pt->X - CurView.XMin) * XScale, sx) || !ToPixel((pt->Y - CurView.YMax) * YScale, sy)) {
      // No position: the point cannot be hit either.
      pt->ScreenX = pt->ScreenY = -100000;
      continue;
    }
    pt->ScreenX = sx, pt->ScreenY = sy;
    if (line.ShowPoints && (sx != last_x || sy != last_y)) DrawPoint(p, line, sx, sy, line.PointSize);
    last_x = sx, last_y = sy;
  }
}

// Draws the marker in a box of size s around (x, y), using only colour and style of the line, so
// the legend can pass its own size. For s = 16 the offsets h, q, e and t are 8, 4, 2 and 5.
void TSplineGraph::DrawPoint(QPainter& p, const SLINE& line, int x, int y, int s) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(foundation::WinColor(line.Color));
  const int h = s / 2, q = s / 4, e = s / 8, t = s / 3;
  auto polygon = [&](std::initializer_list<QPoint> pts) { p.drawPolygon(QPolygon(QList<QPoint>(pts))); };
  switch (line.PointStyle) {
    case 1: p.drawEllipse(x - h, y - h, s - 1, s - 1); break;
    case 2: p.drawRoundedRect(x - h, y - h, s - 1, s - 1, h / 2.0, h / 2.0); break;
    case 3: polygon({{x, y - h}, {x + h, y}, {x, y + h}, {x - h, y}}); break;
    case 4:
      polygon({{x, y - h}, {x + e, y - e}, {x + h, y}, {x + e, y + e}, {x, y + h}, {x - e, y + e}, {x - h, y},
               {x - e, y - e}});
      break;
    case 5:
      polygon({{x, y - q}, {x + h, y - h}, {x + q, y}, {x + h, y + h}, {x, y + q}, {x - h, y + h}, {x - q, y},
               {x - h, y - h}});
      break;
    case 6: polygon({{x, y - h}, {x + h, y - e}, {x + q, y + h}, {x - q, y + h}, {x - h, y - e}}); break;
    case 7:
      polygon({{x, y - h}, {x + e, y - e}, {x + h, y - e}, {x + q, y + e}, {x + t, y + h}, {x, y + q}, {x - t, y + h},
               {x - q, y + e}, {x - h, y - e}, {x - e, y - e}});
      break;
    case 8: polygon({{x - q, y - h}, {x + q, y - h}, {x + h, y}, {x + q, y + h}, {x - q, y + h}, {x - h, y}}); break;
    case 9: polygon({{x, y - h}, {x + q, y}, {x, y + h}, {x - q, y}}); break;
    case 10: polygon({{x, y - q}, {x + h, y}, {x, y + q}, {x - h, y}}); break;
    case 11:
      p.setPen(QPen(foundation::WinColor(line.Color), 2));
      p.drawLine(x - h, y - h, x + h, y + h);
      p.drawLine(x - h, y + h, x + h, y - h);
      break;
    case 12:
      p.setPen(QPen(foundation::WinColor(line.Color), 2));
      p.drawLine(x, y - h, x, y + h);
      p.drawLine(x + h, y, x - h, y);
      break;
    default: p.drawRect(x - h, y - h, s - 1, s - 1); break;
  }
}

// The plot reaches the widget's top and right edges, so only the left and bottom margins are
// tested. Non-zero scales are part of the test because ReportMouse divides by them.
bool TSplineGraph::InPlot(int x, int y) const {
  return XScale != 0 && YScale != 0 && x >= LeftMargin && y <= height() - BottomMargin;
}

void TSplineGraph::ReportMouse(const GraphMouseEvent& handler, Qt::MouseButton button,
                               Qt::KeyboardModifiers shift, int x, int y) {
  if (!handler || !InPlot(x, y) || Lines.empty()) return;
  const int index = CurLineIndex >= 0 && CurLineIndex < static_cast<int>(Lines.size()) ? CurLineIndex : 0;
  // Inverse of the drawing formulas: with YScale -20 and YMax 10, row 50 gives 50 / -20 + 10 =
  // 7.5.
  handler(button, shift, Lines[index].get(), (x - LeftMargin) / XScale + CurView.XMin, y / YScale + CurView.YMax);
}

void TSplineGraph::GraphMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  // A click on the legend selects the line and is not passed on as a click in the plot.
  for (int i = 0; i < static_cast<int>(Lines.size()); ++i) {
    const QRect& r = Lines[i]->LegendRect;
    if (x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom()) {
      SetCurLineIndex(i);
      return;
    }
  }
  ReportMouse(OnGraphMouseDown, button, shift, x, y);
}

void TSplineGraph::GraphMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  ReportMouse(OnGraphMouseUp, button, shift, x, y);
}

void TSplineGraph::GraphMouseMove(Qt::KeyboardModifiers shift, int x, int y) {
  if (Lines.empty()) return;
  const int ch = height();
  const bool scales = XScale != 0 && YScale != 0;
  const int index = CurLineIndex >= 0 && CurLineIndex < static_cast<int>(Lines.size()) ? CurLineIndex : 0;
  SLINE* current = Lines[index].get();
  if (OnGraphMouseMove && x > LeftMargin && y < ch - BottomMargin && scales)
    OnGraphMouseMove(shift, current, (x - LeftMargin) / XScale + CurView.XMin, y / YScale + CurView.YMax);
  // The first hit wins. A line's points are tested before its own legend entry, and both before
  // the next line, so an earlier line takes a spot that two share.
  for (const auto& line : Lines) {
    for (const auto& pt : line->Points) {
      // Within 4 pixels each way; points without a position sit at -100000 and are out of reach.
      if (std::abs(x - pt->ScreenX) <= 4 && std::abs(y - pt->ScreenY) <= 4) {
        ShowHint(QString::fromStdString(line->Name) + "\n" + HintValue(line->XAxis.HintFormat, pt->X) + "\n" +
                     HintValue(line->YAxis.HintFormat, pt->Y),
                 x, y);
        return;
      }
    }
    const QRect& r = line->LegendRect;
    if (x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom()) {
      ShowHint(QStringLiteral("Щёлкните мышкой для выбора \nграфика ") + QString::fromStdString(line->Name), x, y);
      return;
    }
  }
  // On the axis strips the hint is the selected line's value at that place; elsewhere a hint still
  // showing is withdrawn.
  if (scales && y > ch - BottomMargin && x > LeftMargin) {
    ShowHint(HintValue(current->XAxis.HintFormat, (x - LeftMargin) / XScale + CurView.XMin), x, y);
  } else if (scales && x < LeftMargin && y < ch - BottomMargin) {
    ShowHint(HintValue(current->YAxis.HintFormat, y / YScale + CurView.YMax), x, y);
  } else {
    hint_.clear();
    QToolTip::hideText();
  }
}

void TSplineGraph::ShowHint(const QString& text, int x, int y) {
  // Stored even while the widget is hidden. An empty text makes QToolTip hide the current tip.
  hint_ = text;
  if (isVisible()) QToolTip::showText(mapToGlobal(QPoint(x, y)), text, this);
}

void TSplineGraph::paintEvent(QPaintEvent*) {
  const QImage image = Render();
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void TSplineGraph::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  GraphMouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
}

void TSplineGraph::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  GraphMouseUp(event->button(), event->modifiers(), pos.x(), pos.y());
}

void TSplineGraph::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  GraphMouseMove(event->modifiers(), pos.x(), pos.y());
}
