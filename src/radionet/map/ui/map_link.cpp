/*
 * Keeps one link's widget just large enough for its shape and paints it. Binding, moving an end or
 * changing the pen width leads to UpdateBounds, which chooses the geometry by the program-wide
 * LinkType: type 2 goes through FillAB, the others through SetWidthHeight, and both end with a
 * repaint request. The end points are kept in the parent's coordinates, so painting subtracts the
 * widget's own position.
 */
#include "radionet/map/ui/map_link.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

#include "radionet/map/map_link_geometry.h"
#include "radionet/map/map_setup.h"
#include "radionet/map/ui/map_window.h"
#include "radionet/map/ui/radio_block_tile.h"

namespace {

// Red is in the low byte: 0x0000FF gives QColor(255, 0, 0).
QColor LinkRgb(uint32_t color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

const QFont& LinkFont() {
  static const QFont font = [] {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    return f;
  }();
  return font;
}

// The label's size on the links' font ("-99,9" for an empty text).
QSize LabelSize(const QString& text) {
  // Static: measured on the first call and shared by all links, so a QApplication must exist by
  // then.
  static const QFontMetrics metrics(LinkFont());
  static const QSize sample(metrics.horizontalAdvance(QStringLiteral("-99,9")), metrics.height());
  if (text.isEmpty()) return sample;
  return {metrics.horizontalAdvance(text), metrics.height()};
}

QPoint Centre(const TFrameRadioBlock* tile) {
  const radionet::LinkPoint c = radionet::TileCentre(tile->x(), tile->y(), tile->width(), tile->height());
  return {c.x, c.y};
}

}  // namespace

// The widget starts without a parent. Until SetFromTo makes the owner its parent, Qt will not
// delete it together with the owner.
TMapLink::TMapLink(QWidget* owner) : QWidget(nullptr), TextColor(radionet::kLinkYellow), owner_(owner) {
  setFont(LinkFont());
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName(QStringLiteral("MapLink"));
}

TMapLink::~TMapLink() = default;

void TMapLink::SetPenWidth(int width) {
  pen_width_ = width;
  UpdateBounds();
}

void TMapLink::Repaint() {
  ++repaint_requests_;
  update();
}

void TMapLink::SetTextColor(uint32_t color) {
  if (color == TextColor) return;
  TextColor = color;
  Repaint();
}

void TMapLink::Set(int start_x, int start_y, int end_x, int end_y) {
  StartPoint = {start_x, start_y};
  EndPoint = {end_x, end_y};
  UpdateBounds();
}

void TMapLink::SetStart(QPoint point) {
  if (point == StartPoint) return;
  StartPoint = point;
  UpdateBounds();
}

void TMapLink::SetEnd(QPoint point) {
  if (point == EndPoint) return;
  EndPoint = point;
  UpdateBounds();
}

void TMapLink::SetFromTo(TFrameRadioBlock* from, TFrameRadioBlock* to, const QString& text, float level) {
  // An empty text also gets a size, so label_ is empty only before the first measuring.
  if (text != text_ || label_.isEmpty()) label_ = LabelSize(text);
  text_ = text;
  level_ = level;
  FromTile = from;
  ToTile = to;
  if (!parentWidget() && owner_) {
    setParent(owner_);
    // Above the background picture, under the tiles (on the map's link
    // layer it is so already).
    if (!FormMap || owner_ != FormMap->LinkLayer) {
      // The order matters: lower() puts the link beneath the picture too, so the picture has to be
      // lowered after it.
      lower();
      if (FormMap) FormMap->Image1->lower();
    }
    show();
  }
  const QPoint a = Centre(from);
  const QPoint b = Centre(to);
  // Called even when the centres have not moved, because a new level or text alone can change the
  // triangle or the box.
  Set(a.x(), a.y(), b.x(), b.y());
}

void TMapLink::UpdateFromTo() {
  if (!FromTile || !ToTile) return;
  const QPoint a = Centre(FromTile);
  const QPoint b = Centre(ToTile);
  if (a != StartPoint || b != EndPoint) Set(a.x(), a.y(), b.x(), b.y());
}

// LinkType is read at each call and not stored: after the setting changes, a link keeps its old
// rectangle until this runs again.
void TMapLink::UpdateBounds() {
  const uint8_t type = radionet::MapSetup().LinkType;
  if (type == 1) {
    SetWidthHeight(0, 0);
  } else if (type == 2) {
    FillAB();
  } else if (parentWidget()) {
    if (label_.isEmpty()) label_ = LabelSize(text_);
    SetWidthHeight(label_.width() + 2, label_.height() + 2);
  } else {
    SetWidthHeight(32, 16);
  }
}

void TMapLink::SetWidthHeight(int min_width, int min_height) {
  const radionet::LinkBox r = radionet::BoundsAround({StartPoint.x(), StartPoint.y()}, {EndPoint.x(), EndPoint.y()},
                                                     pen_width_, min_width, min_height);
  setGeometry(r.left, r.top, r.width, r.height);
  Repaint();
}

void TMapLink::FillAB() {
  const radionet::LinkTriangle t =
      radionet::TriangleFor({StartPoint.x(), StartPoint.y()}, {EndPoint.x(), EndPoint.y()}, level_);
  PointA = {t.a.x, t.a.y};
  PointB = {t.b.x, t.b.y};
  setGeometry(t.bounds.left, t.bounds.top, t.bounds.width, t.bounds.height);
  Repaint();
}

void TMapLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPoint origin = pos();
  const uint8_t type = radionet::MapSetup().LinkType;
  // Cleared first, so that the early returns below leave it false.
  label_drawn_ = false;
  if (type == 2) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(LinkRgb(TextColor));
    painter.drawPolygon(QPolygon({PointA - origin, PointB - origin, StartPoint - origin}));
    return;
  }
  const int p = pen_width_;
  painter.setPen(QPen(type == 1 ? LinkRgb(TextColor) : Qt::black, p, Qt::SolidLine));
  painter.drawLine(StartPoint - origin + QPoint(p, p), EndPoint - origin - QPoint(p, p));
  if (type == 1 || text_.isEmpty()) return;
  const QFontMetrics metrics(font());
  const int tw = metrics.horizontalAdvance(text_);
  const int th = metrics.height();
  // The label is dropped only when both sides are short. For a text of 30 by 14 that means
  // narrower than 54 and lower than 30; a link 60 wide and 16 high keeps its label.
  if (width() < tw + 24 && height() < th + 16) return;
  const int x = (width() - (tw + 2)) / 2;
  const int y = (height() - (th + 2)) / 2;
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(LinkRgb(TextColor));
  painter.drawRect(x, y, tw + 2, th + 2);
  painter.setBrush(Qt::NoBrush);
  const bool dark = TextColor == radionet::kLinkBlack || TextColor == radionet::kLinkRed ||
                    TextColor == radionet::kLinkGreen;
  painter.setPen(dark ? Qt::white : Qt::black);
  painter.drawText(QRect(x + 1, y + 1, tw, th), Qt::AlignLeft | Qt::AlignTop, text_);
  label_drawn_ = true;
}

void TMapLink::mousePressEvent(QMouseEvent* event) {
  // The event is not ignored, so Qt does not offer it to the parent as well, where the map's event
  // filter would handle the same press a second time.
  if (FormMap) FormMap->ControlMouseDown(this, event);
}

void TMapLink::mouseMoveEvent(QMouseEvent* event) {
  if (FormMap) FormMap->ControlMouseMove(this, event);
}

void TMapLink::mouseReleaseEvent(QMouseEvent* event) {
  if (FormMap) FormMap->ControlMouseUp(this, event);
}
