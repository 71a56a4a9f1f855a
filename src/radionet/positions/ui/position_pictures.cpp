/*
 * Paints the small pictures of the position windows in code with QPainter, so no image files have
 * to be loaded. Each public function starts from a transparent canvas made by Blank, draws on it
 * with antialiasing and returns the pixmap by value. No state is shared, so the functions can be
 * called in any order once the Qt application object exists.
 */
#include "radionet/positions/ui/position_pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace radionet_positions_ui {

namespace {

QPixmap Blank(int width, int height) {
  QPixmap pixmap(width, height);
  // A new QPixmap holds undefined pixels; without this fill they would show around the drawn
  // shape.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

}  // namespace

QPixmap TdvePicture() {
  QPixmap pixmap = Blank(24, 24);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 90, 200));
  p.setPen(QPen(Qt::black, 1));
  p.drawRoundedRect(QRectF(1.5, 5.5, 21, 17), 3, 3);
  p.drawLine(QPointF(18, 5.5), QPointF(21, 0.5));
  p.setPen(Qt::white);
  p.drawText(QRect(1, 6, 22, 16), Qt::AlignCenter, QString::fromUtf8("Э"));
  return pixmap;
}

QPixmap BlockPicture(int kind) {
  QPixmap pixmap = Blank(20, 20);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  QString letter;
  QColor colour;
  switch (kind) {
    case -1: colour = QColor(160, 160, 160); letter = "Б"; break;
    case 1: colour = QColor(230, 140, 0); letter = "И"; break;
    case 2: colour = QColor(150, 60, 200); letter = "О"; break;
    case 3: colour = QColor(0, 150, 70); letter = "К"; break;
    // Kind 0 lands here too, like every other value without a case of its own.
    default: colour = QColor(220, 30, 30); letter = "Р"; break;
  }
  p.setBrush(colour);
  p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, letter);
  return pixmap;
}

QPixmap LedPicture() {
  QPixmap pixmap = Blank(14, 14);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::darkGreen, 1));
  p.setBrush(QColor(0, 230, 0));
  p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
  return pixmap;
}

QPixmap HatPicture(int index) {
  QPixmap pixmap = Blank(48, 55);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  const QColor hat(250, 200, 0);
  const QColor skin(240, 190, 150);
  if (index == 0 || index == 1) {
    // A head seen from the side under a hard hat; the visor points the way
    // the wearer faces.
    p.setBrush(skin);
    p.drawEllipse(QRectF(10, 20, 28, 32));
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(index == 0 ? 14 : 30, 32, 4, 4));
    p.setBrush(hat);
    QPainterPath dome;
    dome.moveTo(6, 24);
    // The arc starts at its left end (6, 24), where moveTo stands, and the negative sweep takes it
    // clockwise over the top to (42, 24).
    dome.arcTo(QRectF(6, 4, 36, 40), 180, -180);
    dome.closeSubpath();
    p.drawPath(dome);
    // The two visors mirror each other on the 48-pixel width: 0 to 30 and 18 to 48.
    p.drawRect(index == 0 ? QRectF(0, 22, 30, 4) : QRectF(18, 22, 30, 4));
  } else if (index == 2) {
    // The hat alone lying on its side.
    p.setBrush(hat);
    QPainterPath dome;
    dome.moveTo(22, 6);
    // Sweeps counterclockwise from the top (22, 6) through the left side to (22, 46).
    dome.arcTo(QRectF(2, 6, 40, 40), 90, 180);
    dome.closeSubpath();
    p.drawPath(dome);
    p.drawRect(QRectF(20, 2, 4, 50));
  } else {
    // The hat alone upside down.
    p.setBrush(hat);
    QPainterPath dome;
    dome.moveTo(6, 26);
    dome.arcTo(QRectF(6, 8, 36, 40), 180, 180);
    dome.closeSubpath();
    p.drawPath(dome);
    p.drawRect(QRectF(0, 24, 48, 4));
  }
  return pixmap;
}

}  // namespace radionet_positions_ui
