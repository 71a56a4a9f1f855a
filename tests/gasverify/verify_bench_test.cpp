// The runs, the Qmin refinement and the corrections of the verification bench.

#include "gasverify/verify_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"

namespace gasverify {
namespace {

// A 'g' packet of meter `serial`: volume in litres with one decimal (counter
// in tenths at bytes 10..13), impulse time in whole seconds and counter.
std::vector<uint8_t> GasPacket(uint32_t serial, double litres, int seconds = 0, int counter = 0) {
  std::vector<uint8_t> p(27, 0);
  p[0] = 27;
  p[1] = 'g';
  p[2] = serial & 0xFF;
  p[3] = (serial >> 8) & 0xFF;
  p[4] = (serial >> 16) & 0xFF;
  p[5] = 20;  // firmware
  // Adding 0.5 before the cast rounds to the nearest tenth. A product such as 100.3 * 10 may come
  // out just below 1003, and plain truncation would lose a tenth.
  const uint32_t tenths = static_cast<uint32_t>(litres * 10 + 0.5);
  const uint32_t whole = tenths / 10;  // volume count in litres
  // The whole litres go into bytes 10 to 13, low byte first, and the remaining tenth into byte 15:
  // 100.3 is stored as 100 and 3.
  p[10] = whole & 0xFF;
  p[11] = (whole >> 8) & 0xFF;
  p[12] = (whole >> 16) & 0xFF;
  p[13] = (whole >> 24) & 0xFF;
  p[15] = tenths % 10;
  // The time is sent in ticks of 1/64 second. Sixteen bits hold 65536 of them, so it starts again
  // from 0 after 1024 seconds, which is the overflow the Qmin tests count.
  const uint16_t ticks = static_cast<uint16_t>(seconds * 64);
  p[16] = ticks & 0xFF;
  p[17] = ticks >> 8;
  p[18] = counter & 0xFF;
  p[19] = (counter >> 8) & 0xFF;
  return p;
}

// Takes the place of the queue to the meters: nothing is sent, and each call is kept in order so
// that a test can check what would have gone out, and that nothing did.
struct Recorder : VerifyCommands {
  struct Write {
    uint32_t serial;
    double litres;
    bool at_once;
  };
  std::vector<Write> writes;
  std::vector<std::array<int8_t, 3>> corrections;
  int extends = 0;
  void QueueIrbasValueWrite(const TTDVE&, uint32_t serial, double litres, bool at_once) override {
    writes.push_back({serial, litres, at_once});
  }
  std::vector<MeterCorrectionWrite> correction_writes;
  void QueueCounterCorrection(const TTDVE&, uint32_t, const MeterCorrectionWrite& w) override {
    // The codes are also kept on their own, for the tests that do not look at the rest of the
    // write.
    corrections.push_back(w.codes);
    correction_writes.push_back(w);
  }
  void QueueCalibrationExtend(const TTDVE&, uint32_t) override { ++extends; }
};

// The bench writes its numbers with the decimal sign of the system, so expected texts are joined
// with it: D2("10", "40") is 10.40 or 10,40.
std::string D2(const char* whole, const char* frac) {
  return std::string(whole) + foundation::SystemDecimalSeparator() + frac;
}

class VerifyBenchTest : public ::testing::Test {
 protected:
  // The hooks capture the fixture, and the bench keeps pointers to its recorder and place errors,
  // so a bench must not outlive its test. Two benches made in one test share the clock, the sounds
  // and the recorder.
  VerifyBench MakeBench() {
    VerifyBench::Hooks hooks;
    hooks.now = [this] { return now; };
    hooks.play = [this](const std::string& s) { sounds.push_back(s); };
    VerifyBench bench(hooks);
    bench.SetCommands(&commands);
    bench.SetPlaceErrors(&places);
    return bench;
  }
  // The clock, in seconds. It moves only when a test sets it, so run times come out exact without
  // any waiting.
  double now = 1000;
  std::vector<std::string> sounds;
  Recorder commands;
  BenchPlaceErrors places = DefaultPlaceErrors();
  TTDVE route{};
};

TEST_F(VerifyBenchTest, QmaxRunWaitsForEveryMeterThenRunsStopsAndFinishes) {
  VerifyBench bench = MakeBench();
  bench.SetReferenceVolumes(10.0, 100, 10);
  const uint32_t serials[3] = {0xA0001, 0xA0002, 0xA0003};
  // Bench rows count from 1 and the array from 0, hence the row - 1.
  for (int row = 1; row <= 3; ++row)
    ASSERT_TRUE(bench.PutMeter(row, serials[row - 1], GasPacket(serials[row - 1], 99), route));
  EXPECT_FALSE(bench.Stop(kQmax));
  ASSERT_TRUE(bench.Start(kQmax));
  // A Qmax run goes through 1, waiting for a start packet from each meter, 2, running, and 3,
  // waiting for the end packets, then back to 0. The middle flow runs in state 5 and Qmin in state
  // 8.
  EXPECT_EQ(bench.State(), 1);
  EXPECT_FALSE(bench.Start(kQmin));  // one run at a time
  for (int row = 1; row <= 3; ++row) {
    // A tick comes before each packet, so the run would be caught starting with one or two meters
    // still to be heard.
    bench.Tick();
    EXPECT_EQ(bench.State(), 1) << row;
    EXPECT_FALSE(bench.Stop(kQmax));  // "Стоп" while waiting does nothing
    // The start volume is the 100.0 of this packet, not the 99 the meter was placed with;
    // otherwise the first meter would show 11 litres.
    bench.HandlePacket(row, GasPacket(serials[row - 1], 100.0), route);
  }
  // The clock moves between the last packet and the tick, so the start time shows which of the two
  // set it.
  now = 1005;
  bench.Tick();
  EXPECT_EQ(bench.State(), 2);
  EXPECT_EQ(sounds, std::vector<std::string>{"Run.wav"});
  EXPECT_DOUBLE_EQ(bench.StartTime(), 1005);  // when the timer saw the last start packet
  // A meter placed while the run runs has no start volume: nothing counted.
  ASSERT_TRUE(bench.PutMeter(4, 0xA0004, GasPacket(0xA0004, 50), route));
  bench.HandlePacket(4, GasPacket(0xA0004, 51), route);
  EXPECT_EQ(bench.Row(4).result[kQmax][3], "");
  // Sixty seconds after the start at 1005, which is the 00:01:00 in the detail below.
  now = 1065;
  ASSERT_TRUE(bench.Stop(kQmax));
  bench.HandlePacket(4, GasPacket(0xA0004, 52), route);
  EXPECT_EQ(bench.Row(4).result[kQmax][4], "");
  EXPECT_EQ(bench.State(), 3);
  bench.HandlePacket(1, GasPacket(serials[0], 110.0), route);
  bench.HandlePacket(2, GasPacket(serials[1], 109.0), route);
  // Two of the three meters have sent their end volume. The tick must not finish the run while the
  // third is still to come.
  bench.Tick();
  EXPECT_EQ(bench.State(), 3);
  bench.HandlePacket(3, GasPacket(serials[2], 111.0), route);
  bench.Tick();
  EXPECT_EQ(bench.State(), 0);
  EXPECT_EQ(sounds.back(), "End.wav");
  const auto& detail = bench.Row(1).detail[kQmax];
  // The detail holds the same figures as the result row: 110.0 - 100.0 is 10.00 litres, which
  // leaves just the error of place 1, -0.10.
  EXPECT_EQ(detail[8], D2("10", "00"));
  EXPECT_EQ(detail[10], "-" + D2("0", "10"));
  EXPECT_EQ(detail[9], "00:01:00");
  // 100.000 l to 110.000 l against 10.00 l at place 1 (-0.1 %).
  EXPECT_EQ(bench.Row(1).result[kQmax][3], D2("10", "00"));
  EXPECT_EQ(bench.Row(1).result[kQmax][4], "-" + D2("0", "10"));
  // 9 litres against 10 is -10 percent, and the place error of -0.2 brings it to -10.20. For the
  // third meter, +10 and -0.3 give 9.70.
  EXPECT_EQ(bench.Row(2).result[kQmax][4], "-" + D2("10", "20"));  // 9 l, place 2 -0.2
  EXPECT_EQ(bench.Row(3).result[kQmax][4], D2("9", "70"));        // 11 l, place 3 -0.3
}

TEST_F(VerifyBenchTest, TimePanelCountsDownAndWarnsOnceBeforeTheEndOfALongRun) {
  VerifyBench bench = MakeBench();
  // In the order Qmax, middle, Qmin: the middle run below starts at 05:00, and the Qmax run lasts
  // 60 s.
  bench.SetDurations({60, 300, 900});
  ASSERT_TRUE(bench.PutMeter(1, 7, GasPacket(7, 1), route));
  EXPECT_EQ(bench.RunTimeText(), "");
  ASSERT_TRUE(bench.Start(kMid));
  bench.HandlePacket(1, GasPacket(7, 1), route);
  bench.Tick();
  ASSERT_EQ(bench.State(), 5);
  // The start sound is dropped here, so that what is counted later comes from the run itself.
  sounds.clear();
  const double start = now;
  int attention = 0;
  for (int s = 0; s <= 320; ++s) {
    now = start + s;
    // Asking for the text is also what plays the warning when it falls due, so the loop calls it
    // once a second as a window would.
    const std::string text = bench.RunTimeText();
    if (s == 0) EXPECT_EQ(text, "05:00");
    if (s == 270) EXPECT_EQ(text, "00:30");
    if (s >= 300) EXPECT_EQ(text, "00:00");  // stays at 00:00; the run goes on until "Стоп"
  }
  // Over 321 calls the warning sounds once, so the bench has to remember that it has been given.
  for (const auto& sound : sounds) attention += sound == "Attention.wav";
  EXPECT_EQ(attention, 1);
  EXPECT_EQ(bench.State(), 5);
  // A 60 s run gives no warning of its own.
  ASSERT_TRUE(bench.Stop(kMid));
  // The end packet and the tick bring the bench back to idle; without them the next start would be
  // refused.
  bench.HandlePacket(1, GasPacket(7, 2), route);
  bench.Tick();
  ASSERT_TRUE(bench.Start(kQmax));
  bench.HandlePacket(1, GasPacket(7, 2), route);
  bench.Tick();
  sounds.clear();
  const double start2 = now;
  for (int s = 0; s <= 70; ++s) {
    now = start2 + s;
    // The text is not needed here; the call is made for the sound it might play.
    bench.RunTimeText();
  }
  EXPECT_TRUE(std::find(sounds.begin(), sounds.end(), "Attention.wav") == sounds.end());
}

TEST_F(VerifyBenchTest, CorrectionTableKeptInAFileWholeOrNotAtAll) {
  testsupport::TempDir dir;
  const std::string path = dir.File("Tmp.cor");
  VerifyBench bench = MakeBench();
  ASSERT_TRUE(bench.PutMeter(1, 0xA0001, GasPacket(0xA0001, 1), route));
  // SetCorrection returns a refusal, so a false result means that the value was taken. Comma and
  // point both work, and the cell is rewritten with two decimals: 1,5 becomes 1.50 in the system's
  // notation.
  EXPECT_FALSE(bench.SetCorrection(1, kQmax, "1,5"));
  EXPECT_FALSE(bench.SetCorrection(1, kQmin, "-0.75"));
  ASSERT_TRUE(bench.SaveCorrections(path));
  const std::string text = testsupport::ReadFileBytes(path);
  EXPECT_NE(text.find("[StringGridCorr]"), std::string::npos);
  // The cells are in the order Qmax, middle, Qmin. The empty middle one keeps its separator, so
  // that -0.75 stays in third place.
  EXPECT_NE(text.find("1=" + D2("1", "50") + ";;-" + D2("0", "75") + ";"), std::string::npos) << text;
  VerifyBench other = MakeBench();
  ASSERT_TRUE(other.LoadCorrections(path));
  EXPECT_EQ(other.Row(1).corrections, bench.Row(1).corrections);
  // A value the meter cannot carry, or no number, refuses the file naming
  // its line; the table stays as it was.
  std::string error;
  EXPECT_FALSE(other.LoadCorrectionBytes("[StringGridCorr]\r\n1=;;;\r\n2=99;abc;0.5;\r\n", path, &error));
  EXPECT_EQ(error, "Файл " + path + " не загружен: неверное значение в строке 3: 2=99;abc;0.5;");
  EXPECT_EQ(other.Row(1).corrections, bench.Row(1).corrections);
  EXPECT_TRUE(other.LoadCorrectionBytes("[StringGridCorr]\r\n2=;;0.5;\r\n", path, &error)) << error;
  // A successful load replaces the table: row 1 is not named in the file and ends up empty.
  EXPECT_EQ(other.Row(1).corrections[kQmax], "");
  EXPECT_EQ(other.Row(2).corrections[kMid], "");
  EXPECT_EQ(other.Row(2).corrections[kQmin], D2("0", "50"));
  // A disk that fills up half-way keeps the old file.
  sys::SetWriteFaultHookForTests([](const std::string&) { return 5L; });
  EXPECT_FALSE(other.SaveCorrections(path));
  // The hook is global, so it has to be removed here or later saves in this program would fail as
  // well.
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_EQ(testsupport::ReadFileBytes(path), text);
  EXPECT_FALSE(other.LoadCorrections(dir.File("missing.cor")));
}

TEST(VerifyMathTest, QminPlainErrorSubtractsThePlaceError) {
  // Equal volumes leave just the place error of -0.1. At Qmin it is subtracted and gives +0.1; at
  // Qmax it is added and gives -0.1.
  EXPECT_NEAR(*VolumeError(10.0, 10.0, -0.1f, kQmin), 0.1, 1e-6);
  EXPECT_NEAR(*VolumeError(10.0, 10.0, -0.1f, kQmax), -0.1, 1e-6);
  // If either volume is zero there is no error to give, and the result is empty instead of 0 or
  // -100 percent.
  EXPECT_FALSE(VolumeError(10.0, 0.0, 0, kQmax));
  EXPECT_FALSE(VolumeError(0.0, 10.0, 0, kMid));
}

TEST(VerifyMathTest, ImpulseSpanWithWraps) {
  struct Case {
    int first, latest, wraps;
    double span;
  };
  // The times are in seconds, and one or two wraps add 1024 each: from 100 to 50 with one wrap is
  // 50 + 1024 - 100 = 974. With three wraps nothing is added, and 100 to 200 is 100 again.
  const Case cases[] = {{100, 200, 2, 2148}, {100, 50, 2, 1998}, {100, 200, 3, 100},
                        {100, 200, 0, 100},  {100, 200, 1, 1124}, {100, 50, 1, 974}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(QminImpulseSpan(HeadOf(GasPacket(1, 0, c.first)), HeadOf(GasPacket(1, 0, c.latest)), c.wraps),
                     c.span)
        << c.first << " " << c.latest << " " << c.wraps;
}

TEST_F(VerifyBenchTest, QminRefinementLogsAndWritesTheRefinedReading) {
  testsupport::TempDir dir;
  VerifyBench bench = MakeBench();
  bench.SetLogPath(dir.File("IrbasMin.log"));
  bench.SetReferenceVolumes(10, 10, 10.0);
  const uint32_t serial = 0xA0001;
  ASSERT_TRUE(bench.PutMeter(1, serial, GasPacket(serial, 100.3, 0, 100), route));
  ASSERT_TRUE(bench.Start(kQmin));
  // This packet fixes the start: reading 100.3 and impulse count 100. The refined volume is
  // measured from that reading.
  bench.HandlePacket(1, GasPacket(serial, 100.3, 10, 100), route);  // before the test, c(B) = 100
  now = 2000;
  bench.Tick();
  ASSERT_EQ(bench.State(), 8);
  // The count is still 100, so this packet does not mark the first impulse although the run is on.
  bench.HandlePacket(1, GasPacket(serial, 100.3, 20, 100), route);   // no impulse yet
  // The first change of the count marks the first impulse, at 40 s. The span between impulses
  // starts here, not at the start of the run.
  bench.HandlePacket(1, GasPacket(serial, 100.5, 40, 101), route);   // first impulse, c(F) = 101
  bench.HandlePacket(1, GasPacket(serial, 105.5, 300, 106), route);
  now = 2560;  // T = 560 s
  ASSERT_TRUE(bench.Stop(kQmin));
  // From 40 s to 540 s is 500 s for 111 - 101 = 10 impulses, so 50 s each, and 110.5 - 100.5 = 10
  // litres makes 1.00 litre each. The run of 560 s is worth 11.2 impulses, of which 11 were
  // counted; the missing 0.2 adds 0.20 litres to the last reading.
  bench.HandlePacket(1, GasPacket(serial, 110.5, 540, 111), route);  // S = 500 s, c(L) = 111
  bench.Tick();
  EXPECT_EQ(bench.State(), 0);
  const BenchRow& row = bench.Row(1);
  // 110.5 + 0.20 = 110.70, and less the start reading of 100.3 this is 10.40 litres. Against 10.0
  // that is 4.00 percent.
  EXPECT_EQ(row.qmin_detail[16], D2("110", "70"));  // R
  EXPECT_EQ(row.result[kQmin][3], D2("10", "40"));   // M
  EXPECT_EQ(row.qmin_detail[9], D2("500", "00"));
  EXPECT_EQ(row.qmin_detail[12], D2("60", "00"));
  EXPECT_EQ(row.result[kQmin][4], D2("4", "00"));    // 4.00 - 0.00 (place 1)
  // The refined reading, not the measured volume, is what goes to the meter, once and at once.
  ASSERT_EQ(commands.writes.size(), 1u);
  EXPECT_EQ(commands.writes[0].serial, serial);
  EXPECT_NEAR(commands.writes[0].litres, 110.70, 1e-9);
  EXPECT_TRUE(commands.writes[0].at_once);
  // The log is written in code page 1251, so it is converted before being compared with the UTF-8
  // texts here.
  const std::string log = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(dir.File("IrbasMin.log")));
  // Each line is searched for on its own, so the order of the lines in the log is not checked, but
  // their wording must match letter for letter.
  for (const std::string& line :
       {std::string(46, '-') + "\r\n", std::string("Счетчик: 10-1\r\n"),
        "Полное время теста в секундах: " + D2("560", "00") + "\r\n", std::string("ImpulseCnt до: 100\r\n"),
        std::string("ImpulseCnt последний: 111\r\n"), std::string("Посчитано импульсов всего: 11\r\n"),
        std::string("ImpulseCnt первый: 101\r\n"),
        std::string("Количество импульсов между первым и последним пакетом: 10\r\n"),
        std::string("Количество переполнений 1024 сек:0\r\n"),
        "Время между первым и последним импульсом: " + D2("500", "00") + "\r\n",
        "Cреднее времени импульса: " + D2("50", "00") + "\r\n", "Вес импульса: " + D2("1", "00") + "\r\n",
        "Есть первый импульс. Время imptime: " + D2("500", "00") + "\r\n",
        "Недосчитано секунд: " + D2("60", "00") + "\r\n", "Добавка в литрах: " + D2("0", "20") + "\r\n",
        "Скорректированное знчение в литрах: " + D2("110", "70") + "\r\n",
        "Скорректированное значение посчитанного объема: " + D2("10", "40") + "\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(VerifyBenchTest, QminPacketListMarksJumpsAndSkipsInvalidImpulseData) {
  VerifyBench bench = MakeBench();
  ASSERT_TRUE(bench.PutMeter(1, 5, GasPacket(5, 100.3, 0, 100), route));
  ASSERT_TRUE(bench.Start(kQmin));
  bench.HandlePacket(1, GasPacket(5, 100.3, 0, 100), route);
  bench.Tick();
  auto invalid = GasPacket(5, 100.3, 0, 100);
  invalid[5] = 13;  // old firmware with impulse time byte 0: no impulse data
  bench.HandlePacket(1, invalid, route);
  // A reference into the bench row, so the lines added by later packets show up here without
  // fetching the row again.
  const auto& rows = bench.Row(1).packet_rows;
  ASSERT_EQ(rows.size(), 1u);  // only "До теста"
  EXPECT_EQ(rows[0][6], "До теста");
  bench.HandlePacket(1, GasPacket(5, 100.5, 10, 101), route);  // first impulse
  // The count goes from 101 to 104, which means packets were missed. The row shows the step of 3,
  // the total of 4 since the start and the 30 s between, and a step above 1 gets the warning.
  bench.HandlePacket(1, GasPacket(5, 103.5, 40, 104), route);  // jumps by 3
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][4], "1");
  EXPECT_EQ(rows[1][6], "");
  EXPECT_EQ(rows[2][4], "3");
  EXPECT_EQ(rows[2][5], "4");
  EXPECT_EQ(rows[2][6], "Внимание!");
  EXPECT_EQ(rows[2][3], D2("30", "00"));
  EXPECT_TRUE(bench.Row(1).packet_attention);
  EXPECT_EQ(bench.Row(1).qmin_detail[8], "4");
  ASSERT_TRUE(bench.Stop(kQmin));
  bench.HandlePacket(1, GasPacket(5, 104.5, 50, 105), route);
  // The end packet adds two rows: its own, marked as the end of the test, and a closing one with
  // the number of 1024 s overflows.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3][6], "Тест завершен");
  EXPECT_EQ(rows[4][6], "Cч. 1024 сек = 0");
  bench.HandlePacket(1, GasPacket(5, 105.5, 60, 106), route);  // finished: nothing more
  // The meter is finished as soon as its end packet arrives, even though no tick has come since;
  // later packets leave its list alone.
  EXPECT_EQ(rows.size(), 5u);
}

TEST_F(VerifyBenchTest, AMeterPlacedDuringAQminRunGetsNothingWritten) {
  VerifyBench bench = MakeBench();
  bench.SetReferenceVolumes(10, 10, 10.0);
  ASSERT_TRUE(bench.PutMeter(1, 5, GasPacket(5, 100.3, 0, 100), route));
  ASSERT_TRUE(bench.Start(kQmin));
  bench.HandlePacket(1, GasPacket(5, 100.3, 10, 100), route);
  bench.Tick();
  ASSERT_EQ(bench.State(), 8);
  // Placed in state 8, after the start packets were taken. The packets that follow look just like
  // those of a proper run, so the missing start alone must keep this meter out of the results.
  ASSERT_TRUE(bench.PutMeter(2, 6, GasPacket(6, 500.0, 10, 5000), route));
  bench.HandlePacket(2, GasPacket(6, 500.5, 20, 5001), route);
  bench.HandlePacket(2, GasPacket(6, 505.5, 300, 5006), route);
  bench.HandlePacket(1, GasPacket(5, 100.5, 20, 101), route);
  bench.HandlePacket(1, GasPacket(5, 105.5, 300, 106), route);
  now += 600;
  ASSERT_TRUE(bench.Stop(kQmin));
  bench.HandlePacket(1, GasPacket(5, 110.5, 530, 111), route);
  bench.HandlePacket(2, GasPacket(6, 510.5, 530, 5011), route);
  // The run ends although the second meter never had a start.
  bench.Tick();
  EXPECT_EQ(bench.State(), 0);
  ASSERT_EQ(commands.writes.size(), 1u);  // only the meter that saw the start
  EXPECT_EQ(commands.writes[0].serial, 5u);
  EXPECT_TRUE(bench.Row(2).result[kQmin][4].empty());
}

TEST_F(VerifyBenchTest, QminWithOneImpulseOnlyWritesNothing) {
  VerifyBench bench = MakeBench();
  bench.SetReferenceVolumes(10, 10, 10.0);
  ASSERT_TRUE(bench.PutMeter(1, 5, GasPacket(5, 100.3, 0, 100), route));
  ASSERT_TRUE(bench.Start(kQmin));
  bench.HandlePacket(1, GasPacket(5, 100.3, 0, 100), route);
  bench.Tick();
  bench.HandlePacket(1, GasPacket(5, 100.5, 40, 101), route);
  ASSERT_TRUE(bench.Stop(kQmin));
  // The last packet repeats the first impulse, so the time and the count between first and last
  // are both 0. There is no average impulse time to work with, and neither an error nor a new
  // reading comes out.
  bench.HandlePacket(1, GasPacket(5, 100.5, 40, 101), route);
  bench.Tick();
  EXPECT_EQ(bench.State(), 0);
  EXPECT_TRUE(commands.writes.empty());
  EXPECT_TRUE(bench.Row(1).result[kQmin][4].empty());
}

TEST(VerifyMathTest, CorrectionCodesAndEpromBytes) {
  // At 2 poles one percent is a little over 15 codes, and the fraction is dropped, not rounded:
  // 0.50 is about 7.7 and becomes 7. Negative values are cut towards zero, so -0.75 becomes -11.
  // At 6 poles a step is three times as large, and 1.00 is 5.
  EXPECT_EQ(*CorrectionCode(1.00, 2), 15);
  EXPECT_EQ(*CorrectionCode(0.50, 2), 7);
  EXPECT_EQ(*CorrectionCode(-0.75, 2), -11);
  EXPECT_EQ(*CorrectionCode(1.00, 6), 5);
  EXPECT_EQ(*CorrectionCode(-1.00, 2), -15);
  // Each code is followed by its complement: -11 is 0xF5, then 0x0A. The order is Qmin, middle,
  // Qmax.
  EXPECT_EQ(CorrectionEprom(-11, 7, 15), (std::array<uint8_t, 6>{0xF5, 0x0A, 0x07, 0xF8, 0x0F, 0xF0}));
  EXPECT_FALSE(CorrectionCode(9.0, 2));   // 138: does not fit a signed byte
  EXPECT_FALSE(CorrectionCode(-9.0, 2));
  EXPECT_EQ(*SerialFromText("10-00001"), 0xA0001u);
  EXPECT_FALSE(SerialFromText("garbage"));
}

TEST_F(VerifyBenchTest, CorrectionsAreWrittenOnlyForCompleteRowsWithinRange) {
  VerifyBench bench = MakeBench();
  ASSERT_TRUE(bench.PutMeter(1, 0xA0001, GasPacket(0xA0001, 1), route));
  EXPECT_FALSE(bench.SetCorrection(1, kQmax, "1,00"));
  EXPECT_FALSE(bench.SetCorrection(1, kMid, "0.5"));
  // Two corrections: nothing is sent.
  EXPECT_EQ(bench.WriteCorrectionToMeter(1), VerifyBench::CorrectionWrite::kIncomplete);
  EXPECT_TRUE(commands.corrections.empty());
  EXPECT_FALSE(bench.SetCorrection(1, kQmin, "-0,75"));
  EXPECT_EQ(bench.WriteCorrectionToMeter(1), VerifyBench::CorrectionWrite::kSent);
  ASSERT_EQ(commands.corrections.size(), 1u);
  // The codes go out as Qmin, middle, Qmax, the reverse of the order in the table and its file.
  EXPECT_EQ(commands.corrections[0], (std::array<int8_t, 3>{-11, 7, 15}));
  // A typed value the meter's byte cannot carry is refused with its range.
  const auto refusal = bench.SetCorrection(1, kQmax, "9");
  ASSERT_TRUE(refusal);
  EXPECT_FALSE(refusal->empty());
  // The refused 9 would need code 138, above the 127 a signed byte can hold. The cell keeps its
  // earlier 1.00, so a write after a refusal sends the old value.
  EXPECT_EQ(bench.Row(1).corrections[kQmax], D2("1", "00"));
  // Six poles: 1.00 % is code 5.
  bench.SetPoles(1, 6);
  // The cell text has not changed; the code is worked out from the poles when the row is written,
  // so Qmax goes from 15 to 5.
  EXPECT_EQ(bench.WriteCorrectionToMeter(1), VerifyBench::CorrectionWrite::kSent);
  EXPECT_EQ(commands.corrections.back()[2], 5);
  // A free row sends nothing.
  EXPECT_EQ(bench.WriteCorrectionToMeter(2), VerifyBench::CorrectionWrite::kIncomplete);
  EXPECT_EQ(commands.corrections.size(), 2u);
}

TEST_F(VerifyBenchTest, CorrectionsComputedFromShownCorrectionsExpectedAndMeasuredErrors) {
  VerifyBench bench = MakeBench();
  auto packet = GasPacket(0xA0001, 1);
  packet[23] = 15;  // Qmax correction code: 0.98 % at 2 poles
  ASSERT_TRUE(bench.PutMeter(1, 0xA0001, packet, route));
  // The measured error is put straight into the result cell, because the computation reads it from
  // there as text and no run is needed.
  bench.Row(1).result[kQmax][4] = "0.30";
  bench.Row(3).corrections = {"1", "2", "3"};  // a free row: emptied
  bench.ComputeCorrections({0.5, 0.5, 0.5});
  EXPECT_EQ(bench.Row(1).shown_corrections[kQmax], D2("0", "98"));
  EXPECT_EQ(bench.Row(1).corrections[kQmax], D2("1", "18"));  // 0.98 + 0.5 - 0.3
  // Without a measured error the expected one is not applied either: the cell takes over the
  // correction the meter already has, here 0.
  EXPECT_EQ(bench.Row(1).corrections[kMid], D2("0", "00"));   // no error: the shown one
  EXPECT_EQ(bench.Row(3).corrections[kQmax], "");
  bench.ClearCorrections(1);
  EXPECT_EQ(bench.Row(1).corrections[kQmax], "");
}

// Each write names the codes the computed cells rest on (the meter's codes
// of the packet before "Рассчитать", not of a later one) and which cells the
// operator typed; cells of a file rest on nothing known and are refused.
TEST_F(VerifyBenchTest, ACorrectionWriteCarriesTheCodesItsComputedCellsRestOn) {
  struct Row {
    const char* name;
    // Fills the correction table of row 1; the loop runs it after the meter is placed and before
    // the later packet arrives.
    std::function<void(VerifyBench&)> table;
    VerifyBench::CorrectionWrite result;
    std::array<bool, 3> computed;  // Qmin, middle, Qmax
  };
  auto packet = GasPacket(0xA0001, 1);
  packet[21] = 4;   // Qmin
  packet[22] = static_cast<uint8_t>(-3);
  packet[23] = 15;  // Qmax
  auto later = packet;
  later[22] = 30;  // another bench's middle correction, after "Рассчитать"
  const Row rows[] = {
      {"computed", [](VerifyBench& b) { b.ComputeCorrections({0.5, 0.5, 0.5}); }, VerifyBench::CorrectionWrite::kSent,
       {true, true, true}},
      {"computed, then Qmin typed",
       [](VerifyBench& b) {
         b.ComputeCorrections({0.5, 0.5, 0.5});
         EXPECT_FALSE(b.SetCorrection(1, kQmin, "-0,75"));
       },
       VerifyBench::CorrectionWrite::kSent, {false, true, true}},
      {"computed, the same Qmax typed again",
       [](VerifyBench& b) {
         b.ComputeCorrections({0.5, 0.5, 0.5});
         // Typing the value that is already there leaves the cell as computed, so it still rests
         // on the meter's codes. The Qmin above got a new value and no longer does.
         EXPECT_FALSE(b.SetCorrection(1, kQmax, b.Row(1).corrections[kQmax]));
       },
       VerifyBench::CorrectionWrite::kSent, {true, true, true}},
      {"typed",
       [](VerifyBench& b) {
         EXPECT_FALSE(b.SetCorrection(1, kQmax, "1"));
         EXPECT_FALSE(b.SetCorrection(1, kMid, "0,5"));
         EXPECT_FALSE(b.SetCorrection(1, kQmin, "-0,75"));
       },
       VerifyBench::CorrectionWrite::kSent, {false, false, false}},
      {"loaded", [](VerifyBench& b) { b.LoadCorrectionBytes("[StringGridCorr]\r\n1=1.00;0.50;-0.75;\r\n"); },
       VerifyBench::CorrectionWrite::kNoBasis, {}},
      {"computed, then loaded",
       [](VerifyBench& b) {
         b.ComputeCorrections({0.5, 0.5, 0.5});
         b.LoadCorrectionBytes("[StringGridCorr]\r\n1=1.00;0.50;-0.75;\r\n");
       },
       VerifyBench::CorrectionWrite::kNoBasis, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    commands.correction_writes.clear();
    // A new bench for each case, so that no basis is left over from the one before.
    VerifyBench bench = MakeBench();
    ASSERT_TRUE(bench.PutMeter(1, 0xA0001, packet, route));
    row.table(bench);
    // Comes after the table is filled and changes the middle code from -3 to 30. The write has to
    // name the earlier codes, or a change made in between could not be noticed.
    bench.HandlePacket(1, later, route);
    std::string refusal;
    EXPECT_EQ(bench.WriteCorrectionToMeter(1, &refusal), row.result);
    if (row.result == VerifyBench::CorrectionWrite::kNoBasis) {
      EXPECT_TRUE(commands.correction_writes.empty());
      EXPECT_EQ(refusal, "Неизвестны коррекции счетчика 10-00001, по которым рассчитана строка.\nНичего не записано.");
      // A refused row has queued nothing, so there is no write to look at.
      continue;
    }
    ASSERT_EQ(commands.correction_writes.size(), 1u);
    const MeterCorrectionWrite& w = commands.correction_writes[0];
    EXPECT_EQ(w.computed, row.computed);
    // When all three cells were typed, none rests on earlier codes, and the basis is not checked.
    if (w.computed != std::array<bool, 3>{}) {
      EXPECT_EQ(w.basis, (std::array<int8_t, 3>{4, -3, 15})) << "the codes before the later packet";
    }
    EXPECT_EQ(w.number, "10-00001");
    // The write carries this text with it, ready for the case that the meter's codes no longer
    // match the basis.
    EXPECT_EQ(w.changed, "Коррекции счетчика 10-00001 изменились после расчёта.");
  }
  // A row cleared, or a meter taken off the bench, leaves no basis behind.
  VerifyBench bench = MakeBench();
  ASSERT_TRUE(bench.PutMeter(1, 0xA0001, packet, route));
  bench.ComputeCorrections({0.5, 0.5, 0.5});
  bench.ClearCorrections(1);
  EXPECT_FALSE(bench.Row(1).corrections_basis);
  bench.ComputeCorrections({0.5, 0.5, 0.5});
  bench.ClearRow(1);
  EXPECT_FALSE(bench.Row(1).corrections_basis);
  // Taking the meter off also drops the codes it had shown, so the next meter in the row cannot be
  // computed from them.
  EXPECT_FALSE(bench.Row(1).shown_codes);
}

}  // namespace
}  // namespace gasverify
