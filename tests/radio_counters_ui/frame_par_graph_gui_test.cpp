// The radio parameter chart on the module of late charts (Qt Charts): one
// series per block and parameter, points from received packets, the
// coloured captions above the plot and their menu, the palette.

#include "radiocounters/ui/frame_par_graph.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>

#include <optional>
#include <string>

#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/late_charts.h"
#include "support/artifact_png.h"
#include "support/qt_app.h"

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
}  // namespace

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

// A point's marker is a white circle in the series' colour, so that the
// points stand out on the line; deleting a series recolours the outlines.
TEST(FrameParGraphGui, PointMarkersAreWhiteInsideTheSeriesColour) {
  testsupport::EnsureApp();
  TFrameParGraph frame(nullptr, Services());
  frame.resize(600, 332);
  frame.show();
  QApplication::processEvents();
  frame.AddSeries(0x0102 + (21u << 16), 1);
  frame.AddValue(Packet(0x0102, 21, 10), At(0));
  frame.AddValue(Packet(0x0102, 21, 90), At(60));
  frame.AddValue(Packet(0x0102, 21, 50), At(120));
  QApplication::processEvents();
  const QImage shot = chart_pictures::ChartImage(frame.Chart);
  ASSERT_FALSE(shot.isNull());
  EXPECT_FALSE(testsupport::SaveArtifactPng(shot, "frame_par_graph_markers").empty());
  const QList<QPointF> points = frame.Chart->Points(0);
  ASSERT_EQ(points.size(), 3);
  for (const QPointF& value : points) {
    const QPoint at = frame.Chart->MapToPosition(0, value).toPoint();
    SCOPED_TRACE(value.y());
    const QColor centre = shot.pixelColor(at);
    EXPECT_GT(centre.red(), 0xD0) << centre.name().toStdString();
    EXPECT_GT(centre.green(), 0xD0) << centre.name().toStdString();
    EXPECT_GT(centre.blue(), 0xD0) << centre.name().toStdString();
  }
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
