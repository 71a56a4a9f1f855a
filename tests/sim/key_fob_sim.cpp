/*
 * Plays both ends of a fob's radio talk: status messages go out, and a packet addressed to it is
 * carried out on an EPROM image and answered. Press and Transmitted both finish in Send, which
 * fills in the length and CRC, opens the listening window and hands the packet to the attached
 * block. Transmitted acts only while that window is open, so a fob that has sent nothing yet
 * ignores packets. State, readings and fault counters share one mutex, which is released before a
 * packet is handed on.
 */
#include "sim/key_fob_sim.h"

#include "sim/radio_air_sim.h"

namespace sim {

KeyFobRadioDevice::KeyFobRadioDevice(uint32_t number, bool accelerometer) : accelerometer_(accelerometer) {
  state_.eprom.fill(0xFF);
  state_.number = number;
  for (int i = 0; i < 4; ++i) state_.eprom[1 + i] = static_cast<uint8_t>(number >> (8 * i));
  state_.eprom[5] = 5;
}


// Bytes that would pass cell 255 are dropped, not wrapped: ten bytes at 250 fill 250..255 and lose
// four. New bytes at 1..4 become the fob's number only with the next 'E' write, which rereads
// those cells.
void KeyFobRadioDevice::SetEprom(uint8_t address, std::span<const uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < bytes.size() && address + i < state_.eprom.size(); ++i) state_.eprom[address + i] = bytes[i];
}

void KeyFobRadioDevice::SetAcceleration(int8_t x, int8_t y, int8_t z) {
  std::lock_guard<std::mutex> lock(mutex_);
  xyz_ = {x, y, z};
}



// Byte 0 stays zero here because the length is known only once the packet is complete.
std::vector<uint8_t> KeyFobRadioDevice::Header(uint8_t type, uint32_t number) const {
  return {0, type, static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number >> 16),
          static_cast<uint8_t>(number >> 24)};
}

std::vector<uint8_t> KeyFobRadioDevice::StatusMessage(int buttons) {
  std::vector<uint8_t> packet;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    packet = Header(static_cast<uint8_t>('8' + (buttons & 3)), state_.number);
    if (accelerometer_) {
      for (int8_t v : xyz_) packet.push_back(static_cast<uint8_t>(v));
    } else {
      packet.push_back(0);  // the status byte of a fob without accelerometer
    }
  }
  packet.push_back(0);  // CRC
  return packet;
}

void KeyFobRadioDevice::Press(int buttons, uint8_t level) { Send(StatusMessage(buttons), level, Fault::kNone); }

void KeyFobRadioDevice::PressHeardBy(int buttons,
                                     const std::vector<std::pair<std::shared_ptr<TdveModel>, uint8_t>>& heard_by) {
  std::vector<uint8_t> packet = StatusMessage(buttons);
  packet[0] = static_cast<uint8_t>(packet.size());
  packet.back() = RadioAirCrc(packet.data(), packet.size() - 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Listening starts before the blocks hear the packet, so a request sent from within Hear is
    // not counted as ignored.
    state_.listening = true;
  }
  for (const auto& [tdve, level] : heard_by)
    if (tdve && level != 0) tdve->Hear(packet, level);
}

void KeyFobRadioDevice::Send(std::vector<uint8_t> packet, uint8_t level, Fault fault) {
  packet[0] = static_cast<uint8_t>(packet.size());
  packet.back() = RadioAirCrc(packet.data(), packet.size() - 1);
  if (fault == Fault::kWrongChecksum) packet.back() ^= 0xFF;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.listening = true;
  }
  if (auto tdve = tdve_.lock()) tdve->Hear(std::move(packet), level);
}

void KeyFobRadioDevice::Transmitted(const std::vector<uint8_t>& packet) {
  if (packet.size() < 7 || packet[0] != packet.size()) return;
  if (RadioAirCrc(packet.data(), packet.size() - 1) != packet.back()) return;
  std::vector<uint8_t> answer;
  Fault fault = Fault::kNone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t low = packet[2] | packet[3] << 8 | static_cast<uint32_t>(packet[4]) << 16;
    // Number 0x01020304 is matched by bytes 04 03 02; the top byte takes no part.
    if (low != (state_.number & 0xFFFFFF)) return;
    if (!state_.listening) {
      ++state_.ignored;
      return;
    }
    // A fault is used up before the type is looked at, so a packet that gets no answer also costs
    // one.
    if (fault_count_ > 0) {
      fault = fault_;
      --fault_count_;
    }
    // The window stays open here, so a repeated request is heard without another press.
    if (fault == Fault::kSilent) return;
    const uint32_t answering = state_.number;
    const uint8_t type = packet[1];
    if (type == 'E' && packet.size() >= 13) {
      const unsigned address = packet[10], count = packet[11];
      if (packet.size() < 13u + count) return;
      for (unsigned i = 0; i < count && address + i < state_.eprom.size(); ++i)
        state_.eprom[address + i] = packet[12 + i];
      ++state_.writes;
      answer = Header('+', answering);
      answer.insert(answer.end(), {'E', 0, 0, 0, 0});
      // The number is reread after the OK was built, so the OK still names the old one.
      state_.number = static_cast<uint32_t>(state_.eprom[1] | state_.eprom[2] << 8 | state_.eprom[3] << 16 |
                                            static_cast<uint32_t>(state_.eprom[4]) << 24);
    } else if (type == 'e' && packet.size() >= 13) {
      const unsigned address = packet[10], count = packet[11];
      if (count < 1 || count > 48) {
        ++state_.refused;
        return;
      }
      ++state_.reads;
      answer = Header('O', answering);
      answer.push_back(static_cast<uint8_t>(address));
      answer.push_back(static_cast<uint8_t>(count));
      // Unlike a write, a read wraps: ten bytes from 250 are cells 250..255, then 0..3.
      for (unsigned i = 0; i < count; ++i) answer.push_back(state_.eprom[(address + i) & 0xFF]);
      answer.push_back(0);
    } else if (type == 'c') {
      ++state_.calibrations;
      state_.eprom[17] = 90;
      for (int k = 0; k < 3; ++k) {
        // The negated reading times four, low byte first: 16 gives -64, 0xFFC0, stored as C0 FF.
        const auto n = static_cast<uint16_t>(-xyz_[static_cast<size_t>(k)] * 4);
        state_.eprom[18 + 2 * k] = static_cast<uint8_t>(n);
        state_.eprom[19 + 2 * k] = static_cast<uint8_t>(n >> 8);
      }
      answer = Header('+', answering);
      answer.insert(answer.end(), {'c', 0, 0, 0, 0});
    } else {
      return;
    }
    state_.listening = false;
  }
  // These two faults alter the answer before Send computes the CRC, so it arrives with a valid
  // checksum and only the content is wrong.
  if (fault == Fault::kWrongAddress) answer[2] ^= 0x55;
  if (fault == Fault::kGarbled) answer[1] ^= 0x20;
  // Send locks the mutex itself, so it must be called after the block above has released it. It
  // also reopens the window just closed.
  Send(std::move(answer), 118, fault);
}

}  // namespace sim
