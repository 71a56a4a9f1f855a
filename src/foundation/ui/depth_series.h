#pragma once
// Line series drawn with depth (a chart's three-dimensional view): each
// series is set back by its place, the first in front, as a ribbon of its
// lighter colour behind its line.

#include <QColor>
#include <QPointF>
#include <QPolygonF>

#include <vector>

class QPainter;

namespace foundation {

struct DepthSeries {
  QColor colour;
  QPolygonF line;  // the points as the flat chart places them
  int width = 2;   // of the line
};

// Where series `place` lies: `depth` pixels right and up per place.
QPointF DepthShift(int place, int depth);

// Draws the series back to front; depth 0 draws their plain lines. A series
// of fewer than two points is left out.
void DrawDepthSeries(QPainter& painter, const std::vector<DepthSeries>& series, int depth);

}  // namespace foundation
