#pragma once
// TFrameGraph: a rolling strip chart of integer samples, one sample per pixel
// column, with the local time and an optional colour of every sample. Owners
// set the top value, feed samples with AddValue, load and save the look in
// their own section of "params.ini", and read the time of a sample under the
// mouse with SampleTimeText. The operator changes the look through the
// pop-up menu. Painting goes through one off-screen image.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QImage;
class QMenu;
class TFastIniFile;
class TPaintBox;

namespace frame_graph {
// The colour entry of a sample that carries no colour of its own.
inline constexpr uint32_t kNoColor = 0x55555555;
// The most grid lines or labels the operator may ask for (0 switches them
// off).
inline constexpr int32_t kGraphMaxLines = 100;
// Row of a value on a paint box `height` pixels high with the top value
// `max_value`: (height - 1) - trunc(k * min(v, max)), k = (height - 1) / max
// in single precision. A top value of 0 or less puts every value on the
// bottom row.
int ValueRow(int value, int height, int max_value);
// Rows (or columns) of the grid lines that split `size` pixels into `bands`.
std::vector<int> GridLines(int bands, int size);
struct Label {
  int value;
  int y;       // anchor row
  int anchor;  // 0: box bottom at y, 1: box top at y, 2: box centred on y
};
// The value labels at the left edge.
std::vector<Label> LabelPlan(int count, int height, int max_value);
// The least height at which `count` value labels of LabelPlan, each a line
// of `line_height` pixels, stand apart (none drawn over another).
int LabelsHeight(int count, int line_height);
// Local time now as a date-time value (days since 1899-12-30).
double LocalNow();
}  // namespace frame_graph

class TFrameGraph final : public QWidget {
 public:
  explicit TFrameGraph(QWidget* owner);

  int32_t UserData = 0;
  int32_t MinValue = 0;
  uint32_t BackgroundColor = 0xFFFFFF;
  uint32_t GradientColor = 0xFF0000;
  bool UseGradient = true;
  int32_t Kind = 1;
  uint32_t FillColor = 0x00FF00;
  uint32_t TextColor = 0;
  uint32_t TextFrameColor = 0;
  uint32_t TextBackgroundColor = 0x00FFFF;
  uint32_t AxiesColor = 0;
  uint32_t GraphColor = 0x0000FF;
  uint32_t CurLineColor = 0x00FF00;
  int32_t QHorLines = 4;
  int32_t QVerLines = 1;
  int32_t QHorTextes = 3;
  int32_t PenWidth = 1;
  int32_t MaxValue = 100;
  std::vector<int32_t> Values;
  std::vector<double> Times;
  std::vector<uint32_t> Colors;
  double RefTime = 0;
  uint32_t Newest = 0;
  uint32_t Capacity = 0;
  bool Level1On = false;
  uint32_t Level1Color = 0x0000FF;
  int32_t Level1Value = 0;
  bool Level2On = false;
  uint32_t Level2Color = 0x0000FF;
  int32_t Level2Value = 0;
  const char* (*GetLabelText)(int32_t value, int32_t tag) = nullptr;

  TPaintBox* PaintBox1 = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction* pmClear = nullptr;
  QAction* pmBackground = nullptr;
  QAction* pmUseGradient = nullptr;
  QAction* pmGradientcolor = nullptr;
  QAction* pmKind0 = nullptr;
  QAction* pmKind1 = nullptr;
  QAction* pmKind2 = nullptr;
  QAction* pmFillColor = nullptr;
  QAction* pmQHor = nullptr;
  QAction* pmQVert = nullptr;
  QAction* pmQHorTextes = nullptr;
  QAction* pmPenW = nullptr;
  QAction* pmGraph = nullptr;
  QAction* pmTextBack = nullptr;
  QAction* pmTextColor = nullptr;
  QAction* pmTextFrameColor = nullptr;
  QAction* pmAxiesColor = nullptr;

  // A sample at the current local time; kNoColor draws it in GraphColor.
  void AddValue(int32_t value, uint32_t color = frame_graph::kNoColor);
  // The same with a given time (days since 1899-12-30).
  void AddValueAt(int32_t value, uint32_t color, double time);
  // The fifteen saved fields from / to a section (of "params.ini" when no
  // file is given). Without a file nothing is read or written.
  void LoadSettings(const std::string& section, TFastIniFile* ini = nullptr);
  void SaveSettings(const std::string& section, TFastIniFile* ini = nullptr) const;
  std::string SampleTimeText(uint32_t index) const;
  std::string SampleAgeText(uint32_t index);
  void SetUserData(int32_t tag) { UserData = tag; }

  // Paints the chart as it looks on a paint box of width x height pixels:
  // into an image (null for an empty size), or with a painter whose device
  // is at least that large.
  QImage Render(int width, int height) const;
  void Render(QPainter& painter, int width, int height) const;

  void FrameResize();
  void PopupMenu2Popup();
  void pmClearClick();
  void pmUseGradientClick();
  void SetKind(int kind);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Allocate(uint32_t width);
  void PaintBox1Paint(QPainter& painter);
  uint32_t SampleColor(uint32_t index) const;
  void EditColor(uint32_t& field);
  // Asks a whole number of [min, max]; any other text is refused with the
  // range and the field is kept.
  void EditNumber(const char* caption, const char* prompt, int32_t& field, int32_t min, int32_t max);
  QAction* AddItem(const char* name, const char* caption);
  const QImage& Background(int width, int height) const;
  void DrawSamples(QImage& image, QPainter& painter, int height) const;
  void DrawPicture(QImage& image, QPainter& painter, int width, int height) const;

  // The background picture of the last painting and what it was made of:
  // redrawn only when the size or a colour changes.
  struct BackgroundKey {
    int width = 0;
    int height = 0;
    uint32_t background = 0;
    uint32_t gradient = 0;
    uint32_t axes = 0;
    bool use_gradient = false;
    bool operator==(const BackgroundKey&) const = default;
  };
  mutable std::unique_ptr<QImage> background_;
  // The off-screen picture, kept between paintings of one size.
  mutable std::unique_ptr<QImage> picture_;
  mutable BackgroundKey background_key_;
};
