// The write guard's rows of the engineering controllers (write_guard.h):
// the ZB-BUS and ZB-DO3-DIH6-DI6 modules against the simulated IO module
// on a pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QTabWidget>

#include "engineering/apc_session.h"
#include "engineering/ecl_session.h"
#include "engineering/fbd_state.h"
#include "engineering/megatec_ups.h"
#include "engineering/lrg_io_module.h"
#include "engineering/ui/ecl_form.h"
#include "engineering/ui/lrg_setup_form.h"
#include "engineering/ui/tnz_editor_form.h"
#include "engineering/ui/tnz_form.h"
#include "engineering/ui/zot_form.h"
#include "engineering/zbbus_io_module.h"
#include "engineering/zib_records.h"
#include "engineering/zib_session.h"
#include "engineering/zib_test_records.h"
#include "foundation/dialog_seam.h"
#include "guard_rig.h"
#include "link/line_bus_fixture.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "sim/apc_ups_sim.h"
#include "sim/controller_sim.h"
#include "sim/ecl_regulator_sim.h"
#include "sim/io_module_sim.h"
#include "sim/megatec_ups_sim.h"
#include "sim/tnz_sim.h"
#include "sim/zib5xx_sim.h"
#include "sim/zot_block_sim.h"
#include "support/ask_flag.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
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

// A write of the "Управление" menu that carries only what the operator
// chose or typed in that action (or the day of the write): every function-6
// write the module heard is one of `typed`, whatever the module held or
// answered before.
void EngineeringGuardZbTyped(Case c, const engineering::ZbMap& map,
                             const std::function<void(engineering::ZbSession&)>& action,
                             const std::multimap<uint16_t, uint16_t>& typed) {
  EngineeringGuardZb rig(map);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    ASSERT_TRUE(rig.session.ReadModule());
    // Another master changed the module's settings since the read.
    rig.module.SetHolding(map.speed_reg, 3);
    rig.module.SetHolding(map.serial_number_reg, 4321);
    rig.module.SetHolding(map.serial_year_reg, 19);
    rig.module.SetHolding(map.date_low_reg, 0x1111);
    rig.module.SetHolding(map.date_high_reg, 0x0001);
    rig.module.fault = sim::IoModuleLine::Fault::kSilent;
  } else {
    // The window opens on a module that does not answer.
    rig.module.fault = sim::IoModuleLine::Fault::kSilent;
    EXPECT_FALSE(rig.session.ReadModule());
  }
  rig.module.ClearRequests();
  action(rig.session);
  bool wrote = false;
  for (const auto& r : rig.module.Heard()) {
    if (r.function != 6 && r.function != 16) continue;
    wrote = true;
    bool found = false;
    const auto [from, to] = typed.equal_range(r.start);
    for (auto it = from; it != to; ++it) found = found || it->second == r.value;
    EXPECT_TRUE(found) << "register " << r.start << " = " << r.value << " was not typed";
  }
  EXPECT_TRUE(wrote) << "the action sends its own value";
  EXPECT_FALSE(rig.errors.empty()) << "the failure is shown";
}

// The rows of the "Управление" menu of one module kind.
std::vector<writeguard::Row> EngineeringGuardZbMenuRows(const char* prefix, const char* window,
                                                        const engineering::ZbMap& map) {
  using writeguard::kBothCases;
  using writeguard::Row;
  const engineering::ZbMap* m = &map;
  std::vector<Row> rows;
  const auto id = [prefix](const char* what) {
    // The table keeps the names' characters: a set's nodes do not move.
    static std::set<std::string> names;
    return names.insert(std::string(prefix) + "_" + what).first->c_str();
  };
  rows.push_back(Row{id("speed"), window, "Управление / Изменить скорость ... (38400)",
                     "function 6, the speed register", kBothCases, [m](Case c) {
                       EngineeringGuardZbTyped(
                           c, *m, [](engineering::ZbSession& s) { s.WriteSpeedCode(5); }, {{m->speed_reg, 5}});
                     }});
  rows.push_back(Row{id("serial"), window, "Управление / Записать серийный номер ... (21-00077)",
                     "function 6, the serial number's number, then its year", kBothCases, [m](Case c) {
                       EngineeringGuardZbTyped(
                           c, *m, [](engineering::ZbSession& s) { s.WriteSerial("21-00077"); },
                           {{m->serial_number_reg, 77}, {m->serial_year_reg, 21}});
                     }});
  rows.push_back(Row{id("date"), window, "Управление / Записать дату производства",
                     "function 6, the day's high word, then its low word", kBothCases, [m](Case c) {
                       const uint32_t today = engineering::ZbSession::Today();
                       EngineeringGuardZbTyped(
                           c, *m, [today](engineering::ZbSession& s) { s.WriteDate(today); },
                           {{m->date_high_reg, static_cast<uint16_t>(today >> 16)},
                            {m->date_low_reg, static_cast<uint16_t>(today)}});
                     }});
  rows.push_back(Row{id("restart"), window, "Управление / Перезапуск модуля", "function 6, the restart register",
                     kBothCases, [m](Case c) {
                       EngineeringGuardZbTyped(
                           c, *m, [](engineering::ZbSession& s) { s.Restart(0x3CC3); }, {{m->restart_reg, 0x3CC3}});
                     }});
  return rows;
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

// Every box the window shows, answered with `button`.
class EngineeringGuardBoxes {
 public:
  // `typed`: what an input box is answered with (empty: its proposal).
  explicit EngineeringGuardBoxes(int button = IDOK, std::string typed = std::string()) {
    previous_ = foundation::SetDialogHandler([this, button, typed](const DialogRequest& r) {
      shown.push_back(r.text);
      DialogAnswer a;
      a.button = button;
      a.value = typed.empty() ? r.value : typed;
      return a;
    });
  }
  ~EngineeringGuardBoxes() { foundation::SetDialogHandler(previous_); }
  EngineeringGuardBoxes(const EngineeringGuardBoxes&) = delete;
  EngineeringGuardBoxes& operator=(const EngineeringGuardBoxes&) = delete;
  std::vector<std::string> shown;

 private:
  DialogHandler previous_;
};

constexpr int kEngineeringGuardZotCom = 181;
constexpr uint8_t kEngineeringGuardZotAt = 40;

// The ZOT pump block on the controller simulator's line over a
// pseudo-terminal and its window ("Блок управления насосом").
class EngineeringGuardZot {
 public:
  EngineeringGuardZot() {
    testsupport::EnsureApp();
    block = sim::ZotBlock(kEngineeringGuardZotAt);
    site.line.SetDevice(kEngineeringGuardZotAt, sim::BlockDevice(block));
    EXPECT_TRUE(site.Ready());
    saved_ = CurrentConnection;
    CurrentConnection = site.connection.get();
  }
  ~EngineeringGuardZot() {
    form.reset();
    CurrentConnection = saved_;
  }
  EngineeringGuardZot(const EngineeringGuardZot&) = delete;
  EngineeringGuardZot& operator=(const EngineeringGuardZot&) = delete;

  void Open() { form = std::make_unique<engineering_ui::TFormZot>(nullptr, kEngineeringGuardZotAt); }
  QLineEdit* Field(const char* name) { return form->findChild<QLineEdit*>(name); }
  // The block stops answering its reads (set points, measurements,
  // signals, statistics); the memory writes and the commands still go.
  void SilenceReads() {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered = {1, 2, 3, 5, 7, 10};
  }
  std::array<uint8_t, 256> Memory() {
    std::lock_guard<std::mutex> lock(block->mutex);
    return block->memory;
  }
  // The memory writes heard since the last ClearTaken: the address chosen
  // (command 100) and the byte written there (command 101).
  std::vector<std::pair<uint8_t, uint8_t>> MemoryWrites() {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    int at = -1;
    for (const auto& [command, data] : block->Taken()) {
      if (command == 100) at = data;
      if (command == 101 && at >= 0) out.emplace_back(static_cast<uint8_t>(at), data);
    }
    return out;
  }

  testsupport::TempDir dir;
  testsupport::ScopedDataFolder data{dir.path()};
  linebus::PtySite site{240, kEngineeringGuardZotCom};
  std::shared_ptr<sim::BlockState> block;
  testsupport::AskFlag ask{1};
  testsupport::Setting<int32_t> tries{TestOpros, 2};
  std::unique_ptr<engineering_ui::TFormZot> form;

 private:
  TZVDConnection* saved_ = nullptr;
};

// "Уставки", "Записать" with U max typed 250: U min was read as 187 V and
// is 190 V in the block since.
void EngineeringGuardZotSetPoints(Case c) {
  EngineeringGuardZot rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kNeverAnswered) rig.SilenceReads();
  rig.Open();
  rig.form->PageControl1->setCurrentIndex(1);
  if (c == Case::kTwoInARow) {
    // U min typed and written, then U max: the second keeps the first.
    EngineeringGuardBoxes boxes;
    rig.Field("EditUMin")->setText("190");
    rig.form->ButtonWriteUstClick();
    rig.Field("EditUMax")->setText("250");
    rig.form->ButtonWriteUstClick();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(sim::ZotMemoryWord(*rig.block, 128), 19000);
    EXPECT_EQ(sim::ZotMemoryWord(*rig.block, 130), 25000);
    return;
  }
  if (c == Case::kChangedThenSilent) {
    ASSERT_FALSE(rig.Field("EditUMin")->text().isEmpty());
    rig.block->SetMemory(128, 19000 & 0xFF);
    rig.block->SetMemory(129, 19000 >> 8);
    rig.SilenceReads();
  }
  rig.Field("EditUMax")->setText("250");
  const std::array<uint8_t, 256> before = rig.Memory();
  rig.block->ClearTaken();
  EngineeringGuardBoxes boxes;
  rig.form->ButtonWriteUstClick();
  // 25000 at 130 and 131, low byte first; any other byte as the block
  // holds it.
  for (const auto& [at, value] : rig.MemoryWrites()) {
    if (at == 130) EXPECT_EQ(value, 25000 & 0xFF);
    else if (at == 131) EXPECT_EQ(value, 25000 >> 8);
    else EXPECT_EQ(value, before[at]) << "byte " << int{at} << " was neither typed nor read just now";
  }
  if (boxes.shown.empty()) EXPECT_EQ(sim::ZotMemoryWord(*rig.block, 130), 25000) << "the typed set point is written";
}

// "Автонастройка уставок" of the chart's menu: the I, PA and PQ set points
// from the block's present currents and powers, or nothing.
void EngineeringGuardZotAuto(Case c) {
  EngineeringGuardZot rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kNeverAnswered) rig.SilenceReads();
  rig.Open();
  rig.form->PollState();
  if (c == Case::kChangedThenSilent) {
    ASSERT_GT(rig.form->session().measured[3], 1.0);
    // The pump runs harder now: 10 A in every phase.
    for (uint8_t data = 3; data <= 5; ++data) sim::SetZotMeasure(*rig.block, data, 1000);
    rig.SilenceReads();
  }
  rig.block->ClearTaken();
  EngineeringGuardBoxes boxes;
  rig.form->pmAutoUstClick();
  // I min and I max of 10 A: 800 and 1200; U min and U max are fixed.
  const std::map<uint8_t, uint16_t> present{{128, 18700}, {130, 24200}, {132, 800}, {134, 1200}};
  for (const auto& [at, value] : rig.MemoryWrites()) {
    const uint8_t word_at = static_cast<uint8_t>(at & ~1u);
    const auto it = present.find(word_at);
    if (it == present.end()) {
      ADD_FAILURE() << "byte " << int{at} << " = " << int{value} << " from measurements not read just now";
      continue;
    }
    EXPECT_EQ(value, (at & 1) ? it->second >> 8 : it->second & 0xFF) << "byte " << int{at};
  }
}

// A command of the window that carries only what its button says:
// every command of `commands` the block took is (command, data) of `sent`.
void EngineeringGuardZotCommand(Case c, const std::function<void(engineering_ui::TFormZot&)>& action,
                                std::pair<uint8_t, uint8_t> sent, int button = IDOK) {
  EngineeringGuardZot rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kNeverAnswered) rig.SilenceReads();
  rig.Open();
  if (c == Case::kChangedThenSilent) {
    rig.form->PollState();
    sim::SetZotStatistics(*rig.block, 12, 34);
    rig.SilenceReads();
  }
  rig.block->ClearTaken();
  {
    EngineeringGuardBoxes boxes(button);
    action(*rig.form);
  }
  bool sent_once = false;
  for (const auto& taken : rig.block->Taken()) {
    if (taken.first != sent.first && taken.first != 100 && taken.first != 101) continue;
    EXPECT_EQ(taken, sent) << "command " << int{taken.first} << " data " << int{taken.second};
    sent_once = true;
  }
  EXPECT_TRUE(sent_once) << "the operator's command goes out";
}

// A set point from the chart's menu: read just before its box; a failed
// read offers nothing and writes nothing.
void EngineeringGuardZotOneSetPoint(Case c) {
  EngineeringGuardZot rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kNeverAnswered) rig.SilenceReads();
  rig.Open();
  if (c == Case::kChangedThenSilent) {
    rig.form->PollState();
    rig.block->SetMemory(134, 0x20);
    rig.SilenceReads();
  }
  rig.block->ClearTaken();
  EngineeringGuardBoxes boxes;
  rig.form->EditSetPoint(engineering::ZotSetPoint::kIMax);
  EXPECT_TRUE(rig.MemoryWrites().empty()) << "the set point was not read: nothing offered, nothing written";
  EXPECT_TRUE(boxes.shown.empty());
}

constexpr int kEngineeringGuardEclCom = 182;

// The ECL Comfort 210 regulator at slave 5 and the window's session.
class EngineeringGuardEcl
    : public writeguard::Rig<testsupport::MeterWindowTest<sim::EclRegulator, kEngineeringGuardEclCom>> {
 public:
  EngineeringGuardEcl() {
    meter_.slave = 5;
    meter_.registers[37] = 5;  // parameter 38
    meter_.SetClock(7, 45, 20, 11, 2031, 1);
    session.slave = 5;
    session.port = kEngineeringGuardEclCom;
    session.connection = &connection_;
    session.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
    session.on_error = [this](const std::string& text) { errors += text; };
  }
  template <class F>
  auto Regulator(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  void SilenceReads() {
    Regulator([](sim::EclRegulator& r) { r.reads_silent = true; });
  }
  std::vector<std::pair<uint16_t, uint16_t>> Writes() {
    return Regulator([](sim::EclRegulator& r) { return r.writes; });
  }
  engineering::EclSession session;
  std::string errors;
};

// "Время в контроллере ECL", "Записать" with the hour set to 9: the
// regulator's clock was read as 7:45 20.11.2031 with the summer time on
// (or never read), and is 7:50 with the summer time off since.
void EngineeringGuardEclClock(Case c) {
  testsupport::EnsureApp();
  EngineeringGuardEcl rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kNeverAnswered) rig.SilenceReads();
  engineering_ui::TFormEclTime dialog(
      nullptr, [&rig](engineering::EclClock* clock) { return rig.session.ReadClock(clock); },
      [&rig](const engineering::EclClock& clock) { rig.session.WriteClock(clock); });
  dialog.ButtonReadClick();
  if (c == Case::kChangedThenSilent) {
    ASSERT_EQ(dialog.UpDownMin->value(), 45);
    rig.Regulator([](sim::EclRegulator& r) { r.SetClock(7, 50, 20, 11, 2031, 0); });
    rig.SilenceReads();
  }
  rig.Regulator([](sim::EclRegulator& r) {
    r.writes.clear();
    return 0;
  });
  EngineeringGuardBoxes boxes;
  dialog.UpDownHour->setValue(9);
  dialog.ButtonWriteClick();
  // The hour as typed; every other field as the regulator holds it now.
  const std::map<uint16_t, uint16_t> present{{64044, 9}, {64045, 50}, {64046, 20}, {64047, 11}, {64048, 2031}, {10197, 0}};
  for (const auto& [reg, value] : rig.Writes()) {
    const auto it = present.find(reg);
    ASSERT_NE(it, present.end()) << "register " << reg;
    if (reg == 64044) EXPECT_EQ(value, 9);
    else if (c == Case::kNeverAnswered) ADD_FAILURE() << "register " << reg << " = " << value << " was never read";
    else EXPECT_EQ(value, it->second) << "register " << reg << " as the regulator holds it now";
  }
}

// A register of the table typed (parameter 38 = 7): that register and
// value only.
void EngineeringGuardEclRegister(Case c) {
  EngineeringGuardEcl rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    uint16_t value = 0;
    ASSERT_TRUE(rig.session.InitPort());
    ASSERT_EQ(rig.session.ReadRegister(38, &value), engineering::EclSession::Result::kOk);
    rig.Regulator([](sim::EclRegulator& r) {
      r.registers[37] = 9;
      r.writes.clear();
      return 0;
    });
  }
  rig.SilenceReads();
  ASSERT_TRUE(rig.session.InitPort());
  rig.session.WriteValue(38, 7);
  const auto writes = rig.Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], (std::pair<uint16_t, uint16_t>{37, 7}));
}

constexpr int kEngineeringGuardTnzCom = 175;
constexpr int kEngineeringGuardTnzWait = 30000;

sim::TnzController::Code EngineeringGuardTnzCode(uint8_t serial) {
  sim::TnzController::Code code{0x28, serial, 0x5E, 0x01, 0x02, 0x03, 0x00, 0};
  uint8_t crc = 0;
  for (int i = 0; i < 7; ++i) {
    uint8_t byte = code[static_cast<size_t>(i)];
    for (int b = 0; b < 8; ++b) {
      const bool mix = ((crc ^ byte) & 1) != 0;
      crc = static_cast<uint8_t>(crc >> 1);
      if (mix) crc ^= 0x8C;
      byte = static_cast<uint8_t>(byte >> 1);
    }
  }
  code[7] = crc;
  return code;
}

// The TNZ controller at address 1 with two sensors on line 2 and its
// window ("Контроллер термоплетей ТНЗ") with the worker thread.
class EngineeringGuardTnz
    : public writeguard::Rig<testsupport::MeterWindowTest<sim::TnzController, kEngineeringGuardTnzCom>> {
 public:
  EngineeringGuardTnz() {
    testsupport::EnsureApp();
    ParamsIni->WriteInteger("FormTnz", "TimeOut", 300);
    ParamsIni->WriteInteger("FormTnz", "Attempts", 2);
    meter_.SetTable(1, {EngineeringGuardTnzCode(1), EngineeringGuardTnzCode(2)});
  }
  void Open() {
    { std::lock_guard<std::mutex> publish(mutex_); }  // the set-up, to the responder's thread
    std::unique_ptr<QDialog> window = engineering_ui::MakeTnzWindow(nullptr, "1", kEngineeringGuardTnzCom);
    form.reset(dynamic_cast<engineering_ui::TFormTnz*>(window.release()));
    ASSERT_NE(form, nullptr);
    form->show();
  }
  template <class F>
  auto Sim(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  void SilenceReads() { meter_.reads_silent = true; }
  // Every task queued before now has run: a read of line 6's temperatures
  // queued behind them has reached the controller.
  bool Settle() {
    Sim([](sim::TnzController& m) {
      m.ClearRequests();
      return 0;
    });
    form->ReadLineTemperatures(5);
    return testsupport::PumpEventsUntil(
        [this] {
          return Sim([](sim::TnzController& m) {
            for (const auto& r : m.Requests())
              if (r.function == 4 && r.address == 640) return true;
            return false;
          });
        });
  }
  // The writes the controller heard (functions 6 and 16).
  std::vector<sim::TnzController::Request> Writes(const std::vector<sim::TnzController::Request>& requests) {
    std::vector<sim::TnzController::Request> out;
    for (const auto& r : requests)
      if (r.function == 6 || r.function == 16) out.push_back(r);
    return out;
  }

  std::unique_ptr<engineering_ui::TFormTnz> form;
};

// The line editor's "Сохранить" of line 2 as read (two sensors): the
// controller's search has added a third sensor to the line since.
void EngineeringGuardTnzTable(Case c) {
  EngineeringGuardTnz rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kNeverAnswered) rig.SilenceReads();
  rig.Open();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.form->StringGrid1->setCurrentCell(1, 2);
  rig.form->pmEditLineClick();
  engineering_ui::TFormDtEditor* editor = engineering_ui::FormDtEditor;
  ASSERT_NE(editor, nullptr);
  if (c == Case::kTwoInARow) {
    // A sensor found and placed, saved; another found and placed, saved
    // again: the second save keeps the first one's sensor.
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return editor->SpeedButtonSave->isEnabled(); }));
    rig.form->worker().search_quiet_ms = 200;
    for (uint8_t serial : {7, 8}) {
      const sim::TnzController::Code found = EngineeringGuardTnzCode(serial);
      rig.Sim([&](sim::TnzController& m) {
        m.SetFound(1, {found}, {320});
        m.search_reads = 1;
        return 0;
      });
      editor->StartSearch();
      ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return editor->TileOfCode(found) != nullptr; }));
      editor->Distribute(editor->TileOfCode(found));
      EngineeringGuardBoxes boxes;
      editor->ButtonSaveClick();
      ASSERT_TRUE(rig.Settle());
    }
    std::vector<uint16_t> expected(512, 0xFFFF);
    int n = 0;
    for (uint8_t serial : {1, 2, 7, 8}) {
      const sim::TnzController::Code code = EngineeringGuardTnzCode(serial);
      for (int k = 0; k < 4; ++k)
        expected[static_cast<size_t>(4 * n + k)] =
            static_cast<uint16_t>(code[static_cast<size_t>(2 * k)] | (code[static_cast<size_t>(2 * k + 1)] << 8));
      ++n;
    }
    EXPECT_EQ(rig.Sim([](sim::TnzController& m) { return m.TableRegisters(1); }), expected);
    return;
  }
  if (c == Case::kChangedThenSilent) {
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return editor->SpeedButtonSave->isEnabled(); }));
    rig.Sim([](sim::TnzController& m) {
      m.SetTable(1, {EngineeringGuardTnzCode(1), EngineeringGuardTnzCode(2), EngineeringGuardTnzCode(9)});
      return 0;
    });
    rig.SilenceReads();
  } else {
    ASSERT_TRUE(rig.Settle());
  }
  const std::vector<uint16_t> present = rig.Sim([](sim::TnzController& m) { return m.TableRegisters(1); });
  rig.Sim([](sim::TnzController& m) {
    m.ClearRequests();
    return 0;
  });
  {
    EngineeringGuardBoxes boxes;
    editor->ButtonSaveClick();
    ASSERT_TRUE(rig.Settle());
  }
  EXPECT_EQ(rig.Sim([](sim::TnzController& m) { return m.TableRegisters(1); }), present)
      << "the table the controller holds now is kept";
}

// A typed entry of the "Настройки" menu: `typed` in the box, the writes
// the controller heard are `expected` (register, values).
void EngineeringGuardTnzTyped(Case c, const std::function<void(engineering_ui::TFormTnz&)>& action,
                              const std::string& typed, uint16_t reg, const std::vector<uint16_t>& values) {
  EngineeringGuardTnz rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kNeverAnswered) rig.SilenceReads();
  rig.Open();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.form->LampColour() == 0x00FF00; }));
    rig.Sim([](sim::TnzController& m) {
      m.SetIdentity(0x0105, 0xBEEF, 0x0A31, 999, 19);
      return 0;
    });
    rig.SilenceReads();
  }
  ASSERT_TRUE(rig.Settle());
  std::vector<sim::TnzController::Request> heard;
  {
    EngineeringGuardBoxes boxes(IDOK, typed);
    rig.Sim([](sim::TnzController& m) {
      m.ClearRequests();
      return 0;
    });
    action(*rig.form);
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] {
          return rig.Sim([reg](sim::TnzController& m) {
            for (const auto& r : m.Requests())
              if ((r.function == 6 || r.function == 16) && r.address == reg) return true;
            return false;
          });
        }));
    heard = rig.Sim([](sim::TnzController& m) { return m.Requests(); });
  }
  for (const auto& r : rig.Writes(heard)) {
    EXPECT_EQ(r.address, reg);
    EXPECT_EQ(r.values, values) << "only the typed value";
  }
}

// "Записать S/N...": the serial number is proposed only as the latest
// refresh read it. A controller that never answered, or whose refresh after
// another operator's change went unanswered, gets no proposal and no write
// (a box says why), even when the operator would confirm what the box
// offers; once it answers again its present number is proposed, and a typed
// number goes whole or not at all.
void EngineeringGuardTnzSerial(Case c) {
  EngineeringGuardTnz rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kNeverAnswered) rig.SilenceReads();
  rig.Open();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return rig.form->LampColour() == 0x00FF00; }));
    ASSERT_EQ(rig.form->LabelSN->text().toStdString(), "S/N: 12-345");
    rig.Sim([](sim::TnzController& m) {
      m.SetIdentity(0x0105, 0xBEEF, 0x0A31, 999, 19);
      return 0;
    });
    rig.SilenceReads();
    rig.form->Renew();
  }
  ASSERT_TRUE(rig.Settle());
  const auto writes_of = [&rig](const std::function<void()>& action) {
    rig.Sim([](sim::TnzController& m) {
      m.ClearRequests();
      return 0;
    });
    action();
    EXPECT_TRUE(rig.Settle());
    return rig.Writes(rig.Sim([](sim::TnzController& m) { return m.Requests(); }));
  };
  {
    EngineeringGuardBoxes boxes;  // whatever is offered is confirmed
    EXPECT_TRUE(writes_of([&] { rig.form->mWriteSNClick(); }).empty()) << "a serial number not read was written";
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0], "Введите S/N") << "a serial number offered that was not read";
  }
  // The controller answers again: its number as it holds it now is offered.
  rig.Sim([](sim::TnzController& m) {
    m.reads_silent = false;
    return 0;
  });
  rig.form->Renew();
  // The whole refresh has come: after its last read the lamp turns lime or
  // dark green (they alternate from one good refresh to the next).
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return rig.form->LampColour() == 0x00FF00 || rig.form->LampColour() == 0x008000; }));
  EXPECT_EQ(rig.form->LabelSN->text().toStdString(), c == Case::kNeverAnswered ? "S/N: 12-345" : "S/N: 19-999");
  {
    EngineeringGuardBoxes boxes;
    const auto writes = writes_of([&] { rig.form->mWriteSNClick(); });
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, 8196);
    EXPECT_EQ(writes[0].values, (c == Case::kNeverAnswered ? std::vector<uint16_t>{345, 12}
                                                             : std::vector<uint16_t>{999, 19}));
  }
  for (const char* typed : {"21-77x", "21-", "-77", "21-77-3", "21-65536"}) {
    EngineeringGuardBoxes boxes(IDOK, typed);
    EXPECT_TRUE(writes_of([&] { rig.form->mWriteSNClick(); }).empty()) << typed << " written in part";
  }
  EngineeringGuardBoxes boxes(IDOK, "21-77");
  const auto writes = writes_of([&] { rig.form->mWriteSNClick(); });
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].values, (std::vector<uint16_t>{77, 21})) << "the typed number";
}

constexpr int kEngineeringGuardApcCom = 176;

// The APC Smart-UPS on its RS-232 port and the window's session.
class EngineeringGuardApc : public writeguard::Rig<testsupport::MeterWindowTest<sim::ApcUps, kEngineeringGuardApcCom>> {
 public:
  EngineeringGuardApc() {
    session.port = kEngineeringGuardApcCom;
    session.connection = &connection_;
    session.clock = [](int* h, int* m) {
      *h = 7;
      *m = 5;
    };
    session.now_ms = [] {
      return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
    };
  }
  template <class F>
  auto Ups(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  void Silence() {
    Ups([](sim::ApcUps& u) {
      u.fault = sim::ApcUps::Fault::kSilent;
      u.fault_count = -1;
      u.heard.clear();
    });
    session.timeout_ms = 300;
  }
  std::string Heard() {
    return Ups([](sim::ApcUps& u) { return u.heard; });
  }
  engineering::ApcSession session;
};

// One test or setting button of the UPS window: what goes to the UPS is
// `command` (and for a setting, the step "+" only over a read just made).
void EngineeringGuardApcCommand(Case c, char command, bool setting,
                                const std::function<void(engineering::ApcSession&)>& action) {
  EngineeringGuardApc rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    ASSERT_TRUE(rig.session.Tick());
    // Another operator stepped the low transfer voltage on the UPS's panel.
    rig.Ups([](sim::ApcUps& u) { u.answers['l'] = "200"; });
    rig.Silence();
  } else {
    // The window opens on a UPS that does not answer.
    rig.Silence();
    rig.session.Tick();
    rig.Ups([](sim::ApcUps& u) { u.heard.clear(); });
  }
  action(rig.session);
  const std::string heard = rig.Heard();
  EXPECT_NE(heard.find(command), std::string::npos) << "the button's command goes out";
  for (char h : heard) EXPECT_EQ(h, command) << "only the button's command";
  if (setting) EXPECT_EQ(heard.find('+'), std::string::npos) << "a step over a setting not read just now";
}

constexpr int kEngineeringGuardMegatecCom = 177;

// The Megatec UPS instrument and the window's worker thread.
class EngineeringGuardMegatec
    : public writeguard::Rig<testsupport::MeterWindowTest<sim::MegatecUps, kEngineeringGuardMegatecCom>> {
 public:
  EngineeringGuardMegatec() {
    ups.set_name("ИБП");
    ups.set_dir(dir_.path());
    ups.set_conn("com" + std::to_string(kEngineeringGuardMegatecCom));
  }
  ~EngineeringGuardMegatec() override { worker.Stop(); }
  // The requests heard that are not the poll's "Q1".
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const std::string& h : meter_.heard)
      if (h != "Q1") out.push_back(h);
    return out;
  }
  size_t Polls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count(meter_.heard.begin(), meter_.heard.end(), "Q1"));
  }
  void Silence() {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::MegatecUps::Fault::kSilent;
    meter_.fault_count = -1;
  }
  // Waits for a report of `status`.
  bool WaitFor(const std::string& status) {
    std::unique_lock<std::mutex> lock(reports_mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
    });
  }
  // Waits for `polls` more polls heard (each poll ends in a report).
  bool WaitPolls(size_t polls) {
    const size_t from = Polls();
    std::unique_lock<std::mutex> lock(reports_mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return Polls() >= from + polls; });
  }

  device_MEGATEC ups;
  std::mutex reports_mutex_;
  std::condition_variable changed_;
  std::vector<std::string> statuses_;
  engineering::MegatecWorker worker{ups, [this](const engineering::MegatecWorker::Report& r) {
                                      std::lock_guard<std::mutex> lock(reports_mutex_);
                                      statuses_.push_back(r.status);
                                      changed_.notify_all();
                                    }};
};

// A command button of the UPS window: it goes out over a poll the UPS has
// just answered, never while the UPS is silent.
void EngineeringGuardMegatecCommand(Case c, const std::string& command) {
  EngineeringGuardMegatec rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kNeverAnswered) rig.Silence();
  rig.worker.Start();
  if (c == Case::kChangedThenSilent) {
    ASSERT_TRUE(rig.WaitFor("Данные получены успешно"));
    {
      std::lock_guard<std::mutex> lock(rig.reports_mutex_);
      rig.statuses_.clear();
    }
    rig.Silence();
    // The poll under way may still be answered: the silence holds from the
    // next one.
    ASSERT_TRUE(rig.WaitPolls(2));
  }
  ASSERT_TRUE(rig.worker.SetCommand(command));
  // Two more polls, unanswered.
  ASSERT_TRUE(rig.WaitPolls(2));
  EXPECT_TRUE(rig.Commands().empty()) << "a command went out while the UPS was silent";
}

constexpr int kEngineeringGuardZibCom = 178;

// A ZIB-xxx controller with a word, a coil and a clock channel, and the
// window's session (Modbus RTU).
class EngineeringGuardZib
    : public writeguard::Rig<testsupport::MeterWindowTest<sim::Zib5xxController, kEngineeringGuardZibCom>> {
 public:
  EngineeringGuardZib() {
    meter_.SetIdentity("ZIB-200", "");
    meter_.SetU16(40, 1234);
    meter_.SetCoil(300, false);
    for (uint16_t r = 60; r < 64; ++r) meter_.SetU16(r, 0);
    meter_.SetRecords({
        testsupport::ZibRecordBytes(40, 40, "word", 5, 5, 0, 3),
        testsupport::ZibRecordBytes(300, 300, "coil", 8, 1, 0, 3),
        testsupport::ZibRecordBytes(60, 60, "time", 5, 12, 0, 3),
    });
    session.port = kEngineeringGuardZibCom;
    session.connection = &connection_;
    session.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
    session.zib_xxx = true;
    session.read_purpose = false;
  }
  template <class F>
  auto Zib(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  // The channel record named `name` of the last poll (null: none read).
  const engineering::ZIB_GK_Record* Channel(const std::string& name) {
    for (int k = 0; k < session.records.Count(); ++k)
      if (session.records.Get(k)->name() == name) return session.records.Get(k);
    return nullptr;
  }
  engineering::ZibSession session;
};

// A double click on a channel row with the value typed (or the clock's
// question answered): the typed value's registers or coil, nothing else.
void EngineeringGuardZibChannel(Case c, const std::string& name, const std::string& typed) {
  EngineeringGuardZib rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    ASSERT_EQ(rig.session.Poll(), engineering::ZibSession::PollResult::kOk) << rig.session.last_error;
    rig.Zib([](sim::Zib5xxController& z) {
      z.SetU16(40, 4321);
      z.SetCoil(300, true);
    });
  }
  rig.Zib([](sim::Zib5xxController& z) { z.fault = sim::Zib5xxController::Fault::kSilent; });
  if (c == Case::kNeverAnswered) EXPECT_NE(rig.session.Poll(), engineering::ZibSession::PollResult::kOk);
  rig.Zib([](sim::Zib5xxController& z) { z.ClearRequests(); });
  // The window offers the write on a channel row of the last poll only.
  const engineering::ZIB_GK_Record* record = rig.Channel(name);
  if (c == Case::kNeverAnswered) {
    EXPECT_EQ(record, nullptr) << "no channel rows without a poll";
    return;
  }
  ASSERT_NE(record, nullptr);
  engineering::ZibWritePlan plan;
  if (record->dataType() == 12) {
    const std::array<uint8_t, 8> now = engineering::CurrentTimeRecord();
    std::copy(now.begin(), now.end(), plan.bytes.begin());
    plan.registers = 4;
  } else {
    ASSERT_EQ(engineering::PlanZibWrite(*record, typed, &plan), engineering::ZibWriteCheck::kOk);
  }
  const std::vector<uint8_t> planned(plan.bytes.begin(), plan.bytes.begin() + 2 * plan.registers);
  if (plan.coil) rig.session.WriteCoil(record->addressWrite(), plan.on);
  else rig.session.WriteRegisters(record->addressWrite(), plan);
  const auto heard = rig.Zib([](sim::Zib5xxController& z) { return z.Requests(); });
  ASSERT_FALSE(heard.empty());
  for (const auto& r : heard) {
    EXPECT_EQ(r.address, record->addressWrite());
    if (plan.coil) {
      EXPECT_EQ(r.function, 5);
      EXPECT_EQ(r.count, typed == "1" ? 0xFF00 : 0x0000) << "the coil as typed";
    } else {
      EXPECT_EQ(r.function, 16);
      EXPECT_EQ(r.data, planned) << "the typed value's bytes";
    }
  }
  if (record->dataType() == 12) {
    // The computer's date, as the question said.
    const std::array<uint8_t, 8> after = engineering::CurrentTimeRecord();
    ASSERT_EQ(planned.size(), 8u);
    EXPECT_EQ(planned[0], after[0]);
    EXPECT_EQ(planned[1], after[1]);
  }
}

// "Уставка" of the FBD state window (the set point typed 22,75): the
// controller behind a loopback serial converter (Modbus TCP).
void EngineeringGuardFbdSetPoint(Case c) {
  sim::Zib5xxController controller;
  ASSERT_TRUE(controller.ListenTcp());
  controller.fbd_lists = true;
  std::vector<uint8_t> sp(94, 0);
  const uint32_t divider = 10;
  const int32_t low = 50, high = 950;
  std::memcpy(&sp[0], &divider, 4);
  std::memcpy(&sp[4], &low, 4);
  std::memcpy(&sp[8], &high, 4);
  std::memcpy(&sp[12], "SP", 2);
  controller.fbd_set = {sp, sp};
  controller.SetFloat(10240, 21.5f);
  controller.SetFloat(10242, 60.0f);
  auto connection = std::make_unique<TRawRS232Connection>(kPortRawTcp, "127.0.0.1", controller.TcpPort());
  engineering::ZibSession zib;
  zib.connection = connection.get();
  zib.tcp = true;
  zib.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
  engineering::FbdState state;
  state.zib = &zib;
  if (c == Case::kChangedThenSilent) {
    ASSERT_TRUE(state.ReadSetPoints()) << state.error;
    ASSERT_TRUE(state.ReadSetValues()) << state.error;
    // The program changed its first set point since.
    controller.SetFloat(10240, 30.0f);
  }
  controller.fault = sim::Zib5xxController::Fault::kSilent;
  if (c == Case::kNeverAnswered) EXPECT_FALSE(state.ReadSetPoints());
  controller.ClearRequests();
  state.WriteSetPoint(1, 22.75f);
  const float typed = 22.75f;
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), &typed, 4);
  for (const auto& r : controller.Requests()) {
    EXPECT_EQ(r.function, 16);
    EXPECT_EQ(r.address, 10242) << "the second set point's registers only";
    EXPECT_EQ(r.data, bytes) << "the typed value";
  }
  if (c == Case::kNeverAnswered) EXPECT_TRUE(controller.Requests().empty()) << "no set point list read";
  controller.StopTcp();
}

}  // namespace

WRITE_GUARD_FAMILY(engineering) {
  using writeguard::kAllCases;
  using writeguard::kBothCases;
  using writeguard::Row;
  std::vector<Row> rows{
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
      Row{"lrg_calibration", "Настройка LRG-DIN", "Калибровка канала P2, Сохранить (A 1234, K 5678)",
          "function 6, registers 16 and 14", kBothCases,
          [](Case c) {
            testsupport::EnsureApp();
            EngineeringGuardLrgTyped(
                c,
                [](engineering::LrgSession& s) {
                  engineering_ui::TLrgSetupForm form(nullptr, s);
                  form.Frames[1]->EditA->setText("1234");
                  form.Frames[1]->EditK->setText("5678");
                  form.SaveFrame(2);
                },
                {{16, 1234}, {14, 5678}});
          }},
      Row{"zbdo3_address", "Модуль расширения ZБ-DO3-DIH6-DI6", "Управление / Изменить адрес ...",
          "function 6, register 1", kBothCases,
          [](Case c) {
            EngineeringGuardZbTyped(
                c, engineering::ZbDo3Map(), [](engineering::ZbSession& s) { s.WriteModuleAddress(7); },
                {{engineering::ZbDo3Map().address_reg, 7}});
          }},
  };
  const char* ecl = "ECL COMFORT 210/310";
  rows.push_back(Row{"ecl_clock", "Время в контроллере ECL", "Записать (час 9)",
                     "function 6, registers 64044..64048 and 10197", kBothCases, &EngineeringGuardEclClock});
  rows.push_back(Row{"ecl_register", ecl, "Значение регистра (параметр 38 = 7)", "function 6, register 37",
                     kBothCases, &EngineeringGuardEclRegister});
  const char* tnz = "Контроллер термоплетей ТНЗ";
  rows.push_back(Row{"tnz_line_table", "Редактор линии ТНЗ", "Сохранить (линия 2)",
                     "function 16, registers 512..1023 in blocks of 64", writeguard::kAllCases,
                     &EngineeringGuardTnzTable});
  rows.push_back(Row{"tnz_address", tnz, "Настройки / Смена адреса (5)", "function 6, register 8192", kBothCases,
                     [](Case c) {
                       EngineeringGuardTnzTyped(
                           c, [](engineering_ui::TFormTnz& f) { f.mChangeAddrClick(); }, "5", 8192, {5});
                     }});
  rows.push_back(Row{"tnz_serial", tnz, "Записать S/N... (предложенный, затем 21-77)",
                     "function 16, registers 8196..8197", kBothCases, &EngineeringGuardTnzSerial});
  const char* apc = "Блок бесперебойного питания APC UPS";
  rows.push_back(Row{"apc_low_transfer_step", apc, "Нижний порог, В (кнопка шага)", "\"l\", \"+\", \"l\"", kBothCases,
                     [](Case c) {
                       EngineeringGuardApcCommand(c, 'l', true, [](engineering::ApcSession& s) { s.StepSetting('l'); });
                     }});
  rows.push_back(Row{"apc_sensitivity_step", apc, "Чувствительность (кнопка шага)", "\"s\", \"+\", \"s\"", kBothCases,
                     [](Case c) {
                       EngineeringGuardApcCommand(c, 's', true, [](engineering::ApcSession& s) { s.StepSetting('s'); });
                     }});
  rows.push_back(Row{"apc_front_panel_test", apc, "Лицевая панель -->", "\"A\"", kBothCases, [](Case c) {
                       EngineeringGuardApcCommand(c, 'A', false, [](engineering::ApcSession& s) { s.FrontPanelTest(); });
                     }});
  rows.push_back(Row{"apc_power_fail_test", apc, "\"Сбой питания\" -->", "\"U\"", kBothCases, [](Case c) {
                       EngineeringGuardApcCommand(c, 'U', false, [](engineering::ApcSession& s) { s.PowerFailTest(); });
                     }});
  rows.push_back(Row{"apc_battery_test", apc, "Батарей -->", "\"W\"", kBothCases, [](Case c) {
                       EngineeringGuardApcCommand(c, 'W', false, [](engineering::ApcSession& s) { s.BatteryTest(); });
                     }});
  rows.push_back(Row{"apc_calibration", apc, "Калибровка -->", "\"D\"", kBothCases, [](Case c) {
                       EngineeringGuardApcCommand(c, 'D', false, [](engineering::ApcSession& s) { s.Calibration(); });
                     }});
  const char* megatec = "Megatec";
  struct MegatecButton {
    const char* id;
    const char* button;
    const char* command;
  };
  const MegatecButton megatec_buttons[] = {
      {"megatec_test10", "Выполнить 10-секундный тест", "T"},
      {"megatec_beep", "Включить/выключить пищалку", "Q"},
      {"megatec_test_battery_low", "Вполнять тест пока не кончится батарея", "TL"},
      {"megatec_test_cancel", "Отменить тест", "CT"},
      {"megatec_test_time", "Тест (5 минут)", "T05"},
      {"megatec_shutdown", "Выключить (0,5 минуты)", "S0.5"}};
  for (const MegatecButton& b : megatec_buttons) {
    const std::string sent = b.command;
    rows.push_back(Row{b.id, megatec, b.button, b.command, kBothCases,
                       [sent](Case c) { EngineeringGuardMegatecCommand(c, sent); }});
  }
  const char* zib = "ЗИБ-5XX";
  rows.push_back(Row{"zib_channel_word", zib, "Введите значение (-1)", "function 16, the channel's registers",
                     kBothCases, [](Case c) { EngineeringGuardZibChannel(c, "word", "-1"); }});
  rows.push_back(Row{"zib_channel_coil", zib, "Введите значение (1)", "function 5, the channel's coil", kBothCases,
                     [](Case c) { EngineeringGuardZibChannel(c, "coil", "1"); }});
  rows.push_back(Row{"zib_channel_time", zib, "Записать текущее время?", "function 16, the channel's 4 registers",
                     kBothCases, [](Case c) { EngineeringGuardZibChannel(c, "time", ""); }});
  rows.push_back(Row{"fbd_set_point", "Точка регулирования", "OK (22,75)",
                     "function 16, the set point's two registers", kBothCases, &EngineeringGuardFbdSetPoint});
  const char* zot = "Блок управления насосом";
  rows.push_back(Row{"zot_set_points", zot, "Уставки / Записать (U макс 250)",
                     "commands 100/101, the set points' memory bytes 128..145", writeguard::kAllCases,
                     &EngineeringGuardZotSetPoints});
  rows.push_back(Row{"zot_one_set_point", zot, "Уставка / I max", "commands 100/101, memory bytes 134..135",
                     kBothCases, &EngineeringGuardZotOneSetPoint});
  rows.push_back(Row{"zot_auto_set_points", zot, "Уставка / Автонастройка уставок",
                     "commands 100/101, memory bytes 128..143", kBothCases, &EngineeringGuardZotAuto});
  rows.push_back(Row{"zot_statistics_reset", zot, "Статистика / Сброс", "command 11, data 11", kBothCases,
                     [](Case c) {
                       EngineeringGuardZotCommand(
                           c, [](engineering_ui::TFormZot& f) { f.ButtonResetClick(); }, {11, 11}, IDYES);
                     }});
  rows.push_back(Row{"zot_pump_on", zot, "Включить", "command 4, data 1", kBothCases, [](Case c) {
                       EngineeringGuardZotCommand(c, [](engineering_ui::TFormZot& f) { f.ButtonOnClick(); }, {4, 1});
                     }});
  rows.push_back(Row{"zot_pump_off", zot, "Выключить", "command 4, data 0", kBothCases, [](Case c) {
                       EngineeringGuardZotCommand(c, [](engineering_ui::TFormZot& f) { f.ButtonOffClick(); }, {4, 0});
                     }});
  rows.push_back(Row{"zot_lamp_test", zot, "Тест / Включить лампу «Авария»", "command 8, data 4", kBothCases,
                     [](Case c) {
                       EngineeringGuardZotCommand(c, [](engineering_ui::TFormZot& f) { f.ButtonTestClick(4); }, {8, 4});
                     }});
  for (Row& r : EngineeringGuardZbMenuRows("zbbus", "Модуль расширения ZБ-БУС", engineering::ZbBusMap()))
    rows.push_back(std::move(r));
  for (Row& r : EngineeringGuardZbMenuRows("zbdo3", "Модуль расширения ZБ-DO3-DIH6-DI6", engineering::ZbDo3Map()))
    rows.push_back(std::move(r));
  return rows;
}
