// The level graph window's zoom: a rectangle dragged down to the right
// shows that part of the chart, reached in steps; a drag to the left shows
// everything again; points added while zoomed leave the view where it is.
// The last level's place and look in the chart.

#include "radiocounters/ui/graph_fon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>

#include <memory>
#include <set>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

void GraphFonMouse(QWidget* chart, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), chart->mapToGlobal(QPointF(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(chart, &event);
}

void GraphFonDrag(QWidget* chart, QPoint from, QPoint to) {
  GraphFonMouse(chart, QEvent::MouseButtonPress, from, Qt::LeftButton);
  GraphFonMouse(chart, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  GraphFonMouse(chart, QEvent::MouseMove, to, Qt::LeftButton);
  GraphFonMouse(chart, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

}  // namespace

TEST(GraphFonZoom, ADraggedRectangleZoomsInStepsAndADragToTheLeftShowsAllAgain) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  auto graph = std::make_unique<TGraphFon>(nullptr);
  graph->setAttribute(Qt::WA_DeleteOnClose, false);
  graph->resize(640, 360);
  graph->show();
  for (int i = 0; i < 21; ++i) graph->AddLevelAt(static_cast<uint8_t>(40 + 3 * i), 46000.0 + i / 86400.0);
  const auto full = graph->ShownAxes();
  ASSERT_TRUE(full.has_value());
  QWidget* chart = graph->Chart;
  const double left = graph->PointPosition(0)->x();
  const double right = graph->PointPosition(20)->x();
  const QPointF p5 = *graph->PointPosition(5);
  const QPointF p10 = *graph->PointPosition(10);
  EXPECT_FALSE(graph->Zoomed());

  // Points 5..10 and the levels between theirs.
  GraphFonDrag(chart, QPoint(static_cast<int>(p5.x()) - 1, static_cast<int>(p10.y()) - 2),
               QPoint(static_cast<int>(p10.x()) + 1, static_cast<int>(p5.y()) + 2));
  EXPECT_TRUE(graph->Zoomed());
  EXPECT_TRUE(graph->ZoomAnimating());
  EXPECT_NEAR(graph->PointPosition(10)->x(), p10.x(), 0.5) << "the zoom starts from the view it had";
  std::set<int> seen;
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    seen.insert(static_cast<int>(graph->PointPosition(10)->x()));
    return !graph->ZoomAnimating();
  }));
  EXPECT_GT(seen.size(), 2u) << "the view moves there in steps";
  EXPECT_TRUE(graph->Zoomed());
  EXPECT_NEAR(graph->PointPosition(5)->x(), left, 12.0);
  EXPECT_NEAR(graph->PointPosition(10)->x(), right, 12.0);
  EXPECT_LT(graph->PointPosition(4)->x(), left - 20) << "point 4 lies left of the view";
  const auto zoomed = graph->ShownAxes();
  ASSERT_TRUE(zoomed.has_value());
  EXPECT_GT(zoomed->low, full->low);
  EXPECT_LT(zoomed->high, full->high);
  testsupport::Screenshot(*graph, "graph_fon_zoomed");

  // A point added while zoomed leaves the view as it is.
  graph->AddLevelAt(120, 46000.0 + 30 / 86400.0);
  EXPECT_NEAR(graph->PointPosition(10)->x(), right, 12.0);

  // A drag to the left: everything again, in steps too.
  GraphFonDrag(chart, QPoint(400, 100), QPoint(200, 120));
  EXPECT_TRUE(graph->ZoomAnimating());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !graph->ZoomAnimating(); }));
  EXPECT_FALSE(graph->Zoomed());
  EXPECT_NEAR(graph->PointPosition(0)->x(), left, 0.5);
  EXPECT_NEAR(graph->PointPosition(21)->x(), right, 0.5);
  // A click without a drag changes nothing.
  GraphFonDrag(chart, QPoint(300, 100), QPoint(301, 101));
  EXPECT_FALSE(graph->Zoomed());
  EXPECT_FALSE(graph->ZoomAnimating());
  graph.reset();
  ParamsIni = saved;
}

// The last level shows in the chart's top right corner, white bold text on
// black; the wait cursor of adding a point is gone again afterwards.
TEST(GraphFonLook, TheLastLevelSitsInTheTopRightCornerWhiteBoldOnBlack) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  auto graph = std::make_unique<TGraphFon>(nullptr);
  graph->setAttribute(Qt::WA_DeleteOnClose, false);
  graph->resize(640, 360);
  graph->show();
  graph->AddNoiseLevel(-97.0f);
  graph->AddLevelNow(113);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  QLabel* value = graph->LabelValue;
  EXPECT_EQ(value->text().toStdString(), std::string("-52") + foundation::SystemDecimalSeparator() + "0 дБ");
  ASSERT_TRUE(value->isVisible());
  EXPECT_EQ(value->parentWidget(), graph->Chart);
  EXPECT_EQ(value->geometry().right(), graph->Chart->width() - 1);
  EXPECT_EQ(value->geometry().top(), 0);
  EXPECT_TRUE(value->font().bold());
  const QImage drawn = value->grab().toImage();
  EXPECT_EQ(drawn.pixelColor(1, 1), QColor(Qt::black));
  // It follows the corner when the window grows.
  graph->resize(800, 400);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return graph->Chart->width() > 700; }));
  EXPECT_EQ(value->geometry().right(), graph->Chart->width() - 1);
  testsupport::Screenshot(*graph, "graph_fon_level");
  graph.reset();
  ParamsIni = saved;
}
