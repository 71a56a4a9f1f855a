/*
 * Plays a master device on the air. Transmitted takes each packet heard, has Parse check it,
 * updates the state under the mutex and builds an answer with Message, which Send finishes and
 * hands to the TDV-E model. Command goes out through the same Send, but without faults. Message
 * leaves the length and CRC bytes at zero, so nothing it builds is valid until Send has filled
 * them in.
 */
#include "sim/radio_master_sim.h"

#include "sim/radio_air_sim.h"

namespace sim {

MasterRadioDevice::MasterRadioDevice(std::array<uint8_t, 4> ip, std::string id, std::string software,
                                     uint16_t counters)
    : ip_(ip), id_(std::move(id)), software_(std::move(software)), counters_(counters) {}



void MasterRadioDevice::SetState(uint8_t state) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.state = state;
}


bool MasterRadioDevice::Parse(const std::vector<uint8_t>& p, Heard& out) {
  // The first byte must equal the whole packet size, CRC included.
  if (p.size() < 21 || p[0] != p.size() || p[1] != 1) return false;
  if (RadioAirCrc(p.data(), p.size() - 1) != p.back()) return false;
  out.command = p[10];
  out.argument = p[11];
  for (size_t i = 0; i < 4; ++i) {
    out.addressee[i] = p[12 + i];
    out.sender[i] = p[16 + i];
  }
  // A field needs its tag, its length and the CRC after the 20 fixed bytes, hence 23. Command 4
  // carries a request number there instead.
  if (p.size() >= 23 && out.command != 4) {
    const size_t n = p[21];
    if (22 + n + 1 <= p.size()) {
      out.tag = p[20];
      out.text.assign(p.begin() + 22, p.begin() + 22 + static_cast<std::ptrdiff_t>(n));
    }
  }
  out.bytes = p;
  return true;
}

std::vector<uint8_t> MasterRadioDevice::Message(uint8_t kind, uint8_t value, const std::array<uint8_t, 4>& to) const {
  std::vector<uint8_t> m(21, 0);
  m[1] = 1;
  m[10] = kind;
  m[11] = value;
  for (size_t i = 0; i < 4; ++i) {
    m[12 + i] = to[i];
    m[16 + i] = ip_[i];
  }
  return m;
}

void MasterRadioDevice::Command(uint8_t command, uint8_t argument, std::array<uint8_t, 4> addressee, bool is_signed) {
  Send(Message(command, argument, addressee), Fault::kNone, is_signed);
}

void MasterRadioDevice::Send(std::vector<uint8_t> m, Fault fault, bool is_signed) {
  // Set before signing so that the signature sees the length; set again below because a cut
  // changes it.
  m[0] = static_cast<uint8_t>(m.size());
  if (is_signed && sign) sign(m);
  if (fault == Fault::kShort) m.resize(14);
  m[0] = static_cast<uint8_t>(m.size());
  // The claimed length equals the whole packet, so the field can never fit behind its 22 leading
  // bytes.
  if (fault == Fault::kGarbled && m.size() > 23) m[21] = static_cast<uint8_t>(m.size());
  m.back() = RadioAirCrc(m.data(), m.size() - 1);
  if (fault == Fault::kWrongChecksum) m.back() ^= 0x5A;
  if (auto tdve = tdve_.lock()) tdve->Hear(std::move(m), 100);
}

void MasterRadioDevice::Transmitted(const std::vector<uint8_t>& packet) {
  Heard h;
  if (!Parse(packet, h)) return;
  bool mine = true;
  for (size_t i = 0; i < 4; ++i)
    if (h.addressee[i] != 255 && h.addressee[i] != ip_[i]) mine = false;
  std::vector<uint8_t> answer;
  Fault fault = Fault::kNone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.heard.push_back(h);
    // Messages to others are kept in heard too, but change nothing else.
    if (!mine) return;
    if (h.command == 4) {
      state_.requests.push_back(static_cast<uint16_t>(packet[20] | packet[21] << 8));
      return;
    }
    if (h.command != 0 && h.command != 2) return;
    if (h.command == 2) {
      if (h.argument <= 1) state_.state = 0;
      else if (h.argument >= 3) state_.state = h.argument;
    }
    if (fault_count_ > 0) {
      fault = fault_;
      --fault_count_;
    }
    if (fault == Fault::kSilent) return;
    answer = Message(h.command == 0 ? 1 : 3, state_.state, h.sender);
    if (fault == Fault::kWrongAddress) answer[19] ^= 0x40;
    if (h.command == 0) {
      std::string text;
      uint8_t tag = 0;
      if (h.argument == 'T') {
        tag = 'T';
        text = id_;
      } else if (h.argument == 'S') {
        tag = 'S';
        text = software_;
      } else {
        tag = 'C';
        text = {static_cast<char>(counters_ & 0xFF), static_cast<char>(counters_ >> 8)};
      }
      // Inserted ahead of the last byte, which stays the CRC's place: two counter bytes make 21 +
      // 2 + 2 = 25 bytes.
      answer.insert(answer.begin() + 20, tag);
      answer.insert(answer.begin() + 21, static_cast<uint8_t>(text.size()));
      answer.insert(answer.begin() + 22, text.begin(), text.end());
    }
    ++state_.answers;
  }
  // Sent after the mutex is released, so a call back into this device cannot deadlock.
  Send(std::move(answer), fault);
}

}  // namespace sim
