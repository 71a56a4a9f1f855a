/*
 * Simulates three kinds of radio device that trade packets with a simulated TDV-E block. What the
 * block transmits reaches a device's Transmitted, which checks length, CRC and address, works on
 * state_ under mutex_, builds an answer and gives it to the block's Hear. The lock is dropped
 * before Hear, since mutex_ is not recursive and the answer may set off further traffic. Packets
 * are finished in a fixed order: content, then the length in byte 0, then the CRC in the last
 * byte, because the CRC covers the length. Until a device is attached, what it sends goes nowhere.
 */
#include "sim/radio_air_sim.h"

#include <algorithm>
#include <iterator>

namespace sim {

// Works bit by bit, low bit first, from a start value of 0, with 0x8C as the polynomial in
// reversed bit order. The single byte 0x01 gives 0x5E; a count of 0 gives 0.
uint8_t RadioAirCrc(const uint8_t* bytes, size_t count) {
  uint8_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t b = bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      // Taken before the shifts below, which push both low bits out.
      const bool mix = (crc ^ b) & 1;
      crc >>= 1;
      if (mix) crc ^= 0x8C;
      b >>= 1;
    }
  }
  return crc;
}

// Blank flash and EPROM read 0xFF, so bytes a test has not set look erased; State alone would
// start them at 0.
BatteryRadioDevice::BatteryRadioDevice(uint16_t number, uint8_t year) : number_(number), year_(year) {
  state_.flash.fill(0xFF);
  state_.eprom.fill(0xFF);
}

void BatteryRadioDevice::SetModel(uint8_t model, uint8_t version) {
  std::lock_guard<std::mutex> lock(mutex_);
  model_ = model;
  version_ = version;
}

// Bytes that would pass address 255 are dropped, not wrapped: 4 bytes at 254 set just 254 and 255.
// Unlike an 'E' from the air, this adds nothing to taken.
void BatteryRadioDevice::SetEprom(uint8_t address, std::span<const uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < bytes.size() && address + i < state_.eprom.size(); ++i) state_.eprom[address + i] = bytes[i];
}




// The packet must already have its full size: byte 0 and the last byte are placeholders,
// overwritten here with the length and the CRC.
void BatteryRadioDevice::Send(std::vector<uint8_t> packet) {
  packet[0] = static_cast<uint8_t>(packet.size());
  packet.back() = RadioAirCrc(packet.data(), packet.size() - 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before Hear, so that a request sent in reply to this packet finds the device listening
    // and is not counted as ignored.
    state_.listening = true;
  }
  // The weak pointer yields null when the device is not attached or the block is gone; the packet
  // is then dropped.
  if (auto tdve = tdve_.lock()) tdve->Hear(std::move(packet), 110);
}

void BatteryRadioDevice::SetParam(uint8_t param, std::vector<uint8_t> value) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.params[param] = std::move(value);
}

void BatteryRadioDevice::SetRegister(uint16_t address, uint16_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.registers[address] = value;
}

void BatteryRadioDevice::SetReading(std::vector<uint8_t> reading) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.reading = std::move(reading);
}

// Turning this off does not send what is already in held_; that takes ReleaseAnswers.
void BatteryRadioDevice::HoldAnswers(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_ = on;
}

// Leaves hold_ as it is, so while holding is on, later answers gather in held_ again. The swap
// empties held_ under the lock and lets Hear run without it. With no block to hear them, the held
// answers are discarded.
void BatteryRadioDevice::ReleaseAnswers() {
  std::vector<std::vector<uint8_t>> held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held.swap(held_);
  }
  if (auto tdve = tdve_.lock())
    for (auto& answer : held) tdve->Hear(std::move(answer), 105);
}

// The function runs inside Transmitted with mutex_ held, so it must not call this device's locking
// methods. It sees just the packets that passed the length, CRC and address checks.
void BatteryRadioDevice::LoseWhen(std::function<bool(const std::vector<uint8_t>&)> lost) {
  std::lock_guard<std::mutex> lock(mutex_);
  lost_ = std::move(lost);
}

void BatteryRadioDevice::Report() {
  // A service report: its number, a few values and its parameter record.
  std::vector<uint8_t> report{0, 'S', static_cast<uint8_t>(number_ & 0xFF), static_cast<uint8_t>(number_ >> 8), year_};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::array<uint8_t, 256>& e = state_.eprom;
    // Start of the parameter record in the EPROM. From 25, the report takes bytes 25, 26, 27, 29,
    // 31 and 32; the ones at offsets 3 and 5 are left out.
    const size_t at = model_ == 4 ? 59 : 25;
    report.insert(report.end(), {version_, 0x10, 0x20, 0x30, 0x40, e[at], e[at + 1], e[at + 2], e[at + 4], e[at + 6],
                                 e[at + 7], 36, model_, 0, 0});
  }
  // Outside the block above because Send locks mutex_ itself.
  Send(std::move(report));
}

void BatteryRadioDevice::CalibrationMessage() {
  std::vector<uint8_t> message(30, 0);
  message[1] = 'g';
  message[2] = static_cast<uint8_t>(number_ & 0xFF);
  message[3] = static_cast<uint8_t>(number_ >> 8);
  message[4] = year_;
  Send(std::move(message));
}

// Builds an 11-byte OK whose length and CRC are still 0; Transmitted fills them in after applying
// its fault.
std::vector<uint8_t> BatteryRadioDevice::Ok(uint8_t fifth, uint8_t sixth) {
  return {0, '+', static_cast<uint8_t>(number_ & 0xFF), static_cast<uint8_t>(number_ >> 8), year_, fifth, sixth, 0, 0,
          0, 0};
}

// Handles one packet from the block in three steps: decide whether it is taken, carry it out by
// its type, then finish the answer and send or hold it. Packets that are malformed or meant for
// another number or year leave no trace in state_.
void BatteryRadioDevice::Transmitted(const std::vector<uint8_t>& packet) {
  if (packet.size() < 6 || packet[0] != packet.size()) return;
  if (RadioAirCrc(packet.data(), packet.size() - 1) != packet.back()) return;
  const bool mine = packet[2] == (number_ & 0xFF) && packet[3] == (number_ >> 8) && packet[4] == year_;
  if (!mine) return;
  Fault fault = Fault::kNone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested before the listening check and the fault count, so a lost packet neither counts as
    // ignored nor uses up a fault.
    if (lost_ && lost_(packet)) return;
    if (!state_.listening) {
      ++state_.ignored;
      return;
    }
    if (fault_count_ > 0) {
      fault = fault_;
      --fault_count_;
    }
    // Returns with listening still true, so a repeat of the request can be taken without a new
    // report from the device. The other faults spoil just the answer; the request itself is
    // carried out.
    if (fault == Fault::kSilent) return;
    state_.listening = false;
  }
  std::vector<uint8_t> ok;
  // 45 bytes are 12 of header, 32 of flash data and the CRC.
  if (packet[1] == 'F' && packet.size() == 45) {
    const unsigned address = packet[10] | packet[11] << 8;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (unsigned i = 0; i < 32 && address + i < state_.flash.size(); ++i) state_.flash[address + i] = packet[12 + i];
      ++state_.blocks_taken;
    }
    // The one place where kGarbled alters a battery device's answer: block 3 is confirmed as block
    // 10.
    ok = Ok(fault == Fault::kGarbled ? static_cast<uint8_t>(packet[5] + 7) : packet[5], 0);
  } else if (packet[1] == 'U' && packet.size() == 11) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++state_.restarts;
    }
    ok = Ok(0, 'U');
  } else if (packet[1] == 'e' && packet.size() >= 13) {
    const uint8_t address = packet[10], count = packet[11];
    std::lock_guard<std::mutex> lock(mutex_);
    state_.taken.push_back(packet);
    ok = {0, 'O', static_cast<uint8_t>(number_ & 0xFF), static_cast<uint8_t>(number_ >> 8), year_, version_, address,
          count};
    // A read wraps at the end of the EPROM: 4 bytes from 254 come from 254, 255, 0 and 1. A write
    // stops at 255 instead.
    for (size_t i = 0; i < count; ++i) ok.push_back(state_.eprom[(address + i) & 0xFF]);
    ok.push_back(0);
  } else if (packet[1] == 'E' && packet.size() >= 13) {
    const uint8_t address = packet[10], count = packet[11];
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.taken.push_back(packet);
      // The test on the packet size keeps the CRC out of the EPROM when count claims more than was
      // sent. With 4 data bytes the packet is 17 long, so i stops at 3 and byte 16, the CRC, is
      // not stored.
      for (size_t i = 0; i < count && 12 + i + 1 < packet.size() && address + i < 256; ++i)
        state_.eprom[address + i] = packet[12 + i];
    }
    ok = Ok(0, 'E');
  } else if (packet[1] == 'P' && packet.size() >= 12) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.taken.push_back(packet);
      // A packet of just 12 bytes has the CRC right after the parameter number and stores an empty
      // value.
      state_.params[packet[10]].assign(packet.begin() + 11, packet.end() - 1);
    }
    ok = Ok(0, 'P');
  } else if (packet[1] == 'C' && packet.size() == 18) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.taken.push_back(packet);
      state_.reading.assign(packet.begin() + 10, packet.begin() + 17);
    }
    ok = Ok(0, 'C');
  } else if (packet[1] == 'b' && packet.size() >= 15) {
    const uint8_t function = packet[10], count = packet[13];
    const auto first = static_cast<uint16_t>(packet[11] | packet[12] << 8);
    std::lock_guard<std::mutex> lock(mutex_);
    state_.taken.push_back(packet);
    ok = {0, 'B', static_cast<uint8_t>(number_ & 0xFF), static_cast<uint8_t>(number_ >> 8), year_, version_, 0, 0, 0, 0,
          function, packet[11], packet[12], count};
    // Register numbers wrap at 16 bits. For a write of 2 words the packet is 19 bytes: the words
    // lie at 14..17, and the bound 15 + 2 * i < 18 keeps the CRC at 18 from being taken as data.
    for (uint8_t i = 0; i < count; ++i) {
      const auto at = static_cast<uint16_t>(first + i);
      if (function == 16 && 15 + 2 * i < packet.size() - 1) {
        state_.registers[at] = static_cast<uint16_t>(packet[14 + 2 * i] | packet[15 + 2 * i] << 8);
      } else if (function == 3 || function == 4) {
        // Looked up with find, since operator[] would add an entry to registers for an address
        // that was merely read.
        const auto held = state_.registers.find(at);
        const uint16_t word = held == state_.registers.end() ? 0 : held->second;
        ok.push_back(static_cast<uint8_t>(word & 0xFF));
        ok.push_back(static_cast<uint8_t>(word >> 8));
      }
    }
    ok.push_back(0);
  } else {
    // Any type or size not handled above still gets an OK naming its type, with nothing stored.
    ok = Ok(0, packet[1]);
  }
  // The address is spoiled before the CRC is computed, so the packet is well formed but names
  // another device. The checksum fault comes after it, or the CRC would be made good again.
  if (fault == Fault::kWrongAddress) ok[2] ^= 0x55;
  ok[0] = static_cast<uint8_t>(ok.size());
  ok.back() = RadioAirCrc(ok.data(), ok.size() - 1);
  if (fault == Fault::kWrongChecksum) ok.back() ^= 0xFF;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before the answer is held or heard, so the next request is taken even while this answer
    // waits in held_.
    state_.listening = true;
    if (hold_) {
      held_.push_back(std::move(ok));
      return;
    }
  }
  if (auto tdve = tdve_.lock()) tdve->Hear(std::move(ok), 105);
}

RetransRadioDevice::RetransRadioDevice(uint16_t number, uint8_t year) : number_(number), year_(year) {
  state_.eprom.fill(0xFF);
}




void RetransRadioDevice::SetEprom(uint8_t address, std::span<const uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < bytes.size() && address + i < state_.eprom.size(); ++i) state_.eprom[address + i] = bytes[i];
}

// Unwraps an 'r' envelope, carries out the inner request and wraps the answer in an 'R' envelope.
// Both layers have their own length and CRC, and each is checked.
void RetransRadioDevice::Transmitted(const std::vector<uint8_t>& packet) {
  if (packet.size() < 13 || packet[0] != packet.size() || packet[1] != 'r') return;
  if (RadioAirCrc(packet.data(), packet.size() - 1) != packet.back()) return;
  const uint8_t lo = static_cast<uint8_t>(number_ & 0xFF), hi = static_cast<uint8_t>(number_ >> 8);
  if (packet[2] != lo || packet[3] != hi || packet[4] != year_) return;
  const std::vector<uint8_t> inner(packet.begin() + 11, packet.end() - 1);
  const bool whole = inner.size() >= 11 && inner[0] == inner.size() &&
                     RadioAirCrc(inner.data(), inner.size() - 1) == inner.back();
  const bool usable = whole && inner[2] == lo && inner[3] == hi && inner[4] == year_;
  Fault fault = Fault::kNone;
  std::vector<uint8_t> answer{0, 0, lo, hi, year_, 0};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A sound inner request for another device is kept and gets no answer; a damaged one counts as
    // ignored below. Neither uses up a fault.
    if (whole && !usable) {
      state_.relayed.push_back(inner);
      return;
    }
    if (!usable) {
      ++state_.ignored;
      return;
    }
    if (fault_count_ > 0) {
      fault = fault_;
      --fault_count_;
    }
    if (fault == Fault::kSilent) return;
    state_.taken.push_back({inner[1], inner});
    // The inner request may be just 11 bytes long, so byte 11 is read only when it exists.
    const uint8_t address = inner[10], count = inner.size() > 11 ? inner[11] : 0;
    switch (inner[1]) {
      case 'E':
        for (size_t i = 0; i < count && 12 + i + 1 < inner.size() && address + i < 256; ++i)
          state_.eprom[address + i] = inner[12 + i];
        answer[1] = '+';
        answer.insert(answer.end(), {'E', 0, 0, 0});
        break;
      case 'P':
        answer[1] = '+';
        answer.insert(answer.end(), {'P', 0, 0, 0});
        break;
      case 'e':
        answer[1] = 'O';
        answer.push_back(address);
        answer.push_back(count);
        for (size_t i = 0; i < count; ++i) answer.push_back(state_.eprom[(address + i) & 0xFF]);
        break;
      default:
        // The request is already in taken by now and has used up a fault if one was set, but it
        // gets no answer.
        ++state_.ignored;
        return;
    }
  }
  answer.push_back(0);
  // These two faults alter the inner answer before its CRC is computed, so both layers check out
  // and the error lies in the content alone.
  if (fault == Fault::kWrongAddress) answer[2] ^= 0x55;
  if (fault == Fault::kGarbled && answer.size() > 7) answer[6] ^= 0x5A;
  answer[0] = static_cast<uint8_t>(answer.size());
  answer.back() = RadioAirCrc(answer.data(), answer.size() - 1);
  // Eleven header bytes put the inner answer at byte 11. A 4-byte EPROM read gives an inner answer
  // of 8 + 4 + 1 = 13 bytes and an envelope of 11 + 13 + 1 = 25.
  std::vector<uint8_t> envelope{0, 'R', 0, 0, 0, 0, lo, hi, year_, 1, 0};
  envelope.insert(envelope.end(), answer.begin(), answer.end());
  envelope.push_back(0);
  envelope[0] = static_cast<uint8_t>(envelope.size());
  envelope.back() = RadioAirCrc(envelope.data(), envelope.size() - 1);
  // Spoils the outer CRC alone; the inner one stays right.
  if (fault == Fault::kWrongChecksum) envelope.back() ^= 0xFF;
  if (auto tdve = tdve_.lock()) tdve->Hear(std::move(envelope), 120);
}

ControlRadioDevice::ControlRadioDevice(Kind kind, uint16_t number, uint8_t year) : kind_(kind) {
  state_.eprom.fill(0xFF);
  // Number and year share one value: number 1000 with year 21 gives 21 * 65536 + 1000 = 1377256,
  // and E8 03 15 00 in EPROM bytes 2..5.
  state_.number = number | static_cast<uint32_t>(year) << 16;
  const uint8_t id[4] = {static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8), year, 0};
  std::copy(std::begin(id), std::end(id), state_.eprom.begin() + 2);
  // A period of 30 s, an auto-off time of 120 s.
  state_.eprom[6] = 30;
  state_.eprom[8] = 120;
  // The high byte must be cleared, or the 0xFF fill would make the time 0xFF78 instead of 120.
  state_.eprom[9] = 0;
}

// Does not touch state_.number, which is read back from bytes 2..4 when Transmitted takes an EPROM
// write.
void ControlRadioDevice::SetEprom(uint8_t address, std::span<const uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < bytes.size() && address + i < state_.eprom.size(); ++i) state_.eprom[address + i] = bytes[i];
}

void ControlRadioDevice::Message() {
  std::vector<uint8_t> packet;
  {
    // The number is copied under the lock because an EPROM write from the air can change it.
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t n = state_.number;
    packet = {0, static_cast<uint8_t>(kind_), static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8),
              static_cast<uint8_t>(n >> 16), 0, 0, 0, 0, 0};
  }
  if (kind_ == Kind::kKio) {
    // Channel 1 in alarm, 2..11 normal, 12 off.
    packet.push_back(6);
    for (int ch = 2; ch <= 11; ++ch) packet.push_back(1);
    packet.push_back(0);
  } else {
    // Channels 0..3: 0 on under control, 1 off, 2 on with local control
    // enabled, 3 faulty.
    packet.insert(packet.end(), {0, 0x83, 0x80, 0x9D, 0xC0});
  }
  // The CRC's place; the finished packet is 23 bytes for a KIO module and 16 for a control device.
  packet.push_back(0);
  packet[0] = static_cast<uint8_t>(packet.size());
  packet.back() = RadioAirCrc(packet.data(), packet.size() - 1);
  if (auto tdve = tdve_.lock()) tdve->Hear(std::move(packet), 115);
}

void ControlRadioDevice::Transmitted(const std::vector<uint8_t>& packet) {
  if (packet.size() < 13 || packet[0] != packet.size()) return;
  if (RadioAirCrc(packet.data(), packet.size() - 1) != packet.back()) return;
  Fault fault = Fault::kNone;
  std::vector<uint8_t> answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t n = state_.number;
    if ((packet[2] | packet[3] << 8 | static_cast<uint32_t>(packet[4]) << 16) != n) return;
    // Other packet types are dropped before the fault count, so they do not use up a fault.
    if (packet[1] != 'E' && packet[1] != 'e') return;
    if (fault_count_ > 0) {
      fault = fault_;
      --fault_count_;
    }
    if (fault == Fault::kSilent) return;
    state_.taken.push_back(packet);
    const uint8_t address = packet[10], count = packet[11];
    // Built from n, the number before any write, so the OK still names the device the request was
    // addressed to.
    answer = {0, 0, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16), 0};
    if (packet[1] == 'E') {
      for (size_t i = 0; i < count && 12 + i + 1 < packet.size() && address + i < 256; ++i)
        state_.eprom[address + i] = packet[12 + i];
      // Runs after any EPROM write, whatever its address. From here on the device answers to the
      // new number alone.
      state_.number = state_.eprom[2] | state_.eprom[3] << 8 | static_cast<uint32_t>(state_.eprom[4]) << 16;
      answer[1] = '+';
      answer.insert(answer.end(), {'E', 0, 0, 0});
    } else {
      answer[1] = 'O';
      answer.push_back(address);
      answer.push_back(count);
      for (size_t i = 0; i < count; ++i) answer.push_back(state_.eprom[(address + i) & 0xFF]);
    }
  }
  answer.push_back(0);
  if (fault == Fault::kWrongAddress) answer[2] ^= 0x55;
  // Changes the answer's type, 'O' to 'o' for a read, under a CRC that still fits.
  if (fault == Fault::kGarbled) answer[1] ^= 0x20;
  answer[0] = static_cast<uint8_t>(answer.size());
  answer.back() = RadioAirCrc(answer.data(), answer.size() - 1);
  if (fault == Fault::kWrongChecksum) answer.back() ^= 0xFF;
  if (auto tdve = tdve_.lock()) tdve->Hear(std::move(answer), 112);
}

}  // namespace sim
