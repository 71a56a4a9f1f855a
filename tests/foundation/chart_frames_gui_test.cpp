// The value chart frame on the module of late charts (Qt Charts): points,
// scales, the value label, and picture copies (the radio parameter chart:
// tests/radio_counters_ui/frame_par_graph_gui_test.cpp).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMimeData>


#include <cmath>
#include <cstring>

#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/frame_kio_graph.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/late_charts.h"
#include "support/mapped_libraries.h"
#include "support/artifact_png.h"
#include "support/qt_app.h"
#include "support/scoped_locale.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {
constexpr double kDay = 46000;  // a date-time value
double At(int second) { return kDay + second / 86400.0; }

// Runs in a fresh process (the test program started again for this test
// only). Exit 2: Qt Charts or Qt Svg mapped before; 3: the chart is not the
// module's; 4: the module or Qt Charts not mapped after it.
[[noreturn]] void CheckQtChartsLoadedByTheFirstChart() {
  testsupport::EnsureApp();
  if (testsupport::LibraryMapped("libQt6Charts") || testsupport::LibraryMapped("libQt6Svg")) std::exit(2);
  {
    TFrameKioGraph frame(nullptr);
    if (!frame.Chart->Widget()->inherits("QChartView")) std::exit(3);
  }
  if (!testsupport::LibraryMapped("libQt6Charts") || !testsupport::LibraryMapped("ormix_late_charts.so")) std::exit(4);
  std::exit(0);
}
}  // namespace

TEST(LateCharts, QtChartsIsLoadedByTheFirstChart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckQtChartsLoadedByTheFirstChart(), ::testing::ExitedWithCode(0), "");
}

TEST(ChartPictures, ValueLabelPlacement) {
  struct Case { int x, width, chart, left; };
  for (const Case& c : {Case{50, 40, 400, 50}, Case{99, 40, 400, 99}, Case{100, 40, 400, 80}, Case{299, 40, 400, 279},
                        Case{300, 40, 400, 260}, Case{399, 40, 400, 359}})
    EXPECT_EQ(chart_pictures::InfoLabelLeft(c.x, c.width, c.chart), c.left) << c.x;
  EXPECT_EQ(chart_pictures::InfoLabelTop(10), 0);
  EXPECT_EQ(chart_pictures::InfoLabelTop(100), 76);
}

TEST(FrameKioGraphGui, SkipsRepeatsAndTheNoValueMark) {
  testsupport::EnsureApp();
  TFrameKioGraph frame(nullptr);
  EXPECT_EQ(frame.LastValue, -12345.67);
  frame.AddValue(At(0), -12345.67);
  EXPECT_EQ(frame.Chart->Points(0).size(), 0);
  const double values[] = {5, 5, 6, 6, 5};
  for (int i = 0; i < 5; ++i) frame.AddValue(At(i + 1), values[i]);
  ASSERT_EQ(frame.Chart->Points(0).size(), 3);
  EXPECT_EQ(frame.Chart->Points(0)[0].y(), 5);
  EXPECT_EQ(frame.Chart->Points(0)[1].y(), 6);
  EXPECT_EQ(frame.Chart->Points(0)[2].y(), 5);
  EXPECT_EQ(frame.Chart->Title(), "Концентрация, %");
  EXPECT_EQ(frame.Chart->TimeFormat(), "hh:mm:ss");
  EXPECT_EQ(frame.GradientEnd(), QColor(0xAE, 0xD7, 0xFF)) << "the frame's own light blue";
  // NaN and infinity are kept out of the scale.
  frame.AddValue(At(10), std::nan(""));
  frame.AddValue(At(11), INFINITY);
  frame.AddValue(std::nan(""), 8);
  EXPECT_EQ(frame.Chart->Points(0).size(), 3) << "no point without a number or a time";
  EXPECT_EQ(frame.LastValue, 5);
  EXPECT_TRUE(std::isfinite(frame.Chart->ValueMin()));
  EXPECT_TRUE(std::isfinite(frame.Chart->ValueMax()));
  // A chart squeezed to nothing gives no picture and copies nothing.
  frame.resize(0, 0);
  frame.Chart->Widget()->resize(0, 0);
  EXPECT_TRUE(chart_pictures::ChartImage(frame.Chart).isNull());
  EXPECT_TRUE(chart_pictures::ChartSvg(frame.Chart).isEmpty());
  frame.pmEMF->trigger();
}

TEST(FrameKioGraphGui, AdjustableScale) {
  testsupport::EnsureApp();
  // Typed numbers are read with the point on a Russian desktop too.
  testsupport::ScopedLocale russian_numbers(LC_NUMERIC, testsupport::kRussianLocale);
  TFrameKioGraph frame(nullptr);
  frame.resize(451, 304);
  frame.show();
  QApplication::processEvents();
  ASSERT_EQ(frame.Chart->Widget()->size(), QSize(451, 304));
  for (int i = 0; i < 20; ++i) frame.AddValue(At(i), 10 + (i % 5));
  EXPECT_EQ(frame.Chart->ValueMin(), 10);
  EXPECT_EQ(frame.Chart->ValueMax(), 14);
  double reported_min = -1, reported_max = -1;
  frame.OnMinChanged = [&](TFrameKioGraph*, double v) { reported_min = v; };
  frame.OnMaxChanged = [&](TFrameKioGraph*, double v) { reported_max = v; };
  {
    testsupport::ScriptedDialogs dialogs;
    // The comma and the point give the same bound; a text that is not one
    // number alone is refused with the range and the bound is kept ("abc"
    // is no 0, "12,5x" no 12,5).
    dialogs.Expect("", IDOK, "12,5");
    dialogs.Expect("", IDOK, "11.5");
    dialogs.Expect("", IDOK, "abc");
    dialogs.Expect("Значение «abc» не принято: введите число от -1000000000 до 1000000000", IDOK);
    dialogs.Expect("", IDOK, "12,5x");
    dialogs.Expect("Значение «12,5x» не принято", IDOK);
    dialogs.Expect("", IDOK, "40");
    dialogs.Expect("", IDCANCEL);
    frame.pmMinClick();
    EXPECT_EQ(frame.Chart->ValueMin(), 12.5);
    EXPECT_EQ(reported_min, 12.5);
    frame.pmMinClick();
    EXPECT_EQ(frame.Chart->ValueMin(), 11.5);
    frame.pmMinClick();
    frame.pmMinClick();
    EXPECT_EQ(frame.Chart->ValueMin(), 11.5);
    EXPECT_EQ(reported_min, 11.5);
    frame.pmMaxClick();
    EXPECT_EQ(frame.Chart->ValueMax(), 40);
    EXPECT_EQ(reported_max, 40);
    frame.pmMaxClick();  // cancelled: nothing changes
    EXPECT_EQ(frame.Chart->ValueMax(), 40);
    ASSERT_EQ(dialogs.Shown().size(), 8u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Укажите минимальное значение ");
    EXPECT_EQ(dialogs.Shown()[0].value, "0.00");
    EXPECT_EQ(dialogs.Shown()[6].caption, "Укажите максимальное значение ");
    EXPECT_EQ(dialogs.Shown()[6].value, "100.00");
  }
  EXPECT_FALSE(frame.AutoMin());
  frame.AddValue(At(30), 99);
  EXPECT_EQ(frame.Chart->ValueMax(), 40) << "a fixed end stays";
  frame.pmAutoClick();
  EXPECT_EQ(frame.Chart->ValueMin(), 10);
  EXPECT_EQ(frame.Chart->ValueMax(), 99);
  frame.ChartClickSeries(5, 200, 150);
  const QImage shot = chart_pictures::ChartImage(frame.Chart);
  EXPECT_FALSE(testsupport::SaveArtifactPng(shot, "frame_kio_graph").empty());
  EXPECT_EQ(shot.size(), QSize(451, 304));
  reported_min = reported_max = -1;
  frame.pmStandartClick();
  EXPECT_EQ(frame.Chart->ValueMin(), 0);
  EXPECT_EQ(frame.Chart->ValueMax(), 100);
  EXPECT_EQ(reported_min, -1) << "the standard range is not reported";
  kio_graph::SetStandardRange([](int kind) { return kind * 10.0; }, [](int kind) { return kind * 10.0 + 5; });
  frame.StdRangeKind = 2;
  frame.pmStandartClick();
  EXPECT_EQ(frame.Chart->ValueMin(), 20);
  EXPECT_EQ(frame.Chart->ValueMax(), 25);
  kio_graph::SetStandardRange(nullptr, nullptr);

  frame.ChartClickSeries(0, 20, 100);
  EXPECT_TRUE(frame.LabelInfo->isVisibleTo(&frame));
  EXPECT_EQ(frame.LabelInfo->x(), 20) << "left quarter: the label starts at the click";
  EXPECT_TRUE(frame.LabelInfo->text().startsWith("10.00 "));
  frame.ChartMouseMove();
  EXPECT_FALSE(frame.LabelInfo->isVisibleTo(&frame));

  const QByteArray svg = chart_pictures::ChartSvg(frame.Chart);
  EXPECT_TRUE(svg.contains("<svg"));
  frame.pmWMF->trigger();
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("image/svg+xml"));
  frame.pmBMP->trigger();
  EXPECT_EQ(QApplication::clipboard()->image().size(), frame.Chart->Widget()->size());
}

// "Печать": the print dialog's choice of a PDF file gets the chart on a page;
// a cancelled dialog prints nothing and a target that cannot be written is
// reported.
TEST(FrameKioGraphGui, PrintsTheChartToTheChosenTarget) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFrameKioGraph frame(nullptr);
  frame.resize(400, 300);
  for (int i = 0; i < 5; ++i) frame.AddValue(At(i), i * 1.5);
  const std::string pdf = dir.File("chart.pdf");

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, "pdf:" + pdf);
  frame.pmPrint->trigger();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].kind, "print");
  QFile file(QString::fromStdString(pdf));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray head = file.read(5);
  EXPECT_EQ(head, QByteArray("%PDF-"));
  EXPECT_GT(file.size(), 1000);
  file.remove();

  dialogs.Expect("", IDCANCEL);
  EXPECT_FALSE(chart_pictures::PrintChart(frame.Chart));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));

  dialogs.Expect("", IDOK, "pdf:" + dir.File("missing/folder/chart.pdf"));
  dialogs.Expect("Ошибка печати", IDOK);
  EXPECT_FALSE(chart_pictures::PrintChart(frame.Chart));
  EXPECT_FALSE(chart_pictures::PrintChartTo(frame.Chart, "nowhere"));
}
