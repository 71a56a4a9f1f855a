// The write guard's rows of the multichannel units (write_guard.h): the
// ТУО-Р relay block's, the ЛБН-64 concentrator's and the ОМВР unit's
// window cores against the line-bus models.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "guard_rig.h"
#include "lines/block_window_fixture.h"
#include "multiline/lbn64_test.h"
#include "multiline/omvr_test.h"
#include "multiline/tuor_test.h"
#include "sim/lbn64_sim.h"
#include "sim/line_blocks_sim.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

constexpr uint8_t kMultilineGuardTuor = 44;

class MultilineGuardBlock : public writeguard::Rig<blocktest::BlockCore> {
 public:
  void Put(uint8_t address, std::shared_ptr<sim::BlockState> state) { Place(address, std::move(state)); }
  template <class F>
  auto Locked(F f) {
    std::lock_guard<std::mutex> lock(block->mutex);
    return f(*block);
  }
  std::vector<uint8_t> Taken(uint8_t command) {
    std::vector<uint8_t> out;
    for (const auto& [c, data] : block->Taken())
      if (c == command) out.push_back(data);
    return out;
  }
};

// "Реле 2" pressed down (switched on): command 3 with the relay byte.
void MultilineGuardTuorRelay(Case c) {
  MultilineGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kMultilineGuardTuor, sim::TuorBlock(kMultilineGuardTuor));
  multiline::TuorTest tuor(kMultilineGuardTuor);
  uint8_t present = 0x0E;  // relay 1 on
  rig.Locked([&](sim::BlockState& b) { b.memory[200] = present; });
  if (c == Case::kTwoInARow) {
    tuor.Open();
    tuor.Tick();
    tuor.RelayClick(2, true);
    tuor.RelayClick(3, true);
    EXPECT_EQ(rig.Locked([](sim::BlockState& b) { return b.memory[200]; }), 0x08);
    return;
  }
  if (c == Case::kNeverAnswered) {
    rig.Locked([](sim::BlockState& b) { b.unanswered.insert(2); });
    tuor.Open();
  } else {
    tuor.Open();
    tuor.Tick();
    present = 0x06;  // relay 4 on by another operator
    rig.Locked([&](sim::BlockState& b) {
      b.memory[200] = present;
      b.unanswered.insert(2);
    });
  }
  rig.Locked([](sim::BlockState& b) { b.taken.clear(); });
  EXPECT_FALSE(tuor.RelayClick(2, true));
  for (uint8_t data : rig.Taken(3)) EXPECT_EQ(data, present & 0xFD);
  EXPECT_EQ(rig.Locked([](sim::BlockState& b) { return b.memory[200]; }), present);
}

constexpr uint8_t kMultilineGuardLbn64 = 30;

// ЛБН-64, a channel's kind chosen ("Пожарный" for channel 9): cell 12 holds
// the kinds of channels 9..12, two bits each; the other three channels go
// back as the block holds them.
void MultilineGuardLbn64Kind(Case c) {
  MultilineGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  multiline::SharedLbn64Data() = multiline::Lbn64Data{};
  sim::Lbn64Block lbn = sim::MakeLbn64Block(kMultilineGuardLbn64);
  rig.Put(kMultilineGuardLbn64, lbn.state);
  multiline::Lbn64Test core(kMultilineGuardLbn64);
  uint8_t present = 0xE4;  // channels 10, 11, 12: fire, namur, reed
  if (c == Case::kNeverAnswered) {
    lbn.state->SetFault(sim::BlockState::Fault::kSilent);
    core.Open();
    lbn.state->SetFault(sim::BlockState::Fault::kNone);
    lbn.state->SetMemory(12, present);
  } else {
    core.Open();
    // Changed by another operator, then the page's tick fails before the choice.
    lbn.state->SetMemory(12, present);
    lbn.state->SetFault(sim::BlockState::Fault::kSilent);
    core.TickPage(0);
    lbn.state->SetFault(sim::BlockState::Fault::kNone);
  }
  bool dialog_flag = false;
  core.SetChannelKind(8, multiline::kFireLoop, &dialog_flag);
  EXPECT_EQ(lbn.state->Memory(12), (present & 0xFC) | multiline::kFireLoop);
  if (c == Case::kTwoInARow) {
    core.SetChannelKind(9, multiline::kSecurityLoop, &dialog_flag);
    EXPECT_EQ(lbn.state->Memory(12), (present & 0xF0) | multiline::kFireLoop) << "the first choice stays";
  }
  EXPECT_EQ(core.type_text(10), "Намур") << "the window shows the kinds it wrote back";
}

// ЛБН-64, a page's kind chosen ("Пожарный" for channels 17..32): the page's
// four cells carry that kind for all sixteen channels, the cells of the
// other pages stay as the block holds them.
void MultilineGuardLbn64Page(Case c) {
  MultilineGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  multiline::SharedLbn64Data() = multiline::Lbn64Data{};
  sim::Lbn64Block lbn = sim::MakeLbn64Block(kMultilineGuardLbn64);
  rig.Put(kMultilineGuardLbn64, lbn.state);
  multiline::Lbn64Test core(kMultilineGuardLbn64);
  if (c == Case::kNeverAnswered) {
    lbn.state->SetFault(sim::BlockState::Fault::kSilent);
    core.Open();
    lbn.state->SetFault(sim::BlockState::Fault::kNone);
  } else {
    core.Open();
    lbn.state->SetFault(sim::BlockState::Fault::kSilent);
    core.TickPage(1);
    lbn.state->SetFault(sim::BlockState::Fault::kNone);
  }
  lbn.state->SetMemory(10, 0xE4);  // page 1, changed by another tool
  lbn.state->SetMemory(18, 0xAA);  // page 3
  core.SetPageKind(1, multiline::kFireLoop);
  for (int cell = 14; cell <= 17; ++cell) EXPECT_EQ(lbn.state->Memory(static_cast<uint8_t>(cell)), 0x55) << cell;
  EXPECT_EQ(lbn.state->Memory(10), 0xE4);
  EXPECT_EQ(lbn.state->Memory(18), 0xAA);
}

constexpr uint8_t kMultilineGuardOmvr = 52;

// ОМВР, "Зап L" with "Частота (Гц)" 1000 typed (and "Зап H" after it): the
// ringing timer N = 65494 goes out one byte a press, the other byte stays
// as the unit holds it.
void MultilineGuardOmvrBell(Case c) {
  MultilineGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto unit = std::make_shared<sim::OmvrUnit>();
  auto state = sim::OmvrBlock(kMultilineGuardOmvr, unit);
  rig.Put(kMultilineGuardOmvr, state);
  multiline::OmvrTest core(kMultilineGuardOmvr);
  auto memory = [&](uint16_t at) { return rig.Locked([&](sim::BlockState&) { return unit->memory[at]; }); };
  if (c == Case::kNeverAnswered) {
    state->SetFault(sim::BlockState::Fault::kSilent);
    core.Open();
    EXPECT_NE(core.ReadBellParameters(), multiline::OmvrTest::Result::kOk);
    state->SetFault(sim::BlockState::Fault::kNone);
  } else {
    core.Open();
    EXPECT_EQ(core.ReadBellParameters(), multiline::OmvrTest::Result::kOk);
    state->SetFault(sim::BlockState::Fault::kSilent);
    core.Tick();
    state->SetFault(sim::BlockState::Fault::kNone);
  }
  rig.Locked([&](sim::BlockState&) {
    unit->memory[0x1FEE] = 0x12;  // changed by another tool
    return 0;
  });
  EXPECT_EQ(core.WriteBellTimer("1000", false), multiline::OmvrTest::Result::kOk);
  EXPECT_EQ(memory(0x1FED), 0xD6);
  EXPECT_EQ(memory(0x1FEE), 0x12) << "the high byte was not pressed";
  EXPECT_EQ(memory(0x1FEF), 40);
  if (c == Case::kTwoInARow) {
    EXPECT_EQ(core.WriteBellTimer("1000", true), multiline::OmvrTest::Result::kOk);
    EXPECT_EQ(memory(0x1FED), 0xD6) << "the first press stays";
    EXPECT_EQ(memory(0x1FEE), 0xFF);
  }
}

}  // namespace

WRITE_GUARD_FAMILY(multiline) {
  using writeguard::kAllCases;
  using writeguard::Row;
  return {
      Row{"tuor_relay", "Тест ТУО-Р", "Реле N (Включить/Выключить)", "command 3, relay byte", kAllCases,
          &MultilineGuardTuorRelay},
      Row{"lbn64_channel_kind", "ЛБН-64", "Тип шлейфа канала", "command 100 cell 10 + N / 4, command 101 kinds of four channels",
          kAllCases, &MultilineGuardLbn64Kind},
      Row{"lbn64_page_kind", "ЛБН-64", "Тип шлейфов страницы", "command 100 cells 10 + 4P..13 + 4P, command 101 the page's kind",
          writeguard::kBothCases, &MultilineGuardLbn64Page},
      Row{"omvr_bell_timer", "ОМВР", "Зап L / Зап H (Частота (Гц))", "command 4 bytes 0x36, 0x1FED or 0x1FEE, byte, check, 0x15",
          kAllCases, &MultilineGuardOmvrBell},
  };
}
