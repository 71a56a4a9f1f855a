#pragma once
// TFrameGr: the chart of a bench's verification results: each meter's
// error in percent against the flow in m3/h (series 0..6), their average
// (7) and the permitted error limits of the meter type (8, 9), with an
// indicator column that shows and hides the result series.

#include <QWidget>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <array>
#include <vector>

class QAction;
class QLabel;

namespace foundation {
class TimeChart;
}

namespace gasverify_ui {

class TFrameGr final : public QWidget {
 public:
  static constexpr int kResultSeries = 8;
  static constexpr int kSeries = 10;

  explicit TFrameGr(QWidget* owner);

  // An index outside 0..9 is ignored; the points of a series stay sorted by
  // flow.
  void AddPoint(int series, double flow, double error);
  void ShowSeries(int series);
  // Result series 0..7 only; the limit series always stay shown.
  void SetSeriesVisible(int series, bool on);
  void ResetSeries(int series);
  void ResetAll();

  // The indicator picture of a result series: -1 none yet, 0 silver
  // (hidden), 1 green (shown).
  int Indicator(int series) const { return indicator_[series]; }
  bool SeriesShown(int series) const;
  // Handlers of the indicator column and the chart.
  void ImageClick(int series);    // toggles one series
  void LabelClick(int series);    // shows only that series
  void ImageGreenClick();         // "Все"
  void ChartClickSeries(int series, double error, int mouse_x, int mouse_y);

  // The value marks (each point's error) of the one series picked by its
  // label; -1 while none is shown.
  int MarksSeries() const { return marks_series_; }
  const std::vector<QLabel*>& Marks() const { return marks_; }
  // The chart menu: "Копировать в буфер обмена" → "в формате BMP" /
  // "WMF" / "EMF", "Сохранить в графический файл" with the same three
  // (false when nothing was written), "Цвет заливки сверху" / "Цвет
  // заливки снизу". The metafile items carry the chart as an SVG document,
  // the vector picture this system keeps where Windows kept a metafile.
  enum class PictureKind { Bmp, Wmf, Emf };
  void pmBMPClick();
  void pmMetafileClick();
  bool pmSaveBMPClick() { return SavePicture(PictureKind::Bmp); }
  bool SavePicture(PictureKind kind);
  void pmUpColorClick();
  void pmDownColorClick();
  QColor GradientTop() const { return top_; }
  QColor GradientBottom() const { return bottom_; }

  // "Объемный вид": the shown series drawn with depth in place of the flat
  // chart, each set back by its place; the menu item carries the mark.
  void pm3DClick();
  bool Is3D() const { return depth_view_ && depth_view_->isVisibleTo(this); }
  QWidget* DepthView() const { return depth_view_; }
  QAction* pm3D = nullptr;
  // The shown series as the depth view places them in a widget of that
  // size (the flat chart's order, the limits last).
  struct DepthLine {
    QColor colour;
    std::vector<QPointF> points;
    int width = 3;
  };
  std::vector<DepthLine> DepthLines(int width, int height) const;

  foundation::TimeChart* Chart() const { return chart_; }
  QLabel* ValueLabel() const { return value_label_; }
  std::array<QLabel*, kResultSeries> Images{};
  std::array<QLabel*, kResultSeries> Labels{};
  QLabel* ImageGreen = nullptr;
  QLabel* LabelAll = nullptr;

 private:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void PaintIndicator(int series);
  void ShowMarks(int series);
  void PlaceMarks();
  QImage ChartImage();

  foundation::TimeChart* chart_ = nullptr;
  QWidget* depth_view_ = nullptr;
  QLabel* value_label_ = nullptr;
  std::array<int, kResultSeries> indicator_{};
  int marks_series_ = -1;
  std::vector<QLabel*> marks_;
  QColor top_ = Qt::white, bottom_ = Qt::gray;
};

}  // namespace gasverify_ui
