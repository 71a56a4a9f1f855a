// The value chart and the parameter chart frames on the module of late
// charts (Qt Charts): points, scales, series and captions, the value label,
// and picture copies.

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
#include "foundation/ui/frame_par_graph.h"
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

// A 7-byte packet of block year-number carrying `value` in byte 5.
BUFFER_PACKET Packet(uint16_t number, uint8_t year, uint8_t value, uint8_t level = 0) {
  BUFFER_PACKET p;
  const uint8_t bytes[] = {7, 0x01, static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8),
                           year, value, 0};
  p.SetPacket(bytes);
  p.Info.Level = level;
  return p;
}

TParGraphServices Services() {
  TParGraphServices s;
  s.CounterParamTitle = [](int32_t p) { return "Параметр " + std::to_string(p); };
  // Parameter 1 is byte 5, parameter 4 the reception level; others do not
  // decode.
  s.GetPacketParam = [](const BUFFER_PACKET& packet, int32_t p) -> std::optional<double> {
    if (p == 4) return packet.Info.Level;
    if (p != 1 || packet.Bytes().size() < 6) return std::nullopt;
    return packet.Bytes()[5];
  };
  return s;
}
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
    dialogs.Expect("", IDOK, "12,5");
    dialogs.Expect("", IDOK, "12.5");
    dialogs.Expect("", IDOK, "abc");
    dialogs.Expect("", IDOK, "40");
    dialogs.Expect("", IDCANCEL);
    frame.pmMinClick();
    EXPECT_EQ(frame.Chart->ValueMin(), 12);
    EXPECT_EQ(reported_min, 12);
    frame.pmMinClick();
    EXPECT_EQ(frame.Chart->ValueMin(), 12.5);
    frame.pmMinClick();
    EXPECT_EQ(frame.Chart->ValueMin(), 0);
    frame.pmMaxClick();
    EXPECT_EQ(frame.Chart->ValueMax(), 40);
    EXPECT_EQ(reported_max, 40);
    frame.pmMaxClick();  // cancelled: nothing changes
    EXPECT_EQ(frame.Chart->ValueMax(), 40);
    ASSERT_EQ(dialogs.Shown().size(), 5u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Укажите минимальное значение ");
    EXPECT_EQ(dialogs.Shown()[0].value, "0.00");
    EXPECT_EQ(dialogs.Shown()[3].caption, "Укажите максимальное значение ");
    EXPECT_EQ(dialogs.Shown()[3].value, "100.00");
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

TEST(FrameParGraphGui, SeriesCaptionsAndPackets) {
  testsupport::EnsureApp();
  TFrameParGraph frame(nullptr, Services());
  frame.resize(600, 332);
  frame.show();
  QApplication::processEvents();
  ASSERT_EQ(frame.Chart->Widget()->size(), QSize(600, 332));
  EXPECT_EQ(frame.CommonKind(), -1);
  EXPECT_EQ(frame.Chart->TimeFormat(), "dd/MM/yy hh:mm");
  const uint32_t block = 0x1234 + (23u << 16);
  frame.AddSeries(block, 1);
  frame.AddSeries(block, 1);
  ASSERT_EQ(frame.Infos.size(), 1u);
  EXPECT_EQ(frame.CommonKind(), 1);
  frame.AddSeries(block, 2);
  ASSERT_EQ(frame.Infos.size(), 2u);
  EXPECT_EQ(frame.CommonKind(), -1);
  EXPECT_EQ(frame.Chart->SeriesPen(1).color, QColor(0, 0, 255)) << "second palette colour: blue";
  EXPECT_EQ(frame.Infos[0]->Caption->text(), "Параметр 1 23-4660");

  EXPECT_EQ(frame.AddValue(Packet(0x1234, 23, 77), At(0)), 2);
  EXPECT_EQ(frame.AddValue(Packet(0x1234, 23, 78), At(1)), 2);
  EXPECT_EQ(frame.Chart->Points(0).size(), 2);
  EXPECT_EQ(frame.Chart->Points(1).size(), 0) << "parameter 2 does not decode";
  frame.AddValue(Packet(0x1235, 23, 1), At(2));
  BUFFER_PACKET short_packet = Packet(0x1234, 23, 79);
  short_packet.Packet[0] = 4;  // the identifier lies past the packet's length
  frame.AddValue(short_packet, At(3));
  frame.AddValue(BUFFER_PACKET{}, At(3));
  EXPECT_EQ(frame.Chart->Points(0).size(), 2) << "other blocks and short packets add nothing";

  frame.AddSeries(block, 3);
  const int left1 = frame.Infos[1]->Caption->x();
  const int left2 = frame.Infos[2]->Caption->x();
  EXPECT_EQ(frame.Infos[0]->Caption->x(), 4);
  EXPECT_EQ(left1, 4 + frame.Infos[0]->Caption->width() + 4);
  const QImage shot = chart_pictures::ChartImage(frame.Chart);
  EXPECT_FALSE(testsupport::SaveArtifactPng(shot, "frame_par_graph").empty());
  // The first caption shows white text on red at its place above the plot.
  const QPoint caption = frame.Infos[0]->Caption->geometry().topLeft() + QPoint(1, 1);
  EXPECT_EQ(shot.pixelColor(caption), QColor(255, 0, 0));

  frame.LabelClick(frame.Infos[0]->Caption);
  EXPECT_EQ(frame.SelectedIndex, 0);
  frame.pmClearClick();
  EXPECT_EQ(frame.Chart->Points(0).size(), 0);
  frame.pmDelClick();
  ASSERT_EQ(frame.Infos.size(), 2u);
  EXPECT_EQ(frame.Infos[0]->Caption->x(), 4);
  EXPECT_LT(frame.Infos[1]->Caption->x(), left2);
  EXPECT_EQ(frame.Chart->SeriesPen(0).color, QColor(255, 0, 0)) << "recoloured with palette entry 0";
  EXPECT_EQ(frame.Chart->SeriesPen(1).color, QColor(0, 0, 255));
  EXPECT_EQ(frame.Chart->SeriesCount(), 2);

  frame.ChartClickSeries(0, 0, 590, 100);  // no points left: nothing shown
  EXPECT_FALSE(frame.LabelInfo->isVisibleTo(&frame));
}

// The level is a parameter of the reception info, not of the packet's
// bytes: the frame hands the decoder the whole received packet.
TEST(FrameParGraphGui, LevelParameterFromTheReceptionInfo) {
  testsupport::EnsureApp();
  TFrameParGraph frame(nullptr, Services());
  frame.AddSeries(0x0102 + (21u << 16), 4);
  frame.AddValue(Packet(0x0102, 21, 5, 113), At(0));
  ASSERT_EQ(frame.Chart->Points(0).size(), 1);
  EXPECT_EQ(frame.Chart->Points(0)[0].y(), 113);
}

TEST(FrameParGraphGui, PaletteCycleAndCaptionText) {
  testsupport::EnsureApp();
  EXPECT_EQ(par_graph::SeriesColor(16), par_graph::SeriesColor(0));
  EXPECT_EQ(par_graph::SeriesColor(15), 0xF0CAA6u);
  struct Case { uint32_t color; uint32_t text; };
  for (const Case& c : {Case{0xFF0000, 0xFFFFFF}, Case{0x800000, 0xFFFFFF}, Case{0x000000, 0xFFFFFF},
                        Case{0x000080, 0}, Case{0x00FF00, 0}, Case{0x202020, 0xFFFFFF}, Case{0x002100, 0}})
    EXPECT_EQ(par_graph::CaptionTextColor(c.color), c.text) << std::hex << c.color;

  TFrameParGraph frame(nullptr, Services());
  for (int p = 0; p < 17; ++p) frame.AddSeries(7, p);
  EXPECT_EQ(frame.Chart->SeriesPen(16).color, frame.Chart->SeriesPen(0).color);
  EXPECT_EQ(frame.Infos[1]->Caption->palette().color(QPalette::WindowText), QColor(255, 255, 255));
  EXPECT_EQ(frame.Infos[0]->Caption->palette().color(QPalette::WindowText), QColor(0, 0, 0));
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
