#pragma once
// The radio block workbench on a controller line whose TDV-E block is the
// simulator, with a battery meter in that block's air: the meter listens
// only after its own packets, so a command to it waits in the workbench's
// task queue until it reports. The workbench window is made by the test
// (Open); `silent_after_read` lets the meter take a read and let the next
// packet for it (the write on that read) go by.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/receiver_host.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"
#include "radio/tdve/tdve_receivers.h"
#include "radiobench/ui/gpne_form.h"
#include "sim/line_blocks_sim.h"
#include "sim/radio_air_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace testsupport {

struct BatteryMeterOnLine {
  BatteryMeterOnLine(uint8_t tdve_address, uint16_t number, uint8_t year, uint8_t model)
      : tdve(tdve_address), meter(std::make_shared<sim::BatteryRadioDevice>(number, year)) {
    testsupport::EnsureApp();
    model_state = std::make_shared<sim::TdveModel>();
    site.line.SetDevice(tdve, sim::BlockDevice(sim::TdveBlock(tdve, model_state)));
    ready = site.Ready();
    meter->SetModel(model, 30);
    meter->Attach(model_state);
    {
      // After the meter: the read it heard has been answered by then.
      std::lock_guard<std::mutex> lock(model_state->mutex);
      model_state->air.push_back([this, number, year](const std::vector<uint8_t>& packet) {
        if (packet.size() > 4 && packet[1] == 'e' && packet[2] == (number & 0xFF) && packet[3] == (number >> 8) &&
            packet[4] == year && silent_after_read) {
          meter->SetFault(sim::BatteryRadioDevice::Fault::kSilent, 1);
        }
      });
    }
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    ini->WriteInteger("GpnE", "Period", 20);
    previous = radio::SetReceiverHostMaker({});
    radio_tdve::InstallTdveReceivers();
  }
  ~BatteryMeterOnLine() { radio::SetReceiverHostMaker(previous); }
  BatteryMeterOnLine(const BatteryMeterOnLine&) = delete;
  BatteryMeterOnLine& operator=(const BatteryMeterOnLine&) = delete;

  // The workbench on the line, its packets page shown and its TDV-E free.
  std::unique_ptr<TGpnE> Open() {
    auto form = std::make_unique<TGpnE>(nullptr, tdve, 0, site.connection.get(), ini.get(), dir.path(), dir.path());
    form->PageControl1->setCurrentWidget(form->TabSheetPackets);
    testsupport::PumpEventsUntil([&] { return form->send_path().busy_countdown == 0; });
    return form;
  }
  void Silence(bool on) { meter->SetFault(sim::BatteryRadioDevice::Fault::kSilent, on ? 1000000 : 0); }
  int WritesTaken() {
    const auto taken = meter->Snapshot().taken;
    return static_cast<int>(std::count_if(taken.begin(), taken.end(), [](const auto& t) { return t[1] == 'E'; }));
  }
  std::array<uint8_t, 256> Eprom() { return meter->Snapshot().eprom; }
  // The meter reports, as it does every period, until `done`.
  bool ReportUntil(const std::function<bool()>& done) {
    for (int report = 0; report < 30; ++report) {
      meter->Report();
      if (testsupport::PumpEventsUntil(done)) return true;
    }
    return false;
  }
  // The meter reports until `pending()` gives no task or the task it gives
  // has used up its tries (it goes once after each report that finds the
  // TDV-E free); false when it never ended.
  bool ReportUntilEnded(const std::function<radio::RF_TASK*()>& pending) {
    for (int report = 0; report < 5 * static_cast<int>(radio::RadioTaskQueue::kMaxTries); ++report) {
      radio::RF_TASK* task = pending();
      if (!task) return true;
      const uint32_t tries = task->tries;
      meter->Report();
      testsupport::PumpEventsUntil([&] { return pending() != task || task->tries > tries; });
    }
    return false;
  }

  uint8_t tdve;
  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model_state;
  std::shared_ptr<sim::BatteryRadioDevice> meter;
  std::atomic<bool> silent_after_read{false};
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  radio::ReceiverHostMaker previous;
  bool ready = false;
};

// The first pending task of `form` of `type` at EPROM `address`, or null.
inline radio::RF_TASK* PendingEpromTask(TGpnE& form, uint8_t type, uint8_t address) {
  for (const auto& t : form.tasks().Tasks())
    if (t->Type() == type && t->Pending() && t->packet[10] == address) return t.get();
  return nullptr;
}

inline bool TaskQueueQuiet(TGpnE& form) {
  const auto& tasks = form.tasks().Tasks();
  return std::none_of(tasks.begin(), tasks.end(), [](const auto& t) { return t->Pending(); });
}

}  // namespace testsupport
