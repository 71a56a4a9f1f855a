// The ЗДТ key reader window's core against a simulated block: the cells of
// both models at opening, the state cycle of "!", key registration, the
// received-key list, hand-typed key writes (their checks, skipped bytes,
// unreachable cells and the attempts they leave behind), the LED modes with
// the indicator, and a silent block.

#include "lines/zdt_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "block_window_fixture.h"
#include "devkit/eser_num.h"
#include "link/link_settings.h"
#include "sim/zdt_block_sim.h"

namespace {

constexpr uint8_t kZdt = 30;

using lines::Colour;
using lines::ZdtTest;

// A Dallas key code with its CRC byte.
std::array<uint8_t, 8> ValidKey() {
  std::array<uint8_t, 8> k{0x01, 0x5E, 0x3A, 0x7C, 0x11, 0x00, 0x00, 0};
  k[7] = Crc8Dallas(std::span<const uint8_t>(k.data(), 7));
  return k;
}

std::string DisplayText(const std::array<uint8_t, 8>& k) { return ZdtTest::KeyText(k); }

class Zdt : public blocktest::BlockCore {
 protected:
  void SetUp() override {
    model = std::make_shared<sim::ZdtModel>();
    Place(kZdt, sim::ZdtBlock(kZdt, model));
  }
  uint8_t Status(int n) { return block->Memory(static_cast<uint8_t>(224 + n - 1)); }
  int Count(uint8_t command) {
    const auto taken = block->Taken();
    return static_cast<int>(std::count_if(taken.begin(), taken.end(), [&](auto p) { return p.first == command; }));
  }
  std::shared_ptr<sim::ZdtModel> model;
};

TEST_F(Zdt, LongModelShowsTwentyFourCellsAndBothLeds) {
  const auto key = ValidKey();
  for (int i = 0; i < 8; ++i) block->SetMemory(static_cast<uint8_t>(8 + 9 * 2 + 1 + i), key[static_cast<size_t>(i)]);
  block->SetMemory(224 + 2, 1);
  block->SetMemory(224 + 3, 7);
  ZdtTest zdt(kZdt);
  const std::string caption = zdt.Open();
  EXPECT_EQ(caption.rfind("ADR=30 ЗДТ ID=72 VER=261 [", 0), 0u) << caption;
  EXPECT_EQ(zdt.cell_count(), 24);
  EXPECT_TRUE(zdt.urp1_visible());
  EXPECT_EQ(zdt.cell(1).state_text, "Ячейка свободна");
  EXPECT_EQ(zdt.cell(1).key_text, "00 000000000000 00");
  EXPECT_EQ(zdt.cell(1).key_colour, Colour::kLime);  // eight zero bytes pass the CRC
  EXPECT_EQ(zdt.cell(3).state_text, "Активный ключ");
  EXPECT_EQ(zdt.cell(3).state_colour, Colour::kGreen);
  EXPECT_EQ(zdt.cell(3).key_text, DisplayText(key));
  EXPECT_EQ(zdt.cell(3).key_colour, Colour::kLime);
  EXPECT_EQ(zdt.cell(4).state_text, "07");
  EXPECT_EQ(zdt.cell(4).state_colour, Colour::kBlack);
  EXPECT_EQ(zdt.cell(24).address, 8 + 9 * 23);
}

TEST_F(Zdt, OtherModelsHaveFiveCells) {
  block->id = 70;
  ZdtTest zdt(kZdt);
  zdt.Open();
  EXPECT_EQ(zdt.cell_count(), 5);
  EXPECT_FALSE(zdt.urp1_visible());
  EXPECT_EQ(Count(102), 5);
}

TEST(ZdtTexts, StatesKeysAndModes) {
  const char* texts[] = {"Ячейка свободна", "Активный ключ", "Удаленный ключ", "?", "Ожидается ключ...", "05", "FF"};
  const uint8_t statuses[] = {0, 1, 2, 3, 4, 5, 255};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(ZdtTest::StateText(statuses[i]), texts[i]);
  EXPECT_EQ(ZdtTest::StateColour(0), static_cast<Colour>(0x808000));
  EXPECT_EQ(ZdtTest::StateColour(2), static_cast<Colour>(0x000080));
  EXPECT_EQ(ZdtTest::StateColour(3), Colour::kScrollBar);
  EXPECT_EQ(ZdtTest::StateColour(4), Colour::kLime);
  EXPECT_EQ(ZdtTest::KeyText({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}), "08 070605040302 01");
  EXPECT_EQ(ZdtTest::KeyColour({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}), Colour::kYellow);
  // free -> active -> deleted -> waiting -> free; 3 and above -> free
  EXPECT_EQ(ZdtTest::NextStatus(0), 1);
  EXPECT_EQ(ZdtTest::NextStatus(1), 2);
  EXPECT_EQ(ZdtTest::NextStatus(2), 4);
  EXPECT_EQ(ZdtTest::NextStatus(4), 0);
  EXPECT_EQ(ZdtTest::NextStatus(3), 0);
  EXPECT_EQ(ZdtTest::NextStatus(200), 0);
  EXPECT_STREQ(ZdtTest::ModeText(false, false), "Не светится");
  EXPECT_STREQ(ZdtTest::ModeText(true, false), "Редко мигает");
  EXPECT_STREQ(ZdtTest::ModeText(false, true), "Светится");
  EXPECT_STREQ(ZdtTest::ModeText(true, true), "Часто мигает");
}

TEST_F(Zdt, FourClicksCycleACellAndRegistrationWaitsForTheKey) {
  ZdtTest zdt(kZdt);
  zdt.Open();
  std::vector<uint8_t> statuses;
  for (int click = 0; click < 3; ++click) {
    zdt.ChangeState(2);
    statuses.push_back(Status(2));
  }
  EXPECT_EQ(statuses, (std::vector<uint8_t>{1, 2, 4}));
  EXPECT_TRUE(zdt.registering());
  EXPECT_EQ(zdt.cell(2).state_text, "Ожидается ключ...");
  // While the cell waits, only it is asked.
  block->ClearTaken();
  zdt.Tick(true, false);
  EXPECT_EQ(Count(1), 0);
  EXPECT_TRUE(zdt.registering());
  zdt.IndicatorTick(true, false);
  EXPECT_EQ(zdt.mode_text(), "Режим регистрации ключа");
  EXPECT_EQ(zdt.indicator(), Colour::kRed);
  // The block took a key: it is read and registration ends.
  const auto key = ValidKey();
  for (int i = 0; i < 8; ++i) block->SetMemory(static_cast<uint8_t>(17 + 1 + i), key[static_cast<size_t>(i)]);
  block->SetMemory(224 + 1, 1);
  zdt.Tick(true, false);
  EXPECT_FALSE(zdt.registering());
  EXPECT_EQ(zdt.cell(2).key_text, DisplayText(key));
  EXPECT_EQ(Count(1), 0);
  zdt.Tick(true, false);
  EXPECT_EQ(Count(1), 1);
  EXPECT_EQ(model->led, 1);
  // The fourth click: waiting -> free; status 3 goes to free too.
  block->SetMemory(224 + 1, 4);
  block->SetMemory(224 + 4, 3);
  zdt.Open();
  zdt.ChangeState(2);
  EXPECT_EQ(Status(2), 0);
  EXPECT_FALSE(zdt.registering());
  zdt.ChangeState(5);
  EXPECT_EQ(Status(5), 0);
}

// "!" advances the state the operator saw: a cell the block holds in
// another state (changed since it was read, or never read) is shown as the
// block holds it and nothing is written; the next click advances that.
TEST_F(Zdt, AClickOnACellHeldOtherwiseShowsItAndWritesNothing) {
  ZdtTest zdt(kZdt);
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.insert(102);
  }
  zdt.Open();
  EXPECT_EQ(zdt.cell(3).state_text, "Ошибка чтения");
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.clear();
  }
  block->SetMemory(224 + 2, 2);
  block->ClearTaken();
  zdt.ChangeState(3);
  EXPECT_EQ(Status(3), 2) << "a state built on a read that failed";
  EXPECT_EQ(zdt.cell(3).status, 2);
  EXPECT_EQ(zdt.cell(3).state_text, ZdtTest::StateText(2));
  for (const auto& [command, data] : block->Taken()) EXPECT_NE(command, 101);
  zdt.ChangeState(3);
  EXPECT_EQ(Status(3), 4);
  // Another window frees the cell after this one read it.
  block->SetMemory(224 + 2, 0);
  zdt.ChangeState(3);
  EXPECT_EQ(Status(3), 0) << "the click undid the other window's change";
  EXPECT_EQ(zdt.cell(3).state_text, ZdtTest::StateText(0));
  zdt.ChangeState(3);
  EXPECT_EQ(Status(3), 1);
}

TEST_F(Zdt, ReceivedKeysAreListedOncePerArrival) {
  ZdtTest zdt(kZdt);
  zdt.Open();
  for (uint8_t n : {3, 3, 0, 3}) {
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      model->on_reader = n;
    }
    zdt.Tick(false, true);
  }
  EXPECT_EQ(zdt.received(), (std::vector<std::string>{"Принят ключ №3", "Принят ключ №3"}));
  EXPECT_EQ(zdt.current_key_text(), "3");
  EXPECT_EQ(model->led, 2);
  EXPECT_EQ(zdt.mode_text(), "Светится");
  zdt.ClearReceived();
  zdt.Tick(false, true);  // the same key again: the list stays empty
  EXPECT_TRUE(zdt.received().empty());
}

TEST_F(Zdt, TypedKeyIsWrittenByteByByte) {
  const auto key = ValidKey();
  block->SetMemory(8 + 1 + 1, key[1]);  // one byte already right
  ZdtTest zdt(kZdt);
  zdt.Open();
  block->ClearTaken();
  ASSERT_TRUE(zdt.WriteKey(1, DisplayText(key)));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block->Memory(static_cast<uint8_t>(9 + i)), key[static_cast<size_t>(i)]);
  EXPECT_EQ(Status(1), 1);
  // The status, then every byte but those already right (byte 1 set above,
  // bytes 5 and 6 zero like the empty cell).
  EXPECT_EQ(Count(101), 1 + 5);
  EXPECT_EQ(zdt.cell(1).key_text, DisplayText(key));
  EXPECT_EQ(zdt.cell(1).key_colour, Colour::kLime);
  EXPECT_EQ(zdt.cell(1).state_text, "Активный ключ");
  // Every later line exchange of the program uses ten attempts.
  EXPECT_EQ(TestOpros, 10);
}

// A key text is read whole: a bad digit, too few digits, or more than 16
// of them (once the first 16 were written) or anything after them sends
// nothing, and the box says why.
TEST_F(Zdt, BadKeyTextsSendNothing) {
  const std::string key = DisplayText(ValidKey());
  const std::string failed = "Ошибка записи ключа №1!";
  const std::string too_long = failed + "\nКлюч: не более 16 шестнадцатеричных цифр";
  const struct {
    std::string text;
    std::string refusal;
  } cases[] = {
      {"0G 00000000000000 00", failed},
      {"01 020304", failed},
      {"", failed},
      {"zz", failed},
      {key + "0", too_long},
      {key + " 00", too_long},
      {"0" + key, too_long},
      {key + "z", failed},
      {key + "\t", failed},
      {"0 1" + key.substr(2), failed},  // a pair split by a blank
  };
  ZdtTest zdt(kZdt);
  zdt.Open();
  block->ClearTaken();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ZdtTest::ParseKeyText(c.text), std::nullopt);
    EXPECT_EQ(ZdtTest::KeyTextRefusal(1, c.text), c.refusal);
    EXPECT_FALSE(zdt.WriteKey(1, c.text));
  }
  EXPECT_TRUE(block->Taken().empty());
  EXPECT_EQ(TestOpros, 1);
  // The display text itself, with more blanks or without them, is the key.
  std::string digits_only = key;
  std::erase(digits_only, ' ');
  for (const std::string& text : {key, " " + key + "  ", digits_only}) {
    EXPECT_EQ(ZdtTest::ParseKeyText(text), ValidKey()) << text;
    EXPECT_EQ(ZdtTest::KeyTextRefusal(1, text), "") << text;
  }
}

TEST_F(Zdt, CellsTooNearTheEndOfMemoryCannotBeWritten) {
  model->address[0] = 250;
  ZdtTest zdt(kZdt);
  zdt.Open();
  EXPECT_FALSE(zdt.WriteKey(1, DisplayText(ValidKey())));
  block->SetFault(sim::BlockState::Fault::kSilent);
  EXPECT_FALSE(zdt.WriteKey(2, DisplayText(ValidKey())));
}

TEST_F(Zdt, IndicatorImitatesTheLed) {
  ZdtTest zdt(kZdt);
  std::string pattern;
  for (int t = 0; t < 16; ++t) {
    zdt.IndicatorTick(true, false);
    pattern += zdt.indicator() == Colour::kRed ? 'R' : '.';
  }
  EXPECT_EQ(pattern, ".......R.......R");
  pattern.clear();
  for (int t = 0; t < 4; ++t) {
    zdt.IndicatorTick(true, true);
    pattern += zdt.indicator() == Colour::kRed ? 'R' : '.';
  }
  EXPECT_EQ(pattern, ".R.R");
  zdt.IndicatorTick(false, true);
  EXPECT_EQ(zdt.indicator(), Colour::kRed);
  zdt.IndicatorTick(false, false);
  EXPECT_EQ(zdt.indicator(), Colour::kGrey);
}

TEST_F(Zdt, SilentBlockReadsNoCellsButStillPolls) {
  block->SetFault(sim::BlockState::Fault::kSilent);
  ZdtTest zdt(kZdt);
  EXPECT_EQ(zdt.Open(), "");
  EXPECT_EQ(zdt.cell_count(), 0);
  zdt.Tick(false, false);
  zdt.Tick(false, false);
  EXPECT_EQ(Count(1), 2);
  EXPECT_EQ(zdt.frame().errors(), 2u);
  EXPECT_EQ(zdt.frame().hint(), "Ошибка обмена команда №1");
  zdt.ChangeState(1);  // no cells: nothing
  EXPECT_EQ(Count(102), 0);
}

}  // namespace
