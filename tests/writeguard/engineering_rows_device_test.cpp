// The write guard's rows of the engineering controllers (write_guard.h):
// the ZB-BUS and ZB-DO3-DIH6-DI6 modules against the simulated IO module
// on a pseudo-terminal.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
    for (const auto& r : meter_.Requests())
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
  for (const auto& r : rig.module.Requests())
    if (r.function == 6) EXPECT_EQ(r.start, rig.session.map.address_reg) << "only the address register";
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
  };
}
