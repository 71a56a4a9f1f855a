// The trip-log viewer: opened from the main window's entries and the
// commissioning window, loading recorder and live-record files in both
// modes with their series, status texts and the short-file box, the point
// hint and its placement, the menu's file commands and the settings file.

#include "lift/ui/graph_ig_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>

#include <cstring>
#include <string>
#include <vector>

#include "devkit/stored_timeout.h"
#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/chart_setup.h"
#include "foundation/ui/late_charts.h"
#include "lift/trip_log.h"
#include "lift/ui/register_lift.h"
#include "platform/folders.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stored_timeout_cases.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// Copies the double's eight bytes as they lie in memory, so the file bytes have the byte order of
// the machine running the test.
std::string ViewerDouble(double v) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &v, 8);
  return out;
}

// A recorder file of 96 samples: a step of the code from 16 to 200 half-way,
// the last sample an alarm; 7 March 2024 at noon.
constexpr double kViewerTrip = 45358.5;
// Builds 212 bytes: 4 of header, 8 of time, 5 settings, 3 of filler, then 96 pairs of code and
// state. The lengths matter, because the short-file test cuts this result by one byte.
std::string ViewerRecorderFile(lift::TripSettings s) {
  std::string out = "HDR0" + ViewerDouble(kViewerTrip);
  for (uint8_t b : s) out.push_back(static_cast<char>(b));
  out += "xyz";
  for (int i = 0; i < 96; ++i) {
    // The code is stored inverted: 255 - 200 = 55 goes into the file and the viewer shows 200.
    out.push_back(static_cast<char>(i < 48 ? 255 - 16 : 255 - 200));
    out.push_back(static_cast<char>(i == 95 ? 0x9C : 0x14));
  }
  return out;
}

// Live records lie one second apart from kViewerTrip onward. The value wraps at a byte: with a
// step of 7, record 37 holds 259 % 256 = 3. Record 2 alone has state 3, which the viewer colours
// as an alarm.
std::string ViewerLiveFile(int records, int value_step = 10) {
  std::string out;
  for (int i = 0; i < records; ++i) {
    lift::TripLogRecord r;
    r.Time = kViewerTrip + i / 86400.0;
    r.Value = static_cast<uint8_t>(i * value_step);
    r.State = i == 2 ? 3 : 2;
    r.Flags = 0x04;
    const auto b = lift::TripRecordBytes(r);
    out.append(b.begin(), b.end());
  }
  return out;
}

// Gives each test a site 0 whose folder is a fresh temporary directory, so trip files and
// "GraphIg.ini" do not carry over from test to test. The viewer is reached through the registered
// menu entries, as the operator would, and found again through the global GraphIG.
class TripLogViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    SiteRecords[0] = SObjectRecord();
    SiteRecords[0].Folder = dir.path();
    // Forgetting the family first means the entries looked up below come from this registration
    // and not from one an earlier test left.
    devkit::ForgetFamily("lift");
    devkit::RegisterFamily("lift", &lift_ui::RegisterLift);
  }
  void TearDown() override {
    if (GraphIG) GraphIG->close();
    // Closing alone does not finish the viewer; pending events must run before GraphIG is null
    // again and the next test can start without a window.
    QApplication::processEvents();
    devkit::ForgetFamily("lift");
  }
  // The pointer refers into the registry's own list, so it is meant for immediate use. An unknown
  // name records a failure and gives null.
  const devkit::MenuEntry* Entry(const char* name) {
    for (const auto& e : devkit::MenuEntries())
      if (e.name == name) return &e;
    ADD_FAILURE() << name;
    return nullptr;
  }
  // The entry's result is not returned by run(), so the window is taken from GraphIG. The name
  // must be a registered one, as the entry is called without a check.
  TGraphIG* OpenFromMenu(const char* name) {
    devkit::MenuContext at;
    at.site_index = 0;
    Entry(name)->run(at);
    return GraphIG;
  }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    testsupport::WriteFileBytes(path, bytes);
    return path;
  }

  testsupport::TempDir dir;
  // With one site counted, index 0 in OpenFromMenu is a valid choice.
  testsupport::Setting<int> site_count{SiteCount, 1};
};

TEST_F(TripLogViewer, MenuEntriesOpenEmptyViewersAndNeedASite) {
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Выделите объект !", IDOK);
    // A context left at its defaults has no site chosen: the entry must show the box and create no
    // viewer.
    devkit::MenuContext none;
    Entry("aGraphIg")->run(none);
    EXPECT_EQ(GraphIG, nullptr);
  }
  TGraphIG* ig = OpenFromMenu("aGraphIg");
  ASSERT_NE(ig, nullptr);
  EXPECT_TRUE(ig->isVisible());
  EXPECT_TRUE(ig->IgMode());
  EXPECT_EQ(ig->CurrentFile(), "");
  EXPECT_EQ(ig->StatusText(1), "ИГ");
  EXPECT_EQ(ig->Label1->text(), "РТО");
  for (int i = 0; i < lift::kTripSeriesCount; ++i) EXPECT_FALSE(ig->Chart()->SeriesVisible(i)) << i;
  // The second entry is tried only after the first window is really gone, so its mode and labels
  // come from a new viewer.
  ig->close();
  QApplication::processEvents();
  EXPECT_EQ(GraphIG, nullptr);
  TGraphIG* ifgz = OpenFromMenu("aGraphIfgz");
  ASSERT_NE(ifgz, nullptr);
  EXPECT_FALSE(ifgz->IgMode());
  EXPECT_EQ(ifgz->StatusText(1), "ИФГЗ");
  EXPECT_EQ(ifgz->Label2->text(), "Бол.скор.");
}

TEST_F(TripLogViewer, RecorderFilesInBothModes) {
  TGraphIG* viewer = OpenFromMenu("aGraphIg");
  ASSERT_NE(viewer, nullptr);
  // The fifth setting is the sum of the other four, 32 + 64 + 48 + 16 = 160, which makes the block
  // valid.
  viewer->OpenTripFile(File("A.ig2", ViewerRecorderFile({32, 64, 48, 16, 160})));
  EXPECT_TRUE(viewer->IgMode());
  EXPECT_EQ(viewer->windowTitle().toStdString(), dir.File("A.ig2"));
  // The limits are the inverted settings: 255 - 32 = 223 for the zero zone, 255 - 64 = 191 and 255
  // - 48 = 207 for the four-resistor zone.
  EXPECT_EQ(viewer->StatusText(2), "Настройки в норме. Зона нуля= 0-223 Зона 4-х резисторов= 191-207");
  const auto& data = viewer->ChartData();
  EXPECT_EQ(data.series[lift::kSeriesValue].points.size(), 96u);
  EXPECT_EQ(data.series[lift::kSeriesValue].points[95].color, 0x0000FFu);  // alarm: red
  // Colours keep red in the low byte, so 0x0000FF above is red, while 0x008000 is green.
  EXPECT_EQ(data.series[lift::kSeriesValue].points[0].color, 0x008000u);
  EXPECT_EQ(data.series[lift::kSeriesRto].points[0].y, 18);
  EXPECT_EQ(data.series[lift::kSeriesRod].points[0].y, 20);
  EXPECT_EQ(data.series[lift::kSeriesMode].points[0].y, 10);
  // A zone limit is a level line of two points; its right end lies at the trip time stored in the
  // file.
  ASSERT_EQ(data.series[lift::kSeriesR0].points.size(), 2u);
  EXPECT_DOUBLE_EQ(data.series[lift::kSeriesR0].points[1].x, kViewerTrip);
  EXPECT_EQ(data.series[lift::kSeriesR4H].points[0].y, 207);
  for (int i : {lift::kSeriesRto, lift::kSeriesRod, lift::kSeriesMode, lift::kSeriesValue, lift::kSeriesR4H,
                lift::kSeriesR4L, lift::kSeriesR0, lift::kSeriesZeroRto, lift::kSeriesZeroRod})
    EXPECT_TRUE(viewer->Chart()->SeriesVisible(i)) << i;
  EXPECT_FALSE(viewer->Chart()->SeriesVisible(lift::kSeriesLowLow));
  // Steps: every sample after the first is reached by a level run.
  EXPECT_EQ(viewer->Chart()->Points(lift::kSeriesValue).size(), 2 * 96 - 1);
  testsupport::Screenshot(*viewer, "lift_trip_log_ig");

  // An ИФГЗ recorder file: the speed bounds instead of the ИГ zones.
  viewer->OpenTripFile(File("D.ifg", ViewerRecorderFile({10, 20, 60, 80, 170})));
  // The file's extension decides the mode, even in a window that was opened for the other one.
  EXPECT_FALSE(viewer->IgMode());
  EXPECT_EQ(viewer->StatusText(1), "ИФГЗ");
  // Here the speed bounds are twice the settings: 10, 20, 60 and 80 become 20, 40, 120 and 160.
  // The fifth byte is again the sum, 170.
  EXPECT_EQ(viewer->StatusText(2), "Настройки ИФГЗ в норме. Низ МС=20 Верх МС=40 Низ БС=120 Верх МБС=160");
  for (int i : {lift::kSeriesHighTop, lift::kSeriesHighLow, lift::kSeriesLowTop, lift::kSeriesLowLow})
    EXPECT_TRUE(viewer->Chart()->SeriesVisible(i)) << i;
  // The same window has just shown these series for the earlier file, so changing mode has to hide
  // them.
  for (int i : {lift::kSeriesMode, lift::kSeriesR0, lift::kSeriesZeroRto}) EXPECT_FALSE(viewer->Chart()->SeriesVisible(i)) << i;
  EXPECT_EQ(viewer->ChartData().series[lift::kSeriesHighTop].points[0].y, 160);
  testsupport::Screenshot(*viewer, "lift_trip_log_ifgz");

  // Upper-case extensions are not ИФГЗ: LOG.IFG is an ИГ recorder file.
  viewer->OpenTripFile(File("LOG.IFG", ViewerRecorderFile({32, 64, 48, 16, 160})));
  EXPECT_TRUE(viewer->IgMode());
  EXPECT_EQ(viewer->ChartData().series[lift::kSeriesValue].points.size(), 96u);
}

TEST_F(TripLogViewer, ShortRecorderFileIsReportedAndLiveFilesWithoutHeaderHideTheZones) {
  TGraphIG* viewer = OpenFromMenu("aGraphIg");
  ASSERT_NE(viewer, nullptr);
  viewer->OpenTripFile(File("A.ig2", ViewerRecorderFile({32, 64, 48, 16, 160})));
  // A full file has 20 + 96 * 2 = 212 bytes; 211 is the longest length that is still too short.
  const std::string cut = File("B.ig2", ViewerRecorderFile({32, 64, 48, 16, 160}).substr(0, 211));
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Недостаточно данных в файле...", IDOK);
    viewer->OpenTripFile(cut);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, cut);
  }
  // The curves of A.ig2 must not stay on screen under the name of a file that could not be
  // charted.
  for (int i = 0; i < lift::kTripSeriesCount; ++i) EXPECT_FALSE(viewer->Chart()->SeriesVisible(i)) << i;

  // The three bytes at the end are less than a record and are dropped: five points are expected,
  // not six. Without a header there are no settings, hence the empty status text.
  viewer->OpenTripFile(File("live.ig", ViewerLiveFile(5) + "cut"));
  EXPECT_EQ(viewer->StatusText(2), "");
  const auto& data = viewer->ChartData();
  EXPECT_EQ(data.series[lift::kSeriesValue].points.size(), 5u);
  EXPECT_EQ(data.series[lift::kSeriesValue].points[2].color, 0x0000FFu);
  for (int i : {lift::kSeriesR4H, lift::kSeriesR4L, lift::kSeriesR0}) EXPECT_FALSE(viewer->Chart()->SeriesVisible(i)) << i;
  EXPECT_TRUE(data.series[lift::kSeriesZeroRto].points.empty());

  // The same records with the header and a valid block show the zones.
  viewer->OpenTripFile(File("live2.ig", std::string("IGH") + std::string{char(32), char(64), char(48), char(16), char(160)} +
                                            ViewerLiveFile(5)));
  EXPECT_TRUE(viewer->Chart()->SeriesVisible(lift::kSeriesR0));
  EXPECT_EQ(viewer->ChartData().series[lift::kSeriesZeroRod].points.size(), 2u);

  // A missing file leaves the chart as it was.
  viewer->OpenTripFile(dir.File("gone.ig2"));
  EXPECT_TRUE(viewer->Chart()->SeriesVisible(lift::kSeriesR0));
}

TEST_F(TripLogViewer, PointHintTextAndPlacement) {
  TGraphIG* viewer = OpenFromMenu("aGraphIg");
  ASSERT_NE(viewer, nullptr);
  viewer->OpenTripFile(File("A.ig2", ViewerRecorderFile({32, 64, 48, 16, 160})));
  // The hint's place depends on the window's width, so a fixed size is needed for the expected
  // positions to hold.
  viewer->resize(800, 500);
  struct Case {
    int x, left;
  };
  // The hint moves further left as the point nears the right edge: 390 + 4 = 394, 500 - 32 = 468,
  // 700 - 64 = 636. It stays 24 above the point throughout.
  for (const Case c : {Case{390, 394}, Case{500, 468}, Case{700, 636}}) {
    // The index counts drawn points, not samples. With two points for each sample after the first,
    // sample i has its own value at 2 * i, here 120.
    viewer->ShowPointHint(lift::kSeriesValue, 2 * 60, c.x, 100);  // sample 60: code 200
    EXPECT_TRUE(viewer->LabelInfo->isVisible());
    EXPECT_EQ(viewer->LabelInfo->x(), c.left) << c.x;
    EXPECT_EQ(viewer->LabelInfo->y(), 76);
  }
  const std::string text = viewer->LabelInfo->text().toStdString();
  // rfind with position 0 tests for a prefix, which leaves the seconds open. Sample 60 comes
  // before the trip at noon, hence 11:59.
  EXPECT_EQ(text.rfind("Код: 200\n7 мар 11:59:", 0), 0u) << text;
  // The fraction is cut off, not rounded: 88.9 reads as 88.
  EXPECT_EQ(lift::TripPointHint(false, 88.9, kViewerTrip).rfind("Частота 88\n7 мар 12:00:00", 0), 0u);
}

TEST_F(TripLogViewer, FileCommandsAndSettingsFile) {
  TGraphIG* viewer = OpenFromMenu("aGraphIg");
  ASSERT_NE(viewer, nullptr);
  const std::string a = File("A.ig2", ViewerRecorderFile({32, 64, 48, 16, 160}));
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, a);
    viewer->Action("Open1")->trigger();
  }
  EXPECT_EQ(viewer->CurrentFile(), a);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, dir.File("copy.ig"));
    viewer->Action("SaveAs1")->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Сохранить файл отладки");
  }
  // Saving under another name copies the file byte for byte, and the viewer stays on the original,
  // so the delete command below still acts on A.ig2.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("copy.ig")), testsupport::ReadFileBytes(a));
  EXPECT_EQ(viewer->CurrentFile(), a);
  {
    testsupport::ScriptedDialogs dialogs;
    // The same question is answered no and then yes: the file must outlive the first answer and go
    // with the second.
    dialogs.Expect("Удалить? Вы уверены...", IDNO);
    dialogs.Expect("Удалить? Вы уверены...", IDYES);
    viewer->Action("Clear1")->trigger();
    EXPECT_TRUE(sys::FileExists(a));
    viewer->Action("Clear1")->trigger();
    EXPECT_FALSE(sys::FileExists(a));
  }
  viewer->Action("Dot1")->trigger();       // off
  viewer->Action("Gradient1")->trigger();  // off
  // The dot option changes the limit lines such as R0; the zero line of РТО stays dotted either
  // way.
  EXPECT_EQ(viewer->Chart()->SeriesPen(lift::kSeriesR0).style, Qt::SolidLine);
  EXPECT_EQ(viewer->Chart()->SeriesPen(lift::kSeriesZeroRto).style, Qt::DotLine);
  viewer->close();
  QApplication::processEvents();
  // The settings reach the file when the window closes, so it is read only after the close has
  // been processed.
  TFastIniFile ini(dir.File("GraphIg.ini"));
  // Each fallback given here differs from the expected value, so a key missing from the file fails
  // the test instead of passing by default.
  EXPECT_FALSE(ini.ReadBool("GraphIG", "Dot", true));
  EXPECT_FALSE(ini.ReadBool("GraphIG", "UseGradient", true));
  EXPECT_TRUE(ini.ReadBool("GraphIG", "ModeLine", false));
  EXPECT_EQ(ini.ReadInteger("GraphIG", "EndColor", 0), 16744448);
  EXPECT_EQ(ini.ReadString("FTP", "LogDir", ""), "/mnt/dos/log/");
  EXPECT_EQ(ini.ReadInteger("FTP", "TimeOut", 0), 2000);

  // A new viewer takes the settings back.
  TGraphIG* again = OpenFromMenu("aGraphIfgz");
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->Action("Dot1")->isChecked());
  EXPECT_FALSE(again->options().use_gradient);
}

TEST_F(TripLogViewer, LongLiveRecordIsThinnedToItsColumnsAndZoomShowsEverySample) {
  TGraphIG* viewer = OpenFromMenu("aGraphIg");
  ASSERT_NE(viewer, nullptr);
  viewer->resize(800, 500);
  QApplication::processEvents();
  constexpr int kRecords = 40000;
  // A step of 7 gives neighbouring samples different values, so thinning cannot profit from level
  // stretches.
  viewer->OpenTripFile(File("day.ig", ViewerLiveFile(kRecords, 7)));
  foundation::TimeChart* chart = viewer->Chart();
  const double first = foundation::DateTimeToMsecs(kViewerTrip);
  const double last = foundation::DateTimeToMsecs(kViewerTrip + (kRecords - 1) / 86400.0);
  double from = 0, to = 0;
  chart->TimeRange(&from, &to);
  EXPECT_EQ(from, first);
  EXPECT_EQ(to, last);
  // The whole record: a few points for each pixel column, not one a sample.
  const int columns = static_cast<int>(std::ceil(chart->PlotArea().width()));
  ASSERT_GT(columns, 100);
  const auto whole = chart->Points(lift::kSeriesValue);
  // The bound is 24 drawn points a column with four columns to spare. Even at 800 columns that is
  // 19296, against 2 * 40000 - 1 = 79999 without thinning.
  EXPECT_LT(whole.size(), 2 * 12 * (columns + 4)) << whole.size();
  EXPECT_EQ(whole.front(), QPointF(first, 0));
  // Thinning must keep both ends of the record; the last value is 39999 * 7 % 256 = 185.
  EXPECT_EQ(whole.back(), QPointF(last, (kRecords - 1) * 7 % 256));

  // Zoomed in to 60 samples: each of them is drawn, and a click on one
  // shows its own value.
  const auto sample_x = [](int i) { return foundation::DateTimeToMsecs(kViewerTrip + i / 86400.0); };
  chart->SetTimeRange(sample_x(20000), sample_x(20059));
  QApplication::processEvents();
  const auto zoomed = chart->Points(lift::kSeriesValue);
  chart->TimeRange(&from, &to);
  EXPECT_EQ(from, sample_x(20000));
  for (int i = 20000; i < 20060; ++i)
    EXPECT_TRUE(zoomed.contains(QPointF(sample_x(i), i * 7 % 256))) << i;
  // In a thinned list the drawn index no longer follows from the sample number, so the point is
  // looked up by time and value. Sample 20010 has the value 140070 % 256 = 38.
  const int at = static_cast<int>(zoomed.indexOf(QPointF(sample_x(20010), 20010 * 7 % 256)));
  viewer->ShowPointHint(lift::kSeriesValue, at, 100, 100);
  EXPECT_EQ(viewer->LabelInfo->text().toStdString().rfind("Код: " + std::to_string(20010 * 7 % 256) + "\n", 0), 0u)
      << viewer->LabelInfo->text().toStdString();
  EXPECT_LT(zoomed.size(), whole.size() + 2 * 60);

  // Back to the whole record: thinned as before.
  chart->SetTimeRange(first, last);
  QApplication::processEvents();
  // The drawn points depend on the range shown and not on the zooming before it, so going back
  // gives the identical list.
  EXPECT_EQ(chart->Points(lift::kSeriesValue), whole);
}

// A damaged colour, list width or flag of the site's "GraphIg.ini" opens as
// the window's own and the operator is told the file and the line; the
// other settings of the file are taken.
TEST_F(TripLogViewer, ADamagedStoredSettingOpensAsTheWindowsOwnAndIsReported) {
  const std::string path = dir.File("GraphIg.ini");
  struct Case {
    const char* line;
    uint32_t end_color;
    int lb2_width;
    bool dot;
  };
  // Each case damages one line and expects the window's own value for it: 0xFF8000, 40 or true.
  // 16777216 is 0x1000000, the first number past a 24-bit colour. The undamaged settings must
  // still come from the file, where 1056816 is 0x102030.
  const Case cases[] = {{"EndColor=7x", 0xFF8000, 120, false},
                        {"EndColor=16777216", 0xFF8000, 120, false},
                        {"LB2Width=-1", 0x102030, 40, false},
                        {"LB2Width=", 0x102030, 40, false},
                        {"Dot=2", 0x102030, 120, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string text = "[GraphIG]\r\nEndColor=1056816\r\nLB2Width=120\r\nDot=0\r\n";
    // The key keeps its equals sign, and the replacement runs up to the carriage return.
    // "LB2Width=-1" thus takes the place of "LB2Width=120" and the line numbers do not move.
    const std::string key = std::string(c.line).substr(0, std::string(c.line).find('=') + 1);
    const size_t at = text.find(key);
    text.replace(at, text.find('\r', at) - at, c.line);
    const int line = key == "EndColor=" ? 2 : key == "LB2Width=" ? 3 : 4;
    testsupport::WriteFileBytes(path, text);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Файл " + path + " не загружен: неверное значение в строке " + std::to_string(line) + ": " + c.line,
                   IDOK);
    TGraphIG* viewer = OpenFromMenu("aGraphIg");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->options().end_color, c.end_color);
    EXPECT_EQ(viewer->options().lb2_width, c.lb2_width);
    EXPECT_EQ(viewer->options().dot, c.dot);
    // Closing inside the loop makes the next case open a new viewer, which reads the file written
    // for it.
    viewer->close();
    QApplication::processEvents();
  }
}

// The stored FTP time-out of the site's "GraphIg.ini" comes back within
// what the FTP window's box can mean (whole seconds: one second up, no
// longer than a window waits); a value that is no number is the default.
TEST_F(TripLogViewer, AStoredTimeOutOpensWithinItsRange) {
  // The first three arguments are the default of 2000 ms, the lowest value of one second and the
  // longest wait allowed; each case carries the value expected back.
  for (const auto& c : testsupport::StoredTimeoutCases(2000, 1000, devkit::kLongestAnswerTimeoutMs, 4000)) {
    {
      // The time-out is saved before the viewer opens, since the window takes its options from the
      // file at that point.
      TFastIniFile ini(dir.File("GraphIg.ini"));
      testsupport::StoreTimeout(ini, "FTP", "TimeOut", c);
      ASSERT_TRUE(ini.Save());
    }
    TGraphIG* viewer = OpenFromMenu("aGraphIg");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->options().ftp_timeout, c.expected) << testsupport::Describe(c);
    viewer->close();
    QApplication::processEvents();
  }
}

}  // namespace
