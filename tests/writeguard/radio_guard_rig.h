#pragma once
// The rigs of the radio family's rows of the write guard (write_guard.h),
// shared by its files: the workbench on a simulated line with its TDV-E and
// one radio device in the TDV-E's air (a retransmitter, a battery meter),
// the plans of the rows that run through them, and the routines that run
// a plan or watch the air (defined in radio_rows_device_test.cpp).

#include <QAction>
#include <QDialog>
#include <QMenu>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/receiver_host.h"
#include "radio/tdve/tdve_receivers.h"
#include "radio/frames/ui/retrans_tile.h"
#include "radiobench/ui/gpne_form.h"
#include "sim/line_blocks_sim.h"
#include "sim/radio_air_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "write_guard.h"

class TFrameCnt;

namespace radio_guard {

using writeguard::Case;

inline constexpr uint8_t kRadioGuardRetransTdve = 9;
inline constexpr uint16_t kRadioGuardRetransNumber = 5;
inline constexpr uint8_t kRadioGuardRetransYear = 20;
// The read a test waits out: each try of it given this long.
inline constexpr uint32_t kRadioGuardRetransShortMs = 250;

// One set-up dialog of the retransmitter: the tile's menu item that reads
// it, what the retransmitter holds at first, the changes another operator
// (or the retransmitter's own keyboard) makes while the dialog is open, the
// operator's change in the dialog, and the EPROM the retransmitter must
// hold afterwards; for two in a row, the second operator change (in a
// dialog opened from the same read as the first) and the EPROM after both.
struct RadioGuardRetransPlan {
  uint8_t firmware = 10;
  const char* item = "";
  std::vector<std::pair<uint8_t, uint8_t>> held;
  std::vector<std::pair<uint8_t, uint8_t>> behind_first, behind_again;
  std::function<void(QDialog&)> edit, edit_second;
  std::vector<std::pair<uint8_t, uint8_t>> after, after_both;
  // Opens the dialog as the read of `from` (EPROM 0..255) would.
  std::function<void(TGpnE&, const radio::RETRANS_ADDR&, const std::array<uint8_t, 256>& from)> open;
};

// The workbench on a line with its TDV-E and one radio device (a
// retransmitter, a battery meter) in the TDV-E's air holding `held`.
template <class Device>
struct RadioGuardAir {
  RadioGuardAir(uint8_t tdve, std::shared_ptr<Device> in_air, const std::vector<std::pair<uint8_t, uint8_t>>& held)
      : device(std::move(in_air)) {
    testsupport::EnsureApp();
    model = std::make_shared<sim::TdveModel>();
    site.line.SetDevice(tdve, sim::BlockDevice(sim::TdveBlock(tdve, model)));
    ready = site.Ready();
    device->Attach(model);
    Change(held);
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    ini->WriteInteger("GpnE", "Period", 20);
    previous = radio::SetReceiverHostMaker({});
    radio_tdve::InstallTdveReceivers();
  }
  ~RadioGuardAir() { radio::SetReceiverHostMaker(previous); }
  RadioGuardAir(const RadioGuardAir&) = delete;
  RadioGuardAir& operator=(const RadioGuardAir&) = delete;

  void Change(const std::vector<std::pair<uint8_t, uint8_t>>& changes) {
    for (const auto& [at, value] : changes) device->SetEprom(at, std::span<const uint8_t>(&value, 1));
  }
  void Silence(bool on) {
    device->SetFault(on ? Device::Fault::kSilent : Device::Fault::kNone, on ? 1000000 : 0);
  }
  std::array<uint8_t, 256> Eprom() { return device->Snapshot().eprom; }
  int WritesTaken() {
    const auto taken = device->Snapshot().taken;
    return static_cast<int>(std::count_if(taken.begin(), taken.end(), [](const auto& t) {
      if constexpr (requires { t.type; })
        return t.type == 'E';
      else
        return t[1] == 'E' || t[1] == 'P' || t[1] == 'b' || t[1] == 'C';
    }));
  }

  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model;
  std::shared_ptr<Device> device;
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  radio::ReceiverHostMaker previous;
  bool ready = false;
};

// A retransmitter (firmware byte as the plan says) and its tile on the
// network page.
struct RadioGuardRetransAir : RadioGuardAir<sim::RetransRadioDevice> {
  explicit RadioGuardRetransAir(const RadioGuardRetransPlan& plan)
      : RadioGuardAir(kRadioGuardRetransTdve,
                      std::make_shared<sim::RetransRadioDevice>(kRadioGuardRetransNumber, kRadioGuardRetransYear),
                      plan.held) {}
};

inline constexpr uint8_t kRadioGuardTileTdve = 11;
inline constexpr uint16_t kRadioGuardMeterNumber = 300;
inline constexpr uint8_t kRadioGuardMeterYear = 21;
inline constexpr uint32_t kRadioGuardMeter = kRadioGuardMeterNumber + (uint32_t{kRadioGuardMeterYear} << 16);

// One block of the meter written from its tile: the meter's model code,
// the tile's menu item that reads the block into the dialog (none: the
// dialog shows what the report carried), the item that opens the dialog
// on what the tile knows, what the meter holds at first, the changes made
// behind the window's back while the dialog is open, the operator's change
// in it, and the EPROM after the write; for two in a row the second change
// and the EPROM after both.
struct RadioGuardTilePlan {
  uint8_t model = 0;
  const char* read_item = nullptr;
  const char* write_item = "";
  std::vector<std::pair<uint8_t, uint8_t>> held;
  std::vector<std::pair<uint8_t, uint8_t>> behind_first, behind_again;
  std::function<void(QDialog&)> edit, edit_second;
  std::vector<std::pair<uint8_t, uint8_t>> after, after_both;
};

// The meter (its model as the plan says) in the TDV-E's air.
std::shared_ptr<sim::BatteryRadioDevice> RadioGuardMeter(uint8_t model);

struct RadioGuardTileAir : RadioGuardAir<sim::BatteryRadioDevice> {
  explicit RadioGuardTileAir(const RadioGuardTilePlan& plan)
      : RadioGuardAir(kRadioGuardTileTdve, RadioGuardMeter(plan.model), plan.held) {}
};

// Parameters of a meter and their values.
using RadioGuardParams = std::map<uint8_t, std::vector<uint8_t>>;
// MODBUS registers of a meter and their words.
using RadioGuardRegisters = std::map<uint16_t, uint16_t>;

// One write of a typed value from a meter tile's menu: the item, the boxes
// it asks (a part of each one's caption) with what the operator types in
// each, what the meter holds at
// first, what is changed behind the window's back after its report, and
// every EPROM byte the write must carry; for two in a row, what the
// operator types the second time and the bytes that write carries.
struct RadioGuardTypedPlan {
  // The meter's model code (its tile's kind).
  uint8_t model = 0;
  const char* item = "";
  // Instead of the tile's item: the button of the packet viewer opened on
  // the meter's report in the packet list.
  const char* viewer_button = nullptr;
  // Instead of the tile's item: an item of the workbench's own menus (its
  // object name), which asks the meter's number itself.
  const char* bench_item = nullptr;
  std::vector<std::pair<std::string, std::string>> typed, typed_again;
  // The operator's entry in a dialog of the workbench the item opens.
  std::function<void(QDialog&)> dialog;
  // The box that refuses what was typed (nothing written then).
  std::string refusal;
  std::vector<std::pair<uint8_t, uint8_t>> held, behind;
  std::vector<std::pair<uint8_t, uint8_t>> written, written_again;
  // Parameters ('P'): their values behind the window's back and in the
  // writes.
  RadioGuardParams params_behind, params_written, params_written_again;
  // MODBUS registers (a LOBUS meter's): behind the window's back and in
  // the writes; the box that tells the write was done.
  RadioGuardRegisters registers_behind, registers_written, registers_written_again;
  std::string done;
  // Where each of two writes in a row tells its own: the second's box.
  std::string done_again;
  // A counter reading ('C', bytes 10..16): behind the window's back and in
  // the writes.
  std::vector<uint8_t> reading_behind, reading_written, reading_written_again;
  // The write goes after the meter's calibration message ('g'), not after
  // its report.
  bool after_calibration_message = false;
};

// The service access password the workbench asks once before some writes.
inline const std::pair<std::string, std::string> kRadioGuardAccess{"Проверка доступа", "53170482"};

// What a block held with `bytes` put over it.
std::array<uint8_t, 256> RadioGuardWithBytes(std::array<uint8_t, 256> e,
                                             const std::vector<std::pair<uint8_t, uint8_t>>& bytes);
// The item of a retransmitter tile's menu (or of its submenus) with `text`.
QAction* RadioGuardRetransItem(QMenu* menu, const std::string& text);
// The retransmitter's tile on the network page (shown), made by its zone
// answer (`firmware` its firmware byte) heard by the TDV-E; null when none
// came.
TFrameRtr* RadioGuardRetransTile(TGpnE& form, RadioGuardRetransAir& air, uint8_t firmware);
// No task of the workbench is pending.
bool RadioGuardRetransQuiet(TGpnE& form);

// The counters window opened from the workbench's menu and the meter's
// tile that its report makes there; null when either does not come.
TFrameCnt* RadioGuardMeterTile(TGpnE& form, RadioGuardTileAir& air);
// Everything handed to the TDV-E so far has gone out on the air.
void RadioGuardAllSent(TGpnE& form, sim::TdveModel& model);
// The meter reports (or sends `message`) until `done`.
bool RadioGuardTileReportUntil(RadioGuardTileAir& air, const std::function<bool()>& done,
                               const std::function<void()>& message = {});
// A 32-bit value as a parameter write carries it, low byte first.
std::vector<uint8_t> RadioGuardLe32(uint32_t value);
// The parameter writes queued: parameter and value.
RadioGuardParams RadioGuardQueuedParams(TGpnE& form);
// The MODBUS register writes queued: register and word.
RadioGuardRegisters RadioGuardQueuedRegisters(TGpnE& form);
// Runs a typed value's write in a case.
void RadioGuardTypedRun(Case c, const RadioGuardTypedPlan& plan);
// A LOBUS register write from its tile's menu: the item, the box with what
// is typed (again for two in a row), the registers and words it carries
// and the box that tells it was done.
RadioGuardTypedPlan RadioGuardLobusPlan(const char* item, const char* box, const char* typed, const char* typed_again,
                                        RadioGuardRegisters written, RadioGuardRegisters written_again,
                                        const char* done);

}  // namespace radio_guard
