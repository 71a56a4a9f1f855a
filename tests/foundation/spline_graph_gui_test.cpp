// The spline graph control: ranges, palette, interpolation, painting on an
// image and the mouse reports.

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <limits>

#include "foundation/ui/gradients.h"
#include "foundation/ui/spline_graph.h"
#include "support/artifact_png.h"
#include "support/qt_app.h"

namespace {

// Builds a line through AddPoint, as callers do, so the points keep the order in which they are
// listed.
SLINE LineOf(std::initializer_list<std::pair<double, double>> points) {
  SLINE line;
  for (const auto& [x, y] : points) line.AddPoint(x, y);
  return line;
}

// The bounds are inclusive, as QRect's bottom() and right() name the last row and column inside
// the area. Colours must match exactly, so antialiased edge pixels are not counted.
int CountColour(const QImage& image, const QRect& area, const QColor& colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y) == colour;
  return n;
}

}  // namespace

TEST(SplineGraph, RangePadding) {
  struct Case {
    SLINE line;
    SVIEW expected;
  };
  SLINE fixed;
  // Both ranges are empty, with equal ends. 5..5 opens to 4.5..5.5, a tenth each way, and 0..0,
  // which has nothing to scale, becomes 0.9..1.1.
  fixed.View = {0, 0, 5, 5, true};
  SLINE fixed_negative;
  // Scaling -2 by 0.9 and 1.1 gives -1.8 and -2.2, so the minimum ends up above the maximum.
  fixed_negative.View = {0, 10, -2, -2, true};
  // Free ranges widen by 5 percent away from zero: x from 1 to 3 gives 0.95 to 3.15. When no value
  // is above zero, the upper end stays at about 1e-37, which the tolerance of 1e-12 cannot tell
  // from 0. A line without points gets 0..10 on both axes.
  Case cases[] = {
      {LineOf({{1, 2}, {3, 4}}), {0.95, 3.15, 1.9, 4.2}},
      {LineOf({{0, 1}, {0, 2}}), {0, 1.05e-37, 0.95, 2.1}},
      {LineOf({{-4, -3}, {-2, -1}}), {-4.2, 0.95e-37, -3.15, 0.95e-37}},
      {SLINE(), {0, 10, 0, 10}},
      {std::move(fixed), {0.9, 1.1, 4.5, 5.5}},
      {std::move(fixed_negative), {0, 10, -1.8, -2.2}},
  };
  for (const Case& c : cases) {
    const SVIEW v = spline_graph::FillView(c.line);
    EXPECT_NEAR(v.XMin, c.expected.XMin, 1e-12);
    EXPECT_NEAR(v.XMax, c.expected.XMax, 1e-12);
    EXPECT_NEAR(v.YMin, c.expected.YMin, 1e-12);
    EXPECT_NEAR(v.YMax, c.expected.YMax, 1e-12);
  }
}

TEST(SplineGraph, LagrangePassesItsPointsAndRefusesSharedX) {
  const SLINE line = LineOf({{1, 2}, {2, 5}, {4, 1}});
  for (const auto& p : line.Points) EXPECT_NEAR(spline_graph::LagrangeAt(line.Points, p->X), p->Y, 1e-12);
  // The parabola through them: y = (-5x^2 + 24x - 13) / 3 at x = 3.
  EXPECT_NEAR(spline_graph::LagrangeAt(line.Points, 3), 14.0 / 3, 1e-12);
  // Two points at x = 1 would make a divisor of the Lagrange formula zero, and the function
  // answers NaN, which callers have to test for.
  const SLINE shared = LineOf({{1, 2}, {1, 3}, {2, 4}});
  EXPECT_TRUE(std::isnan(spline_graph::LagrangeAt(shared.Points, 1.5)));
}

TEST(SplineGraph, PaletteAndStyleCycleEveryThirteenLines) {
  testsupport::EnsureApp();
  TSplineGraph graph(nullptr);
  EXPECT_EQ(graph.geometry(), QRect(10, 10, 320, 240));
  for (int i = 0; i < 14; ++i) graph.AddLine();
  // Its index is 14. With a cycle of thirteen, 14 / 13 = 1 gives the point style and the remainder
  // 1 gives the second palette colour.
  SLINE* fifteenth = graph.AddLine();
  EXPECT_EQ(fifteenth->PointStyle, 1);
  EXPECT_EQ(fifteenth->Color, 0x0000FFu);
  EXPECT_EQ(graph.GetLine(0)->Color, 0xFF0000u);
  EXPECT_EQ(graph.GetLine(12)->Color, 0xFFFF00u);
  EXPECT_EQ(graph.GetLine(15), nullptr);
  EXPECT_EQ(graph.GetLine(-1), nullptr);
  // An index outside the list is ignored, so of fifteen lines just the one at index 0 goes and 14
  // remain. The pointer to the last line must stay valid after that.
  graph.DeleteLine(99);
  graph.DeleteLine(0);
  EXPECT_EQ(graph.Lines.size(), 14u);
  EXPECT_EQ(fifteenth->PointStyle, 1) << "deleting keeps the other lines' looks";
}

TEST(SplineGraph, PaintsLinesLegendAndReportsInDataUnits) {
  testsupport::EnsureApp();
  TSplineGraph graph(nullptr);
  graph.resize(400, 300);
  // Colours are held as 0xBBGGRR: the first line's 0xFF0000 is found in the image below as blue,
  // and the second line's 0x0000FF as red.
  graph.PlotColorTop = 0xFFFFFF;
  graph.PlotColorBottom = 0xFFD7AE;
  {
    // Painting must also work before any line exists.
    QImage empty = graph.Render();
    EXPECT_EQ(empty.size(), QSize(400, 300));
    EXPECT_EQ(graph.GetPointsCount(), 0);
  }
  SLINE* curve = graph.AddLine();
  curve->Name = "P";
  curve->AddPoint(1, 2), curve->AddPoint(2, 5), curve->AddPoint(4, 1);
  curve->XAxis.Step = 0.5;
  curve->XAxis.Title = "x";
  curve->YAxis.Step = 1;
  curve->YAxis.Title = "y";
  SLINE* straight = graph.AddLine();
  straight->Name = "Прямая";
  straight->AddPoint(0, 0), straight->AddPoint(10, 10);
  straight->Spline = false;
  straight->PenWidth = 2;
  EXPECT_EQ(graph.GetPointsCount(), 5);

  const QImage image = graph.Render();
  EXPECT_FALSE(testsupport::SaveArtifactPng(image, "spline_graph").empty());
  // Scales of the current line (0): 0.95 .. 4.2 over the plot width.
  const int pw = 400 - graph.LeftMargin;
  const int ph = 300 - graph.BottomMargin;
  EXPECT_NEAR(graph.XScale, pw / (4.2 - 0.95), 1e-9);
  // The scale is negative because screen rows grow downwards. The curve's y runs from 1 to 5,
  // padded to 0.95..5.25, and the upper end lies on row 0.
  EXPECT_NEAR(graph.YScale, ph / (0.95 - 5.25), 1e-9);
  // The markers sit where the points map to, in the line colour.
  const SPOINT* p = curve->GetPoint(1);
  // Render stores these positions in the points, so they hold for the last painting only. For y =
  // 5 the row is 0.25 / 4.3 of the plot height, near the top.
  EXPECT_EQ(p->ScreenX, graph.LeftMargin + static_cast<int>((2 - 0.95) * graph.XScale));
  EXPECT_EQ(p->ScreenY, static_cast<int>((5 - 5.25) * graph.YScale));
  EXPECT_EQ(image.pixelColor(p->ScreenX, p->ScreenY), QColor(0, 0, 255));
  // The curve is blue in the plot area; the straight line red.
  const QRect plot(graph.LeftMargin + 1, 1, pw - 2, ph - 2);
  EXPECT_GT(CountColour(image, plot, QColor(0, 0, 255)), 200);
  EXPECT_GT(CountColour(image, plot, QColor(255, 0, 0)), 200);
  // Nothing of a line is drawn on the axis strips.
  EXPECT_EQ(CountColour(image, QRect(0, 0, graph.LeftMargin - 1, 300), QColor(255, 0, 0)), 0);
  // The legend: the current line's entry is the white box.
  EXPECT_FALSE(curve->LegendRect.isEmpty());
  EXPECT_GT(straight->LegendRect.top(), curve->LegendRect.top());

  // A click on the second legend entry selects that line.
  graph.GraphMouseDown(Qt::LeftButton, {}, straight->LegendRect.center().x(), straight->LegendRect.center().y());
  EXPECT_EQ(graph.CurLineIndex, 1);
  // Selecting a line does not by itself give the new scales used below; this painting does, and it
  // also refreshes the legend boxes and point positions.
  graph.Render();
  // Without a handler a click in the plot reports nothing; with one, data units.
  graph.GraphMouseDown(Qt::LeftButton, {}, 200, 100);
  SLINE* reported = nullptr;
  double rx = 0, ry = 0;
  graph.OnGraphMouseDown = [&](Qt::MouseButton, Qt::KeyboardModifiers, SLINE* line, double x, double y) {
    reported = line, rx = x, ry = y;
  };
  const int column = graph.LeftMargin + pw / 2;
  graph.GraphMouseDown(Qt::LeftButton, {}, column, ph / 2);
  ASSERT_EQ(reported, straight);
  EXPECT_NEAR(rx, (column - graph.LeftMargin) / graph.XScale + 0, 1e-9);
  // The second line's range is 0..10.5 on both axes, since 0 * 0.95 = 0 and 10 * 1.05 = 10.5. With
  // the negative scale, the middle row comes out near 5.25.
  EXPECT_NEAR(ry, (ph / 2) / graph.YScale + 10.5, 1e-9);
  // Cleared so that the line from the previous click cannot pass for a new report.
  reported = nullptr;
  graph.GraphMouseDown(Qt::LeftButton, {}, graph.LeftMargin - 1, 10);
  EXPECT_EQ(reported, nullptr) << "left of the plot";

  // Hints: a point, a legend entry, the axis strips.
  const SPOINT* origin = straight->GetPoint(0);
  // The cursor is 3 pixels right of the point and 4 above it, so the hint does not need an exact
  // hit.
  graph.GraphMouseMove({}, origin->ScreenX + 3, origin->ScreenY - 4);
  EXPECT_EQ(graph.HintText(), "Прямая\n0.0\n0.0");
  graph.GraphMouseMove({}, straight->LegendRect.left(), straight->LegendRect.bottom());
  EXPECT_EQ(graph.HintText(), "Щёлкните мышкой для выбора \nграфика Прямая");
  graph.GraphMouseMove({}, 5, 20);
  EXPECT_FALSE(graph.HintText().isEmpty()) << "y-axis strip";
  // The bottom left corner gives no hint, and the hint left by the previous move must be cleared.
  graph.GraphMouseMove({}, 2, 299);
  EXPECT_TRUE(graph.HintText().isEmpty());
}

TEST(SplineGraph, TicksOnlyWhenTheyFitAndBadValuesStayInside) {
  testsupport::EnsureApp();
  TSplineGraph graph(nullptr);
  graph.resize(8, 8);  // grows to 32 x 32 when painted
  SLINE* line = graph.AddLine();
  // NaN, infinities and 1e300 cannot be turned into pixel positions directly, and a step of 1e-300
  // would mean an endless row of ticks. The test is that painting still ends and gives an image.
  line->AddPoint(std::nan(""), 1);
  line->AddPoint(std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity());
  line->AddPoint(1, 1e300);
  line->XAxis.Step = 1e-300;
  line->YAxis.Step = 1;
  QImage image = graph.Render();
  EXPECT_EQ(image.size(), QSize(32, 32));

  TSplineGraph wide(nullptr);
  wide.resize(300 + 40, 200);
  SLINE* l = wide.AddLine();
  // The fixed range makes the tick count predictable: step 250 gives four intervals, while step 1
  // gives a thousand in a plot less than 340 pixels wide.
  l->View = {0, 1000, 0, 10, true};
  l->AddPoint(500, 5);
  l->XAxis.Step = 1;
  const QImage no_ticks = wide.Render();
  l->XAxis.Step = 250;
  const QImage ticks = wide.Render();
  EXPECT_NE(no_ticks, ticks) << "a step of 250 draws ticks, a step of 1 over 1000 none";
  // Going back to the first step must give the first image again, so no ticks may be left over
  // from the painting before.
  l->XAxis.Step = 1;
  EXPECT_EQ(wide.Render(), no_ticks);
}
