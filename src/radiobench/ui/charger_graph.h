#pragma once
// TFrameGfaGraph: the frequency sweep of one charger channel, 65 points of
// current in mA (scale 0..300) 4 pixels apart with the drive frequency of
// each, a marker at the maximum and the start and end frequencies under the
// graph. Its look is set from its pop-up menu and kept in the settings file
// under a section its owner names.

#include <QFrame>

#include <array>
#include <cstdint>
#include <string>

class QLabel;
class QMenu;
class QAction;
class TFastIniFile;

class TFrameGfaGraph final : public QFrame {
 public:
  explicit TFrameGfaGraph(QWidget* owner);

  void LoadSettings(const TFastIniFile& ini, const std::string& section);
  void SaveSettings(TFastIniFile& ini, const std::string& section) const;
  void SetMaximumMark(int x);
  void SetLeftFrequency(uint32_t hz);
  void SetRightFrequency(uint32_t hz);
  // The hint at x of the paint box.
  std::string HintAt(int x) const;
  void Repaint();

  std::array<uint16_t, 65> values{};
  std::array<uint32_t, 65> frequencies{};
  int max_mark = 0;

  // Look.
  uint32_t background = 0xFFFFFF;
  uint32_t gradient = 0xFF0000;
  bool use_gradient = true;
  int kind = 1;
  uint32_t fill = 0x00FF00;
  int hor_lines = 6;
  int ver_lines = 2;
  int hor_texts = 4;
  int pen_width = 2;
  uint32_t graph_color = 0x0000FF;
  uint32_t text_background = 0x00FFFF;
  uint32_t text_color = 0;
  uint32_t axes_color = 0;
  uint32_t text_frame_color = 0;

  QWidget* PaintBox1;
  QLabel* LabelLeft;
  QLabel* LabelRight;
  QLabel* LabelMax;
  QMenu* PopupMenu1;
  std::array<QAction*, 3> mKinds{};

  // Paints the graph into an image of the paint box's size.
  void PaintTo(QImage& image) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
