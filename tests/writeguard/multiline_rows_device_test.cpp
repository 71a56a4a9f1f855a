// The write guard's rows of the multichannel units (write_guard.h): the
// ТУО-Р relay block's window core against the line-bus model.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "guard_rig.h"
#include "lines/block_window_fixture.h"
#include "multiline/tuor_test.h"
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

}  // namespace

WRITE_GUARD_FAMILY(multiline) {
  using writeguard::kAllCases;
  using writeguard::Row;
  return {
      Row{"tuor_relay", "Тест ТУО-Р", "Реле N (Включить/Выключить)", "command 3, relay byte", kAllCases,
          &MultilineGuardTuorRelay},
  };
}
