// The ЛБН-64 window's core against a simulated concentrator: opening, the
// page tick's exchanges and states, the kinds set for a page and for one
// channel, the thresholds written, read back and brought back from erased
// memory, the memory dump, and a block that falls silent or answers noise.

#include "multiline/lbn64_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../lines/block_window_fixture.h"
#include "sim/lbn64_sim.h"
#include "support/line_answer_faults.h"

namespace {

constexpr uint8_t kLbn64 = 30;
using multiline::Lbn64Test;
using multiline::ReadPath;
using multiline::ThresholdKind;
using F = multiline::ThresholdFields;

class Lbn64 : public blocktest::BlockCore {
 protected:
  void SetUp() override {
    multiline::SharedLbn64Data() = multiline::Lbn64Data{};
    sim_ = sim::MakeLbn64Block(kLbn64);
    Place(kLbn64, sim_.state);
  }
  template <typename Fn>
  void WithLive(Fn f) {
    std::lock_guard<std::mutex> lock(block->mutex);
    f(*sim_.live);
  }
  size_t CountTaken(uint8_t command, int data = -1) {
    const auto taken = block->Taken();
    return static_cast<size_t>(std::count_if(taken.begin(), taken.end(), [&](const auto& t) {
      return t.first == command && (data < 0 || t.second == data);
    }));
  }
  sim::Lbn64Block sim_;
};

TEST_F(Lbn64, OpensReadsKindsAndReadingsAndTheFirstPage) {
  block->SetMemory(10, 0xFF);  // channels 1..4 reed relays
  WithLive([](sim::Lbn64Live& live) {
    live.reading[0] = 74;
    live.reading[1] = 75;
    live.reading[2] = 255;
    live.reading[3] = 254;
    live.security[0] = 0x20;  // channel 6 in alarm
  });
  Lbn64Test core(kLbn64);
  const std::string caption = core.Open();
  EXPECT_EQ(caption.rfind("ЛБН64 ID=190 VER=259 [", 0), 0u) << caption;
  EXPECT_EQ(core.hint(), "");
  // The reed channels read nothing more at opening.
  EXPECT_EQ(CountTaken(1), 64u);
  EXPECT_EQ(CountTaken(3, 0), 12u);
  EXPECT_EQ(core.type_text(0), "Геркон");
  EXPECT_EQ(core.type_text(4), "Охранный");
  EXPECT_EQ(core.resistance_text(2), "R > 1МОм");
  EXPECT_EQ(core.resistance_text(3), "R ~ 218298 Ом");
  core.ShowPageStates(0);
  EXPECT_EQ(core.data().StateCode[0], 11);
  EXPECT_EQ(core.data().StateCode[1], 12);
  EXPECT_EQ(core.data().StateCode[5], 1);
  EXPECT_EQ(core.data().StateCode[4], 2);
}

TEST_F(Lbn64, ATickOnASecurityPageMakesOnePlusFourPlusThirtyTwoExchanges) {
  Lbn64Test core(kLbn64);
  core.Open();
  block->ClearTaken();
  ASSERT_TRUE(core.TickIdentity());
  core.TickPage(2);
  EXPECT_EQ(block->Taken().size(), 1u + 4u + 32u);
  EXPECT_EQ(CountTaken(3, 2), 16u);
  EXPECT_EQ(CountTaken(100), 4u);
  EXPECT_EQ(core.data().ExchangeCount, 1);
  // A NAMUR page repeats its group reads for every channel.
  for (int cell = 18; cell <= 21; ++cell) block->SetMemory(static_cast<uint8_t>(cell), 0xAA);
  WithLive([](sim::Lbn64Live& live) {
    live.namur_a[4] = 0x01;
    live.namur_b[5] = 0x80;
  });
  block->ClearTaken();
  core.TickPage(2);
  EXPECT_EQ(block->Taken().size(), 4u + 16u * 3u);
  EXPECT_EQ(core.type_text(32), "Намур");
  EXPECT_EQ(core.data().StateCode[32], 9);   // A set
  EXPECT_EQ(core.data().StateCode[47], 7);   // B set
  EXPECT_EQ(core.data().StateCode[33], 8);
}

TEST_F(Lbn64, PageKindsAreStoredReadAndWrittenAsFourCells) {
  Lbn64Test core(kLbn64);
  core.Open();
  for (int cell = 14; cell <= 17; ++cell) block->SetMemory(static_cast<uint8_t>(cell), 0x55);
  block->ClearTaken();
  core.SetPageKind(1, multiline::kSecurityLoop);
  EXPECT_EQ(CountTaken(3, 1), 16u);
  for (int cell = 14; cell <= 17; ++cell) EXPECT_EQ(block->Memory(static_cast<uint8_t>(cell)), 0x00) << cell;
  EXPECT_EQ(CountTaken(101), 4u);

  core.SetPageKind(0, multiline::kReedRelay);
  for (int cell = 10; cell <= 13; ++cell) EXPECT_EQ(block->Memory(static_cast<uint8_t>(cell)), 0xFF) << cell;

  block->ClearTaken();
  core.SetPageKind(3, multiline::kFireLoop);
  EXPECT_EQ(CountTaken(2, 6), 8u);
  EXPECT_EQ(CountTaken(2, 7), 8u);
  EXPECT_EQ(core.type_text(63), "Пожарный");

  // Silent: the new kind is stored and shown, no cell is written.
  block->SetFault(sim::BlockState::Fault::kSilent);
  block->ClearTaken();
  core.SetPageKind(2, multiline::kNamurCircuit);
  EXPECT_EQ(CountTaken(101), 0u);
  for (int c = 32; c < 48; ++c) {
    EXPECT_EQ(core.data().ChannelType[c], multiline::kNamurCircuit);
    EXPECT_EQ(core.type_text(c), "Намур");
  }
  for (int cell = 18; cell <= 21; ++cell) EXPECT_EQ(block->Memory(static_cast<uint8_t>(cell)), 0x00);
  EXPECT_EQ(core.hint(), "Ошибка чтения данных из датчика (ком.1 дан.(0..7))");
}

TEST_F(Lbn64, OneChannelsKindWritesItsOneCell) {
  Lbn64Test core(kLbn64);
  core.Open();
  block->ClearTaken();
  bool dialog_flag = false;
  core.SetChannelKind(8, multiline::kFireLoop, &dialog_flag);
  EXPECT_EQ(CountTaken(2, 1), 1u);
  EXPECT_EQ(block->Memory(12), 0x01);
  EXPECT_EQ(core.type_text(8), "Пожарный");
  EXPECT_EQ(core.resistance_text(8), "R = 414 Ом");
  EXPECT_FALSE(dialog_flag);
  block->ClearTaken();
  core.SetChannelKind(36, core.data().ChannelType[36], &dialog_flag);
  const auto taken = block->Taken();
  ASSERT_GE(taken.size(), 2u);
  EXPECT_EQ(taken[0], (std::pair<uint8_t, uint8_t>{100, 19}));
}

TEST_F(Lbn64, ThresholdsAreWrittenWithComplementsAndReadBack) {
  Lbn64Test core(kLbn64);
  core.Open();
  // Erased memory: the design resistor values and their thresholds.
  core.fields().EditNamRpos = "1";
  core.fields().EditNamRpar = "1";
  core.LoadThresholds(ThresholdKind::kNamur);
  EXPECT_EQ(core.fields().EditNamRpos, "2.2");
  EXPECT_EQ(core.fields().EditNamRpar, "5.6");
  EXPECT_EQ(core.data().NamurCodes, (std::array<uint8_t, 3>{11, 43, 65}));
  std::string result;
  ASSERT_TRUE(core.WriteThresholds(ThresholdKind::kNamur, &result));
  EXPECT_EQ(result, " Запись завершена");
  const uint8_t namur[6] = {11, 244, 43, 212, 65, 190};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(block->Memory(static_cast<uint8_t>(34 + i)), namur[i]) << i;

  // A page writes once the window has read it (as showing it does).
  core.SetField(&F::EditFireRpos, "7");
  ASSERT_TRUE(core.WriteThresholds(ThresholdKind::kFire, &result));
  EXPECT_EQ(result, " Не удалось записать настройки");
  EXPECT_EQ(block->Memory(40), 255) << "a page not read";
  core.LoadThresholds(ThresholdKind::kFire);
  core.SetField(&F::EditFireRpos, "7");
  core.SetField(&F::EditFireRpos, "6.2");
  ASSERT_TRUE(core.WriteThresholds(ThresholdKind::kFire, &result));
  const uint8_t fire[6] = {33, 222, 66, 189, 105, 150};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(block->Memory(static_cast<uint8_t>(40 + i)), fire[i]) << i;
  core.SetField(&F::EditFireRpos, "1.0");
  core.SetField(&F::EditFireRpar, "1.0");
  core.LoadThresholds(ThresholdKind::kFire);
  EXPECT_EQ(core.fields().EditFireRpos, "6.2");
  EXPECT_EQ(core.fields().EditFireRpar, "6.2");
  EXPECT_EQ(core.data().FireCodes, (std::array<uint8_t, 3>{33, 66, 105}));

  core.LoadThresholds(ThresholdKind::kSecurity);
  core.SetField(&F::EditOhrPos, "6");
  core.SetField(&F::EditOhrPos, "6.2");
  ASSERT_TRUE(core.WriteThresholds(ThresholdKind::kSecurity, &result));
  EXPECT_EQ(block->Memory(46), 30);
  EXPECT_EQ(block->Memory(47), 225);
  EXPECT_EQ(block->Memory(48), 104);
  EXPECT_EQ(block->Memory(49), 151);

  // A block that stops answering: every failed cell says so, the cells
  // written before stay.
  block->answers_left = 3;
  ASSERT_TRUE(core.WriteThresholds(ThresholdKind::kNamur, &result));
  EXPECT_EQ(result, " Не удалось записать настройки");
}

// A write that stopped inside a pair (cell 37 worn): the next "Записать"
// puts that pair in whole, though the block no longer holds it as the page
// read it.
TEST_F(Lbn64, APairAWriteStoppedInGoesInWholeNextTime) {
  Lbn64Test core(kLbn64);
  core.Open();
  core.LoadThresholds(ThresholdKind::kNamur);
  ASSERT_EQ(core.data().NamurCodes, (std::array<uint8_t, 3>{11, 43, 65}));
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unwritable.insert(37);
  }
  std::string result;
  ASSERT_TRUE(core.WriteThresholds(ThresholdKind::kNamur, &result));
  EXPECT_EQ(result, " Не удалось записать настройки");
  EXPECT_EQ(block->Memory(36), 43);
  EXPECT_EQ(block->Memory(37), 255);
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unwritable.clear();
  }
  ASSERT_TRUE(core.WriteThresholds(ThresholdKind::kNamur, &result));
  EXPECT_EQ(result, " Запись завершена");
  const uint8_t namur[6] = {11, 244, 43, 212, 65, 190};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(block->Memory(static_cast<uint8_t>(34 + i)), namur[i]) << i;
}

// A pair another tool left broken in the block after the page read it is
// no threshold to keep: "Записать" puts the page's code in whole and says
// so, where a whole pair changed meanwhile stays.
TEST_F(Lbn64, APairLeftBrokenElsewhereGetsThePagesCode) {
  Lbn64Test core(kLbn64);
  core.Open();
  core.LoadThresholds(ThresholdKind::kNamur);
  ASSERT_EQ(core.data().NamurCodes, (std::array<uint8_t, 3>{11, 43, 65}));
  block->SetMemory(36, 50);  // pair 2 broken: 50 beside the old 212
  block->SetMemory(38, 70);  // pair 3 whole: 70 and 185
  block->SetMemory(39, 185);
  std::string result;
  ASSERT_TRUE(core.WriteThresholds(ThresholdKind::kNamur, &result));
  EXPECT_EQ(result, " Запись завершена");
  const uint8_t namur[6] = {11, 244, 43, 212, 70, 185};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(block->Memory(static_cast<uint8_t>(34 + i)), namur[i]) << i;
}

TEST_F(Lbn64, TheDumpReadsAll256Cells) {
  block->SetMemory(10, 0xE4);
  Lbn64Test core(kLbn64);
  core.Open();
  block->ClearTaken();
  core.ReadMemoryDump();
  EXPECT_EQ(CountTaken(100), 256u);
  EXPECT_EQ(core.data().MemoryImage[10], 0xE4);
  EXPECT_EQ(core.data().MemoryImage[200], 0xFF);
}

TEST_F(Lbn64, ASilentBlockKeepsItsFirstFailureAndCountsEveryTick) {
  block->SetFault(sim::BlockState::Fault::kSilent);
  {
    Lbn64Test core(kLbn64);
    EXPECT_EQ(core.Open(), "TestLBN64");
    EXPECT_EQ(core.hint(), "Ошибка чтения ID датчика (ком.255)");
    for (int i = 0; i < 2; ++i) {
      EXPECT_FALSE(core.TickIdentity());
      core.TickPage(0);
    }
    EXPECT_EQ(core.hint(), "Ошибка чтения ID датчика (ком.255)");
    EXPECT_EQ(core.PanelText(1), " Ошибок: 2");
  }
  // The counts go on in the next window.
  block->SetFault(sim::BlockState::Fault::kNone);
  Lbn64Test next(kLbn64);
  next.Open();
  EXPECT_TRUE(next.TickIdentity());
  EXPECT_EQ(next.PanelText(0), " Обменов: 1");
  EXPECT_EQ(next.PanelText(1), " Ошибок: 2");
}

// Answers of noise: every kind and state stays in its range.
TEST_F(Lbn64, NoiseAnswersGiveStatesOfTheKinds) {
  block->SetFault(sim::BlockState::Fault::kBadValues);
  Lbn64Test core(kLbn64);
  core.Open();
  for (int p = 0; p < 4; ++p) core.TickPage(p);
  for (int c = 0; c < 64; ++c) {
    EXPECT_LE(core.data().ChannelType[c], 3);
    EXPECT_GE(core.data().StateCode[c], 1);
    EXPECT_LE(core.data().StateCode[c], 12);
  }
  core.LoadThresholds(ThresholdKind::kSecurity);
  EXPECT_FALSE(core.fields().EditOhrPos.empty());
}

// The controller on a pseudo-terminal spoils one kind of answer for good
// (a short answer once) after the opening: the identity tick fails and
// counts its error, and a channel's new kind goes into no cell, its
// reading and states left as the opening read them; after the one short
// answer the tick goes through and the cell takes the kind.
class Lbn64OnPty : public blocktest::BlockOnLine<linebus::PtySite>,
                   public ::testing::WithParamInterface<testsupport::LineAnswerKind> {};

TEST_P(Lbn64OnPty, SpoiltAnswersAreNotTaken) {
  using testsupport::LineAnswerKind;
  const LineAnswerKind kind = GetParam();
  const testsupport::AskFlag quiet(0);
  multiline::SharedLbn64Data() = multiline::Lbn64Data{};
  const sim::Lbn64Block lbn = sim::MakeLbn64Block(kLbn64);
  Place(kLbn64, lbn.state);
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    lbn.live->fire[2] = 0x11;
    lbn.live->fire[3] = 0x22;
  }
  Lbn64Test core(kLbn64);
  ASSERT_EQ(core.Open().rfind("ЛБН64 ID=190 VER=259 [", 0), 0u);
  ASSERT_EQ(core.hint(), "");
  const multiline::Lbn64Data opened = core.data();
  const bool recovers = kind == LineAnswerKind::kShort;
  if (kind == LineAnswerKind::kError) block->SetFault(sim::BlockState::Fault::kSilent);
  testsupport::SpoilLineAnswers(site.controller, kind, recovers ? 1 : -1);
  const bool ticked = core.TickIdentity();
  const std::string tick_hint = core.hint();
  bool dialog_flag = false;
  core.SetChannelKind(8, multiline::kFireLoop, &dialog_flag);
  if (recovers) {
    EXPECT_TRUE(ticked);
    EXPECT_EQ(block->Memory(12), 0x01);
    EXPECT_EQ(core.data().FireStatus[2], 0x11);
    EXPECT_FALSE(dialog_flag);
    return;
  }
  EXPECT_FALSE(ticked);
  EXPECT_EQ(tick_hint, "Ошибка при опросе датчика (ком.255)");
  EXPECT_EQ(core.PanelText(1), " Ошибок: 1");
  EXPECT_EQ(core.data().Reading, opened.Reading);
  EXPECT_EQ(core.data().TypeBytes, opened.TypeBytes);
  EXPECT_EQ(core.data().FireStatus, opened.FireStatus);
  EXPECT_EQ(block->Memory(12), 0x00);
  EXPECT_TRUE(dialog_flag);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Lbn64OnPty, testsupport::kEveryLineAnswerKind, testsupport::LineAnswerKindParamName);

}  // namespace
