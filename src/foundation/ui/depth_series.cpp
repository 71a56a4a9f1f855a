/*
 * Draws line series as stepped ribbons, working from the last series to the first so that nearer
 * ones cover those behind.
 */
#include "foundation/ui/depth_series.h"

#include <QPainter>
#include <QPen>

namespace foundation {

// The vertical part is negative because y grows downwards: place 2 at depth 5 moves by (10, -10).
QPointF DepthShift(int place, int depth) { return QPointF(depth * place, -depth * place); }

void DrawDepthSeries(QPainter& painter, const std::vector<DepthSeries>& series, int depth) {
  for (int i = static_cast<int>(series.size()) - 1; i >= 0; --i) {
    const DepthSeries& s = series[static_cast<size_t>(i)];
    if (s.line.size() < 2) continue;
    const QPolygonF line = s.line.translated(DepthShift(i, depth));
    if (depth > 0) {
      QPolygonF ribbon = line;
      // Walks back along the shifted copy, so that the outline closes without crossing itself
      // between the two ends.
      for (int k = static_cast<int>(line.size()) - 1; k >= 0; --k) ribbon << line[k] + QPointF(depth, -depth);
      painter.setPen(Qt::NoPen);
      painter.setBrush(s.colour.lighter(140));
      painter.drawPolygon(ribbon);
    }
    painter.setPen(QPen(s.colour, s.width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
  }
}

}  // namespace foundation
