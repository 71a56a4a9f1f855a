// The line-block window frame over the УО window's core, against a
// simulated block: caption and status line after ticks, the link lamp, a
// silenced block, the retry question, the serial-number block and the
// memory bytes.

#include "lines/uo_test.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devkit/eser_num.h"
#include "block_window_fixture.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "sim/line_blocks_sim.h"
#include "site/controller_identity.h"
#include "support/ask_flag.h"

namespace {

// Serves both as the block's address on the simulated line and as the address handed to the core,
// so the two always agree.
constexpr uint8_t kUo = 7;

// The search accepts a match anywhere in the text, so a pattern that must cover the whole status
// line needs its own ^ and $.
bool Matches(const std::string& text, const char* pattern) {
  return QRegularExpression(QString::fromUtf8(pattern)).match(QString::fromStdString(text)).hasMatch();
}

// A simulated УО block is placed before each test; the tests then steer it through `block`
// (faults, unanswered commands, memory cells) and look at the core's outputs.
class Frame : public blocktest::BlockCore {
 protected:
  // Version 0x0203 is 2 * 256 + 3 = 515, the VER=515 the caption test expects.
  void SetUp() override { Place(kUo, sim::UoBlock(kUo, 0x0203)); }
  // Takes the model name from the same lookup with the block's own id and version, so the caption
  // test does not depend on the wording of a particular model name.
  std::string Model() {
    SRufDevice d;
    d.id = block->id;
    d.address = kUo;
    d.version = block->version;
    return GetDeviceModelName(d);
  }
};

TEST_F(Frame, ThreeTicksGiveCaptionStatusLineAndBlinkingLamp) {
  {
    // The core lives in an inner scope because closing it is part of the test: the retry question
    // is 0 while it exists and must be 1 again after its destructor.
    lines::UoTest uo(kUo);
    EXPECT_EQ(AskOnRetryExhausted, 0);
    EXPECT_EQ(uo.Open(), "УО ADR=7 ID=150 VER=515 [" + Model() + "]");
    // The lamp starts on lime and changes with each good tick, so the third tick ends on the same
    // colour as the first.
    const lines::Colour lamp[3] = {lines::Colour::kLime, lines::Colour::kYellow, lines::Colour::kLime};
    for (int i = 0; i < 3; ++i) {
      uo.Tick();
      EXPECT_EQ(uo.frame().lamp_colour(), lamp[i]) << "tick " << i;
      EXPECT_EQ(uo.frame().lamp_hint(), "связи по РУФ-47 в норме");
    }
    // The poll time differs from run to run, so the pattern asks for digits there and fixes
    // everything else.
    EXPECT_TRUE(Matches(uo.frame().status_text(), "^Обменов: 3, Ошибок: 0, Время опроса: \\d+ мс$"))
        << uo.frame().status_text();
    EXPECT_TRUE(uo.frame().hint().empty());
    // Electrodes 1 and 2 wet (blink set on the third tick), level 1, 21 °C.
    EXPECT_EQ(uo.electrodes()[0], lines::Colour::kAqua);
    // Indexes are zero-based: electrodes 1 and 2 are entries 0 and 1, so entry 2 is the first dry
    // one.
    EXPECT_EQ(uo.electrodes()[2], lines::Colour::kActiveBorder);
    EXPECT_EQ(uo.rods()[6], lines::Colour::kAqua);
    EXPECT_EQ(uo.levels()[1], lines::Colour::kAqua);
    EXPECT_EQ(uo.levels()[0], lines::Colour::kActiveBorder);
    EXPECT_EQ(uo.temperature_text(), "Т=21");
    EXPECT_EQ(uo.temperature_colour(), lines::Colour::kLime);
    // Erased memory: the serial-number block reads "not set".
    EXPECT_EQ(uo.frame().serial_date_text(), "Дата производства контроллера: НЕ УКАЗАНА");
    EXPECT_EQ(uo.frame().serial_text(), "НЕ УКАЗАН");
  }
  EXPECT_EQ(AskOnRetryExhausted, 1) << "closing gives the retry question back";
}

TEST_F(Frame, SilencedBlockCountsOneErrorPerTickWithoutAQuestion) {
  lines::UoTest uo(kUo);
  // A bare "УО" is the caption a failed identity leaves, so this stops the test if the opening did
  // not reach the block.
  ASSERT_NE(uo.Open(), "УО");
  // One good tick before the silence is why the totals below are 4 exchanges but 3 errors.
  uo.Tick();
  block->SetFault(sim::BlockState::Fault::kSilent);
  for (int i = 0; i < 3; ++i) {
    uo.Tick();
    EXPECT_EQ(uo.frame().errors(), static_cast<uint32_t>(i + 1));
    EXPECT_EQ(uo.frame().lamp_hint(), "Нет связи по РУФ-47");
    // Lamp and electrodes flash in opposite phase: with the blink set the lamp is red and the
    // electrodes yellow, with it clear the other way round.
    EXPECT_EQ(uo.frame().lamp_colour(), uo.frame().blink() ? lines::Colour::kRed : lines::Colour::kYellow);
    for (lines::Colour c : uo.electrodes())
      EXPECT_EQ(c, uo.frame().blink() ? lines::Colour::kYellow : lines::Colour::kRed);
  }
  // With the whole block silent the hint names command 2; command 1 is named further down, where
  // it alone goes unanswered.
  EXPECT_EQ(uo.frame().hint(), "Ошибка (ком.2)");
  EXPECT_TRUE(Matches(uo.frame().status_text(), "^Обменов: 4, Ошибок: 3, Время опроса: \\d+ мс$"));
  // Back to good ticks: the hint keeps the old failure.
  block->SetFault(sim::BlockState::Fault::kNone);
  // A good tick restores the lamp hint at once but neither lowers the error count nor clears the
  // failure hint.
  uo.Tick();
  EXPECT_EQ(uo.frame().errors(), 3u);
  EXPECT_EQ(uo.frame().hint(), "Ошибка (ком.2)");
  EXPECT_EQ(uo.frame().lamp_hint(), "связи по РУФ-47 в норме");
  // Command 1 failing alone names itself.
  block->unanswered.insert(1);
  uo.Tick();
  EXPECT_EQ(uo.frame().hint(), "Ошибка (ком.1)");
  EXPECT_EQ(uo.frame().errors(), 4u);
}

TEST_F(Frame, FailedIdentityKeepsTheDesignCaptionAndFailsTheFirstTick) {
  block->SetFault(sim::BlockState::Fault::kSilent);
  // Starts with the retry question already off. The core must put back the value it found, not a
  // fixed 1, and the last check relies on that.
  testsupport::AskFlag cleared{0};
  {
    lines::UoTest uo(kUo);
    EXPECT_EQ(uo.Open(), "УО");
    EXPECT_EQ(uo.frame().hint(), "Ошибка чтения ID датчика (ком.255)");
    // The block answers again before the first tick, so the one error counted below can come only
    // from the failed opening.
    block->SetFault(sim::BlockState::Fault::kNone);
    uo.Tick();
    EXPECT_EQ(uo.frame().errors(), 1u) << "the flag of the opening is cleared only at the end of the first tick";
    // The second tick starts with the flag cleared and adds no error, yet the hint of the failed
    // opening stays.
    uo.Tick();
    EXPECT_EQ(uo.frame().errors(), 1u);
    EXPECT_EQ(uo.frame().hint(), "Ошибка чтения ID датчика (ком.255)");
    // Identity attempts are TestOpros x 10.
    size_t identity_reads = 0;
    // The count runs over the opening and both ticks, so the ten attempts also show that the ticks
    // do not read the identity again.
    for (auto [command, data] : block->Taken()) identity_reads += command == 255;
    EXPECT_EQ(identity_reads, 10u);
  }
  EXPECT_EQ(AskOnRetryExhausted, 0) << "a cleared question stays cleared";
}

TEST_F(Frame, SerialNumberBlockReadOnceAndWrittenByDoubleClick) {
  const uint8_t number[8] = {0xC8, 0x1E, 0x14, 0x0A, 0x0E, 0x03, 0x7D, 0x35};
  for (int i = 0; i < 8; ++i) block->SetMemory(static_cast<uint8_t>(24 + i), number[i]);
  // Refusing command 100 blocks the memory cells but leaves the poll commands working, so the tick
  // is good while the number stays unread.
  block->unanswered.insert(100);  // the first ticks cannot read it
  lines::UoTest uo(kUo);
  uo.Open();
  uo.Tick();
  EXPECT_FALSE(uo.frame().serial_read());
  EXPECT_EQ(uo.frame().errors(), 0u) << "the serial-number block is no poll step";
  block->unanswered.erase(100);
  block->ClearTaken();
  // The read is tried again on a later tick, so a number missed at first appears without reopening
  // the window.
  uo.Tick();
  ASSERT_TRUE(uo.frame().serial_read());
  // The date comes from the number itself: 0x0A, 0x14, 0x1E are 10:20:30, 0x0E and 0x03 are 14/03,
  // and 0x7D is 125, which added to 1900 gives 2025.
  EXPECT_EQ(uo.frame().serial_date_text(), "Дата производства контроллера: 10:20:30  14/03/2025");
  EXPECT_EQ(uo.frame().serial_text(), "C81E140A0E037D35");
  size_t reads = 0;
  for (auto [command, data] : block->Taken()) reads += command == 100;
  // One command 100 for each of the cells 24 to 31; a repeated or skipped cell would change the
  // count.
  EXPECT_EQ(reads, 8u);
  block->ClearTaken();
  uo.Tick();
  for (auto [command, data] : block->Taken()) EXPECT_NE(command, 100) << "read once";

  // The double click: a new number at 24..31, valid, read again next tick.
  uo.frame().WriteNewSerialNumber();
  // Taken from the simulated block rather than from the frame, so the later comparison shows that
  // the frame reread what was really stored.
  uint8_t stored[8];
  for (int i = 0; i < 8; ++i) stored[i] = block->Memory(static_cast<uint8_t>(24 + i));
  EXPECT_TRUE(IsValidESerNum(stored));
  EXPECT_FALSE(uo.frame().serial_read());
  uo.Tick();
  ASSERT_TRUE(uo.frame().serial_read());
  EXPECT_EQ(uo.frame().serial_text(), devkit::ESerNumHexText(stored, false));
}

// The electronic number goes in whole or not at all: a cell the block does
// not give back before the write, or one that does not take its byte during
// it, leaves all eight as the block held them (once the cells around it took
// the new bytes: half a number with a wrong check byte).
TEST_F(Frame, ElectronicNumberWrittenWholeOrNotAtAll) {
  const uint8_t number[8] = {0xC8, 0x1E, 0x14, 0x0A, 0x0E, 0x03, 0x7D, 0x35};
  for (int i = 0; i < 8; ++i) block->SetMemory(static_cast<uint8_t>(24 + i), number[i]);
  // Looks straight into the simulated memory, which still works while the block is refusing to
  // answer the core.
  const auto cells = [this] {
    std::vector<uint8_t> out;
    for (int i = 0; i < 8; ++i) out.push_back(block->Memory(static_cast<uint8_t>(24 + i)));
    return out;
  };
  const std::vector<uint8_t> held(number, number + 8);
  lines::UoTest uo(kUo);
  uo.Open();
  struct Fault {
    const char* what;
    std::function<void(sim::BlockState&)> set;
  };
  // The three faults hit different stages: a single cell that cannot be read beforehand, a cell
  // that refuses its byte after earlier cells may have taken theirs, and no answers at all.
  const Fault faults[] = {
      {"cell 27 not read", [](sim::BlockState& b) { b.unanswered_by_data.insert({100, 27}); }},
      {"cell 28 not written", [](sim::BlockState& b) { b.unwritable.insert(28); }},
      {"block silent", [](sim::BlockState& b) { b.fault = sim::BlockState::Fault::kSilent; }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    {
      // The fault is put into the block's fields directly, so the test holds the mutex itself; the
      // inner scope releases it before the write talks to the block.
      std::lock_guard<std::mutex> lock(block->mutex);
      fault.set(*block);
    }
    EXPECT_FALSE(uo.frame().WriteNewSerialNumber());
    EXPECT_EQ(cells(), held);
    // Every kind of fault is cleared whichever was set, so the cases stay independent and the
    // write after the loop meets a healthy block.
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered_by_data.clear();
    block->unwritable.clear();
    block->fault = sim::BlockState::Fault::kNone;
  }
  EXPECT_TRUE(uo.frame().WriteNewSerialNumber());
  const std::vector<uint8_t> now = cells();
  EXPECT_TRUE(IsValidESerNum(now));
  // A valid number alone would not prove a write, since an unchanged memory could pass too; the
  // bytes must also differ from the old ones.
  EXPECT_NE(now, held);
}

TEST_F(Frame, TemperatureAndElectrodeCases) {
  // The first byte is a signed temperature, 0xF6 being 246 - 256 = -10, with 0x80 meaning no
  // sensor. The low four bits of the second are the electrodes: 0x05 wets entries 0 and 2, while
  // 0xF8 wets just entry 3, its upper bits changing none of the four.
  struct Case {
    uint8_t a1, a2;
    const char* text;
    lines::Colour text_colour;
    bool wet[4];
    bool common;
  } cases[] = {
      {0x80, 0x05, "нет датчика Т", lines::Colour::kGrey, {true, false, true, false}, true},
      {0xF6, 0x00, "Т=-10", lines::Colour::kLime, {false, false, false, false}, false},
      {0x00, 0xF8, "Т=0", lines::Colour::kLime, {false, false, false, true}, true},
  };
  lines::UoTest uo(kUo);
  uo.Open();
  for (const Case& c : cases) {
    block->Set(2, c.a1, c.a2);
    uo.Tick();
    // The wet colour alternates with the blink, so it is worked out after the tick and not fixed
    // in the table.
    const lines::Colour wet = uo.frame().blink() ? lines::Colour::kAqua : lines::Colour::kBlue;
    EXPECT_EQ(uo.temperature_text(), c.text);
    EXPECT_EQ(uo.temperature_colour(), c.text_colour);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(uo.electrodes()[i], c.wet[i] ? wet : lines::Colour::kActiveBorder) << c.text << " " << i;
      EXPECT_EQ(uo.rods()[i], c.wet[i] ? wet : lines::Colour::kWhite);
    }
    // The common electrode is wet in the cases where at least one of the four is. It is entry 4
    // among the electrodes but entry 5 among the rods.
    EXPECT_EQ(uo.electrodes()[4], c.common ? wet : lines::Colour::kActiveBorder);
    EXPECT_EQ(uo.rods()[5], c.common ? wet : lines::Colour::kWhite);
  }
}

TEST_F(Frame, BlockMemoryBytes) {
  // The core is not opened here: the memory calls need no identity read first.
  lines::UoTest uo(kUo);
  EXPECT_TRUE(uo.frame().WriteBlockMemoryByte(40, 0x5A, 1));
  EXPECT_EQ(block->Memory(40), 0x5A);
  uint8_t byte = 0;
  EXPECT_TRUE(uo.frame().ReadBlockMemoryByte(40, &byte, 1));
  EXPECT_EQ(byte, 0x5A);
  // A write whose select fails sends no 101.
  block->unanswered.insert(100);
  // Drops the commands of the successful write above; its 101 would otherwise fail the loop below.
  block->ClearTaken();
  EXPECT_FALSE(uo.frame().WriteBlockMemoryByte(41, 1, 1));
  for (auto [command, data] : block->Taken()) EXPECT_NE(command, 101);
}

}  // namespace
