// The write guard's rows of the Modbus tool (write_guard.h): the tool's
// session and its window over RTU against a simulated slave on a
// pseudo-terminal, and the slave's answers to the writes of functions 5 and
// 16 in each of its failure modes.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "guard_rig.h"
#include "modbus/modbus_session.h"
#include "modbus/ui/modbus_dialogs.h"
#include "modbus/ui/modbus_form.h"
#include "modbus/variable_file.h"
#include "modbus/variable_table.h"
#include "sim/controller_sim.h"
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
    for (uint16_t c = 0; c < 8; ++c) meter_.SetCoil(c, false);
    session.connection = &connection_;
    session.port_address = kModbusGuardCom;
    session.slave = 7;
    // The read that must come whole has the loaded machine's answer time;
    // only the silence that follows gives each request up sooner.
    session.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
  }
  // (b): the table read, then a register and a coil changed by another
  // master; (a) and (b): the slave falls silent.
  void Prepare(Case c) {
    if (c == Case::kChangedThenSilent) {
      modbus::VariableTable table;
      table.AddRange(0, 8, modbus::kHoldingRegisters, "");
      session.ReadTable(&table);
      meter_.SetHolding(3, 999);
      meter_.SetCoil(2, true);
    }
    session.timeout = 300;
    meter_.fault = sim::IoModuleLine::Fault::kSilent;
    meter_.ClearRequests();
  }
  // The requests of one function heard since Prepare.
  std::vector<sim::IoModuleLine::Request> HeardOf(uint8_t function) const {
    std::vector<sim::IoModuleLine::Request> out;
    for (const auto& r : meter_.Heard())
      if (r.function == function) out.push_back(r);
    return out;
  }
  size_t HeardCount() const { return meter_.Heard().size(); }

  sim::IoModuleLine& slave{meter_};
  modbus::ModbusSession session;
};

// The variables window on the same slave (RTU, slave 7): its table holds
// registers 0..7, which "Обновить" reads.
class ModbusGuardWindow : public ModbusGuardSlave {
 public:
  ModbusGuardWindow() {
    ParamsIni->WriteBool("FModbus", "ComModbus", true);
    ParamsIni->WriteInteger("FModbus", "Slave", 7);
    ParamsIni->WriteInteger("FModbus", "ExchangeTimeOut", 300);
    modbus::VariableTable table;
    table.AddRange(0, 8, modbus::kHoldingRegisters, "");
    EXPECT_TRUE(modbus::SaveVariables(dir_.File("Default.modbus"), table, modbus::VariableFile(), false));
    form = std::make_unique<TFModbus>(nullptr, kModbusGuardCom);
  }
  ~ModbusGuardWindow() override {
    foundation::SetModalRunner(nullptr);
    form.reset();
  }
  void PrepareWindow(Case c) {
    if (c == Case::kChangedThenSilent) {
      form->BitBtnRenewClick();
      slave.SetHolding(3, 999);
      slave.SetCoil(2, true);
    }
    slave.fault = sim::IoModuleLine::Fault::kSilent;
    slave.ClearRequests();
  }
  // What the operator types into "Запись MODBUS" before OK: the address,
  // the values (the memo's lines for the multi write).
  void Type(std::string address, std::vector<std::string> values) {
    foundation::SetModalRunner([address, values](QDialog& dialog) {
      auto& write = dynamic_cast<TFormWrModbus&>(dialog);
      write.EditAdr->setText(QString::fromStdString(address));
      if (!write.PanelSingle->isHidden()) {
        if (!values.empty()) write.EditVal->setText(QString::fromStdString(values[0]));
        if (values.size() > 1) write.EditVal1->setText(QString::fromStdString(values[1]));
      } else {
        std::string memo;
        for (const std::string& v : values) memo += v + "\n";
        write.Memo->setPlainText(QString::fromStdString(memo));
      }
      return int(QDialog::Accepted);
    });
  }

  std::unique_ptr<TFModbus> form;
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

// One write action of the window: first with a number its field does not
// take (refused with the field's range, nothing sent), then with what the
// operator typed: exactly that goes out, and the failure shows its box.
struct ModbusGuardWindowWrite {
  void (TFModbus::*action)();
  std::string address;
  std::vector<std::string> refused_values;
  std::string refusal;  // the range message of the refused number
  std::vector<std::string> values;
  uint8_t function;
  sim::IoModuleLine::Request expected;
};

void ModbusGuardWindowRow(Case c, const ModbusGuardWindowWrite& write) {
  ModbusGuardWindow rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.PrepareWindow(c);
  testsupport::ScriptedDialogs dialogs;
  rig.Type(write.address, write.refused_values);
  dialogs.Expect(write.refusal, IDOK);
  (rig.form.get()->*write.action)();
  EXPECT_EQ(rig.HeardCount(), 0u) << "a refused number is not sent as another";
  ASSERT_EQ(dialogs.Shown().size(), 1u) << "the refusal is shown";

  rig.Type(write.address, write.values);
  dialogs.Expect("", IDOK);
  (rig.form.get()->*write.action)();
  EXPECT_EQ(dialogs.Shown().size(), 2u) << "the failure is shown";
  const auto heard = rig.HeardOf(write.function);
  EXPECT_FALSE(heard.empty());
  EXPECT_EQ(heard.size(), rig.HeardCount()) << "nothing but the write";
  for (const auto& r : heard) {
    EXPECT_EQ(r.start, write.expected.start);
    EXPECT_EQ(r.value, write.expected.value);
    EXPECT_EQ(r.values, write.expected.values);
  }
}

// The slave's answers to functions 5 and 16 in each failure mode: the write
// succeeds only on the whole, right answer and carries the typed values;
// every failure is reported with a box.
std::string ModbusGuardFaultName(const ::testing::TestParamInfo<sim::IoModuleLine::Fault>& info) {
  static const char* const kNames[] = {"None", "Silent", "WrongChecksum", "WrongAddress", "Short", "Garbled", "Late"};
  return kNames[static_cast<int>(info.param)];
}

class ModbusGuardSlaveFaults : public ::testing::TestWithParam<sim::IoModuleLine::Fault> {};

TEST_P(ModbusGuardSlaveFaults, WritesOfFunctions5And16SucceedOnlyOnTheRightAnswer) {
  using Fault = sim::IoModuleLine::Fault;
  const Fault fault = GetParam();
  ModbusGuardSlave rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.slave.fault = fault;
  const bool good = fault == Fault::kNone;
  testsupport::ScriptedDialogs dialogs;
  for (int k = 0; k < 3; ++k)
    if (!good) dialogs.Expect("", IDOK);
  EXPECT_EQ(rig.session.WriteCoil(4, true), good);
  EXPECT_EQ(rig.session.WriteRegisterPair(9, 0x1234, 0xABCD), good);
  EXPECT_EQ(rig.session.WriteRegisters(12, {7, 8, 9}), good);
  EXPECT_EQ(dialogs.Shown().size(), good ? 0u : 3u);
  // The slave carried out what it answered, a spoiled answer too (a silent
  // slave hears nothing).
  if (fault != Fault::kSilent) {
    EXPECT_TRUE(rig.slave.Coil(4));
    EXPECT_EQ(rig.slave.Holding(10), 0xABCD);
    EXPECT_EQ(rig.slave.Holding(14), 9);
  }
}

INSTANTIATE_TEST_SUITE_P(EachFault, ModbusGuardSlaveFaults,
                         ::testing::Values(sim::IoModuleLine::Fault::kNone, sim::IoModuleLine::Fault::kSilent,
                                           sim::IoModuleLine::Fault::kWrongChecksum,
                                           sim::IoModuleLine::Fault::kWrongAddress, sim::IoModuleLine::Fault::kShort,
                                           sim::IoModuleLine::Fault::kGarbled),
                         &ModbusGuardFaultName);

// Exception answers: a coil or a register the slave does not have, a coil
// value other than on and off, a register the slave refuses (a data word
// outside programming): nothing reported as written.
TEST(ModbusGuardSlaveExceptions, RefusedWritesAreFailures) {
  ModbusGuardSlave rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  testsupport::ScriptedDialogs dialogs;
  for (int k = 0; k < 3; ++k) dialogs.Expect("", IDOK);
  EXPECT_FALSE(rig.session.WriteCoil(40, true));
  EXPECT_FALSE(rig.session.WriteRegisterPair(15, 1, 2)) << "register 16 is not there";
  EXPECT_EQ(rig.slave.Holding(15), 115) << "nothing of a refused write is taken";
  EXPECT_FALSE(rig.session.WriteRegisters(4088, {1}));
  EXPECT_EQ(dialogs.Shown().size(), 3u);
}

}  // namespace

WRITE_GUARD_FAMILY(modbus) {
  using writeguard::kBothCases;
  using writeguard::Row;
  const auto window = [](ModbusGuardWindowWrite write) {
    return [write](Case c) { ModbusGuardWindowRow(c, write); };
  };
  return {
      Row{"write_register", "MODBUS", "Запись значения переменной (HoldingRegisters)", "function 6, the variable's register",
          kBothCases, &ModbusGuardWriteRegister},
      Row{"window_write_register", "MODBUS переменные...", "Запись одного регистра хранения (функция 6)",
          "function 6, the typed register and value", kBothCases,
          window({&TFModbus::mCmd6Click, "5", {"70000"}, "Значение «70000» не принято: введите число от 0 до 65535",
                  {"0x10E1"}, 6, {6, 5, 0x10E1}})},
      Row{"window_write_coil", "MODBUS переменные...", "Запись флага (функция 5)",
          "function 5, the typed coil and FF00 / 0000", kBothCases,
          window({&TFModbus::mCmd5Click, "2", {"2"}, "Значение «2» не принято: введите число от 0 до 1", {"1"}, 5,
                  {5, 2, 0xFF00}})},
      Row{"window_write_pair", "MODBUS переменные...", "Запись двух регистров хранения (функция 16)",
          "function 16, the typed start and two values", kBothCases,
          window({&TFModbus::mCmd16Reg2Click, "3", {"12", "12x"}, "Значение «12x» не принято: введите число от 0 до 65535",
                  {"12", "b101"}, 16, {16, 3, 2, {12, 5}}})},
      Row{"window_write_multi", "MODBUS переменные...", "Запись множества регистров хранения (функция 16)",
          "function 16, the typed start and the memo's values", kBothCases,
          window({&TFModbus::mMultiClick, "6", {"1", "abc", "3"}, "Значение «abc» не принято: введите число от 0 до 65535",
                  {"1", "h20", "3"}, 16, {16, 6, 3, {1, 32, 3}}})},
  };
}
