// The ГЕВ analog input window's core against a simulated block: the
// opening (identity, calibration tables from the memory slots, serial
// number, ranges, filters, threshold), channel codes through the
// calibration, the 32768 offset of channels 5 to 8, the CSV log by its
// period, a log line lost to a failed read, the memory editor's numbers and
// verified writes, "Применить", the ranges and the line-voltage filter.

#include "lines/gev_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "block_window_fixture.h"
#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "sim/line_blocks_sim.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

constexpr uint8_t kGev = 70;

class Gev : public blocktest::BlockCore {
 protected:
  void SetUp() override { Place(kGev, sim::GevBlock(kGev)); }
  void SetCode(int channel, uint16_t code) {
    block->Set(3, static_cast<uint8_t>(channel), static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code));
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST_F(Gev, OpensWithTablesSerialNumberAndSettings) {
  lines::GevTest gev(kGev);
  const std::string caption = gev.Open();
  EXPECT_EQ(caption.rfind("ГЕВ ID=82 VER=259 [", 0), 0u) << caption;
  EXPECT_TRUE(gev.configuration_visible());
  ASSERT_EQ(gev.tables()[0].Count(), 2u);
  ASSERT_EQ(gev.tables()[1].Count(), 1u);
  // E8 03 00 00 20 41: code 1000, value 10.0
  EXPECT_EQ(gev.tables()[1].points[0].code, 1000);
  EXPECT_FLOAT_EQ(gev.tables()[1].points[0].value, 10.0f);
  EXPECT_EQ(gev.tables()[2].Count(), 0u);
  EXPECT_EQ(gev.serial_prefix(), "09");
  EXPECT_EQ(gev.serial_number(), "0016");
  EXPECT_FALSE(gev.serial_bad());
  EXPECT_EQ(gev.ranges(), (std::array<int, 4>{0, 1, 2, 3}));
  EXPECT_EQ(gev.filter_flags(), 0x0F);
  EXPECT_EQ(gev.threshold_index(), 1);
  EXPECT_EQ(gev.line_filter(), 100 * 256);
  EXPECT_EQ(gev.memory()[64], 0xE8);
  EXPECT_EQ(gev.memory()[0], 0xFF);  // only 64..255 read at opening
}

TEST_F(Gev, ChannelsShowTheirCalibratedValues) {
  lines::GevTest gev(kGev);
  gev.pace_cycles = false;  // the second cycle at once, not after a pause
  gev.Open();
  gev.Tick(lines::GevTest::kChannels1to4);
  EXPECT_EQ(gev.code_texts()[0], "1500");
  EXPECT_EQ(gev.result_texts()[0], "5.0000");
  EXPECT_EQ(gev.result_texts()[1], "Нет калиб. данных");  // one point only
  EXPECT_EQ(gev.code_texts()[3], "1503");
  EXPECT_EQ(gev.bars()[0], 1500 / 256);
  EXPECT_EQ(gev.errors(), 0u);
  SetCode(0, 2500);
  gev.Tick(lines::GevTest::kChannels1to4);
  EXPECT_EQ(gev.result_texts()[0], "0.0000");  // outside the table
  EXPECT_EQ(gev.status_text().rfind("Обменов: 2, Ошибок: 0, Время опроса: ", 0), 0u) << gev.status_text();
}

TEST_F(Gev, ChannelsFiveToEightTakeTheOffsetWhenAsked) {
  lines::GevTest gev(kGev);
  gev.Open();
  SetCode(0, 0xFFFF);
  SetCode(4, 0xFFFF);
  uint16_t code = 0;
  ASSERT_TRUE(gev.ReadChannel(0, &code));
  EXPECT_EQ(code, 65535);
  ASSERT_TRUE(gev.ReadChannel(4, &code));
  EXPECT_EQ(code, 32767);
  gev.add_32768 = false;
  ASSERT_TRUE(gev.ReadChannel(4, &code));
  EXPECT_EQ(code, 65535);
}

class GevLog : public Gev {
 protected:
  void SetUp() override {
    Gev::SetUp();
    saved_folder_ = DataFolder;
    DataFolder = dir.path() + "/";
  }
  void TearDown() override {
    DataFolder = saved_folder_;
    Gev::TearDown();
  }
  testsupport::TempDir dir;
  std::string saved_folder_;
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

TEST_F(GevLog, WritesALineEveryPeriodWithTheHeadingOnce) {
  lines::GevTest gev(kGev);
  gev.clock = [this] { return now; };
  gev.Open();
  gev.log_enabled = true;
  gev.log_period_s = 1;
  gev.Tick(lines::GevTest::kEprom);  // the log runs on every page
  gev.Tick(lines::GevTest::kEprom);  // within the second: no line
  now += std::chrono::milliseconds(999);
  gev.Tick(lines::GevTest::kEprom);
  now += std::chrono::milliseconds(1);
  gev.Tick(lines::GevTest::kEprom);
  const std::string text = cp::Cp1251ToUtf8(ReadFile(lines::GevTest::LogPath()));
  const std::string heading = "Дата;Время;Канал 1;Канал 2;Канал 3;Канал 4;Канал 5;Канал 6;Канал 7;Канал 8;\r\n";
  ASSERT_EQ(text.rfind(heading, 0), 0u) << text;
  const std::string lines_text = text.substr(heading.size());
  size_t count = 0;
  for (size_t at = lines_text.find("\r\n"); at != std::string::npos; at = lines_text.find("\r\n", at + 2)) ++count;
  EXPECT_EQ(count, 2u) << text;
  // Channel 1 calibrated, channel 2 (one point) its raw code.
  EXPECT_NE(lines_text.find(";5.0000;1501;1502;"), std::string::npos) << lines_text;
}

TEST_F(GevLog, ALineInterruptedByAFailedReadIsNotWritten) {
  lines::GevTest gev(kGev);
  gev.clock = [this] { return now; };
  gev.Open();
  gev.log_enabled = true;
  gev.log_period_s = 1;
  block->answers_left = 5;  // falls silent inside the line
  gev.Tick(lines::GevTest::kChannels1to4);
  EXPECT_EQ(gev.errors(), 1u);
  EXPECT_EQ(gev.hint(), "Ошибка чтения значения из АЦП (ком.3)");
  EXPECT_TRUE(ReadFile(lines::GevTest::LogPath()).empty());
}

TEST(GevTypedByte, HexadecimalOrDecimalByteAndNothingElse) {
  EXPECT_EQ(lines::GevTest::TypedByte("0x1F"), 31);
  EXPECT_EQ(lines::GevTest::TypedByte("0X10"), 16);
  EXPECT_EQ(lines::GevTest::TypedByte(" 200 "), 200);
  // Refused rather than written as a low byte or a 0.
  for (const char* text : {"300", "abc", "0x", "12x", "24,7", "-1", "0x100"})
    EXPECT_FALSE(lines::GevTest::TypedByte(text)) << text;
}

TEST_F(Gev, VerifiedWritesReadBack) {
  lines::GevTest gev(kGev);
  gev.Open();
  block->ClearTaken();
  EXPECT_TRUE(gev.VerifiedWrite(40, 31));
  EXPECT_EQ(block->Memory(40), 31);
  block->ClearTaken();
  EXPECT_TRUE(gev.VerifiedWrite(40, 31));  // already there: no write
  for (auto [command, data] : block->Taken()) EXPECT_NE(command, 101);
  // A block whose memory does not take the byte: the read-back tells.
  block->unanswered.insert(101);
  EXPECT_FALSE(gev.VerifiedWrite(41, 7));
  EXPECT_EQ(block->Memory(41), 0xFF);
  gev.ReadWholeMemory();
  EXPECT_EQ(gev.memory()[40], 31);
  EXPECT_EQ(gev.CellHint(33), "Адрес: 33 Значение=16\nСерийный номер");
}

TEST_F(Gev, ApplyWritesTheChannelsSlots) {
  lines::GevTest gev(kGev);
  gev.Open();
  ASSERT_TRUE(gev.ApplyCalibration(2, {"3000=20,5", "1000=0", "no point", ""}));
  ASSERT_EQ(gev.tables()[2].Count(), 2u);
  const int base = 64 + 24 * 2;
  std::vector<uint8_t> stored;
  for (int i = 0; i < 24; ++i) stored.push_back(block->Memory(static_cast<uint8_t>(base + i)));
  const std::vector<uint8_t> expected = {0xE8, 0x03, 0, 0, 0, 0, 0xB8, 0x0B, 0x00, 0x00, 0xA4, 0x41,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(stored, expected);
  // Opened again, the block gives the same table.
  lines::GevTest again(kGev);
  again.Open();
  EXPECT_EQ(again.tables()[2].ToStrings(), (std::vector<std::string>{"1000=0.000", "3000=20.500"}));
}

// A typed row whose code or value is no number is never written as its
// leading digits, its low 16 bits or 0: nothing goes to the block and the
// table stays as it was.
TEST_F(Gev, ADamagedCalibrationRowWritesNothing) {
  lines::GevTest gev(kGev);
  gev.Open();
  ASSERT_TRUE(gev.ApplyCalibration(2, {"1000=1.5", "3000=20.5"}));
  const std::vector<std::string> applied = gev.tables()[2].ToStrings();
  const int base = 64 + 24 * 2;
  for (const char* damaged : {"7x=1", "abc=1", "=1", "-1=1", "70000=1", "65536=1", "1000=abc", "1000=", "1000=7x",
                              "1000=1.5.5"}) {
    SCOPED_TRACE(damaged);
    block->ClearTaken();
    std::string refusal;
    EXPECT_FALSE(gev.ApplyCalibration(2, {"2000=3", damaged}, &refusal));
    EXPECT_NE(refusal.find("Строка 2: "), std::string::npos) << refusal;
    for (auto [command, data] : block->Taken()) EXPECT_NE(command, 101) << "a byte was written";
    EXPECT_EQ(gev.tables()[2].ToStrings(), applied);
    EXPECT_EQ(block->Memory(static_cast<uint8_t>(base)), 0xE8);
  }
}

TEST_F(Gev, RangesAndFiltersAreWrittenAndRead) {
  lines::GevTest gev(kGev);
  gev.Open();
  ASSERT_TRUE(gev.WriteRanges({3, 2, 1, 0}));
  EXPECT_EQ(block->Memory(62), 3 + 4 * 2 + 16 * 1);
  ASSERT_TRUE(gev.ReadRanges());
  EXPECT_EQ(gev.ranges(), (std::array<int, 4>{3, 2, 1, 0}));
  ASSERT_TRUE(gev.WriteFilters({true, false, false, false, false, false, false, true}));
  EXPECT_EQ(block->Memory(63), 0x81);
  gev.SetThreshold(2);
  EXPECT_EQ(block->Taken().back(), (std::pair<uint8_t, uint8_t>{245, 2}));
}

TEST_F(Gev, SerialNumberWriteAndABadSum) {
  block->SetMemory(35, 0);  // the sum is wrong
  lines::GevTest gev(kGev);
  gev.Open();
  EXPECT_TRUE(gev.serial_bad());
  // A prefix or number its bytes cannot hold is refused before any exchange.
  block->ClearTaken();
  std::string refusal;
  EXPECT_FALSE(gev.WriteSerialNumber("300", "0017", &refusal));
  EXPECT_EQ(refusal, "Значение «300» не принято: введите число от 0 до 255");
  EXPECT_FALSE(gev.WriteSerialNumber("09", "70000", &refusal));
  EXPECT_EQ(refusal, "Значение «70000» не принято: введите число от 0 до 65535");
  EXPECT_TRUE(block->Taken().empty());
  ASSERT_TRUE(gev.WriteSerialNumber("09", "0017"));
  EXPECT_EQ(block->Memory(32), 9);
  EXPECT_EQ(block->Memory(33), 17);
  EXPECT_EQ(block->Memory(34), 0);
  EXPECT_EQ(block->Memory(35), 230);
  EXPECT_FALSE(gev.serial_bad());
  EXPECT_EQ(gev.serial_number(), "0017");
}

TEST(GevFilter, SettlesAt256TimesTheSample) {
  uint16_t filter = 25000;
  for (int i = 0; i < 5000; ++i) filter = lines::GevTest::FilterStep(filter, 100);
  EXPECT_EQ(filter, 25600);
  EXPECT_EQ(lines::GevTest::FilterStep(25600, 100), 25600);
}

TEST_F(Gev, TheSlowPartReadsTheLineAndTheConverter) {
  lines::GevTest gev(kGev);
  gev.Open();
  // Every twelfth cycle (the count is shared by the kind's windows); ticks
  // within the pause after a cycle do nothing.
  // Ticked until the slow part has run, however slowly the machine goes.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while (gev.line_voltage_text() == "Uулз=" && std::chrono::steady_clock::now() < give_up) {
    gev.Tick(lines::GevTest::kPlot);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(gev.line_voltage_text(), "Uулз=12.8 В");  // 25600 x 25.9 / 203 / 256 = 12.76
  EXPECT_TRUE(gev.converter_visible());
  EXPECT_EQ(gev.converter_text(), "АЦП исправен");
  EXPECT_NE(gev.plot_index(), 0);
  EXPECT_EQ(gev.plot()[0], 1500);
}

TEST_F(Gev, ASilentBlockOpensWithoutIDAndCountsTheFirstCycleFailed) {
  block->SetFault(sim::BlockState::Fault::kSilent);
  lines::GevTest gev(kGev);
  EXPECT_EQ(gev.Open(), "ГЕВ без ID");
  EXPECT_EQ(gev.hint(), "Ошибка чтения ID датчика (ком.255)");
  EXPECT_EQ(gev.tables()[0].Count(), 0u);
  block->SetFault(sim::BlockState::Fault::kNone);
  gev.Tick(lines::GevTest::kChannels5to8);
  EXPECT_EQ(gev.errors(), 1u);
  EXPECT_EQ(gev.code_texts()[4], std::to_string((1504 + 32768) & 0xFFFF));
}

TEST_F(Gev, GarbledAnswersKeepTheTextsInForm) {
  lines::GevTest gev(kGev);
  gev.Open();
  block->SetFault(sim::BlockState::Fault::kBadValues);
  for (int i = 0; i < 30; ++i) {
    gev.Tick(lines::GevTest::kChannels1to4);
    EXPECT_TRUE(gev.result_texts()[0].find('.') != std::string::npos) << gev.result_texts()[0];
  }
}

}  // namespace
