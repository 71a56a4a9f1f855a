#pragma once
// TFrameKioGraph: a chart of one measured value over time. A sample equal to
// the previous one is skipped; a click on a point shows its value and time;
// the chart is copied as a picture; the operator fixes the lower or upper end
// of the value axis, returns to automatic scaling or applies the standard
// range of the measured quantity. Fixing an end is reported to the owner.

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;

namespace foundation {
class TimeChart;
}

namespace kio_graph {
// The standard range of a quantity (0, 1 or 2); the pressure-sensor window
// installs its own source, without it the range is 0 .. 100.
using RangeEnd = std::function<double(int kind)>;
void SetStandardRange(RangeEnd minimum, RangeEnd maximum);
double StandardMin(int kind);
double StandardMax(int kind);
// The largest scale bound typed (either sign).
inline constexpr double kScaleLimit = 1e9;
// The operator's scale bound: one decimal number alone, with a comma or a
// point; nothing for any other text ("1,5x", "", "2e3") or one beyond
// kScaleLimit, and `refusal` (when given) gets the message naming the range.
std::optional<double> ParseScaleText(const std::string& text, std::string* refusal = nullptr);
}  // namespace kio_graph

class TFrameKioGraph final : public QWidget {
 public:
  explicit TFrameKioGraph(QWidget* owner);

  static constexpr double kNoValue = -12345.67;
  double LastValue = kNoValue;
  std::function<void(TFrameKioGraph*, double)> OnMaxChanged;
  std::function<void(TFrameKioGraph*, double)> OnMinChanged;
  int32_t StdRangeKind = 0;

  // One series, "SeriesMetan".
  foundation::TimeChart* Chart = nullptr;
  QLabel* Info = nullptr;
  QLabel* LabelInfo = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* pmBMP = nullptr;
  QAction* pmWMF = nullptr;
  QAction* pmEMF = nullptr;
  QAction* pmPrint = nullptr;
  QAction* pmMin = nullptr;
  QAction* pmMax = nullptr;
  QAction* pmAuto = nullptr;
  QAction* pmStandart = nullptr;

  // Time as a date-time value (days since 1899-12-30).
  void AddValue(double time, double value);

  // The chart's background runs from white at the bottom to this colour at
  // the top (light blue unless a caller colours its kind of graph with it),
  // as on the radio parameter chart.
  void SetGradientEnd(const QColor& end);
  QColor GradientEnd() const { return gradient_end_; }

  bool AutoMin() const { return auto_min_; }
  bool AutoMax() const { return auto_max_; }

  void ChartClickSeries(int point_index, int x, int y);
  void ChartMouseMove();
  void pmMinClick();
  void pmMaxClick();
  void pmAutoClick();
  void pmStandartClick();

 private:
  void Rescale();
  bool AskScaleValue(const char* caption, double preset, double& value);

  bool auto_min_ = true;
  bool auto_max_ = true;
  QColor gradient_end_{0xAE, 0xD7, 0xFF};
};
