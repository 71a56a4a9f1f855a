// The write guard's rows of the line blocks (write_guard.h): the windows'
// cores against the line-bus model on a simulated controller in memory.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "guard_rig.h"
#include "lines/block_window_fixture.h"
#include "lines/gev_test.h"
#include "lines/gpn2_test.h"
#include "lines/ktf1_board.h"
#include "lines/ktf1_settings.h"
#include "lines/aozr_test.h"
#include "lines/device_memory_actions.h"
#include "lines/drbf_test.h"
#include "lines/egz_test.h"
#include "lines/gas_sensor_tests.h"
#include "lines/gpn_test.h"
#include "lines/kza_direct_test.h"
#include "lines/egz5_test.h"
#include "lines/memory_cells.h"
#include "lines/lbn_test.h"
#include "lines/lzi_guided_test.h"
#include "lines/lzi_test.h"
#include "lines/okv_setup.h"
#include "lines/tuo_test.h"
#include "lines/uo_test.h"
#include "lines/zsf_test.h"
#include "lines/zdt_test.h"
#include "lines/zod_test.h"
#include "lines/zmi_test.h"
#include "lines/zodv_setup.h"
#include "lines/ui/search_form.h"
#include "link/exchange_spy.h"
#include "devkit/device_write.h"
#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "site/found_device_list.h"
#include "site/site_list.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "sim/gas_sensor_sim.h"
#include "sim/gpn_block_sim.h"
#include "sim/ktf1_board_sim.h"
#include "sim/kza_panel_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/talk_unit_sim.h"
#include "sim/zdt_block_sim.h"
#include "support/board_line_test.h"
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
  // The block answers `command` again.
  void Answered(uint8_t command) {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.erase(command);
  }
  std::array<uint8_t, 256> Memory() {
    std::lock_guard<std::mutex> lock(block->mutex);
    return block->memory;
  }
  // Every cell outside `cells` as in `before`.
  void ExpectOnlyCellsChanged(const std::array<uint8_t, 256>& before, const std::set<int>& cells) {
    const std::array<uint8_t, 256> now = Memory();
    for (int at = 0; at < 256; ++at)
      if (!cells.count(at)) EXPECT_EQ(now[at], before[at]) << "memory cell " << at << " written";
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
  sim::ControllerSim& controller() { return site.controller; }
  // Blocks `command` the controller took.
  int BlocksTaken(uint8_t command) { return site.BlocksTaken(command); }
};

constexpr uint8_t kLinesGuardZodv = 37;

// The ЗОД-В output byte with the one output changed.
uint8_t LinesGuardOutputs(uint8_t outputs, Output output) { return lines::ZodvSetup::OutputByte(outputs, output); }
// A ЗОД-В block at its address (and at 1, where its phrases go) with the
// set-up window's session on it, no pause between its requests.
struct LinesGuardZodvRig {
  LinesGuardZodvRig() {
    rig.Put(kLinesGuardZodv, sim::ZodvBlock(kLinesGuardZodv, model));
    rig.AlsoAt(1);
    setup = std::make_unique<lines::ZodvSetup>(kLinesGuardZodv);
    setup->spacing_ms = 0;
    setup->wait = [](int) {};
  }
  LinesGuardBlock rig;
  std::shared_ptr<sim::ZodvModel> model = std::make_shared<sim::ZodvModel>();
  std::unique_ptr<lines::ZodvSetup> setup;
};

// The other output of the byte (bit 0 +12 V, bit 1 the contact).
uint8_t LinesGuardOtherBit(Output output) {
  return output == Output::kPowerOn || output == Output::kPowerOff ? 0x02 : 0x01;
}

// "Включить +12 В", "Отключить +12 В", "Замкнуть (Запись)", "Разомкнуть
// (Нет записи)": command 7 with the output byte.
void LinesGuardZodvOutput(Case c, Output output) {
  LinesGuardZodvRig zodv;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  LinesGuardBlock& rig = zodv.rig;
  const std::shared_ptr<sim::ZodvModel>& model = zodv.model;
  lines::ZodvSetup& z = *zodv.setup;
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
  LinesGuardZodvRig zodv;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  LinesGuardBlock& rig = zodv.rig;
  lines::ZodvSetup& z = *zodv.setup;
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
constexpr uint8_t kLinesGuardAozr = 113;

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

constexpr uint8_t kLinesGuardGev = 40;

// A ГЕВ window's core opened on its block; in kNeverAnswered the block
// answers none of its memory reads while the window opens (they answer
// again for the action).
std::unique_ptr<lines::GevTest> LinesGuardGevOpen(LinesGuardBlock& rig, Case c) {
  rig.Put(kLinesGuardGev, sim::GevBlock(kLinesGuardGev));
  auto gev = std::make_unique<lines::GevTest>(kLinesGuardGev);
  gev->wait = [](int) {};
  if (c == Case::kNeverAnswered) rig.Unanswered(100);
  gev->Open();
  rig.Answered(100);
  return gev;
}

// ГЕВ, page "Конфигурация", "Записать": the input ranges of channels 5..8
// (two bits each) at memory 62. The operator changes channel 8's range.
void LinesGuardGevRanges(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto gev = LinesGuardGevOpen(rig, c);
  std::array<int, 4> boxes = gev->ranges();
  uint8_t present = 0xE4;  // channel 5 "0..+5" .. channel 8 "-10..+10"
  if (c == Case::kNeverAnswered) {
    boxes[3] = 1;
    rig.ClearTaken();
    EXPECT_FALSE(gev->WriteRanges(boxes)) << "ranges never read were written";
    EXPECT_TRUE(rig.Taken(101).empty());
    EXPECT_EQ(rig.state()->Memory(62), present);
    return;
  }
  ASSERT_EQ(boxes, (std::array<int, 4>{0, 1, 2, 3}));
  if (c == Case::kTwoInARow) {
    boxes[3] = 1;
    ASSERT_TRUE(gev->WriteRanges(boxes));
    boxes[0] = 2;
    ASSERT_TRUE(gev->WriteRanges(boxes));
    EXPECT_EQ(rig.state()->Memory(62), 2 + 4 * 1 + 16 * 2 + 64 * 1) << "the second write undid the first";
    return;
  }
  // Another operator sets channel 6 to "-10..+10"; the block's reads fail.
  present = 0xEC;
  rig.state()->SetMemory(62, present);
  rig.Unanswered(100);
  boxes[3] = 1;
  rig.ClearTaken();
  EXPECT_FALSE(gev->WriteRanges(boxes));
  EXPECT_TRUE(rig.Taken(101).empty()) << "written without the block's present ranges";
  EXPECT_EQ(rig.state()->Memory(62), present);
  // The reads answer again: channel 6 stays as the block holds it.
  rig.Answered(100);
  ASSERT_TRUE(gev->WriteRanges(boxes));
  EXPECT_EQ(rig.state()->Memory(62), (present & 0x3F) | 0x40) << "another channel's range put back";
}

// ГЕВ, a "Фильтр N" box clicked: the eight boxes' flags at memory 63. The
// operator switches channel 8's filter on.
void LinesGuardGevFilters(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto gev = LinesGuardGevOpen(rig, c);
  const auto boxes_of = [](uint8_t flags) {
    std::array<bool, 8> on{};
    for (int i = 0; i < 8; ++i) on[i] = (flags >> i) & 1;
    return on;
  };
  uint8_t present = 0x0F;
  if (c == Case::kNeverAnswered) {
    rig.ClearTaken();
    EXPECT_FALSE(gev->WriteFilters(boxes_of(gev->filter_flags() ^ 0x01))) << "flags never read were written";
    EXPECT_TRUE(rig.Taken(101).empty());
    EXPECT_EQ(rig.state()->Memory(63), present);
    return;
  }
  ASSERT_EQ(gev->filter_flags(), present);
  if (c == Case::kTwoInARow) {
    ASSERT_TRUE(gev->WriteFilters(boxes_of(0x8F)));
    ASSERT_TRUE(gev->WriteFilters(boxes_of(0x8E)));
    EXPECT_EQ(rig.state()->Memory(63), 0x8E) << "the second click undid the first";
    return;
  }
  // Another operator switches filters 3..6 to 5..6 only; the reads fail.
  present = 0x3C;
  rig.state()->SetMemory(63, present);
  rig.Unanswered(100);
  rig.ClearTaken();
  EXPECT_FALSE(gev->WriteFilters(boxes_of(0x8F)));
  EXPECT_TRUE(rig.Taken(101).empty()) << "written without the block's present flags";
  EXPECT_EQ(rig.state()->Memory(63), present);
  rig.Answered(100);
  ASSERT_TRUE(gev->WriteFilters(boxes_of(0x8F)));
  EXPECT_EQ(rig.state()->Memory(63), present | 0x80) << "the other filters put back";
}

// ГЕВ, page "Серийный номер", "Записать": the four serial bytes at 32..35,
// all typed by the operator.
void LinesGuardGevSerial(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto gev = LinesGuardGevOpen(rig, c);
  if (c == Case::kChangedThenSilent) {
    rig.state()->SetMemory(33, 0x20);
    rig.Unanswered(100);
  }
  const std::array<uint8_t, 256> before = rig.Memory();
  const bool written = gev->WriteSerialNumber("12", "0300");
  rig.ExpectOnlyCellsChanged(before, {32, 33, 34, 35});
  if (written) {
    EXPECT_EQ(rig.state()->Memory(32), 12);
    EXPECT_EQ(rig.state()->Memory(33), 0x2C);
    EXPECT_EQ(rig.state()->Memory(34), 0x01);
    EXPECT_EQ(rig.state()->Memory(35), static_cast<uint8_t>(-(12 + 0x2C + 1)));
  }
}

// ГЕВ, page "Калибровка", "Применить": channel 3's table as typed, into its
// 24 cells from 112.
void LinesGuardGevCalibration(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto gev = LinesGuardGevOpen(rig, c);
  if (c == Case::kChangedThenSilent) {
    rig.state()->SetMemory(64, 0x10);  // channel 1's table changed elsewhere
    rig.Unanswered(100);
  }
  const std::array<uint8_t, 256> before = rig.Memory();
  std::set<int> channel3;
  for (int at = 112; at < 136; ++at) channel3.insert(at);
  gev->ApplyCalibration(2, {"1000=0.000", "3000=20.500"});
  rig.ExpectOnlyCellsChanged(before, channel3);
}

// ГЕВ, the threshold list: command 245 with the item picked.
void LinesGuardGevThreshold(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto gev = LinesGuardGevOpen(rig, c);
  if (c == Case::kChangedThenSilent) {
    rig.state()->SetMemory(10, 0);
    rig.Unanswered(100);
  }
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  gev->SetThreshold(2);
  for (const auto& [command, data] : rig.state()->Taken()) {
    EXPECT_EQ(command, 245);
    EXPECT_EQ(data, 2);
  }
  rig.ExpectOnlyCellsChanged(before, {});
}

// ЛБН "DXX": the typed threshold at memory 32 and its complement at 33
// (select 100, write 101 each), at the next tick.
void LinesGuardLbnDxx(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardLbn, sim::LbnBlock(kLinesGuardLbn));
  lines::LbnTest lbn(kLinesGuardLbn);
  lbn.frame().set_spacing(0);
  if (c == Case::kNeverAnswered) rig.Unanswered(100);
  lbn.ReadIdentity();
  lbn.Tick();
  if (c == Case::kChangedThenSilent) {
    // The block's cell selected last is another one; then its memory
    // selections fail.
    rig.Locked([](sim::BlockState& b) { return b.selected = 200, 0; });
    rig.state()->SetMemory(32, 90);
    rig.state()->SetMemory(33, static_cast<uint8_t>(~90));
    rig.Unanswered(100);
  }
  ASSERT_TRUE(lbn.RequestDxx("150").empty());
  const std::array<uint8_t, 256> before = rig.Memory();
  lbn.Tick();
  rig.ExpectOnlyCellsChanged(before, {32, 33});
  const uint8_t dxx = rig.state()->Memory(32);
  EXPECT_EQ(rig.state()->Memory(33), static_cast<uint8_t>(~dxx)) << "the threshold without its complement";
}

// ЛБН "Тип": commands 103 and 246 with the type picked.
void LinesGuardLbnType(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardLbn, sim::LbnBlock(kLinesGuardLbn));
  lines::LbnTest lbn(kLinesGuardLbn);
  lbn.frame().set_spacing(0);
  if (c == Case::kNeverAnswered) rig.Unanswered(100);
  lbn.ReadIdentity();
  lbn.Tick();
  if (c == Case::kChangedThenSilent) rig.Unanswered(100);
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  lbn.RequestType(37);
  lbn.Tick();
  for (uint8_t data : rig.Taken(103)) EXPECT_EQ(data, 37);
  for (uint8_t data : rig.Taken(246)) EXPECT_EQ(data, 37);
  EXPECT_TRUE(rig.Taken(101).empty());
  rig.ExpectOnlyCellsChanged(before, {});
}

// ЗОД: an action that sends one command of its own ('Фраза "Ждите
// ответа"': command 3 with 4), nothing else written.
void LinesGuardZodPhrase(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto model = std::make_shared<sim::ZodModel>();
  rig.Put(kLinesGuardZod, sim::ZodBlock(kLinesGuardZod, model));
  lines::ZodTest zod(kLinesGuardZod);
  zod.wait = [](int) {};
  if (c == Case::kNeverAnswered) rig.Unanswered(100), rig.Unanswered(16);
  zod.Open();
  zod.Tick();
  if (c == Case::kChangedThenSilent) rig.Unanswered(100), rig.Unanswered(16);
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  zod.PlayWaitPhrase();
  const auto taken = rig.state()->Taken();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0], (std::pair<uint8_t, uint8_t>{3, 4}));
  rig.ExpectOnlyCellsChanged(before, {});
}

// ЗОД "Режим": the item picked - 1 into memory 16 (select 100, write 101)
// at the next tick; nothing into another cell.
void LinesGuardZodMode(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto model = std::make_shared<sim::ZodModel>();
  rig.Put(kLinesGuardZod, sim::ZodBlock(kLinesGuardZod, model));
  lines::ZodTest zod(kLinesGuardZod);
  zod.wait = [](int) {};
  if (c == Case::kNeverAnswered) rig.Unanswered(100);
  zod.Open();
  zod.Tick();
  if (c == Case::kChangedThenSilent) {
    rig.Locked([](sim::BlockState& b) { return b.selected = 15, 0; });
    rig.state()->SetMemory(16, 1);
    rig.Unanswered(100);
  }
  const std::array<uint8_t, 256> before = rig.Memory();
  zod.ChooseMode(1);
  zod.Tick();
  rig.ExpectOnlyCellsChanged(before, {16});
  const uint8_t mode = rig.state()->Memory(16);
  EXPECT_TRUE(mode == before[16] || mode == 0) << "neither the block's mode nor the one picked: " << int(mode);
}

// ЗОД-В "Звуковая фраза": command 57 with 255 to address 1; a failure is
// shown.
void LinesGuardZodvPhrase(Case c) {
  LinesGuardZodvRig zodv;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  LinesGuardBlock& rig = zodv.rig;
  const std::shared_ptr<sim::ZodvModel>& model = zodv.model;
  lines::ZodvSetup& z = *zodv.setup;
  if (c == Case::kNeverAnswered) rig.Unanswered(2), rig.Unanswered(1);
  z.Open();
  z.Tick();
  if (c == Case::kChangedThenSilent) {
    rig.Locked([&](sim::BlockState&) { return model->outputs = 3, 0; });
    rig.Unanswered(57);
  }
  rig.ClearTaken();
  z.PlayPhrase();
  const auto taken = rig.state()->Taken();
  for (const auto& [command, data] : taken) {
    EXPECT_EQ(command, 57);
    EXPECT_EQ(data, 255);
  }
  EXPECT_EQ(rig.Locked([&](sim::BlockState&) { return model->outputs; }), c == Case::kChangedThenSilent ? 3 : 0);
  if (c == Case::kChangedThenSilent) EXPECT_EQ(z.message(), "Ошибка запуска звуковой фразы (ком.57)");
}

// ЗОД-В "Тест контроль": command 8 (0 silence, then 1 the test) with
// its result polls (13); the result shown only over two results read.
void LinesGuardZodvSelfTest(Case c) {
  LinesGuardZodvRig zodv;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  LinesGuardBlock& rig = zodv.rig;
  const std::shared_ptr<sim::ZodvModel>& model = zodv.model;
  lines::ZodvSetup& z = *zodv.setup;
  if (c == Case::kNeverAnswered) rig.Unanswered(2), rig.Unanswered(1);
  z.Open();
  z.Tick();
  if (c == Case::kChangedThenSilent) {
    rig.Locked([&](sim::BlockState&) { return model->silence = 30, 0; });
    rig.Unanswered(13);
  }
  rig.ClearTaken();
  z.RunSelfTest();
  for (const auto& [command, data] : rig.state()->Taken()) {
    EXPECT_TRUE(command == 8 || command == 13) << "command " << int(command);
    if (command == 8) EXPECT_TRUE(data == 0 || data == 1);
  }
  if (c == Case::kChangedThenSilent) {
    EXPECT_EQ(z.message(), "Ошибка чтения результата уровня тишины (ком.13)");
    EXPECT_TRUE(rig.Taken(8) == std::vector<uint8_t>{0}) << "the test started after its silence was not read";
  } else {
    EXPECT_EQ(z.message(), "Результат тест контроля: " + std::to_string(model->result - model->silence));
  }
}

constexpr uint8_t kLinesGuardOkv = 50;

// An ОКВ (full, ID 188) set-up window's core opened and one tick of its
// first page done; in kNeverAnswered the unit answers none of its state
// reads (status 2, options 17).
std::unique_ptr<lines::OkvSetup> LinesGuardOkvOpen(LinesGuardBlock& rig, Case c) {
  rig.Put(kLinesGuardOkv, sim::OkvBlock(kLinesGuardOkv, 188));
  auto okv = std::make_unique<lines::OkvSetup>(kLinesGuardOkv);
  okv->set_paced(false);
  if (c == Case::kNeverAnswered) rig.Unanswered(2), rig.Unanswered(17);
  okv->Open();
  okv->Tick(true);
  return okv;
}

// ОКВ "Отключить трансляцию" / "Питание включено" boxes: command 1 with the switch bits
// (1 transmission off, 0x10 / 0x20 output power off) at the next tick. The
// operator switches output 2's power off.
void LinesGuardOkvSwitch(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto okv = LinesGuardOkvOpen(rig, c);
  const auto switches = [&rig] { return rig.state()->Memory(200); };
  if (c == Case::kTwoInARow) {
    ASSERT_EQ(switches(), 0);
    okv->RequestSwitch(true, true, true);   // "Передача" blocked
    okv->RequestSwitch(true, true, false);  // then output 2's power off
    okv->Tick(true);
    EXPECT_EQ(switches(), 0x21) << "the second click undid the first";
    return;
  }
  uint8_t present = 0x00;
  if (c == Case::kChangedThenSilent) {
    ASSERT_TRUE(okv->power[0]);
    // Another operator switches output 1's power off and blocks the
    // transmission; the status reads fail.
    present = 0x11;
    rig.state()->SetMemory(200, present);
    rig.Unanswered(2);
  }
  rig.ClearTaken();
  okv->RequestSwitch(okv->transmission_off, okv->power[0], false);
  okv->Tick(true);
  for (uint8_t data : rig.Taken(1)) EXPECT_EQ(data, present | 0x20) << "the other switches as the unit holds them";
  EXPECT_EQ(switches() & 0x11, present & 0x11) << "another switch changed";
  if (c == Case::kChangedThenSilent) {
    // The reads answer again: the next click goes over the unit's switches.
    rig.Answered(2);
    okv->RequestSwitch(okv->transmission_off, okv->power[0], false);
    okv->Tick(true);
    EXPECT_EQ(switches(), present | 0x20);
  }
}

// ОКВ output option boxes (the high output level of outputs 1 and 2, the
// terminators): command 16 with
// the option bits at once. The operator ticks output 2's high level.
void LinesGuardOkvOptions(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto okv = LinesGuardOkvOpen(rig, c);
  const auto options = [&rig] { return rig.state()->Memory(203); };
  uint8_t present = options();
  if (c == Case::kNeverAnswered) {
    rig.Answered(17);
    rig.ClearTaken();
    okv->ApplyOptions(okv->hi_amp1, true, okv->term);
    for (uint8_t data : rig.Taken(16)) EXPECT_EQ(data, present | 2) << "options never read were written";
    return;
  }
  ASSERT_TRUE(okv->options_read);
  if (c == Case::kTwoInARow) {
    ASSERT_TRUE(okv->ApplyOptions(true, okv->hi_amp2, okv->term));
    ASSERT_TRUE(okv->ApplyOptions(okv->hi_amp1, true, okv->term));
    EXPECT_EQ(options() & 3, 3) << "the second click undid the first";
    return;
  }
  // Another operator ticks output 1's high level and takes the terminators off; the
  // option reads fail.
  present = static_cast<uint8_t>(present ^ 5);
  rig.state()->SetMemory(203, present);
  rig.Unanswered(17);
  rig.ClearTaken();
  EXPECT_FALSE(okv->ApplyOptions(okv->hi_amp1, true, okv->term));
  for (uint8_t data : rig.Taken(16)) EXPECT_EQ(data, present | 2) << "the other options as the unit holds them";
  EXPECT_EQ(options(), present);
  rig.Answered(17);
  EXPECT_TRUE(okv->ApplyOptions(okv->hi_amp1, true, okv->term));
  EXPECT_EQ(options(), present | 2) << "the other options put back";
}

constexpr int kLinesGuardKtf1Com = 181;

// The KTF-1 board on its own serial line (a pseudo-terminal).
class LinesGuardKtf1 : public writeguard::Rig<testsupport::BoardLineTest<sim::Ktf1BoardSim, kLinesGuardKtf1Com>> {
 public:
  LinesGuardKtf1() {
    board = std::make_unique<lines::Ktf1Board>(&connection_, kLinesGuardKtf1Com, folder_.path());
    board->time_limit_factor = 10;  // a loaded test machine answers late
    board->on_error = [](const std::string&) {};
    EXPECT_TRUE(board->OpenPort());
  }
  template <class F>
  auto With(F f) {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    return f(sim_);
  }
  uint8_t Cell(int i) {
    return With([i](sim::Ktf1BoardSim& b) { return b.eprom[static_cast<size_t>(i)]; });
  }
  void Silent(bool silent) {
    With([silent](sim::Ktf1BoardSim& b) {
      b.fault = silent ? sim::Ktf1BoardSim::Fault::kSilent : sim::Ktf1BoardSim::Fault::kNone;
      return 0;
    });
  }
  size_t Writes() {
    return With([](sim::Ktf1BoardSim& b) {
      size_t n = 0;
      for (const auto& r : b.requests) n += r[0] == 0x94;
      return n;
    });
  }
  std::unique_ptr<lines::Ktf1Board> board;
};

// "Настройка платы KTF1", "Программировать": the cells typed (cell 3 := 20) go
// to the board (0x94 cell value) where it holds another value.
void LinesGuardKtf1Program(Case c) {
  LinesGuardKtf1 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  lines::Ktf1Settings settings;
  if (c == Case::kNeverAnswered) {
    rig.Silent(true);
    EXPECT_FALSE(settings.Renew(*rig.board));
    ASSERT_TRUE(settings.Edit(3, 20));
    EXPECT_EQ(settings.Program(*rig.board), lines::Ktf1Settings::ProgramResult::kReadFailed);
    EXPECT_EQ(rig.Writes(), 0u);
    // The board answers again: the typed cell and nothing else.
    rig.Silent(false);
    const uint8_t other = rig.Cell(4);
    settings.Program(*rig.board);
    EXPECT_EQ(rig.Cell(3), 20);
    EXPECT_EQ(rig.Cell(4), other);
    return;
  }
  ASSERT_TRUE(settings.Renew(*rig.board));
  // Another operator programs cell 7; then the board falls silent.
  const uint8_t present = static_cast<uint8_t>(rig.Cell(7) + 1);
  rig.With([present](sim::Ktf1BoardSim& b) { return b.eprom[7] = present, 0; });
  ASSERT_TRUE(settings.Edit(3, 20));
  rig.Silent(true);
  EXPECT_EQ(settings.Program(*rig.board), lines::Ktf1Settings::ProgramResult::kReadFailed);
  EXPECT_EQ(rig.Writes(), 0u);
  // The board answers again: cell 7 stays as the board holds it.
  rig.Silent(false);
  EXPECT_EQ(settings.Program(*rig.board), lines::Ktf1Settings::ProgramResult::kDone);
  EXPECT_EQ(rig.Cell(3), 20);
  EXPECT_EQ(rig.Cell(7), present) << "a cell changed on the board put back to its old value";
}

constexpr uint8_t kLinesGuardLzi = 21;

// An action on the ЛЗИ's manual test page that writes only what the
// operator typed or picked: after it, the block has taken no command
// outside `commands` and no memory cell outside `cells` changed. In
// kNeverAnswered the unit answers none of its memory reads (100) from the
// opening on; in kChangedThenSilent it answered them, then its stored data
// changed and the reads fail.
void LinesGuardLziAction(Case c, const std::set<uint8_t>& commands, const std::set<int>& cells,
                         const std::function<void(lines::LziTest&)>& action) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto model = std::make_shared<sim::TalkUnitModel>();
  auto state = sim::TalkUnitBlock(kLinesGuardLzi, model);
  const uint8_t stored[8] = {0x19, 0xD2, 0x04, 0x11, 0x5E, 0xDB, 0x62, 0x25};
  std::copy(stored, stored + 8, state->memory.begin() + 32);
  rig.Put(kLinesGuardLzi, state);
  lines::LziTest lzi(kLinesGuardLzi);
  lzi.wait = [](int) {};
  lzi.frame().set_spacing(0);
  if (c == Case::kNeverAnswered) rig.Unanswered(100);
  lzi.Open();
  if (c == Case::kChangedThenSilent) {
    rig.state()->SetMemory(33, 0x11);
    rig.state()->SetMemory(37, 0x22);
    rig.Locked([&](sim::BlockState&) { return model->threshold_code = 48, 0; });
    rig.Unanswered(100);
  }
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  action(lzi);
  for (const auto& [command, data] : rig.state()->Taken())
    EXPECT_TRUE(commands.count(command)) << "command " << int(command) << " with " << int(data);
  rig.ExpectOnlyCellsChanged(before, cells);
}

// АОЗ-Р: an action that sends the operator's pick only (the gain box:
// command 4 with 1; the threshold list: command 245 with the item, then its
// read 244); nothing else written.
void LinesGuardAozrAction(Case c, uint8_t command, uint8_t data, const std::function<void(lines::AozrTest&)>& action) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardAozr, sim::AozrBlock(kLinesGuardAozr));
  lines::AozrTest aozr(kLinesGuardAozr);
  aozr.wait = [](int) {};
  if (c == Case::kNeverAnswered) rig.Unanswered(1), rig.Unanswered(2), rig.Unanswered(244);
  aozr.Open();
  if (c == Case::kChangedThenSilent) {
    rig.state()->SetMemory(201, 0x03);
    rig.state()->SetMemory(206, 2);
    rig.Unanswered(1), rig.Unanswered(2), rig.Unanswered(244);
  }
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  action(aozr);
  bool sent = false;
  for (const auto& [taken, d] : rig.state()->Taken()) {
    if (taken == 244) continue;
    EXPECT_EQ(taken, command);
    EXPECT_EQ(d, data);
    sent = true;
  }
  EXPECT_TRUE(sent) << "the operator's pick goes out";
  std::set<int> cells{202, 206};
  rig.ExpectOnlyCellsChanged(before, cells);
}

// ГЕВ, page "EPROM", a cell edited: the typed byte into that cell
// (select 100, write 101, read back) and into no other.
void LinesGuardGevEpromCell(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto gev = LinesGuardGevOpen(rig, c);
  if (c == Case::kChangedThenSilent) {
    rig.Locked([](sim::BlockState& b) { return b.selected = 63, 0; });
    rig.state()->SetMemory(20, 0x33);
    rig.Unanswered(100);
  }
  const std::array<uint8_t, 256> before = rig.Memory();
  const bool written = gev->VerifiedWrite(20, 0x5A);
  rig.ExpectOnlyCellsChanged(before, {20});
  if (written) EXPECT_EQ(rig.state()->Memory(20), 0x5A);
  if (c == Case::kChangedThenSilent) EXPECT_FALSE(written) << "success over a cell not read back";
}

constexpr uint8_t kLinesGuardUo = 16;

// The block's memory reads fail: from the opening on (kNeverAnswered), or,
// after it answered them and its number changed, for one cell of the number
// (kChangedThenSilent) -- a number written around it would be half a number.
void LinesGuardESerFault(LinesGuardBlock& rig, Case c) {
  if (c == Case::kNeverAnswered) {
    rig.Unanswered(100);
    return;
  }
  rig.Locked([](sim::BlockState& b) {
    b.selected = 200;
    b.memory[27] = 0x11;
    b.unanswered_by_data.insert({100, 27});
    return 0;
  });
}

// УО, a double click on the serial label: a new electronic serial number
// into 24..31 (select 100, write 101 each), whole, into no other cell.
void LinesGuardUoSerial(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardUo, sim::UoBlock(kLinesGuardUo));
  lines::UoTest uo(kLinesGuardUo);
  if (c == Case::kNeverAnswered) LinesGuardESerFault(rig, c);
  uo.Open();
  if (c == Case::kChangedThenSilent) LinesGuardESerFault(rig, c);
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  EXPECT_FALSE(uo.frame().WriteNewSerialNumber());
  rig.ExpectOnlyCellsChanged(before, {});
  EXPECT_TRUE(rig.Taken(101).empty()) << "a byte written over a number not read whole";
}

// ТУО, "Записать" of the electronic number: the same, at TestOpros 10.
void LinesGuardTuoESer(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardTuo, sim::TuoBlock(kLinesGuardTuo));
  lines::TuoTest tuo(kLinesGuardTuo);
  tuo.spacing_ms = 0;
  if (c == Case::kNeverAnswered) LinesGuardESerFault(rig, c);
  tuo.Open();
  if (c == Case::kChangedThenSilent) LinesGuardESerFault(rig, c);
  const std::string shown = tuo.eser_text();
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  EXPECT_FALSE(tuo.WriteNewESerNum());
  rig.ExpectOnlyCellsChanged(before, {});
  EXPECT_TRUE(rig.Taken(101).empty()) << "a byte written over a number not read whole";
  EXPECT_EQ(tuo.eser_text(), shown) << "a number shown that the block did not take";
}

// ТУО, "Записать" of the serial number: the four typed bytes at 32..35
// (select 100, write 101 each), into no other cell.
void LinesGuardTuoSerial(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardTuo, sim::TuoBlock(kLinesGuardTuo));
  lines::TuoTest tuo(kLinesGuardTuo);
  tuo.spacing_ms = 0;
  tuo.wait = [](int) {};
  if (c == Case::kNeverAnswered) rig.Unanswered(100);
  tuo.Open();
  if (c == Case::kChangedThenSilent) {
    rig.Locked([](sim::BlockState& b) {
      b.selected = 200;
      b.memory[33] = 0x20;
      b.unanswered_by_data.insert({100, 34});
      return 0;
    });
  }
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  const lines::TuoTest::SerialWrite result = tuo.WriteSerialNumber("12-0345");
  rig.ExpectOnlyCellsChanged(before, {32, 33, 34, 35});
  const std::array<uint8_t, 256> now = rig.Memory();
  const bool untouched = std::equal(now.begin() + 32, now.begin() + 36, before.begin() + 32);
  if (result == lines::TuoTest::SerialWrite::kWritten) {
    EXPECT_TRUE(lines::IsValidSerialNumber(std::span<const uint8_t>(now.data() + 32, 4)));
  } else {
    EXPECT_TRUE(untouched) << "part of the number written";
  }
}

constexpr uint8_t kLinesGuardGpn2 = 92;

// ГПН-2, "Записать серийный номер" (page "Каналы", the serial labels' menu):
// a new electronic number into 24..31 (select 100, check, write 101, read
// back), whole or not at all; the number shown is the one read back.
void LinesGuardGpn2ESer(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardGpn2, sim::Gpn2Block(kLinesGuardGpn2, std::make_shared<sim::Gpn2Model>()));
  lines::Gpn2Test gpn(kLinesGuardGpn2);
  if (c == Case::kNeverAnswered) LinesGuardESerFault(rig, c);
  gpn.ReadESerNum();
  if (c == Case::kChangedThenSilent) LinesGuardESerFault(rig, c);
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  EXPECT_FALSE(gpn.WriteNewESerNum());
  rig.ExpectOnlyCellsChanged(before, {});
  EXPECT_TRUE(rig.Taken(101).empty()) << "a byte written over a number not read whole";
}

// One site in a folder of its own, and the line search's list holding one
// device: the ТУО as it was found at its address.
struct LinesGuardSearchSite {
  explicit LinesGuardSearchSite(const sim::BlockState& state) {
    SiteRecords[0] = SObjectRecord();
    SiteRecords[0].Folder = dir.path();
    CurrentRufSearchList->Clear();
    SRufDevice found{};
    found.address = kLinesGuardTuo;
    found.id = state.id;
    found.version = state.version;
    CurrentRufSearchList->Add(found);
  }
  bool app = (testsupport::EnsureApp(), true);
  testsupport::TempDir dir;
  testsupport::ScopedDataFolder folders{dir.path() + "/"};
  testsupport::Setting<int> sites{SiteCount, 1};
};

// The line search, "Записать серийный номер ...": the number typed into the
// found device's cells 32..35 (select 100, write 101 each), after the check
// read of those cells. Cell 34 does not answer: from the opening on
// (kNeverAnswered), or after the list showed no number and another operator
// gave the device one (kChangedThenSilent). The number is asked for and typed
// whenever the window asks; nothing goes into the device, and a box says so.
void LinesGuardSearchSerial(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto state = sim::TuoBlock(kLinesGuardTuo);
  for (int at = 32; at < 36; ++at) state->memory[at] = 0xFF;
  rig.Put(kLinesGuardTuo, state);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  LinesGuardSearchSite site(*state);
  std::vector<std::string> boxes;
  const DialogHandler previous = foundation::SetDialogHandler([&boxes](const DialogRequest& r) {
    if (r.kind == "input") return DialogAnswer{IDOK, "12-0345"};
    boxes.push_back(r.text);
    return DialogAnswer{IDOK, {}};
  });
  {
    TSearchForm form(nullptr, false, 0);
    const auto focus = [&form] { form.ListView->setCurrentItem(form.ListView->topLevelItem(0)); };
    if (c == Case::kChangedThenSilent) {
      focus();
      form.pmSerNum->trigger();
      EXPECT_EQ(form.ListView->topLevelItem(0)->text(7).toStdString(), "- --");
      rig.Locked([](sim::BlockState& b) {
        const uint8_t given[4] = {9, 16, 0, 231};
        std::copy(given, given + 4, b.memory.begin() + 32);
        return 0;
      });
    }
    rig.Locked([](sim::BlockState& b) { return b.unanswered_by_data.insert({100, 34}), 0; });
    const std::array<uint8_t, 256> before = rig.Memory();
    rig.ClearTaken();
    focus();
    form.pmWriteSerNum->trigger();
    EXPECT_TRUE(rig.Taken(101).empty()) << "a number written over memory not read";
    rig.ExpectOnlyCellsChanged(before, {});
    EXPECT_EQ(boxes, std::vector<std::string>{"Не удалось записать серийный номер..."});
    form.close();
  }
  foundation::SetDialogHandler(previous);
}

// A number written cell by cell (the serial and electronic numbers) whose
// block fails part-way through the write: a worn cell that takes no byte
// while the block still answers, or a block that drops off the line after
// two cells were written. The number goes in whole or the block keeps the
// one it had, and the operator is told which.
enum class LinesCellFault { kWornCell, kDropsAfterTwo };

struct LinesNumberRun {
  bool written = true;
  std::string told;  // the box the window shows (the core's text for it)
};

// The block's fault, set just before the write; `before` takes the memory
// then.
struct LinesNumberArm {
  LinesGuardBlock& rig;
  LinesCellFault fault;
  uint8_t worn;
  std::array<uint8_t, 256> before{};
  void operator()() {
    rig.Locked([this](sim::BlockState& b) {
      if (fault == LinesCellFault::kWornCell)
        b.unwritable.insert(worn);
      else
        b.writes_left = 2;
      return 0;
    });
    before = rig.Memory();
    rig.ClearTaken();
  }
};

struct LinesNumberPlace {
  const char* id;
  uint8_t first;  // the number's cells
  int count;
  std::function<LinesNumberRun(LinesGuardBlock&, LinesNumberArm&)> run;
  bool date = false;  // a date of manufacture rather than a serial number
};

// The ЛЗИ on the line with a serial number and a date in its memory.
std::unique_ptr<lines::LziTest> LinesNumberLzi(LinesGuardBlock& rig) {
  auto state = sim::TalkUnitBlock(kLinesGuardLzi, std::make_shared<sim::TalkUnitModel>());
  const uint8_t stored[8] = {0x19, 0xD2, 0x04, 0x11, 0x5E, 0xDB, 0x62, 0x25};
  std::copy(stored, stored + 8, state->memory.begin() + 32);
  rig.Put(kLinesGuardLzi, state);
  auto lzi = std::make_unique<lines::LziTest>(kLinesGuardLzi);
  lzi->wait = [](int) {};
  lzi->frame().set_spacing(0);
  lzi->Open();
  return lzi;
}

// The line search, "Записать серийный номер ..." over a device with no number.
LinesNumberRun LinesNumberSearch(LinesGuardBlock& rig, LinesNumberArm& arm) {
  auto state = sim::TuoBlock(kLinesGuardTuo);
  for (int at = 32; at < 36; ++at) state->memory[at] = 0xFF;
  rig.Put(kLinesGuardTuo, state);
  LinesGuardSearchSite site(*state);
  LinesNumberRun run;
  std::vector<std::string> boxes;
  const DialogHandler previous = foundation::SetDialogHandler([&boxes](const DialogRequest& r) {
    if (r.kind == "input") return DialogAnswer{IDOK, "12-0345"};
    boxes.push_back(r.text);
    return DialogAnswer{IDOK, {}};
  });
  {
    TSearchForm form(nullptr, false, 0);
    form.ListView->setCurrentItem(form.ListView->topLevelItem(0));
    arm();
    form.pmWriteSerNum->trigger();
    form.close();
  }
  foundation::SetDialogHandler(previous);
  run.written = boxes.empty();
  if (boxes.size() == 1) run.told = boxes[0];
  EXPECT_LE(boxes.size(), 1u);
  return run;
}

const std::vector<LinesNumberPlace>& LinesNumberPlaces() {
  static const std::vector<LinesNumberPlace> places{
      {"search_serial", 32, 4, &LinesNumberSearch},
      {"gpn2_serial", 32, 4,
       [](LinesGuardBlock& rig, LinesNumberArm& arm) {
         rig.Put(kLinesGuardGpn2, sim::Gpn2Block(kLinesGuardGpn2, std::make_shared<sim::Gpn2Model>()));
         lines::Gpn2Test gpn(kLinesGuardGpn2);
         arm();
         LinesNumberRun run;
         run.written = gpn.WriteSerialNumber(12, 345);
         run.told = lines::SerialNotWrittenText(gpn.cells_write());
         return run;
       }},
      {"gpn2_eser", 24, 8,
       [](LinesGuardBlock& rig, LinesNumberArm& arm) {
         rig.Put(kLinesGuardGpn2, sim::Gpn2Block(kLinesGuardGpn2, std::make_shared<sim::Gpn2Model>()));
         lines::Gpn2Test gpn(kLinesGuardGpn2);
         arm();
         LinesNumberRun run;
         run.written = gpn.WriteNewESerNum();
         run.told = lines::SerialNotWrittenText(gpn.cells_write());
         return run;
       }},
      {"uo_eser", 24, 8,
       [](LinesGuardBlock& rig, LinesNumberArm& arm) {
         rig.Put(kLinesGuardUo, sim::UoBlock(kLinesGuardUo));
         lines::UoTest uo(kLinesGuardUo);
         uo.Open();
         arm();
         LinesNumberRun run;
         run.written = uo.frame().WriteNewSerialNumber();
         run.told = lines::SerialNotWrittenText(uo.frame().eser_write());
         return run;
       }},
      {"tuo_eser", 24, 8,
       [](LinesGuardBlock& rig, LinesNumberArm& arm) {
         rig.Put(kLinesGuardTuo, sim::TuoBlock(kLinesGuardTuo));
         lines::TuoTest tuo(kLinesGuardTuo);
         tuo.spacing_ms = 0;
         tuo.wait = [](int) {};
         tuo.Open();
         arm();
         LinesNumberRun run;
         run.written = tuo.WriteNewESerNum();
         run.told = lines::SerialNotWrittenText(tuo.frame().eser_write());
         return run;
       }},
      {"tuo_serial", 32, 4,
       [](LinesGuardBlock& rig, LinesNumberArm& arm) {
         rig.Put(kLinesGuardTuo, sim::TuoBlock(kLinesGuardTuo));
         lines::TuoTest tuo(kLinesGuardTuo);
         tuo.spacing_ms = 0;
         tuo.wait = [](int) {};
         tuo.Open();
         arm();
         LinesNumberRun run;
         run.written = tuo.WriteSerialNumber("12-0345") == lines::TuoTest::SerialWrite::kWritten;
         run.told = lines::SerialNotWrittenText(tuo.serial_write());
         return run;
       }},
      {"gev_serial", 32, 4,
       [](LinesGuardBlock& rig, LinesNumberArm& arm) {
         auto gev = LinesGuardGevOpen(rig, Case::kNeverAnswered);
         arm();
         LinesNumberRun run;
         run.written = gev->WriteSerialNumber("12", "0345");
         run.told = lines::SerialNotWrittenText(gev->serial_write());
         return run;
       }},
      {"drbf_serial", 32, 4,
       [](LinesGuardBlock& rig, LinesNumberArm& arm) {
         constexpr uint8_t kDrbf = 42;
         rig.Put(kDrbf, sim::DrbfBlock(kDrbf, std::make_shared<sim::DrbfPort>()));
         lines::DrbfTest drbf(kDrbf);
         drbf.Open();
         arm();
         LinesNumberRun run;
         run.written = drbf.WriteSerialNumber("12", "0345");
         run.told = lines::SerialNotWrittenText(drbf.serial_write());
         return run;
       }},
      {"lzi_serial", 32, 4,
       [](LinesGuardBlock& rig, LinesNumberArm& arm) {
         auto lzi = LinesNumberLzi(rig);
         arm();
         LinesNumberRun run;
         run.written = lzi->WriteSerial(26, 0x5001);
         run.told = lines::SerialNotWrittenText(lzi->cells_write());
         return run;
       }},
      {"lzi_guided_serial", 32, 4,
       [](LinesGuardBlock& rig, LinesNumberArm& arm) {
         auto lzi = LinesNumberLzi(rig);
         lines::LziGuidedTest guided(*lzi);
         arm();
         LinesNumberRun run;
         run.written = guided.WriteSerial(26, 0x5001);
         run.told = lines::SerialNotWrittenText(lzi->cells_write());
         return run;
       }},
      {"lzi_date", 36, 4,
       [](LinesGuardBlock& rig, LinesNumberArm& arm) {
         auto lzi = LinesNumberLzi(rig);
         arm();
         LinesNumberRun run;
         run.written = lzi->WriteDate(0x12345678);
         run.told = lines::DateNotWrittenText(lzi->cells_write());
         return run;
       },
       true},
  };
  return places;
}

TEST(LinesNumberWrites, WholeOrTheOldOneKeptOrTheOperatorTold) {
  for (const LinesNumberPlace& place : LinesNumberPlaces()) {
    for (LinesCellFault fault : {LinesCellFault::kWornCell, LinesCellFault::kDropsAfterTwo}) {
      SCOPED_TRACE(std::string(place.id) + (fault == LinesCellFault::kWornCell ? ", a worn cell" : ", drops after two cells"));
      LinesGuardBlock rig;
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
      LinesNumberArm arm{rig, fault, static_cast<uint8_t>(place.first + 2)};
      const LinesNumberRun run = place.run(rig, arm);
      std::set<int> cells;
      for (int i = 0; i < place.count; ++i) cells.insert(place.first + i);
      rig.ExpectOnlyCellsChanged(arm.before, cells);
      EXPECT_FALSE(run.written) << "success over a number the block did not take";
      const std::array<uint8_t, 256> now = rig.Memory();
      if (fault == LinesCellFault::kWornCell) {
        for (int at : cells) EXPECT_EQ(now[at], arm.before[at]) << "cell " << at << " of the number left changed";
        EXPECT_EQ(run.told, place.date ? "Не удалось записать дату производства...\nВ памяти оставлена прежняя дата."
                                       : "Не удалось записать серийный номер...\nВ памяти оставлен прежний номер.");
      } else {
        // The block is gone: the cells written stay, and the operator is
        // told the number in memory is part of one.
        EXPECT_FALSE(rig.Taken(101).empty()) << "the block took no cell before it dropped";
        EXPECT_EQ(run.told, place.date ? "Не удалось записать дату производства...\nДата записана не полностью, "
                                         "прежнюю вернуть не удалось: запишите дату ещё раз."
                                       : "Не удалось записать серийный номер...\nНомер записан не полностью, "
                                         "прежний вернуть не удалось: запишите номер ещё раз.");
      }
    }
  }
}

constexpr uint8_t kLinesGuardZsf = 42;

// The memory cells (selected by 100) and the values 101 wrote into them,
// and the threshold codes 245 sent, as the block took them.
struct LinesGuardZsfWrites {
  std::vector<std::pair<uint8_t, uint8_t>> cells;
  std::vector<uint8_t> thresholds;
};
LinesGuardZsfWrites LinesGuardZsfTaken(LinesGuardBlock& rig) {
  LinesGuardZsfWrites out;
  uint8_t selected = 0;
  for (const auto& [command, data] : rig.state()->Taken()) {
    if (command == 100) selected = data;
    if (command == 101) out.cells.emplace_back(selected, data);
    if (command == 245) out.thresholds.push_back(data);
  }
  return out;
}

// ЗСФ "Записать настройки": memory 9 (the temperature filter), 10 and 11
// (the input modes and their complement), command 245 (the line-receiver
// threshold), from the window's boxes.
void LinesGuardZsfSettings(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardZsf, sim::ZsfBlock(kLinesGuardZsf));
  lines::ZsfTest zsf(kLinesGuardZsf);
  zsf.frame().set_spacing(0);
  zsf.wait = [](int) {};
  if (c == Case::kNeverAnswered) {
    // The block tells who it is, but none of its settings comes back.
    rig.Locked([](sim::BlockState& b) {
      b.unanswered_by_data.insert({{100, 9}, {100, 10}, {100, 11}});
      b.unanswered.insert(244);
      return 0;
    });
  }
  zsf.Open();
  rig.ClearTaken();
  if (c == Case::kNeverAnswered) {
    // The operator ticks the filter and leaves the rest as shown.
    EXPECT_FALSE(zsf.WriteSettings(true, zsf.modes(), zsf.threshold_index()).empty()) << "the refusal is shown";
    const LinesGuardZsfWrites w = LinesGuardZsfTaken(rig);
    for (const auto& [cell, value] : w.cells)
      EXPECT_TRUE(cell == 9 && value == 85) << "cell " << int{cell} << " written with " << int{value}
                                            << ", a value the window never read";
    EXPECT_TRUE(w.thresholds.empty()) << "a threshold the window never read";
    return;
  }
  if (c == Case::kChangedThenSilent) {
    // Another window turns the filter off, sets other modes and another
    // threshold; then the block falls silent.
    rig.Locked([](sim::BlockState& b) {
      b.memory[9] = 0;
      b.memory[10] = 0xF0;
      b.memory[11] = 0x0F;
      b.answers[244] = {0, 20};
      return 0;
    });
    rig.state()->SetFault(sim::BlockState::Fault::kSilent);
    // The operator picks another threshold and leaves the rest as shown.
    const int typed = lines::ZsfTest::ThresholdIndex(12);
    EXPECT_FALSE(zsf.WriteSettings(zsf.filter(), zsf.modes(), typed).empty()) << "the refusal is shown";
    const LinesGuardZsfWrites w = LinesGuardZsfTaken(rig);
    const std::set<std::pair<uint8_t, uint8_t>> present{{9, 0}, {10, 0xF0}, {11, 0x0F}};
    for (const auto& cell : w.cells)
      EXPECT_TRUE(present.count(cell)) << "cell " << int{cell.first} << " written with " << int{cell.second}
                                       << ", not as the block holds it";
    for (uint8_t code : w.thresholds) EXPECT_EQ(code, 12);
    return;
  }
  // Two writes in a row: the filter turned off, then input 5's mode set;
  // the second keeps the first.
  const uint8_t shown = zsf.modes();
  const int threshold = zsf.threshold_index();
  EXPECT_EQ(zsf.WriteSettings(false, shown, threshold), "");
  EXPECT_EQ(zsf.WriteSettings(false, static_cast<uint8_t>(shown | 0x10), threshold), "");
  EXPECT_EQ(rig.state()->Memory(9), 0) << "the filter turned back on";
  EXPECT_EQ(rig.state()->Memory(10), static_cast<uint8_t>(shown | 0x10));
  EXPECT_EQ(rig.state()->Memory(11), static_cast<uint8_t>(~(shown | 0x10)));
  for (uint8_t code : LinesGuardZsfTaken(rig).thresholds) EXPECT_EQ(code, lines::ZsfTest::ThresholdCode(threshold));
}

constexpr uint8_t kLinesGuardEgz5 = 43;

// The memory cells (selected by 100) that 101 wrote, with their bytes.
std::vector<std::pair<uint8_t, uint8_t>> LinesGuardCellsWritten(LinesGuardBlock& rig) {
  std::vector<std::pair<uint8_t, uint8_t>> out;
  uint8_t selected = 0;
  for (const auto& [command, data] : rig.state()->Taken()) {
    if (command == 100) selected = data;
    if (command == 101) out.emplace_back(selected, data);
  }
  return out;
}

// ЕГЗ5 "Записать настройки": memory 32..95 (the zones' thresholds), 192
// (the mode), 193..197 (zone width, zone count and sensitivity, zone
// length), then command 247 (the restart), from the window's grid and edits.
void LinesGuardEgz5Settings(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardEgz5, sim::Egz5Block(kLinesGuardEgz5));
  lines::Egz5Test egz(kLinesGuardEgz5);
  egz.frame().set_spacing(0);
  if (c == Case::kNeverAnswered) {
    // The detector tells who it is and polls, but none of its settings
    // comes back.
    rig.Locked([](sim::BlockState& b) {
      for (int at = 32; at < 96; ++at) b.unanswered_by_data.insert({100, static_cast<uint8_t>(at)});
      for (int at = 192; at < 198; ++at) b.unanswered_by_data.insert({100, static_cast<uint8_t>(at)});
      return 0;
    });
  }
  egz.Open();
  egz.Tick();  // the settings
  rig.ClearTaken();
  if (c == Case::kNeverAnswered) {
    ASSERT_TRUE(egz.settings_unread());
    // The operator fills the window with the defaults and types zone 3's
    // threshold.
    egz.Defaults();
    egz.cell(3, 4) = "1000";
    const std::array<uint8_t, 256> before = rig.Memory();
    EXPECT_FALSE(egz.WriteSettings().empty()) << "the refusal is shown";
    for (const auto& [cell, value] : LinesGuardCellsWritten(rig))
      ADD_FAILURE() << "cell " << int{cell} << " written with " << int{value} << " over settings never read";
    EXPECT_TRUE(rig.Taken(247).empty()) << "the detector restarted";
    rig.ExpectOnlyCellsChanged(before, {});
    return;
  }
  ASSERT_FALSE(egz.settings_unread());
  if (c == Case::kChangedThenSilent) {
    // Another window sets zone 7's threshold, the mode and the sensitivity;
    // then the detector falls silent.
    sim::SetEgz5Threshold(*rig.state(), 7, 500);
    rig.Locked([](sim::BlockState& b) {
      b.memory[192] = 2;
      b.memory[195] = 15 + 16 * 9;
      return 0;
    });
    const std::array<uint8_t, 256> present = rig.Memory();
    rig.state()->SetFault(sim::BlockState::Fault::kSilent);
    // The operator types zone 3's threshold and leaves the rest as shown.
    egz.cell(3, 4) = "1000";
    EXPECT_FALSE(egz.WriteSettings().empty()) << "the refusal is shown";
    rig.ExpectOnlyCellsChanged(present, {});
    EXPECT_TRUE(rig.Taken(247).empty()) << "the detector restarted";
    // The detector answers again: the operator's threshold goes over what
    // it holds now.
    rig.state()->SetFault(sim::BlockState::Fault::kNone);
    EXPECT_EQ(egz.WriteSettings(), "");
    EXPECT_EQ(sim::Egz5Threshold(*rig.state(), 3), 1000);
    rig.ExpectOnlyCellsChanged(present, {44, 45, 46, 47});
    return;
  }
  // Two writes in a row, before the window reads the settings back: zone 3
  // and the mode, then zone 5; the second keeps the first.
  egz.cell(3, 4) = "1000";
  egz.mode = 1;
  EXPECT_EQ(egz.WriteSettings(), "");
  egz.cell(3, 6) = "2000";
  EXPECT_EQ(egz.WriteSettings(), "");
  EXPECT_EQ(sim::Egz5Threshold(*rig.state(), 3), 1000) << "zone 3 undone";
  EXPECT_EQ(sim::Egz5Threshold(*rig.state(), 5), 2000);
  EXPECT_EQ(rig.state()->Memory(192), 1) << "the mode undone";
  EXPECT_EQ(rig.Taken(247).size(), 2u);
}

constexpr uint8_t kLinesGuardEgz = 44;

// ЕГЗ (the pair window): the left track bar moved; commands 5 (left) and 6
// (right) at the next tick. The right threshold goes as the detector holds
// it.
void LinesGuardEgzThreshold(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardEgz, sim::EgzBlock(kLinesGuardEgz, 0x0050));
  lines::EgzTest egz(kLinesGuardEgz, false);
  egz.frame().set_spacing(0);
  const auto held = [&rig] { return rig.Locked([](sim::BlockState& b) { return std::pair{b.memory[200], b.memory[201]}; }); };
  if (c == Case::kTwoInARow) {
    egz.Open();
    egz.Tick();
    egz.SetLeftThreshold(77);
    egz.SetRightThreshold(88);
    egz.Tick();
    EXPECT_EQ(held(), (std::pair<uint8_t, uint8_t>{77, 88})) << "the second move undid the first";
    egz.SetRightThreshold(99);
    egz.Tick();
    EXPECT_EQ(held(), (std::pair<uint8_t, uint8_t>{77, 99})) << "the left threshold undone";
    return;
  }
  uint8_t present_right = 60;
  if (c == Case::kNeverAnswered) {
    rig.Unanswered(7);
    egz.Open();
    egz.Tick();
  } else {
    egz.Open();
    egz.Tick();
    ASSERT_EQ(egz.right_threshold(), present_right);
    // Another operator sets the right threshold; the threshold reads fail.
    present_right = 90;
    rig.Locked([&](sim::BlockState& b) { b.memory[201] = present_right; });
    rig.Unanswered(7);
  }
  rig.ClearTaken();
  egz.SetLeftThreshold(77);
  egz.Tick();
  for (uint8_t data : rig.Taken(6)) EXPECT_EQ(data, present_right) << "the right threshold as the detector holds it";
  EXPECT_EQ(held().second, present_right);
  // The reads answer again: the operator's threshold goes over the
  // detector's present one.
  rig.Answered(7);
  egz.Tick();
  EXPECT_EQ(held(), (std::pair<uint8_t, uint8_t>{77, present_right}));
  EXPECT_FALSE(egz.thresholds_changed());
}

// ЕГЗ two-channel sensor, page "Настройка", "записать": the gain byte at
// memory 36 (its complement at 37), the sensor restarted. The operator
// picks gain x1 and leaves "Тревога только по 2 каналам" as shown.
void LinesGuardEgzGain(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardEgz, sim::EgzBlock(kLinesGuardEgz, 0x0070));
  lines::EgzTest egz(kLinesGuardEgz, true);
  egz.frame().set_spacing(0);
  uint8_t present = 0x14;  // x2, alarm by both channels
  if (c == Case::kNeverAnswered) {
    rig.Unanswered(90);
    egz.Open();
    EXPECT_FALSE(egz.gain_enabled());
  } else {
    egz.Open();
    ASSERT_TRUE(egz.gain_enabled());
    ASSERT_TRUE(egz.alarm_by_both());
    // Another operator sets x4 with the alarm by either channel; the gain
    // reads fail.
    present = 0x20;
    rig.Locked([&](sim::BlockState& b) {
      b.memory[36] = present;
      b.memory[37] = static_cast<uint8_t>(~present);
    });
    rig.Unanswered(90);
  }
  const bool shown_both = egz.alarm_by_both();
  rig.ClearTaken();
  egz.WriteGain(0, shown_both);
  EXPECT_EQ(rig.state()->Memory(36), present) << "a gain byte written without the sensor's present one";
  EXPECT_EQ(rig.state()->Memory(37), static_cast<uint8_t>(~present));
  EXPECT_TRUE(rig.Taken(101).empty());
  if (c != Case::kChangedThenSilent) return;
  // The reads answer again: x1 goes over the byte as the sensor holds it.
  rig.Answered(90);
  egz.WriteGain(0, shown_both);
  EXPECT_EQ(rig.state()->Memory(36), 0x00) << "the alarm setting put back";
  EXPECT_EQ(rig.state()->Memory(37), 0xFF);
}

constexpr uint8_t kLinesGuardDrbf = 45;

// ДРБФ, page "Настройка", "Записать": command 245 (the threshold), 10 and
// 11 (the serial parameter byte), 65 and 66 (the interface byte when it
// changes). The operator sets even parity and leaves the rest as shown.
void LinesGuardDrbfSettings(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardDrbf, sim::DrbfBlock(kLinesGuardDrbf, std::make_shared<sim::DrbfPort>()));
  lines::DrbfTest drbf(kLinesGuardDrbf);
  uint8_t present_params = 0x05, present_threshold = 1;  // 9600, no parity; threshold 1
  const auto held = [&rig] { return rig.Locked([](sim::BlockState& b) { return std::pair{b.memory[200], b.memory[18]}; }); };
  if (c == Case::kNeverAnswered) {
    for (uint8_t read : {uint8_t{9}, uint8_t{64}, uint8_t{100}}) rig.Unanswered(read);
    drbf.Open();
  } else {
    drbf.Open();
    ASSERT_EQ(drbf.params().ToByte(), present_params);
    ASSERT_EQ(drbf.threshold_item(), present_threshold);
    // Another operator sets another speed and threshold; the reads fail.
    present_params = 0x07;
    present_threshold = 2;
    rig.Locked([&](sim::BlockState& b) {
      b.memory[200] = present_params;
      b.memory[18] = present_threshold;
    });
    for (uint8_t read : {uint8_t{9}, uint8_t{64}, uint8_t{100}}) rig.Unanswered(read);
  }
  lines::DrbfSerialParams typed = drbf.params();
  typed.parity = 2;
  const int shown_threshold = drbf.threshold_item();
  const uint8_t shown_interface = drbf.interface_byte();
  const auto write = [&] {
    drbf.WriteSettings(typed, shown_interface & 1, shown_interface & 2, shown_interface & 4, shown_threshold);
  };
  rig.ClearTaken();
  write();
  EXPECT_EQ(held(), (std::pair{present_params, present_threshold})) << "settings the window never read or read before";
  for (uint8_t data : rig.Taken(10)) EXPECT_EQ(data & 0x3F, present_params) << "the speed as the adapter holds it";
  for (uint8_t data : rig.Taken(245)) EXPECT_EQ(data, present_threshold) << "the threshold as the adapter holds it";
  // The reads answer again: the parity goes over what the adapter holds.
  for (uint8_t read : {uint8_t{9}, uint8_t{64}, uint8_t{100}}) rig.Answered(read);
  write();
  EXPECT_EQ(held(), (std::pair{static_cast<uint8_t>(present_params | 0x80), present_threshold}));
}

constexpr uint8_t kLinesGuardGpn = 47;

// ГПН, the zone group's "Установить": commands 21h, 22h and 2Bh..2Eh for
// the four zones at the next cycle. The operator types zone 1's hour and
// leaves the other edits as shown.
void LinesGuardGpnZones(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto model = std::make_shared<sim::GpnModel>();
  rig.Put(kLinesGuardGpn, sim::GpnBlock(kLinesGuardGpn, model));
  lines::GpnTest gpn(kLinesGuardGpn);
  gpn.keep_spacing = false;
  gpn.frame().set_spacing(0);
  const auto zones = [&] { return rig.Locked([&](sim::BlockState&) { return model->zones; }); };
  lines::GpnTest::Inputs inputs;
  std::array<std::pair<uint8_t, uint8_t>, 4> present = zones();
  const auto zone_reads = {uint8_t{0x27}, uint8_t{0x28}, uint8_t{0x29}, uint8_t{0x2A}};
  gpn.Open();
  if (c == Case::kNeverAnswered) {
    for (uint8_t read : zone_reads) rig.Unanswered(read);
    gpn.Tick(inputs);
    // The operator types zone 1 only; the other edits stay empty.
    inputs.hours[0] = "6";
    inputs.minutes[0] = "0";
    EXPECT_FALSE(lines::GpnTest::ZonesRefusal(inputs).empty()) << "zones the operator never typed";
    // With all four typed, the block gets them or nothing, and is told so.
    inputs.hours = {"6", "9", "18", "22"};
    inputs.minutes = {"0", "15", "30", "45"};
    gpn.RequestWriteZones();
    gpn.Tick(inputs);
    const auto now = zones();
    const std::array<std::pair<uint8_t, uint8_t>, 4> typed{{{6, 0}, {9, 15}, {18, 30}, {22, 45}}};
    for (size_t z = 0; z < 4; ++z) EXPECT_TRUE(now[z] == present[z] || now[z] == typed[z]) << "zone " << z + 1;
    if (now != typed) EXPECT_NE(gpn.zones_result(), "ОК");
    return;
  }
  gpn.Tick(inputs);
  ASSERT_TRUE(gpn.zones_read());
  inputs.hours = gpn.zone_hours();
  inputs.minutes = gpn.zone_minutes();
  if (c == Case::kTwoInARow) {
    inputs.hours[0] = "6";
    gpn.RequestWriteZones();
    gpn.Tick(inputs);
    // The second write before the window read the zones back.
    inputs.hours[2] = "18";
    gpn.RequestWriteZones();
    gpn.Tick(inputs);
    EXPECT_EQ(zones()[0].first, 6) << "the second write undid the first";
    EXPECT_EQ(zones()[2].first, 18);
    return;
  }
  // Another operator moves zone 3; the zone reads fail.
  rig.Locked([&](sim::BlockState&) { model->zones[2] = {19, 45}; });
  present = zones();
  for (uint8_t read : zone_reads) rig.Unanswered(read);
  inputs.hours[0] = "6";
  gpn.RequestWriteZones();
  gpn.Tick(inputs);
  EXPECT_EQ(zones()[2], present[2]) << "zone 3 written back as the window read it before";
  // The reads answer again: zone 1 goes over what the block holds.
  for (uint8_t read : zone_reads) rig.Answered(read);
  gpn.RequestWriteZones();
  gpn.Tick(inputs);
  present[0].first = 6;
  EXPECT_EQ(zones(), present);
}

// A number typed by the operator written into the block's memory cells
// `cells` (read first, whole or nothing): in kNeverAnswered the block
// answers none of its memory reads; in kChangedThenSilent a cell of the
// number changed behind the window's back and the reads fail. Nothing but
// the number's cells changes, and they hold the typed bytes or what they
// held.
// `open` makes the window's core on the block and gives its write; the
// cells `also` may change once the number went in (a date written after it).
void LinesGuardTypedNumber(Case c, std::shared_ptr<sim::BlockState> state, uint8_t address,
                           const std::set<int>& cells, const std::vector<uint8_t>& typed,
                           const std::function<std::function<bool()>()>& open, const std::set<int>& also = {}) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(address, std::move(state));
  const std::function<bool()> write = open();
  rig.Unanswered(100);
  if (c == Case::kChangedThenSilent) rig.state()->SetMemory(static_cast<uint8_t>(*cells.begin() + 1), 0x5A);
  const std::array<uint8_t, 256> before = rig.Memory();
  const bool written = write();
  rig.ExpectOnlyCellsChanged(before, cells);
  EXPECT_FALSE(written) << "success over cells never read";
  EXPECT_TRUE(rig.Taken(101).empty());
  // The reads answer again: the typed number and nothing else.
  rig.Answered(100);
  EXPECT_TRUE(write());
  std::set<int> changed = cells;
  changed.insert(also.begin(), also.end());
  rig.ExpectOnlyCellsChanged(before, changed);
  int i = 0;
  for (int at : cells) EXPECT_EQ(rig.state()->Memory(static_cast<uint8_t>(at)), typed[static_cast<size_t>(i++)]);
}

// ГПН-2: an action that writes what the operator typed into memory cells
// or a counter: nothing else of the block changes. In kNeverAnswered the
// block answered none of its reads before; in kChangedThenSilent another
// counter and another loop's threshold changed behind the window's back.
void LinesGuardGpn2Typed(Case c, const std::set<int>& cells, const std::function<void(lines::Gpn2Test&)>& action,
                         int loop_written = -1, uint32_t counter = 0) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto model = std::make_shared<sim::Gpn2Model>();
  rig.Put(kLinesGuardGpn2, sim::Gpn2Block(kLinesGuardGpn2, model));
  lines::Gpn2Test gpn(kLinesGuardGpn2);
  if (c == Case::kNeverAnswered) {
    rig.Unanswered(255);
    gpn.Open();
    rig.Answered(255);
  } else {
    gpn.Open();
    rig.Locked([&](sim::BlockState& b) {
      model->counters[5] = 4242;
      b.memory[lines::Gpn2LowAddress(3)] = 10;
      return 0;
    });
  }
  const auto counters = [&] { return rig.Locked([&](sim::BlockState&) { return model->counters; }); };
  const std::array<uint32_t, 8> counters_before = counters();
  const std::array<uint8_t, 256> before = rig.Memory();
  action(gpn);
  rig.ExpectOnlyCellsChanged(before, cells);
  const std::array<uint32_t, 8> now = counters();
  for (int k = 0; k < 8; ++k)
    if (k != loop_written) EXPECT_EQ(now[k], counters_before[k]) << "counter " << k + 1;
  if (loop_written >= 0) EXPECT_EQ(now[loop_written], counter);
}

// The КЗА panel on its own serial line (a pseudo-terminal).
constexpr int kLinesGuardKzaCom = 182;
class LinesGuardKza : public writeguard::Rig<testsupport::BoardLineTest<sim::KzaPanelSim, kLinesGuardKzaCom>> {
 public:
  LinesGuardKza() {
    lines::KzaDirectTest::Params p;
    p.names_folder = folder_.path();
    p.address = kLinesGuardKzaCom;
    kza = std::make_unique<lines::KzaDirectTest>(&connection_, p);
  }
  template <class F>
  auto With(F f) {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    return f(sim_);
  }
  std::unique_ptr<lines::KzaDirectTest> kza;
};

// Прямой тест КЗА, a control channel's row (double click): 51h with the
// channel and the state opposite to the one shown. The operator switches
// channel 6.
void LinesGuardKzaSwitch(Case c) {
  LinesGuardKza rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const auto switches = [&rig] {
    return rig.With([](sim::KzaPanelSim& k) {
      std::vector<uint8_t> out;
      for (const auto& r : k.requests)
        if (!r.empty() && r[0] == 0x51) out.push_back(r.at(1));
      return out;
    });
  };
  if (c == Case::kNeverAnswered) {
    rig.With([](sim::KzaPanelSim& k) { return k.fault = sim::KzaPanelSim::Fault::kSilent, k.fault_command = 0x50; });
    EXPECT_FALSE(rig.kza->SwitchControl(6).empty()) << "the refusal is shown";
    EXPECT_TRUE(switches().empty()) << "a channel switched whose state nobody saw";
    return;
  }
  ASSERT_TRUE(rig.kza->ReadControlChannels());
  ASSERT_EQ(rig.kza->control_states()[5], "выкл");
  // Another operator switches channels 2 and 6 on; the panel then goes quiet.
  rig.With([](sim::KzaPanelSim& k) { return k.controls[0] = 0x22; });
  rig.With([](sim::KzaPanelSim& k) { return k.fault = sim::KzaPanelSim::Fault::kSilent, k.fault_command = 0x50; });
  rig.kza->SwitchControl(6);
  for (uint8_t b : switches()) EXPECT_EQ(b, 0x85) << "only channel 6, to the state the operator asked for";
  EXPECT_EQ(rig.With([](sim::KzaPanelSim& k) { return k.controls[0]; }) & 0x02, 0x02) << "channel 2 switched back";
}

// АОЗ-Р: "Звонок", "Левый светодиод", "Правый светодиод": command 3 with
// the three outputs, the other two as the unit holds them (command 2 read
// just before). The operator switches the left LED on.
void LinesGuardAozrOutput(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardAozr, sim::AozrBlock(kLinesGuardAozr));
  lines::AozrTest aozr(kLinesGuardAozr);
  aozr.wait = [](int) {};
  const auto outputs = [&rig] {
    return rig.Locked([](sim::BlockState& b) { return std::pair{b.memory[200] & 0x02, b.memory[201] & 0x03}; });
  };
  std::string refusal;
  if (c == Case::kTwoInARow) {
    aozr.Open();
    EXPECT_TRUE(aozr.SetOutput(lines::AozrTest::Output::kLeftLed, true, &refusal));
    EXPECT_TRUE(aozr.SetOutput(lines::AozrTest::Output::kRightLed, true, &refusal));
    EXPECT_EQ(outputs().second, 0x03) << "the second switch undid the first";
    return;
  }
  if (c == Case::kNeverAnswered) {
    rig.Unanswered(2);
    aozr.Open();
  } else {
    aozr.Open();
    // Another operator turns the right LED and the sounder on; the state
    // reads fail.
    rig.Locked([](sim::BlockState& b) {
      b.memory[200] |= 0x02;
      b.memory[201] |= 0x01;
      return 0;
    });
    rig.Unanswered(2);
  }
  const auto present = outputs();
  rig.ClearTaken();
  const bool done = aozr.SetOutput(lines::AozrTest::Output::kLeftLed, true, &refusal);
  for (uint8_t data : rig.Taken(3))
    EXPECT_EQ(data & 0x05, (present.first ? 4 : 0) | (present.second & 1)) << "the other outputs as the unit holds them";
  if (!done) EXPECT_FALSE(refusal.empty()) << "the refusal is shown";
  EXPECT_EQ(outputs().first, present.first);
  EXPECT_EQ(outputs().second & 1, present.second & 1);
}

// АОЗ-Р, "Светодиод вызова": command 1 with 4 (on), after the state read
// (command 2); nothing else written.
void LinesGuardAozrCallLed(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardAozr, sim::AozrBlock(kLinesGuardAozr));
  lines::AozrTest aozr(kLinesGuardAozr);
  aozr.wait = [](int) {};
  if (c == Case::kNeverAnswered) rig.Unanswered(2);
  aozr.Open();
  if (c == Case::kChangedThenSilent) {
    rig.Locked([](sim::BlockState& b) { return b.memory[201] |= 0x03; });
    rig.Unanswered(2);
  }
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  std::string refusal;
  if (!aozr.SetOutput(lines::AozrTest::Output::kCallLed, true, &refusal)) EXPECT_FALSE(refusal.empty());
  for (uint8_t data : rig.Taken(1)) EXPECT_EQ(data, 4);
  EXPECT_TRUE(rig.Taken(3).empty()) << "the other outputs written";
  std::set<int> cells;
  if (!rig.Taken(1).empty()) cells.insert(200);
  rig.ExpectOnlyCellsChanged(before, cells);
}

// ДРБФ: a switch of one setting ("RS-485 петля", "RTS", "Питание", "Остановить
// передачу"): its own command with the state the operator picked, nothing
// else written.
void LinesGuardDrbfSwitches(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardDrbf, sim::DrbfBlock(kLinesGuardDrbf, std::make_shared<sim::DrbfPort>(), 50));
  lines::DrbfTest drbf(kLinesGuardDrbf);
  if (c == Case::kNeverAnswered) {
    for (uint8_t read : {uint8_t{9}, uint8_t{64}, uint8_t{100}, uint8_t{255}}) rig.Unanswered(read);
    drbf.Open();
    rig.Answered(255);
  } else {
    drbf.Open();
    rig.Locked([](sim::BlockState& b) { return b.memory[200] = 0x07, b.memory[202] = 1; });
    for (uint8_t read : {uint8_t{9}, uint8_t{64}, uint8_t{100}}) rig.Unanswered(read);
  }
  const std::array<uint8_t, 256> before = rig.Memory();
  const struct {
    std::function<void()> act;
    uint8_t command, data;
  } kSwitches[] = {{[&] { drbf.SetLoop485(false); }, 67, 0},
                   {[&] { drbf.SetRts(false); }, 5, 0},
                   {[&] { drbf.SetVcc(true); }, 68, 1},
                   {[&] { drbf.StopTransmission(true); }, 62, 1}};
  for (const auto& sw : kSwitches) {
    rig.ClearTaken();
    sw.act();
    EXPECT_EQ(rig.Taken(sw.command), std::vector<uint8_t>{sw.data}) << "command " << int{sw.command};
    for (const auto& [command, data] : rig.state()->Taken())
      EXPECT_TRUE(command == sw.command || command == 3 || command == 2 || command == 8 || command == 60)
          << "command " << int{command} << " with " << int{data} << " sent by the switch of " << int{sw.command};
  }
  rig.ExpectOnlyCellsChanged(before, {202});
}

// ИАЗ-ДН (ЛЗИ): the message length and phrase interval edits: memory 17
// and 16 with the number typed, read first.
void LinesGuardLziStored(Case c) {
  LinesGuardLziAction(c, {100, 101}, {16, 17}, [](lines::LziTest& l) {
    l.MessageLengthEdited("50");
    l.PhraseIntervalEdited("7");
  });
}

// ГПН "Установить время": 32h..37h with the computer's clock, then 38h
// with their sum; nothing else written.
void LinesGuardGpnTime(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto model = std::make_shared<sim::GpnModel>();
  rig.Put(kLinesGuardGpn, sim::GpnBlock(kLinesGuardGpn, model));
  lines::GpnTest gpn(kLinesGuardGpn);
  gpn.keep_spacing = false;
  gpn.frame().set_spacing(0);
  gpn.now = [] {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 16;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 30;
    return t;
  };
  lines::GpnTest::Inputs inputs;
  gpn.Open();
  if (c == Case::kNeverAnswered) {
    for (uint8_t read : {uint8_t{0x27}, uint8_t{0x28}, uint8_t{0x29}, uint8_t{0x2A}, uint8_t{0x30}, uint8_t{0x31}})
      rig.Unanswered(read);
  } else {
    gpn.Tick(inputs);
    rig.Locked([&](sim::BlockState&) { return model->zones[1] = {11, 11}; });
  }
  const auto zones = rig.Locked([&](sim::BlockState&) { return model->zones; });
  const auto counters = rig.Locked([&](sim::BlockState&) { return model->counters; });
  const auto clock_before = rig.Locked([&](sim::BlockState&) { return model->clock; });
  gpn.RequestSetTime();
  gpn.Tick(inputs);
  const auto clock = rig.Locked([&](sim::BlockState&) { return model->clock; });
  const std::array<uint8_t, 6> computer{0x30, 0x05, 0x09, 0x16, 0x12, 0x26};
  if (c == Case::kNeverAnswered) EXPECT_TRUE(clock == computer || clock == clock_before) << "a clock not the computer's";
  else EXPECT_EQ(clock, computer) << "the computer's clock";
  EXPECT_EQ(rig.Locked([&](sim::BlockState&) { return model->zones; }), zones);
  EXPECT_EQ(rig.Locked([&](sim::BlockState&) { return model->counters; }), counters);
}

constexpr uint8_t kLinesGuardZdt = 31;

// ЗДТ: "!" of cell 3 (command 102 with the cell, then 101 with the state
// that follows the one shown) and "<--" of cell 4 (its status and the
// eight key bytes typed, each read first). Nothing else of the block
// changes, and the state written follows the one the block holds.
void LinesGuardZdtCell(Case c, bool key) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto model = std::make_shared<sim::ZdtModel>();
  rig.Put(kLinesGuardZdt, sim::ZdtBlock(kLinesGuardZdt, model));
  lines::ZdtTest zdt(kLinesGuardZdt);
  const auto status = [&rig](int n) { return rig.state()->Memory(static_cast<uint8_t>(224 + n - 1)); };
  if (c == Case::kNeverAnswered) {
    rig.Unanswered(102);
    rig.Unanswered(100);
    zdt.Open();
    rig.Answered(102);
    rig.Answered(100);
  } else {
    zdt.Open();
  }
  // Another window puts cells 3 and 4 into other states.
  rig.state()->SetMemory(224 + 2, 2);
  rig.state()->SetMemory(224 + 3, 2);
  if (c == Case::kChangedThenSilent) rig.Unanswered(102);
  const std::array<uint8_t, 256> before = rig.Memory();
  if (key) {
    const std::array<uint8_t, 8> typed{0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    const uint8_t base = model->address[3];
    zdt.WriteKey(4, lines::ZdtTest::KeyText(typed));
    std::set<int> cells{224 + 3};
    for (int i = 1; i <= 8; ++i) cells.insert(base + i);
    rig.ExpectOnlyCellsChanged(before, cells);
    for (int i = 1; i <= 8; ++i) {
      const uint8_t now = rig.state()->Memory(static_cast<uint8_t>(base + i));
      EXPECT_TRUE(now == before[base + i] || now == typed[static_cast<size_t>(i - 1)]) << "key byte " << i;
    }
    EXPECT_TRUE(status(4) == 2 || status(4) == 1);
    return;
  }
  zdt.ChangeState(3);
  rig.ExpectOnlyCellsChanged(before, {224 + 2});
  EXPECT_TRUE(status(3) == 2 || status(3) == lines::ZdtTest::NextStatus(2))
      << "a state that follows none the block held: " << int{status(3)};
}

// ОКВ, a receive threshold's track bar (output 2) moved: command 4 with the
// position, then 5 with it, a few ticks later. Output 1's threshold stays as
// the unit holds it.
void LinesGuardOkvThreshold(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto okv = LinesGuardOkvOpen(rig, c);
  if (c == Case::kChangedThenSilent) {
    rig.state()->SetMemory(201, 77);
    rig.Unanswered(7);
  }
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  okv->ThresholdMoved(2, 90);
  for (int tick = 0; tick < 5; ++tick) okv->Tick(true);
  for (uint8_t data : rig.Taken(3)) ADD_FAILURE() << "output 1's threshold written with " << int{data};
  for (uint8_t data : rig.Taken(4)) EXPECT_EQ(data, 90);
  rig.ExpectOnlyCellsChanged(before, {202});
  EXPECT_EQ(rig.state()->Memory(202), 90);
}

// ЛЗИ guided test, "Записать серийный номер" of its last step: memory 32..35
// with the year and number typed (read first, whole or nothing), then the
// date of manufacture (the computer's clock) at 36..39.
void LinesGuardLziGuidedSerial(Case c) {
  auto model = std::make_shared<sim::TalkUnitModel>();
  auto state = sim::TalkUnitBlock(kLinesGuardLzi, model);
  const uint8_t stored[4] = {0x19, 0xD2, 0x04, 0x11};
  std::copy(stored, stored + 4, state->memory.begin() + 32);
  LinesGuardTypedNumber(c, state, kLinesGuardLzi, {32, 33, 34, 35},
                        {26, 0x01, 0x50, lines::LziCheckByte(26, 0x5001)}, [] {
                          auto lzi = std::make_shared<lines::LziTest>(kLinesGuardLzi);
                          lzi->wait = [](int) {};
                          auto guided = std::make_shared<lines::LziGuidedTest>(*lzi);
                          return [lzi, guided] { return guided->WriteSerial(26, 0x5001); };
                        },
                        {36, 37, 38, 39});
}

// НЗТ: the check boxes "Тест датчика" and "Питание датчика" go with every
// status read (command 1's data); nothing else is written.
constexpr uint8_t kLinesGuardNzt = 48;
void LinesGuardNztControl(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardNzt, sim::NztBlock(kLinesGuardNzt, std::make_shared<sim::NztModel>()));
  lines::NztTest nzt(kLinesGuardNzt);
  nzt.frame().set_spacing(0);
  if (c == Case::kNeverAnswered) rig.Unanswered(255);
  nzt.Open();
  if (c == Case::kChangedThenSilent) rig.Unanswered(1);
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  nzt.Tick(true, false);
  nzt.Tick(false, true);
  EXPECT_EQ(rig.Taken(1), (std::vector<uint8_t>{lines::NztTest::ControlData(true, false),
                                                lines::NztTest::ControlData(false, true)}));
  for (const auto& [command, data] : rig.state()->Taken())
    EXPECT_TRUE(command == 1 || command == 10 || command == 255 || command == 248) << int{command} << " with " << int{data};
  rig.ExpectOnlyCellsChanged(before, {});
}

// The line search, "Установить новый адрес" on a found device: command 6 and
// 254 to its address with the address typed; nothing else written.
void LinesGuardSearchAddress(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto state = sim::TuoBlock(kLinesGuardTuo);
  rig.Put(kLinesGuardTuo, state);
  LinesGuardSearchSite site(*state);
  if (c == Case::kNeverAnswered) rig.Unanswered(255), rig.Unanswered(2), rig.Unanswered(100);
  if (c == Case::kChangedThenSilent) rig.state()->SetMemory(200, 0x0A), rig.Unanswered(100);
  std::vector<std::string> boxes;
  const DialogHandler previous = foundation::SetDialogHandler([&boxes](const DialogRequest& r) {
    if (r.kind == "input") return DialogAnswer{IDOK, "77"};
    boxes.push_back(r.text);
    return DialogAnswer{IDOK, {}};
  });
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  {
    TSearchForm form(nullptr, false, 0);
    form.ListView->setCurrentItem(form.ListView->topLevelItem(0));
    form.aAddr->trigger();
    form.close();
  }
  foundation::SetDialogHandler(previous);
  for (const auto& [command, data] : rig.state()->Taken())
    if (command == 6 || command == 254) EXPECT_EQ(data, 77) << "command " << int{command};
    else EXPECT_TRUE(command == 255 || command == 2) << "command " << int{command} << " with " << int{data};
  EXPECT_FALSE(rig.Taken(254).empty());
  rig.ExpectOnlyCellsChanged(before, {});
}

// ЛБН: the boxes "C1" (the buzzer) and "Сброс" (the smoke loop's reset held)
// go as the data of every poll's commands 1, 2 and 11; nothing is written
// into the block's memory.
void LinesGuardLbnControl(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Put(kLinesGuardLbn, sim::LbnBlock(kLinesGuardLbn));
  lines::LbnTest lbn(kLinesGuardLbn);
  lbn.frame().set_spacing(0);
  if (c == Case::kNeverAnswered) rig.Unanswered(5);
  lbn.ReadIdentity();
  lbn.Tick();
  if (c == Case::kChangedThenSilent) rig.state()->SetMemory(250, 0x10), rig.Unanswered(5);
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  lbn.buzzer = true;
  lbn.SetResetHeld(true);
  lbn.Tick();
  for (const uint8_t command : {uint8_t{1}, uint8_t{2}, uint8_t{11}})
    for (uint8_t data : rig.Taken(command)) EXPECT_EQ(data, 129 | 4) << "command " << int{command};
  EXPECT_FALSE(rig.Taken(2).empty());
  EXPECT_TRUE(rig.Taken(3).empty() && rig.Taken(4).empty()) << "a mask written by the boxes";
  rig.ExpectOnlyCellsChanged(before, {});
}

// ЗДТ: the boxes "URP0" and "URP1" (the reader's LED) go as the data of
// every poll's command 1; nothing is written into the block's memory.
void LinesGuardZdtLed(Case c) {
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto model = std::make_shared<sim::ZdtModel>();
  rig.Put(kLinesGuardZdt, sim::ZdtBlock(kLinesGuardZdt, model));
  lines::ZdtTest zdt(kLinesGuardZdt);
  zdt.frame().set_spacing(0);
  if (c == Case::kNeverAnswered) rig.Unanswered(102), rig.Unanswered(100);
  zdt.Open();
  if (c == Case::kChangedThenSilent) rig.state()->SetMemory(224 + 1, 2), rig.Unanswered(102), rig.Unanswered(100);
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.ClearTaken();
  zdt.Tick(true, false);
  zdt.Tick(false, true);
  EXPECT_EQ(rig.Taken(1), (std::vector<uint8_t>{1, 2}));
  EXPECT_TRUE(rig.Taken(101).empty());
  rig.ExpectOnlyCellsChanged(before, {});
}


// Notes the write action (devkit::SendWrite, "family_row", "" outside every
// action) each write of the controller's poll byte (block 56: the
// controller echoes a block's command byte) was sent under.
struct LinesGuardPollWriteSpy : ControllerSpySink {
  LinesGuardPollWriteSpy() { previous = spy::SetControllerSpySink(this); }
  ~LinesGuardPollWriteSpy() override { spy::SetControllerSpySink(previous); }
  void AddBytes(const uint8_t*, int32_t, const uint8_t*, int32_t) override {}
  void AddByte(uint8_t sent, uint16_t received) override {
    if (sent != 56 || received != 56) return;
    const devkit::WriteAction* action = devkit::CurrentWriteAction();
    actions.push_back(action ? std::string(action->family) + "_" + action->row : std::string());
  }
  void AddText(const std::string&) override {}
  ControllerSpySink* previous = nullptr;
  std::vector<std::string> actions;
};

// The line search's "Тест...", "Настройка..." and "Адрес..." on a found
// device: the controller's own line poll is switched off around the work
// and on again after it (its poll byte: block 57 read just before, block 56
// written with only the poll bit changed), each write under the action's
// door. The controller answers no read of the byte (kNeverAnswered): the
// byte is never written, and the test window still opens. It answered
// (kChangedThenSilent): the byte is 0x02 while the window is open and 0x03
// again after it however the window was left (Esc, its close box), after
// "Настройка..." of a block that needs none, and after an address change
// that was refused (the address taken); another operator set another bit
// of the byte while the window was open, and the poll goes back on over
// that bit; the byte no longer answers at the switch back: nothing is
// written over it.
void LinesGuardSearchPollPause(Case c) {
  LinesGuardPollWriteSpy spy;
  LinesGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  auto state = sim::TuoBlock(kLinesGuardTuo);
  rig.Put(kLinesGuardTuo, state);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  LinesGuardSearchSite site(*state);
  sim::ControllerSim& controller = rig.controller();
  const auto poll = [&] { return controller.WithState([](sim::ControllerState& s) { return s.poll_low; }); };
  const auto set_poll = [&](uint8_t value) {
    controller.WithState([value](sim::ControllerState& s) { return s.poll_low = value; });
  };
  set_poll(0x03);
  std::vector<std::string> boxes;
  const DialogHandler previous_dialogs = foundation::SetDialogHandler([&boxes](const DialogRequest& r) {
    if (r.kind == "input") return DialogAnswer{IDOK, "77"};
    boxes.push_back(r.text);
    return DialogAnswer{IDOK, {}};
  });
  // The poll byte while each window was open, and how the window is left.
  std::vector<uint8_t> during;
  std::function<void(QDialog&)> leave;
  const ModalRunner previous_runner = foundation::SetModalRunner([&](QDialog& dialog) {
    during.push_back(poll());
    leave(dialog);
    return dialog.result();
  });
  const auto esc = [](QDialog& dialog) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &key);
  };
  {
    TSearchForm form(nullptr, false, 0);
    form.ListView->setCurrentItem(form.ListView->topLevelItem(0));
    if (c == Case::kNeverAnswered) {
      controller.RemoveCommand(57);
      leave = esc;
      form.aTest->trigger();
      EXPECT_EQ(during, std::vector<uint8_t>{0x03}) << "the test window opens";
      form.aAddr->trigger();
      EXPECT_EQ(rig.BlocksTaken(56), 0) << "the poll byte written without its read";
      EXPECT_EQ(poll(), 0x03);
    } else {
      leave = esc;
      form.aTest->trigger();
      EXPECT_EQ(during, std::vector<uint8_t>{0x02}) << "the line poll off while the window is open";
      EXPECT_EQ(poll(), 0x03) << "and on again after Esc";
      // Another operator sets bit 2 of the byte while the window is open;
      // the window is left by its close box.
      leave = [&](QDialog& dialog) {
        set_poll(static_cast<uint8_t>(poll() | 0x04));
        dialog.close();
      };
      form.aTest->trigger();
      EXPECT_EQ(during.back(), 0x02);
      EXPECT_EQ(poll(), 0x07) << "on again after the close box, over the other operator's bit";
      // "Настройка..." of a block that needs none: a box, and the poll on again.
      int written = rig.BlocksTaken(56);
      form.aSetup->trigger();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find("Устройство не нуждается в настройке"), std::string::npos) << boxes[0];
      EXPECT_EQ(rig.BlocksTaken(56), written + 2) << "off and on again";
      EXPECT_EQ(poll(), 0x07);
      // An address change refused: another device answers at the address typed.
      rig.AlsoAt(77);
      written = rig.BlocksTaken(56);
      form.aAddr->trigger();
      EXPECT_EQ(boxes.back(), "Выбранный адрес 77 занят !");
      EXPECT_EQ(rig.BlocksTaken(56), written + 2) << "off and on again";
      EXPECT_EQ(poll(), 0x07);
      // The poll byte no longer answers at the switch back.
      leave = [&](QDialog& dialog) {
        controller.RemoveCommand(57);
        esc(dialog);
      };
      form.aTest->trigger();
      EXPECT_EQ(during.back(), 0x06);
      EXPECT_EQ(poll(), 0x06) << "nothing written over a byte not read";
      EXPECT_EQ(spy.actions.size(), static_cast<size_t>(rig.BlocksTaken(56)));
    }
    form.close();
  }
  for (const std::string& under : spy.actions)
    EXPECT_EQ(under, "lines_search_poll_pause") << "the poll byte written outside the action's door";
  foundation::SetModalRunner(previous_runner);
  foundation::SetDialogHandler(previous_dialogs);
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
      Row{"lbn_dxx", "ЛБН", "Установить DXX", "memory 32 and 33 (100 select, 101 write): DXX and its complement", kBothCases,
          &LinesGuardLbnDxx},
      Row{"lbn_type", "ЛБН", "Уcтановка типа ЛБН", "commands 103 and 246, the type picked", kBothCases, &LinesGuardLbnType},
      Row{"gev_ranges", "ГЕВ, вкладка \"Конфигурация\"", "Записать", "memory 62, ranges of channels 5..8",
          kAllCases, &LinesGuardGevRanges},
      Row{"gev_filters", "ГЕВ, вкладки \"Каналы 1..4\" и \"Каналы 5..8\"", "Фильтр (канал N)", "memory 63, the filter flags", kAllCases, &LinesGuardGevFilters},
      Row{"gev_serial", "ГЕВ, вкладка \"Серийный номер\"", "Записать", "memory 32..35, serial number and sum",
          kBothCases, &LinesGuardGevSerial},
      Row{"gev_calibration", "ГЕВ, вкладка \"Калибровка\"", "Применить", "memory 64 + 24 x channel, the table",
          kBothCases, &LinesGuardGevCalibration},
      Row{"gev_threshold", "ГЕВ", "Порог", "command 245, the item picked", kBothCases, &LinesGuardGevThreshold},
      Row{"zod_sensitivity", "ЗОД", "Чувствительность приемника РУФ-47", "command 245, the threshold code of the item", kBothCases,
          [](Case c) { LinesGuardZodSetting(c, 245, &lines::ZodTest::ChooseSensitivity, 2, 9); }},
      Row{"zod_volume", "ЗОД", "Громкость", "command 5, the item picked", kBothCases,
          [](Case c) { LinesGuardZodSetting(c, 5, &lines::ZodTest::ChooseVolume, 1, 1); }},
      Row{"zod_mode", "ЗОД", "Режим работы", "memory 16 (100 select, 101 write), the item picked - 1", kBothCases,
          &LinesGuardZodMode},
      Row{"zod_phrase", "ЗОД", "Фраза \"Ждите ответа\"", "command 3 with 4", kBothCases, &LinesGuardZodPhrase},
      Row{"zodv_phrase", "ЗОД-В", "Звуковая фраза", "command 57 with 255 to address 1", kBothCases,
          &LinesGuardZodvPhrase},
      Row{"okv_switch", "ОКВ", "Отключить трансляцию / Питание включено (выход N)", "command 1, the switch bits", kAllCases,
          &LinesGuardOkvSwitch},
      Row{"okv_options", "ОКВ", "Высокий уровень выходного сигнала (20В) / Терминаторы 50 Ом на выходах", "command 16, the output options", kAllCases,
          &LinesGuardOkvOptions},
      Row{"ktf1_program", "Настройка платы KTF1", "Программировать", "0x94 cell value, the cells typed", kBothCases,
          &LinesGuardKtf1Program},
      Row{"lzi_serial", "ИАЗ-ДН (ЛЗИ)", "Записать (серийный номер)", "memory 32..35 (100 select, 101 write)",
          kBothCases,
          [](Case c) {
            LinesGuardLziAction(c, {100, 101}, {32, 33, 34, 35}, [](lines::LziTest& l) { l.WriteSerial(26, 0x5001); });
          }},
      Row{"lzi_date", "ИАЗ-ДН (ЛЗИ)", "Записать (дата производства)", "memory 36..39 (100 select, 101 write)",
          kBothCases,
          [](Case c) {
            LinesGuardLziAction(c, {100, 101}, {36, 37, 38, 39},
                                [](lines::LziTest& l) { l.WriteDate(lines::LziPackDate(2026, 12, 15, 10, 0, 0)); });
          }},
      Row{"lzi_threshold", "ИАЗ-ДН (ЛЗИ)", "Порог УЛЗ [В]", "command 245, 8 x the item, at the next round", kBothCases,
          [](Case c) {
            LinesGuardLziAction(c, {245, 244, 1, 10, 16, 2, 11, 8, 100}, {}, [](lines::LziTest& l) {
              l.RequestThreshold(5);
              l.Tick();
            });
          }},
      Row{"lzi_volume", "ИАЗ-ДН (ЛЗИ)", "Громкость", "command 5, the item, at the next round", kBothCases,
          [](Case c) {
            LinesGuardLziAction(c, {5, 244, 1, 10, 16, 2, 11, 8, 100}, {9}, [](lines::LziTest& l) {
              l.RequestVolume(1);
              l.Tick();
            });
          }},
      Row{"aozr_gain", "АОЗ-Р", "Усиление", "command 4 with 1", kBothCases,
          [](Case c) { LinesGuardAozrAction(c, 4, 1, [](lines::AozrTest& a) { a.SetGain(true); }); }},
      Row{"aozr_threshold", "АОЗ-Р", "Порог пиемника РУФ-47", "command 245, the item", kBothCases,
          [](Case c) { LinesGuardAozrAction(c, 245, 2, [](lines::AozrTest& a) { a.SetThreshold(2); }); }},
      Row{"gev_eprom_cell", "ГЕВ, вкладка \"EPROM\"", "EPROM[n] (ввод числа)", "memory n (100 select, 101 write)",
          kBothCases, &LinesGuardGevEpromCell},
      Row{"uo_serial", "УО", "серийный номер (двойной щелчок)", "memory 24..31 (100 select, 101 write), a new number",
          kBothCases, &LinesGuardUoSerial},
      Row{"search_serial", "Поиск: N устройств", "Записать серийный номер ...",
          "memory 32..35 (100 select, 101 write), the number typed", kBothCases, &LinesGuardSearchSerial},
      Row{"tuo_eser", "ТУО", "Записать (электронный номер)", "memory 24..31 (100 select, 101 write), a new number",
          kBothCases, &LinesGuardTuoESer},
      Row{"gpn2_eser", "ГПН-2", "Записать серийный номер (электронный)", "memory 24..31 (100 select, 101 write, read back), a new number",
          kBothCases, &LinesGuardGpn2ESer},
      Row{"tuo_serial", "ТУО", "Записать (серийный номер)", "memory 32..35 (100 select, 101 write), the number typed",
          kBothCases, &LinesGuardTuoSerial},
      Row{"zsf_settings", "Концентратор температурных датчиков ЗСФ", "Записать настройки",
          "memory 9 (filter), 10 and 11 (input modes and complement), command 245 (threshold)", kAllCases,
          &LinesGuardZsfSettings},
      Row{"egz5_settings", "ЕГЗ5", "Записать настройки",
          "memory 32..95 (zone thresholds), 192 (mode), 193..197 (zone width, count and sensitivity, length), "
          "command 247 (restart)",
          kAllCases, &LinesGuardEgz5Settings},
      Row{"zodv_self_test", "ЗОД-В", "Тест контроль", "command 8 (0, then 1) to address 1", kBothCases,
          &LinesGuardZodvSelfTest},
      Row{"egz_threshold", "ЕГЗ", "порог (ползунок левого или правого канала)",
          "commands 5 (left) and 6 (right), at the next tick", kAllCases, &LinesGuardEgzThreshold},
      Row{"egz_gain", "ЕГЗ (двухканальный), вкладка \"Настройка\"", "записать",
          "memory 36 and 37 (100 select, 101 write): the gain byte and its complement, command 247", kBothCases,
          &LinesGuardEgzGain},
      Row{"drbf_settings", "ДРБФ, вкладка \"Настройка\"", "Записать",
          "command 245 (threshold), 10 and 11 (parameter byte), 65 and 66 (interface byte)", kBothCases,
          &LinesGuardDrbfSettings},
      Row{"gpn_zones", "ГПН", "Установить (тарифные зоны)", "commands 21h, 22h, 2Bh..2Eh, at the next cycle",
          kAllCases, &LinesGuardGpnZones},
      Row{"okv_threshold", "ОКВ", "Порог приемника (ползунок выхода N)", "command 3 or 4 with the position, then 5",
          kBothCases, &LinesGuardOkvThreshold},
      Row{"lzi_guided_serial", "ИАЗ-ДН (ЛЗИ), пошаговый тест", "Записать серийный номер",
          "memory 32..35 (100 select, 101 write), the year and number typed", kBothCases, &LinesGuardLziGuidedSerial},
      Row{"gpn2_namur_clear", "ГПН-2", "Удалить (пороги NAMUR)",
          "memory of the loop's three thresholds and their complements: 255 (100 select, 101 write, read back)",
          kBothCases,
          [](Case c) {
            const uint8_t loop = 2;
            LinesGuardGpn2Typed(c,
                                {lines::Gpn2LowAddress(loop), lines::Gpn2MidAddress(loop), lines::Gpn2HighAddress(loop),
                                 lines::Gpn2LowAddress(loop) + 8, lines::Gpn2MidAddress(loop) + 8,
                                 lines::Gpn2HighAddress(loop) + 8},
                                [](lines::Gpn2Test& g) { EXPECT_TRUE(g.ClearNamur(loop)); });
          }},
      Row{"nzt_control", "НЗТ", "Тест датчика / Питание датчика", "command 1's data, the boxes ticked, every poll",
          kBothCases, &LinesGuardNztControl},
      Row{"search_address", "Поиск: N устройств", "Установить новый адрес",
          "commands 6 (8 for kind 2) and 254 with the address typed", kBothCases, &LinesGuardSearchAddress},
      Row{"search_poll_pause", "Поиск: N устройств",
          "Тест..., Адрес..., Настройка... (опрос линии ФНВ выключен на время работы с устройством)",
          "block 56, the poll byte read just before (57) with its poll bit cleared, then set again", kBothCases,
          &LinesGuardSearchPollPause},
      Row{"zdt_state", "ЗДТ", "! (изменить состояние ключа)", "command 102 with the cell, 101 with the next state",
          kBothCases, [](Case c) { LinesGuardZdtCell(c, false); }},
      Row{"zdt_key", "ЗДТ", "<-- (записать введенный ключ)",
          "command 102 with the cell, 101 with status 1, 100 and 101 for each key byte typed", kBothCases,
          [](Case c) { LinesGuardZdtCell(c, true); }},
      Row{"zdt_led", "ЗДТ", "URP0 / URP1 Управление светодиодом", "the data of command 1 at every poll", kBothCases,
          &LinesGuardZdtLed},
      Row{"gpn_time", "ГПН", "Установить время", "commands 32h..37h (the computer's clock), 38h (their sum)",
          kBothCases, &LinesGuardGpnTime},
      Row{"kza_switch", "Прямой тест КЗА", "канал управления (переключить)", "51h with the channel and its new state",
          kBothCases, &LinesGuardKzaSwitch},
      Row{"aozr_output", "АОЗ-Р", "Звонок / Левый светодиод / Правый светодиод",
          "command 3 with the three outputs (command 2 read first)", kAllCases, &LinesGuardAozrOutput},
      Row{"aozr_call_led", "АОЗ-Р", "Светодиод вызова", "command 1 with 4 (on) or 0 (off), command 2 read first",
          kBothCases, &LinesGuardAozrCallLed},
      Row{"lbn_control", "ЛБН", "C1 / Сброс (флажки)", "the data of commands 1, 2 and 11 at every poll", kBothCases,
          &LinesGuardLbnControl},
      Row{"drbf_switches", "ДРБФ", "RS-485 петля / RTS / Питание приемопередатчика / Остановить передачу",
          "commands 67, 5, 68, 62 with the state picked", kBothCases, &LinesGuardDrbfSwitches},
      Row{"lzi_stored", "ИАЗ-ДН (ЛЗИ)", "Длительность сообщения / Интервал фразы (ввод числа)",
          "memory 17 and 16 (100 select, 101 write), the number typed", kBothCases, &LinesGuardLziStored},
      Row{"drbf_serial", "ДРБФ, вкладка \"Серийный номер\"", "Записать",
          "memory 32..35 (100 select, 101 write, read back), the number typed", kBothCases,
          [](Case c) {
            LinesGuardTypedNumber(c, sim::DrbfBlock(kLinesGuardDrbf, std::make_shared<sim::DrbfPort>()), kLinesGuardDrbf,
                                  {32, 33, 34, 35}, {12, 0x59, 0x01, 0x9A}, [] {
                                    auto drbf = std::make_shared<lines::DrbfTest>(kLinesGuardDrbf);
                                    return [drbf] { return drbf->WriteSerialNumber("12", "0345"); };
                                  });
          }},
      Row{"gpn2_serial", "ГПН-2", "Записать серийный номер", "memory 32..35 (100 select, 101 write, read back), the number typed",
          kBothCases,
          [](Case c) {
            LinesGuardTypedNumber(c, sim::Gpn2Block(kLinesGuardGpn2, std::make_shared<sim::Gpn2Model>()),
                                  kLinesGuardGpn2, {32, 33, 34, 35}, {12, 0x59, 0x01, 0x9A}, [] {
                                    auto gpn = std::make_shared<lines::Gpn2Test>(kLinesGuardGpn2);
                                    return [gpn] { return gpn->WriteSerialNumber(12, 345); };
                                  });
          }},
      Row{"gpn2_counter", "ГПН-2", "Записать в счетчик / Обнулить счетчик / Записать счетчики из файла",
          "commands 30h..33h (the value), 34h (the loop)", kBothCases,
          [](Case c) {
            LinesGuardGpn2Typed(c, {}, [](lines::Gpn2Test& g) { EXPECT_TRUE(g.WriteCounter(2, 123456)); }, 2, 123456);
          }},
      Row{"gpn2_namur", "ГПН-2", "Сохранить / Сохранить для всех (пороги NAMUR)",
          "memory of the loop's three thresholds and their complements (100 select, 101 write, read back)",
          kBothCases,
          [](Case c) {
            const uint8_t loop = 1;
            LinesGuardGpn2Typed(c,
                                {lines::Gpn2LowAddress(loop), lines::Gpn2MidAddress(loop), lines::Gpn2HighAddress(loop),
                                 lines::Gpn2LowAddress(loop) + 8, lines::Gpn2MidAddress(loop) + 8,
                                 lines::Gpn2HighAddress(loop) + 8},
                                [](lines::Gpn2Test& g) {
                                  ASSERT_TRUE(g.ValidateThresholds("1", "2", "3")) << g.last_error;
                                  EXPECT_TRUE(g.WriteNamur(loop));
                                });
          }},
      Row{"gpn2_eprom_cell", "ГПН-2, вкладка \"EPROM\"", "EPROM[n] (ввод числа)",
          "memory n (100 select, 101 write, read back), the number typed", kBothCases,
          [](Case c) {
            LinesGuardGpn2Typed(c, {100}, [](lines::Gpn2Test& g) {
              EXPECT_TRUE(g.WriteMemoryByte(100, 0x42));
              uint8_t byte = 0;
              EXPECT_TRUE(g.ReadMemoryByte(100, &byte));
              EXPECT_EQ(byte, 0x42);
            });
          }},
  };
}
