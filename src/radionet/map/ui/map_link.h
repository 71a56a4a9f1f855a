#pragma once
// TMapLink: one link of the radio map, a line or a filled triangle between
// the centres of two tiles, coloured by the received level and, drawn as a
// black line, labelled with the level. A tile creates, owns and binds its
// links; the map window decides which exist and their colours. The control
// lies on the map tab under the tiles; while a map window exists its mouse
// events go to that window.

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>

class TFrameRadioBlock;

class TMapLink : public QWidget {
 public:
  // `owner`: the map tab, which becomes the parent when the link is bound.
  explicit TMapLink(QWidget* owner);
  ~TMapLink() override;

  QPoint StartPoint;
  QPoint EndPoint;
  // The link colour (0x00BBGGRR): the label's background, the line of link
  // type 1, the triangle of type 2. Yellow after construction.
  uint32_t TextColor;
  // The triangle's base corners (link type 2), in the parent's coordinates.
  QPoint PointA;
  QPoint PointB;
  TFrameRadioBlock* FromTile = nullptr;
  TFrameRadioBlock* ToTile = nullptr;

  uint32_t GetPenColor() const { return pen_color_; }
  void SetPenColor(uint32_t color) { pen_color_ = color; }
  int GetPenWidth() const { return pen_width_; }
  void SetPenWidth(int width);
  // Stores and repaints when the colour differs.
  void SetTextColor(uint32_t color);
  void Set(int start_x, int start_y, int end_x, int end_y);
  void SetStart(QPoint point);
  void SetEnd(QPoint point);
  // Binds the link from one tile's centre to the other's; the owner becomes
  // the parent when there is none yet.
  void SetFromTo(TFrameRadioBlock* from, TFrameRadioBlock* to, const QString& text, float level);
  // Follows moved tiles; nothing when neither centre moved.
  void UpdateFromTo();
  void UpdateBounds();
  void SetWidthHeight(int min_width, int min_height);
  void FillAB();

  const QString& Text() const { return text_; }
  float Level() const { return level_; }
  // Times the control asked to be repainted (tests).
  int RepaintRequests() const { return repaint_requests_; }
  // Whether the last paint drew the level label (tests).
  bool LabelDrawn() const { return label_drawn_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Repaint();

  QWidget* owner_;
  QString text_;
  // The label's text size on the canvas font.
  QSize label_;
  float level_ = 0;
  uint32_t pen_color_ = 0;
  int pen_width_ = 1;
  int repaint_requests_ = 0;
  bool label_drawn_ = false;
};
