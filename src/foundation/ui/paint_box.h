#pragma once
// TPaintBox: an opaque widget that its owner paints through a callback, with
// mouse callbacks the owner may set (the paint box of the drawn frames).

#include <QWidget>

#include <functional>

class TPaintBox final : public QWidget {
 public:
  explicit TPaintBox(QWidget* parent);

  std::function<void(QPainter&)> OnPaint;
  std::function<void(QMouseEvent*)> OnMouseDown;
  std::function<void(QMouseEvent*)> OnMouseMove;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
};
