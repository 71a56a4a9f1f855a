// The write guard's rows of the radio blocks (write_guard.h): the TDV-K
// window "Блок ГПН-Р" on a raw serial line to the simulated block. Its
// "Настройка" reads the whole EPROM just before the dialog and writes each
// byte the operator changed in it, one 'W' per byte.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "guard_rig.h"
#include "radiobench/ui/tdvk_gpnr.h"
#include "radiobench/ui/tdvk_gpnr_set.h"
#include "sim/tdvk_block_sim.h"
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
  };
}
