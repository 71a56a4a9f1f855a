// The gradient painters on QImage pixels and the colour line widget.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "foundation/ui/gradients.h"
#include "support/artifact_png.h"
#include "support/qt_app.h"

namespace {

// Opaque on purpose: an RGB32 image reports alpha 0xFF for its pixels, so a value with another
// alpha would never compare equal to an untouched pixel.
constexpr QRgb kUntouched = 0xFF123456;

QImage Canvas(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kUntouched);
  return image;
}

// Gives the pixel in the painters' own colour order, with red in the low byte, so it can be
// compared with RgbColor. Untouched pixels are compared through image.pixel() instead, because
// kUntouched is a QRgb with red above blue.
uint32_t At(const QImage& image, int x, int y) { return foundation::ColorValue(QColor(image.pixel(x, y))); }

}  // namespace

TEST(GradientsGui, GreyGradientRowsAndUntouchedEdges) {
  testsupport::EnsureApp();
  QImage image = Canvas(100, 600);
  {
    QPainter p(&image);
    DrawGrayGradient(p, 100, 600);
  }
  struct Case { int row; uint32_t color; };
  // The greys follow 255 - row / 2 in whole numbers: row 200 gives 155, row 509 gives 1 and row
  // 510 gives 0. Below that the colour stays black instead of going negative, which is why the
  // canvas is taller than 510 rows.
  for (const Case& c : {Case{1, 0xFFFFFF}, Case{200, foundation::RgbColor(155, 155, 155)},
                        Case{509, foundation::RgbColor(1, 1, 1)}, Case{510, 0}, Case{598, 0}}) {
    EXPECT_EQ(At(image, 1, c.row), c.color) << "row " << c.row;
    EXPECT_EQ(At(image, 98, c.row), c.color) << "row " << c.row;
  }
  for (int x : {0, 50, 99}) {
    EXPECT_EQ(image.pixel(x, 0), kUntouched);
    EXPECT_EQ(image.pixel(x, 599), kUntouched);
  }
  EXPECT_EQ(image.pixel(0, 300), kUntouched);
  EXPECT_EQ(image.pixel(99, 300), kUntouched);
  EXPECT_FALSE(testsupport::SaveArtifactPng(image, "gradient_grey").empty());
}

TEST(GradientsGui, FadingFillAndTwoColourRows) {
  testsupport::EnsureApp();
  QImage image = Canvas(60, 100);
  {
    QPainter p(&image);
    FillRectFadingGradient(p, QRect(10, 0, 20, 100), foundation::RgbColor(48, 32, 16));
  }
  // Each row takes 3 off each channel and stops at zero: row 6 takes 18, so 48, 32, 16 become 30,
  // 14, 0, and at row 16 the red reaches zero too.
  EXPECT_EQ(At(image, 10, 0), foundation::RgbColor(48, 32, 16));
  EXPECT_EQ(At(image, 29, 1), foundation::RgbColor(45, 29, 13));
  EXPECT_EQ(At(image, 15, 6), foundation::RgbColor(30, 14, 0));
  EXPECT_EQ(At(image, 15, 16), 0u);
  EXPECT_EQ(At(image, 15, 99), 0u);
  EXPECT_EQ(image.pixel(9, 5), kUntouched);
  EXPECT_EQ(image.pixel(30, 5), kUntouched) << "the right edge is not drawn";

  QImage blend = Canvas(40, 100);
  int last = 0;
  {
    QPainter p(&blend);
    last = DrawTwoColorGradient(p, 40, 100, 0xFFFFFF, 0xFF0000);
  }
  EXPECT_EQ(last, 99);
  // The drop is cut to a whole number before it is subtracted: row 50 of 100 loses 127 of 255 and
  // leaves 128, row 1 loses 2 and leaves 253. Blue is 255 in both colours and does not move.
  EXPECT_EQ(At(blend, 20, 50), foundation::RgbColor(128, 128, 255));
  EXPECT_EQ(At(blend, 1, 1), foundation::RgbColor(253, 253, 255));
  EXPECT_EQ(blend.pixel(0, 50), kUntouched);
  EXPECT_EQ(blend.pixel(39, 50), kUntouched);
  EXPECT_EQ(blend.pixel(20, 99), kUntouched);
}

TEST(GradientsGui, BadSizesDrawNothing) {
  testsupport::EnsureApp();
  QImage image = Canvas(10, 10);
  {
    QPainter p(&image);
    DrawGrayGradient(p, 0, 0);
    DrawGrayGradient(p, -5, 10);
    DrawTwoColorGradient(p, 10, 0, 0, 0xFFFFFF);
    // Two by two pixels are all border, so no inner pixel is left to paint.
    DrawTwoColorGradient(p, 2, 2, 0, 0xFFFFFF);
    FillRectFadingGradient(p, QRect(0, 0, 0, 0), 0xFFFFFF);
  }
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(image.pixel(x, y), kUntouched) << x << "," << y;
}

TEST(GradientsGui, ColorLineCoversItsPointsAndDrawsBetweenThem) {
  testsupport::EnsureApp();
  QWidget parent;
  parent.resize(200, 120);
  parent.setStyleSheet("background: white;");
  // Declared after its parent so that it is destroyed first; a parent deletes the children it
  // still has, which must not happen to an object on the stack.
  TColorLine line(&parent);
  EXPECT_EQ(line.Start, (TLinePoint{0, 0}));
  line.SetPenWidth(2);
  line.SetColor(0x0000FF);
  line.Set(100, 50, 20, 10);
  EXPECT_EQ(line.Start, (TLinePoint{20, 10}));
  EXPECT_EQ(line.End, (TLinePoint{100, 50}));
  // The box of both points grows by the pen width on each side: 20 - 2 = 18 and 80 + 2 * 2 = 84.
  // LineEnds then counts from the box's corner, so the start is at 2, 2.
  EXPECT_EQ(line.geometry(), QRect(18, 8, 84, 44));
  TLinePoint from, to;
  line.LineEnds(from, to);
  EXPECT_EQ(from, (TLinePoint{2, 2}));
  EXPECT_EQ(to, (TLinePoint{82, 42}));

  line.Set(LINEINFO{10, 50, 100, 10});
  EXPECT_EQ(line.geometry(), QRect(8, 8, 94, 44));
  line.SetPenWidth(1);
  EXPECT_EQ(line.geometry(), QRect(9, 9, 92, 42));
  line.LineEnds(from, to);
  // A rising line keeps its direction inside the box: the start 10, 50 lies at 1, 41 from the
  // corner 9, 9.
  EXPECT_EQ(from, (TLinePoint{1, 41}));
  EXPECT_EQ(to, (TLinePoint{91, 1}));
  line.SetEnd({150, 100});
  EXPECT_EQ(line.geometry(), QRect(9, 49, 142, 52));

  const QImage shot = parent.grab().toImage();
  EXPECT_FALSE(testsupport::SaveArtifactPng(shot, "color_line").empty());
  // The line passes through the middle of its start and end in the parent.
  const QColor mid = shot.pixelColor(80, 75);
  EXPECT_GT(mid.red(), 200);
  EXPECT_LT(mid.green(), 80);
}
