// The write guard's rows of the radio blocks (write_guard.h): the TDV-K
// window "Блок ГПН-Р" on a raw serial line to the simulated block. Its
// "Настройка" reads the whole EPROM just before the dialog and writes each
// byte the operator changed in it, one 'W' per byte. The TDV-E workbench on
// a simulated controller line: its page "Настройка ТДВ-Э" writes the radio
// settings of the workbench's own TDV-E into its EPROM (commands 100/101),
// and for an FNV-PK-RF receiver its page "Настройка ФНВ-ПК-RF" the radio
// registers mirrored in the EPROM (register r at r + 128).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "guard_rig.h"
#include "link/link_settings.h"
#include "radio_bench/workbench_on_line.h"
#include "radiobench/ui/fnvpk_page.h"
#include "radiobench/ui/gpne_form.h"
#include "radiobench/ui/tdve_setup_page.h"
#include "radiobench/ui/tdvk_gpnr.h"
#include "radiobench/ui/tdvk_gpnr_set.h"
#include "sim/tdvk_block_sim.h"
#include "support/ask_flag.h"
#include "support/board_line_test.h"
#include "support/scripted_dialogs.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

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

}  // namespace

WRITE_GUARD_FAMILY(radio) {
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
      Row{"fnvpk_power", "Настройка ФНВ-ПК-RF", "Мощность, Записать", "100/101 EPROM 0xED (register 0x6D)",
          kBothCases, &RadioGuardFnvPkPower},
  };
}
