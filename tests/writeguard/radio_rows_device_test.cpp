// The write guard's rows of the radio blocks (write_guard.h): the TDV-K
// window "Блок ГПН-Р" on a raw serial line to the simulated block. Its
// "Настройка" reads the whole EPROM just before the dialog and writes each
// byte the operator changed in it, one 'W' per byte. The TDV-E workbench on
// a simulated controller line: its page "Настройка ТДВ-Э" writes the radio
// settings of the workbench's own TDV-E into its EPROM (commands 100/101),
// and for an FNV-PK-RF receiver its page "Настройка ФНВ-ПК-RF" the radio
// registers mirrored in the EPROM (register r at r + 128). A retransmitter
// in the TDV-E's air, reached from its tile on the network page: its radio
// interface (older and TRC105 radio), its parameters and its
// electricity-meter settings, each read into a dialog and written back
// through it ('E' in an 'r' envelope). A battery meter in the TDV-E's air,
// with its tile in the workbench's counters window: its radio interface
// and its parameter record (counter block, gas meter), each edited in the
// tile's dialog and written into the meter after its next report.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "electricity/ui/merc_radio_forms.h"
#include "foundation/fast_ini_file.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "foundation/ui/modal_runner.h"
#include "guard_rig.h"
#include "radio_guard_rig.h"
#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "radio/bench/receiver_host.h"
#include "radio/bench/tdve_workbench.h"
#include "radio/bench/trc_registers.h"
#include "radio/frames/rtr_meters.h"
#include "radio/frames/ui/retrans_tile.h"
#include "radio/send_path.h"
#include "radio/tdve/tdve_receivers.h"
#include "radio/viewer/ui/view_packet_form.h"
#include "radio_bench/workbench_on_line.h"
#include "radiobench/ui/block_dialogs.h"
#include "radiobench/ui/fnvpk_page.h"
#include "radiobench/ui/gpne_form.h"
#include "radiobench/ui/retrans_radio_form.h"
#include "radiobench/ui/retrans_setup_forms.h"
#include "radiobench/ui/tdve_porog.h"
#include "radiobench/ui/tdve_setup_page.h"
#include "radiobench/ui/tdvk_counter_write.h"
#include "radiobench/ui/tdvk_gpnr.h"
#include "radiobench/ui/tdvk_gpnr_set.h"
#include "radiocounters/fobs/ui/breloks_form.h"
#include "radiocounters/fobs/ui/frame_brelok.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/frame_cnt.h"
#include "sim/key_fob_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/radio_air_sim.h"
#include "sim/tdvk_block_sim.h"
#include "support/ask_flag.h"
#include "support/board_line_test.h"
#include "support/event_pump.h"
#include "support/temp_dir.h"
#include "support/scripted_dialogs.h"
#include "write_guard.h"

namespace radio_guard {

constexpr int kRadioGuardCom = 172;

class RadioGuardGpnR : public writeguard::Rig<testsupport::BoardWindowTest<sim::TdvkBlockSim, kRadioGuardCom>> {
 public:
  RadioGuardGpnR() { sim_.eprom = sim::TdvkFactoryEprom(); }
  ~RadioGuardGpnR() override { foundation::SetModalRunner(nullptr); }

  template <class F>
  auto Block(F f) {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    return f(sim_);
  }
  void Silence() {
    Block([](sim::TdvkBlockSim& b) {
      b.fault = sim::TdvkBlockSim::Fault::kSilent;
      b.fault_count = -1;
    });
  }
  // The EPROM writes the block was sent: address and value.
  std::vector<std::pair<uint8_t, uint8_t>> Writes() {
    return Block([](sim::TdvkBlockSim& b) {
      std::vector<std::pair<uint8_t, uint8_t>> out;
      for (const auto& r : b.requests)
        if (r.size() == 4 && r[0] == 'W') out.emplace_back(r[1], r[2]);
      return out;
    });
  }

  std::string Folder() const { return folder_.path(); }

  std::unique_ptr<TFastIniFile> ini = std::make_unique<TFastIniFile>(folder_.path() + "params.ini");
};

// "Настройка", one field of "Настройка ТДВ-К" edited, OK: 'W' for the bytes
// of that field (`field` its EPROM addresses) and no other.
void RadioGuardGpnRSetup(Case c, void (*edit)(TGpnRSet&), std::set<uint8_t> field) {
  RadioGuardGpnR rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  TGpnR window(nullptr, "58302947", kRadioGuardCom, rig.ini.get(), rig.Folder());
  window.PollTimer()->stop();
  if (c == Case::kNeverAnswered) rig.Silence();
  bool shown = false;
  foundation::SetModalRunner([&](QDialog& d) {
    auto* set = dynamic_cast<TGpnRSet*>(&d);
    if (!set) return static_cast<int>(QDialog::Rejected);
    shown = true;
    // Another operator (the block's own keyboard, another bench) changes
    // the sends, the frequency and the period while this one edits; the
    // block then answers nothing (a write still lands).
    rig.Block([](sim::TdvkBlockSim& b) {
      for (uint8_t a : {uint8_t{26}, uint8_t{8}, uint8_t{9}, uint8_t{27}, uint8_t{28}}) b.eprom[a] ^= 0x01;
      b.eprom[31] ^= 0x50;  // options no box of the dialog shows
    });
    rig.Silence();
    edit(*set);
    set->ButtonOkClick();
    return set->result();
  });
  const std::array<uint8_t, 256> before = rig.Block([](sim::TdvkBlockSim& b) { return b.eprom; });
  window.ButtonSetupClick();
  if (c == Case::kNeverAnswered) {
    EXPECT_FALSE(shown) << "an EPROM never read is not offered for editing";
    EXPECT_TRUE(rig.Writes().empty());
    return;
  }
  ASSERT_TRUE(shown);
  const std::array<uint8_t, 256> changed = [&] {
    std::array<uint8_t, 256> e = before;
    for (uint8_t a : {uint8_t{26}, uint8_t{8}, uint8_t{9}, uint8_t{27}, uint8_t{28}}) e[a] ^= 0x01;
    e[31] ^= 0x50;
    return e;
  }();
  for (const auto& [address, value] : rig.Writes()) {
    EXPECT_TRUE(field.count(address)) << "EPROM[" << int(address) << "]=" << int(value) << " was not edited";
  }
  const std::array<uint8_t, 256> now = rig.Block([](sim::TdvkBlockSim& b) { return b.eprom; });
  for (size_t a = 0; a < now.size(); ++a)
    if (!field.count(static_cast<uint8_t>(a)))
      EXPECT_EQ(now[a], changed[a]) << "EPROM[" << a << "] as the block holds it";
  EXPECT_EQ(now[31] & 0xF0, changed[31] & 0xF0) << "the options no box shows as the block holds them";
}

constexpr uint8_t kRadioGuardTdve = 5;

// The workbench's TDV-E with its settings: serial 10-1, power step 4,
// deviation step 2, 433.920 MHz, bandwidth step 4, gain step 2 (bits 0..2
// of 43: 2), 38400, adjustment on, receiving all packets.
struct RadioGuardTdve : testsupport::WorkbenchOnLine {
  RadioGuardTdve() : WorkbenchOnLine(kRadioGuardTdve) {
    static constexpr uint8_t kEprom[18] = {0x0A, 0x01, 0x00, 0xF5, 90, 0x23, 0xDC, 0x20, 0xDF,
                                           0x06, 0xF9, 0x6A, 0x95, 90, 0,    0,    0,    90};
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      std::copy(std::begin(kEprom), std::end(kEprom), block->memory.begin() + 32);
    }
    std::lock_guard<std::mutex> lock(model->mutex);
    model->reception_mode = 1;
  }
  std::array<uint8_t, 18> Settings() {
    std::lock_guard<std::mutex> lock(block->mutex);
    std::array<uint8_t, 18> out{};
    std::copy(block->memory.begin() + 32, block->memory.begin() + 50, out.begin());
    return out;
  }
  int EpromWrites() {
    const auto taken = block->Taken();
    return static_cast<int>(std::count_if(taken.begin(), taken.end(), [](const auto& t) { return t.first == 101; }));
  }
  void Silence(bool on) { block->SetFault(on ? sim::BlockState::Fault::kSilent : sim::BlockState::Fault::kNone); }
};

// "Записать" of "Настройка ТДВ-Э" after the operator moved the power
// slider to step 1 (byte 37 also holds the deviation, which he left).
void RadioGuardTdveSetup(Case c) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadioGuardTdve line;
  ASSERT_TRUE(line.ready);
  std::unique_ptr<TGpnE> form = line.Open();
  TTdveSetupPage* page = form->TdveSetupPage;
  ASSERT_NE(page, nullptr);
  testsupport::ScriptedDialogs dialogs;
  if (c == Case::kNeverAnswered) line.Silence(true);
  form->PageControl1->setCurrentWidget(form->TabSheetTdve);
  ASSERT_TRUE(page->ButtonSavePar->isEnabled());
  std::array<uint8_t, 18> expected = line.Settings();
  if (c == Case::kChangedThenSilent) {
    // Another bench moves the TDV-E to 439.000 MHz, gives it serial 12-1
    // and sets bits 0..2 of 43 to 5; then the block stops answering.
    std::lock_guard<std::mutex> lock(line.block->mutex);
    const uint8_t changed[] = {0x0C, 0x01, 0x00, 0xF3};
    std::copy(std::begin(changed), std::end(changed), line.block->memory.begin() + 32);
    line.block->memory[39] = 0x10;
    line.block->memory[40] = 0xEF;
    line.block->memory[41] = 0x0E;
    line.block->memory[42] = 0xF1;
    line.block->memory[43] = 0x6D;
    line.block->memory[44] = 0x92;
  }
  if (c == Case::kChangedThenSilent) {
    expected = line.Settings();
    line.Silence(true);
  }
  // The block does not answer: "Записать" writes nothing and says why.
  page->TrackBarPower->setValue(1);
  line.block->ClearTaken();
  dialogs.Expect("Не удается прочитать из EPROM...", IDOK);
  page->ButtonSavePar->click();
  EXPECT_EQ(line.EpromWrites(), 0);
  EXPECT_EQ(line.Settings(), expected);
  // It answers again: only the power goes over what the block holds.
  line.Silence(false);
  page->TrackBarPower->setValue(1);
  page->ButtonSavePar->click();
  expected[37 - 32] = 0x26;  // deviation step 2 as held, power step 1
  expected[38 - 32] = 0xD9;
  EXPECT_EQ(line.Settings(), expected);
  EXPECT_EQ(form->StatusBar1[0]->text().toStdString(), "Успешно записано в EPROM...");
  {
    std::lock_guard<std::mutex> lock(line.model->mutex);
    EXPECT_EQ(line.model->reception_mode, 1) << "the reception mode as the block has it";
  }
  EXPECT_EQ(page->UpDownF->value(), (expected[41 - 32] << 8) | expected[39 - 32]) << "the page shows what was written";
  EXPECT_EQ(page->EditSerNum1->text().toInt(), expected[0]);
}

// "Записать" of "Настройка ФНВ-ПК-RF" after the operator set the power
// field (bits 0..2 of register 0x6D) to 2. Bits 3..7 of 0x6D and every
// other register stay as the block holds them.
void RadioGuardFnvPkPower(Case c) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadioGuardTdve line;
  ASSERT_TRUE(line.ready);
  constexpr uint8_t kPowerAt = 0x6D + 128;
  {
    std::lock_guard<std::mutex> lock(line.model->mutex);
    line.model->variant = 10;  // the FNV-PK-RF receiver
  }
  {
    std::lock_guard<std::mutex> lock(line.block->mutex);
    line.block->memory[kPowerAt] = 0x0F;  // power 7, bit 3 set
    line.block->memory[0x75 + 128] = 0x53;
    // The read of 0x6D is not answered in this visit.
    if (c == Case::kNeverAnswered) line.block->unanswered_by_data.insert({100, kPowerAt});
  }
  std::unique_ptr<TGpnE> form = line.Open();
  TFnvPkPage* page = form->FnvPkPage;
  ASSERT_NE(page, nullptr);
  testsupport::ScriptedDialogs dialogs;
  form->PageControl1->setCurrentWidget(form->TabSheetFnvPk);
  ASSERT_EQ(page->last_count(), 35);
  const auto eprom = [&] {
    std::lock_guard<std::mutex> lock(line.block->mutex);
    return line.block->memory;
  };
  if (c == Case::kChangedThenSilent) {
    // Another bench sets the power to 3 and bit 4; then the block stops
    // answering.
    line.block->SetMemory(kPowerAt, 0x1B);
    line.Silence(true);
  }
  const std::array<uint8_t, 256> before = eprom();
  page->FnvPkPower->setValue(2);
  line.block->ClearTaken();
  dialogs.Expect("Не удается прочитать из EPROM...", IDOK);
  page->FnvPkRegsWriteClick();
  EXPECT_EQ(line.EpromWrites(), 0) << "nothing goes over a register that could not be read";
  EXPECT_EQ(eprom(), before);
  EXPECT_NE(form->StatusBar1[0]->text().toStdString(), "Регистры записаны");
  // The block answers again.
  line.Silence(false);
  {
    std::lock_guard<std::mutex> lock(line.block->mutex);
    line.block->unanswered_by_data.clear();
  }
  page->FnvPkRegsWriteClick();
  EXPECT_EQ(form->StatusBar1[0]->text().toStdString(), "Регистры записаны");
  std::array<uint8_t, 256> expected = before;
  expected[kPowerAt] = static_cast<uint8_t>((before[kPowerAt] & ~7) | 2);
  EXPECT_EQ(eprom(), expected) << "power 2 over 0x" << std::hex << int(before[kPowerAt]);
  EXPECT_EQ(page->registers().Edited(0x6D), expected[kPowerAt]) << "the page shows what was written";
}

// "Настройка порога ТДВ-Э...": the dialog starts on the item the TDV-E
// keeps (EPROM 18, its complement at 19); "Записать" sends it with 245.
void RadioGuardTdveThreshold(Case c) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadioGuardTdve line;
  ASSERT_TRUE(line.ready);
  // Another bench (or the block's own set-up) sets the threshold.
  const auto store = [&](uint8_t item) {
    std::lock_guard<std::mutex> lock(line.block->mutex);
    line.block->memory[radio::kTdveEpromThreshold] = item;
    line.block->memory[radio::kTdveEpromThresholdCheck] = static_cast<uint8_t>(~item);
    std::lock_guard<std::mutex> model_lock(line.model->mutex);
    line.model->threshold = item;
  };
  const auto reads_fail = [&](bool on) {
    std::lock_guard<std::mutex> lock(line.block->mutex);
    for (uint8_t at : {radio::kTdveEpromThreshold, radio::kTdveEpromThresholdCheck}) {
      if (on)
        line.block->unanswered_by_data.insert({100, at});
      else
        line.block->unanswered_by_data.erase({100, at});
    }
  };
  const auto held = [&] {
    std::lock_guard<std::mutex> lock(line.model->mutex);
    return std::pair<int, int>{line.model->threshold, line.model->threshold_writes};
  };
  store(5);
  std::unique_ptr<TGpnE> form = line.Open();
  testsupport::ScriptedDialogs dialogs;
  std::vector<int> shown;
  std::function<void(TFormTdvePorog&)> act;
  foundation::SetModalRunner([&](QDialog& d) {
    auto* porog = dynamic_cast<TFormTdvePorog*>(&d);
    if (!porog) return static_cast<int>(QDialog::Rejected);
    shown.push_back(porog->ItemIndex());
    act(*porog);
    return static_cast<int>(QDialog::Accepted);
  });
  const auto choose = [](int item) { return [item](TFormTdvePorog& p) { p.PorogItems[static_cast<size_t>(item)]->click(); }; };
  if (c == Case::kNeverAnswered) {
    // The stored item is never read: the operator's "Записать" on the
    // dialog as it opens sends nothing; the item he chooses goes.
    reads_fail(true);
    act = [](TFormTdvePorog&) {};
    form->mPorog->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(held(), (std::pair<int, int>{5, 0})) << "item " << shown[0] << " was neither read nor chosen";
    act = choose(3);
    form->mPorog->trigger();
    EXPECT_EQ(held(), (std::pair<int, int>{3, 1}));
    foundation::SetModalRunner(nullptr);
    return;
  }
  // The dialog shows 5 as read; while it is open another bench sets 9 and
  // the block's EPROM stops answering. "Записать" as shown would put 5
  // back: nothing is written.
  act = [&](TFormTdvePorog&) {
    store(9);
    reads_fail(true);
  };
  dialogs.Expect("Не удалось прочитать порог ТДВ-Э перед записью.\nНичего не записано.", IDOK);
  form->mPorog->trigger();
  ASSERT_EQ(shown, std::vector<int>{5});
  EXPECT_EQ(held(), (std::pair<int, int>{9, 0}));
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  // It answers again: the dialog shows 9, 11 is set meanwhile, and the
  // operator leaves the item: 11 stays.
  reads_fail(false);
  act = [&](TFormTdvePorog&) { store(11); };
  form->mPorog->trigger();
  ASSERT_EQ(shown, (std::vector<int>{5, 9}));
  EXPECT_EQ(held().first, 11);
  // The item he chooses goes over whatever is held.
  act = [&](TFormTdvePorog& p) {
    store(12);
    choose(2)(p);
  };
  form->mPorog->trigger();
  ASSERT_EQ(shown, (std::vector<int>{5, 9, 11}));
  EXPECT_EQ(held().first, 2);
  foundation::SetModalRunner(nullptr);
}


// ---- a retransmitter's set-up through it ------------------------------------

// What a block held with `bytes` put over it.
std::array<uint8_t, 256> RadioGuardWithBytes(std::array<uint8_t, 256> e,
                                             const std::vector<std::pair<uint8_t, uint8_t>>& bytes) {
  for (const auto& [at, value] : bytes) e[at] = value;
  return e;
}

// The operator's edit of a set-up dialog, while the device's set-up is
// changed behind the window's back (`held` is what it then holds); after
// the first dialog the device falls silent.
template <class Air, class Plan>
void RadioGuardEditWhileChanged(Air& air, const Plan& plan, int& shown, std::array<uint8_t, 256>& held) {
  foundation::SetModalRunner([&air, &plan, &shown, &held](QDialog& d) {
    ++shown;
    air.Change(shown == 1 ? plan.behind_first : plan.behind_again);
    held = air.Eprom();
    if (shown == 1) air.Silence(true);
    plan.edit(d);
    return static_cast<int>(QDialog::Accepted);
  });
}

QAction* RadioGuardRetransItem(QMenu* menu, const std::string& text) {
  for (QAction* a : menu->actions()) {
    if (a->text().toStdString() == text) return a;
    if (a->menu())
      if (QAction* inner = RadioGuardRetransItem(a->menu(), text)) return inner;
  }
  return nullptr;
}

int RadioGuardRetransWriteTasks(TGpnE& form) {
  const auto& tasks = form.tasks().Tasks();
  return static_cast<int>(std::count_if(tasks.begin(), tasks.end(), [](const auto& t) { return t->Type() == 'E'; }));
}

// The pending EPROM reads of the retransmitter are tried every
// `kRadioGuardRetransShortMs` from now on, so that one never answered
// fails within the test.
void RadioGuardRetransHurryReads(TGpnE& form) {
  for (const auto& t : form.tasks().Tasks())
    if (t->Type() == 'e' && t->Pending()) t->answerTimeout = kRadioGuardRetransShortMs;
}

bool RadioGuardRetransQuiet(TGpnE& form) {
  const auto& tasks = form.tasks().Tasks();
  return std::none_of(tasks.begin(), tasks.end(), [](const auto& t) { return t->Pending(); });
}

// Everything handed to the TDV-E so far has gone out on the air: a marker
// handed to it after them has.
void RadioGuardAllSent(TGpnE& form, sim::TdveModel& model) {
  const TTDVE route = form.send_path().DefaultSendInfo();
  radio::TdveSender* sender = form.send_path().FindReceiver(route.Source);
  ASSERT_NE(sender, nullptr);
  std::vector<uint8_t> marker{5, 'X', 0x77, 0x77, 0};
  marker.back() = sim::RadioAirCrc(marker.data(), marker.size() - 1);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return sender->Send(marker, route.Address); }));
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        const auto sent = sim::TdveTransmitted(model);
        return std::any_of(sent.begin(), sent.end(),
                           [](const auto& p) { return p.size() >= 3 && p[1] == 'X' && p[2] == 0x77; });
      }));
}

TFrameRtr* RadioGuardRetransTile(TGpnE& form, RadioGuardRetransAir& air, uint8_t firmware) {
  form.PageControl1->setCurrentWidget(form.TabSheetNet);
  if (!testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; })) return nullptr;
  std::vector<uint8_t> zone{0, 'Z', kRadioGuardRetransNumber, 0, kRadioGuardRetransYear, firmware, 0, 0, 0, 0, 0,
                            1, 0, 0};
  zone[0] = static_cast<uint8_t>(zone.size());
  zone.back() = sim::RadioAirCrc(zone.data(), zone.size() - 1);
  air.model->Hear(zone, 140);
  testsupport::PumpEventsUntil([&] { return form.TabSheetNet->findChild<TFrameRtr*>("FrameRtr1") != nullptr; });
  return form.TabSheetNet->findChild<TFrameRtr*>("FrameRtr1");
}

void RadioGuardRetransRun(Case c, const RadioGuardRetransPlan& plan) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadioGuardRetransAir air(plan);
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kRadioGuardRetransTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(),
             air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  // The retransmitter's zone answer makes its tile.
  TFrameRtr* tile = RadioGuardRetransTile(form, air, plan.firmware);
  ASSERT_NE(tile, nullptr);
  QAction* item = RadioGuardRetransItem(tile->PopupMenu1, plan.item);
  ASSERT_NE(item, nullptr) << plan.item;
  testsupport::ScriptedDialogs dialogs;
  const std::array<uint8_t, 256> first = air.Eprom();

  if (c == Case::kTwoInARow) {
    // Two dialogs opened from one read: the second's OK comes while the
    // first write is under way.
    int runs = 0;
    foundation::SetModalRunner([&](QDialog& d) {
      (runs++ == 0 ? plan.edit : plan.edit_second)(d);
      return static_cast<int>(QDialog::Accepted);
    });
    radio::RETRANS_ADDR through =
        radio::MakeRetransAddr(BLOCK_ID{kRadioGuardRetransNumber, kRadioGuardRetransYear}.Value(), 1);
    through.Version = plan.firmware;
    plan.open(form, through, first);
    plan.open(form, through, first);
    foundation::SetModalRunner(nullptr);
    EXPECT_EQ(runs, 2);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return air.WritesTaken() >= 2 && RadioGuardRetransQuiet(form); }));
    EXPECT_EQ(air.Eprom(), RadioGuardWithBytes(first, plan.after_both)) << "the second write keeps the first one's change";
    return;
  }

  int shown = 0;
  std::array<uint8_t, 256> held = first;
  RadioGuardEditWhileChanged(air, plan, shown, held);
  if (c == Case::kNeverAnswered) {
    air.Silence(true);
    item->trigger();
    RadioGuardRetransHurryReads(form);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return RadioGuardRetransQuiet(form); }));
    foundation::SetModalRunner(nullptr);
    EXPECT_EQ(shown, 0) << "nothing read, nothing offered for editing";
    EXPECT_EQ(RadioGuardRetransWriteTasks(form), 0);
    EXPECT_EQ(air.WritesTaken(), 0);
    EXPECT_EQ(air.Eprom(), first);
    return;
  }
  item->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return shown == 1; }));
  // Nothing is written over a set-up that could not be read again.
  dialogs.Expect("Не удалось прочитать настройки ретранслятора 20-5 перед записью.", IDOK);
  const std::array<uint8_t, 256> changed = air.Eprom();
  EXPECT_EQ(RadioGuardRetransWriteTasks(form), 0) << "no write queued before the read just before it";
  RadioGuardRetransHurryReads(form);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == 1; }));
  EXPECT_EQ(RadioGuardRetransWriteTasks(form), 0);
  EXPECT_EQ(air.WritesTaken(), 0);
  EXPECT_EQ(air.Eprom(), changed);
  // Every try of that read has left the TDV-E before the retransmitter
  // answers again (a late answer to it is no answer to a later read).
  RadioGuardAllSent(form, *air.model);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // It answers again; the operator does it once more, and the set-up is
  // changed again while the dialog is open: the write carries what the
  // retransmitter holds with the operator's change over it.
  air.Silence(false);
  item->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return shown == 2 && air.WritesTaken() == 1 && RadioGuardRetransQuiet(form); }));
  foundation::SetModalRunner(nullptr);
  EXPECT_EQ(air.Eprom(), RadioGuardWithBytes(held, plan.after));
}

// A value byte at `at` and its complement.
std::vector<std::pair<uint8_t, uint8_t>> RadioGuardPair(uint8_t at, uint8_t value) {
  return {{at, value}, {static_cast<uint8_t>(at + 1), static_cast<uint8_t>(~value)}};
}

template <class... Parts>
std::vector<std::pair<uint8_t, uint8_t>> RadioGuardBytes(Parts... parts) {
  std::vector<std::pair<uint8_t, uint8_t>> out;
  (out.insert(out.end(), parts.begin(), parts.end()), ...);
  return out;
}

// Older radio, EPROM 6..15: power step 4 and deviation 5 (0x53), divider
// 1568, bandwidth step 3 and gain 3 with low bits 7 (0x87), byte 14 0x5A.
// The operator sets the power to 6; behind his back the deviation goes to
// 7 and byte 14 to 0x33, then the divider to 1600 and the gain to 1.
RadioGuardRetransPlan RadioGuardRetransRadioPlan() {
  RadioGuardRetransPlan p;
  p.firmware = 10;
  p.item = "Изменить настройки радиоинтерфейса";
  p.held = RadioGuardBytes(RadioGuardPair(6, 0x53), RadioGuardPair(8, 0x20), RadioGuardPair(10, 0x06),
                           RadioGuardPair(12, 0x87), std::vector<std::pair<uint8_t, uint8_t>>{{14, 0x5A}, {15, 0x11}});
  p.behind_first = RadioGuardBytes(RadioGuardPair(6, 0x73), std::vector<std::pair<uint8_t, uint8_t>>{{14, 0x33}});
  p.behind_again = RadioGuardBytes(RadioGuardPair(8, 0x40), RadioGuardPair(12, 0x97));
  p.edit = [](QDialog& d) { dynamic_cast<TRadioSetup&>(d).TrackBarPower->setValue(6); };
  p.edit_second = [](QDialog& d) { dynamic_cast<TRadioSetup&>(d).UpDownF->setValue(1700); };
  p.after = RadioGuardPair(6, 0x71);  // deviation 7 as held, power 6
  p.after_both = RadioGuardBytes(RadioGuardPair(6, 0x51), RadioGuardPair(8, 0xA4), RadioGuardPair(10, 0x06));
  p.open = [](TGpnE& form, const radio::RETRANS_ADDR& r, const std::array<uint8_t, 256>& e) {
    form.EditRetransRadio(r, std::span<const uint8_t>(e).subspan(6, 10));
  };
  return p;
}

// TRC105 radio, EPROM 36..49: filter 9 and power 6 (0x92), filters 0xE8,
// gain 3 and deviation 6 (0x05), the standard carrier and wake-up
// channels. The operator sets the power to 3; behind his back the filter
// goes to 5, then the gain to 1 and the carrier to channel 1700.
RadioGuardRetransPlan RadioGuardRetransTrc105Plan() {
  const auto channel = [](uint8_t at, int index) {
    const radio::Trc105Channel& c = radio::Trc105ChannelTable()[static_cast<size_t>(index)];
    return std::vector<std::pair<uint8_t, uint8_t>>{
        {at, c.r}, {static_cast<uint8_t>(at + 1), c.p}, {static_cast<uint8_t>(at + 2), c.s},
        {static_cast<uint8_t>(at + 3), static_cast<uint8_t>(~static_cast<uint8_t>(c.r + c.p + c.s))}};
  };
  RadioGuardRetransPlan p;
  p.firmware = 62;
  p.item = "Изменить настройки радиоинтерфейса";
  p.held = RadioGuardBytes(RadioGuardPair(36, 0x92), RadioGuardPair(38, 0xE8), RadioGuardPair(40, 0x05),
                           channel(42, radio::kTrc105StandardChannel), channel(46, radio::kTrc105StandardWakeChannel));
  p.behind_first = RadioGuardPair(36, 0x52);
  p.behind_again = RadioGuardBytes(RadioGuardPair(40, 0x25), channel(42, 1700));
  p.edit = [](QDialog& d) { dynamic_cast<TRadioSetup_105&>(d).TrackBarPower->setValue(3); };
  p.edit_second = [](QDialog& d) { dynamic_cast<TRadioSetup_105&>(d).TrackBarBw->setValue(3); };
  p.after = RadioGuardPair(36, 0x58);  // filter 5 as held, power 3
  p.after_both = RadioGuardBytes(RadioGuardPair(36, 0x98), RadioGuardPair(38, 0xE3));
  p.open = [](TGpnE& form, const radio::RETRANS_ADDR& r, const std::array<uint8_t, 256>& e) {
    const std::span<const uint8_t> all(e);
    form.EditRetransRadio105(r, all.subspan(36, 6), all.subspan(42, 8));
  };
  return p;
}

// Parameters, EPROM 15..31: debug mode on, password "12345678" with its
// check, network 7. The operator ticks "Сообщения о вскрытии"; behind his
// back the network becomes 9, then terminal control is switched on and
// the password changed.
RadioGuardRetransPlan RadioGuardRetransParamsPlan(uint8_t firmware) {
  const auto password = [](const char* text) {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    uint8_t sum = 0;
    for (uint8_t i = 0; i < 8; ++i) {
      out.emplace_back(static_cast<uint8_t>(16 + i), static_cast<uint8_t>(text[i]));
      sum = static_cast<uint8_t>(sum + text[i]);
    }
    out.emplace_back(24, static_cast<uint8_t>(~sum));
    return out;
  };
  RadioGuardRetransPlan p;
  p.firmware = firmware;
  p.item = "Изменить настройки";
  p.held = RadioGuardBytes(std::vector<std::pair<uint8_t, uint8_t>>{{15, 0x01}, {25, 7}, {26, 0x34}, {27, 0x12},
                                                                    {28, 19}, {31, 3}},
                           password("12345678"));
  p.behind_first = {{25, 9}};
  p.behind_again = RadioGuardBytes(std::vector<std::pair<uint8_t, uint8_t>>{{15, 0x03}}, password("87654321"));
  p.edit = [](QDialog& d) { dynamic_cast<TRetransParams&>(d).CheckBoxTampers->setChecked(true); };
  p.edit_second = [](QDialog& d) { dynamic_cast<TRetransParams&>(d).UpDownMasterNum->setValue(12); };
  p.after = {{15, 0x0B}};
  p.after_both = {{15, 0x09}, {25, 12}};
  p.open = [firmware](TGpnE& form, const radio::RETRANS_ADDR& r, const std::array<uint8_t, 256>& e) {
    form.EditRetransParams(r, std::span<const uint8_t>(e).subspan(15, 17), firmware >= 20);
  };
  return p;
}

// Electricity-meter settings, EPROM 35..53: a Mercury 203 read every 15
// minutes, meter 12345678 in the first slot. The operator sets the period
// to 30; behind his back a second meter is added, then a third.
RadioGuardRetransPlan RadioGuardRetransMetersPlan() {
  const auto meter = [](uint8_t slot, uint32_t address) {
    const uint8_t at = static_cast<uint8_t>(38 + 4 * slot);
    return std::vector<std::pair<uint8_t, uint8_t>>{{at, static_cast<uint8_t>(address >> 24)},
                                                    {static_cast<uint8_t>(at + 1), static_cast<uint8_t>(address >> 16)},
                                                    {static_cast<uint8_t>(at + 2), static_cast<uint8_t>(address >> 8)},
                                                    {static_cast<uint8_t>(at + 3), static_cast<uint8_t>(address)}};
  };
  RadioGuardRetransPlan p;
  p.firmware = 62;
  p.item = "Изменить настройки электросчётчиков";
  p.held = RadioGuardBytes(std::vector<std::pair<uint8_t, uint8_t>>{{35, 0}, {36, 15}, {37, 0}}, meter(0, 12345678));
  p.behind_first = meter(1, 0x01020304);
  p.behind_again = meter(2, 0x0A0B0C0D);
  p.edit = [](QDialog& d) { dynamic_cast<TFormMercRadioSet&>(d).EditPeriod->setText("30"); };
  p.edit_second = [](QDialog& d) { dynamic_cast<TFormMercRadioSet&>(d).AddSerial("16909060"); };
  p.after = {{36, 30}};
  p.after_both = RadioGuardBytes(std::vector<std::pair<uint8_t, uint8_t>>{{36, 30}}, meter(1, 16909060));
  p.open = [](TGpnE& form, const radio::RETRANS_ADDR& r, const std::array<uint8_t, 256>& e) {
    form.WriteMercurySettings(r, std::span<const uint8_t>(e).subspan(35, 19), true);
  };
  return p;
}

// "Записать настройки электросчётчиков" of the retransmitter's tile: the
// record kept in merc203.ini from an earlier read is shown in the dialog and
// written as the operator leaves it, every byte of it shown. Whatever the
// retransmitter holds then, nothing but that goes over 35..53.
void RadioGuardRetransKeptMetersRun(Case c) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  const RadioGuardRetransPlan plan = RadioGuardRetransMetersPlan();
  RadioGuardRetransAir air(plan);
  ASSERT_TRUE(air.ready);
  // What an earlier read of the retransmitter kept: its settings then.
  MercRadioRecord kept;
  {
    const std::array<uint8_t, 256> then = air.Eprom();
    std::copy_n(then.begin() + 35, kMercRadioRecordSize, kept.bytes);
  }
  const BLOCK_ID id{kRadioGuardRetransNumber, kRadioGuardRetransYear};
  ASSERT_TRUE(radio_frames::SaveMercuryRadioSettings(air.dir.path(), id, kept));
  TGpnE form(nullptr, kRadioGuardRetransTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(),
             air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  TFrameRtr* tile = RadioGuardRetransTile(form, air, plan.firmware);
  ASSERT_NE(tile, nullptr);
  QAction* item = RadioGuardRetransItem(tile->PopupMenu1, "Записать настройки электросчётчиков");
  ASSERT_NE(item, nullptr);
  // Another operator adds a meter to the retransmitter meanwhile.
  air.Change(plan.behind_first);
  const std::array<uint8_t, 256> held = air.Eprom();
  if (c == Case::kNeverAnswered) air.Silence(true);
  std::vector<MercRadioRecord> seen;
  foundation::SetModalRunner([&](QDialog& d) {
    auto& dialog = dynamic_cast<TFormMercRadioSet&>(d);
    plan.edit(dialog);
    const std::optional<MercRadioRecord> record = dialog.Record();
    EXPECT_TRUE(record.has_value());
    if (record) seen.push_back(*record);
    return static_cast<int>(QDialog::Accepted);
  });
  item->trigger();
  foundation::SetModalRunner(nullptr);
  ASSERT_EQ(seen.size(), 1u);
  // Every byte the write carries is one the dialog showed.
  std::vector<uint8_t> queued;
  for (const auto& t : form.tasks().Tasks())
    if (t->Type() == 'E') queued.assign(t->packet.begin() + 10, t->packet.begin() + 12 + t->packet[11]);
  std::vector<uint8_t> expected{35, static_cast<uint8_t>(kMercRadioRecordSize)};
  expected.insert(expected.end(), seen[0].bytes, seen[0].bytes + kMercRadioRecordSize);
  EXPECT_EQ(queued, expected);
  if (c == Case::kNeverAnswered) {
    EXPECT_EQ(air.WritesTaken(), 0);
    EXPECT_EQ(air.Eprom(), held);
    return;
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return air.WritesTaken() == 1 && RadioGuardRetransQuiet(form); }));
  std::array<uint8_t, 256> after = held;
  std::copy_n(seen[0].bytes, kMercRadioRecordSize, after.begin() + 35);
  EXPECT_EQ(air.Eprom(), after);
}

// ---- a battery meter's tile in the counters window ---------------------------

// The meter (its model as the plan says) in the TDV-E's air.
std::shared_ptr<sim::BatteryRadioDevice> RadioGuardMeter(uint8_t model) {
  auto meter = std::make_shared<sim::BatteryRadioDevice>(kRadioGuardMeterNumber, kRadioGuardMeterYear);
  meter->SetModel(model, 30);
  return meter;
}

radio::RF_TASK* RadioGuardTileRead(TGpnE& form) {
  for (const auto& t : form.tasks().Tasks())
    if (t->Type() == 'e' && t->Pending()) return t.get();
  return nullptr;
}

// The meter reports until the pending read of its block has used up its
// tries (it goes once after each report that finds the TDV-E free).
void RadioGuardTileReportUntilReadFails(TGpnE& form, RadioGuardTileAir& air) {
  for (int report = 0; report < 5 * static_cast<int>(radio::RadioTaskQueue::kMaxTries); ++report) {
    radio::RF_TASK* read = RadioGuardTileRead(form);
    if (!read) return;
    const uint32_t tries = read->tries;
    air.device->Report();
    testsupport::PumpEventsUntil([&] { return RadioGuardTileRead(form) != read || read->tries > tries; });
  }
  ADD_FAILURE() << "the read before the write never ended";
}

// The meter reports, as it does every period (or sends `message`), until
// `done`.
bool RadioGuardTileReportUntil(RadioGuardTileAir& air, const std::function<bool()>& done,
                               const std::function<void()>& message) {
  for (int report = 0; report < 30; ++report) {
    if (message)
      message();
    else
      air.device->Report();
    if (testsupport::PumpEventsUntil(done)) return true;
  }
  return false;
}

TFrameCnt* RadioGuardMeterTile(TGpnE& form, RadioGuardTileAir& air) {
  form.mCounters->trigger();
  QPointer<TCnts> window = Cnts;
  if (window.isNull()) return nullptr;
  // The meter's report makes its tile.
  air.device->Report();
  if (!testsupport::PumpEventsUntil([&] { return window && window->FindCounter(kRadioGuardMeter) != nullptr; }))
    return nullptr;
  return window->FindCounter(kRadioGuardMeter);
}

void RadioGuardTileRun(Case c, const RadioGuardTilePlan& plan) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadioGuardTileAir air(plan);
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kRadioGuardTileTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(),
             air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  form.PageControl1->setCurrentWidget(form.TabSheetPackets);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
  TFrameCnt* tile = RadioGuardMeterTile(form, air);
  ASSERT_NE(tile, nullptr);
  QAction* write_item = tile->CntMenu1->findChild<QAction*>(plan.write_item);
  ASSERT_NE(write_item, nullptr) << plan.write_item;
  QAction* read_item = plan.read_item ? tile->CntMenu1->findChild<QAction*>(plan.read_item) : nullptr;
  ASSERT_TRUE(!plan.read_item || read_item) << plan.read_item;
  testsupport::ScriptedDialogs dialogs;
  const std::array<uint8_t, 256> first = air.Eprom();
  const auto quiet = [&] {
    const auto& tasks = form.tasks().Tasks();
    return std::none_of(tasks.begin(), tasks.end(), [](const auto& t) { return t->Pending(); });
  };
  const auto writes_queued = [&] {
    const auto& tasks = form.tasks().Tasks();
    return std::count_if(tasks.begin(), tasks.end(), [](const auto& t) { return t->Type() == 'E'; });
  };

  if (c == Case::kTwoInARow) {
    // Two dialogs on what the tile knows, both before the meter reports
    // again: the second write keeps the first one's change.
    int runs = 0;
    foundation::SetModalRunner([&](QDialog& d) {
      (runs++ == 0 ? plan.edit : plan.edit_second)(d);
      return static_cast<int>(QDialog::Accepted);
    });
    write_item->trigger();
    write_item->trigger();
    foundation::SetModalRunner(nullptr);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(writes_queued(), 0) << "nothing is written before the meter is read again";
    ASSERT_TRUE(RadioGuardTileReportUntil(air, [&] { return air.WritesTaken() >= 2 && quiet(); }));
    EXPECT_EQ(air.Eprom(), RadioGuardWithBytes(first, plan.after_both));
    return;
  }

  int shown = 0;
  std::array<uint8_t, 256> held = first;
  RadioGuardEditWhileChanged(air, plan, shown, held);
  if (c == Case::kNeverAnswered) {
    // The meter reported once and answers nothing from now on: the dialog
    // shows what the tile knows, and nothing goes over the meter.
    air.Silence(true);
    write_item->trigger();
    ASSERT_EQ(shown, 1);
  } else {
    // Read into the dialog (or the dialog on the report just taken).
    if (read_item) {
      read_item->trigger();
      ASSERT_TRUE(RadioGuardTileReportUntil(air, [&] { return shown == 1; }));
    } else {
      write_item->trigger();
      ASSERT_EQ(shown, 1);
    }
  }
  dialogs.Expect("Не удалось прочитать настройки счетчика 21-300 перед записью.", IDOK);
  const std::array<uint8_t, 256> changed = air.Eprom();
  EXPECT_EQ(writes_queued(), 0) << "no write queued before the read just before it";
  RadioGuardTileReportUntilReadFails(form, air);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == 1; }));
  EXPECT_EQ(writes_queued(), 0);
  EXPECT_EQ(air.WritesTaken(), 0);
  EXPECT_EQ(air.Eprom(), changed);
  if (c == Case::kNeverAnswered) {
    foundation::SetModalRunner(nullptr);
    return;
  }
  // It answers again; the operator writes once more from what the tile
  // still shows, and the set-up is changed again meanwhile: the write
  // carries what the meter holds with the operator's change over it.
  air.Silence(false);
  write_item->trigger();
  ASSERT_EQ(shown, 2);
  ASSERT_TRUE(RadioGuardTileReportUntil(air, [&] { return air.WritesTaken() >= 1 && quiet(); }));
  foundation::SetModalRunner(nullptr);
  EXPECT_EQ(air.Eprom(), RadioGuardWithBytes(held, plan.after));
}

// The radio interface, EPROM 6..13, as the retransmitter's older radio:
// power step 4 and deviation 5 (0x53), divider 1568, bandwidth and gain
// 0x87. The operator sets the power to 6; behind his back the deviation
// goes to 7, then the divider to 1600 and the gain to 1.
RadioGuardTilePlan RadioGuardTileRadioPlan() {
  RadioGuardTilePlan p;
  p.model = 0;
  p.read_item = "mAskRadio";
  p.write_item = "pmSetupRadio";
  p.held = RadioGuardBytes(RadioGuardPair(6, 0x53), RadioGuardPair(8, 0x20), RadioGuardPair(10, 0x06),
                           RadioGuardPair(12, 0x87));
  p.behind_first = RadioGuardPair(6, 0x73);
  p.behind_again = RadioGuardBytes(RadioGuardPair(8, 0x40), RadioGuardPair(12, 0x97));
  p.edit = [](QDialog& d) { dynamic_cast<TRadioSetup&>(d).TrackBarPower->setValue(6); };
  p.edit_second = [](QDialog& d) { dynamic_cast<TRadioSetup&>(d).UpDownF->setValue(1700); };
  p.after = RadioGuardPair(6, 0x71);  // deviation 7 as held, power 6
  p.after_both = RadioGuardBytes(RadioGuardPair(6, 0x51), RadioGuardPair(8, 0xA4), RadioGuardPair(10, 0x06));
  return p;
}

// A record of time-out 4, attempts 2, period 1800 units (1 h), inputs
// 0x13, service period 24 at `at`. The operator sets 5 attempts; behind
// his back the time-out goes to 7, then the period to 900 units and the
// service period to 12.
RadioGuardTilePlan RadioGuardTileParamsPlan(uint8_t model, uint8_t at) {
  const auto b = [at](uint8_t offset, uint8_t value) {
    return std::vector<std::pair<uint8_t, uint8_t>>{{static_cast<uint8_t>(at + offset), value}};
  };
  RadioGuardTilePlan p;
  p.model = model;
  p.held = RadioGuardBytes(b(0, 4), b(1, 2), RadioGuardPair(static_cast<uint8_t>(at + 2), 0x08),
                           RadioGuardPair(static_cast<uint8_t>(at + 4), 0x07), b(6, 0x13), b(7, 24));
  p.behind_first = b(0, 7);
  p.behind_again = RadioGuardBytes(RadioGuardPair(static_cast<uint8_t>(at + 2), 0x84),
                                   RadioGuardPair(static_cast<uint8_t>(at + 4), 0x03), b(7, 12));
  p.edit = [](QDialog& d) { d.findChild<QSpinBox*>("UpDownAtt")->setValue(5); };
  p.edit_second = [](QDialog& d) { d.findChild<QSpinBox*>("UpDownService")->setValue(6); };
  p.after = b(1, 5);
  p.after_both = RadioGuardBytes(b(1, 5), b(7, 6));
  return p;
}

RadioGuardTilePlan RadioGuardTileTdvkPlan() {
  RadioGuardTilePlan p = RadioGuardTileParamsPlan(0, 25);
  p.write_item = "pmTdvkParams";
  return p;
}

// The meter holds values its dialog cannot show as they are: bandwidth
// code 0 (shown as 1) and a time-out of 30 (the box stops at 20). The
// operator changes something else; the odd value is never written over.
RadioGuardTilePlan RadioGuardTileRadioOddPlan() {
  RadioGuardTilePlan p = RadioGuardTileRadioPlan();
  const auto odd = RadioGuardPair(12, 0x07);
  p.held.insert(p.held.end(), odd.begin(), odd.end());
  return p;
}

RadioGuardTilePlan RadioGuardTileTdvkOddPlan() {
  RadioGuardTilePlan p = RadioGuardTileTdvkPlan();
  p.held.push_back({25, 30});
  return p;
}

RadioGuardTilePlan RadioGuardTileIrbasPlan() {
  RadioGuardTilePlan p = RadioGuardTileParamsPlan(4, 59);
  p.read_item = "pmReadIrbas";
  p.write_item = "pmWriteIrbas";
  return p;
}

// ---- a value typed into a meter tile's box -----------------------------------

// A 32-bit value as a parameter write carries it, low byte first.
std::vector<uint8_t> RadioGuardLe32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

int RadioGuardViewerReportRow(TGpnE& form);

// The counter readings queued, as their bytes 10..16.
std::vector<std::vector<uint8_t>> RadioGuardQueuedReadings(TGpnE& form) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& t : form.tasks().Tasks())
    if (t->Type() == 'C') out.emplace_back(t->packet.begin() + 10, t->packet.begin() + 17);
  return out;
}

std::vector<std::vector<uint8_t>> RadioGuardReadings(const std::vector<uint8_t>& reading) {
  if (reading.empty()) return {};
  return {reading};
}

// The MODBUS register writes queued: register and word.
RadioGuardRegisters RadioGuardQueuedRegisters(TGpnE& form) {
  RadioGuardRegisters out;
  for (const auto& t : form.tasks().Tasks()) {
    if (t->Type() != 'b' || t->packet[10] != 16) continue;
    const auto first = static_cast<uint16_t>(t->packet[11] | t->packet[12] << 8);
    for (uint8_t i = 0; i < t->packet[13]; ++i)
      out[static_cast<uint16_t>(first + i)] = static_cast<uint16_t>(t->packet[14 + 2 * i] | t->packet[15 + 2 * i] << 8);
  }
  return out;
}

// The parameter writes queued: parameter and value.
RadioGuardParams RadioGuardQueuedParams(TGpnE& form) {
  RadioGuardParams out;
  for (const auto& t : form.tasks().Tasks()) {
    if (t->Type() != 'P') continue;
    const uint8_t length = t->packet[0];
    out[t->packet[10]] = std::vector<uint8_t>(t->packet.begin() + 11, t->packet.begin() + length - 1);
  }
  return out;
}

// The EPROM bytes of the writes queued, as address and value.
std::vector<std::pair<uint8_t, uint8_t>> RadioGuardQueuedBytes(TGpnE& form) {
  std::vector<std::pair<uint8_t, uint8_t>> out;
  for (const auto& t : form.tasks().Tasks()) {
    if (t->Type() != 'E') continue;
    const uint8_t address = t->packet[10], count = t->packet[11];
    for (uint8_t i = 0; i < count; ++i) out.emplace_back(static_cast<uint8_t>(address + i), t->packet[12 + i]);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::pair<uint8_t, uint8_t>> RadioGuardSorted(std::vector<std::pair<uint8_t, uint8_t>> bytes) {
  std::sort(bytes.begin(), bytes.end());
  return bytes;
}

void RadioGuardTypedRun(Case c, const RadioGuardTypedPlan& plan) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadioGuardTilePlan tile_plan;
  tile_plan.model = plan.model;
  tile_plan.held = plan.held;
  RadioGuardTileAir air(tile_plan);
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kRadioGuardTileTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(),
             air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  form.PageControl1->setCurrentWidget(form.TabSheetPackets);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
  std::function<void()> act;
  if (plan.viewer_button) {
    air.device->Report();
    int row = 0;
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return (row = RadioGuardViewerReportRow(form)) > 0; }));
    emit form.StringGrid1->cellDoubleClicked(row, 0);
    auto* viewer = form.findChild<TFormViewPacket*>();
    ASSERT_NE(viewer, nullptr);
    auto* button = viewer->findChild<QPushButton*>(plan.viewer_button);
    ASSERT_NE(button, nullptr) << plan.viewer_button;
    ASSERT_TRUE(button->isVisibleTo(viewer)) << plan.viewer_button << " is offered for the report";
    act = [button] { button->click(); };
  } else if (plan.bench_item) {
    QAction* item = form.findChild<QAction*>(plan.bench_item);
    ASSERT_NE(item, nullptr) << plan.bench_item;
    air.device->Report();
    act = [item] { item->trigger(); };
  } else {
    TFrameCnt* tile = RadioGuardMeterTile(form, air);
    ASSERT_NE(tile, nullptr);
    QAction* item = tile->CntMenu1->findChild<QAction*>(plan.item);
    ASSERT_NE(item, nullptr) << plan.item;
    act = [item] { item->trigger(); };
  }
  testsupport::ScriptedDialogs dialogs;
  const auto type = [&](const std::vector<std::pair<std::string, std::string>>& typed) {
    const size_t before = dialogs.Shown().size();
    for (const auto& [box, text] : typed) dialogs.Expect("", IDOK, text);
    if (!plan.refusal.empty()) dialogs.Expect(plan.refusal, IDOK);
    if (plan.dialog) {
      foundation::SetModalRunner([&](QDialog& d) {
        plan.dialog(d);
        return static_cast<int>(QDialog::Accepted);
      });
    }
    act();
    foundation::SetModalRunner(nullptr);
    ASSERT_EQ(dialogs.Shown().size(), before + typed.size() + (plan.refusal.empty() ? 0 : 1));
    for (size_t i = 0; i < typed.size(); ++i)
      EXPECT_NE(dialogs.Shown()[before + i].caption.find(typed[i].first), std::string::npos)
          << dialogs.Shown()[before + i].caption;
  };
  const auto quiet = [&] { return RadioGuardRetransQuiet(form); };
  // The meter's message after which the write goes.
  const auto send_message = [&] {
    if (plan.after_calibration_message)
      air.device->CalibrationMessage();
    else
      air.device->Report();
  };
  if (c == Case::kNeverAnswered) {
    // The meter answers nothing after its report: what is queued for it is
    // what the operator typed, and nothing else.
    const std::array<uint8_t, 256> first = air.Eprom();
    air.Silence(true);
    type(plan.typed);
    EXPECT_EQ(RadioGuardQueuedBytes(form), RadioGuardSorted(plan.written));
    EXPECT_EQ(RadioGuardQueuedParams(form), plan.params_written);
    EXPECT_EQ(RadioGuardQueuedRegisters(form), plan.registers_written);
    EXPECT_EQ(RadioGuardQueuedReadings(form), RadioGuardReadings(plan.reading_written));
    send_message();
    EXPECT_TRUE(testsupport::NothingHappensWithin([&] { return air.WritesTaken() > 0; }, 1000));
    EXPECT_EQ(air.Eprom(), first);
    EXPECT_TRUE(air.device->Snapshot().params.empty());
    EXPECT_TRUE(air.device->Snapshot().registers.empty());
    EXPECT_TRUE(air.device->Snapshot().reading.empty());
    return;
  }
  // The meter's set-up is changed behind the window's back after its
  // report, and its next exchange fails: the write goes over what it holds
  // then with the typed bytes only.
  air.Change(plan.behind);
  for (const auto& [param, value] : plan.params_behind) air.device->SetParam(param, value);
  for (const auto& [at, word] : plan.registers_behind) air.device->SetRegister(at, word);
  if (!plan.reading_behind.empty()) air.device->SetReading(plan.reading_behind);
  const std::array<uint8_t, 256> held = air.Eprom();
  air.Silence(true);
  type(plan.typed);
  if (plan.written.empty() && plan.params_written.empty() && plan.registers_written.empty() &&
      plan.reading_written.empty()) {
    EXPECT_TRUE(RadioGuardQueuedBytes(form).empty());
    EXPECT_TRUE(RadioGuardQueuedParams(form).empty());
    EXPECT_TRUE(RadioGuardQueuedRegisters(form).empty());
    EXPECT_TRUE(RadioGuardQueuedReadings(form).empty());
    return;
  }
  std::array<uint8_t, 256> expected = RadioGuardWithBytes(held, plan.written);
  RadioGuardParams expected_params = plan.params_behind;
  for (const auto& [param, value] : plan.params_written) expected_params[param] = value;
  RadioGuardRegisters expected_registers = plan.registers_behind;
  for (const auto& [at, word] : plan.registers_written) expected_registers[at] = word;
  std::vector<uint8_t> expected_reading = plan.reading_written.empty() ? plan.reading_behind : plan.reading_written;
  if (c == Case::kTwoInARow) {
    type(plan.typed_again);
    expected = RadioGuardWithBytes(expected, plan.written_again);
    for (const auto& [param, value] : plan.params_written_again) expected_params[param] = value;
    for (const auto& [at, word] : plan.registers_written_again) expected_registers[at] = word;
    if (!plan.reading_written_again.empty()) expected_reading = plan.reading_written_again;
  }
  send_message();
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        const auto& tasks = form.tasks().Tasks();
        return std::any_of(tasks.begin(), tasks.end(),
                           [](const auto& t) { return std::string("EPbC").find(t->Type()) != std::string::npos && t->tries > 0; });
      }));
  // That try has left the TDV-E before the meter answers again.
  RadioGuardAllSent(form, *air.model);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(air.WritesTaken(), 0);
  air.Silence(false);
  // One box tells the write was done (two in a row share the tile's mark).
  const size_t boxes = dialogs.Shown().size();
  if (!plan.done.empty()) dialogs.Expect(plan.done, IDOK);
  const bool two_boxes = c == Case::kTwoInARow && !plan.done_again.empty();
  if (two_boxes) dialogs.Expect(plan.done_again, IDOK);
  ASSERT_TRUE(RadioGuardTileReportUntil(air, [&] { return quiet(); }, send_message));
  // The tile takes the answer after the task has ended.
  if (!plan.done.empty())
    EXPECT_TRUE(testsupport::PumpEventsUntil(
        [&] { return dialogs.Shown().size() > boxes + (two_boxes ? 1 : 0); }));
  const std::array<uint8_t, 256> now = air.Eprom();
  for (size_t a = 0; a < now.size(); ++a) EXPECT_EQ(now[a], expected[a]) << "EPROM[" << a << "]";
  EXPECT_EQ(air.device->Snapshot().params, expected_params);
  EXPECT_EQ(air.device->Snapshot().registers, expected_registers);
  EXPECT_EQ(air.device->Snapshot().reading, expected_reading);
}

// "Записать задержку ретрансляции": 400 ms, EPROM 33 in steps of 4 ms.
RadioGuardTypedPlan RadioGuardRetransPausePlan() {
  RadioGuardTypedPlan p;
  p.item = "pmRetransPause";
  p.typed = {{"паузe ретрансляции", "400"}};
  p.typed_again = {{"паузe ретрансляции", "1000"}};
  p.held = {{32, 0x5A}, {33, 25}, {34, 0xA5}};
  p.behind = {{32, 0x11}, {33, 50}, {34, 0x22}};
  p.written = {{33, 100}};
  p.written_again = {{33, 250}};
  return p;
}

// The server address block: the text, zeros to 50 bytes, the complement of
// the text's sum at 51.
std::vector<std::pair<uint8_t, uint8_t>> RadioGuardServerBlock(uint8_t base, const std::string& text) {
  std::vector<std::pair<uint8_t, uint8_t>> out;
  uint8_t sum = 0;
  for (uint8_t i = 0; i < 52; ++i) {
    const uint8_t b = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    if (i < 50) sum = static_cast<uint8_t>(sum + b);
    out.emplace_back(static_cast<uint8_t>(base + i), i == 51 ? static_cast<uint8_t>(~sum) : b);
  }
  return out;
}

// "Записать адрес IP сервера (только Ирбас-ЭТ)" of a meter of firmware 30
// (the block at 128): the meter's own address is never read in this visit.
RadioGuardTypedPlan RadioGuardServerAddressPlan() {
  RadioGuardTypedPlan p;
  p.item = "pmIrbasIP";
  p.typed = {kRadioGuardAccess, {"Введите IP адрес сервера", "10.1.2.3:5000"}};
  p.typed_again = {{"Введите IP адрес сервера", "m.example.ru:4001"}};
  p.held = RadioGuardServerBlock(128, "192.168.0.1:4001");
  p.behind = RadioGuardBytes(RadioGuardServerBlock(128, "172.16.0.9:7000"),
                             std::vector<std::pair<uint8_t, uint8_t>>{{127, 0x3C}, {180, 0xC3}});
  p.written = RadioGuardServerBlock(128, "10.1.2.3:5000");
  p.written_again = RadioGuardServerBlock(128, "m.example.ru:4001");
  // Each write is read back and told.
  p.done = "Адрес сервера записан: 10.1.2.3:5000";
  p.done_again = "Адрес сервера записан: m.example.ru:4001";
  return p;
}

// "Записать количество выдаваемых суточных срезов..." of a LOBUS meter: 20,
// with its complement at 67..68.
RadioGuardTypedPlan RadioGuardLobusArchiveCountPlan() {
  RadioGuardTypedPlan p;
  p.item = "pmArchMax";
  p.typed = {{"Введите количество записей", "20"}};
  p.typed_again = {{"Введите количество записей", "7"}};
  p.held = RadioGuardPair(67, 12);
  p.behind = RadioGuardBytes(RadioGuardPair(67, 30), std::vector<std::pair<uint8_t, uint8_t>>{{69, 0x44}});
  p.written = RadioGuardPair(67, 20);
  p.written_again = RadioGuardPair(67, 7);
  return p;
}

// "Изменить номер счетчика..." of a TDV-K: 21-301 typed into the number
// dialog, its record at 2..5 (number, year, 0).
RadioGuardTypedPlan RadioGuardChangeNumberPlan() {
  RadioGuardTypedPlan p;
  p.item = "pmChangeNum";
  p.dialog = [](QDialog& d) {
    auto& ask = dynamic_cast<TAskId&>(d);
    ask.EditYear->setText("21");
    ask.EditNum->setText("301");
  };
  p.held = {{1, 0x5A}, {2, 0x2C}, {3, 0x01}, {4, 21}, {5, 0}, {6, 0xA5}};
  p.behind = {{1, 0x11}, {5, 0x77}, {6, 0x22}};
  p.written = {{2, 0x2D}, {3, 0x01}, {4, 21}, {5, 0}};
  return p;
}

// "Изменить номер счетчика..." of an Irbas-UV: 21-301 typed into the
// number dialog, its record three times at 36..50 (number, year, 0, check).
RadioGuardTypedPlan RadioGuardIrbasNumberPlan() {
  const auto record = [](uint8_t lo, uint8_t hi, uint8_t year) {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (uint8_t copy = 0; copy < 3; ++copy) {
      const auto at = static_cast<uint8_t>(36 + 5 * copy);
      const uint8_t bytes[5] = {lo, hi, year, 0, static_cast<uint8_t>(0x100 - ((lo + hi + year) & 0xFF))};
      for (uint8_t i = 0; i < 5; ++i) out.emplace_back(static_cast<uint8_t>(at + i), bytes[i]);
    }
    return out;
  };
  RadioGuardTypedPlan p;
  p.model = 4;
  p.item = "pmChangeNum";
  p.dialog = [](QDialog& d) {
    auto& ask = dynamic_cast<TAskId&>(d);
    ask.EditYear->setText("21");
    ask.EditNum->setText("301");
  };
  p.held = RadioGuardBytes(record(0x2C, 0x01, 21), std::vector<std::pair<uint8_t, uint8_t>>{{35, 0x5A}, {51, 0xA5}});
  p.behind = {{35, 0x11}, {40, 0x77}, {51, 0x22}};
  p.written = record(0x2D, 0x01, 21);
  return p;
}

// "Ирбас-УВ (ЭТ): Записать коррекцию по давлению": 798 mm Hg with no excess
// pressure typed into the dialog, +5 % (code 76) with its complement at
// 67..68.
RadioGuardTypedPlan RadioGuardPressureCorrectionPlan() {
  RadioGuardTypedPlan p;
  p.item = "pmWritePKorr";
  p.typed = {kRadioGuardAccess};
  p.dialog = [](QDialog& d) {
    auto& pressure = dynamic_cast<TFormIrbasP&>(d);
    pressure.ComboBoxBarometric->setCurrentIndex(0);
    pressure.ComboBoxIzb->setCurrentIndex(0);
    pressure.EditPIzb->setText("0");
    pressure.EditPBarometric->setText("798,0");
    pressure.EditPBarometricChange();
  };
  p.held = RadioGuardBytes(RadioGuardPair(67, 10), std::vector<std::pair<uint8_t, uint8_t>>{{66, 0x5A}, {69, 0xA5}});
  p.behind = RadioGuardBytes(RadioGuardPair(67, 20), std::vector<std::pair<uint8_t, uint8_t>>{{66, 0x11}, {69, 0x22}});
  p.written = RadioGuardPair(67, 76);
  return p;
}

// "Ирбас-УВ (ЭТ): Записать время наработки": 5000 hours typed (the box
// shows what the meter's last report gave), parameter 0.
RadioGuardTypedPlan RadioGuardWorkHoursPlan() {
  RadioGuardTypedPlan p;
  p.item = "pmWriteHourCnt";
  p.typed = {kRadioGuardAccess, {"счетчика наработки", "5000"}};
  p.typed_again = {{"счетчика наработки", "5100"}};
  p.held = {{25, 4}, {26, 2}};
  p.params_behind = {{0, RadioGuardLe32(7000)}, {1, RadioGuardLe32(40)}};
  p.params_written = {{0, RadioGuardLe32(5000)}};
  p.params_written_again = {{0, RadioGuardLe32(5100)}};
  return p;
}

// "Ирбас-УВ (ЭТ): Записать счетчик саботажа": 12 hours, parameter 1.
RadioGuardTypedPlan RadioGuardSabotageHoursPlan() {
  RadioGuardTypedPlan p;
  p.item = "pmSabotageCnt";
  p.typed = {kRadioGuardAccess, {"счетчика саботажа", "12"}};
  p.typed_again = {{"счетчика саботажа", "0"}};
  p.held = {{25, 4}, {26, 2}};
  p.params_behind = {{0, RadioGuardLe32(7000)}, {1, RadioGuardLe32(40)}};
  p.params_written = {{1, RadioGuardLe32(12)}};
  p.params_written_again = {{1, RadioGuardLe32(0)}};
  return p;
}

// "Ирбас-УВ (ЭТ): Записать объём коррекции": 250 litres, parameter 3.
RadioGuardTypedPlan RadioGuardCorrectionVolumePlan() {
  RadioGuardTypedPlan p;
  p.item = "pmWriteCorrCounter";
  p.typed = {kRadioGuardAccess, {"объёма коррекции", "250"}};
  p.typed_again = {{"объёма коррекции", "4294967295"}};
  p.held = {{25, 4}, {26, 2}};
  p.params_behind = {{3, RadioGuardLe32(90)}, {1, RadioGuardLe32(40)}};
  p.params_written = {{3, RadioGuardLe32(250)}};
  p.params_written_again = {{3, RadioGuardLe32(4294967295u)}};
  return p;
}

// "Ирбас-УВ (ЭТ): Вывести сообщение на экране": the text typed, its first
// eight bytes as parameter 255.
RadioGuardTypedPlan RadioGuardScreenMessagePlan() {
  RadioGuardTypedPlan p;
  p.item = "pmScrnMessage";
  p.typed = {{"текст сообщения", "KV-105 OTKR"}};
  p.typed_again = {{"текст сообщения", "12"}};
  p.held = {{25, 4}, {26, 2}};
  p.params_behind = {{255, {'1', '2', '3', '4', '5', '6', '7', '8'}}};
  p.params_written = {{255, {'K', 'V', '-', '1', '0', '5', ' ', 'O'}}};
  p.params_written_again = {{255, {'1', '2', 0, 0, 0, 0, 0, 0}}};
  return p;
}

// "ТДВ-К: Запись значения в счетчик": the second counter, a reading of
// 12345 at 10 a pulse (1234 pulses), parameter 4.
RadioGuardTypedPlan RadioGuardTdvkCounterPlan() {
  RadioGuardTypedPlan p;
  p.item = "pmToCnt";
  p.typed = {kRadioGuardAccess};
  p.dialog = [](QDialog& d) {
    auto& write = dynamic_cast<radio_bench_ui::TFWrCnt&>(d);
    write.ComboBoxCntNum->setCurrentIndex(1);
    write.EditVes->setText("10");
    write.EditUnits->setText("12345");
  };
  p.held = {{25, 4}, {26, 2}};
  p.params_behind = {{3, RadioGuardLe32(500)}, {4, RadioGuardLe32(600)}, {5, RadioGuardLe32(700)}};
  p.params_written = {{4, RadioGuardLe32(1234)}};
  return p;
}

// "Ирбас-УВ (ЭТ): Записать в счетчик": 12345.25 litres typed (12345, the
// hundredths code 120 for 5, 2 tenths, 3) over 99.9 set meanwhile.
RadioGuardTypedPlan RadioGuardGasReadingPlan() {
  RadioGuardTypedPlan p;
  p.item = "pmToMainCnt";
  p.typed = {kRadioGuardAccess, {"счетчика газа", "12345.25"}};
  p.typed_again = {{"счетчика газа", "7,5"}};
  p.held = {{25, 4}, {26, 2}};
  p.reading_behind = {99, 0, 0, 0, 0, 9, 3};
  p.reading_written = {0x39, 0x30, 0, 0, 120, 2, 3};
  p.reading_written_again = {7, 0, 0, 0, 0, 5, 3};
  p.after_calibration_message = true;
  return p;
}

// A LOBUS meter's registers as another operator left them: pressure
// 99000 Pa at 8..9, compressibility 0.9500 at 10, gas day 10:00 at
// 21..22, substitute flow 70000 l/h at 23..24, the lock 11..12 and the
// password 13..14, one indicator word at 110; and registers next to them.
RadioGuardRegisters RadioGuardLobusBehind() {
  return {{7, 0x1111},  {8, 0x82B8},  {9, 0x0001},  {10, 9500}, {11, 0x2222}, {12, 0x3333}, {13, 0x4444},
          {14, 0x5555}, {15, 0x0777}, {20, 0x0999}, {21, 10},   {22, 0},      {23, 0x1170}, {24, 0x0001},
          {25, 0x0AAA}, {110, 0x3F3F}, {119, 0x0BBB}};
}

// A LOBUS register write from its tile's menu: the item, the box with what
// is typed (again for two in a row), the registers and words it carries
// and the box that tells it was done.
RadioGuardTypedPlan RadioGuardLobusPlan(const char* item, const char* box, const char* typed, const char* typed_again,
                                        RadioGuardRegisters written, RadioGuardRegisters written_again,
                                        const char* done) {
  RadioGuardTypedPlan p;
  p.item = item;
  p.typed = {{box, typed}};
  p.typed_again = {{box, typed_again}};
  p.held = {{25, 4}, {26, 2}};
  p.registers_behind = RadioGuardLobusBehind();
  p.registers_written = std::move(written);
  p.registers_written_again = std::move(written_again);
  p.done = done;
  return p;
}

// "Изменить серийный номер" of the packet viewer on a TDV-K's service
// report: the number dialog as for the tile.
RadioGuardTypedPlan RadioGuardViewerTdvkNumberPlan() {
  RadioGuardTypedPlan p = RadioGuardChangeNumberPlan();
  p.item = "";
  p.viewer_button = "BitBtnSerNumTdvK";
  return p;
}

// "Меркурий-230: Установить пароль доступа": six bytes typed (the box is
// prefilled with what the tile holds) at 186..191.
RadioGuardTypedPlan RadioGuardMercPasswordPlan() {
  RadioGuardTypedPlan p;
  p.item = "pmMerc230SetPass";
  p.typed = {{"Введите пароль 1-го уровня", "x01 x02 x03 x04 x05 x06"}};
  p.typed_again = {{"Введите пароль 1-го уровня", "111111"}};
  p.held = {{185, 0x5A}, {186, 5}, {187, 9}, {188, 3}, {189, 7}, {190, 1}, {191, 4}, {192, 0xA5}};
  p.behind = {{185, 0x11}, {188, 0x33}, {192, 0x22}};
  p.written = {{186, 1}, {187, 2}, {188, 3}, {189, 4}, {190, 5}, {191, 6}};
  p.written_again = {{186, '1'}, {187, '1'}, {188, '1'}, {189, '1'}, {190, '1'}, {191, '1'}};
  return p;
}

// The same with fewer than six bytes typed: the rest would be bytes the
// operator did not type (what the tile held, a zero); it is refused.
RadioGuardTypedPlan RadioGuardMercPasswordShortPlan() {
  RadioGuardTypedPlan p = RadioGuardMercPasswordPlan();
  p.typed = {{"Введите пароль 1-го уровня", "x01 x02 x03"}};
  p.refusal = "Ошибочные данные в заданном пароле...";
  p.written.clear();
  return p;
}

// ---- a service packet opened from the workbench's packet list -----------------

// The row of the packet list that holds the meter's report.
int RadioGuardViewerReportRow(TGpnE& form) {
  for (int row = 1; row < radio::RadioReceivePath::kRows; ++row) {
    const BUFFER_PACKET& p = form.receive_path().row(row).packet;
    const std::span<const uint8_t> a = p.Area();
    if (p.Length() >= 18 && p.Type() == 'S' && (a[2] | a[3] << 8) == kRadioGuardMeterNumber &&
        a[4] == kRadioGuardMeterYear) {
      return row;
    }
  }
  return 0;
}

int RadioGuardViewerWritesQueued(TGpnE& form) {
  const auto& tasks = form.tasks().Tasks();
  return static_cast<int>(std::count_if(tasks.begin(), tasks.end(), [](const auto& t) { return t->Type() == 'E'; }));
}

// "Измененить параметры" of the packet viewer, opened by a double click on
// the meter's report in the packet list: the parameter dialog shows what
// the report carried; the write goes after the meter's next report.
void RadioGuardViewerRun(Case c, const RadioGuardTilePlan& plan) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadioGuardTileAir air(plan);
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kRadioGuardTileTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(),
             air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  form.PageControl1->setCurrentWidget(form.TabSheetPackets);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
  air.device->Report();
  int row = 0;
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return (row = RadioGuardViewerReportRow(form)) > 0; }));
  emit form.StringGrid1->cellDoubleClicked(row, 0);
  auto* viewer = form.findChild<TFormViewPacket*>();
  ASSERT_NE(viewer, nullptr);
  auto* button = viewer->findChild<QPushButton*>("BitBtnAddTask");
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->text().toStdString(), "Измененить параметры");
  testsupport::ScriptedDialogs dialogs;
  const std::array<uint8_t, 256> first = air.Eprom();
  const auto quiet = [&] { return RadioGuardRetransQuiet(form); };

  if (c == Case::kTwoInARow) {
    // Two dialogs on the same report, both before the meter reports again:
    // the second write keeps the first one's change.
    int runs = 0;
    foundation::SetModalRunner([&](QDialog& d) {
      (runs++ == 0 ? plan.edit : plan.edit_second)(d);
      return static_cast<int>(QDialog::Accepted);
    });
    button->click();
    button->click();
    foundation::SetModalRunner(nullptr);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(RadioGuardViewerWritesQueued(form), 0) << "nothing is written before the meter is read again";
    ASSERT_TRUE(RadioGuardTileReportUntil(air, [&] { return air.WritesTaken() >= 2 && quiet(); }));
    EXPECT_EQ(air.Eprom(), RadioGuardWithBytes(first, plan.after_both));
    return;
  }

  int shown = 0;
  std::array<uint8_t, 256> held = first;
  RadioGuardEditWhileChanged(air, plan, shown, held);
  // The meter answers nothing from now on (never answered: nothing was
  // read of it in this visit, the dialog shows the report).
  if (c == Case::kNeverAnswered) air.Silence(true);
  button->click();
  ASSERT_EQ(shown, 1);
  dialogs.Expect("Не удалось прочитать настройки счетчика 21-300 перед записью.", IDOK);
  const std::array<uint8_t, 256> changed = air.Eprom();
  EXPECT_EQ(RadioGuardViewerWritesQueued(form), 0) << "no write queued before the read just before it";
  RadioGuardTileReportUntilReadFails(form, air);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == 1; }));
  EXPECT_EQ(RadioGuardViewerWritesQueued(form), 0);
  EXPECT_EQ(air.WritesTaken(), 0);
  EXPECT_EQ(air.Eprom(), changed);
  if (c == Case::kNeverAnswered) {
    foundation::SetModalRunner(nullptr);
    return;
  }
  // It answers again; the operator writes once more from the same report,
  // and the set-up is changed again meanwhile: the write carries what the
  // meter holds with the operator's change over it.
  air.Silence(false);
  button->click();
  ASSERT_EQ(shown, 2);
  ASSERT_TRUE(RadioGuardTileReportUntil(air, [&] { return air.WritesTaken() >= 1 && quiet(); }));
  foundation::SetModalRunner(nullptr);
  EXPECT_EQ(air.Eprom(), RadioGuardWithBytes(held, plan.after));
}

// ---- the retransmitter's number ----------------------------------------------

// "Изменить серийный номер" of the retransmitter's tile: 20-6 typed into
// the number dialog, its record at 2..5 (number, year, check) written
// through it. Nothing else of its EPROM goes.
void RadioGuardRetransNumberRun(Case c) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadioGuardRetransPlan plan;
  plan.held = {{1, 0x5A}, {2, 5}, {3, 0}, {4, 20}, {5, static_cast<uint8_t>(~25)}, {6, 0x53}};
  RadioGuardRetransAir air(plan);
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kRadioGuardRetransTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(),
             air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  TFrameRtr* tile = RadioGuardRetransTile(form, air, plan.firmware);
  ASSERT_NE(tile, nullptr);
  QAction* item = RadioGuardRetransItem(tile->PopupMenu1, "Изменить серийный номер");
  ASSERT_NE(item, nullptr);
  // Changed behind the window's back; the retransmitter then answers
  // nothing.
  air.Change({{1, 0x11}, {6, 0x73}, {7, 0x22}});
  const std::array<uint8_t, 256> held = air.Eprom();
  air.Silence(true);
  int shown = 0;
  foundation::SetModalRunner([&](QDialog& d) {
    auto& ask = dynamic_cast<TAskId&>(d);
    ++shown;
    ask.EditYear->setText("20");
    ask.EditNum->setText("6");
    return static_cast<int>(QDialog::Accepted);
  });
  item->trigger();
  foundation::SetModalRunner(nullptr);
  ASSERT_EQ(shown, 1);
  const std::vector<std::pair<uint8_t, uint8_t>> record{{2, 6}, {3, 0}, {4, 20}, {5, static_cast<uint8_t>(~26)}};
  EXPECT_EQ(RadioGuardQueuedBytes(form), record) << "what the operator typed, and nothing else";
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        const auto& tasks = form.tasks().Tasks();
        return std::any_of(tasks.begin(), tasks.end(), [](const auto& t) { return t->Type() == 'E' && t->tries > 0; });
      }));
  RadioGuardAllSent(form, *air.model);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(air.WritesTaken(), 0);
  if (c == Case::kNeverAnswered) {
    EXPECT_EQ(air.Eprom(), held);
    return;
  }
  // It answers again: the record goes over what it holds then.
  air.Silence(false);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return air.WritesTaken() >= 1 && RadioGuardRetransQuiet(form); }));
  EXPECT_EQ(air.Eprom(), RadioGuardWithBytes(held, record));
}

// ---- a key fob's tile in the workbench's key-fob window ----------------------

constexpr uint32_t kRadioGuardFob = 300;

// One write of the key-fob tile: its menu item and the box's prompt (or
// the calibration line of an axis double-clicked on the panel the
// calibration read fills), what the operator types, what the fob holds at
// first, what is changed behind the window's back, and the EPROM bytes the
// write carries.
struct RadioGuardFobPlan {
  const char* item = "";
  // Instead of the tile's item: the button of the packet viewer opened on
  // the fob's message in the packet list.
  const char* viewer_button = nullptr;
  char axis = 0;
  std::string prompt, typed;
  std::vector<std::pair<uint8_t, uint8_t>> held, behind, written;
};

using RadioGuardFobAir = RadioGuardAir<sim::KeyFobRadioDevice>;

int RadioGuardFobWrites(RadioGuardFobAir& air) { return air.device->Snapshot().writes; }

// The row of the packet list that holds a message of the fob.
int RadioGuardViewerFobRow(TGpnE& form) {
  for (int row = 1; row < radio::RadioReceivePath::kRows; ++row) {
    const BUFFER_PACKET& p = form.receive_path().row(row).packet;
    const std::span<const uint8_t> a = p.Area();
    if (p.Length() >= 9 && p.Type() >= '8' && p.Type() <= ';' &&
        (a[2] | a[3] << 8 | a[4] << 16 | static_cast<uint32_t>(a[5]) << 24) == kRadioGuardFob) {
      return row;
    }
  }
  return 0;
}

// The fob sends with both buttons pressed (its commands go then) until
// `done`.
bool RadioGuardFobPressUntil(RadioGuardFobAir& air, const std::function<bool()>& done) {
  for (int press = 0; press < 30; ++press) {
    air.device->Press(3);
    if (testsupport::PumpEventsUntil(done)) return true;
  }
  return false;
}

void RadioGuardFobRun(Case c, const RadioGuardFobPlan& plan) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadioGuardFobAir air(kRadioGuardTileTdve, std::make_shared<sim::KeyFobRadioDevice>(kRadioGuardFob, true), plan.held);
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kRadioGuardTileTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(),
             air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  form.mBrelok->trigger();
  QPointer<TBreloks> window = Breloks;
  ASSERT_FALSE(window.isNull());
  air.device->Press(0);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->FindFob(kRadioGuardFob) != nullptr; }));
  TFrameBrelok* tile = window->FindFob(kRadioGuardFob);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
  testsupport::ScriptedDialogs dialogs;
  const auto quiet = [&] { return RadioGuardRetransQuiet(form); };
  const std::array<uint8_t, 256> first = air.Eprom();
  if (plan.axis) {
    // The calibration is read onto the panel (in this visit: never, when
    // the fob does not answer).
    if (c == Case::kNeverAnswered) air.Silence(true);
    tile->pmReadKalibr->trigger();
    if (c == Case::kNeverAnswered) {
      // The fob sends with both buttons a few times; the read goes each
      // time and is not answered.
      int tried = 0;
      for (int press = 0; press < 3; ++press) {
        radio::RF_TASK* read = RadioGuardTileRead(form);
        if (!read) break;
        const uint32_t before = read->tries;
        air.device->Press(3);
        if (testsupport::PumpEventsUntil([&] { return RadioGuardTileRead(form) != read || read->tries > before; }))
          ++tried;
      }
      EXPECT_GT(tried, 0) << "the calibration read went";
      RadioGuardAllSent(form, *air.model);
      EXPECT_TRUE(tile->Panel1->isHidden());
      EXPECT_EQ(tile->ListBox1->count(), 0) << "no calibration number shown that was not read";
      EXPECT_TRUE(RadioGuardQueuedBytes(form).empty());
      EXPECT_EQ(RadioGuardFobWrites(air), 0);
      EXPECT_EQ(air.Eprom(), first);
      return;
    }
    ASSERT_TRUE(RadioGuardFobPressUntil(air, [&] { return !tile->Panel1->isHidden() && quiet(); }));
  }
  if (c == Case::kNeverAnswered) air.Silence(true);
  // Changed behind the window's back; the fob then answers nothing.
  air.Change(plan.behind);
  const std::array<uint8_t, 256> held = air.Eprom();
  air.Silence(true);
  if (plan.axis) {
    int row = -1;
    for (int i = 0; i < tile->ListBox1->count(); ++i)
      if (tile->ListBox1->item(i)->text().toStdString().rfind(std::string(1, plan.axis) + "=", 0) == 0) row = i;
    ASSERT_GE(row, 0) << plan.axis;
    dialogs.Expect("Введите калибровочное число", IDOK, plan.typed);
    tile->ListBox1DblClick(row);
  } else if (plan.viewer_button) {
    form.PageControl1->setCurrentWidget(form.TabSheetPackets);
    int row = 0;
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return (row = RadioGuardViewerFobRow(form)) > 0; }));
    emit form.StringGrid1->cellDoubleClicked(row, 0);
    auto* viewer = form.findChild<TFormViewPacket*>();
    ASSERT_NE(viewer, nullptr);
    auto* button = viewer->findChild<QPushButton*>(plan.viewer_button);
    ASSERT_NE(button, nullptr) << plan.viewer_button;
    ASSERT_TRUE(button->isVisibleTo(viewer)) << plan.viewer_button << " is offered for the fob's message";
    dialogs.Expect(plan.prompt, IDOK, plan.typed);
    button->click();
  } else {
    QAction* item = tile->findChild<QAction*>(plan.item);
    ASSERT_NE(item, nullptr) << plan.item;
    dialogs.Expect(plan.prompt, IDOK, plan.typed);
    item->trigger();
  }
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(RadioGuardQueuedBytes(form), RadioGuardSorted(plan.written)) << "what the operator typed, and nothing else";
  air.device->Press(3);
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        const auto& tasks = form.tasks().Tasks();
        return std::any_of(tasks.begin(), tasks.end(), [](const auto& t) { return t->Type() == 'E' && t->tries > 0; });
      }));
  RadioGuardAllSent(form, *air.model);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(RadioGuardFobWrites(air), 0);
  if (c == Case::kNeverAnswered) {
    EXPECT_EQ(air.Eprom(), held);
    return;
  }
  // It answers again: the write goes over what it holds then.
  air.Silence(false);
  ASSERT_TRUE(RadioGuardFobPressUntil(air, [&] { return RadioGuardFobWrites(air) >= 1 && quiet(); }));
  EXPECT_EQ(air.Eprom(), RadioGuardWithBytes(held, plan.written));
}

// Calibrated at X 10, Y -5, Z 64 (EPROM 17 = 90, 18..23), period 5.
std::vector<std::pair<uint8_t, uint8_t>> RadioGuardFobHeld() {
  return {{5, 5}, {17, 90}, {18, 10}, {19, 0}, {20, 0xFB}, {21, 0xFF}, {22, 64}, {23, 0}};
}

// Behind the window's back: period 9, calibrated again at X 12, Y 3.
std::vector<std::pair<uint8_t, uint8_t>> RadioGuardFobBehind() {
  return {{5, 9}, {18, 12}, {19, 0}, {20, 3}, {21, 0}, {30, 0x3C}};
}

RadioGuardFobPlan RadioGuardFobNumberPlan() {
  RadioGuardFobPlan p;
  p.item = "pmNumber";
  p.prompt = "Введите новый номер брелка";
  p.typed = "70000";
  p.held = RadioGuardFobHeld();
  p.behind = RadioGuardFobBehind();
  p.written = {{1, 0x70}, {2, 0x11}, {3, 0x01}, {4, 0}};
  return p;
}

RadioGuardFobPlan RadioGuardFobPeriodPlan() {
  RadioGuardFobPlan p;
  p.item = "pmPeriod";
  p.prompt = "Введите период в секундах 0..254";
  p.typed = "30";
  p.held = RadioGuardFobHeld();
  p.behind = RadioGuardFobBehind();
  p.written = {{5, 30}};
  return p;
}

// The packet viewer's buttons on the fob's message: its number, its
// message period (1..254) and sleeping allowed (EPROM 7: 255).
RadioGuardFobPlan RadioGuardViewerFobNumberPlan() {
  RadioGuardFobPlan p = RadioGuardFobNumberPlan();
  p.viewer_button = "BitBtnBrelokNum";
  p.prompt = "Введите номер брелка";
  return p;
}

RadioGuardFobPlan RadioGuardViewerFobPeriodPlan() {
  RadioGuardFobPlan p = RadioGuardFobPeriodPlan();
  p.viewer_button = "BitBtnBrelokTime";
  p.prompt = "Введите период сообщения в секундах (1..254)";
  return p;
}

RadioGuardFobPlan RadioGuardViewerFobSleepPlan() {
  RadioGuardFobPlan p;
  p.viewer_button = "BitBtnBSon";
  p.prompt = "1-Разрешить 0-запретить";
  p.typed = "1";
  p.held = RadioGuardFobHeld();
  p.held.push_back({7, 0});
  p.behind = RadioGuardFobBehind();
  p.behind.push_back({6, 0x77});
  p.written = {{7, 255}};
  return p;
}

// The Y line double-clicked, -300 typed.
RadioGuardFobPlan RadioGuardFobCalibrationPlan() {
  RadioGuardFobPlan p;
  p.axis = 'Y';
  p.typed = "-300";
  p.held = RadioGuardFobHeld();
  p.behind = RadioGuardFobBehind();
  p.written = {{20, 0xD4}, {21, 0xFE}};
  return p;
}

}  // namespace radio_guard

using namespace radio_guard;

WRITE_GUARD_FAMILY(radio) {
  using writeguard::kAllCases;
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"gpnr_period", "Настройка ТДВ-К", "Период (часы)", "'W' per byte, EPROM 27..30", kBothCases,
          [](Case c) {
            RadioGuardGpnRSetup(c, [](TGpnRSet& s) { s.EditHours->setText("5"); }, {27, 28, 29, 30});
          }},
      Row{"gpnr_sends", "Настройка ТДВ-К", "Количество посылок", "'W' EPROM 26", kBothCases,
          [](Case c) {
            RadioGuardGpnRSetup(c, [](TGpnRSet& s) { s.UpDownSends->setValue(4); }, {26});
          }},
      Row{"gpnr_input", "Настройка ТДВ-К", "Вход 1", "'W' EPROM 31 (inputs in bits 0..3)", kBothCases,
          [](Case c) {
            RadioGuardGpnRSetup(c, [](TGpnRSet& s) { s.CheckBoxInputs[0]->setChecked(!s.CheckBoxInputs[0]->isChecked()); },
                                {31});
          }},
      Row{"gpnr_frequency", "Настройка ТДВ-К", "Частота", "'W' per byte, EPROM 8..11", kBothCases,
          [](Case c) {
            RadioGuardGpnRSetup(c, [](TGpnRSet& s) { s.UpDownF->setValue(s.UpDownF->value() + 7); }, {8, 9, 10, 11});
          }},
      Row{"tdve_setup", "Настройка ТДВ-Э", "Записать", "100/101 per byte of EPROM 32..49, 47, 39", kBothCases,
          &RadioGuardTdveSetup},
      Row{"tdve_threshold", "Настройка порога блока ТДВ-Э", "Записать", "245 with the item, then 255", kBothCases,
          &RadioGuardTdveThreshold},
      Row{"fnvpk_power", "Настройка ФНВ-ПК-RF", "Мощность, Записать", "100/101 EPROM 0xED (register 0x6D)",
          kBothCases, &RadioGuardFnvPkPower},
      Row{"retrans_radio", "Настройка приемопередатчика ретр.", "Изменить настройки радиоинтерфейса: Записать",
          "'E' through the retransmitter, EPROM 6..14", kAllCases,
          [](Case c) { RadioGuardRetransRun(c, RadioGuardRetransRadioPlan()); }},
      Row{"retrans_radio105", "Настройка приемопередатчика  TRC105", "Изменить настройки радиоинтерфейса: Записать",
          "'E' through the retransmitter, EPROM 36..49", kAllCases,
          [](Case c) { RadioGuardRetransRun(c, RadioGuardRetransTrc105Plan()); }},
      Row{"retrans_params", "Настройка ретранслятора ", "Изменить настройки: Записать",
          "'E' through the retransmitter, EPROM 15..25 (read as 15..31)", kAllCases,
          [](Case c) { RadioGuardRetransRun(c, RadioGuardRetransParamsPlan(10)); }},
      Row{"retrans_params_two_reads", "Настройка ретранслятора ", "Изменить настройки: Записать",
          "'E' through the retransmitter, EPROM 15..25 (read as 15..24, 25..31)", kAllCases,
          [](Case c) { RadioGuardRetransRun(c, RadioGuardRetransParamsPlan(62)); }},
      Row{"retrans_meters", "Настройка чтения электросчётчиков", "Изменить настройки электросчётчиков: OK",
          "'E' through the retransmitter, EPROM 35..53", kAllCases,
          [](Case c) { RadioGuardRetransRun(c, RadioGuardRetransMetersPlan()); }},
      Row{"retrans_meters_kept", "Настройка чтения электросчётчиков",
          "Записать настройки электросчётчиков: OK (сохранённые настройки)",
          "'E' through the retransmitter, EPROM 35..53", kBothCases, &RadioGuardRetransKeptMetersRun},
      Row{"retrans_number", "Радиосеть", "Изменить серийный номер (ретранслятор)",
          "'E' through the retransmitter, EPROM 2..5", kBothCases, &RadioGuardRetransNumberRun},
      Row{"tile_radio_setup", "Настройка приемопередатчика", "Настройки радиоинтерфейса: Записать",
          "'E' EPROM 6..13 of the meter, after its report", kAllCases,
          [](Case c) { RadioGuardTileRun(c, RadioGuardTileRadioPlan()); }},
      Row{"tile_tdvk_params", "Настройки", "ТДВ-К: Изменить настройки", "'E' EPROM 25..32 of the block",
          kAllCases, [](Case c) { RadioGuardTileRun(c, RadioGuardTileTdvkPlan()); }},
      Row{"tile_radio_setup_odd_value", "Настройка приемопередатчика",
          "Настройки радиоинтерфейса: Записать (полоса, которой нет в окне)",
          "'E' EPROM 6..13 of the meter, after its report", kAllCases,
          [](Case c) { RadioGuardTileRun(c, RadioGuardTileRadioOddPlan()); }},
      Row{"tile_tdvk_params_odd_value", "Настройки", "ТДВ-К: Изменить настройки (тайм-аут за пределом окна)",
          "'E' EPROM 25..32 of the block", kAllCases,
          [](Case c) { RadioGuardTileRun(c, RadioGuardTileTdvkOddPlan()); }},
      Row{"tile_irbas_settings", "Настройки", "Ирбас-УВ (ЭТ): Записать настройки",
          "'E' EPROM 59..66 of the meter", kAllCases,
          [](Case c) { RadioGuardTileRun(c, RadioGuardTileIrbasPlan()); }},
      Row{"tile_retrans_pause", "Доступные счетчики", "Ретранслятор ИРБАС-УВ: Записать задержку ретрансляции",
          "'E' EPROM 33 of the meter, after its report", kAllCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardRetransPausePlan()); }},
      Row{"tile_server_address", "Доступные счетчики", "Ирбас-УВ (ЭТ): Записать адрес IP сервера (только Ирбас-ЭТ)",
          "'E' EPROM 154..179 and 128..153 of the meter", kAllCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardServerAddressPlan()); }},
      Row{"tile_lobus_archive_count", "Доступные счетчики", "Счётчик Лобус: Записать количество выдаваемых суточных срезов...",
          "'E' EPROM 67..68 of the meter", kAllCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardLobusArchiveCountPlan()); }},
      Row{"tile_change_number", "Доступные счетчики", "Изменить номер счетчика... (ТДВ-К)",
          "'E' EPROM 2..5 of the block", kBothCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardChangeNumberPlan()); }},
      Row{"tile_irbas_number", "Доступные счетчики", "Изменить номер счетчика... (Ирбас-УВ)",
          "'E' EPROM 36..50 of the meter", kBothCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardIrbasNumberPlan()); }},
      Row{"tile_pressure_correction", "Доступные счетчики", "Ирбас-УВ (ЭТ): Записать коррекцию по давлению",
          "'E' EPROM 67..68 of the meter", kBothCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardPressureCorrectionPlan()); }},
      Row{"tile_work_hours", "Доступные счетчики", "Ирбас-УВ (ЭТ): Записать время наработки",
          "'P' parameter 0 of the meter", kAllCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardWorkHoursPlan()); }},
      Row{"tile_sabotage_hours", "Доступные счетчики", "Ирбас-УВ (ЭТ): Записать счетчик саботажа",
          "'P' parameter 1 of the meter", kAllCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardSabotageHoursPlan()); }},
      Row{"tile_correction_volume", "Доступные счетчики", "Ирбас-УВ (ЭТ): Записать объём коррекции",
          "'P' parameter 3 of the meter", kAllCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardCorrectionVolumePlan()); }},
      Row{"tile_screen_message", "Доступные счетчики", "Ирбас-УВ (ЭТ): Вывести сообщение на экране",
          "'P' parameter 255 (eight bytes of text) of the meter", kAllCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardScreenMessagePlan()); }},
      Row{"tile_tdvk_counter", "Доступные счетчики", "ТДВ-К: Запись значения в счетчик",
          "'P' parameter 3 + counter of the block", kBothCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardTdvkCounterPlan()); }},
      Row{"tile_gas_reading", "Доступные счетчики", "Ирбас-УВ (ЭТ): Записать в счетчик",
          "'C' the reading of the meter", kAllCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardGasReadingPlan()); }},
      Row{"tile_lobus_pressure", "Доступные счетчики", "Счётчик Лобус: Записать предустановленое давление...",
          "'b' MODBUS 16, registers 8..9", kAllCases,
          [](Case c) {
            RadioGuardTypedRun(c, RadioGuardLobusPlan("pmLobusPressure", "Значение давления", "101325", "80000",
                                                      {{8, 0x8BCD}, {9, 0x0001}}, {{8, 0x3880}, {9, 0x0001}},
                                                      "Давление записано в счётчик!"));
          }},
      Row{"tile_lobus_compressibility", "Доступные счетчики", "Счётчик Лобус: Записать коэффициент сжимаемости газа...",
          "'b' MODBUS 16, register 10", kAllCases,
          [](Case c) {
            RadioGuardTypedRun(c, RadioGuardLobusPlan("pmLobusShim", "сжимаемости газа", "0,9981", "1.25",
                                                      {{10, 9981}}, {{10, 12500}},
                                                      "Коэффициент сжимаемости газа записан в счётчик!"));
          }},
      Row{"tile_lobus_gas_day", "Доступные счетчики", "Счётчик Лобус: Записать начало газового дня...",
          "'b' MODBUS 16, registers 21..22", kAllCases,
          [](Case c) {
            RadioGuardTypedRun(c, RadioGuardLobusPlan("pmLobusGazDay", "Начало газового дня", "9:30", "23:05",
                                                      {{21, 9}, {22, 30}}, {{21, 23}, {22, 5}},
                                                      "Начало газового дня записано в счётчик!"));
          }},
      Row{"tile_lobus_substitute_flow", "Доступные счетчики", "Счётчик Лобус: Записать подстановочный расход...",
          "'b' MODBUS 16, registers 23..24", kAllCases,
          [](Case c) {
            RadioGuardTypedRun(c, RadioGuardLobusPlan("pmLobusRash", "Подстановочный расход", "2500", "131072",
                                                      {{23, 2500}, {24, 0}}, {{23, 0}, {24, 2}},
                                                      "Подстановочный расход записан в счётчик!"));
          }},
      Row{"tile_lobus_password", "Доступные счетчики", "Счётчик Лобус: Записать пароль...",
          "'b' MODBUS 16, registers 13..14", kAllCases,
          [](Case c) {
            RadioGuardTypedRun(c, RadioGuardLobusPlan("pmLobusParol", "Введите пароль", "FEDCBA98", "01020304",
                                                      {{13, 0xDCFE}, {14, 0x98BA}}, {{13, 0x0201}, {14, 0x0403}},
                                                      "Новый пароль записан в счётчик!"));
          }},
      Row{"tile_lobus_open_lock", "Доступные счетчики", "Счётчик Лобус: Открыть замок на запись на 3 мин...",
          "'b' MODBUS 16, registers 11..12", kBothCases,
          [](Case c) {
            RadioGuardTypedRun(c, RadioGuardLobusPlan("pmOpenLobusLock", "Введите пароль", "A1B2C3D4", "A1B2C3D4",
                                                      {{11, 0xB2A1}, {12, 0xD4C3}}, {},
                                                      "В течении 3 минут возможна запись в счётчик!"));
          }},
      Row{"tile_merc_password", "Доступные счетчики", "Меркурий-230: Установить пароль доступа",
          "'E' EPROM 186..191 of the meter", kAllCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardMercPasswordPlan()); }},
      Row{"tile_merc_password_short", "Доступные счетчики",
          "Меркурий-230: Установить пароль доступа (меньше шести байт)", "nothing: refused", kBothCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardMercPasswordShortPlan()); }},
      Row{"fob_number", "Доступные радиобрелки", "Изменить номер брелка...", "'E' EPROM 1..4 of the key fob",
          kBothCases, [](Case c) { RadioGuardFobRun(c, RadioGuardFobNumberPlan()); }},
      Row{"fob_period", "Доступные радиобрелки", "Изменить период сообщения...", "'E' EPROM 5 of the key fob", kBothCases,
          [](Case c) { RadioGuardFobRun(c, RadioGuardFobPeriodPlan()); }},
      Row{"fob_calibration", "Доступные радиобрелки", "Калибровка по оси Y (двойной щелчок)", "'E' EPROM 20..21 of the key fob",
          kBothCases, [](Case c) { RadioGuardFobRun(c, RadioGuardFobCalibrationPlan()); }},
      Row{"viewer_tdvk_number", "Просмотр радиопакета", "Изменить серийный номер (ТДВ-К)",
          "'E' EPROM 2..5 of the block", kBothCases,
          [](Case c) { RadioGuardTypedRun(c, RadioGuardViewerTdvkNumberPlan()); }},
      Row{"viewer_fob_number", "Просмотр радиопакета", "Изменить номер брелка", "'E' EPROM 1..4 of the key fob",
          kBothCases, [](Case c) { RadioGuardFobRun(c, RadioGuardViewerFobNumberPlan()); }},
      Row{"viewer_fob_period", "Просмотр радиопакета", "Изменить период сообщения", "'E' EPROM 5 of the key fob", kBothCases,
          [](Case c) { RadioGuardFobRun(c, RadioGuardViewerFobPeriodPlan()); }},
      Row{"viewer_fob_sleep", "Просмотр радиопакета", "Засыпание", "'E' EPROM 7 of the key fob", kBothCases,
          [](Case c) { RadioGuardFobRun(c, RadioGuardViewerFobSleepPlan()); }},
      Row{"viewer_tdvk_params", "Просмотр радиопакета", "Измененить параметры (ТДВ-К)",
          "'E' EPROM 25..32 of the block, after its report", kAllCases,
          [](Case c) { RadioGuardViewerRun(c, RadioGuardTileParamsPlan(0, 25)); }},
      Row{"viewer_tdvk_params_odd_value", "Просмотр радиопакета",
          "Измененить параметры (ТДВ-К, тайм-аут за пределом окна)", "'E' EPROM 25..32 of the block", kAllCases,
          [](Case c) { RadioGuardViewerRun(c, RadioGuardTileTdvkOddPlan()); }},
      Row{"viewer_irbas_params", "Просмотр радиопакета", "Измененить параметры (Ирбас-УВ)",
          "'E' EPROM 59..66 of the meter, after its report", kAllCases,
          [](Case c) { RadioGuardViewerRun(c, RadioGuardTileParamsPlan(4, 59)); }},
  };
}
