// Test-control results, level-column operations and the calibration series.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intercom/calibration.h"

namespace {

// Shared by all calls of Record, which returns a reference to it. Each call overwrites the
// previous record, so a test can use only one at a time.
uint8_t record_[57];

const uint8_t (&Record(uint8_t code, std::vector<uint8_t> values))[57] {
  std::fill(std::begin(record_), std::end(record_), 0);
  // Byte 0 is the test code, byte 1 stays 0, byte 2 is the number of values, and the values follow
  // from byte 3. Record(252, {40, 254, 255}) starts 252, 0, 3, 40, 254, 255. The array leaves room
  // for at most 54 values.
  record_[0] = code;
  record_[2] = static_cast<uint8_t>(values.size());
  std::copy(values.begin(), values.end(), record_ + 3);
  return record_;
}

TEST(VtiTestControl, NamesColumnsAndLog) {
  EXPECT_EQ(intercom::VtiTestName(250), "Тест оценки шума");
  EXPECT_EQ(intercom::VtiTestName(145), "Тест ВТИ 145");
  EXPECT_EQ(intercom::VtiTestName(3), "Тест ПУ 3");
  EXPECT_EQ(intercom::VtiTestColumn(251), 5);
  // Values are listed from unit 0. 254 and 255 are not levels but marks for not tested and
  // unavailable.
  EXPECT_EQ(intercom::VtiTestColumn(145), 10);
  EXPECT_EQ(intercom::VtiTestLog(Record(252, {40, 254, 255}), true),
            (std::vector<std::string>{"Выполнен: Тест линии 1 ретр. системы", "ПУ 0: 40", "ПУ 1: Не тестировалось",
                                      "ПУ 2: Недоступно"}));
  EXPECT_EQ(intercom::VtiTestLog(Record(250, {}), false),
            (std::vector<std::string>{"Не удалось выполнить: Тест оценки шума"}));
}

TEST(VtiTestControl, LevelColumnOperationsSaturateAndRefuse) {
  std::vector<std::string> cells{"250", "5", ""};
  ASSERT_TRUE(intercom::VtiApplyLevelOp(cells, intercom::VtiLevelOp::kIncrease, 10));
  // 250 + 10 stops at 255, and an empty cell counts as 0, so it becomes 10.
  EXPECT_EQ(cells, (std::vector<std::string>{"255", "15", "10"}));
  cells = {"250", "5", ""};
  ASSERT_TRUE(intercom::VtiApplyLevelOp(cells, intercom::VtiLevelOp::kDecrease, 10));
  // Decreasing stops at 1, not 0: both 5 - 10 and the empty cell end there.
  EXPECT_EQ(cells, (std::vector<std::string>{"240", "1", "1"}));
  EXPECT_FALSE(intercom::VtiApplyLevelOp(cells, intercom::VtiLevelOp::kSet, 256));
  EXPECT_FALSE(intercom::VtiApplyLevelOp(cells, intercom::VtiLevelOp::kIncrease, 0));
  ASSERT_TRUE(intercom::VtiApplyLevelOp(cells, intercom::VtiLevelOp::kSet, 32));
  EXPECT_EQ(cells, (std::vector<std::string>{"32", "32", "32"}));
  std::vector<std::string> levels{"", "7", ""};
  ASSERT_TRUE(intercom::VtiAutoLevels(levels, {"80", "0", "1"}, 50));
  // 50 percent of 80 is 40. A measured 0 leaves the old level 7 in place, and half of 1 comes out
  // as 1 rather than 0.
  EXPECT_EQ(levels, (std::vector<std::string>{"40", "7", "1"}));
  // A level of 300 is not written as its low byte 44: it is refused.
  EXPECT_FALSE(intercom::VtiLevelByte("300"));
  EXPECT_EQ(intercom::VtiLevelByte("44"), 44);
  EXPECT_FALSE(intercom::VtiLevelByte(""));
}

TEST(VtiCalibration, MeansLevelsAndUnreachableRuns) {
  intercom::VtiCalibration calibration(4);
  EXPECT_EQ(calibration.code(), 251);
  EXPECT_EQ(calibration.Header(), "Тест переговорных устройств");
  calibration.Start(3);
  EXPECT_EQ(calibration.OnTestResult(Record(251, {0, 40, 40}), true), intercom::VtiCalibration::Outcome::kNextRun);
  EXPECT_EQ(calibration.OnTestResult(Record(251, {0, 50, 255}), true), intercom::VtiCalibration::Outcome::kNextRun);
  EXPECT_EQ(calibration.OnTestResult(Record(251, {0, 60, 60}), true), intercom::VtiCalibration::Outcome::kDone);
  EXPECT_EQ(calibration.Mean(1), 50);
  // The unreachable run adds nothing but still counts as a run: (40 + 0 + 60) / 3 gives 33. Its
  // single value reads as -1.
  EXPECT_EQ(calibration.Mean(2), 33);  // 40, unreachable, 60
  EXPECT_EQ(calibration.Value(1, 2), -1);
  const std::vector<int> levels = calibration.Levels(50, {0x20, 0x20, 0x20, 0x00});
  // Each level is 50 percent of the mean: 50 gives 25, and 33 gives 16 with the half dropped. Unit
  // 0 has a mean of 0 and unit 3 was never measured, so both get -1.
  EXPECT_EQ(levels, (std::vector<int>{-1, 25, 16, -1}));
  // A result after the series is ignored; another code ends a series.
  EXPECT_EQ(calibration.OnTestResult(Record(251, {1}), true), intercom::VtiCalibration::Outcome::kIgnored);
  calibration.Start(2);
  EXPECT_EQ(calibration.OnTestResult(Record(250, {1}), true), intercom::VtiCalibration::Outcome::kWrongCode);
  EXPECT_FALSE(calibration.Running());
  // A series that ended on a wrong code can be started again. Here the code is right, but the
  // failed test ends it.
  calibration.Start(2);
  EXPECT_EQ(calibration.OnTestResult(Record(251, {1}), false), intercom::VtiCalibration::Outcome::kFailed);
  // The number of runs is kept within 1 to 200, so 0 becomes 1 and 500 becomes 200.
  calibration.Start(0);
  EXPECT_EQ(calibration.runs(), 1);
  calibration.Start(500);
  EXPECT_EQ(calibration.runs(), 200);
  // The constructor argument selects the test: 4 gave code 251 above, 2 gives 250 with its own
  // percentage limit and settings key.
  intercom::VtiCalibration noise(2);
  EXPECT_EQ(noise.code(), 250);
  EXPECT_EQ(noise.PercentMin(), 100);
  EXPECT_STREQ(noise.PercentKey(), "Proc2");
}

}  // namespace
