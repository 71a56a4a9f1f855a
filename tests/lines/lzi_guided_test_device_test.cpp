// The talk unit's guided production test against the simulated unit with
// the scanner and talk window stubbed: the steps decided by measurements
// and by the adjuster, the voltage limit, the archive file's place and the
// report file's keys, a missing report program.

#include "lines/lzi_guided_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "block_window_fixture.h"
#include "sim/talk_unit_sim.h"

namespace {

// Address of the simulated unit and of the core under test; the two must match.
constexpr uint8_t kGuidedUnit = 22;

// Keeps the text before the first "=" of each line in file order and drops lines without one, so
// comparing the result checks the order of the keys as well as their presence.
std::vector<std::string> GuidedKeys(const std::string& text) {
  std::vector<std::string> keys;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (const size_t eq = line.find('='); eq != std::string::npos) keys.push_back(line.substr(0, eq));
  return keys;
}

TEST(LziGuidedFiles, ArchivePlaceAndReportKeys) {
  lines::LziResults r;
  r.tested = {2024, 5, 17, 13, 45, 7};
  r.serial = "24-01234";
  EXPECT_EQ(lines::LziSerialText(24, 1234), "24-01234");
  // Year, month and day become folders padded to two digits, and hour and minute end the file
  // name; the seconds, 07 here, are left out.
  EXPECT_EQ(lines::LziArchivePath("/a/Archive", r), "/a/Archive/2024/05/17/24-01234 13-45.ini");
  // A serial of blanks becomes eight dashes, so the file still has a readable name. The trailing
  // slash of the folder must not be doubled.
  r.serial = "   ";
  EXPECT_EQ(lines::LziArchivePath("/a/Archive/", r), "/a/Archive/2024/05/17/-------- 13-45.ini");

  r.serial = "24-01234";
  r.adjuster = "Петров";
  // Steps are numbered from 1, so entry 0 of the array is not filled.
  for (int n = 1; n <= lines::kLziSteps; ++n) r.steps[static_cast<size_t>(n)] = {true, n == 10 ? "" : "v"};
  r.steps[10].passed = false;
  // Two dates go in: Date and Time come from the test's own, while DAY, MONTH and YEAR come from
  // this one.
  const std::string report = lines::LziReportText(r, {2025, 1, 2, 0, 0, 0}, "Сидоров");
  std::vector<std::string> expected = {"DT", "Date", "Time", "SN", "NALAD"};
  for (int n = 1; n <= 11; ++n) {
    expected.push_back("R" + std::to_string(n));
    expected.push_back("V" + std::to_string(n));
  }
  for (const char* k : {"RESULT", "DAY", "MONTH", "YEAR", "FIO"}) expected.push_back(k);
  EXPECT_EQ(GuidedKeys(report), expected);
  // A step 10 that did not pass and has no text leaves both its keys empty, unlike step 3 below,
  // which is reported as an error.
  EXPECT_NE(report.find("\r\nR10=\r\nV10=\r\n"), std::string::npos);
  EXPECT_NE(report.find("RESULT=ГОДНО"), std::string::npos) << "a talk step not done does not fail the unit";
  EXPECT_NE(report.find("DAY=02\r\nMONTH=янв\r\nYEAR=2025\r\nFIO=Сидоров"), std::string::npos);
  EXPECT_NE(report.find("Date=17/05/2024\r\nTime=13:45\r\nSN=24-01234\r\nNALAD=Петров"), std::string::npos);
  r.steps[3].passed = false;
  EXPECT_NE(lines::LziReportText(r, r.tested, "").find("R3=ОШИБКА"), std::string::npos);

  // The archive file reads back.
  lines::LziResults back;
  // Written after step 3 was set to failed, so the trip must keep a failure and a pass apart.
  ASSERT_TRUE(lines::LziParseArchive(lines::LziArchiveText(r), &back));
  EXPECT_EQ(back.adjuster, "Петров");
  EXPECT_EQ(back.tested.minute, 45);
  EXPECT_FALSE(back.steps[3].passed);
  EXPECT_TRUE(back.steps[4].passed);
  EXPECT_EQ(back.steps[4].text, "v");
  EXPECT_FALSE(lines::LziParseArchive("garbage", &back));
}

// Drives the guided test without a window: the scanner and talk hooks are lambdas, and the clock
// is a member that the tests move.
class LziGuided : public blocktest::BlockCore {
 protected:
  void SetUp() override {
    model_ = std::make_shared<sim::TalkUnitModel>();
    model_->connector_address = 5;
    Place(kGuidedUnit, sim::TalkUnitBlock(kGuidedUnit, model_));
    line_ = std::make_shared<sim::TalkLineModel>();
    site.line.SetDevice(0, sim::BlockDevice(sim::TalkLineController(line_)));
  }
  // Runs a test up to step `until` (its state reached).
  void RunTo(lines::LziGuidedTest& test, int until) {
    test.open_scanner = [this] { ++scanners_; };
    // 256 is the finished position, so the sweep counts as done on the first tick.
    test.scanner_position = [] { return 256; };
    test.scanner_quality = [this] { return quality_; };
    test.close_scanner = [] {};
    test.open_talk = [this] { ++talks_; };
    test.close_talk = [](int* level, int* lower, int* upper) {
      *level = 48;
      *lower = 43;
      *upper = 53;
      return true;
    };
    test.now_ms = [this] { return clock_; };
    test.phrase_sound = false;
    test.Start();
    for (int guard = 0; guard < 100 && test.state() < until; ++guard) {
      if (test.state() >= 3 && test.state() <= 6) test.SetAnswer(lines::LziGuidedTest::Answer::kYes);
      if (test.state() == 2) model_->state = 0x10;
      clock_ += 2500;
      test.Tick();
    }
    // A fatal check in a helper leaves only the helper; the calling test goes on and may report
    // further failures.
    ASSERT_EQ(test.state(), until);
  }
  std::shared_ptr<sim::TalkUnitModel> model_;
  std::shared_ptr<sim::TalkLineModel> line_;
  int scanners_ = 0, talks_ = 0, quality_ = 95;
  uint64_t clock_ = 1000;
  testsupport::TempDir dir_;
};

TEST_F(LziGuided, ElevenStepsFileTheUnit) {
  lines::LziTest unit(kGuidedUnit);
  unit.Open();
  lines::LziGuidedTest test(unit);
  // The code goes into the high byte; 183 gives the 22.0 В expected for step 8.
  line_->voltage = 183 << 8;
  line_->current = 65404;
  RunTo(test, 11);
  const lines::LziResults& r = test.results();
  EXPECT_EQ(scanners_, 1);
  EXPECT_EQ(talks_, 1);
  EXPECT_TRUE(r.steps[1].passed);
  EXPECT_EQ(r.steps[1].text, "95%");
  EXPECT_TRUE(r.steps[2].passed);
  EXPECT_TRUE(r.steps[6].passed);
  // The connector address set on the simulated unit in SetUp.
  EXPECT_EQ(r.steps[7].text, "5");
  EXPECT_TRUE(r.steps[7].passed);
  EXPECT_EQ(r.steps[8].text, "22.0 В");
  EXPECT_TRUE(r.steps[8].passed);
  EXPECT_EQ(r.steps[9].text, "10 мА");
  EXPECT_TRUE(r.steps[9].passed);
  EXPECT_EQ(r.steps[10].text, "48 (43...53)");
  EXPECT_TRUE(r.steps[10].passed);
  EXPECT_EQ(test.message(), "Запись серийного номера...");
  // The talk mode commands of steps 4 and 5 and the end of the call.
  EXPECT_NE(std::find(model_->talk.begin(), model_->talk.end(), 255), model_->talk.end());

  EXPECT_TRUE(test.WriteSerial(24, 1234));
  // Unlike the answers, writing the serial number ends the test at once, without another tick.
  EXPECT_EQ(test.state(), lines::LziGuidedTest::kFinished);
  EXPECT_EQ(block->memory[35], lines::LziCheckByte(24, 1234));
  EXPECT_EQ(test.results().steps[11].text, "24-01234");
  // The run stamps its own time; a fixed one makes the archive path below predictable.
  test.results().tested = {2024, 5, 17, 13, 45, 0};
  std::string path, error;
  ASSERT_TRUE(lines::LziSaveArchive(dir_.path() + "/Archive", test.results(), &path, &error)) << error;
  EXPECT_EQ(path, dir_.path() + "/Archive/2024/05/17/24-01234 13-45.ini");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));

  // The report program is missing: its path is named, the report file is
  // written all the same.
  EXPECT_EQ(lines::LziReport(dir_.path(), dir_.path() + "/bin", test.results(), "Иванов"),
            "Не найдена программа отчёта:\n" + dir_.path() + "/bin/ReportLzi.exe");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.path() + "/ReportLzi.ini"));
}

TEST_F(LziGuided, LimitsOfTheMeasuredSteps) {
  const struct {
    int quality;
    uint8_t voltage_code;
    bool quality_passes, voltage_passes;
  } kCases[] = {{95, 183, true, true}, {90, 182, false, false}};
  for (const auto& c : kCases) {
    lines::LziTest unit(kGuidedUnit);
    unit.Open();
    lines::LziGuidedTest test(unit);
    quality_ = c.quality;
    line_->voltage = static_cast<uint16_t>(c.voltage_code << 8);
    // State 9 is reached in both cases, so a failed measurement is recorded and does not stop the
    // test.
    RunTo(test, 9);
    EXPECT_EQ(test.results().steps[1].passed, c.quality_passes) << c.quality;
    EXPECT_EQ(test.results().steps[8].passed, c.voltage_passes) << int{c.voltage_code};
  }
  // A break ends the test at once; a silent unit keeps step 2 waiting.
  lines::LziTest unit(kGuidedUnit);
  unit.Open();
  lines::LziGuidedTest test(unit);
  RunTo(test, 2);
  // The earlier runs left the unit reporting 0x10; without this the tick would finish step 2.
  model_->state = 0;
  test.Tick();
  EXPECT_EQ(test.state(), 2);
  test.SetAnswer(lines::LziGuidedTest::Answer::kBreak);
  // The break is acted on by the tick, even though the unit still has not given what step 2 waits
  // for.
  test.Tick();
  EXPECT_EQ(test.state(), lines::LziGuidedTest::kBroken);
}

}  // namespace
