// The ЗОД emergency-call block window's core against a simulated block and
// controller: the opening's reads, the picks sent at the next poll with the
// read-back, the voltage and current texts and colours, the waiting key,
// the microphone test and a silent or garbled block.

#include "lines/zod_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "block_window_fixture.h"
#include "sim/zod_blocks_sim.h"

namespace {

// Exercises the core without a window. Open reads identity and settings, the Choose methods record
// picks, and Tick sends them, reads them back and refreshes the lamps, voltages and current. Tests
// change the shared model or the block's memory cells between those calls, then check both the
// texts shown and the commands the block received. The static text, colour and threshold functions
// are checked separately with raw values and need no line.
constexpr uint8_t kZod = 40;

using lines::Colour;
using lines::ZodTest;

// Gives each test a fresh block at address 40 and a controller at line address 0. The model is
// shared with the simulated block, so a change made by a test shows up in later answers.
class Zod : public blocktest::BlockCore {
 protected:
  void SetUp() override {
    model = std::make_shared<sim::ZodModel>();
    Place(kZod, sim::ZodBlock(kZod, model));
    power = sim::ControllerPower(200, 0xF000);
    site.line.SetDevice(0, sim::BlockDevice(power));
  }
  template <typename F>
  void Change(F f) {
    // The model is changed under the block's mutex, so the change cannot interleave with code that
    // holds the same lock.
    std::lock_guard<std::mutex> lock(block->mutex);
    f(*model);
  }
  // The commands the block took since `from` (command, data).
  std::vector<std::pair<uint8_t, uint8_t>> TakenSince(size_t from) {
    auto all = block->Taken();
    // The clamp keeps the start iterator inside the list even if the list was cleared after `from`
    // was taken; the result is then empty or shorter rather than out of range.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }

  std::shared_ptr<sim::ZodModel> model;
  std::shared_ptr<sim::BlockState> power;
};

TEST_F(Zod, OpeningReadsIdentitySettingsAndVideoPower) {
  ZodTest zod(kZod);
  const std::string caption = zod.Open();
  // rfind with position 0 is a starts-with check; what follows the bracket is left open.
  EXPECT_EQ(caption.rfind("ЗОД ADR=40 ID=118 VER=259 [", 0), 0u) << caption;
  EXPECT_TRUE(zod.extended());
  EXPECT_TRUE(zod.modes_enabled());
  EXPECT_TRUE(zod.sensitivity_enabled());
  EXPECT_EQ(zod.sensitivity_item(), 1);  // code 7 with its complement 0xF8
  EXPECT_FALSE(zod.sensitivity_starred());
  EXPECT_EQ(zod.volume_item(), 1);
  EXPECT_TRUE(zod.video_visible());
  EXPECT_EQ(zod.video_item(), 2);
  EXPECT_FALSE(zod.sensitivity_marked() || zod.volume_marked());
}

TEST_F(Zod, DamagedCopiesAndLoudVolumeAreStarred) {
  block->SetMemory(10, 7);
  // The second cell should hold the complement of 7, which is 0xF8. With 7 in both cells the item
  // for code 7 is still shown, but starred.
  block->SetMemory(11, 7);
  block->SetMemory(9, 5);
  ZodTest zod(kZod);
  zod.Open();
  EXPECT_EQ(zod.sensitivity_item(), 1);
  EXPECT_TRUE(zod.sensitivity_starred());
  EXPECT_EQ(zod.volume_item(), 2);
  EXPECT_TRUE(zod.volume_starred());
}

TEST_F(Zod, OtherModelsShowTheCodeAndAnOldVersionDisablesTheModes) {
  block->id = 117;
  // 0x0102 is 258, one below the 259 in the default block's caption. Identity, version and
  // capability are set before Open because the checks right after it already depend on them.
  block->version = 0x0102;
  block->SetMemory(10, 2);
  block->SetMemory(11, 0xFD);
  Change([](sim::ZodModel& m) { m.capability = 10; });
  ZodTest zod(kZod);
  zod.Open();
  EXPECT_FALSE(zod.extended());
  EXPECT_FALSE(zod.modes_enabled());
  EXPECT_EQ(zod.sensitivity_item(), 2);
  EXPECT_FALSE(zod.video_visible());
  // Whatever is picked, these models get code 3.
  zod.ChooseSensitivity(0);
  zod.Tick();
  EXPECT_EQ(block->Memory(10), 3);
  EXPECT_EQ(zod.sensitivity_item(), 2);  // 3 AND 3 has no item: the last
  zod.Tick();
  EXPECT_FALSE(zod.keys_visible());
}

TEST_F(Zod, PicksGoAtTheNextPollAndAreReadBack) {
  ZodTest zod(kZod);
  zod.Open();
  zod.ChooseSensitivity(2);
  zod.ChooseVolume(3);
  zod.ChooseVideo(0);
  zod.ChooseRelay(1);
  zod.ChooseMode(2);  // "Управление дверью"
  EXPECT_EQ(block->Memory(16), 0xFF);  // nothing before the poll
  EXPECT_EQ(block->Memory(10), 7);
  zod.Tick();
  EXPECT_EQ(block->Memory(10), 9);
  // Item 2 stands for code 9 on this model, and the second cell gets its complement: 0xFF - 9 =
  // 0xF6.
  EXPECT_EQ(block->Memory(11), 0xF6);
  EXPECT_EQ(zod.sensitivity_item(), 2);
  EXPECT_EQ(block->Memory(9), 3);
  EXPECT_EQ(zod.volume_item(), 3);
  EXPECT_EQ(block->Memory(15), 0);
  EXPECT_EQ(model->relay, 1);
  // The mode cell does not hold the item's index: item 2 is stored as 1 and item 0 as 0xFF.
  EXPECT_EQ(block->Memory(16), 1);
  // A mark left over here would mean that a pick is still pending after the poll that wrote it.
  EXPECT_FALSE(zod.sensitivity_marked() || zod.volume_marked() || zod.video_marked() || zod.relay_marked() ||
               zod.mode_marked());
  zod.ChooseMode(0);  // "Охранный шлейф"
  zod.Tick();
  // The cell held 1 after the previous poll, so 0xFF here proves a new write and not the initial
  // value.
  EXPECT_EQ(block->Memory(16), 0xFF);
  // A cycle without picks writes nothing.
  const size_t before = block->Taken().size();
  zod.Tick();
  for (auto [command, data] : TakenSince(before)) {
    EXPECT_NE(command, 245);
    EXPECT_NE(command, 5);
    EXPECT_NE(command, 101);
    EXPECT_NE(command, 17);
    EXPECT_NE(command, 18);
  }
  EXPECT_EQ(zod.frame().errors(), 0u);
  // Three Tick calls give three exchanges: a whole poll counts as one, and Open adds none.
  EXPECT_EQ(zod.status_text().rfind("Обменов: 3, Ошибок: 0, Время опроса: ", 0), 0u);
  EXPECT_NE(zod.status_text().find(" мс Качество=100"), std::string::npos);
}

TEST_F(Zod, StateLampsVoltagesAndCurrent) {
  // 0x41 is 0x40 + 0x01, so the call lamp and the first guard lamp turn red while the other two
  // checked stay lime.
  Change([](sim::ZodModel& m) { m.state = 0x41; });  // guard 1, call button (bit 6)
  ZodTest zod(kZod);
  zod.Open();
  zod.Tick();
  EXPECT_EQ(zod.lamps()[ZodTest::kGuard1], Colour::kRed);
  EXPECT_EQ(zod.lamps()[ZodTest::kGuard2], Colour::kLime);
  EXPECT_EQ(zod.lamps()[ZodTest::kCall], Colour::kRed);
  EXPECT_EQ(zod.lamps()[ZodTest::kGuardLed], Colour::kLime);
  EXPECT_EQ(zod.voltage_text(), "U= 16.4 В");
  EXPECT_EQ(zod.voltage_colour(), Colour::kLime);
  EXPECT_EQ(zod.controller_voltage_text(), "24.1 В");
  EXPECT_EQ(zod.current_text(), "312 mA");
  EXPECT_EQ(zod.current_colour(), Colour::kRed);
  EXPECT_TRUE(zod.keys_visible());

  // The controller's readings failing count no failure.
  site.line.RemoveDevice(0);
  zod.Tick();
  EXPECT_EQ(zod.controller_voltage_text(), "XX");
  EXPECT_EQ(zod.current_text(), "I = XX");
  EXPECT_EQ(zod.current_colour(), Colour::kGrey);
  EXPECT_EQ(zod.frame().errors(), 0u);
}

struct VoltageCase {
  uint8_t count;
  const char* text;
  Colour colour;
};

TEST(ZodTexts, BlockVoltage) {
  // One count for each colour: the change from red to yellow lies between 70 and 75, and from
  // yellow to lime between 75 and 116.
  for (const VoltageCase& c : {VoltageCase{116, "U= 16.4 В", Colour::kLime}, VoltageCase{75, "U= 10.2 В", Colour::kYellow},
                               VoltageCase{70, "U= 9.4 В", Colour::kRed}}) {
    EXPECT_EQ(ZodTest::BlockVoltageText(c.count), c.text);
    EXPECT_EQ(ZodTest::BlockVoltageColour(c.count), c.colour) << int(c.count);
  }
}

struct CurrentCase {
  uint16_t count;
  const char* text;
  Colour colour;
};

TEST(ZodTexts, ControllerCurrent) {
  // The count falls as the current rises. The expected texts fit (65536 - count) * 5000 / 65536
  // with the fraction dropped: 0xF000 leaves 4096, which gives 312.5 and shows 312; 0xFF00 leaves
  // 256 and shows 19. A count of 0 is full scale, 5000 mA, and not zero current. Readings of 0 and
  // 1 mA are yellow, not lime.
  for (const CurrentCase& c : {CurrentCase{0xF000, "312 mA", Colour::kRed}, CurrentCase{0xFF00, "19 mA", Colour::kLime},
                               CurrentCase{0xFFF0, "1 mA", Colour::kYellow}, CurrentCase{0xFFFF, "0 mA", Colour::kYellow},
                               CurrentCase{0x0000, "5000 mA", Colour::kRed}}) {
    EXPECT_EQ(ZodTest::CurrentText(c.count), c.text);
    EXPECT_EQ(ZodTest::CurrentColour(c.count), c.colour) << c.count;
  }
}

TEST(ZodTexts, MicrophoneLevels) {
  // 50 is the lowest good signal level.
  EXPECT_EQ(ZodTest::SignalColour(49), Colour::kRed);
  EXPECT_EQ(ZodTest::SignalColour(50), Colour::kButtonFace);
  // Good noise runs from 10 to 25 inclusive, so 9 and 26 are the nearest bad levels, and 0 and 255
  // are the ends of the byte.
  for (uint8_t level : {9, 26, 0, 255}) EXPECT_EQ(ZodTest::NoiseColour(level), Colour::kRed) << int(level);
  for (uint8_t level : {10, 25}) EXPECT_EQ(ZodTest::NoiseColour(level), Colour::kButtonFace) << int(level);
  EXPECT_EQ(ZodTest::ThresholdCode(118, 0), 3);
  EXPECT_EQ(ZodTest::ThresholdCode(118, 1), 7);
  EXPECT_EQ(ZodTest::ThresholdCode(118, 2), 9);
  // On model 117 the third item gives 3, not 9, so the code depends on the model as well as on the
  // item.
  EXPECT_EQ(ZodTest::ThresholdCode(117, 2), 3);
}

TEST_F(Zod, AWaitingKeyIsReadShownAndAcknowledged) {
  Change([](sim::ZodModel& m) {
    m.key_waiting = true;
    m.key = {0x01, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
  });
  ZodTest zod(kZod);
  // A fixed clock makes the key's time independent of when the test runs.
  zod.now = [] { return std::time_t{1715950000}; };
  zod.Open();
  zod.Tick();
  // The bytes are shown in reverse order: the last, DE, comes first, then the six middle ones from
  // BC down to 12, then the first, 01.
  EXPECT_EQ(zod.key_text(), "Cчитан ключ DE-BC9A78563412-01");
  EXPECT_EQ(zod.key_time_text().rfind("время :", 0), 0u);
  EXPECT_FALSE(model->key_waiting);
  const auto taken = block->Taken();
  // The explicit uint8_t arguments give the pair the same type as the list's elements.
  EXPECT_NE(std::find(taken.begin(), taken.end(), std::make_pair<uint8_t, uint8_t>(19, 0)), taken.end());
}

TEST_F(Zod, MicrophoneTestShowsSignalAndNoise) {
  int waited = 0;
  ZodTest zod(kZod);
  // Adds up the requested pauses instead of sleeping, so the test runs at once and can still check
  // that one run asks for 1200 ms.
  zod.wait = [&](int ms) { waited += ms; };
  zod.Open();
  Change([](sim::ZodModel& m) {
    // 49 and 26 each lie one step outside the good range; the second run uses 50 and 10, which lie
    // just inside it.
    m.signal = 49;
    m.noise = 26;
  });
  zod.RunMicrophoneTest();
  EXPECT_EQ(waited, 1200);
  EXPECT_EQ(zod.signal_text(), "49");
  EXPECT_EQ(zod.signal_bar(), 49);
  EXPECT_EQ(zod.signal_colour(), Colour::kRed);
  EXPECT_EQ(zod.noise_text(), "26");
  EXPECT_EQ(zod.noise_colour(), Colour::kRed);
  Change([](sim::ZodModel& m) {
    m.signal = 50;
    m.noise = 10;
  });
  zod.RunMicrophoneTest();
  EXPECT_EQ(zod.signal_colour(), Colour::kButtonFace);
  EXPECT_EQ(zod.noise_colour(), Colour::kButtonFace);

  block->SetFault(sim::BlockState::Fault::kSilent);
  // The previous run left good values, so this also shows that a failed run replaces them and
  // empties both bars.
  zod.RunMicrophoneTest();
  EXPECT_EQ(zod.signal_text(), "Error");
  EXPECT_EQ(zod.noise_text(), "Error");
  EXPECT_EQ(zod.signal_colour(), Colour::kYellow);
  EXPECT_EQ(zod.signal_bar(), 0);
  EXPECT_EQ(zod.noise_bar(), 0);
}

TEST_F(Zod, PhraseIsCommandThreeWithFour) {
  ZodTest zod(kZod);
  zod.Open();
  // Drops the commands sent by Open, so the comparison below can demand exactly one command.
  block->ClearTaken();
  zod.PlayWaitPhrase();
  EXPECT_EQ(block->Taken(), (std::vector<std::pair<uint8_t, uint8_t>>{{3, 4}}));
}

TEST_F(Zod, SilentBlockGreysOutAndCountsEveryCycle) {
  // The block is silent before Open, so the core gets no identity and the caption stays empty.
  block->SetFault(sim::BlockState::Fault::kSilent);
  ZodTest zod(kZod);
  EXPECT_EQ(zod.Open(), "");
  zod.Tick();
  zod.Tick();
  EXPECT_EQ(zod.voltage_text(), "---");
  EXPECT_EQ(zod.voltage_colour(), Colour::kGrey);
  for (Colour c : zod.lamps()) EXPECT_EQ(c, Colour::kGrey);
  EXPECT_EQ(zod.frame().exchanges(), 2u);
  // Two polls give two errors: a silent poll counts one failure, however many reads it would have
  // made.
  EXPECT_EQ(zod.frame().errors(), 2u);
  EXPECT_EQ(zod.quality(), 0u);
  EXPECT_EQ(zod.frame().hint(), "Ошибка чтения ID датчика (ком.255)");
  // The controller still answers.
  EXPECT_EQ(zod.current_text(), "312 mA");
}

TEST_F(Zod, GarbledAnswersNeverWriteAndKeepTextsWhole) {
  ZodTest zod(kZod);
  zod.Open();
  // The fault starts after a good Open, so the core holds valid settings and no picks when the
  // garbled answers arrive.
  block->SetFault(sim::BlockState::Fault::kBadValues);
  const size_t before = block->Taken().size();
  for (int i = 0; i < 20; ++i) zod.Tick();
  // A garbled read-back must not be mistaken for a pick that has to be sent.
  for (auto [command, data] : TakenSince(before)) {
    EXPECT_NE(command, 101);
    EXPECT_NE(command, 245);
    EXPECT_NE(command, 5);
  }
  // The number itself depends on the garbled byte, so just the prefix is checked.
  EXPECT_EQ(zod.voltage_text().rfind("U= ", 0), 0u);
  EXPECT_LE(zod.quality(), 100u);
}

}  // namespace
