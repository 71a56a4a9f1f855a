// The write guard's rows of the gas alarms (write_guard.h): the KIO
// modules' window "Сигнализаторы ГДУ-31" against the simulated KIO line on a
// pseudo-terminal, the TORVIN-D sensors' window, the MIPEX element's window,
// the GDU-31 window of the radio workbench (its module's EPROM, date and
// sensing-element commands) against a ЗУТ module in the air of a simulated
// TDV-E, the АОЗ-Р unit's outputs against the line-bus model, and the
// ГОуФ-2 unit's exchange step. The gas-meter stand's rows are in
// gasstand_rows_device_test.cpp.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "platform/safe_file.h"
#include "radio/bench/receiver_host.h"
#include "radio/tdve/tdve_receivers.h"
#include "radiobench/ui/block_dialogs.h"
#include "radiobench/ui/gpne_form.h"
#include "foundation/ui/modal_runner.h"
#include "gas/gdu_radio.h"
#include "gas/gdu_radio_stream.h"
#include "gas/gouf2_device.h"
#include "gas/gouf2_frames.h"
#include "gas/gouf2_line.h"
#include "gas/gouf2_session.h"
#include "gas/kio_registers.h"
#include "gas/mipex.h"
#include "gas/torvin_list_file.h"
#include "gas/torvin_registers.h"
#include "gas/ui/kio_form.h"
#include "gas/ui/mipex_form.h"
#include "gas/ui/torvin_dialogs.h"
#include "gas/ui/torvin_form.h"
#include "gas/ui/gdu_radio_form.h"
#include "gas/ui/gdu_radio_tiles.h"
#include "guard_rig.h"
#include "link/line_bus_fixture.h"
#include "lines/aozr_test.h"
#include "lines/block_window_fixture.h"
#include "sim/kio_bus_sim.h"
#include "sim/line_blocks_sim.h"
#include "sim/mipex_sim.h"
#include "sim/tdve_block_sim.h"
#include "sim/torvin_bus_sim.h"
#include "sim/zut_module_sim.h"
#include "support/event_pump.h"
#include "support/hex_records.h"
#include "support/meter_window_test.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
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
        }));
  }

  // The window with the module's tile as the case leaves it.
  void Prepare(Case c) {
    if (c == Case::kNeverAnswered) {
      // The module never answers; its tile is added by hand.
      SetPresent(false);
      window = std::make_unique<gas_ui::TFormKio>(nullptr, "", kGasGuardCom, &connection_);
      window->show();
      dialogs.Expect("", IDOK, std::to_string(kGasGuardKio));
      window->findChild<QAction*>("pmAddKio")->trigger();
      ASSERT_NE(Tile(), nullptr);
      return;
    }
    window = std::make_unique<gas_ui::TFormKio>(nullptr, std::to_string(kGasGuardKio), kGasGuardCom, &connection_);
    window->show();
    ASSERT_TRUE(PumpEventsUntil([&] { return Tile() != nullptr && Tile()->BlockCurrent(); }));
    if (c == Case::kChangedThenSilent) {
      // Another operator switches channel 2 off and the relay block on,
      // then the module stops answering.
      {
        std::lock_guard<std::mutex> lock(mutex_);
        meter_.modules[0].regs[1] |= 1;
        meter_.modules[0].regs[gas::kKioRegMaskA] |= 0x4000;
      }
      SetPresent(false);
      ASSERT_TRUE(PumpEventsUntil([&] { return Tile()->link_quality == 0.0; }));
    }
  }

  std::mutex& Mutex() { return mutex_; }
  sim::KioBus& Bus() { return meter_; }
  std::string TempFile(const std::string& name) { return dir_.File(name); }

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
      ASSERT_TRUE(PumpEventsUntil([&] { return rig.ControlWords().size() >= 2; }));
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



// A write of the tile's own (the typed address, the sound reset): its
// register and nothing of the control word, whatever the window read.
void GasGuardKioOwn(Case c, const std::function<void(GasGuardKio&, gas_ui::TFrameKio485&)>& action, uint16_t reg,
                    const std::vector<uint16_t>& value) {
  GasGuardKio rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  action(rig, *rig.Tile());
  rig.SetPresent(true);
  ASSERT_TRUE(PumpEventsUntil([&] { return rig.window->thread().tasks.Size() == 0; }));
  ASSERT_NO_FATAL_FAILURE(rig.TwoMorePolls());
  std::vector<std::pair<uint16_t, std::vector<uint16_t>>> writes;
  {
    std::lock_guard<std::mutex> lock(rig.Mutex());
    for (const sim::KioBus::Write& w : rig.Bus().writes)
      if (w.slave == kGasGuardKio) writes.emplace_back(w.first, w.values);
  }
  ASSERT_FALSE(writes.empty()) << "the action's own write";
  for (const auto& [first, values] : writes) {
    EXPECT_EQ(first, reg);
    EXPECT_EQ(values, value);
  }
}

void GasGuardKioAddress(Case c) {
  GasGuardKioOwn(
      c,
      [](GasGuardKio& rig, gas_ui::TFrameKio485& tile) {
        rig.dialogs.Expect("", IDOK, "9");
        tile.handler(tile, gas_ui::TFrameKio485::Event::kAddress, 0);
      },
      gas::kKioRegNewAddress, {static_cast<uint16_t>(9 * 256 + (255 - 9))});
}

void GasGuardKioSoundReset(Case c) {
  GasGuardKioOwn(
      c,
      [](GasGuardKio&, gas_ui::TFrameKio485& tile) {
        tile.handler(tile, gas_ui::TFrameKio485::Event::kSoundReset, 0);
      },
      gas::kKioRegSoundReset, {1});
}

// "Серийный номер" (on a KIO tile): the typed number into the serial
// registers and nothing else, whatever the window read.
void GasGuardKioSerial(Case c) {
  const gas::KioSerial typed = gas::KioSerialParse("12-012345");
  const std::array<uint16_t, 4> words = gas::KioSerialWriteWords(typed);
  GasGuardKioOwn(
      c,
      [](GasGuardKio& rig, gas_ui::TFrameKio485& tile) {
        rig.dialogs.Expect("", IDOK, "12-012345");
        tile.handler(tile, gas_ui::TFrameKio485::Event::kSerial, 0);
      },
      gas::kKioRegNewSerial, std::vector<uint16_t>(words.begin(), words.end()));
}

// "Обновление ПО" (on a KIO tile): the file is chosen for the device type
// the tile shows; the module says which it is just before the first block.
// Never answered: no block goes. Changed behind the window's back (another
// kind of module took the address) while its state reads fail: no block
// goes either.
void GasGuardKioFirmware(Case c) {
  GasGuardKio rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    std::lock_guard<std::mutex> lock(rig.Mutex());
    rig.Bus().modules[0].regs[gas::kKioRegBoard] = 0x0032;
    rig.Bus().modules[0].block_silent = true;
    rig.Bus().modules[0].present = true;
  }
  const std::string hex = rig.TempFile("kio.hex");
  ASSERT_TRUE(sys::WriteFileAtomically(hex, testsupport::HexFileOf(testsupport::PatternBytes(2560, 7))));
  rig.dialogs.Expect("Файлы прошивки для типа устройства", IDOK);
  rig.dialogs.Expect("", IDOK, hex);
  rig.Tile()->PopupMenu()->findChild<QAction*>("pmFirmware")->trigger();
  ASSERT_NE(rig.window->thread().firmware_target, gas::kKioNoTarget) << "the update was not asked for";
  ASSERT_TRUE(PumpEventsUntil([&] { return rig.window->thread().firmware_target == gas::kKioNoTarget; }));
  std::lock_guard<std::mutex> lock(rig.Mutex());
  for (const sim::KioBus::Write& w : rig.Bus().writes)
    EXPECT_TRUE(w.first < gas::kKioRegFirmware && w.first != gas::kKioRegRestart)
        << "register " << w.first << " written without the module's type read just before";
}

// ---- ТОРВИН-Д: the sensors window's writes -----------------------------

constexpr int kGasGuardTorvinCom = 152;
constexpr uint8_t kGasGuardTorvin = 5;
constexpr uint16_t kGasGuardTorvinErrors = 0x0135;  // bits 0, 2 shown; bit 8 set by the sensor's maker

class GasGuardTorvin : public writeguard::Rig<testsupport::MeterWindowTest<sim::TorvinBus, kGasGuardTorvinCom>> {
 public:
  GasGuardTorvin() {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.sensors.push_back(sim::TorvinSensor::Make(kGasGuardTorvin, 123));
    meter_.sensors[0].regs[gas::kTorvinRegErrorIndication] = kGasGuardTorvinErrors;
    meter_.sensors[0].settings = {40, 40, 40, 3, 4, 5};
    // Away while the window's opening search runs (it ends soon then).
    meter_.sensors[0].present = false;
    ParamsIni->WriteInteger("FormTorvinD", "TimeOut", 300);
    ParamsIni->WriteBool("FormTorvinD", "Msg", true);
  }
  ~GasGuardTorvin() override {
    foundation::SetModalRunner(previous_runner_);
    window.reset();
  }
  template <class F>
  auto With(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  bool Said(const std::string& text) {
    for (int k = 0; k < window->ListBoxMsg->count(); ++k)
      if (window->ListBoxMsg->item(k)->text().toStdString() == text) return true;
    return false;
  }
  gas_ui::TFrameTorvinD* Tile() { return window->tiles().FindByAddress(kGasGuardTorvin); }
  std::string TempFile(const std::string& name) { return dir_.File(name); }
  // The sensor's register writes the line carried, in order.
  std::vector<std::pair<uint16_t, uint16_t>> Writes() {
    return With([](sim::TorvinBus& bus) {
      std::vector<std::pair<uint16_t, uint16_t>> out;
      for (const auto& r : bus.requests)
        if (r.function == 6 && r.slave == kGasGuardTorvin) out.emplace_back(r.reg, r.value);
      return out;
    });
  }
  // The window with the sensor's tile from a tile list: never answered, or
  // answered and then changed behind the window's back.
  void Prepare(Case c) {
    window = std::make_unique<gas_ui::TFormTorvinD>(nullptr, kGasGuardTorvinCom, &connection_);
    window->show();
    ASSERT_TRUE(PumpEventsUntil([&] { return Said("Поиск по сер.номеру завершён"); }));
    const std::string path = dir_.File("line.trvd");
    ASSERT_TRUE(gas::SaveTorvinList(path, {gas::TorvinListEntry{kGasGuardTorvin, gas::NumberToNibbles(123)}}));
    if (c != Case::kNeverAnswered) With([](sim::TorvinBus& bus) { return bus.sensors[0].present = true; });
    dialogs.Expect("", IDOK, path);
    window->OpenFile();
    ASSERT_NE(Tile(), nullptr);
    if (c == Case::kNeverAnswered) {
      ASSERT_TRUE(PumpEventsUntil([&] { return Said("Не найден датчик по адресу 5"); }));
    } else {
      ASSERT_TRUE(PumpEventsUntil([&] { return Tile()->link_quality > 0; }));
    }
    With([](sim::TorvinBus& bus) { return bus.requests.clear(), 0; });
  }
  // Lets the window's cycle carry what the action queued.
  void LetTheTasksRun() {
    ASSERT_TRUE(PumpEventsUntil([&] { return window->thread().tasks.Count() == 0; }));
    const long polls = window->thread().polls;
    ASSERT_TRUE(PumpEventsUntil([&] { return window->thread().polls > polls + 1; }));
  }
  // The settings dialog the action opens, run by `run` in place of the
  // operator (Accepted or Rejected).
  void OnDialog(std::function<int(QDialog&)> run) { previous_runner_ = foundation::SetModalRunner(std::move(run)); }

  testsupport::ScriptedDialogs dialogs;
  std::unique_ptr<gas_ui::TFormTorvinD> window;

 private:
  ModalRunner previous_runner_;
};

// "Индикация ошибок": register 13, bits 0..3 as the operator ticks them.
// Never answered: the dialog is not opened and nothing is written.
// Changed behind the window's back while the dialog stands open: the
// operator's bit goes over the register as the sensor now holds it, or
// nothing goes when the sensor does not answer that read.
void GasGuardTorvinErrorIndication(Case c) {
  for (const bool answers_again : {true, false}) {
    SCOPED_TRACE(answers_again ? "the sensor answers the read before the write" : "the read before the write fails");
    GasGuardTorvin rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.Prepare(c);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    int opened = 0;
    rig.OnDialog([&](QDialog& dialog) {
      auto* err = dynamic_cast<gas_ui::TFormTorvinDErr*>(&dialog);
      if (err == nullptr) return static_cast<int>(QDialog::Rejected);
      ++opened;
      // Another operator sets bit 1 and a high bit; this one unticks bit 2.
      rig.With([&](sim::TorvinBus& bus) {
        bus.sensors[0].regs[gas::kTorvinRegErrorIndication] = 0x2137;
        if (!answers_again) bus.sensors[0].present = false;
        return 0;
      });
      err->bits[2]->setChecked(false);
      return static_cast<int>(QDialog::Accepted);
    });
    rig.window->EditErrorIndication(*rig.Tile());
    ASSERT_NO_FATAL_FAILURE(rig.LetTheTasksRun());
    const auto writes = rig.Writes();
    if (c == Case::kNeverAnswered) {
      EXPECT_EQ(opened, 0);
      EXPECT_TRUE(writes.empty());
      return;
    }
    EXPECT_EQ(opened, 1);
    if (answers_again) {
      ASSERT_EQ(writes.size(), 1u);
      EXPECT_EQ(writes[0], std::make_pair(gas::kTorvinRegErrorIndication, uint16_t{0x2133}))
          << "the register as read when the dialog opened";
    } else {
      EXPECT_TRUE(writes.empty()) << "written from the read made when the dialog opened";
    }
    rig.With([&](sim::TorvinBus& bus) {
      EXPECT_EQ(bus.sensors[0].regs[gas::kTorvinRegErrorIndication], answers_again ? 0x2133 : 0x2137);
      return 0;
    });
  }
}

// "Период обновления" and "Коррекция показаний": the registers whose box
// the operator changed, as typed; the others are not written, whatever
// the sensor holds now.
void GasGuardTorvinSettings(Case c, bool periods) {
  GasGuardTorvin rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  int opened = 0;
  rig.OnDialog([&](QDialog& dialog) {
    ++opened;
    rig.With([](sim::TorvinBus& bus) {
      bus.sensors[0].settings = {60, 80, 100, 7, 8, 9};
      bus.sensors[0].present = false;
      return 0;
    });
    if (auto* d = dynamic_cast<gas_ui::TFormTorvinDInterval*>(&dialog)) {
      d->EditP->setText(QStringLiteral("3"));
      d->SetTarget(&rig.window->thread().tasks);
      d->accept();
      return dialog.result();
    }
    if (auto* d = dynamic_cast<gas_ui::TFormTorvinDCorr*>(&dialog)) {
      d->UpDownHum->setValue(-20);
      return static_cast<int>(QDialog::Accepted);
    }
    return static_cast<int>(QDialog::Rejected);
  });
  if (periods)
    rig.window->EditIntervals(*rig.Tile());
  else
    rig.window->EditCorrections(*rig.Tile());
  ASSERT_NO_FATAL_FAILURE(rig.LetTheTasksRun());
  const auto writes = rig.Writes();
  if (c == Case::kNeverAnswered) {
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(writes.empty());
    return;
  }
  EXPECT_EQ(opened, 1);
  const std::pair<uint16_t, uint16_t> typed =
      periods ? std::make_pair(gas::kTorvinRegPressurePeriod, uint16_t{60})
              : std::make_pair(gas::kTorvinRegHumidityCorrection, static_cast<uint16_t>(-20));
  for (const auto& w : writes) EXPECT_EQ(w, typed) << "a box the operator did not change";
}

// A value of the action's own: the typed address or serial number, the
// attention light, the restarts. Nothing else, whether or not the sensor
// answered before.
void GasGuardTorvinCommand(Case c, const std::function<void(GasGuardTorvin&)>& action,
                           const std::vector<std::pair<uint16_t, uint16_t>>& sent) {
  GasGuardTorvin rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent)
    rig.With([](sim::TorvinBus& bus) {
      bus.sensors[0].regs[gas::kTorvinRegErrorIndication] = 0x0F0F;
      bus.sensors[0].settings = {60, 80, 100, 7, 8, 9};
      bus.sensors[0].present = false;
      return 0;
    });
  action(rig);
  ASSERT_NO_FATAL_FAILURE(rig.LetTheTasksRun());
  auto writes = rig.Writes();
  // A silent sensor hears each write once a try.
  writes.erase(std::unique(writes.begin(), writes.end()), writes.end());
  EXPECT_EQ(writes, sent);
}


// "Обновление ПО" (on a sensor tile): the image is checked against the
// hardware identifier the tile shows, and the sensor says which hardware it
// is just before the transfer. Never answered: nothing goes. Changed behind
// the window's back (another kind of sensor took the address) while its
// status reads fail: the transfer does not start.
void GasGuardTorvinFirmware(Case c) {
  GasGuardTorvin rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent)
    rig.With([](sim::TorvinBus& bus) {
      bus.sensors[0].regs[gas::kTorvinRegHardwareId] = 0x0E01;
      return bus.sensors[0].status_silent = true;
    });
  // Version 1.3 for the hardware 0x0D01, the lower half up to 0x12FF.
  std::vector<uint8_t> image(0x1300);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 7 + 1) & 0x7F);
  image[0x0204] = 3;
  image[0x0205] = 1;
  image[0x0206] = 0x01;
  image[0x0207] = 0x0D;
  const std::string hex = rig.TempFile("torvind.hex");
  ASSERT_TRUE(sys::WriteFileAtomically(hex, testsupport::HexFileOf(image)));
  rig.dialogs.Expect("", IDOK, hex);
  if (c == Case::kNeverAnswered)
    rig.dialogs.Expect("Аппаратный идентификатор датчика - 0 не совпадает", IDOK);
  rig.window->StartFirmwareUpdate(*rig.Tile());
  const auto transferred = [&] {
    for (const auto& w : rig.Writes())
      if (w.first >= gas::kTorvinRegFirmwarePointer && w.first <= gas::kTorvinRegFirmwareData2) return true;
    return false;
  };
  ASSERT_TRUE(PumpEventsUntil(
      [&] { return rig.window->thread().firmware_update_address == gas::kTorvinNoUpdate || transferred(); }));
  EXPECT_FALSE(transferred()) << "the transfer started without the sensor's identifier read just before";
  if (c == Case::kChangedThenSilent)
    EXPECT_TRUE(PumpEventsUntil(
        [&] {
          return rig.Said(
              "Обновление ПО не начато: датчик не ответил на чтение аппаратного идентификатора");
        }));
}

// ---- MIPEX: the calibration commands ------------------------------------

constexpr int kGasGuardMipexCom = 155;

// The element behind the line's per-chunk feed.
struct GasGuardMipexLine {
  sim::MipexElement element;
  std::string pending;
  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk) {
    pending.append(chunk.begin(), chunk.end());
    return element.Take(pending);
  }
};

class GasGuardMipex : public writeguard::Rig<testsupport::MeterWindowTest<GasGuardMipexLine, kGasGuardMipexCom>> {
 public:
  template <class F>
  auto With(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_.element);
  }
};

// "Ноль" (ZERO2), "ПГС" (CALB with the typed concentration), "Включить
// автообнуление" / "ВЫКЛЮЧИТЬ автообнуление" (AZERO ON / OFF): the command
// of the action and nothing else, whether the element answered before or
// not.
void GasGuardMipexCommand(Case c, const std::function<void(gas_ui::TFormMipex&)>& action, const std::string& command) {
  GasGuardMipex rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ParamsIni->WriteInteger("FormMipex", "TimeOut", 600);
  // Every box (the element's silence) answered "OK".
  const DialogHandler previous = foundation::SetDialogHandler([](const DialogRequest&) { return DialogAnswer{}; });
  {
    if (c == Case::kNeverAnswered) rig.With([](sim::MipexElement& e) { return e.fault = sim::MipexElement::Fault::kSilent; });
    gas_ui::TFormMipex window(nullptr, kGasGuardMipexCom);
    window.show();
    ASSERT_TRUE(PumpEventsUntil([&] { return window.polls() >= 1; }));
    if (c == Case::kChangedThenSilent) {
      rig.With([](sim::MipexElement& e) {
        e.user = 150;
        e.auto_zero = false;
        return e.fault = sim::MipexElement::Fault::kSilent;
      });
    }
    rig.With([](sim::MipexElement& e) { return e.commands.clear(), 0; });
    action(window);
    std::vector<std::string> sent = rig.With([](sim::MipexElement& e) { return e.commands; });
    sent.erase(std::remove(sent.begin(), sent.end(), std::string("F")), sent.end());
    EXPECT_EQ(sent, std::vector<std::string>{command});
    window.close();
  }
  foundation::SetDialogHandler(previous);
}

// A button of the window's command panel, by its caption.
void GasGuardMipexButton(Case c, const char* caption, const std::string& command) {
  GasGuardMipexCommand(
      c,
      [caption](gas_ui::TFormMipex& window) {
        QPushButton* found = nullptr;
        for (QPushButton* b : window.PanelCommands->findChildren<QPushButton*>())
          if (b->text() == QString::fromUtf8(caption)) found = b;
        ASSERT_NE(found, nullptr) << caption;
        found->click();
      },
      command);
}

// ---- АОЗ-Р: the outputs the window's boxes switch ------------------------

constexpr uint8_t kGasGuardAozr = 113;

class GasGuardAozr : public writeguard::Rig<blocktest::BlockCore> {
 public:
  GasGuardAozr() { Place(kGasGuardAozr, sim::AozrBlock(kGasGuardAozr)); }
  // The unit's reads (command 1 answers the status too) fail or answer.
  void Reads(bool answered) {
    std::lock_guard<std::mutex> lock(block->mutex);
    for (uint8_t read : {uint8_t{1}, uint8_t{2}, uint8_t{10}, uint8_t{244}})
      answered ? (void)block->unanswered.erase(read) : (void)block->unanswered.insert(read);
  }
  // The output writes the unit took: (command, data) of commands 1 and 3.
  std::vector<std::pair<uint8_t, uint8_t>> OutputWrites() {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (const auto& taken : block->Taken())
      if (taken.first == 1 || taken.first == 3) out.push_back(taken);
    return out;
  }
  // Status bytes 1 and 2 as the unit holds them.
  std::pair<uint8_t, uint8_t> Outputs() { return {block->Memory(200), block->Memory(201)}; }
  sim::BlockState& Unit() { return *block; }
};

// Each box ("Левый светодиод", "Правый светодиод", "Светодиод вызов",
// "Оповещение (звук)") switches its output when clicked, over the outputs
// the unit reports just before. The poll writes none: an output switched
// on the unit by another operator stays as it is.
void GasGuardAozrOutputs(Case c) {
  using Output = lines::AozrTest::Output;
  for (const bool answers_again : {true, false}) {
    if (c != Case::kChangedThenSilent && !answers_again) return;
    SCOPED_TRACE(answers_again ? "the unit answers the read before the write" : "the read before the write fails");
    GasGuardAozr rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    lines::AozrTest aozr(kGasGuardAozr);
    aozr.wait = [](int) {};
    aozr.frame().set_spacing(0);
    if (c == Case::kNeverAnswered) rig.Reads(false);
    aozr.Open();
    aozr.Tick();
    std::string refusal;
    if (c == Case::kTwoInARow) {
      rig.Unit().ClearTaken();
      EXPECT_TRUE(aozr.SetOutput(Output::kLeftLed, true, &refusal));
      EXPECT_TRUE(aozr.SetOutput(Output::kRightLed, true, &refusal));
      EXPECT_TRUE(aozr.SetOutput(Output::kCallLed, true, &refusal));
      EXPECT_EQ(rig.OutputWrites(), (std::vector<std::pair<uint8_t, uint8_t>>{{3, 2}, {3, 3}, {1, 4}}));
      EXPECT_EQ(rig.Outputs(), std::make_pair(uint8_t{0x04}, uint8_t{0x03}));
      aozr.Tick();
      EXPECT_EQ(rig.Outputs(), std::make_pair(uint8_t{0x04}, uint8_t{0x03})) << "the poll undid a switch";
      return;
    }
    if (c == Case::kChangedThenSilent) {
      // Another operator lights the call LED and the left LED.
      rig.Unit().SetMemory(200, 0x04);
      rig.Unit().SetMemory(201, 0x02);
      aozr.Tick();
      if (!answers_again) rig.Reads(false);
      aozr.Tick();
    } else {
      aozr.Tick();
    }
    EXPECT_TRUE(rig.OutputWrites().empty()) << "the poll wrote outputs the operator did not switch";
    const auto before = rig.Outputs();
    rig.Unit().ClearTaken();
    const bool written = aozr.SetOutput(Output::kRightLed, true, &refusal);
    if (c == Case::kNeverAnswered || !answers_again) {
      EXPECT_FALSE(written);
      EXPECT_FALSE(refusal.empty()) << "refused with a box";
      EXPECT_TRUE(rig.OutputWrites().empty()) << "written without the unit's present outputs";
      EXPECT_EQ(rig.Outputs(), before);
      continue;
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(rig.OutputWrites(), (std::vector<std::pair<uint8_t, uint8_t>>{{3, 3}}))
        << "the right LED over the outputs as the unit holds them";
    EXPECT_EQ(rig.Outputs(), std::make_pair(uint8_t{0x04}, uint8_t{0x03}));
  }
}

// ---- ГДУ-31 by radio: the module's EPROM writes -------------------------

constexpr uint8_t kGasGuardTdve = 6;
constexpr int kGasGuardGduWait = 20 * static_cast<int>(sim::kLoadedMachineAnswerMs);

// The GDU-31 window of the radio workbench, a TDV-E on the controller's
// line and a ЗУТ module with a MIPEX element in its air.
struct GasGuardGduAir {
  explicit GasGuardGduAir(sim::ZutRadioModule::Element element = sim::ZutRadioModule::Element::kMipex) {
    testsupport::EnsureApp();
    model = std::make_shared<sim::TdveModel>();
    site.line.SetDevice(kGasGuardTdve, sim::BlockDevice(sim::TdveBlock(kGasGuardTdve, model)));
    ready = site.Ready();
    module = std::make_shared<sim::ZutRadioModule>(1077, 23, element);
    module->Attach(model);
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    ini->WriteInteger("GpnE", "Period", 60);
    previous = radio::SetReceiverHostMaker({});
    radio_tdve::InstallTdveReceivers();
  }
  ~GasGuardGduAir() { radio::SetReceiverHostMaker(previous); }

  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model;
  std::shared_ptr<sim::ZutRadioModule> module;
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  radio::ReceiverHostMaker previous;
  bool ready = false;
};

// The GDU-31 window of the workbench with the module's tile chosen, the
// module left as the case has it: never answered (it was heard once, its
// tile, and answers nothing until the request has been sent again), or
// changed behind the window's back (another operator changed its dates, a
// byte of its settings and its reading) and silent for the next answer.
// `action` runs then, with the module's EPROM as it was just before.
void GasGuardGduRun(Case c, sim::ZutRadioModule::Element element,
                    const std::function<void(GasGuardGduAir&, gas_ui::TFormGd*, gas_ui::TFrameGd*,
                                             const std::array<uint8_t, 256>& before)>& action) {
  GasGuardGduAir air(element);
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kGasGuardTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(), air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  form.PageControl1->setCurrentWidget(form.TabSheetPackets);
  ASSERT_TRUE(PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
  form.mDM->trigger();
  ASSERT_NE(gas_ui::FormGd, nullptr);
  gas_ui::TFormGd* window = gas_ui::FormGd;
  ASSERT_TRUE(PumpEventsUntil([&] { return window->gd_list().Count() == 1; }));
  gas_ui::TFrameGd* tile = window->gd_list().FindById({1077, 23});
  ASSERT_NE(tile, nullptr);
  tile->OnSelect(tile);
  if (c == Case::kChangedThenSilent) {
    air.module->SetEprom(40, {0x05, 0x03, 0x18, 0xE0});
    air.module->SetEprom(34, {0x77});
    air.module->SetReading(3.5f);
    air.module->SetFault(sim::ZutRadioModule::Fault::kSilent, 1);
  } else {
    air.module->SetFault(sim::ZutRadioModule::Fault::kSilent, 3);
  }
  action(air, window, tile, air.module->Snapshot().eprom);
  form.ClearTasks();
}

// An EPROM write of a module tile ("Порог срабатывания", "Серийный
// номер"): the bytes of the typed value at their address (`cells`) and no
// other byte, whatever the module holds now.
void GasGuardGduEpromWrite(Case c, const std::function<void(GasGuardGduAir&, gas_ui::TFrameGd*)>& action,
                           const std::map<int, uint8_t>& cells) {
  GasGuardGduRun(c, sim::ZutRadioModule::Element::kMipex,
                 [&](GasGuardGduAir& air, gas_ui::TFormGd*, gas_ui::TFrameGd* tile,
                     const std::array<uint8_t, 256>& before) {
                   action(air, tile);
                   ASSERT_TRUE(PumpEventsUntil(
                       [&] {
                         const auto now = air.module->Snapshot().eprom;
                         for (const auto& [at, value] : cells)
                           if (now[static_cast<size_t>(at)] != value) return false;
                         return true;
                       }))
                       << "the typed value did not arrive";
                   const std::array<uint8_t, 256> after = air.module->Snapshot().eprom;
                   for (size_t at = 0; at < after.size(); ++at)
                     if (!cells.count(static_cast<int>(at)))
                       EXPECT_EQ(after[at], before[at]) << "EPROM byte " << at << " written";
                 });
}

// "Добавить дату": today's record as parameter 253, which the module files
// in a free slot of its date table. Nothing else changes: no slot that
// held a date (another operator's, added behind the window's back) and no
// byte outside the table; a slot that changed holds today's record.
void GasGuardGduDate(Case c) {
  GasGuardGduRun(
      c, sim::ZutRadioModule::Element::kMipex,
      [](GasGuardGduAir& air, gas_ui::TFormGd* window, gas_ui::TFrameGd*, const std::array<uint8_t, 256>& before) {
        const auto record_of = [](const QDate& d) { return gas::GduDateRecord(d.day(), d.month(), d.year()); };
        const auto today = record_of(QDate::currentDate());
        window->ButtonAddDataClick();
        const auto today_after = record_of(QDate::currentDate());
        const auto slot = [](const std::array<uint8_t, 256>& eprom, int k) {
          std::array<uint8_t, 4> rec{};
          std::copy_n(eprom.begin() + gas::kGduDateTableAddress + 4 * k, 4, rec.begin());
          return rec;
        };
        const auto filed = [&] {
          const auto now = air.module->Snapshot().eprom;
          for (int k = 0; k < gas::kGduDateRecords; ++k)
            if (slot(now, k) != slot(before, k)) return true;
          return false;
        };
        ASSERT_TRUE(PumpEventsUntil(filed)) << "the date did not arrive";
        ASSERT_TRUE(PumpEventsUntil([&] { return window->session().state == 0; }));
        const std::array<uint8_t, 256> after = air.module->Snapshot().eprom;
        for (int k = 0; k < gas::kGduDateRecords; ++k) {
          if (slot(after, k) == slot(before, k)) continue;
          EXPECT_EQ(slot(before, k), (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF})) << "slot " << k << " overwritten";
          EXPECT_TRUE(slot(after, k) == today || slot(after, k) == today_after) << "slot " << k;
        }
        for (size_t at = 0; at < after.size(); ++at)
          if (at < gas::kGduDateTableAddress || at >= gas::kGduDateTableAddress + gas::kGduDateTableBytes)
            EXPECT_EQ(after[at], before[at]) << "EPROM byte " << at << " written";
      });
}

// A command of the element's through the pass-through (">0<", "ПГС" with
// the typed concentration, "Разрешить" / "Запретить" automatic zero): the
// element hears that message and no other, the module's EPROM stays as it
// is, whether the module answered before or not.
void GasGuardGduElement(Case c, sim::ZutRadioModule::Element element,
                        const std::function<void(gas_ui::TFormGd*)>& action, const std::vector<uint8_t>& message) {
  GasGuardGduRun(c, element,
                 [&](GasGuardGduAir& air, gas_ui::TFormGd* window, gas_ui::TFrameGd*,
                     const std::array<uint8_t, 256>& before) {
                   const size_t heard = air.module->Snapshot().element_messages.size();
                   ASSERT_EQ(window->state(), 0);
                   action(window);
                   const int started = window->state();
                   ASSERT_NE(started, 0) << "the command was not started";
                   // The answer ends the exchange (its state left).
                   ASSERT_TRUE(PumpEventsUntil([&] { return window->state() != started; }));
                   const auto module = air.module->Snapshot();
                   ASSERT_GT(module.element_messages.size(), heard) << "the command did not arrive";
                   for (size_t k = heard; k < module.element_messages.size(); ++k)
                     EXPECT_EQ(module.element_messages[k], message) << "message " << k;
                   EXPECT_EQ(module.eprom, before);
                 });
}

std::vector<uint8_t> GasGuardGduText(const std::string& text) { return {text.begin(), text.end()}; }

// The frames a DYNAMENT command puts into the pass-through.
std::vector<uint8_t> GasGuardGduFrames(const std::function<void(gas::GD_STREAM&)>& start) {
  gas::GD_STREAM stream;
  start(stream);
  return {stream.send.begin(), stream.send.begin() + stream.send_length};
}

void GasGuardGduZero(Case c, sim::ZutRadioModule::Element element) {
  GasGuardGduElement(c, element, [](gas_ui::TFormGd* w) { w->ButtonPgsZeroClick(); },
                     element == sim::ZutRadioModule::Element::kMipex
                         ? GasGuardGduText("ZERO2\r")
                         : GasGuardGduFrames([](gas::GD_STREAM& s) { gas::DynamentZero(s, {1077, 23}, 0); }));
}

void GasGuardGduSpan(Case c, sim::ZutRadioModule::Element element) {
  GasGuardGduElement(c, element,
                     [](gas_ui::TFormGd* w) {
                       w->EditPgs->setText(QStringLiteral("2,5"));
                       w->ButtonPgsClick();
                     },
                     element == sim::ZutRadioModule::Element::kMipex
                         ? GasGuardGduText("CALB 0250\r")
                         : GasGuardGduFrames([](gas::GD_STREAM& s) { gas::DynamentSpan(s, {1077, 23}, 2.5f, 0); }));
}

// "Разрешить" / "Запретить" of the group "Автокалибровка нуля".
void GasGuardGduAutoZero(Case c, const char* button, std::string_view command) {
  GasGuardGduElement(c, sim::ZutRadioModule::Element::kMipex,
                     [button](gas_ui::TFormGd* w) {
                       QPushButton* found = nullptr;
                       for (QPushButton* b : w->TabSheetMipex->findChildren<QPushButton*>())
                         if (b->text() == QString::fromUtf8(button)) found = b;
                       ASSERT_NE(found, nullptr) << button;
                       found->click();
                     },
                     GasGuardGduText(std::string(command) + "\r"));
}

void GasGuardGduThreshold(Case c) {
  testsupport::ScriptedDialogs dialogs;
  GasGuardGduEpromWrite(
      c,
      [&](GasGuardGduAir&, gas_ui::TFrameGd* tile) {
        dialogs.Expect("Введите значение в %", IDOK, "0,88");
        tile->OnThreshold(tile);
      },
      {{33, 88}});
}

void GasGuardGduIdentifier(Case c) {
  const auto kept = foundation::SetModalRunner([](QDialog& d) {
    auto* ask = dynamic_cast<TAskId*>(&d);
    if (!ask) return static_cast<int>(QDialog::Rejected);
    ask->EditYear->setText("24");
    ask->EditNum->setText("1077");
    return static_cast<int>(QDialog::Accepted);
  });
  GasGuardGduEpromWrite(
      c, [](GasGuardGduAir&, gas_ui::TFrameGd* tile) { tile->OnSerial(tile); },
      [] {
        std::map<int, uint8_t> cells;
        const auto record = gas::GduIdRecord(BLOCK_ID{1077, 24});
        for (size_t k = 0; k < record.size(); ++k) cells[static_cast<int>(gas::kGduIdRecordAddress + k)] = record[k];
        return cells;
      }());
  foundation::SetModalRunner(kept);
}

// ---- ГОуФ-2 (the window's exchange step, as its worker runs it) ----

constexpr int kGasGuardGouf2Com = 183;

// The commands that change something in the unit.
bool GasGuardGouf2Writes(uint8_t command) {
  switch (command) {
    case gas::kGouf2CmdState: case gas::kGouf2CmdClock: case gas::kGouf2CmdWriteCounts:
    case gas::kGouf2CmdWriteMasks: case gas::kGouf2CmdWriteTypes: case gas::kGouf2CmdAddress:
    case gas::kGouf2CmdWriteLogical: case gas::kGouf2CmdWriteIdent: case gas::kGouf2TpCmdWanted:
      return true;
    default: return false;
  }
}

struct GasGuardGouf2 {
  explicit GasGuardGouf2(int page) : line(false, kGasGuardGouf2Com) {
    if (!line.ok()) return;
    session = std::make_unique<gas::Gouf2Session>(*line.device, *line.transceiver);
    std::lock_guard<std::mutex> lock(session->mutex());
    session->view.page = page;
  }
  bool Step() {
    {
      std::lock_guard<std::mutex> lock(session->mutex());
      session->next_delay = 0;
    }
    const bool ok = session->ExchangeStep();
    session->CountStep(ok);
    return ok;
  }
  template <class F>
  auto Unit(F f) {
    auto lock = line.unit.Lock();
    return f(line.unit);
  }
  template <class F>
  void Window(F f) {
    std::lock_guard<std::mutex> lock(session->mutex());
    f(*session);
  }
  void Silence() {
    Unit([](sim::Gouf2UnitSim& u) {
      u.fault = sim::Gouf2Fault::kSilent;
      u.fault_count = -1;
      return 0;
    });
    line.device->answer_ms = 100;
    line.unit.ClearCommands();
  }
  std::vector<uint8_t> WritesHeard() {
    std::vector<uint8_t> out;
    for (uint8_t c : line.unit.Commands())
      if (GasGuardGouf2Writes(c)) out.push_back(c);
    return out;
  }

  gastest::Gouf2Line line;
  std::unique_ptr<gas::Gouf2Session> session;
};

// A control channel's button: the state request carries the channels the
// operator switched over the outputs the unit holds just before it, or
// nothing.
void GasGuardGouf2Control(Case c) {
  GasGuardGouf2 rig(gas::kGouf2PageControl);
  ASSERT_TRUE(rig.line.ok()) << rig.line.error;
  const auto click = [&rig](int bit) {
    rig.Window([bit](gas::Gouf2Session& s) { gas::SetGouf2Bit(s.wanted, bit, !gas::Gouf2Bit(s.wanted, bit)); });
  };
  if (c == Case::kNeverAnswered) {
    rig.Silence();
    click(5);
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(rig.Step());
    EXPECT_TRUE(rig.WritesHeard().empty()) << "outputs sent before the unit ever answered";
    return;
  }
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(rig.Step()) << rig.session->error_text;
  if (c == Case::kTwoInARow) {
    click(5);
    click(6);
    ASSERT_TRUE(rig.Step()) << rig.session->error_text;
    click(7);
    ASSERT_TRUE(rig.Step()) << rig.session->error_text;
    EXPECT_EQ(rig.Unit([](sim::Gouf2UnitSim& u) { return u.controls[0]; }), 0x1F) << "a click undid another";
    return;
  }
  // Channel 2 switched on at the unit's panel after the read; the operator
  // switches channel 5: channel 2 stays on.
  rig.Unit([](sim::Gouf2UnitSim& u) { return u.controls[0] = 0xFB; });
  click(5);
  ASSERT_TRUE(rig.Step()) << rig.session->error_text;
  EXPECT_EQ(rig.Unit([](sim::Gouf2UnitSim& u) { return u.controls[0]; }), 0xDB)
      << "the panel's switch undone from the older read";
  // Channel 9 switched at the panel, then the unit falls silent: the next
  // click sends nothing.
  rig.Unit([](sim::Gouf2UnitSim& u) { return u.controls[1] = 0xFD; });
  rig.Silence();
  click(6);
  EXPECT_FALSE(rig.Step());
  EXPECT_TRUE(rig.WritesHeard().empty()) << "outputs sent over a read that did not come";
}

// "Записать" of the situations: what the operator changed over the
// settings the unit holds just before the write, or nothing.
void GasGuardGouf2Situations(Case c) {
  GasGuardGouf2 rig(gas::kGouf2PageAutomation);
  ASSERT_TRUE(rig.line.ok()) << rig.line.error;
  const auto write = [&rig] {
    rig.Window([](gas::Gouf2Session& s) {
      s.working.situations[1].type = 3;
      s.write_stage = 0;
    });
  };
  if (c == Case::kChangedThenSilent) {
    rig.Unit([](sim::Gouf2UnitSim& u) {
      u.counts = {0, 4, 10, 2, 0, 0, 0, 0, 25};
      u.types = {2, 0, 1, 0};
      u.logical[0][0] = 17;
      return 0;
    });
    for (int k = 0; k < 1 + 7; ++k) ASSERT_TRUE(rig.Step()) << rig.session->error_text;
    ASSERT_EQ(rig.session->read_stage, gas::kGouf2StageIdle);
    // Another tool changes situation 2's kind and situation 0's masks
    // after the page was read; the operator changes situation 1's kind.
    rig.Unit([](sim::Gouf2UnitSim& u) {
      u.types[2] = 4;
      u.masks[0] = 0xFD;
      return 0;
    });
    write();
    for (int k = 0; k < 7; ++k) ASSERT_TRUE(rig.Step()) << rig.session->error_text;
    rig.Unit([](sim::Gouf2UnitSim& u) {
      EXPECT_EQ(u.types[1], 3) << "the operator's change";
      EXPECT_EQ(u.types[2], 4) << "written back from the page's older copy";
      EXPECT_EQ(u.masks[0], 0xFD) << "written back from the page's older copy";
      EXPECT_EQ(u.logical[0][0], 17);
      return 0;
    });
    rig.Unit([](sim::Gouf2UnitSim& u) { return u.types[3] = 5; });
  }
  rig.Silence();
  write();
  for (int k = 0; k < 3; ++k) rig.Step();
  EXPECT_TRUE(rig.WritesHeard().empty()) << "settings written without the read just before";
}

// The information page's writes: the computer's clock, the typed
// identifier, the typed address; each request alone.
void GasGuardGouf2Info(Case c, const std::function<void(gas::Gouf2Session&)>& request, uint8_t command) {
  GasGuardGouf2 rig(gas::kGouf2PageInfo);
  ASSERT_TRUE(rig.line.ok()) << rig.line.error;
  if (c == Case::kChangedThenSilent) {
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(rig.Step()) << rig.session->error_text;
    rig.Unit([](sim::Gouf2UnitSim& u) { return u.controls[0] = 0xF0; });
  }
  rig.Silence();
  rig.Window(request);
  for (int k = 0; k < 3; ++k) rig.Step();
  for (uint8_t heard : rig.WritesHeard()) EXPECT_EQ(heard, command) << "a write the operator did not ask for";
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
      writeguard::Row{"kio_address", "Сигнализаторы ГДУ-31", "Адрес (на плитке КИО)",
                      "регистр нового адреса: введённый адрес и его дополнение", writeguard::kBothCases,
                      &GasGuardKioAddress},
      writeguard::Row{"kio_serial", "Сигнализаторы ГДУ-31", "Серийный номер (на плитке КИО)",
                      "регистры 0x3004..0x3007: введённый номер", writeguard::kBothCases, &GasGuardKioSerial},
      writeguard::Row{"kio_firmware", "Сигнализаторы ГДУ-31", "Обновление ПО (на плитке КИО)",
                      "регистры 0x4200.. блоками по 32, регистр 8: перезапуск", writeguard::kBothCases,
                      &GasGuardKioFirmware},
      writeguard::Row{"kio_sound_reset", "Сигнализаторы ГДУ-31", "Сброс звука (на плитке КИО)",
                      "регистр сброса звука: 1", writeguard::kBothCases, &GasGuardKioSoundReset},
      writeguard::Row{"mipex_zero", "Датчик MIPEX", "Ноль", "ZERO2", writeguard::kBothCases,
                      [](Case c) {
                        GasGuardMipexCommand(c, [](gas_ui::TFormMipex& w) { w.ButtonZero->click(); }, "ZERO2");
                      }},
      writeguard::Row{"mipex_span", "Датчик MIPEX", "ПГС", "CALB с введённой концентрацией", writeguard::kBothCases,
                      [](Case c) {
                        GasGuardMipexCommand(
                            c,
                            [](gas_ui::TFormMipex& w) {
                              w.EditPgs->setText(QStringLiteral("1,34"));
                              w.SendSpan();
                            },
                            "CALB 0134");
                      }},
      writeguard::Row{"mipex_auto_zero_on", "Датчик MIPEX", "Включить автообнуление", "AZERO ON",
                      writeguard::kBothCases,
                      [](Case c) { GasGuardMipexButton(c, "Включить автообнуление", "AZERO ON"); }},
      writeguard::Row{"mipex_auto_zero_off", "Датчик MIPEX", "ВЫКЛЮЧИТЬ автообнуление", "AZERO OFF",
                      writeguard::kBothCases,
                      [](Case c) { GasGuardMipexButton(c, "ВЫКЛЮЧИТЬ автообнуление", "AZERO OFF"); }},
      writeguard::Row{"torvin_error_indication", "Датчики системы ТОРВИН", "Индикация ошибок (ОК)",
                      "регистр 13: биты 0..3 индикации ошибок", writeguard::kBothCases,
                      &GasGuardTorvinErrorIndication},
      writeguard::Row{"torvin_periods", "Датчики системы ТОРВИН", "Период обновления (ОК)",
                      "регистры 1026..1028: изменённые периоды", writeguard::kBothCases,
                      [](Case c) { GasGuardTorvinSettings(c, true); }},
      writeguard::Row{"torvin_corrections", "Датчики системы ТОРВИН", "Коррекция показаний (ОК)",
                      "регистры 1029..1031: изменённые коррекции", writeguard::kBothCases,
                      [](Case c) { GasGuardTorvinSettings(c, false); }},
      writeguard::Row{"torvin_address", "Датчики системы ТОРВИН", "Изменить адрес", "регистр 0: введённый адрес",
                      writeguard::kBothCases,
                      [](Case c) {
                        GasGuardTorvinCommand(
                            c,
                            [](GasGuardTorvin& rig) {
                              rig.dialogs.Expect("", IDOK, "9");
                              rig.window->ChangeAddress(*rig.Tile());
                            },
                            {{gas::kTorvinRegAddress, 9}});
                      }},
      writeguard::Row{"torvin_serial", "Датчики системы ТОРВИН", "Изменить серийный номер",
                      "регистры 4095, 1, 4095, 2: введённый номер после слов разблокировки", writeguard::kBothCases,
                      [](Case c) {
                        const gas::TorvinSerial cells = gas::NumberToNibbles(12345678);
                        GasGuardTorvinCommand(
                            c,
                            [](GasGuardTorvin& rig) {
                              rig.dialogs.Expect("", IDOK, "12345678");
                              rig.window->ChangeSerialNumber(*rig.Tile());
                            },
                            {{gas::kTorvinRegUnlock, gas::TORVIND_UNLOCK_SERIAL_LOW},
                             {gas::kTorvinRegSerialLow, gas::NibblesLowWord(cells)},
                             {gas::kTorvinRegUnlock, gas::TORVIND_UNLOCK_SERIAL_HIGH},
                             {gas::kTorvinRegSerialHigh, gas::NibblesHighWord(cells)}});
                      }},
      writeguard::Row{"torvin_firmware", "Датчики системы ТОРВИН", "Обновление ПО",
                      "регистры 4095, 4092, 4087..4089, 4093, 4094: проверка, образ, перезапуски",
                      writeguard::kBothCases, &GasGuardTorvinFirmware},
      writeguard::Row{"torvin_attention", "Датчики системы ТОРВИН", "Показать (светодиод)",
                      "регистр 14: включить светодиод", writeguard::kBothCases,
                      [](Case c) {
                        GasGuardTorvinCommand(
                            c, [](GasGuardTorvin& rig) { rig.window->ShowAttentionLed(*rig.Tile()); },
                            {{gas::kTorvinRegAttention, gas::kTorvinAttentionOn}});
                      }},
      writeguard::Row{"torvin_restart", "Датчики системы ТОРВИН", "Перезапуск", "регистр 4094: перезапуск",
                      writeguard::kBothCases,
                      [](Case c) {
                        GasGuardTorvinCommand(
                            c, [](GasGuardTorvin& rig) { rig.window->RestartSensor(*rig.Tile()); },
                            {{gas::kTorvinRegRestart, 0}});
                      }},
      writeguard::Row{"torvin_restart_update", "Датчики системы ТОРВИН", "Перезапуск для обновления",
                      "регистры 4095, 4093: слово разблокировки и команда перезапуска", writeguard::kBothCases,
                      [](Case c) {
                        GasGuardTorvinCommand(
                            c,
                            [](GasGuardTorvin& rig) {
                              rig.dialogs.Expect("Выполнить перезапуск для обновления?", IDYES);
                              rig.window->RestartForUpdate(*rig.Tile());
                            },
                            {{gas::kTorvinRegUnlock, gas::TORVIND_UNLOCK_RESTART},
                             {gas::kTorvinRegRestartForUpdate, gas::TORVIND_RESTART_COMMAND}});
                      }},
      writeguard::Row{"gdu_threshold", "Сигнализатор ГДУ-31 (по радио)", "Порог срабатывания (на плитке модуля)",
                      "'E' EPROM 33: введённый порог", writeguard::kBothCases, &GasGuardGduThreshold},
      writeguard::Row{"gdu_identifier", "Сигнализатор ГДУ-31 (по радио)", "Серийный номер (на плитке модуля)",
                      "'E' EPROM 2..5: запись введённого идентификатора", writeguard::kBothCases,
                      &GasGuardGduIdentifier},
      writeguard::Row{"gdu_date", "Сигнализатор ГДУ-31 (по радио)", "Добавить дату",
                      "'P' параметр 253: запись сегодняшней даты", writeguard::kBothCases, &GasGuardGduDate},
      writeguard::Row{"gdu_dynament_zero", "Сигнализатор ГДУ-31 (по радио)", ">0< (ЧЭ DYNAMENT)",
                      "'x': кадры калибровки нуля DYNAMENT", writeguard::kBothCases,
                      [](Case c) { GasGuardGduZero(c, sim::ZutRadioModule::Element::kDynament); }},
      writeguard::Row{"gdu_dynament_span", "Сигнализатор ГДУ-31 (по радио)", "ПГС (ЧЭ DYNAMENT)",
                      "'x': кадры калибровки DYNAMENT с введённой концентрацией", writeguard::kBothCases,
                      [](Case c) { GasGuardGduSpan(c, sim::ZutRadioModule::Element::kDynament); }},
      writeguard::Row{"gdu_mipex_zero", "Сигнализатор ГДУ-31 (по радио)", ">0< (ЧЭ MIPEX)", "'x': ZERO2",
                      writeguard::kBothCases,
                      [](Case c) { GasGuardGduZero(c, sim::ZutRadioModule::Element::kMipex); }},
      writeguard::Row{"gdu_mipex_span", "Сигнализатор ГДУ-31 (по радио)", "ПГС (ЧЭ MIPEX)",
                      "'x': CALB с введённой концентрацией", writeguard::kBothCases,
                      [](Case c) { GasGuardGduSpan(c, sim::ZutRadioModule::Element::kMipex); }},
      writeguard::Row{"gdu_mipex_auto_zero_on", "Сигнализатор ГДУ-31 (по радио)",
                      "Автокалибровка нуля: Разрешить", "'x': AZERO ON", writeguard::kBothCases,
                      [](Case c) { GasGuardGduAutoZero(c, "Разрешить", gas::kMipexAutoZeroOn); }},
      writeguard::Row{"gdu_mipex_auto_zero_off", "Сигнализатор ГДУ-31 (по радио)",
                      "Автокалибровка нуля: Запретить", "'x': AZERO OFF", writeguard::kBothCases,
                      [](Case c) { GasGuardGduAutoZero(c, "Запретить", gas::kMipexAutoZeroOff); }},
      writeguard::Row{"aozr_outputs", "АОЗ-Р", "Левый / Правый светодиод, Светодиод вызов, Оповещение (звук)",
                      "команда 3: выходы; команда 1: светодиод вызова", writeguard::kAllCases, &GasGuardAozrOutputs},
      writeguard::Row{"gouf2_control", "ГОуФ-2", "кнопка канала управления (страница управления)",
                      "16: состояние выходов", writeguard::kAllCases, &GasGuardGouf2Control},
      writeguard::Row{"gouf2_situations", "ГОуФ-2", "Записать (ситуации)", "26, 28, 33, 38: настройки ситуаций",
                      writeguard::kBothCases, &GasGuardGouf2Situations},
      writeguard::Row{"gouf2_clock", "ГОуФ-2", "Синхронизировать время", "22: часы компьютера", writeguard::kBothCases,
                      [](Case c) {
                        GasGuardGouf2Info(
                            c, [](gas::Gouf2Session& s) { s.clock_write_request = true; }, gas::kGouf2CmdClock);
                      }},
      writeguard::Row{"gouf2_identifier", "ГОуФ-2", "Изменить идентификатор", "126: введённый идентификатор",
                      writeguard::kBothCases,
                      [](Case c) {
                        GasGuardGouf2Info(
                            c, [](gas::Gouf2Session& s) { s.new_identifier = "Новый"; }, gas::kGouf2CmdWriteIdent);
                      }},
      writeguard::Row{"gouf2_address", "ГОуФ-2", "Изменить адрес", "36: введённый адрес", writeguard::kBothCases,
                      [](Case c) {
                        GasGuardGouf2Info(c, [](gas::Gouf2Session& s) { s.new_address = 9; }, gas::kGouf2CmdAddress);
                      }},
  };
}
