// The write guard's rows of the line blocks (write_guard.h): the windows'
// cores against the line-bus model on a simulated controller in memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "guard_rig.h"
#include "lines/block_window_fixture.h"
#include "lines/lbn_test.h"
#include "lines/tuo_test.h"
#include "lines/zod_test.h"
#include "lines/zmi_test.h"
#include "lines/zodv_setup.h"
#include "sim/line_blocks_sim.h"
#include "sim/zod_blocks_sim.h"
#include "write_guard.h"

namespace {

using writeguard::Case;
using Output = lines::ZodvSetup::Output;

// One block on the line, the program's current connection on its site.
class LinesGuardBlock : public writeguard::Rig<blocktest::BlockCore> {
 public:
  void Put(uint8_t address, std::shared_ptr<sim::BlockState> state) { Place(address, std::move(state)); }
  void AlsoAt(uint8_t address) { site.line.SetDevice(address, sim::BlockDevice(block)); }
  // The block stops answering `command` (the write commands still work).
  void Unanswered(uint8_t command) {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.insert(command);
  }
  template <class F>
  auto Locked(F f) {
    std::lock_guard<std::mutex> lock(block->mutex);
    return f(*block);
  }
  // The data bytes of the commands `command` the block took.
  std::vector<uint8_t> Taken(uint8_t command) {
    std::vector<uint8_t> out;
    for (const auto& [c, data] : block->Taken())
      if (c == command) out.push_back(data);
    return out;
  }
  void ClearTaken() {
    Locked([](sim::BlockState& b) { b.taken.clear(); });
  }
  std::shared_ptr<sim::BlockState>& state() { return block; }
};

constexpr uint8_t kLinesGuardZodv = 37;

// The ЗОД-В output byte with the one output changed.
uint8_t LinesGuardOutputs(uint8_t outputs, Output output) { return lines::ZodvSetup::OutputByte(outputs, output); }
// The other output of the byte (bit 0 +12 V, bit 1 the contact).
uint8_t LinesGuardOtherBit(Output output) {
  return output == Output::kPowerOn || output == Output::kPowerOff ? 0x02 : 0x01;
}

// "Включить +12 В", "Отключить +12 В", "Замкнуть (Запись)", "Разомкнуть
// (Нет записи)": command 7 with the output byte.
void LinesGuardZodvOutput(Case c, Output output) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto model = std::make_shared<sim::ZodvModel>();
  rig.Put(kLinesGuardZodv, sim::ZodvBlock(kLinesGuardZodv, model));
  rig.AlsoAt(1);
  lines::ZodvSetup z(kLinesGuardZodv);
  z.spacing_ms = 0;
  z.wait = [](int) {};
  // The other output is on in the block.
  uint8_t present = LinesGuardOtherBit(output);
  rig.Locked([&](sim::BlockState&) { model->outputs = present; });
  if (c == Case::kTwoInARow) {
    z.Open();
    rig.Locked([&](sim::BlockState&) { model->outputs = 0; });
    z.Tick();
    z.SwitchOutput(Output::kPowerOn);
    z.SwitchOutput(Output::kContactClose);
    EXPECT_EQ(rig.Locked([&](sim::BlockState&) { return model->outputs; }), 0x03)
        << "the second switch undid the first";
    return;
  }
  if (c == Case::kNeverAnswered) {
    rig.Unanswered(2);
    z.Open();
    z.Tick();
  } else {
    z.Open();
    z.Tick();
    ASSERT_EQ(z.outputs(), present);
    // Another operator switches the other output; the block's reads fail.
    present = static_cast<uint8_t>(present ^ LinesGuardOtherBit(output));
    rig.Locked([&](sim::BlockState&) { model->outputs = present; });
    rig.Unanswered(2);
  }
  rig.ClearTaken();
  z.SwitchOutput(output);
  for (uint8_t data : rig.Taken(7)) {
    EXPECT_EQ(data, LinesGuardOutputs(present, output)) << "the other output as the block holds it";
  }
  if (rig.Taken(7).empty()) EXPECT_FALSE(z.message().empty()) << "the refusal is shown";
  EXPECT_EQ(rig.Locked([&](sim::BlockState&) { return model->outputs; }) & LinesGuardOtherBit(output),
            present & LinesGuardOtherBit(output));
}

// "Уровень громкости": command 5 with the position set.
void LinesGuardZodvVolume(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto model = std::make_shared<sim::ZodvModel>();
  rig.Put(kLinesGuardZodv, sim::ZodvBlock(kLinesGuardZodv, model));
  rig.AlsoAt(1);
  lines::ZodvSetup z(kLinesGuardZodv);
  z.spacing_ms = 0;
  z.wait = [](int) {};
  if (c == Case::kNeverAnswered) rig.Unanswered(100);
  z.Open();
  if (c == Case::kChangedThenSilent) rig.Locked([](sim::BlockState& b) { b.memory[224] = 5; });
  rig.ClearTaken();
  z.SetVolume(40);
  for (uint8_t data : rig.Taken(5)) EXPECT_EQ(data, 40);
}

constexpr uint8_t kLinesGuardTuo = 46;

// ТУО: a relay button (relay 3 switched on): command 3 with the mask of
// the relays that are off.
void LinesGuardTuoRelay(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardTuo, sim::TuoBlock(kLinesGuardTuo));
  lines::TuoTest tuo(kLinesGuardTuo);
  tuo.spacing_ms = 0;
  // Relays 1 and 2 on in the block.
  uint8_t present = 0xFC;
  rig.Locked([&](sim::BlockState& b) { b.memory[200] = present; });
  if (c == Case::kTwoInARow) {
    tuo.Open();
    tuo.ClickRelay(2);
    tuo.ClickRelay(3);
    EXPECT_EQ(rig.Locked([](sim::BlockState& b) { return b.memory[200]; }), 0xF0)
        << "the second switch undid the first";
    return;
  }
  if (c == Case::kNeverAnswered) {
    rig.Unanswered(2);
    tuo.Open();
  } else {
    tuo.Open();
    // Another operator switches relay 4 on; the block's reads fail.
    present = 0xF4;
    rig.Locked([&](sim::BlockState& b) { b.memory[200] = present; });
    rig.Unanswered(2);
  }
  rig.ClearTaken();
  tuo.ClickRelay(2);
  for (uint8_t data : rig.Taken(3)) EXPECT_EQ(data, present & 0xFB) << "the other relays as the block holds them";
  EXPECT_EQ(rig.Locked([](sim::BlockState& b) { return b.memory[200]; }) | 0x04, present | 0x04)
      << "another relay switched";
}

constexpr uint8_t kLinesGuardLbn = 36;

// ЛБН of the thirties: the mask image of contact 1 clicked (one step of its
// field of mask A); commands 3 (mask A) and 4 (mask B) at the next tick.
void LinesGuardLbnMask(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardLbn, sim::LbnBlock(kLinesGuardLbn));
  lines::LbnTest lbn(kLinesGuardLbn);
  lbn.frame().set_spacing(0);
  // Contact 2's field of mask A and the bit 0x04 of mask B set in the block.
  uint8_t present_a = 0x04, present_b = 0x04;
  rig.Locked([&](sim::BlockState& b) {
    b.memory[250] = present_a;
    b.memory[251] = present_b;
  });
  lbn.ReadIdentity();
  if (c == Case::kTwoInARow) {
    lbn.Tick();
    lbn.MaskClick(1);
    lbn.MaskClick(3);
    lbn.Tick();
    lbn.Tick();
    EXPECT_EQ(rig.Locked([](sim::BlockState& b) { return b.memory[250]; }), 0x15) << "both steps kept";
    return;
  }
  if (c == Case::kNeverAnswered) {
    rig.Unanswered(5);
    lbn.Tick();
  } else {
    lbn.Tick();
    ASSERT_EQ(lbn.mask_a(), present_a);
    // Another operator steps contact 3 and clears mask B; the mask reads fail.
    present_a = 0x14;
    present_b = 0x00;
    rig.Locked([&](sim::BlockState& b) {
      b.memory[250] = present_a;
      b.memory[251] = present_b;
    });
    rig.Unanswered(5);
  }
  rig.ClearTaken();
  lbn.MaskClick(1);
  lbn.Tick();
  for (uint8_t data : rig.Taken(3)) EXPECT_EQ(data & 0xFC, present_a & 0xFC) << "contacts 2..4 as the block holds them";
  for (uint8_t data : rig.Taken(4)) EXPECT_EQ(data, present_b) << "mask B as the block holds it";
}

constexpr uint8_t kLinesGuardZmi = 60;

// ЗМИ: a lamp clicked (lamp 2 steps off -> blink); commands 3 (the on byte)
// and 4 (the blink byte) at the next tick.
void LinesGuardZmiLamp(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardZmi, sim::ZmiBlock(kLinesGuardZmi));
  lines::ZmiTest zmi(kLinesGuardZmi);
  zmi.frame().set_spacing(0);
  // Lamp 1 lit and lamp 3 blinking in the block.
  uint8_t on = 0x01, blink = 0x04;
  rig.Locked([&](sim::BlockState& b) {
    b.memory[201] = on;
    b.memory[202] = blink;
  });
  zmi.Open();
  if (c == Case::kTwoInARow) {
    zmi.Tick();
    zmi.ClickLamp(1);
    zmi.ClickLamp(4);
    zmi.Tick();
    EXPECT_EQ(rig.Locked([](sim::BlockState& b) { return b.memory[202]; }), 0x16) << "both clicks kept";
    EXPECT_EQ(rig.Locked([](sim::BlockState& b) { return b.memory[201]; }), 0x01);
    return;
  }
  if (c == Case::kNeverAnswered) {
    rig.Unanswered(2);
    zmi.Tick();
  } else {
    zmi.Tick();
    ASSERT_EQ(zmi.on_byte(), on);
    // Another operator lights lamp 5 and stops lamp 3; the reads fail.
    on = 0x11;
    blink = 0x00;
    rig.Locked([&](sim::BlockState& b) {
      b.memory[201] = on;
      b.memory[202] = blink;
    });
    rig.Unanswered(2);
  }
  rig.ClearTaken();
  zmi.ClickLamp(1);
  zmi.Tick();
  for (uint8_t data : rig.Taken(3)) EXPECT_EQ(data & ~0x02, on) << "the other lamps as the block holds them";
  for (uint8_t data : rig.Taken(4)) EXPECT_EQ(data & ~0x02, blink) << "the other lamps as the block holds them";
}

constexpr uint8_t kLinesGuardZod = 35;

// ЗОД: a setting the operator picks ("Питание видео", "Реле", "Режим"),
// written at the next tick: the item picked and nothing else.
void LinesGuardZodSetting(Case c, uint8_t command, void (lines::ZodTest::*choose)(int), int item, uint8_t data) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto model = std::make_shared<sim::ZodModel>();
  rig.Put(kLinesGuardZod, sim::ZodBlock(kLinesGuardZod, model));
  lines::ZodTest zod(kLinesGuardZod);
  zod.wait = [](int) {};
  if (c == Case::kChangedThenSilent) {
    zod.Open();
    zod.Tick();
    rig.Locked([&](sim::BlockState& b) {
      model->relay = 1;
      b.memory[15] = 2;
      b.memory[16] = 0;
    });
  }
  // The block names itself, then answers none of its state reads; the
  // write commands are still taken.
  for (uint8_t read : {uint8_t{16}, uint8_t{100}, uint8_t{240}, uint8_t{10}}) rig.Unanswered(read);
  if (c == Case::kNeverAnswered) {
    zod.Open();
    zod.Tick();
  }
  rig.ClearTaken();
  (zod.*choose)(item);
  zod.Tick();
  const std::vector<uint8_t> sent = rig.Taken(command);
  EXPECT_FALSE(sent.empty()) << "the picked setting goes out";
  for (uint8_t d : sent) EXPECT_EQ(d, data);
  for (const auto& [taken, d] : rig.state()->Taken())
    if (taken != command && taken != 101) EXPECT_TRUE(taken == 16 || taken == 100 || taken == 10 || taken == 240 ||
                                                      taken == 255 || taken == 248 || taken == 20)
        << "command " << int(taken) << " with " << int(d) << " was not picked";
}

}  // namespace

WRITE_GUARD_FAMILY(lines) {
  using writeguard::kAllCases;
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"zodv_power_on", "ЗОД-В", "Включить +12 В", "command 7, output byte", kAllCases,
          [](Case c) { LinesGuardZodvOutput(c, Output::kPowerOn); }},
      Row{"zodv_power_off", "ЗОД-В", "Отключить +12 В", "command 7, output byte", kBothCases,
          [](Case c) { LinesGuardZodvOutput(c, Output::kPowerOff); }},
      Row{"zodv_contact_close", "ЗОД-В", "Замкнуть (Запись)", "command 7, output byte", kBothCases,
          [](Case c) { LinesGuardZodvOutput(c, Output::kContactClose); }},
      Row{"zodv_contact_open", "ЗОД-В", "Разомкнуть (Нет записи)", "command 7, output byte", kBothCases,
          [](Case c) { LinesGuardZodvOutput(c, Output::kContactOpen); }},
      Row{"zodv_volume", "ЗОД-В", "Уровень громкости", "command 5 to address 1, volume", kBothCases,
          &LinesGuardZodvVolume},
      Row{"tuo_relay", "ТУО", "Реле N", "command 3, mask of the relays off", kAllCases, &LinesGuardTuoRelay},
      Row{"zmi_lamp", "ЗМИ", "светодиод N (щелчок)", "commands 3 (on byte) and 4 (blink byte)", kAllCases,
          &LinesGuardZmiLamp},
      Row{"zod_video", "ЗОД", "Питание видео", "command 17, the mode picked", kBothCases,
          [](Case c) { LinesGuardZodSetting(c, 17, &lines::ZodTest::ChooseVideo, 2, 2); }},
      Row{"zod_relay", "ЗОД", "Реле", "command 18, the state picked", kBothCases,
          [](Case c) { LinesGuardZodSetting(c, 18, &lines::ZodTest::ChooseRelay, 1, 1); }},
      Row{"lbn_mask", "ЛБН", "маска контакта N (щелчок)", "commands 3 (mask A) and 4 (mask B)", kAllCases,
          &LinesGuardLbnMask},
  };
}
