// The verification results chart's "Объемный вид": the shown series drawn
// with depth in place of the flat chart, each set back by its place, and
// back to the flat chart.

#include "gasverify/ui/frame_gr.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QVBoxLayout>

#include <vector>

#include "foundation/ui/late_charts.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

int FrameGrDepthPixels(const QImage& image, const QColor& colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).rgb() == colour.rgb()) ++n;
  return n;
}

}  // namespace

TEST(FrameGrDepth, TheDepthViewDrawsTheShownSeriesSetBackInPlaceOfTheChart) {
  testsupport::EnsureApp();
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* frame = new gasverify_ui::TFrameGr(&host);
  layout->addWidget(frame);
  host.resize(720, 460);
  host.show();
  for (const auto& [flow, error] : {std::pair{0.04, 1.0}, {1.2, 0.5}, {6.0, -0.5}}) frame->AddPoint(0, flow, error);
  for (const auto& [flow, error] : {std::pair{0.04, -2.0}, {6.0, -1.0}}) frame->AddPoint(3, flow, error);
  frame->ShowSeries(0);
  frame->ShowSeries(3);

  ASSERT_NE(frame->pm3D, nullptr);
  EXPECT_EQ(frame->pm3D->text().toStdString(), "Объемный вид");
  EXPECT_TRUE(frame->Chart()->Widget()->actions().contains(frame->pm3D));
  EXPECT_FALSE(frame->pm3D->isChecked());
  EXPECT_FALSE(frame->Is3D());
  frame->pm3D->trigger();
  EXPECT_TRUE(frame->pm3D->isChecked());
  EXPECT_TRUE(frame->Is3D());
  EXPECT_TRUE(frame->Chart()->Widget()->isHidden());

  // The shown series in the chart's order, the limit lines last; each
  // point where the flat chart's ranges place it.
  const QWidget* view = frame->DepthView();
  const auto lines = frame->DepthLines(view->width(), view->height());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].colour, QColor(0x00, 0x80, 0x00));
  EXPECT_EQ(lines[1].colour, QColor(0x00, 0x00, 0x80));
  EXPECT_EQ(lines[2].colour, QColor(0xFF, 0x00, 0x00));
  ASSERT_EQ(lines[0].points.size(), 3u);
  EXPECT_LT(lines[0].points[0].x(), lines[0].points[1].x());
  EXPECT_LT(lines[0].points[0].y(), lines[0].points[2].y()) << "+1 % lies above -0.5 %";
  EXPECT_NEAR(lines[2].points[0].y(), lines[2].points[1].y(), 1e-9) << "the upper limit's flat part";

  // Each series lies on its ribbon of its lighter colour.
  const QImage image = frame->DepthView()->grab().toImage();
  for (const QColor colour : {QColor(0x00, 0x80, 0x00), QColor(0x00, 0x00, 0x80), QColor(0xFF, 0x00, 0x00)}) {
    SCOPED_TRACE(colour.name().toStdString());
    EXPECT_GT(FrameGrDepthPixels(image, colour.lighter(140)), 50);
    EXPECT_GT(FrameGrDepthPixels(image, colour), 20);
  }
  testsupport::Screenshot(host, "gasverify_results_chart_3d");

  // Back to the flat chart.
  frame->pm3D->trigger();
  EXPECT_FALSE(frame->pm3D->isChecked());
  EXPECT_FALSE(frame->Is3D());
  EXPECT_FALSE(frame->Chart()->Widget()->isHidden());
}
