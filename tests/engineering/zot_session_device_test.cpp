// The ZOT pump control block through the controller simulator's line (the
// block model at line address 40): identity, the state poll's texts, lamps
// and "ERR" answers, the power factor, set points read and written a byte
// at a time, statistics and their reset, automatic set points, a silent
// block, and the chart series' 3600-point limit.

#include <gtest/gtest.h>

#include <limits>

#include <memory>
#include <optional>
#include <string>

#include "engineering/zot_session.h"
#include "foundation/number_text.h"
#include "link/line_bus_fixture.h"
#include "sim/zot_block_sim.h"
#include "support/ask_flag.h"
#include "support/line_answer_faults.h"

namespace {

using engineering::ZotSession;
using engineering::ZotSetPoint;

constexpr uint8_t kZotAt = 40;

// The text with the user's decimal separator in place of '.'.
std::string ZotLocal(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

class ZotLine : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = sim::ZotBlock(kZotAt);
    site_.line.SetDevice(kZotAt, sim::BlockDevice(block_));
    ASSERT_TRUE(site_.Ready());
    session_.address = kZotAt;
    session_.connection = site_.connection.get();
    session_.attempts = 2;
    session_.now_ms = [this] { return clock_ += 1000; };
  }
  linebus::MemorySite site_;
  std::shared_ptr<sim::BlockState> block_;
  ZotSession session_;
  double clock_ = 1.7e12;
};

TEST_F(ZotLine, IdentityAndStatePoll) {
  std::string panel0, panel1;
  ASSERT_TRUE(session_.ReadIdentity(&panel0, &panel1));
  EXPECT_EQ(panel0, "ID=211 [ЗОТ Блок управления насосом]");
  EXPECT_EQ(panel1, "Версия ПО: 515");
  EXPECT_EQ(session_.quality, 100);
  session_.ReadSetLines();
  EXPECT_DOUBLE_EQ(session_.set_lines[0], 187.0);
  EXPECT_DOUBLE_EQ(session_.set_lines[7], 1.0);
  EXPECT_DOUBLE_EQ(session_.set_lines[6], -1.0);

  const engineering::ZotState s = session_.PollState(true);
  ASSERT_TRUE(s.signals_read);
  EXPECT_EQ(s.lamps[0], engineering::kZotGrey);   // "Сухой ход" clear
  EXPECT_EQ(s.lamps[3], engineering::kZotGreen);  // "Авто"
  EXPECT_EQ(s.lamps[4], engineering::kZotGreen);  // "Работа"
  EXPECT_EQ(s.lamps[8], engineering::kZotGreen);  // no violation
  EXPECT_EQ(s.uic[0], ZotLocal("A: 220.1 В"));
  EXPECT_EQ(s.uic[1], ZotLocal("B: 219.5 В"));
  EXPECT_EQ(s.uic[3], ZotLocal("A: 5.23 A"));
  EXPECT_EQ(s.uic[5], ZotLocal("C: 5.30 A"));
  EXPECT_EQ(s.pa, ZotLocal("PA: 3.150 кВт"));
  EXPECT_EQ(s.pq, ZotLocal("PQ: -0.420 кВар"));
  EXPECT_EQ(s.energy, ZotLocal("123.456 кВт*ч"));
  EXPECT_EQ(s.line_voltage, ZotLocal("Uулз: 18.6 В"));
  EXPECT_EQ(s.panel2, "Успешно получено: 1");
  EXPECT_EQ(session_.series[engineering::kZotUA].size(), 1u);
  EXPECT_DOUBLE_EQ(session_.series[engineering::kZotUMaxLine].back().y, 242.0);
  EXPECT_NEAR(session_.series[engineering::kZotCos].back().y, 3.150 / std::sqrt(3.150 * 3.150 + 0.42 * 0.42), 1e-9);

  // Signals only while "Обновлять" is off.
  const engineering::ZotState quiet = session_.PollState(false);
  EXPECT_TRUE(quiet.signals_read);
  EXPECT_FALSE(quiet.polled_values);
  EXPECT_EQ(session_.polls, 1);
}

TEST_F(ZotLine, ErrAnswersAndThePowerFactor) {
  sim::SetZotMeasure(*block_, 3, 0xFFFF);  // IA
  sim::SetZotMeasure(*block_, 6, 0x7FFF);  // PA: a valid 32.767 kW
  sim::SetZotMeasure(*block_, 7, 0x7FFF);  // PQ: no value
  sim::SetZotMeasure(*block_, 8, 0xFFFF);  // energy
  engineering::ZotState s = session_.PollState(true);
  EXPECT_EQ(s.uic[3], "A: ERR");
  EXPECT_EQ(session_.measured[3], 0);
  EXPECT_EQ(s.pa, ZotLocal("PA: 32.767 кВт"));
  EXPECT_EQ(s.pq, "PQ: ERR");
  EXPECT_EQ(s.energy, "E: ERR");
  EXPECT_TRUE(session_.series[engineering::kZotCos].empty());  // no PQ, no power factor
  sim::SetZotMeasure(*block_, 6, 0);
  sim::SetZotMeasure(*block_, 7, 500);
  s = session_.PollState(true);
  EXPECT_DOUBLE_EQ(session_.series[engineering::kZotCos].back().y, 0.0);
  EXPECT_DOUBLE_EQ(engineering::ZotPowerFactor(2.0, 0.0), 1.0);
  // A phase the block leaves unanswered shows its bare prefix.
  {
    std::lock_guard<std::mutex> lock(block_->mutex);
    block_->unanswered_by_data.insert({1, 1});
  }
  s = session_.PollState(true);
  EXPECT_EQ(s.uic[1], "B:");
  EXPECT_EQ(session_.measured[1], 0);
}

TEST_F(ZotLine, SetPointsWrittenAByteAtATime) {
  EXPECT_EQ(engineering::ZotSetPointWord(ZotSetPoint::kUMin, "123,459"), 12345);
  EXPECT_EQ(engineering::ZotSetPointWord(ZotSetPoint::kUMin, "123.459"), 12345);
  EXPECT_EQ(engineering::ZotSetPointWord(ZotSetPoint::kPQMin, "-0,4209"), static_cast<uint16_t>(-420));
  // A value its word cannot hold is refused, not cut to the low 16 bits
  // (700 V was once written as 4464, i.e. 44.64 V); and so is a slip.
  for (const char* refused : {"700", "-1", "1e999", "nan", "12,5x"})
    EXPECT_FALSE(engineering::ZotSetPointWord(ZotSetPoint::kUMin, refused)) << refused;
  EXPECT_EQ(engineering::ZotSetPointRefusal(ZotSetPoint::kUMin, "700").rfind("Значение «700» не принято: введите число от 0", 0), 0u);
  EXPECT_FALSE(engineering::ZotSetPointWord(ZotSetPoint::kPQMax, "33"));
  EXPECT_FALSE(engineering::ZotDelayWord("70000"));
  block_->ClearTaken();
  EXPECT_FALSE(session_.WriteSetPointText(ZotSetPoint::kUMin, "700"));
  EXPECT_TRUE(block_->Taken().empty());
  block_->ClearTaken();
  ASSERT_TRUE(session_.WriteSetPointText(ZotSetPoint::kUMin, "123,459"));
  EXPECT_EQ(sim::ZotMemoryWord(*block_, 128), 12345);
  const auto taken = block_->Taken();
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(taken[0], std::make_pair(uint8_t{100}, uint8_t{128}));
  EXPECT_EQ(taken[1], std::make_pair(uint8_t{101}, uint8_t{12345 & 0xFF}));
  EXPECT_EQ(taken[2], std::make_pair(uint8_t{100}, uint8_t{129}));
  EXPECT_EQ(taken[3], std::make_pair(uint8_t{101}, uint8_t{12345 >> 8}));
  ASSERT_TRUE(session_.WriteSetPointText(ZotSetPoint::kPQMin, "-2,5"));
  EXPECT_DOUBLE_EQ(*session_.ReadSetPoint(ZotSetPoint::kPQMin), -2.5);
  EXPECT_DOUBLE_EQ(*session_.ReadSetPoint(ZotSetPoint::kUMin), 123.45);
  ASSERT_TRUE(session_.WriteDelayText("25"));
  EXPECT_EQ(*session_.ReadDelay(), 25u);
  // A block that stops answering: the write fails after its tries.
  block_->SetFault(sim::BlockState::Fault::kSilent);
  EXPECT_FALSE(session_.WriteSetPointText(ZotSetPoint::kUMax, "250"));
  EXPECT_EQ(sim::ZotMemoryWord(*block_, 130), 24200);
}

TEST_F(ZotLine, StatisticsAndAutomaticSetPoints) {
  ZotSession::Statistics s = session_.ReadStatistics();
  EXPECT_EQ(s.starts, "70000");
  EXPECT_EQ(s.run_time, "1 сут 1 ч 0 мин");
  EXPECT_EQ(s.panel2, "Статистика прочитана");
  EXPECT_EQ(engineering::ZotRunTimeText(59), "0 ч 59 мин");
  EXPECT_EQ(engineering::ZotRunTimeText(2 * 1440 + 61), "2 сут 1 ч 1 мин");
  ASSERT_TRUE(session_.Command(11, 11));
  s = session_.ReadStatistics();
  EXPECT_EQ(s.starts, "0");
  EXPECT_EQ(s.run_time, "0 ч 0 мин");

  // A mean current of 0.49 A, read just before: nothing written.
  std::string panel2, message;
  session_.measured = {220, 220, 220, 5, 6, 7, 2, -0.5};
  for (uint8_t data = 3; data <= 5; ++data) sim::SetZotMeasure(*block_, data, 49);
  block_->ClearTaken();
  EXPECT_FALSE(session_.AutoSetPoints(&panel2, &message));
  EXPECT_EQ(message, "Слишком маленький ток потребления...");
  for (const auto& taken : block_->Taken()) EXPECT_EQ(taken.first, 1) << "only the measurements are read";
  EXPECT_DOUBLE_EQ(session_.measured[3], 0.49);
  // The currents and powers the block gives now, not the last poll's.
  message.clear();
  session_.measured = {220, 220, 220, 0.49, 0.49, 0.49, 1, 0.1};
  sim::SetZotMeasure(*block_, 3, 500);
  sim::SetZotMeasure(*block_, 4, 600);
  sim::SetZotMeasure(*block_, 5, 700);
  sim::SetZotMeasure(*block_, 6, 2000);
  sim::SetZotMeasure(*block_, 7, static_cast<uint16_t>(-500));
  ASSERT_TRUE(session_.AutoSetPoints(&panel2, &message));
  EXPECT_EQ(panel2, "Успешно записано");
  EXPECT_EQ(sim::ZotMemoryWord(*block_, 128), 18700);
  EXPECT_EQ(sim::ZotMemoryWord(*block_, 130), 24200);
  EXPECT_EQ(sim::ZotMemoryWord(*block_, 132), 480);   // 0.8 x 6 A
  EXPECT_EQ(sim::ZotMemoryWord(*block_, 134), 719);   // 1.2 x 6 A = 7.1999.., truncated
  EXPECT_EQ(sim::ZotMemoryWord(*block_, 138), 2400);  // 1.2 x 2 kW
  EXPECT_EQ(static_cast<int16_t>(sim::ZotMemoryWord(*block_, 140)), -400);
  EXPECT_DOUBLE_EQ(session_.set_lines[3], 7.2);
}

TEST_F(ZotLine, SilentBlockTurnsTheLampsYellowAndTheQualityDown) {
  std::string panel0, panel1;
  ASSERT_TRUE(session_.ReadIdentity(&panel0, &panel1));
  (void)session_.PollState(true);
  block_->SetFault(sim::BlockState::Fault::kSilent);
  const engineering::ZotState s = session_.PollState(true);
  EXPECT_FALSE(s.signals_read);
  for (uint32_t lamp : s.lamps) EXPECT_EQ(lamp, engineering::kZotYellow);
  EXPECT_EQ(s.panel2, "Ошибка чтения");
  for (double v : session_.measured) EXPECT_EQ(v, 0);
  EXPECT_NEAR(session_.quality, 95.0, 1e-9);
  EXPECT_FALSE(session_.ReadIdentity(&panel0, &panel1));
  EXPECT_TRUE(panel0.empty() && panel1.empty());
  EXPECT_EQ(session_.quality, 0);
}

// The controller on a pseudo-terminal spoils one kind of answer for good
// (a short answer once): the state poll, a set point and the statistics
// show nothing of it, and a statistics reset whose acknowledgement was
// spoilt reaches no block; after the one short answer the true values come
// and the reset goes through.
TEST(ZotOnPty, SpoiltAnswersOfEveryKindAreNotTaken) {
  using testsupport::LineAnswerKind;
  const testsupport::AskFlag quiet(0);
  for (const LineAnswerKind kind :
       {LineAnswerKind::kData, LineAnswerKind::kError, LineAnswerKind::kAck, LineAnswerKind::kShort}) {
    SCOPED_TRACE(testsupport::LineAnswerKindName(kind));
    linebus::PtySite site(250);
    const auto block = sim::ZotBlock(kZotAt);
    site.line.SetDevice(kZotAt, sim::BlockDevice(block));
    ASSERT_TRUE(site.Ready()) << site.connection->GetLastErrorText();
    ZotSession session;
    session.address = kZotAt;
    session.connection = site.connection.get();
    session.attempts = 1;
    const bool recovers = kind == LineAnswerKind::kShort;
    if (kind == LineAnswerKind::kError) block->SetFault(sim::BlockState::Fault::kSilent);
    testsupport::SpoilLineAnswers(site.controller, kind, recovers ? 1 : -1);

    const engineering::ZotState s = session.PollState(false);
    const std::optional<double> u_min = session.ReadSetPoint(ZotSetPoint::kUMin);
    const bool reset = session.Command(11, 11);
    const ZotSession::Statistics statistics = session.ReadStatistics();
    if (recovers) {
      EXPECT_TRUE(s.signals_read);
      EXPECT_EQ(s.lamps[4], engineering::kZotGreen);
      EXPECT_EQ(u_min, 187.0);
      EXPECT_TRUE(reset);
      EXPECT_EQ(statistics.starts, "0");
      continue;
    }
    EXPECT_FALSE(s.signals_read);
    for (uint32_t lamp : s.lamps) EXPECT_EQ(lamp, engineering::kZotYellow);
    EXPECT_EQ(s.panel2, "Ошибка чтения");
    EXPECT_FALSE(u_min);
    EXPECT_FALSE(reset);
    EXPECT_EQ(statistics.starts, "");
    EXPECT_EQ(statistics.panel2, "Ошибка чтения статистики");
    if (kind == LineAnswerKind::kAck) {
      testsupport::MendLineAnswers(site.controller);
      EXPECT_EQ(session.ReadStatistics().starts, "70000") << "the reset reached the block";
    }
  }
}

TEST(ZotSeries, OldestPointsDropAfter3600) {
  ZotSession session;
  for (int k = 0; k < 3601; ++k) {
    session.AddPoint(engineering::kZotUA, k, k);
    session.AddPoint(engineering::kZotCos, k, k);
  }
  EXPECT_EQ(session.series[engineering::kZotUA].size(), 3600u);
  EXPECT_EQ(session.series[engineering::kZotUA].front().x, 1);
  EXPECT_EQ(session.series[engineering::kZotCos].size(), 3601u);
  session.AddPoint(engineering::kZotCos, 3601, 0);
  EXPECT_EQ(session.series[engineering::kZotCos].size(), 3601u);
  EXPECT_EQ(session.series[engineering::kZotCos].front().x, 1);
}

}  // namespace
