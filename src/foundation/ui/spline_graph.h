#pragma once
// TSplineGraph: a drawn control plotting lines of (x, y) points, each on its
// own axes, either as straight segments or as the interpolating polynomial
// through all points, with point markers of thirteen shapes and a legend in
// the upper right corner that picks the current line. Presses, releases and
// moves inside the plot are reported in data units. Painting goes through
// one off-screen image, so repainting after each change does not flicker.

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QPainter;

struct SPOINT {
  double X = 0;
  double Y = 0;
  int32_t ScreenX = 0;
  int32_t ScreenY = 0;
};

struct SVIEW {
  double XMin = 0;
  double XMax = 0;
  double YMin = 0;
  double YMax = 0;
  bool Fixed = false;
};

struct SAXIS {
  std::string Title;
  double Step = 0;
  std::string Format = "0.#";
  std::string HintFormat = "%0.1f";
};

struct SLINE {
  std::vector<std::unique_ptr<SPOINT>> Points;
  std::string Name;
  bool Spline = true;
  uint32_t Color = 0;
  int32_t PenWidth = 1;
  bool ShowPoints = true;
  int32_t PointSize = 12;
  int8_t PointStyle = 0;
  SVIEW View;
  SAXIS XAxis;
  SAXIS YAxis;
  QRect LegendRect;

  void AddPoint(double x, double y);
  void ClearPoints() { Points.clear(); }
  SPOINT* GetPoint(int index) const;
};

namespace spline_graph {
// Colour of palette entry `index` mod 13 (0x00BBGGRR).
uint32_t PaletteColor(int index);
// The range in use for a line (the owner's fixed range or the points' range
// widened by 5 %).
SVIEW FillView(const SLINE& line);
// The Lagrange polynomial through the points evaluated at x. Points that
// share an x value make it undefined: the result is then NaN.
double LagrangeAt(const std::vector<std::unique_ptr<SPOINT>>& points, double x);
}  // namespace spline_graph

class TSplineGraph final : public QWidget {
 public:
  using GraphMouseEvent = std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, SLINE*, double, double)>;
  using GraphMoveEvent = std::function<void(Qt::KeyboardModifiers, SLINE*, double, double)>;

  explicit TSplineGraph(QWidget* owner);
  ~TSplineGraph() override;

  std::vector<std::unique_ptr<SLINE>> Lines;
  SVIEW CurView;
  double XScale = 0;
  double YScale = 0;
  SAXIS* CurXAxis = nullptr;
  SAXIS* CurYAxis = nullptr;
  int32_t CurLineIndex = 0;
  int32_t LeftMargin = 0;
  int32_t BottomMargin = 0;
  int32_t AxisFontSize = 8;
  uint32_t PlotColorTop = 0xFFFFFF;
  uint32_t PlotColorBottom = 0xFFFFFF;
  uint32_t Color = 0xF0F0F0;  // the control's own background
  GraphMouseEvent OnGraphMouseDown;
  GraphMouseEvent OnGraphMouseUp;
  GraphMoveEvent OnGraphMouseMove;

  SLINE* AddLine();
  void DeleteLine(int index);
  SLINE* GetLine(int index) const;
  int GetPointsCount() const;
  void SetCurLineIndex(int index);
  void Fillview(const SLINE& line);

  // Paints the control's picture into an image of the control's size (at
  // least 32 x 32). The widget's paint event shows this image.
  QImage Render();

  void GraphMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void GraphMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void GraphMouseMove(Qt::KeyboardModifiers shift, int x, int y);
  // The hint the last mouse move chose; empty when hints are off.
  const QString& HintText() const { return hint_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void DrawLine(QPainter& painter, SLINE& line, int left, int width, int height);
  void DrawPoint(QPainter& painter, const SLINE& line, int x, int y, int size);
  void SetScales(int width, int height);
  bool InPlot(int x, int y) const;
  void ReportMouse(const GraphMouseEvent& handler, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                   int y);
  void ShowHint(const QString& text, int x, int y);

  QString hint_;
};
