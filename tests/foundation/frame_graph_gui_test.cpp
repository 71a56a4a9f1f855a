// The rolling time graph: the store, value rows, grid and labels, saved
// settings, sample texts, the menu's number items and painting.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>

#include <cmath>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/frame_graph.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/paint_box.h"
#include "support/artifact_png.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

using frame_graph::kNoColor;

// The rows fit height - 1 - value * (height - 1) / max, counted from the top: 50 of 100 in 201
// rows gives 200 - 100 = 100. Values over max stop at row 0, but negative ones run below the
// picture, so -10 gives row 110 of 101. A max of zero or less gives the bottom row, which avoids a
// division by zero.
TEST(FrameGraphMaths, ValueRows) {
  struct Case { int value, height, max, row; };
  for (const Case& c : {Case{127, 128, 127, 0}, Case{200, 128, 127, 0}, Case{0, 128, 127, 127}, Case{50, 201, 100, 100},
                        Case{-10, 101, 100, 110}, Case{5, 100, 0, 99}, Case{5, 100, -3, 99}})
    EXPECT_EQ(frame_graph::ValueRow(c.value, c.height, c.max), c.row) << c.value << " " << c.height << " " << c.max;
}

TEST(FrameGraphMaths, GridAndLabels) {
  // Four parts of 200 pixels are 50 high, and only the inner borders get a line.
  EXPECT_EQ(frame_graph::GridLines(4, 200), (std::vector<int>{50, 100, 150}));
  // 500 parts would be less than a pixel high each. The expected lines stand 10 apart instead,
  // from 10 to 190, with none on the bottom edge.
  std::vector<int> ten;
  for (int y = 10; y < 200; y += 10) ten.push_back(y);
  EXPECT_EQ(frame_graph::GridLines(500, 200), ten);
  EXPECT_TRUE(frame_graph::GridLines(0, 200).empty());
  EXPECT_TRUE(frame_graph::GridLines(1, 200).empty());
  EXPECT_TRUE(frame_graph::GridLines(4, 0).empty());

  const auto labels = frame_graph::LabelPlan(5, 200, 100);
  ASSERT_EQ(labels.size(), 5u);
  // The order is bottom, top, then the inner labels downwards. Five labels make four steps of 25
  // in value and 50 in rows. The two end labels sit 2 pixels inside the picture, at 198 and 2, and
  // anchor tells the bottom (0), top (1) and inner (2) ones apart.
  struct Want { int value, y, anchor; };
  const Want want[] = {{0, 198, 0}, {100, 2, 1}, {75, 50, 2}, {50, 100, 2}, {25, 150, 2}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(labels[i].value, want[i].value);
    EXPECT_EQ(labels[i].y, want[i].y);
    EXPECT_EQ(labels[i].anchor, want[i].anchor);
  }
  EXPECT_EQ(frame_graph::LabelPlan(1, 200, 100).size(), 1u);
  EXPECT_TRUE(frame_graph::LabelPlan(0, 200, 100).empty());
}

TEST(FrameGraphGui, StoreGrowsFromTheLeftThenScrolls) {
  testsupport::EnsureApp();
  TFrameGraph zero(nullptr);
  zero.resize(0, 100);
  zero.AddValue(7);
  // With width 0 there is no slot to fill, so the first AddValue widens the graph to 256 and sizes
  // the store to match. Slot 0 stays an empty sample and the value goes to slot 1.
  EXPECT_EQ(zero.width(), 256);
  EXPECT_EQ(zero.Capacity, 256u);
  EXPECT_EQ(zero.Newest, 1u);
  EXPECT_EQ(zero.Values[0], 0);
  EXPECT_EQ(zero.Times[0], 0.0);
  EXPECT_EQ(zero.Colors[0], kNoColor);
  EXPECT_EQ(zero.Values[1], 7);
  // Times are in days with the time of day as the fraction; a value this large shows that AddValue
  // stamped a clock time.
  EXPECT_GT(zero.Times[1], 40000.0);

  TFrameGraph frame(nullptr);
  frame.resize(10, 50);
  // Ten pixels give slots 0 to 9. Slot 0 is the empty one, so nine values fill the store without
  // any scrolling.
  for (int i = 1; i <= 9; ++i) frame.AddValueAt(i, kNoColor, i);
  EXPECT_EQ(frame.Capacity, 10u);
  EXPECT_EQ(frame.Newest, 9u);
  EXPECT_EQ(frame.Values[9], 9);
  EXPECT_EQ(frame.Values[0], 0);
  frame.AddValueAt(10, 0x0000FF, 10);
  EXPECT_EQ(frame.Newest, 9u);
  EXPECT_EQ(frame.Values[0], 1) << "slot 0's empty sample is pushed out";
  EXPECT_EQ(frame.Values[9], 10);
  EXPECT_EQ(frame.Colors[9], 0x0000FFu);

  // Clearing empties the slots and moves Newest back to 0, but keeps the capacity.
  frame.pmClearClick();
  EXPECT_EQ(frame.Newest, 0u);
  EXPECT_EQ(frame.Capacity, 10u);
  EXPECT_EQ(frame.Values[9], 0);
  EXPECT_EQ(frame.Colors[9], kNoColor);
}

TEST(FrameGraphGui, ResizeKeepsTheOldestSlots) {
  testsupport::EnsureApp();
  TFrameGraph frame(nullptr);
  frame.resize(300, 100);
  // Value i lands in slot i + 1, so slot 199 holds 198.
  for (int i = 0; i < 250; ++i) frame.AddValueAt(i, kNoColor, 1);
  EXPECT_EQ(frame.Newest, 250u);
  frame.resize(200, 100);
  // The widget is not shown, so Qt holds its resize event back and the test calls FrameResize
  // itself. Shrinking to 200 drops slots 200 to 250, the newest samples, and Newest is pulled back
  // to the last slot, 199.
  frame.FrameResize();
  EXPECT_EQ(frame.Capacity, 200u);
  EXPECT_EQ(frame.Newest, 199u);
  EXPECT_EQ(frame.Values[199], 198);
  frame.resize(400, 100);
  frame.FrameResize();
  EXPECT_EQ(frame.Capacity, 400u);
  EXPECT_EQ(frame.Values[199], 198);
  EXPECT_EQ(frame.Values[399], 0);
  EXPECT_EQ(frame.Colors[399], kNoColor);
}

TEST(FrameGraphGui, SettingsDefaultsAndRoundTrip) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.path() + "params.ini");
  TFrameGraph fresh(nullptr);
  EXPECT_EQ(fresh.BackgroundColor, 0xFFFFFFu);
  EXPECT_EQ(fresh.GradientColor, 0xFF0000u);
  EXPECT_EQ(fresh.GraphColor, 0x0000FFu);
  EXPECT_EQ(fresh.QHorTextes, 3);
  // Loading from a section that is not there is not a no-op: LoadSettings has defaults of its own,
  // which replace the constructor's, such as 5 for QHorTextes instead of 3.
  fresh.LoadSettings("GraphFIND2", &ini);
  EXPECT_EQ(fresh.BackgroundColor, 0xFF8000u);
  EXPECT_EQ(fresh.GradientColor, 0xFFFFFFu);
  EXPECT_EQ(fresh.GraphColor, 0u);
  EXPECT_EQ(fresh.QHorTextes, 5);
  EXPECT_EQ(fresh.FillColor, 0xFFFFFFu);
  EXPECT_TRUE(fresh.UseGradient);

  TFrameGraph a(nullptr);
  // The nine colours get the values 1 to 9 and the three counts 6, 7 and 8, so two swapped keys
  // within either group would show up.
  a.BackgroundColor = 1, a.GradientColor = 2, a.UseGradient = false, a.Kind = 2, a.FillColor = 3;
  a.QHorLines = 6, a.QVerLines = 7, a.QHorTextes = 8, a.PenWidth = 3, a.GraphColor = 4;
  a.TextBackgroundColor = 5, a.TextColor = 6, a.AxiesColor = 7, a.TextFrameColor = 8, a.CurLineColor = 9;
  a.SaveSettings("GraphLora", &ini);
  ASSERT_TRUE(ini.Save());
  // A second ini object reads the saved file, so the values really pass through the disk.
  TFastIniFile reread(dir.path() + "params.ini");
  TFrameGraph b(nullptr);
  b.LoadSettings("GraphLora", &reread);
  EXPECT_EQ(b.BackgroundColor, 1u);
  EXPECT_EQ(b.GradientColor, 2u);
  EXPECT_FALSE(b.UseGradient);
  EXPECT_FALSE(b.pmUseGradient->isChecked());
  EXPECT_EQ(b.Kind, 2);
  EXPECT_EQ(b.FillColor, 3u);
  EXPECT_EQ(b.QHorLines, 6);
  EXPECT_EQ(b.QVerLines, 7);
  EXPECT_EQ(b.QHorTextes, 8);
  EXPECT_EQ(b.PenWidth, 3);
  EXPECT_EQ(b.GraphColor, 4u);
  EXPECT_EQ(b.TextBackgroundColor, 5u);
  EXPECT_EQ(b.TextColor, 6u);
  EXPECT_EQ(b.AxiesColor, 7u);
  EXPECT_EQ(b.TextFrameColor, 8u);
  EXPECT_EQ(b.CurLineColor, 9u);
  EXPECT_EQ(reread.ReadInteger("GraphLora", "QVerLines", 0), 7);
}

TEST(FrameGraphGui, SampleTimeAndAgeTexts) {
  testsupport::EnsureApp();
  TFrameGraph frame(nullptr);
  frame.resize(20, 50);
  const double base = 46000 + (13 * 3600 + 5 * 60 + 9) / 86400.0;
  frame.AddValueAt(1, kNoColor, base);
  frame.AddValueAt(2, kNoColor, base + 90 / 86400.0);
  EXPECT_EQ(frame.SampleTimeText(1), "13 час 5 мин 9 cек");
  // Slot 0 is the empty sample with time 0.0, which reads as midnight. Index 20 is one past the
  // last slot and gives an empty text.
  EXPECT_EQ(frame.SampleTimeText(0), "0 час 0 мин 0 cек");
  EXPECT_EQ(frame.SampleTimeText(20), "");
  // The order of these calls matters, because each valid call leaves its sample's time in RefTime
  // for the next one to measure from. The first has no reference yet and returns an empty text;
  // index 99 is out of range and leaves RefTime alone. The last call goes back in time, yet shows
  // 90 without a sign.
  EXPECT_EQ(frame.SampleAgeText(1), "");
  EXPECT_EQ(frame.RefTime, base);
  EXPECT_EQ(frame.SampleAgeText(2), "90 cек");
  EXPECT_EQ(frame.SampleAgeText(99), "");
  EXPECT_EQ(frame.RefTime, base + 90 / 86400.0);
  EXPECT_EQ(frame.SampleAgeText(1), "90 cек");
}

TEST(FrameGraphGui, MenuNumbersAndColoursGoThroughTheDialogs) {
  testsupport::EnsureApp();
  TFrameGraph frame(nullptr);
  EXPECT_EQ(frame.pmKind1->text(), "Заливка снизу");
  EXPECT_EQ(frame.PopupMenu2->actions().size(), 22);
  {
    testsupport::ScriptedDialogs dialogs;
    // A number that is not alone in its field, or outside it, is refused
    // with the range and the field is kept: "12abc" is no 12, a pen of 7 or
    // "x" no pen.
    dialogs.Expect("Укажите количество линий", IDOK, "12abc");
    dialogs.Expect("Значение «12abc» не принято: введите число от 0 до 100", IDOK);
    dialogs.Expect("Укажите количество линий", IDOK, " 12 ");
    dialogs.Expect("Укажите толщину пера", IDOK, "x");
    dialogs.Expect("Значение «x» не принято: введите число от 1 до 3", IDOK);
    dialogs.Expect("Укажите толщину пера", IDOK, "7");
    dialogs.Expect("Значение «7» не принято: введите число от 1 до 3", IDOK);
    dialogs.Expect("", IDOK, std::to_string(0x123456));
    dialogs.Expect("Укажите количество подписей", IDCANCEL);
    // The answers are used up in the order scripted. This trigger takes two, the input and the
    // refusal message, and the field stays at 4; the next one accepts " 12 " despite the blanks.
    // In all the six triggers show 2 + 1 + 2 + 2 + 1 + 1 = 9 dialogs, which puts the colour dialog
    // at index 7.
    frame.pmQHor->trigger();
    EXPECT_EQ(frame.QHorLines, 4);
    frame.pmQHor->trigger();
    frame.pmPenW->trigger();
    frame.pmPenW->trigger();
    frame.pmGraph->trigger();
    frame.pmQHorTextes->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 9u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Линий по горизонтали");
    EXPECT_EQ(dialogs.Shown()[0].value, "4");
    EXPECT_EQ(dialogs.Shown()[7].kind, "color");
    EXPECT_EQ(dialogs.Shown()[7].value, std::to_string(0x0000FF));
  }
  EXPECT_EQ(frame.QHorLines, 12);
  EXPECT_EQ(frame.PenWidth, 1);
  EXPECT_EQ(frame.GraphColor, 0x123456u);
  EXPECT_EQ(frame.QHorTextes, 3);
  frame.pmKind2->trigger();
  EXPECT_EQ(frame.Kind, 2);
  // Setting the field directly bypasses the menu, so the tick is brought up to date by
  // PopupMenu2Popup.
  frame.Kind = 0;
  frame.PopupMenu2Popup();
  EXPECT_TRUE(frame.pmKind0->isChecked());
  frame.pmUseGradient->trigger();
  EXPECT_FALSE(frame.UseGradient);
}

TEST(FrameGraphGui, PaintsSamplesGridLabelsAndMarker) {
  testsupport::EnsureApp();
  TFrameGraph frame(nullptr);
  frame.resize(200, 128);
  // With 128 rows and a maximum of 127, one unit is one pixel: value v has its top at row 127 - v.
  // Grid and labels are switched off so that they cannot cover the pixels probed.
  frame.MaxValue = 127;
  frame.QHorTextes = 0;
  frame.QVerLines = 0;
  frame.QHorLines = 0;
  frame.Kind = 2;
  frame.GraphColor = 0x0000FF;
  // Sample i goes to slot i + 1, which is also its x: odd slots hold 64 and even ones 127. The
  // green sample, i = 50, is therefore found at x 51. Colours keep red in the low byte, so
  // 0x0000FF is drawn as red.
  for (int i = 0; i < 100; ++i) frame.AddValueAt(i % 2 ? 127 : 64, i == 50 ? 0x00FF00 : kNoColor, 1);
  const QImage bars = frame.Render(200, 128);
  EXPECT_EQ(bars.pixelColor(2, 1), QColor(255, 0, 0)) << "slot 2 holds 127: a full bar";
  EXPECT_EQ(bars.pixelColor(1, 1), foundation::WinColor(foundation::TwoColorBlend(0xFFFFFF, 0xFF0000, 1, 128)))
      << "slot 1 holds 64";
  // Value 64 reaches up to row 63; row 62 just above it must still show the background gradient.
  EXPECT_EQ(bars.pixelColor(1, 127 - 64), QColor(255, 0, 0));
  EXPECT_EQ(bars.pixelColor(1, 127 - 64 - 1),
            foundation::WinColor(foundation::TwoColorBlend(0xFFFFFF, 0xFF0000, 62, 128)));
  EXPECT_EQ(bars.pixelColor(51, 120), QColor(0, 255, 0)) << "a sample's own colour";
  // The write-position marker after slot 100, in CurLineColor.
  EXPECT_EQ(bars.pixelColor(100, 0), QColor(0, 255, 0));
  // Slot 100 holds 127, a full red bar, so green there shows that the marker is drawn over the
  // bars.
  EXPECT_EQ(bars.pixelColor(101, 127), QColor(0, 255, 0));

  frame.Kind = 1;
  frame.QHorLines = 4;
  frame.QHorTextes = 5;
  frame.Level1On = true;
  frame.Level1Value = 32;
  const QImage filled = frame.Render(200, 128);
  // Column 150 lies beyond the last sample, and level 32 belongs on row 127 - 32 = 95, so neither
  // can be mistaken for this grid line.
  EXPECT_EQ(filled.pixelColor(150, 32), QColor(0, 0, 0)) << "grid line at 128 / 4";
  EXPECT_EQ(filled.pixelColor(3, 124), QColor(255, 255, 0)) << "bottom label box";
  EXPECT_FALSE(testsupport::SaveArtifactPng(filled, "frame_graph").empty());

  // Bad sizes and values: nothing drawn, no crash.
  EXPECT_TRUE(frame.Render(0, 100).isNull());
  EXPECT_TRUE(frame.Render(100, -1).isNull());
  frame.MaxValue = 0;
  // The smallest int and a NaN time are the extremes for the row and clock arithmetic; the NaN
  // must read as midnight.
  frame.AddValueAt(INT32_MIN, kNoColor, std::nan(""));
  EXPECT_FALSE(frame.Render(2, 2).isNull());
  EXPECT_EQ(frame.SampleTimeText(frame.Newest), "0 час 0 мин 0 cек");
}
