// The ТУО actuator window's core against simulated blocks: the opening's
// identity, relays, serial and electronic numbers (a new one written only at
// address 255), the input and relay counts of command 200, a poll cycle's
// texts for the relay block and the power-supply variant, the relay mask,
// the serial-number write, the spacing of cycles, the link quality and a
// silent or garbled block.

#include "lines/tuo_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "block_window_fixture.h"
#include "devkit/eser_num.h"
#include "link/link_settings.h"
#include "sim/line_blocks_sim.h"

namespace {

constexpr uint8_t kTuo = 46;

using Taken = std::vector<std::pair<uint8_t, uint8_t>>;

// The block's log holds pairs of a command and its data byte. Counting by command alone tells how
// often the block was asked something, whatever data went with it.
size_t TuoCount(const Taken& taken, uint8_t command) {
  return static_cast<size_t>(std::count_if(taken.begin(), taken.end(), [&](auto t) { return t.first == command; }));
}

class Tuo : public blocktest::BlockCore {
 protected:
  void Place(uint8_t address, std::shared_ptr<sim::BlockState> state) {
    blocktest::BlockCore::Place(address, std::move(state));
  }
  // A core polling without the kind's spacing (the cycles of earlier
  // tests ended moments ago).
  std::unique_ptr<lines::TuoTest> Core(uint8_t address) {
    auto core = std::make_unique<lines::TuoTest>(address);
    core->spacing_ms = 0;
    return core;
  }
};

TEST_F(Tuo, OpensWithIdentityRelaysAndNumbers) {
  Place(kTuo, sim::TuoBlock(kTuo));
  auto tuo = Core(kTuo);
  const std::string caption = tuo->Open();
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  // What follows the bracket is left unchecked.
  EXPECT_EQ(caption.rfind("ТУО ID=46 VER=112 [", 0), 0u) << caption;
  // A cleared bit means a relay that is on: 0xFE has only bit 0 cleared, so relay 1 is on and the
  // loop below expects the other seven off.
  EXPECT_TRUE(tuo->relay_on()[0]);  // relay byte 0xFE
  for (int j = 1; j < 8; ++j) EXPECT_FALSE(tuo->relay_on()[j]) << j;
  for (int j = 0; j < 8; ++j) EXPECT_TRUE(tuo->relay_visible()[j]) << j;
  EXPECT_TRUE(tuo->input_on()[0]);
  EXPECT_FALSE(tuo->input_on()[1]);
  EXPECT_TRUE(tuo->input_on()[2]);
  EXPECT_EQ(tuo->serial_text(), "09-0016");
  EXPECT_EQ(tuo->date_text(), " 10:20:30  14/03/2025");
  EXPECT_EQ(tuo->eser_text(), " C8-1E140A0E037D-35");
  EXPECT_EQ(tuo->input_count(), 8);
  // ID and version, four serial and eight electronic bytes; command 200 is
  // not counted.
  EXPECT_EQ(tuo->exchanges(), 2u + 4u + 1u + 8u);
  EXPECT_EQ(tuo->errors(), 0u);
  // Command 101 writes one memory byte, and opening a block that has its numbers must write
  // nothing.
  EXPECT_EQ(TuoCount(block->Taken(), 101), 0u);
}

// A block at address 255 with an all-zero electronic number gets one at
// opening; at any other address it shows "Не задана" and nothing is written.
struct ESerCase {
  uint8_t address;
  // Whether opening is expected to store a new number.
  bool written;
};
class TuoESer : public Tuo, public ::testing::WithParamInterface<ESerCase> {};

TEST_P(TuoESer, WritesANewNumberOnlyAtAddress255) {
  const ESerCase c = GetParam();
  auto state = sim::TuoBlock(c.address);
  // Bytes 24 to 31 hold the electronic number. They are cleared before the block is placed, so
  // that opening already finds no number.
  for (int i = 24; i < 32; ++i) state->memory[i] = 0;
  Place(c.address, state);
  // A shared setting, put at something other than 1 so that the 1 expected after the write can
  // only come from the write itself.
  TestOpros = 3;
  auto tuo = Core(c.address);
  tuo->Open();
  uint8_t eser[8];
  for (int i = 0; i < 8; ++i) eser[i] = block->Memory(static_cast<uint8_t>(24 + i));
  // The cleared number is itself invalid, so at address 77 this also shows that the eight bytes
  // did not become a number by another way.
  EXPECT_EQ(IsValidESerNum(eser), c.written);
  // One write command for each of the eight bytes.
  EXPECT_EQ(TuoCount(block->Taken(), 101), c.written ? 8u : 0u);
  if (c.written) {
    EXPECT_EQ(TestOpros, 1);  // the write leaves one attempt for every window
    // The expected text is built from the bytes now in the block, so the window must show the
    // number that was really stored. The flag asks for the form with dashes.
    EXPECT_EQ(tuo->eser_text(), " " + devkit::ESerNumHexText(eser, true));
  } else {
    EXPECT_EQ(tuo->date_text(), "Не задана");
    EXPECT_EQ(tuo->eser_text(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Addresses, TuoESer, ::testing::Values(ESerCase{255, true}, ESerCase{77, false}));

// Command 200 sets the input count (at most 8) and which frames and relay
// buttons show.
struct CountCase {
  // The first two fields are the block's raw answer; the other three are what the core must make
  // of it.
  uint8_t inputs;
  uint8_t relays;
  int count;
  int visible_inputs;
  int visible_relays;
};
class TuoCounts : public Tuo, public ::testing::WithParamInterface<CountCase> {};

TEST_P(TuoCounts, FollowCommand200) {
  const CountCase c = GetParam();
  auto state = sim::TuoBlock(kTuo);
  // The answer to command 200 is two bytes, inputs first and relays second. It must be set before
  // opening, because the checks below follow directly on Open.
  state->answers[200] = {c.inputs, c.relays};
  Place(kTuo, state);
  auto tuo = Core(kTuo);
  tuo->Open();
  EXPECT_EQ(tuo->input_count(), c.count);
  EXPECT_EQ(std::count(tuo->input_visible().begin(), tuo->input_visible().end(), true), c.visible_inputs);
  EXPECT_EQ(std::count(tuo->relay_visible().begin(), tuo->relay_visible().end(), true), c.visible_relays);
  // Drops the requests of the opening, so that the log holds the two cycles alone.
  block->ClearTaken();
  tuo->Tick();
  tuo->Tick();
  std::vector<uint8_t> inputs_read;
  for (auto [command, data] : block->Taken())
    if (command == 4) inputs_read.push_back(data);
  // Each cycle reads one input and moves the turn on, so two cycles ask for 0 and then 1. With a
  // count of 0 the turn cannot move on, yet input 0 is still asked in both cycles.
  const std::vector<uint8_t> expected = c.count >= 2 ? std::vector<uint8_t>{0, 1} : std::vector<uint8_t>{0, 0};
  EXPECT_EQ(inputs_read, expected);
}

// Twelve inputs are cut to 8. An answer of no inputs hides every frame but leaves its two relay
// buttons, so the two counts act independently.
INSTANTIATE_TEST_SUITE_P(Answers, TuoCounts,
                         ::testing::Values(CountCase{12, 8, 8, 8, 8}, CountCase{0, 2, 0, 0, 2},
                                           CountCase{4, 3, 4, 4, 3}));

TEST_F(Tuo, ACycleShowsVoltagesAndTheInputOfItsTurn) {
  Place(kTuo, sim::TuoBlock(kTuo));
  auto tuo = Core(kTuo);
  tuo->Open();
  tuo->Tick();
  EXPECT_FALSE(tuo->temperature_visible());  // ID 46 has no sensor
  // The fraction is dropped, not rounded: 25.8 shows as 25. The input voltage below is rounded
  // instead, 0.157 to 0.16.
  EXPECT_EQ(tuo->line_voltage_text(), "ULINE= 25 В");  // 188 x 129 / 940 = 25.8
  EXPECT_EQ(tuo->mains_voltage_text(), "Uсети= 220 В");
  EXPECT_EQ(tuo->value_texts()[0], "10");
  EXPECT_EQ(tuo->voltage_texts()[0], "0.16 B");  // 10 x 4 / 255
  // The turn has moved on already, so the second cycle fills the text of input 1.
  EXPECT_EQ(tuo->input_index(), 1);
  tuo->Tick();
  EXPECT_EQ(tuo->value_texts()[1], "20");
  EXPECT_EQ(tuo->errors(), 0u);
  EXPECT_EQ(tuo->quality(), 100);
  EXPECT_EQ(tuo->status_text().rfind("Обменов: ", 0), 0u);
  // Only the fixed parts of the status are compared, since the exchange count and the polling time
  // vary.
  EXPECT_NE(tuo->status_text().find(", Ошибок: 0, Время опроса: "), std::string::npos);
}

TEST_F(Tuo, TheMainsVariantEstimatesTheInputVoltage) {
  // 0x0070 is 112, one above the 111 of the power-supply test below. Both pass 44 before it, so
  // this last argument alone chooses between the two sets of texts.
  Place(kTuo, sim::TuoBlock(kTuo, 44, 0x0070));
  auto tuo = Core(kTuo);
  tuo->Open();
  tuo->Tick();
  EXPECT_TRUE(tuo->temperature_visible());
  EXPECT_EQ(tuo->temperature_text(), "T= 23 °C");
  EXPECT_EQ(tuo->line_voltage_text(), "ULINE= 23 В");   // 188 x 91 / 730 = 23.4
  EXPECT_EQ(tuo->mains_voltage_text(), "Uсети= 217 В");  // 220 x 75 / 76 = 217.1
  EXPECT_EQ(tuo->voltage_texts()[0], "~ 110 [В]");
}

TEST_F(Tuo, ThePowerSupplyVariantShowsItsFixedTextsAndTheWaterLevel) {
  Place(kTuo, sim::TuoBlock(kTuo, 44, 111));
  auto master = std::make_shared<sim::BlockState>();
  // The water level comes from a second device at address 0, not from the block under test. Its
  // answer to command 10 with data 16 carries the 77 that the texts show after "W=".
  master->answers_by_data[{10, 16}] = {0, 77};
  site.line.SetDevice(0, sim::BlockDevice(master));
  auto tuo = Core(kTuo);
  tuo->Open();
  block->ClearTaken();
  tuo->Tick();
  EXPECT_EQ(tuo->voltage_texts()[0], "Закоротка в УЛЗ-РУФ47");
  EXPECT_EQ(tuo->voltage_texts()[7], "Вход ~220В");
  EXPECT_EQ(tuo->line_voltage_text(), "не поддерживается");
  EXPECT_EQ(tuo->mains_voltage_text(), "не поддерживается");
  EXPECT_EQ(tuo->temperature_text(), "T= 23 °C");
  EXPECT_EQ(tuo->value_texts()[4], ">150 W=77");
  EXPECT_EQ(tuo->value_texts()[6], ">60  W=77");
  EXPECT_EQ(TuoCount(block->Taken(), 4), 0u);  // no input of its turn
  // One request in the cycle serves both texts with the level, and opening the window sends the
  // device none.
  EXPECT_EQ(master->Taken(), (Taken{{10, 16}}));
  // With the device gone the next cycle must replace the old level, not leave 77 standing as if it
  // were current.
  site.line.RemoveDevice(0);
  tuo->Tick();
  EXPECT_EQ(tuo->value_texts()[4], "XXX");
}

TEST_F(Tuo, ARelayClickSendsTheMaskOfTheRelaysOff) {
  Place(kTuo, sim::TuoBlock(kTuo));
  auto tuo = Core(kTuo);
  tuo->Open();
  const uint32_t exchanges = tuo->exchanges();
  block->ClearTaken();
  // The click flips one bit of the byte just read: 0xFE with bit 2 cleared is 0xFA. Reading first
  // keeps the other relays as the block has them.
  tuo->ClickRelay(2);  // "Реле 3": relays 1 and 3 on, over the relays read just before
  EXPECT_EQ(block->Taken(), (Taken{{2, 0}, {3, 0xFA}}));
  EXPECT_EQ(block->Memory(200), 0xFA);
  // Bit 0 is set again, 0xFA to 0xFB, while relay 3 stays on.
  tuo->ClickRelay(0);  // relay 1 off
  EXPECT_EQ(block->Memory(200), 0xFB);
  EXPECT_EQ(tuo->exchanges(), exchanges);  // uncounted
}

struct SerialCase {
  const char* text;
  lines::TuoTest::SerialWrite result;
  std::vector<uint8_t> memory;  // 32..35 afterwards
};
class TuoSerial : public Tuo, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(TuoSerial, WritesOnlyAValidNumber) {
  const SerialCase& c = GetParam();
  auto state = sim::TuoBlock(kTuo);
  // Four bytes of 0xFF stand for a number not yet set, which gives the "Не задан" text below.
  for (int i = 32; i < 36; ++i) state->memory[i] = 0xFF;
  Place(kTuo, state);
  auto tuo = Core(kTuo);
  tuo->Open();
  EXPECT_EQ(tuo->serial_text(), "Не задан");
  block->ClearTaken();
  EXPECT_EQ(tuo->WriteSerialNumber(c.text), c.result);
  std::vector<uint8_t> memory;
  for (int i = 32; i < 36; ++i) memory.push_back(block->Memory(static_cast<uint8_t>(i)));
  EXPECT_EQ(memory, c.memory);
  if (c.result == lines::TuoTest::SerialWrite::kWritten) EXPECT_EQ(tuo->serial_text(), c.text);
  // A bad text is refused before the line is used, so the block sees no command at all.
  if (c.result == lines::TuoTest::SerialWrite::kBadNumber) EXPECT_TRUE(block->Taken().empty());
}

// The valid number puts 9 in byte 32 and 16 in byte 33, and 9 + 16 + 0 + 231 = 256, so the four
// bytes add up to zero in eight bits. The two out-of-range cases are 256 + 9 and 65536 + 16: cut
// to one and two bytes, each would pass for 09-0016.
INSTANTIATE_TEST_SUITE_P(
    Texts, TuoSerial,
    ::testing::Values(SerialCase{"09-0016", lines::TuoTest::SerialWrite::kWritten, {9, 16, 0, 231}},
                      SerialCase{"00-0000", lines::TuoTest::SerialWrite::kBadNumber, {0xFF, 0xFF, 0xFF, 0xFF}},
                      SerialCase{"bad", lines::TuoTest::SerialWrite::kBadNumber, {0xFF, 0xFF, 0xFF, 0xFF}},
                      // A typed part that is no whole number in its range
                      // is refused, never written as its leading digits or
                      // its low byte.
                      SerialCase{"9x-0016", lines::TuoTest::SerialWrite::kBadNumber, {0xFF, 0xFF, 0xFF, 0xFF}},
                      SerialCase{"09-16x", lines::TuoTest::SerialWrite::kBadNumber, {0xFF, 0xFF, 0xFF, 0xFF}},
                      SerialCase{"265-0016", lines::TuoTest::SerialWrite::kBadNumber, {0xFF, 0xFF, 0xFF, 0xFF}},
                      SerialCase{"09-65552", lines::TuoTest::SerialWrite::kBadNumber, {0xFF, 0xFF, 0xFF, 0xFF}}));

TEST_F(Tuo, ASerialWriteToASilentBlockFails) {
  Place(kTuo, sim::TuoBlock(kTuo));
  auto tuo = Core(kTuo);
  tuo->Open();
  // Silenced only after opening, so the window already shows a number, and a failed write must
  // leave that text alone.
  block->SetFault(sim::BlockState::Fault::kSilent);
  EXPECT_EQ(tuo->WriteSerialNumber("09-0017"), lines::TuoTest::SerialWrite::kFailed);
  EXPECT_EQ(tuo->serial_text(), "09-0016");
}

TEST_F(Tuo, CyclesCloserThanTheSpacingDoNothing) {
  Place(kTuo, sim::TuoBlock(kTuo));
  lines::TuoTest tuo(kTuo);
  tuo.Open();
  // The first cycle must run whatever earlier tests left behind, since it sets the moment from
  // which the spacing is measured. A minute's spacing then surely covers the next call.
  tuo.spacing_ms = 0;
  tuo.Tick();
  tuo.spacing_ms = 60000;
  block->ClearTaken();
  const uint32_t exchanges = tuo.exchanges();
  tuo.Tick();
  EXPECT_TRUE(block->Taken().empty());
  EXPECT_EQ(tuo.exchanges(), exchanges);
}

TEST(TuoQuality, CountsRoundUpFrom99) {
  EXPECT_EQ(lines::TuoTest::Quality(100, 1), 100);
  EXPECT_EQ(lines::TuoTest::Quality(98, 2), 98);
  // With nothing counted the result is 0, where a plain percentage would divide by zero.
  EXPECT_EQ(lines::TuoTest::Quality(0, 0), 0);
  EXPECT_EQ(lines::TuoTest::Quality(0, 5), 0);
}

TEST_F(Tuo, ASilentBlockIsPolledAllTheSame) {
  auto state = sim::TuoBlock(kTuo);
  // Set before the core opens, so even the first request gets no answer.
  state->fault = sim::BlockState::Fault::kSilent;
  Place(kTuo, state);
  auto tuo = Core(kTuo);
  EXPECT_EQ(tuo->Open(), "ТУО без ID");
  // Without an answer to command 200 the third relay button is hidden while the second stays.
  EXPECT_TRUE(tuo->relay_visible()[1]);
  EXPECT_FALSE(tuo->relay_visible()[2]);
  EXPECT_EQ(tuo->serial_text(), "Не удалось прочитать...");
  EXPECT_EQ(tuo->date_text(), "Не задана");
  EXPECT_EQ(TuoCount(block->Taken(), 101), 0u);
  const uint32_t errors = tuo->errors();
  tuo->Tick();
  EXPECT_GT(tuo->errors(), errors);
  EXPECT_EQ(tuo->quality(), 0);
  EXPECT_FALSE(tuo->line_voltage_visible());  // no ID: no voltage asked
  // The block comes back: the next cycle reads it.
  block->SetFault(sim::BlockState::Fault::kNone);
  // The block's return needs no reopening of the window.
  tuo->Tick();
  EXPECT_TRUE(tuo->input_on()[0]);
}

TEST_F(Tuo, GarbledAnswersKeepEveryTextInItsForm) {
  auto state = sim::TuoBlock(kTuo);
  Place(kTuo, state);
  auto tuo = Core(kTuo);
  tuo->Open();
  block->SetFault(sim::BlockState::Fault::kBadValues);
  // Forty cycles are enough for five turns of eight inputs, so bad values meet each input more
  // than once.
  for (int i = 0; i < 40; ++i) {
    tuo->Tick();
    EXPECT_EQ(tuo->line_voltage_text().rfind("ULINE= ", 0), 0u) << tuo->line_voltage_text();
    // An empty text is accepted, because a cycle fills only the input of its turn.
    for (const std::string& text : tuo->voltage_texts())
      EXPECT_TRUE(text.empty() || text.find(" B") != std::string::npos) << text;
  }
  // The index selects one of eight inputs, so garbled data must never push it past 7.
  EXPECT_LT(tuo->input_index(), 8);
}

}  // namespace
