// The write guard's rows of the engineering controllers (write_guard.h):
// the ZB-BUS and ZB-DO3-DIH6-DI6 modules against the simulated IO module
// on a pseudo-terminal.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engineering/lrg_io_module.h"
#include "engineering/zbbus_io_module.h"
#include "guard_rig.h"
#include "sim/controller_sim.h"
#include "sim/io_module_sim.h"
#include "support/meter_window_test.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

constexpr int kEngineeringGuardCom = 142;

// The module at address 4 and the window's session with "Авто" unticked.
class EngineeringGuardZb : public writeguard::Rig<testsupport::MeterWindowTest<sim::IoModuleLine, kEngineeringGuardCom>> {
 public:
  explicit EngineeringGuardZb(const engineering::ZbMap& map) : session(map) {
    meter_.address = 4;
    for (uint16_t r = 0; r < 32; ++r) meter_.SetHolding(r, 0);
    meter_.SetInput(0, 0);
    meter_.SetInput(1, 0);
    session.connection = &connection_;
    session.port = kEngineeringGuardCom;
    session.address = 4;
    session.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs / 4);
    session.attempts = 1;
    session.on_error = [this](const std::string& text) { errors += text; };
  }
  uint16_t OutputsReg() const { return session.map.outputs_reg; }
  // The values of the function-6 writes of `reg` the module took.
  std::vector<uint16_t> Written(uint16_t reg) {
    std::vector<uint16_t> out;
    for (const auto& r : meter_.Heard())
      if (r.function == 6 && r.start == reg) out.push_back(r.value);
    return out;
  }

  sim::IoModuleLine& module{meter_};
  engineering::ZbSession session;
  std::string errors;
};

// "Включить" of DO1 with DO2 on in the module; DO2 was read on (b) and
// switched off since by another operator.
void EngineeringGuardZbSwitch(Case c, const engineering::ZbMap& map) {
  EngineeringGuardZb rig(map);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const uint16_t reg = rig.OutputsReg();
  rig.module.SetHolding(reg, 0x0002);
  if (c == Case::kNeverAnswered) {
    rig.module.fault = sim::IoModuleLine::Fault::kSilent;
    rig.session.SwitchOutput(1, true);
    EXPECT_TRUE(rig.Written(reg).empty()) << "the outputs were never read";
    EXPECT_FALSE(rig.errors.empty()) << "the refusal is shown";
    return;
  }
  ASSERT_TRUE(rig.session.ReadModule());
  if (c == Case::kChangedThenSilent) {
    // The read is old: no poll since ("Авто" unticked).
    rig.module.SetHolding(reg, 0x0000);
    rig.module.ClearRequests();
    rig.session.SwitchOutput(1, true);
    for (uint16_t w : rig.Written(reg)) EXPECT_EQ(w, 0x0001) << "DO2 as the module holds it now";
    EXPECT_EQ(rig.module.Holding(reg) & 0x0002, 0) << "DO2 switched back on";
    // The module falls silent: nothing more goes out.
    rig.module.SetHolding(reg, 0x0004);
    rig.module.fault = sim::IoModuleLine::Fault::kSilent;
    rig.module.ClearRequests();
    rig.session.SwitchOutput(2, true);
    for (uint16_t w : rig.Written(reg)) EXPECT_EQ(w & 0x0005, 0x0004) << "DO1 and DO3 as the module holds them";
    return;
  }
  // Two switches in a row: DO1 on, then DO3 on.
  rig.session.SwitchOutput(1, true);
  rig.session.SwitchOutput(3, true);
  EXPECT_EQ(rig.module.Holding(reg) & 0x0007, 0x0007);
}

// "Адрес" of the "Управление" menu: the typed address only.
void EngineeringGuardZbAddress(Case c) {
  EngineeringGuardZb rig(engineering::ZbBusMap());
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    ASSERT_TRUE(rig.session.ReadModule());
    rig.module.SetHolding(rig.session.map.address_reg, 9);
  }
  rig.module.fault = sim::IoModuleLine::Fault::kSilent;
  rig.session.WriteModuleAddress(7);
  for (uint16_t w : rig.Written(rig.session.map.address_reg)) EXPECT_EQ(w, 7);
  for (const auto& r : rig.module.Heard())
    if (r.function == 6) EXPECT_EQ(r.start, rig.session.map.address_reg) << "only the address register";
}

constexpr int kEngineeringGuardLrgCom = 143;

// The LRG-DIN module at address 7 and its window's session.
class EngineeringGuardLrg
    : public writeguard::Rig<testsupport::MeterWindowTest<sim::IoModuleLine, kEngineeringGuardLrgCom>> {
 public:
  EngineeringGuardLrg() {
    meter_.address = 7;
    for (uint16_t r = 0; r <= 36; ++r) meter_.SetHolding(r, 0);
    for (uint16_t r = 100; r <= 135; ++r) meter_.SetHolding(r, 0);
    meter_.SetHolding(0, 7);
    meter_.SetHolding(8, 0x0205);
    for (uint16_t r = 4087; r <= 4096; ++r) meter_.SetHolding(r, 0);
    session.connection = &connection_;
    session.port = kEngineeringGuardLrgCom;
    session.address = 7;
    session.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs / 4);
    session.attempts = 1;
  }
  sim::IoModuleLine& module{meter_};
  engineering::LrgSession session;
};

std::pair<uint16_t, uint16_t> EngineeringGuardFloatWords(double value) {
  const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
  return {static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits)};
}

// An LRG-DIN setup write from typed fields: every register written holds
// what the operator typed in that action, whatever the module answered.
void EngineeringGuardLrgTyped(Case c, const std::function<void(engineering::LrgSession&)>& action,
                              const std::multimap<uint16_t, uint16_t>& typed) {
  EngineeringGuardLrg rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    ASSERT_TRUE(rig.session.Poll());
    rig.module.SetHolding(20, 0x4120);
    rig.module.SetHolding(19, 1);
  }
  rig.module.fault = sim::IoModuleLine::Fault::kSilent;
  rig.module.ClearRequests();
  action(rig.session);
  for (const auto& r : rig.module.Heard()) {
    if (r.function != 6 && r.function != 16) continue;
    bool found = false;
    const auto [from, to] = typed.equal_range(r.start);
    for (auto it = from; it != to; ++it) found = found || it->second == r.value;
    EXPECT_TRUE(found) << "register " << r.start << " = " << r.value << " was not typed";
  }
}

std::multimap<uint16_t, uint16_t> EngineeringGuardRangeWords() {
  const auto lo = EngineeringGuardFloatWords(4.5);
  const auto hi = EngineeringGuardFloatWords(16.25);
  return {{18, 0}, {24, lo.first}, {25, lo.second}, {26, hi.first}, {27, hi.second}};
}

std::multimap<uint16_t, uint16_t> EngineeringGuardTemperatureWords() {
  const auto w = EngineeringGuardFloatWords(0.5);
  return {{119, 1}, {128, 0}, {129, 1234}, {132, w.first}, {133, w.second}};
}

}  // namespace

WRITE_GUARD_FAMILY(engineering) {
  using writeguard::kAllCases;
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"zbbus_output", "Модуль расширения ZБ-БУС", "DO1 Включить", "function 6, register 30 (DO1..DO3)",
          kAllCases, [](Case c) { EngineeringGuardZbSwitch(c, engineering::ZbBusMap()); }},
      Row{"zbdo3_output", "Модуль расширения ZБ-DO3-DIH6-DI6", "DO1 Включить", "function 6, register 0 (DO1..DO3)",
          kAllCases, [](Case c) { EngineeringGuardZbSwitch(c, engineering::ZbDo3Map()); }},
      Row{"zbbus_address", "Модуль расширения ZБ-БУС", "Управление / Адрес", "function 6, register 0", kBothCases,
          &EngineeringGuardZbAddress},
      Row{"lrg_range", "LRG-DIN", "Диапазон канала 2 (4-20 мА, мин., макс.)", "function 6, registers 18, 24..27",
          kBothCases,
          [](Case c) {
            EngineeringGuardLrgTyped(
                c, [](engineering::LrgSession& s) { s.WriteRange(2, true, "4,5", "16.25", nullptr); },
                EngineeringGuardRangeWords());
          }},
      Row{"lrg_temperature", "LRG-DIN", "Вход T2 (тип, счетчик, вес импульса)", "function 6, registers 119..133",
          kBothCases,
          [](Case c) {
            EngineeringGuardLrgTyped(
                c, [](engineering::LrgSession& s) { s.WriteTemperatureInput(2, 1, "1234", "0,5", nullptr); },
                EngineeringGuardTemperatureWords());
          }},
      Row{"lrg_address", "LRG-DIN", "Адрес", "function 6, register 0", kBothCases,
          [](Case c) {
            EngineeringGuardLrgTyped(
                c, [](engineering::LrgSession& s) { s.ChangeAddress("12", nullptr); }, {{0, 12}});
          }},
      Row{"lrg_serial", "LRG-DIN", "Серийный номер", "function 6, registers 4095, 1, 4095, 2", kBothCases,
          [](Case c) {
            EngineeringGuardLrgTyped(
                c, [](engineering::LrgSession& s) { s.WriteSerial("12345678", nullptr); },
                {{4095, engineering::kLrgSerialKeyLow}, {4095, engineering::kLrgSerialKeyHigh}, {1, 0x5678}, {2, 0x1234}});
          }},
  };
}
