// The write guard's rows of the Modbus tool (write_guard.h): the tool's
// session over RTU against a simulated holding-register slave on a
// pseudo-terminal.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guard_rig.h"
#include "modbus/modbus_session.h"
#include "modbus/variable_table.h"
#include "sim/io_module_sim.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

constexpr int kModbusGuardCom = 147;

class ModbusGuardSlave : public writeguard::Rig<testsupport::MeterWindowTest<sim::IoModuleLine, kModbusGuardCom>> {
 public:
  ModbusGuardSlave() {
    meter_.address = 7;
    for (uint16_t r = 0; r < 16; ++r) meter_.SetHolding(r, static_cast<uint16_t>(100 + r));
    session.connection = &connection_;
    session.port_address = kModbusGuardCom;
    session.slave = 7;
    session.timeout = 300;
  }
  // (b): the table read, then a register changed by another master; (a)
  // and (b): the slave falls silent.
  void Prepare(Case c) {
    if (c == Case::kChangedThenSilent) {
      modbus::VariableTable table;
      table.AddRange(0, 8, modbus::kHoldingRegisters, "");
      session.ReadTable(&table);
      meter_.SetHolding(3, 999);
    }
    meter_.fault = sim::IoModuleLine::Fault::kSilent;
    meter_.ClearRequests();
  }

  sim::IoModuleLine& slave{meter_};
  modbus::ModbusSession session;
};

// A variable's "Запись" (function 6): the value the operator typed into
// the variable's register, nothing else; the failure shows its box.
void ModbusGuardWriteRegister(Case c) {
  ModbusGuardSlave rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK);
  EXPECT_FALSE(rig.session.WriteSingleRegister(5, 4321));
  EXPECT_EQ(dialogs.Shown().size(), 1u) << "the failure is shown";
  bool sent = false;
  for (const auto& r : rig.slave.Heard()) {
    if (r.function != 6) continue;
    sent = true;
    EXPECT_EQ(r.start, 5);
    EXPECT_EQ(r.value, 4321);
  }
  EXPECT_TRUE(sent);
}

}  // namespace

WRITE_GUARD_FAMILY(modbus) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"write_register", "MODBUS", "Запись значения переменной (HoldingRegisters)", "function 6, the variable's register",
          kBothCases, &ModbusGuardWriteRegister},
  };
}
