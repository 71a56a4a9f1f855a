#pragma once
// The drawing the recorder editors' grids share: the title row on a
// background fading downwards from white, and cell texts at a fixed indent
// from the cell's left and 3 pixels from its top.

#include <QHeaderView>

#include <functional>

class QColor;
class QPainter;
class QRect;
class QString;

namespace recorder {

// Text at `indent` pixels from the cell's left edge and 3 from its top.
void FadingCellText(QPainter& painter, const QRect& cell, int indent, const QString& text, const QColor& color);

// The title row: while `fading` gives true, each head on a background
// fading from white with its black text at 3 pixels; otherwise the style's.
class FadingHeaderView final : public QHeaderView {
 public:
  FadingHeaderView(QWidget* parent, std::function<bool()> fading);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;

 private:
  std::function<bool()> fading_;
};

}  // namespace recorder
