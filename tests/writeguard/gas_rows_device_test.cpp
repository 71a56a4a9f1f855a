// The write guard's rows of the gas alarms and the gas-meter stand
// (write_guard.h): the KIO modules' window "Сигнализаторы ГДУ-31" against
// the simulated KIO line on a pseudo-terminal, and the ramp calibration's
// correction write against the simulated meters of a KAPRIUM ramp.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "gas/kio_registers.h"
#include "gas/ui/kio_form.h"
#include "gasstand/meter_table.h"
#include "gasstand/ramp_places.h"
#include "gasstand/stand_run.h"
#include "gasstand/stand_sequence.h"
#include "guard_rig.h"
#include "sim/kio_bus_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "write_guard.h"

namespace {

using writeguard::Case;
using testsupport::PumpEventsUntil;

constexpr int kGasGuardCom = 151;
constexpr int kGasGuardWait = 30000;
constexpr uint8_t kGasGuardKio = 5;

// ---- KIO: register 0, the control word -------------------------------

class GasGuardKio : public writeguard::Rig<testsupport::MeterWindowTest<sim::KioBus, kGasGuardCom>> {
 public:
  GasGuardKio() {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules.push_back(sim::KioModule::Make(kGasGuardKio, 12, 12345));
    meter_.modules[0].regs[0] = 0x0001;  // channel 1 off, the relay block off
  }
  ~GasGuardKio() override { window.reset(); }

  void SetPresent(bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules[0].present = present;
  }
  gas_ui::TFrameKio485* Tile() { return window ? window->tiles().Find(kGasGuardKio) : nullptr; }
  // The control words the module heard.
  std::vector<uint16_t> ControlWords() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint16_t> words;
    for (const sim::KioBus::Write& w : meter_.writes)
      if (w.slave == kGasGuardKio && w.first == gas::kKioRegControl && w.values.size() == 1) words.push_back(w.values[0]);
    return words;
  }
  uint16_t ModuleWord() {
    std::lock_guard<std::mutex> lock(mutex_);
    gas::KioBlock block{};
    std::copy(meter_.modules[0].regs.begin(), meter_.modules[0].regs.end(), block.begin());
    return gas::KioControlWord(block);
  }
  // Two more polls of the module: a queued write would have gone by then.
  void TwoMorePolls() {
    size_t from = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      from = meter_.reads.size();
    }
    ASSERT_TRUE(PumpEventsUntil(
        [&] {
          std::lock_guard<std::mutex> lock(mutex_);
          size_t polls = 0;
          for (size_t k = from; k < meter_.reads.size(); ++k) polls += meter_.reads[k].first == kGasGuardKio;
          return polls >= 2;
        },
        kGasGuardWait));
  }

  // The window with the module's tile as the case leaves it.
  void Prepare(Case c) {
    if (c == Case::kNeverAnswered) {
      // The module never answers; its tile is added by hand.
      SetPresent(false);
      window = std::make_unique<gas_ui::TFormKio>(nullptr, "300", kGasGuardCom, &connection_);
      window->show();
      dialogs.Expect("", IDOK, std::to_string(kGasGuardKio));
      window->findChild<QAction*>("pmAddKio")->trigger();
      ASSERT_NE(Tile(), nullptr);
      return;
    }
    window = std::make_unique<gas_ui::TFormKio>(nullptr, std::to_string(kGasGuardKio), kGasGuardCom, &connection_);
    window->show();
    ASSERT_TRUE(PumpEventsUntil([&] { return Tile() != nullptr && Tile()->BlockCurrent(); }, kGasGuardWait));
    if (c == Case::kChangedThenSilent) {
      // Another operator switches channel 2 off and the relay block on,
      // then the module stops answering.
      {
        std::lock_guard<std::mutex> lock(mutex_);
        meter_.modules[0].regs[1] |= 1;
        meter_.modules[0].regs[gas::kKioRegMaskA] |= 0x4000;
      }
      SetPresent(false);
      ASSERT_TRUE(PumpEventsUntil([&] { return Tile()->link_quality == 0.0; }, kGasGuardWait));
    }
  }

  testsupport::ScriptedDialogs dialogs;
  std::unique_ptr<gas_ui::TFormKio> window;
};

// A click on channel `channel`'s button of the tile's picture.
void GasGuardClickChannel(gas_ui::TFrameKio485& tile, int channel) {
  const QPoint at(31 * channel + 21 + 5 + (channel >= 6 ? 1 : 0) + (channel >= 9 ? 1 : 0), 72 + 30);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), tile.mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&tile, &press);
}

// The two actions of a row: the first, and the one a second action in a row
// does (both change one thing of the control word).
struct GasGuardKioAction {
  std::function<void(gas_ui::TFrameKio485&)> first;
  std::function<void(gas_ui::TFrameKio485&)> second;
  // The control word after both, from the module's word before them.
  std::function<uint16_t(uint16_t)> after_both;
};

void GasGuardRunKio(Case c, const GasGuardKioAction& action) {
  GasGuardKio rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  gas_ui::TFrameKio485& tile = *rig.Tile();
  switch (c) {
    case Case::kNeverAnswered:
    case Case::kChangedThenSilent:
      // Nothing composed from a block the window has not (or no longer) got.
      action.first(tile);
      EXPECT_EQ(rig.window->thread().tasks.Size(), 0u);
      rig.SetPresent(true);
      ASSERT_NO_FATAL_FAILURE(rig.TwoMorePolls());
      EXPECT_TRUE(rig.ControlWords().empty());
      break;
    case Case::kTwoInARow: {
      const uint16_t before = rig.ModuleWord();
      action.first(tile);
      action.second(tile);
      ASSERT_TRUE(PumpEventsUntil([&] { return rig.ControlWords().size() >= 2; }, kGasGuardWait));
      EXPECT_EQ(rig.ControlWords().back(), action.after_both(before));
      EXPECT_EQ(rig.ModuleWord(), action.after_both(before));
      break;
    }
  }
}

void GasGuardKioChannels(Case c) {
  GasGuardRunKio(c, {[](gas_ui::TFrameKio485& t) { GasGuardClickChannel(t, 2); },
                     [](gas_ui::TFrameKio485& t) { GasGuardClickChannel(t, 3); },
                     [](uint16_t word) { return static_cast<uint16_t>(word ^ 0x000C); }});
}

void GasGuardKioRelayBlock(Case c) {
  GasGuardRunKio(c, {[](gas_ui::TFrameKio485& t) { t.handler(t, gas_ui::TFrameKio485::Event::kRelayBlock, 1); },
                     [](gas_ui::TFrameKio485& t) { GasGuardClickChannel(t, 2); },
                     [](uint16_t word) { return static_cast<uint16_t>((word | 0x4000) ^ 0x0004); }});
}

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

}  // namespace

WRITE_GUARD_FAMILY(gas) {
  return {
      writeguard::Row{"kio_channel", "Сигнализаторы ГДУ-31", "щелчок по кнопке канала на плитке КИО",
                      "регистр 0: слово управления (каналы, блокировка реле)", writeguard::kAllCases,
                      &GasGuardKioChannels},
      writeguard::Row{"kio_relay_block", "Сигнализаторы ГДУ-31", "Блокировка реле: включить / отключить",
                      "регистр 0: слово управления (каналы, блокировка реле)", writeguard::kAllCases,
                      &GasGuardKioRelayBlock},
  };
}

WRITE_GUARD_FAMILY(gasstand) {
  return {
      writeguard::Row{"ramp_corrections", "Стенд калибровки (рампа)", "Запись коррекции в счётчики (по окончании прогона)",
                      "коррекции Qmin, 0,2 Qmax, Qmax в счётчик", writeguard::kBothCases, &GasGuardRampCorrections},
  };
}
