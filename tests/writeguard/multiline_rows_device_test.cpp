// The write guard's rows of the multichannel units (write_guard.h): the
// ТУО-Р relay block's, the ЛБН-64 concentrator's and the ОМВР unit's
// window cores against the line-bus models.

#include <gtest/gtest.h>

#include <QDialog>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "guard_rig.h"
#include "link/serial_controller_connection.h"
#include "multiline/ui/register_multiline.h"
#include "multiline/ui/scaner_form.h"
#include "sim/threshold_window_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "lines/block_window_fixture.h"
#include "devkit/eser_num.h"
#include "multiline/lbn64_test.h"
#include "multiline/lbns_test.h"
#include "multiline/omvr_test.h"
#include "multiline/tuor_test.h"
#include "sim/lbn64_sim.h"
#include "sim/lbns_sim.h"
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

// ЛБН-64, page "Намур", "Записать" after a resistor typed: the kind's
// three threshold codes with their complements into 34..39 (select 100,
// write 101 each). The block holds L 20, M 50, H 80; the page, read, shows
// L 20, M 51, H 70 (the codes of the resistors worked back to one decimal);
// "Rпар" 7.2 moves H alone (73), "Rпос" 4.7 then L alone (19).
// kNeverAnswered: the page read the block's pairs while it was silent (the
// fields fell back to the design values): nothing goes in. kChangedThenSilent:
// another operator changed the M pair and cell 37 stops answering (pairs
// written around it would be half a setting): nothing goes in; once it
// answers, H goes in and the other operator's M stays. kTwoInARow: two
// writes, the controller changing H between them: the second puts L in and
// leaves H as the controller set it and M as the first write left it.
void MultilineGuardLbn64Thresholds(Case c) {
  MultilineGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  multiline::SharedLbn64Data() = multiline::Lbn64Data{};
  sim::Lbn64Block lbn = sim::MakeLbn64Block(kMultilineGuardLbn64);
  rig.Put(kMultilineGuardLbn64, lbn.state);
  const uint8_t held[6] = {20, 235, 50, 205, 80, 175};
  for (int i = 0; i < 6; ++i) lbn.state->SetMemory(static_cast<uint8_t>(34 + i), held[i]);
  using Cells = std::array<uint8_t, 6>;
  const auto cells = [&rig] {
    return rig.Locked([](sim::BlockState& b) {
      Cells out{};
      std::copy_n(b.memory.begin() + 34, 6, out.begin());
      return out;
    });
  };
  multiline::Lbn64Test core(kMultilineGuardLbn64);
  core.Open();
  if (c == Case::kNeverAnswered) lbn.state->SetFault(sim::BlockState::Fault::kSilent);
  core.LoadThresholds(multiline::ThresholdKind::kNamur);
  if (c == Case::kNeverAnswered) lbn.state->SetFault(sim::BlockState::Fault::kNone);
  if (c != Case::kNeverAnswered) ASSERT_EQ(core.data().NamurCodes, (std::array<uint8_t, 3>{20, 51, 70}));
  if (c == Case::kChangedThenSilent) {
    rig.Locked([](sim::BlockState& b) {
      b.memory[36] = 60;
      b.memory[37] = 195;
      b.unanswered_by_data.insert({100, 37});
      return 0;
    });
  }
  std::string result;
  if (c != Case::kTwoInARow) {
    std::array<uint8_t, 256> before{};
    rig.Locked([&before](sim::BlockState& b) { return before = b.memory, 0; });
    rig.Locked([](sim::BlockState& b) { return b.taken.clear(), 0; });
    core.SetField(&multiline::ThresholdFields::EditNamRpar, "7.2");
    core.WriteThresholds(multiline::ThresholdKind::kNamur, &result);
    EXPECT_TRUE(rig.Taken(101).empty()) << "thresholds written over cells not read";
    for (int at = 0; at < 256; ++at)
      EXPECT_EQ(lbn.state->Memory(static_cast<uint8_t>(at)), before[static_cast<size_t>(at)]) << "cell " << at;
    EXPECT_EQ(result, " Не удалось записать настройки");
    if (c == Case::kNeverAnswered) return;
    ASSERT_EQ(core.data().NamurCodes, (std::array<uint8_t, 3>{20, 51, 73}));
    // Cell 37 answers again.
    rig.Locked([](sim::BlockState& b) { return b.unanswered_by_data.clear(), 0; });
    core.WriteThresholds(multiline::ThresholdKind::kNamur, &result);
    EXPECT_EQ(result, " Запись завершена");
    EXPECT_EQ(cells(), (Cells{20, 235, 60, 195, 73, 182})) << "another operator's M put back";
    EXPECT_EQ(core.data().NamurCodes[1], 60);
    EXPECT_EQ(core.fields().EditNamPorogM, multiline::OneDecimal(multiline::CodeToKiloOhm(60)))
        << "the page shows the M the block holds";
    return;
  }
  core.SetField(&multiline::ThresholdFields::EditNamRpar, "7.2");
  ASSERT_EQ(core.data().NamurCodes, (std::array<uint8_t, 3>{20, 51, 73}));
  core.WriteThresholds(multiline::ThresholdKind::kNamur, &result);
  EXPECT_EQ(result, " Запись завершена");
  const Cells first = cells();
  EXPECT_EQ(first[4], 73);
  EXPECT_EQ(first[5], 182);
  // The controller sets H between the two writes.
  lbn.state->SetMemory(38, 90);
  lbn.state->SetMemory(39, 165);
  core.SetField(&multiline::ThresholdFields::EditNamRpos, "4.7");
  ASSERT_EQ(core.data().NamurCodes, (std::array<uint8_t, 3>{19, 51, 73}));
  core.WriteThresholds(multiline::ThresholdKind::kNamur, &result);
  EXPECT_EQ(result, " Запись завершена");
  EXPECT_EQ(cells(), (Cells{19, 236, first[2], first[3], 90, 165})) << "the controller's H put back";
}

constexpr uint8_t kMultilineGuardLbns = 43;

multiline::LbnsKey MultilineGuardKey(uint8_t serial) {
  multiline::LbnsKey key{0x01, serial, 0x45, 0x23, 0x01, 0x00, 0x00, 0};
  key[7] = Crc8Dallas(key);
  return key;
}

// ЛБН-С, page "Ключи ТМ", a key typed on the add row (slot 28, flash key 3):
// flash block 0 rewritten whole (127 with 7, then 130/131 its 64 bytes), the
// other seven keys as the block holds them. The table read failed
// (kNeverAnswered), or was read, then another tool changed key 1 and added
// key 4 and the block's flash reads fail (kChangedThenSilent).
void MultilineGuardLbnsKey(Case c) {
  MultilineGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  sim::LbnsBlock lbns = sim::MakeLbnsBlock(kMultilineGuardLbns, 111);
  for (int k = 0; k < 3; ++k) lbns.live->flash[static_cast<size_t>(k)] = MultilineGuardKey(static_cast<uint8_t>(k + 1));
  rig.Put(kMultilineGuardLbns, lbns.state);
  multiline::LbnsTest core(kMultilineGuardLbns);
  core.Open();
  const auto flash = [&rig, &lbns] {
    return rig.Locked([&lbns](sim::BlockState&) { return lbns.live->flash; });
  };
  if (c == Case::kNeverAnswered) lbns.state->SetFault(sim::BlockState::Fault::kSilent);
  core.Tick(multiline::LbnsTest::kKeys);
  if (c == Case::kNeverAnswered) {
    lbns.state->SetFault(sim::BlockState::Fault::kNone);
    core.QueueKeyWrite(27, MultilineGuardKey(0x99));
  } else {
    ASSERT_EQ(core.key_rows().size(), 28u);
    rig.Locked([&lbns](sim::BlockState& b) {
      lbns.live->flash[1] = MultilineGuardKey(0x25);
      lbns.live->flash[4] = MultilineGuardKey(0x42);
      b.unanswered.insert(132);
      return 0;
    });
    ASSERT_TRUE(core.SetKey(27, MultilineGuardKey(0x99)));
  }
  const auto before = flash();
  rig.Locked([](sim::BlockState& b) { return b.taken.clear(), 0; });
  core.Tick(multiline::LbnsTest::kKeys);
  EXPECT_TRUE(rig.Taken(130).empty() && rig.Taken(131).empty()) << "a flash block written over keys not read";
  EXPECT_EQ(flash(), before);
  if (c == Case::kChangedThenSilent) {
    // The reads answer again: the typed key goes in beside the block's own.
    rig.Locked([](sim::BlockState& b) { return b.unanswered.erase(132); });
    core.Tick(multiline::LbnsTest::kKeys);
    const auto after = flash();
    EXPECT_EQ(after[3], MultilineGuardKey(0x99));
    EXPECT_EQ(after[1], MultilineGuardKey(0x25)) << "another tool's key put back to the old one";
    EXPECT_EQ(after[4], MultilineGuardKey(0x42)) << "another tool's key erased";
  }
}

// ЛБН-С, page "Ключи ТМ", a key typed for memory slot 4: its eight bytes
// into 88..95 (select 100, write 101 each), whole or not at all. The table
// read failed (kNeverAnswered), or was read, then the slot's cell 92 stops
// answering (kChangedThenSilent).
void MultilineGuardLbnsMemoryKey(Case c) {
  MultilineGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  sim::LbnsBlock lbns = sim::MakeLbnsBlock(kMultilineGuardLbns, 111);
  const multiline::LbnsKey held = MultilineGuardKey(0x77);
  std::copy(held.begin(), held.end(), lbns.state->memory.begin() + 88);
  rig.Put(kMultilineGuardLbns, lbns.state);
  multiline::LbnsTest core(kMultilineGuardLbns);
  core.Open();
  if (c == Case::kNeverAnswered) lbns.state->SetFault(sim::BlockState::Fault::kSilent);
  core.Tick(multiline::LbnsTest::kKeys);
  if (c == Case::kNeverAnswered) {
    lbns.state->SetFault(sim::BlockState::Fault::kNone);
  } else {
    ASSERT_EQ(core.key_rows()[3].text, " 4 " + multiline::LbnsKeyText(held));
    rig.Locked([](sim::BlockState& b) { return b.unanswered_by_data.insert({100, 92}), 0; });
  }
  core.QueueKeyWrite(3, MultilineGuardKey(0x99));
  core.Tick(multiline::LbnsTest::kKeys);
  multiline::LbnsKey now{};
  rig.Locked([&now](sim::BlockState& b) { return std::copy_n(b.memory.begin() + 88, 8, now.begin()), 0; });
  if (c == Case::kNeverAnswered)
    EXPECT_EQ(now, MultilineGuardKey(0x99)) << "the typed key, whole";
  else
    EXPECT_EQ(now, held) << "half a key written";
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

constexpr uint8_t kMultilineGuardScanBlock = 12;
constexpr int kMultilineGuardScanOpening = 100;

// A serial controller connection of the ФНВ-Т kind (its threshold scale).
class MultilineGuardFnvConnection : public TRS232Connection {
 public:
  explicit MultilineGuardFnvConnection(const std::string& port) : TRS232Connection(port) { kind_ = 4; }
};

// The scanner's block on a controller over a pseudo-terminal, heard only
// inside a threshold window; the controller's threshold reads (command 54)
// answer while `readable` holds.
class MultilineGuardScanerLine : public blocktest::BlockWindow {
 public:
  using blocktest::BlockWindow::OpenFromSearch;
  using blocktest::BlockWindow::site;

 protected:
  void SetUp() override {
    devkit::RegisterFamily("multiline", &multiline::RegisterMultiline);
    site.connection = std::make_unique<MultilineGuardFnvConnection>("47");
    auto state = std::make_shared<sim::BlockState>();
    state->id = 77;
    state->version = 0x0101;
    Place(kMultilineGuardScanBlock, 26, state);
    window = sim::HearOnlyInside(site.controller, site.line, kMultilineGuardScanBlock, 77, 40, 201);
    window->threshold = kMultilineGuardScanOpening;
    SetControllerThreshold(kMultilineGuardScanOpening);
    sim::CommandSpec read = site.controller.Command(54);
    read.available = [r = readable](const sim::ControllerState&) { return r->load(); };
    site.controller.SetCommand(54, read);
  }
  void TearDown() override {
    devkit::ForgetFamily("multiline");
    BlockWindow::TearDown();
  }

 public:
  void SetControllerThreshold(int t) {
    window->threshold = t;
    site.controller.WithState([t](sim::ControllerState& s) { s.threshold = static_cast<uint8_t>(t); });
  }
  std::shared_ptr<sim::ThresholdWindow> window;
  std::shared_ptr<std::atomic<bool>> readable = std::make_shared<std::atomic<bool>>(true);
  testsupport::ScopedDataFolder data{dir.path()};
};

// The threshold scanner, "Старт": the sweep's thresholds (block command 49),
// then the controller's threshold put back. The controller's threshold
// never read (kNeverAnswered), or read at the opening, then changed by
// another tool and no longer readable (kChangedThenSilent): no sweep, since
// its end would put back a threshold that is not the controller's.
void MultilineGuardScanerSweep(Case c) {
  writeguard::Rig<MultilineGuardScanerLine> rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kNeverAnswered) {
    rig.readable->store(false);
    rig.site.connection->set_byte_answer_ms(300);
  }
  rig.OpenFromSearch(
      [&](QDialog& dialog) {
        auto& form = dynamic_cast<TScaner&>(dialog);
        int present = kMultilineGuardScanOpening;
        if (c == Case::kChangedThenSilent) {
          EXPECT_EQ(form.SelectedThreshold(), kMultilineGuardScanOpening);
          present = 120;
          rig.SetControllerThreshold(present);
          rig.readable->store(false);
          rig.site.connection->set_byte_answer_ms(300);
        }
        rig.window->writes = 0;
        form.SpeedButtonStartClick();
        EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return !form.Sweeping(); }, 120000));
        EXPECT_EQ(rig.window->writes.load(), 0) << "swept without the controller's threshold read just before";
        EXPECT_EQ(rig.window->threshold.load(), present);
        EXPECT_EQ(form.PanelText(0), "Не удалось прочитать порог контроллера: сканирование не запущено");
        return static_cast<int>(QDialog::Accepted);
      },
      "aScaner");
}

// ЛБН-64, pages "Охранные" and "Пожарные", "Записать": the kind's
// threshold codes with their complements (security 46..49, two pairs;
// fire 40..45, three), select 100 and write 101 each, by the same rule as
// the Намур page. The page read the block's pairs while it was silent
// (kNeverAnswered: the fields fell back to the design values): nothing
// goes in. kChangedThenSilent: another operator changed pair `other` and
// one of its cells stops answering: nothing goes in; once it answers, the
// operator's edit goes in and the other operator's pair stays.
// kTwoInARow: the controller changes pair `other` between two writes: the
// second keeps it.
struct MultilineGuardKindPlan {
  multiline::ThresholdKind kind;
  int first;
  int pairs;
  std::array<uint8_t, 3> held;  // the codes the block holds
  int other;                    // the pair another operator changes
  uint8_t other_code;
  // The operator's edit on the page (it leaves pair `other` as shown).
  std::function<void(multiline::Lbn64Test&)> edit;
  std::function<std::array<uint8_t, 3>(multiline::Lbn64Test&)> codes;
};

void MultilineGuardLbn64KindThresholds(Case c, const MultilineGuardKindPlan& plan) {
  MultilineGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  multiline::SharedLbn64Data() = multiline::Lbn64Data{};
  sim::Lbn64Block lbn = sim::MakeLbn64Block(kMultilineGuardLbn64);
  rig.Put(kMultilineGuardLbn64, lbn.state);
  for (int i = 0; i < plan.pairs; ++i) {
    lbn.state->SetMemory(static_cast<uint8_t>(plan.first + 2 * i), plan.held[static_cast<size_t>(i)]);
    lbn.state->SetMemory(static_cast<uint8_t>(plan.first + 2 * i + 1),
                         static_cast<uint8_t>(255 - plan.held[static_cast<size_t>(i)]));
  }
  const auto memory = [&rig] {
    return rig.Locked([](sim::BlockState& b) { return b.memory; });
  };
  const uint8_t other_cell = static_cast<uint8_t>(plan.first + 2 * plan.other);
  multiline::Lbn64Test core(kMultilineGuardLbn64);
  core.Open();
  if (c == Case::kNeverAnswered) lbn.state->SetFault(sim::BlockState::Fault::kSilent);
  core.LoadThresholds(plan.kind);
  if (c == Case::kNeverAnswered) lbn.state->SetFault(sim::BlockState::Fault::kNone);
  std::string result;
  if (c != Case::kTwoInARow) {
    if (c == Case::kChangedThenSilent) {
      rig.Locked([&](sim::BlockState& b) {
        b.memory[other_cell] = plan.other_code;
        b.memory[other_cell + 1u] = static_cast<uint8_t>(255 - plan.other_code);
        b.unanswered_by_data.insert({100, static_cast<uint8_t>(other_cell + 1)});
        return 0;
      });
    }
    const auto before = memory();
    rig.Locked([](sim::BlockState& b) { return b.taken.clear(), 0; });
    plan.edit(core);
    core.WriteThresholds(plan.kind, &result);
    EXPECT_TRUE(rig.Taken(101).empty()) << "thresholds written over cells not read";
    EXPECT_EQ(memory(), before);
    EXPECT_EQ(result, " Не удалось записать настройки");
    if (c == Case::kNeverAnswered) return;
    rig.Locked([](sim::BlockState& b) { return b.unanswered_by_data.clear(), 0; });
    const std::array<uint8_t, 3> typed = plan.codes(core);
    core.WriteThresholds(plan.kind, &result);
    EXPECT_EQ(result, " Запись завершена");
    const auto after = memory();
    for (int i = 0; i < plan.pairs; ++i) {
      const size_t at = static_cast<size_t>(plan.first + 2 * i);
      const uint8_t expected = i == plan.other ? plan.other_code : typed[static_cast<size_t>(i)];
      EXPECT_EQ(after[at], expected) << "pair " << i << (i == plan.other ? ": another operator's put back" : "");
      EXPECT_EQ(after[at + 1], static_cast<uint8_t>(255 - expected)) << "the complement of pair " << i;
    }
    EXPECT_EQ(plan.codes(core)[static_cast<size_t>(plan.other)], plan.other_code)
        << "the page shows the pair the block holds";
    return;
  }
  plan.edit(core);
  const std::array<uint8_t, 3> typed = plan.codes(core);
  core.WriteThresholds(plan.kind, &result);
  EXPECT_EQ(result, " Запись завершена");
  // The controller changes the other pair between the two writes.
  lbn.state->SetMemory(other_cell, plan.other_code);
  lbn.state->SetMemory(static_cast<uint8_t>(other_cell + 1), static_cast<uint8_t>(255 - plan.other_code));
  core.WriteThresholds(plan.kind, &result);
  EXPECT_EQ(result, " Запись завершена");
  const auto after = memory();
  for (int i = 0; i < plan.pairs; ++i) {
    const uint8_t expected = i == plan.other ? plan.other_code : typed[static_cast<size_t>(i)];
    EXPECT_EQ(after[static_cast<size_t>(plan.first + 2 * i)], expected) << "pair " << i;
  }
}

MultilineGuardKindPlan MultilineGuardSecurityPlan() {
  MultilineGuardKindPlan p;
  p.kind = multiline::ThresholdKind::kSecurity;
  p.first = 46;
  p.pairs = 2;
  p.held = {40, 120, 0};
  p.other = 1;
  p.other_code = 140;
  // The operator leaves the page as read: what the block holds stays.
  p.edit = [](multiline::Lbn64Test&) {};
  p.codes = [](multiline::Lbn64Test& core) {
    return std::array<uint8_t, 3>{core.data().SecurityCodes[0], core.data().SecurityCodes[1], 0};
  };
  return p;
}

MultilineGuardKindPlan MultilineGuardFirePlan() {
  MultilineGuardKindPlan p;
  p.kind = multiline::ThresholdKind::kFire;
  p.first = 40;
  p.pairs = 3;
  p.held = {30, 60, 180};
  p.other = 0;
  p.other_code = 25;
  // "Rпар" moves M and H; L stays as shown.
  p.edit = [](multiline::Lbn64Test& core) { core.SetField(&multiline::ThresholdFields::EditFireRpar, "8.2"); };
  p.codes = [](multiline::Lbn64Test& core) { return core.data().FireCodes; };
  return p;
}

// ЛБН-С settings (parameters 1..11: command 3 selects, 4 writes): one
// choice of the window goes to its own parameter, nothing else of the
// block changes; the window shows what went. The settings were never
// read (kNeverAnswered), or read, then another operator changed loop 3's
// mode and the supply mode and the next read failed (kChangedThenSilent).
struct MultilineGuardLbnsPlan {
  std::function<void(multiline::LbnsTest&)> act;
  std::map<int, uint8_t> own;  // parameter: value
  std::map<int, uint8_t> memory;  // memory cell: value
  std::function<void(multiline::LbnsTest&)> check = nullptr;
};

void MultilineGuardLbnsSetting(Case c, const MultilineGuardLbnsPlan& plan) {
  MultilineGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  sim::LbnsBlock lbns = sim::MakeLbnsBlock(kMultilineGuardLbns, 111);
  rig.Put(kMultilineGuardLbns, lbns.state);
  multiline::LbnsTest core(kMultilineGuardLbns);
  if (c == Case::kNeverAnswered) {
    lbns.state->SetFault(sim::BlockState::Fault::kSilent);
    core.Open();
    core.Tick(multiline::LbnsTest::kOverview);
  } else {
    core.Open();
    core.Tick(multiline::LbnsTest::kOverview);
    ASSERT_EQ(core.loops()[2].mode, 1);
    rig.Locked([&lbns](sim::BlockState&) {
      lbns.live->parameter[3] = 4;
      lbns.live->parameter[9] = 1;
      return 0;
    });
    core.MarkSettingsStale();
    lbns.state->SetFault(sim::BlockState::Fault::kSilent);
    core.Tick(multiline::LbnsTest::kOverview);
  }
  lbns.state->SetFault(sim::BlockState::Fault::kNone);
  const auto parameters = [&] { return rig.Locked([&lbns](sim::BlockState&) { return lbns.live->parameter; }); };
  const auto before = parameters();
  const auto memory_before = rig.Locked([](sim::BlockState& b) { return b.memory; });
  plan.act(core);
  const auto after = parameters();
  for (size_t n = 1; n < after.size(); ++n) {
    const auto own = plan.own.find(static_cast<int>(n));
    EXPECT_EQ(after[n], own == plan.own.end() ? before[n] : own->second) << "parameter " << n;
  }
  const auto memory_after = rig.Locked([](sim::BlockState& b) { return b.memory; });
  for (size_t at = 0; at < memory_after.size(); ++at) {
    const auto own = plan.memory.find(static_cast<int>(at));
    EXPECT_EQ(memory_after[at], own == plan.memory.end() ? memory_before[at] : own->second) << "cell " << at;
  }
  if (plan.check) plan.check(core);
}

// ЛБН-С, page "Ключи ТМ", "Загрузить" of a key file of 26 keys: the
// memory slots 1..24 take the file's keys one by one, flash block 0
// (slots 25..32) is written whole with the file's two keys and the block's
// six others read just before. The table never read (kNeverAnswered): the
// block's six are not known, so the flash block is not written. Read, then
// another tool added flash key 5 and the flash reads fail
// (kChangedThenSilent): nothing goes into flash; once they answer, the
// other tool's key stays beside the file's two.
void MultilineGuardLbnsKeyFile(Case c) {
  MultilineGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  sim::LbnsBlock lbns = sim::MakeLbnsBlock(kMultilineGuardLbns, 111);
  lbns.live->flash[2] = MultilineGuardKey(0x33);
  rig.Put(kMultilineGuardLbns, lbns.state);
  multiline::LbnsTest core(kMultilineGuardLbns);
  core.Open();
  const auto flash = [&rig, &lbns] {
    return rig.Locked([&lbns](sim::BlockState&) { return lbns.live->flash; });
  };
  if (c == Case::kNeverAnswered) lbns.state->SetFault(sim::BlockState::Fault::kSilent);
  core.Tick(multiline::LbnsTest::kKeys);
  if (c == Case::kNeverAnswered) {
    lbns.state->SetFault(sim::BlockState::Fault::kNone);
  } else {
    rig.Locked([&lbns](sim::BlockState& b) {
      lbns.live->flash[4] = MultilineGuardKey(0x42);
      b.unanswered.insert(132);
      return 0;
    });
  }
  std::vector<multiline::LbnsKey> file;
  for (int k = 0; k < 26; ++k) file.push_back(MultilineGuardKey(static_cast<uint8_t>(0x80 + k)));
  const auto before = flash();
  core.LoadKeys(file);
  core.Tick(multiline::LbnsTest::kKeys);
  multiline::LbnsKey slot4{};
  rig.Locked([&slot4](sim::BlockState& b) { return std::copy_n(b.memory.begin() + 64 + 8 * 3, 8, slot4.begin()), 0; });
  EXPECT_EQ(slot4, file[3]) << "the file's key of memory slot 4, whole";
  EXPECT_EQ(flash(), before) << "a flash block written over keys not read";
  if (c != Case::kChangedThenSilent) return;
  rig.Locked([](sim::BlockState& b) { return b.unanswered.erase(132); });
  core.Tick(multiline::LbnsTest::kKeys);
  const auto after = flash();
  EXPECT_EQ(after[0], file[24]);
  EXPECT_EQ(after[1], file[25]);
  EXPECT_EQ(after[2], MultilineGuardKey(0x33)) << "the block's key erased";
  EXPECT_EQ(after[4], MultilineGuardKey(0x42)) << "another tool's key erased";
}

// ЛБН-С, page "Ключи ТМ", "Режим светодиода СД2": the key page's reader
// poll (command 1) carries the chosen mode ("Часто мигает" is 3) and
// nothing else of the block changes, whatever the page read before.
void MultilineGuardLbnsLed(Case c) {
  MultilineGuardBlock rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  sim::LbnsBlock lbns = sim::MakeLbnsBlock(kMultilineGuardLbns, 111);
  rig.Put(kMultilineGuardLbns, lbns.state);
  multiline::LbnsTest core(kMultilineGuardLbns);
  core.Open();
  if (c == Case::kNeverAnswered) lbns.state->SetFault(sim::BlockState::Fault::kSilent);
  core.Tick(multiline::LbnsTest::kKeys);
  if (c == Case::kChangedThenSilent) {
    rig.Locked([&lbns](sim::BlockState&) { return lbns.live->parameter[3] = 4; });
    lbns.state->SetFault(sim::BlockState::Fault::kSilent);
    core.Tick(multiline::LbnsTest::kKeys);
  }
  lbns.state->SetFault(sim::BlockState::Fault::kNone);
  const auto parameters = rig.Locked([&lbns](sim::BlockState&) { return lbns.live->parameter; });
  const auto memory = rig.Locked([](sim::BlockState& b) { return b.memory; });
  rig.Locked([](sim::BlockState& b) { return b.taken.clear(), 0; });
  core.SetLed2Choice(2);
  core.Tick(multiline::LbnsTest::kKeys);
  const std::vector<uint8_t> modes = rig.Taken(1);
  ASSERT_FALSE(modes.empty()) << "the reader's poll";
  for (uint8_t data : modes) EXPECT_EQ(data, 3) << "the chosen mode";
  EXPECT_EQ(rig.Locked([&lbns](sim::BlockState&) { return lbns.live->parameter; }), parameters);
  EXPECT_EQ(rig.Locked([](sim::BlockState& b) { return b.memory; }), memory);
}

// ОМВР, "Зап" of "Уровень звонка": the typed level at 0x1FEF (command 4
// bytes 0x36, address, byte, check, 0x15); the ringing timer's bytes stay
// as the unit holds them.
void MultilineGuardOmvrLevel(Case c) {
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
    unit->memory[0x1FED] = 0x34;  // changed by another tool
    unit->memory[0x1FEE] = 0x12;
    return 0;
  });
  EXPECT_EQ(core.WriteUnitByte(multiline::OmvrTest::kBellLevel, 77), multiline::OmvrTest::Result::kOk);
  EXPECT_EQ(memory(0x1FEF), 77) << "the typed level";
  EXPECT_EQ(memory(0x1FED), 0x34) << "the ringing timer as the unit holds it";
  EXPECT_EQ(memory(0x1FEE), 0x12);
}

// The threshold scanner, a threshold chosen (double click on its row):
// the controller's threshold becomes the chosen one, whatever the window
// read of it before.
void MultilineGuardScanerChoice(Case c) {
  writeguard::Rig<MultilineGuardScanerLine> rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kNeverAnswered) {
    rig.readable->store(false);
    rig.site.connection->set_byte_answer_ms(300);
  }
  rig.OpenFromSearch(
      [&](QDialog& dialog) {
        auto& form = dynamic_cast<TScaner&>(dialog);
        if (c == Case::kChangedThenSilent) {
          rig.SetControllerThreshold(120);
          rig.readable->store(false);
        }
        rig.window->writes = 0;
        auto* grid = form.findChild<QTableWidget*>("StringGrid1");
        EXPECT_NE(grid, nullptr);
        if (grid == nullptr) return static_cast<int>(QDialog::Rejected);
        grid->setCurrentCell(90, 0);
        form.StringGrid1DblClick();
        EXPECT_EQ(form.SelectedThreshold(), 90);
        EXPECT_EQ(rig.window->threshold.load(), 90) << "the chosen threshold";
        EXPECT_EQ(rig.window->writes.load(), 1) << "one threshold write";
        return static_cast<int>(QDialog::Accepted);
      },
      "aScaner");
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
      Row{"lbn64_thresholds", "ЛБН-64, вкладка \"Намур\"", "Записать", "command 100 cells 34..39, command 101 the codes and complements",
          kAllCases, &MultilineGuardLbn64Thresholds},
      Row{"lbns_flash_key", "ЛБН-С, вкладка \"Ключи ТМ\"", "ключ в строке (ввод, добавление, удаление)",
          "command 127 with the block's last key, 130/131 the block's 64 bytes", writeguard::kBothCases,
          &MultilineGuardLbnsKey},
      Row{"lbns_memory_key", "ЛБН-С, вкладка \"Ключи ТМ\"", "ключ в строке 1..24 (ввод, добавление, удаление)",
          "command 100 cells 64 + 8 x slot .., command 101 the key's bytes", writeguard::kBothCases,
          &MultilineGuardLbnsMemoryKey},
      Row{"scaner_sweep", "Сканер порога", "Старт", "block command 49: the sweep's thresholds, then the controller's back",
          writeguard::kBothCases, &MultilineGuardScanerSweep},
      Row{"omvr_bell_timer", "ОМВР", "Зап L / Зап H (Частота (Гц))", "command 4 bytes 0x36, 0x1FED or 0x1FEE, byte, check, 0x15",
          kAllCases, &MultilineGuardOmvrBell},
      Row{"lbn64_security_thresholds", "ЛБН-64, вкладка \"Охранные\"", "Записать",
          "command 100 cells 46..49, command 101 the codes and complements", kAllCases,
          [](Case c) { MultilineGuardLbn64KindThresholds(c, MultilineGuardSecurityPlan()); }},
      Row{"lbn64_fire_thresholds", "ЛБН-64, вкладка \"Пожарные\"", "Записать",
          "command 100 cells 40..45, command 101 the codes and complements", kAllCases,
          [](Case c) { MultilineGuardLbn64KindThresholds(c, MultilineGuardFirePlan()); }},
      Row{"lbns_loop_mode_click", "ЛБН-С", "режим шлейфа (щелчок по надписи)",
          "command 3 loop N, command 4 the mode after the one shown",
          writeguard::kBothCases,
          [](Case c) {
            // The loop's label shows no mode (its last read failed): the
            // click has no mode to step from and sends nothing.
            MultilineGuardLbnsSetting(c, {[](multiline::LbnsTest& core) { core.ModeLabelClick(0); },
                                          {},
                                          {},
                                          [](multiline::LbnsTest& core) {
                                            EXPECT_EQ(core.loops()[0].mode_text, "ошибка обмена");
                                          }});
          }},
      Row{"lbns_loop_mode_list", "ЛБН-С", "режим шлейфа (список)", "command 3 loop N, command 4 the chosen mode",
          kAllCases,
          [](Case c) {
            MultilineGuardLbnsSetting(
                c, {[c](multiline::LbnsTest& core) {
                      core.ModeListChange(4, 3);
                      if (c == Case::kTwoInARow) core.ModeListChange(5, 2);
                      core.Tick(multiline::LbnsTest::kOverview);
                    },
                    c == Case::kTwoInARow ? std::map<int, uint8_t>{{5, 3}, {6, 2}} : std::map<int, uint8_t>{{5, 3}},
                    {}});
          }},
      Row{"lbns_power_mode", "ЛБН-С", "Питание шлейфов (Постоянный / Переменный)", "command 3 with 9, command 4 the choice",
          writeguard::kBothCases,
          [](Case c) {
            MultilineGuardLbnsSetting(c, {[](multiline::LbnsTest& core) { core.PowerModeClick(0); }, {{9, 0}}, {}});
          }},
      Row{"lbns_alarm_box", "ЛБН-С", "Тревога по температуре / по крышке (флажок)",
          "command 3 with 10 or 11, command 4 the box's state", kAllCases,
          [](Case c) {
            MultilineGuardLbnsSetting(c, {[c](multiline::LbnsTest& core) {
                                            core.AlarmBoxClick(10, true);
                                            if (c == Case::kTwoInARow) core.AlarmBoxClick(11, true);
                                          },
                                          c == Case::kTwoInARow ? std::map<int, uint8_t>{{10, 1}, {11, 1}}
                                                                : std::map<int, uint8_t>{{10, 1}},
                                          {}});
          }},
      Row{"lbns_sensor_type", "ЛБН-С", "Тип датчика (список)", "command 100 cell 11, command 101 the choice",
          writeguard::kBothCases,
          [](Case c) {
            MultilineGuardLbnsSetting(c, {[](multiline::LbnsTest& core) { core.SensorTypeChange(3); }, {}, {{11, 3}}});
          }},
      Row{"lbns_key_file", "ЛБН-С, вкладка \"Ключи ТМ\"", "Загрузить (файл ключей)",
          "command 100/101 memory slots, 127 and 130/131 the flash blocks", writeguard::kBothCases,
          &MultilineGuardLbnsKeyFile},
      Row{"lbns_led2", "ЛБН-С, вкладка \"Ключи ТМ\"", "Режим светодиода СД2", "command 1 with the chosen mode",
          writeguard::kBothCases, &MultilineGuardLbnsLed},
      Row{"omvr_bell_level", "ОМВР", "Зап (Уровень звонка)", "command 4 bytes 0x36, 0x1FEF, byte, check, 0x15",
          writeguard::kBothCases, &MultilineGuardOmvrLevel},
      Row{"scaner_choice", "Сканер порога", "порог (двойной щелчок по строке или графику)",
          "controller threshold: the chosen one", writeguard::kBothCases, &MultilineGuardScanerChoice},
  };
}
