// A device in the simulated TDV-E block's air: it hears every packet the
// block transmits (through its `Transmitted`), keeps its `state_` under
// `mutex_`, and answers its next `fault_count_` requests with `fault_`.
// A device class derives from RadioAirDevice<itself> and befriends it.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "sim/tdve_block_sim.h"

namespace sim {

template <class Device>
class RadioAirDevice : public std::enable_shared_from_this<Device> {
 public:
  // Puts the device in the air of `tdve`.
  void Attach(const std::shared_ptr<TdveModel>& tdve) {
    Device& device = static_cast<Device&>(*this);
    device.tdve_ = tdve;
    std::weak_ptr<Device> self = this->shared_from_this();
    std::lock_guard<std::mutex> lock(tdve->mutex);
    tdve->air.push_back([self](const std::vector<uint8_t>& packet) {
      if (auto heard = self.lock()) heard->Transmitted(packet);
    });
  }
  template <class Fault>
  void SetFault(Fault fault, int count) {
    Device& device = static_cast<Device&>(*this);
    std::lock_guard<std::mutex> lock(device.mutex_);
    device.fault_ = fault;
    device.fault_count_ = count;
  }
  auto Snapshot() {
    Device& device = static_cast<Device&>(*this);
    std::lock_guard<std::mutex> lock(device.mutex_);
    return device.state_;
  }
};

}  // namespace sim
