#include "sim/radio_air_sim.h"

#include <algorithm>

namespace sim {

uint8_t RadioAirCrc(const uint8_t* bytes, size_t count) {
  uint8_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      const bool mix = (crc ^ b) & 1;
      crc >>= 1;
      if (mix) crc ^= 0x8C;
      b >>= 1;
    }
  }
  return crc;
}

BatteryRadioDevice::BatteryRadioDevice(uint16_t number, uint8_t year) : number_(number), year_(year) {
  state_.flash.fill(0xFF);
}

void BatteryRadioDevice::Attach(const std::shared_ptr<TdveModel>& tdve) {
  tdve_ = tdve;
  std::weak_ptr<BatteryRadioDevice> self = shared_from_this();
  std::lock_guard<std::mutex> lock(tdve->mutex);
  tdve->air.push_back([self](const std::vector<uint8_t>& packet) {
    if (auto device = self.lock()) device->Transmitted(packet);
  });
}

void BatteryRadioDevice::SetFault(Fault fault, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = fault;
  fault_count_ = count;
}

BatteryRadioDevice::State BatteryRadioDevice::Snapshot() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

void BatteryRadioDevice::Send(std::vector<uint8_t> packet) {
  packet[0] = static_cast<uint8_t>(packet.size());
  packet.back() = RadioAirCrc(packet.data(), packet.size() - 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.listening = true;
  }
  if (auto tdve = tdve_.lock()) tdve->Hear(std::move(packet), 110);
}

void BatteryRadioDevice::Report() {
  // A service report: its number and a few values.
  Send({0, 'S', static_cast<uint8_t>(number_ & 0xFF), static_cast<uint8_t>(number_ >> 8), year_, 0, 0x10, 0x20, 0x30,
        0x40, 0});
}

std::vector<uint8_t> BatteryRadioDevice::Ok(uint8_t fifth, uint8_t sixth) {
  return {0, '+', static_cast<uint8_t>(number_ & 0xFF), static_cast<uint8_t>(number_ >> 8), year_, fifth, sixth, 0, 0,
          0, 0};
}

void BatteryRadioDevice::Transmitted(const std::vector<uint8_t>& packet) {
  if (packet.size() < 6 || packet[0] != packet.size()) return;
  if (RadioAirCrc(packet.data(), packet.size() - 1) != packet.back()) return;
  const bool mine = packet[2] == (number_ & 0xFF) && packet[3] == (number_ >> 8) && packet[4] == year_;
  if (!mine) return;
  Fault fault = Fault::kNone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!state_.listening) {
      ++state_.ignored;
      return;
    }
    if (fault_count_ > 0) {
      fault = fault_;
      --fault_count_;
    }
    if (fault == Fault::kSilent) return;
    state_.listening = false;
  }
  std::vector<uint8_t> ok;
  if (packet[1] == 'F' && packet.size() == 45) {
    const unsigned address = packet[10] | packet[11] << 8;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (unsigned i = 0; i < 32 && address + i < state_.flash.size(); ++i) state_.flash[address + i] = packet[12 + i];
      ++state_.blocks_taken;
    }
    ok = Ok(fault == Fault::kGarbled ? static_cast<uint8_t>(packet[5] + 7) : packet[5], 0);
  } else if (packet[1] == 'U' && packet.size() == 11) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++state_.restarts;
    }
    ok = Ok(0, 'U');
  } else {
    ok = Ok(0, packet[1]);
  }
  if (fault == Fault::kWrongAddress) ok[2] ^= 0x55;
  ok[0] = static_cast<uint8_t>(ok.size());
  ok.back() = RadioAirCrc(ok.data(), ok.size() - 1);
  if (fault == Fault::kWrongChecksum) ok.back() ^= 0xFF;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.listening = true;
  }
  if (auto tdve = tdve_.lock()) tdve->Hear(std::move(ok), 105);
}

}  // namespace sim
