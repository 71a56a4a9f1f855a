#pragma once
// TFrameKioTest: the plot of a channel's verification record: light-blue
// gradient, reference lines at every 0.5 % vol, the tolerance band of the
// mixture, the red curve with its sample marks, grey lines at the crossings
// and a red one at the settled reading, with the latest reading at the top
// right. Drawn whole through an off-screen picture on every stored sample.

#include <QWidget>

#include <functional>

#include "gas/kio_verify.h"

class QLabel;

namespace gas_ui {

class TKioTestPlot : public QWidget {
 public:
  TKioTestPlot(QWidget* parent, const gas::KioTestRecord& record);
  std::function<void(int x)> on_mouse_move;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  const gas::KioTestRecord& record_;
};

class TFrameKioTest : public QWidget {
 public:
  explicit TFrameKioTest(QWidget* parent);

  void SetMixValue(float value);
  void Start();
  void AddReading(float value);
  bool IsStable(int n) const { return record_.IsStable(n); }
  void SetMarker(int k);
  void Stop();
  float MarkerValue() const { return record_.MarkerValue(); }
  int PixelStep() const { return record_.PixelStep(); }

  gas::KioTestRecord& record() { return record_; }
  const gas::KioTestRecord& record() const { return record_; }
  TKioTestPlot* PaintBox1 = nullptr;
  QLabel* LabelData = nullptr;

 private:
  gas::KioTestRecord record_;
};

}  // namespace gas_ui
