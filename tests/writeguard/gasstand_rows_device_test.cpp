// The write guard's rows of the gas-meter stand and the production test
// stands (write_guard.h): the ramp calibration's correction write and the
// ramp grid's meter writes against the simulated meters of a KAPRIUM ramp;
// the stand window's manual valve control, profiles and ramp start and stop
// against the simulated KAPRIUM controller on a pseudo-terminal; the DIMEL
// tester's window and the TURON stand's place table against the stands on
// a classic controller's line; the TURON stand's block command 40 through
// an FNV-M line master on a pseudo-terminal.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "controllers/controller_kinds.h"
#include "controllers/fnv_m_connection.h"
#include "devkit/line_commands.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/spline_graph.h"
#include "gasstand/dimel.h"
#include "gasstand/kaprium_frames.h"
#include "gasstand/meter_table.h"
#include "gasstand/meter_writes.h"
#include "gasstand/ramp_places.h"
#include "gasstand/stand_run.h"
#include "gasstand/stand_sequence.h"
#include "gasstand/turon.h"
#include "gasstand/ui/dimel_form.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/stand_dialogs.h"
#include "gasstand/ui/turon_form.h"
#include "guard_rig.h"
#include "services/current_connection.h"
#include "sim/fnv_m_sim.h"
#include "sim/kaprium_stand_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/line_stands_sim.h"
#include "support/controller_line_test.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "write_guard.h"

namespace {

using writeguard::Case;
using testsupport::PumpEventsUntil;

constexpr int kStandGuardWait = 30000;

// ---- the ramp calibration's correction write --------------------------

struct GasGuardGrid : gasstand::StandRunView {
  void SetCell(gasstand::StandGrid grid, int column, int row, const std::string& text) override {
    cells[{static_cast<int>(grid), column, row}] = text;
  }
  std::string Cell(gasstand::StandGrid grid, int column, int row) const override {
    const auto it = cells.find({static_cast<int>(grid), column, row});
    return it == cells.end() ? std::string() : it->second;
  }
  void ShowPlace(int, int) override {}
  std::string ShownFrom() const override { return "10-01"; }
  std::string ShownTo() const override { return "99-00"; }
  void MeterListChanged() override {}
  bool KeyFobTargetEnabled() const override { return false; }
  void ClickKeyFobTarget() override {}
  void DebugLine(const std::string&) override {}
  std::map<std::tuple<int, int, int>, std::string> cells;
};

struct GasGuardSequenceView : gasstand::SequenceView {
  void SetOutputWord(uint16_t) override {}
  void ShowStageText(const std::string&) override {}
  void MessageLine(const std::string&) override {}
  void ShowStatus1(const std::string&) override {}
  void ShowError(const std::string&, const std::string&) override {}
  void ReadEnvironment(gasstand::STAND_SETTINGS&) override {}
  std::string SaveRun() override { return "/x/1.rmp"; }
  void ShowRepeats(int) override {}
  void ShowRestSeconds(int) override {}
  void SetInfoColour(int) override {}
  void StopActiveRamp() override {}
  std::string TimeOfDay() const override { return "12:00:00"; }
};

struct GasGuardMeterQueue : gasstand::MeterCommands {
  void QueueGasValve(const TTDVE&, uint32_t, bool) override {}
  void QueueCounterCorrection(const TTDVE&, uint32_t serial, uint8_t a, uint8_t b, uint8_t c) override {
    written.push_back({serial, {a, b, c}});
  }
  void QueueIrbasValueWrite(const TTDVE&, uint32_t, double) override {}
  void QueueEpromWrite(const TTDVE&, uint32_t, uint8_t, std::span<const uint8_t>, const std::string&) override {}
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> written;
};

uint32_t GasGuardMeter() { return 26u << 16 | 900u; }

// A meter's 'g' packet: impulse stamp (1/64 s), litres, the stored Qmax
// correction byte.
BUFFER_PACKET GasGuardPacket(uint16_t stamp, double litres, uint8_t qmax_byte) {
  BUFFER_PACKET b;
  uint8_t* p = b.Packet;
  const uint32_t serial = GasGuardMeter();
  p[0] = 26;
  p[1] = 'g';
  p[2] = static_cast<uint8_t>(serial);
  p[3] = static_cast<uint8_t>(serial >> 8);
  p[4] = static_cast<uint8_t>(serial >> 16);
  p[5] = 20;
  const uint32_t whole = static_cast<uint32_t>(litres);
  for (int i = 0; i < 4; ++i) p[10 + i] = static_cast<uint8_t>(whole >> (8 * i));
  p[16] = static_cast<uint8_t>(stamp);
  p[17] = static_cast<uint8_t>(stamp >> 8);
  p[21] = 0x0F;
  p[22] = 0x08;
  p[23] = qmax_byte;
  return b;
}

// "Рампа 1", the run's state 16: each meter's new corrections go to it.
// Never answered: the meter sent no packet in this run (its place holds one
// from before it). Changed, then no good read: the meter's corrections were
// changed, its packets of the run make no point (its clock stood still).
// Neither may get corrections written: they would only be old bytes.
void GasGuardRampCorrections(Case c) {
  gasstand::METER_TABLE table;
  gasstand::ClearMeterTable(table);
  gasstand::StandPlaces places(table, gasstand::StandPlaces::Hooks{});
  GasGuardGrid grid;
  gasstand::StandRun run(places, table, grid);
  gasstand::STAND_SETTINGS settings;
  GasGuardSequenceView view;
  GasGuardMeterQueue queue;
  uint32_t tick = 100000;
  double days = 46000;
  gasstand::StandSequence seq(run, places, settings, view, [&] { return tick; }, [&] { return days; });
  places.SetCommands(&queue);
  settings.EnableHerm = 0;
  settings.Enable02Qmax = settings.EnableQmin = 0;
  settings.EnableQmax = c == Case::kChangedThenSilent ? 1 : 0;
  settings.Qmax = 6.0;
  settings.VolumeQmax = 50;
  settings.EnableCorrToCnt = 1;
  gasstand::RAMP_PLACE& place = places.Place(1, 0);
  place.Serial = GasGuardMeter();
  // The place's packet from before the run.
  const BUFFER_PACKET old = GasGuardPacket(64, 90, 0xE1);
  std::copy(old.Packet, old.Packet + sizeof place.LastPacket, place.LastPacket);
  seq.LoadRunMeters();
  run.state = 1;
  bool sent = false;
  for (int k = 0; k < 400 && run.state != gasstand::kStateWriteCorrections && run.state != gasstand::kStateEnd; ++k) {
    if (run.state == gasstand::kStateQmax && !sent) {
      run.HandleMeterPacket(GasGuardPacket(64, 100, 0x20));
      run.HandleMeterPacket(GasGuardPacket(64, 160, 0x20));
      sent = true;
    }
    tick += 500;
    days += 0.5 / 86400;
    seq.Tick(0, 20, 20);
  }
  EXPECT_EQ(sent, c == Case::kChangedThenSilent);
  EXPECT_TRUE(run.state == gasstand::kStateEnd || run.state == gasstand::kStateSave ||
              run.state == gasstand::kStateWriteCorrections)
      << run.state;
  EXPECT_TRUE(queue.written.empty()) << "corrections written without a point of this run";
}

// ---- the ramp grid's meter writes (pop-up menu of a place) ----

// What the stand queued for its meters through the radio block's tasks.
struct GasGuardStandQueue : gasstand::MeterCommands {
  struct Command {
    std::string kind;
    uint32_t serial;
    std::vector<uint8_t> bytes;
    double litres;
  };
  void QueueGasValve(const TTDVE&, uint32_t serial, bool close) override {
    sent.push_back({"valve", serial, {static_cast<uint8_t>(close)}, 0});
  }
  void QueueCounterCorrection(const TTDVE&, uint32_t serial, uint8_t a, uint8_t b, uint8_t c) override {
    sent.push_back({"corrections", serial, {a, b, c}, 0});
  }
  void QueueIrbasValueWrite(const TTDVE&, uint32_t serial, double litres) override {
    sent.push_back({"reading", serial, {}, litres});
  }
  void QueueEpromWrite(const TTDVE&, uint32_t serial, uint8_t address, std::span<const uint8_t> data,
                       const std::string&) override {
    std::vector<uint8_t> bytes{address};
    bytes.insert(bytes.end(), data.begin(), data.end());
    sent.push_back({"eprom", serial, bytes, 0});
  }
  std::vector<Command> sent;
};

// One write of the ramp grid's pop-up menu for the place's meter. Never
// answered: the meter sent nothing in this visit. Changed, then silent:
// its last packet holds corrections the meter has since changed, and no
// newer packet came. Either way exactly what the operator typed goes out
// (or nothing, when a field is refused), never a value of the packet.
using GasGuardStandAction =
    std::function<void(gasstand::StandPlaces&, const gasstand::RAMP_PLACE&, gasstand::MeterCommands*)>;

void GasGuardStandMeterWrite(Case c, const GasGuardStandAction& act,
                             const std::vector<GasGuardStandQueue::Command>& expected) {
  gasstand::METER_TABLE table;
  gasstand::ClearMeterTable(table);
  gasstand::StandPlaces places(table, gasstand::StandPlaces::Hooks{});
  GasGuardStandQueue queue;
  places.SetCommands(&queue);
  gasstand::RAMP_PLACE& place = places.Place(1, 0);
  place.Serial = GasGuardMeter();
  if (c == Case::kChangedThenSilent) {
    const BUFFER_PACKET heard = GasGuardPacket(64, 90, 0xE1);
    std::copy(heard.Packet, heard.Packet + sizeof place.LastPacket, place.LastPacket);
  }
  act(places, place, &queue);
  ASSERT_EQ(queue.sent.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(queue.sent[i].kind, expected[i].kind);
    EXPECT_EQ(queue.sent[i].serial, GasGuardMeter());
    EXPECT_EQ(queue.sent[i].bytes, expected[i].bytes);
    EXPECT_DOUBLE_EQ(queue.sent[i].litres, expected[i].litres);
  }
}

// "Записать коррекцию в счётчик": the three typed corrections; a field
// beyond the meter's byte refuses the write whole.
void GasGuardStandCorrections(gasstand::StandPlaces& places, const gasstand::RAMP_PLACE& place,
                              gasstand::MeterCommands*) {
  const gasstand::TypedCorrections refused = gasstand::ReadTypedCorrections({"1,5", "9", "2"});
  EXPECT_FALSE(refused.refusal.empty());
  const gasstand::TypedCorrections typed = gasstand::ReadTypedCorrections({"1,5", "-0.5", "2"});
  ASSERT_TRUE(typed.refusal.empty()) << typed.refusal;
  EXPECT_TRUE(places.WriteCorrectionsToMeter(place.Serial, place.Info, typed.values[0], typed.values[1],
                                             typed.values[2]));
}

// "Записать показания в счётчик": the typed reading in litres; a reading
// that is no number of its field sends nothing.
void GasGuardStandReading(gasstand::StandPlaces& places, const gasstand::RAMP_PLACE& place, gasstand::MeterCommands*) {
  EXPECT_TRUE(places.WriteMeterReading(place.Serial, place.Info, "12x").has_value());
  EXPECT_FALSE(places.WriteMeterReading(place.Serial, place.Info, "12,345").has_value());
}

// "Записать коэффициент коррекции по давлению": p and NOT p at 0x43 from
// the typed coefficient; one beyond the byte sends nothing.
void GasGuardStandPressure(gasstand::StandPlaces&, const gasstand::RAMP_PLACE& place,
                           gasstand::MeterCommands* commands) {
  EXPECT_FALSE(gasstand::WritePressureCorrection(commands, place.Serial, place.Info, 9.0));
  EXPECT_TRUE(gasstand::WritePressureCorrection(commands, place.Serial, place.Info, 2.5));
}

// ---- DIMEL: the limit cells, the lamp type, the start ------------------

constexpr int kStandGuardDimelCom = 191;
constexpr uint8_t kStandGuardDimel = 9;

class StandGuardDimelLine : public testsupport::ControllerLineTest<kStandGuardDimelCom> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerLineTest::SetUp());
    line_.SetDevice(kStandGuardDimel, sim::DimelDevice(model_));
    ASSERT_NO_FATAL_FAILURE(OpenConnection());
  }
  std::shared_ptr<sim::DimelModel> model_ = std::make_shared<sim::DimelModel>();
};

class StandGuardDimel : public writeguard::Rig<StandGuardDimelLine> {
 public:
  ~StandGuardDimel() override {
    if (window) window->close();
    window.reset();
  }
  // The tester's model, under the line's lock.
  template <class F>
  auto Tester(F f) {
    return line_.WithDevice(kStandGuardDimel, [&](sim::LineDevice&) { return f(*model_); });
  }
  // The stage's limit as the tester holds it (firmware 4 cells).
  uint16_t Limit(gasstand::DimelTable table, int stage) {
    const gasstand::DimelCells cells = gasstand::DimelLimitCells(4, table, stage);
    return Tester([&](sim::DimelModel& m) { return static_cast<uint16_t>(m.cells[cells.low] | m.cells[cells.high] << 8); });
  }
  void SetLimit(gasstand::DimelTable table, int stage, uint16_t value) {
    const gasstand::DimelCells cells = gasstand::DimelLimitCells(4, table, stage);
    Tester([&](sim::DimelModel& m) {
      m.cells[cells.low] = static_cast<uint8_t>(value);
      m.cells[cells.high] = static_cast<uint8_t>(value >> 8);
      return 0;
    });
  }
  void Silent(bool on) {
    Tester([&](sim::DimelModel& m) { return m.silent = on; });
  }
  // The commands that change the tester, heard from `from` on.
  std::vector<std::pair<uint8_t, uint8_t>> Writes(size_t from = 0) {
    return Tester([&](sim::DimelModel& m) {
      std::vector<std::pair<uint8_t, uint8_t>> out;
      for (size_t k = from; k < m.received.size(); ++k)
        if (m.received[k].second == 101 || m.received[k].second == 12 || m.received[k].second == 2)
          out.push_back(m.received[k]);
      return out;
    });
  }
  size_t Heard() {
    return Tester([](sim::DimelModel& m) { return m.received.size(); });
  }

  // The window as the case leaves it: never answered (the tester silent
  // while the window opened and read it, back for the action), or read
  // whole with every Pmax at 0x1234 and then changed behind the window:
  // another tool set stage 7's Pmax and the lamp type.
  void Open(Case c) {
    for (int s = 0; s < gasstand::kDimelStages; ++s) SetLimit(gasstand::DimelTable::Pmax, s, 0x1234);
    Tester([](sim::DimelModel& m) { return m.lamp_type = 1; });
    if (c == Case::kNeverAnswered) Silent(true);
    window = std::make_unique<gasstand_ui::TFormDimel>(nullptr, kStandGuardDimel);
    if (c == Case::kNeverAnswered) {
      Silent(false);
      return;
    }
    ASSERT_EQ(window->Table(gasstand::DimelTable::Pmax)[7], 0x1234);
    SetLimit(gasstand::DimelTable::Pmax, 7, 0x0BB8);
    Tester([](sim::DimelModel& m) { return m.lamp_type = 4; });
  }
  // A click on Pmax's line at the stage; the first one asks the password.
  void ClickPmax(int stage, double watts) {
    if (!window->PasswordAccepted()) {
      dialogs.Expect("пароль", IDOK, gasstand::kDimelPassword);
      window->GraphClick(Qt::LeftButton, {}, 1.0, stage, window->GraphP->GetLine(1));
      ASSERT_TRUE(window->PasswordAccepted());
    }
    window->GraphClick(Qt::LeftButton, {}, watts, stage, window->GraphP->GetLine(1));
  }

  testsupport::ScriptedDialogs dialogs;
  std::unique_ptr<gasstand_ui::TFormDimel> window;
};

// A click on the Pmax line: the stage's two cells get the clicked value,
// no other cell is written; the tester gone silent gets no byte.
void StandGuardDimelLimit(Case c) {
  StandGuardDimel rig;
  ASSERT_NO_FATAL_FAILURE(rig.Open(c));
  rig.ClickPmax(3, 40.0);
  EXPECT_EQ(rig.Limit(gasstand::DimelTable::Pmax, 3), 4000);
  if (c == Case::kTwoInARow) {
    rig.ClickPmax(4, 25.0);
    EXPECT_EQ(rig.Limit(gasstand::DimelTable::Pmax, 4), 2500);
    EXPECT_EQ(rig.Limit(gasstand::DimelTable::Pmax, 3), 4000) << "the second click undid the first";
  }
  for (int s = 0; s < gasstand::kDimelStages; ++s) {
    if (s == 3 || (s == 4 && c == Case::kTwoInARow)) continue;
    EXPECT_EQ(rig.Limit(gasstand::DimelTable::Pmax, s), s == 7 && c != Case::kNeverAnswered ? 0x0BB8 : 0x1234)
        << "stage " << s << " written by a click on another stage";
  }
  if (c != Case::kChangedThenSilent) return;
  // Stage 9 changed behind the window, then the tester falls silent: the
  // next click writes no byte.
  rig.SetLimit(gasstand::DimelTable::Pmax, 9, 0x0102);
  rig.Silent(true);
  const size_t from = rig.Heard();
  rig.ClickPmax(5, 30.0);
  EXPECT_TRUE(rig.Writes(from).empty()) << "a byte sent to a tester that no longer answers";
  EXPECT_EQ(rig.window->LPASS->text().toStdString(), "Ошибка обмена");
  rig.Silent(false);
  EXPECT_EQ(rig.Limit(gasstand::DimelTable::Pmax, 9), 0x0102);
}

// The lamp type list: command 12 carries the item the operator chose and
// nothing else is written.
void StandGuardDimelLampType(Case c) {
  StandGuardDimel rig;
  ASSERT_NO_FATAL_FAILURE(rig.Open(c));
  const size_t from = rig.Heard();
  rig.window->bTYPE->setCurrentIndex(2);
  emit rig.window->bTYPE->activated(2);
  rig.window->Timer1Timer();
  std::vector<std::pair<uint8_t, uint8_t>> writes = rig.Writes(from);
  ASSERT_FALSE(writes.empty());
  for (const auto& [data, command] : writes) {
    EXPECT_EQ(command, 12) << "written besides the lamp type";
    EXPECT_EQ(data, 2) << "a lamp type the operator did not choose";
  }
  EXPECT_EQ(rig.Tester([](sim::DimelModel& m) { return m.lamp_type; }), 2);
}

// "Старт проверки": command 2 alone.
void StandGuardDimelStart(Case c) {
  StandGuardDimel rig;
  ASSERT_NO_FATAL_FAILURE(rig.Open(c));
  const size_t from = rig.Heard();
  rig.window->StartP->click();
  const std::vector<std::pair<uint8_t, uint8_t>> writes = rig.Writes(from);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], (std::pair<uint8_t, uint8_t>{0, 2}));
}

// ---- TURON: the place table (line commands 100/101) --------------------

constexpr int kStandGuardTuronCom = 192;
constexpr uint8_t kStandGuardTuron = 12;

class StandGuardTuronLine : public testsupport::ControllerLineTest<kStandGuardTuronCom> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerLineTest::SetUp());
    line_.SetDevice(kStandGuardTuron, sim::TuronDevice(model_));
    ASSERT_NO_FATAL_FAILURE(OpenConnection());
  }
  std::shared_ptr<sim::TuronModel> model_ = std::make_shared<sim::TuronModel>();
};

class StandGuardTuron : public writeguard::Rig<StandGuardTuronLine> {
 public:
  ~StandGuardTuron() override {
    if (window) window->close();
    window.reset();
  }
  template <class F>
  auto Stand(F f) {
    return line_.WithDevice(kStandGuardTuron, [&](sim::LineDevice&) { return f(*model_); });
  }
  void SetPlace(int place, const sim::OneWireCode& code) {
    Stand([&](sim::TuronModel& m) {
      for (int j = 0; j < 6; ++j) m.cells[gasstand::kTuronFirstCell + 6 * place + j] = code[j + 1];
      return 0;
    });
  }
  std::array<uint8_t, 6> Place(int place) {
    return Stand([&](sim::TuronModel& m) {
      std::array<uint8_t, 6> cells{};
      for (int j = 0; j < 6; ++j) cells[j] = m.cells[gasstand::kTuronFirstCell + 6 * place + j];
      return cells;
    });
  }
  void Silent(bool on) {
    Stand([&](sim::TuronModel& m) { return m.silent = on; });
  }
  size_t Heard() {
    return Stand([](sim::TuronModel& m) { return m.received.size(); });
  }
  // The bytes written (command 101) from `from` on.
  std::vector<uint8_t> Writes(size_t from) {
    return Stand([&](sim::TuronModel& m) {
      std::vector<uint8_t> out;
      for (size_t k = from; k < m.received.size(); ++k)
        if (m.received[k].second == devkit::line_command::kWriteByte) out.push_back(m.received[k].first);
      return out;
    });
  }
  // The operator deletes the place's code.
  void Delete(int place) {
    window->ADR_TDClick(window->AdrLabels[static_cast<size_t>(place)]);
    window->BTN_DELETE->click();
  }

  testsupport::ScriptedDialogs dialogs;
  std::unique_ptr<gasstand_ui::TFormTuron> window;
};

sim::OneWireCode StandGuardSensor(uint8_t n) { return sim::Ds1820Code({n, 0x11, 0x22, 0x33, 0x44, n}); }

// "SAVE ADR_ROM TO EEPROM": the places the operator deleted (or placed, or
// moved) get their codes; every other place keeps what the stand holds,
// also when it changed after the window read it.
void StandGuardTuronSave(Case c) {
  StandGuardTuron rig;
  for (int p = 0; p < gasstand::kTuronPlaces; ++p) rig.SetPlace(p, StandGuardSensor(static_cast<uint8_t>(p + 1)));
  if (c == Case::kNeverAnswered) rig.Silent(true);
  rig.window = std::make_unique<gasstand_ui::TFormTuron>(nullptr, kStandGuardTuron);
  rig.window->show();
  QApplication::processEvents();
  if (c == Case::kNeverAnswered) {
    for (int p = 0; p < gasstand::kTuronPlaces; ++p) ASSERT_EQ(rig.window->Places().states[p], 0);
    rig.Silent(false);
  } else {
    ASSERT_EQ(rig.window->Places().codes[6], StandGuardSensor(7));
    // Another tool puts a new sensor into place 7 after the window read it.
    rig.SetPlace(6, StandGuardSensor(0x77));
  }
  rig.Delete(2);
  rig.window->SaveROM->click();
  EXPECT_EQ(rig.Place(2), (std::array<uint8_t, 6>{})) << "the operator's delete";
  for (int p = 0; p < gasstand::kTuronPlaces; ++p) {
    if (p == 2) continue;
    const sim::OneWireCode held = StandGuardSensor(c != Case::kNeverAnswered && p == 6 ? 0x77 : static_cast<uint8_t>(p + 1));
    std::array<uint8_t, 6> cells{};
    std::copy(held.begin() + 1, held.begin() + 7, cells.begin());
    EXPECT_EQ(rig.Place(p), cells) << "place " << p + 1 << " written from the window's older copy";
  }
}

// ---- TURON: block command 40 through the FNV-M master ------------------

constexpr int kStandGuardTuronBlockCom = 193;

class StandGuardTuronBlocks {
 public:
  StandGuardTuronBlocks() : fnvm(line) {
    testsupport::EnsureApp();
    controllers::RegisterControllerConnectionKinds();
    model->state_block.assign(gasstand::kTuronStateLength, 0);
    model->state_block[0] = 3;
    line.SetDevice(kStandGuardTuron, sim::TuronDevice(model));
    fnvm.SetBlockDevice(kStandGuardTuron, sim::TuronBlocks(model));
    if (!pty.ok()) return;
    pty.MapAsCom(kStandGuardTuronBlockCom);
    pty.StartResponder([this](const std::vector<uint8_t>& chunk) { return fnvm.Feed(chunk); });
    connection = std::make_unique<TFNV_MConnection>(std::to_string(kStandGuardTuronBlockCom));
    ok = connection->Open() && connection->Connect();
    saved = CurrentConnection;
    CurrentConnection = connection.get();
  }
  ~StandGuardTuronBlocks() {
    if (window) window->close();
    window.reset();
    CurrentConnection = saved;
    connection.reset();
    pty.StopPeer();
  }
  template <class F>
  auto Stand(F f) {
    return line.WithDevice(kStandGuardTuron, [&](sim::LineDevice&) { return f(*model); });
  }
  // The data of the block commands 40 heard.
  std::vector<std::vector<uint8_t>> Commands40() {
    std::vector<std::vector<uint8_t>> out;
    for (const std::vector<uint8_t>& f : fnvm.Frames())
      if (f.size() > 6 && f[4] == gasstand::kTuronWriteCommand) out.emplace_back(f.begin() + 6, f.end() - 1);
    return out;
  }

  sim::LineBusSim line;
  sim::FnvMSim fnvm;
  std::shared_ptr<sim::TuronModel> model = std::make_shared<sim::TuronModel>();
  testsupport::PtyPair pty;
  std::unique_ptr<TFNV_MConnection> connection;
  TZVDConnection* saved = nullptr;
  bool ok = false;
  testsupport::ScriptedDialogs dialogs;
  std::unique_ptr<gasstand_ui::TFormTuron> window;
};

// "WRITE 40": the 28 bytes of the typed number and nothing else; a number
// beyond a byte is refused with a box and sends nothing.
void StandGuardTuronWrite40(Case c) {
  StandGuardTuronBlocks rig;
  ASSERT_TRUE(rig.ok);
  if (c == Case::kNeverAnswered) rig.Stand([](sim::TuronModel& m) { return m.blocks_silent = true; });
  rig.window = std::make_unique<gasstand_ui::TFormTuron>(nullptr, kStandGuardTuron);
  rig.window->show();
  QApplication::processEvents();
  if (c == Case::kChangedThenSilent) {
    ASSERT_EQ(rig.window->L_STATE->text().toStdString(), gasstand::TuronStateText(3));
    // The stand's test ends behind the window, then its blocks go silent.
    rig.Stand([](sim::TuronModel& m) {
      m.state_block[0] = 7;
      m.state_block[1] = 42;
      return m.blocks_silent = true;
    });
  }
  rig.window->NTP->setText(QStringLiteral("300"));
  rig.dialogs.Expect("255", IDOK);
  rig.window->ButWR40->click();
  EXPECT_TRUE(rig.Commands40().empty()) << "a number beyond a byte was sent";
  rig.window->NTP->setText(QStringLiteral("7"));
  rig.window->ButWR40->click();
  const std::array<uint8_t, 28> typed = gasstand::TuronWriteRequest(7);
  const std::vector<std::vector<uint8_t>> heard = rig.Commands40();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], std::vector<uint8_t>(typed.begin(), typed.end()));
}

// ---- KAPRIUM: the output word of the stand window's manual control ----

constexpr int kStandGuardKapriumCom = 194;

class StandGuardKaprium {
 public:
  explicit StandGuardKaprium(Case c) {
    testsupport::EnsureApp();
    if (!pty.ok()) return;
    pty.MapAsCom(kStandGuardKapriumCom);
    pty.StartResponder([this](const std::vector<uint8_t>& chunk) { return stand.Take(chunk); });
    saved_ini = ParamsIni;
    saved_data = DataFolder;
    DataFolder = dir.path();  // the compensation journal goes there
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    ini->WriteInteger("IrbasStend", "ComPort", kStandGuardKapriumCom);
    ParamsIni = ini.get();
    if (c == Case::kNeverAnswered) stand.SetFault(sim::KapriumStand::Fault::kSilent);
    window = std::make_unique<gasstand_ui::TIrbasStend>(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    ok = true;
  }
  ~StandGuardKaprium() {
    window.reset();
    pty.StopPeer();
    ParamsIni = saved_ini;
    DataFolder = saved_data;
  }
  // Waits until the controller has heard the word in a request after
  // `from` more requests, and returns every word heard from then on.
  bool HearsWord(uint16_t word) {
    const size_t from = stand.WordsHeard().size();
    return PumpEventsUntil(
        [&] {
          const std::vector<uint16_t> words = stand.WordsHeard();
          return words.size() > from + 1 && words.back() == word;
        });
  }
  // The words heard since `from`.
  std::vector<uint16_t> WordsFrom(size_t from) {
    const std::vector<uint16_t> words = stand.WordsHeard();
    return std::vector<uint16_t>(words.begin() + static_cast<long>(std::min(from, words.size())), words.end());
  }
  // The word the diagram shows: the valve frames shown.
  uint16_t Shown() {
    uint16_t shown = 0;
    for (int bit = 0; bit < gasstand::kValveFrames; ++bit)
      if (!window->Valves[static_cast<size_t>(bit)]->isHidden()) shown = static_cast<uint16_t>(shown | 1u << bit);
    return shown;
  }
  void OpenValve(int bit) {
    const QRect at = window->Valves[static_cast<size_t>(bit)]->geometry();
    window->OpenValvesAt(at.center().x(), at.center().y());
  }

  testsupport::PtyPair pty;
  sim::KapriumStand stand;
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  TFastIniFile* saved_ini = nullptr;
  std::string saved_data;
  std::unique_ptr<gasstand_ui::TIrbasStend> window;
  bool ok = false;
};

// One manual action on the stand diagram. Never answered: the controller
// was silent from the start. Changed, then silent: the controller reported
// outputs of its own (as after a switch the window did not make) and then
// fell silent. Either way the word sent is the word the diagram showed with
// the operator's change, never one built from the controller's report.
// `passing`: the words the action may send on its way to `expected`.
void StandGuardKapriumManual(Case c, const std::function<void(StandGuardKaprium&)>& act, uint16_t expected,
                             std::vector<uint16_t> passing = {}) {
  StandGuardKaprium rig(c);
  ASSERT_TRUE(rig.ok);
  ASSERT_TRUE(rig.HearsWord(gasstand::kRampsStoppedWord));
  if (c != Case::kNeverAnswered) {
    ASSERT_TRUE(PumpEventsUntil([&] { return rig.window->Link().LinkOk(); }));
    rig.stand.ReportStateWord(0x0003);
    ASSERT_TRUE(PumpEventsUntil([&] { return rig.window->Link().StateWord() == 0x0003; }));
    rig.stand.SetFault(sim::KapriumStand::Fault::kSilent);
    ASSERT_TRUE(PumpEventsUntil([&] { return !rig.window->Link().LinkOk(); }));
  }
  rig.window->mManual->setChecked(true);
  const size_t from = rig.stand.WordsHeard().size();
  act(rig);
  ASSERT_TRUE(rig.HearsWord(expected)) << std::hex << rig.stand.WordsHeard().back();
  passing.push_back(gasstand::kRampsStoppedWord);
  passing.push_back(expected);
  for (uint16_t word : rig.WordsFrom(from))
    EXPECT_NE(std::find(passing.begin(), passing.end(), word), passing.end())
        << std::hex << word << ": a word the operator did not set";
  EXPECT_EQ(rig.Shown(), expected) << "the diagram shows another word than the one sent";
}

constexpr uint16_t kStandGuardRest = gasstand::kRampsStoppedWord;

// A click on the diagram where a valve is drawn opens it (two clicks in a
// row: both stay open).
void StandGuardKapriumOpen(Case c) {
  if (c == Case::kTwoInARow) {
    StandGuardKapriumManual(
        c,
        [](StandGuardKaprium& rig) {
          rig.OpenValve(0);
          rig.OpenValve(1);
        },
        kStandGuardRest | 0x0003, {kStandGuardRest | 0x0001});
    return;
  }
  StandGuardKapriumManual(c, [](StandGuardKaprium& rig) { rig.OpenValve(0); }, kStandGuardRest | 0x0001);
}

// A click on an open valve's frame closes it (two in a row: both closed).
void StandGuardKapriumClose(Case c) {
  const auto close = [](StandGuardKaprium& rig, int bit) {
    rig.window->Valves[static_cast<size_t>(bit)]->Image1MouseDown(Qt::LeftButton, 1, 1);
  };
  if (c == Case::kTwoInARow) {
    StandGuardKapriumManual(
        c,
        [&](StandGuardKaprium& rig) {
          close(rig, 6);
          close(rig, 10);
        },
        kStandGuardRest & ~0x0440, {kStandGuardRest & ~0x0040});
    return;
  }
  StandGuardKapriumManual(c, [&](StandGuardKaprium& rig) { close(rig, 6); }, kStandGuardRest & ~0x0040);
}

// "Старт" of ramp 1, then "Стоп": the run drives the controller only with
// the words of ramp 1's profiles, and the stop leaves both ramps at rest.
void StandGuardKapriumRamp(Case c) {
  std::vector<uint16_t> ramp1(gasstand::STAND_OUTPUT_WORDS.begin(), gasstand::STAND_OUTPUT_WORDS.begin() + 10);
  StandGuardKapriumManual(
      c,
      [](StandGuardKaprium& rig) {
        ASSERT_TRUE(rig.window->Places().AssignPlace(1, 0x0A0005, 0));
        rig.window->ButtonStartRampa1->click();
        ASSERT_TRUE(rig.HearsWord(gasstand::STAND_OUTPUT_WORDS[1])) << "the ramp's start word";
        ASSERT_TRUE(rig.window->ButtonStopRampa1->isEnabled());
        rig.window->ButtonStopRampa1->click();
      },
      gasstand::kRampsStoppedWord, ramp1);
}

}  // namespace

WRITE_GUARD_FAMILY(gasstand) {
  return {
      writeguard::Row{"ramp_corrections", "Стенд калибровки (рампа)", "Запись коррекции в счётчики (по окончании прогона)",
                      "коррекции Qmin, 0,2 Qmax, Qmax в счётчик", writeguard::kBothCases, &GasGuardRampCorrections},
      writeguard::Row{"ramp_meter_corrections", "Стенд калибровки (рампа)", "Записать коррекцию в счётчик",
                      "коррекции Qmin, 0,2 Qmax, Qmax: введённые", writeguard::kBothCases,
                      [](Case c) {
                        GasGuardStandMeterWrite(c, &GasGuardStandCorrections, {{"corrections", 0, {23, 0xF8, 31}, 0}});
                      }},
      writeguard::Row{"ramp_meter_zero_corrections", "Стенд калибровки (рампа)", "Обнулить коррекцию в счётчике",
                      "коррекции Qmin, 0,2 Qmax, Qmax: нули", writeguard::kBothCases,
                      [](Case c) {
                        GasGuardStandMeterWrite(
                            c,
                            [](gasstand::StandPlaces& places, const gasstand::RAMP_PLACE& place,
                               gasstand::MeterCommands*) {
                              EXPECT_TRUE(places.WriteCorrectionsToMeter(place.Serial, place.Info, 0, 0, 0));
                            },
                            {{"corrections", 0, {0, 0, 0}, 0}});
                      }},
      writeguard::Row{"ramp_meter_reading", "Стенд калибровки (рампа)", "Записать показания в счётчик",
                      "показания счётчика: введённые, в литрах", writeguard::kBothCases,
                      [](Case c) { GasGuardStandMeterWrite(c, &GasGuardStandReading, {{"reading", 0, {}, 12345.0}}); }},
      writeguard::Row{"ramp_meter_pressure", "Стенд калибровки (рампа)", "Записать коэффициент коррекции по давлению",
                      "EPROM 0x43: p и NOT p из введённого коэффициента", writeguard::kBothCases,
                      [](Case c) {
                        GasGuardStandMeterWrite(c, &GasGuardStandPressure, {{"eprom", 0, {0x43, 38, 217}, 0}});
                      }},
      writeguard::Row{"kaprium_valve_open", "Технологическая калибровка счетчиков \"ИРБАС-УВ\"",
                      "щелчок по клапану на схеме стенда (ручное управление)",
                      "KAPRIUM: слово выходов с открытым клапаном", writeguard::kAllCases, &StandGuardKapriumOpen},
      writeguard::Row{"kaprium_valve_close", "Технологическая калибровка счетчиков \"ИРБАС-УВ\"",
                      "щелчок по открытому клапану (ручное управление)",
                      "KAPRIUM: слово выходов с закрытым клапаном", writeguard::kAllCases, &StandGuardKapriumClose},
      writeguard::Row{"kaprium_profile", "Технологическая калибровка счетчиков \"ИРБАС-УВ\"",
                      "Профили: \"Накачка проверки герметичности\" (ручное управление)",
                      "KAPRIUM: слово выходов профиля", writeguard::kBothCases,
                      [](Case c) {
                        StandGuardKapriumManual(
                            c, [](StandGuardKaprium& rig) { rig.window->pmProfil->actions().at(3)->trigger(); },
                            gasstand::STAND_OUTPUT_WORDS[3]);
                      }},
      writeguard::Row{"kaprium_ramp_start_stop", "Технологическая калибровка счетчиков \"ИРБАС-УВ\"",
                      "Старт, затем Стоп (рампа 1)", "KAPRIUM: слова профилей рампы 1, затем слово останова",
                      writeguard::kBothCases, &StandGuardKapriumRamp},
      writeguard::Row{"dimel_limit", "Тестирующее устройство \"ДИМЕЛ\"", "щелчок по линии предела на графике",
                      "100/101: ячейки предела стадии, щёлкнутое значение", writeguard::kAllCases,
                      &StandGuardDimelLimit},
      writeguard::Row{"dimel_lamp_type", "Тестирующее устройство \"ДИМЕЛ\"", "список типов ламп",
                      "12: выбранный тип", writeguard::kBothCases, &StandGuardDimelLampType},
      writeguard::Row{"dimel_start", "Тестирующее устройство \"ДИМЕЛ\"", "Старт проверки", "2: пуск проверки",
                      writeguard::kBothCases, &StandGuardDimelStart},
      writeguard::Row{"turon_save", "Стенд ТУРОН", "SAVE ADR_ROM TO EEPROM",
                      "100/101: ячейки мест, изменённых оператором", writeguard::kBothCases, &StandGuardTuronSave},
      writeguard::Row{"turon_write40", "Стенд ТУРОН", "WRITE 40", "блок 40: 28 байт с введённым номером",
                      writeguard::kBothCases, &StandGuardTuronWrite40},
  };
}
