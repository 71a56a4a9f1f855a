#pragma once
// The workbench on a line with its TDV-E and one radio device of
// tests/sim/ in the TDV-E's air, for the radio family's rows of the write
// guard (radio_rows*_device_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/receiver_host.h"
#include "radio/send_path.h"
#include "radio/tdve/tdve_receivers.h"
#include "radiobench/ui/gpne_form.h"
#include "sim/line_blocks_sim.h"
#include "sim/radio_air_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace {

// The workbench on a line with its TDV-E and one radio device (a
// retransmitter, a battery meter, a KIO module or control device) in the
// TDV-E's air holding `held`.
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

// Everything handed to the TDV-E so far has gone out on the air: a marker
// handed to it after them has.
void RadioGuardAllSent(TGpnE& form, sim::TdveModel& model) {
  const TTDVE route = form.send_path().DefaultSendInfo();
  radio::TdveSender* sender = form.send_path().FindReceiver(route.Source);
  ASSERT_NE(sender, nullptr);
  std::vector<uint8_t> marker{5, 'X', 0x77, 0x77, 0};
  marker.back() = sim::RadioAirCrc(marker.data(), marker.size() - 1);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return sender->Send(marker, route.Address); }, 30000));
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        const auto sent = sim::TdveTransmitted(model);
        return std::any_of(sent.begin(), sent.end(),
                           [](const auto& p) { return p.size() >= 3 && p[1] == 'X' && p[2] == 0x77; });
      },
      30000));
}

}  // namespace
