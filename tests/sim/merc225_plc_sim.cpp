/*
 * Simulates a device that answers framed binary requests guarded by a 24-bit CRC over the header
 * and a sum over the data. Take cuts requests out of the byte stream, Answer carries out the
 * command and may change the stored settings, and Frame wraps the reply, which Take then spoils if
 * a fault is set. Settings written by one request are what later requests read back, and an empty
 * result from Answer means no reply.
 */
#include "sim/merc225_plc_sim.h"

namespace sim {

uint32_t Merc225Plc::Crc24(const uint8_t* bytes, size_t count) {
  // Bit by bit, most significant first.
  uint32_t crc = 0xB704CE;
  // Each byte enters at the top of the 24-bit register. A bit shifted out into position 24
  // triggers the XOR, whose constant leaves that carry bit set until the final mask removes it.
  for (size_t i = 0; i < count; ++i) {
    crc ^= static_cast<uint32_t>(bytes[i]) << 16;
    for (int bit = 0; bit < 8; ++bit) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x864CFB;
    }
  }
  return crc & 0xFFFFFF;
}

uint8_t Merc225Plc::EccCheck(uint8_t data) {
  uint8_t column = 0xD4;
  uint8_t check = 0;
  // Each set data bit XORs in its own column, the start value rotated left once per bit position:
  // 01h gives D4h, 02h gives A9h, and 03h gives D4h ^ A9h = 7Dh.
  for (int i = 0; i < 8; ++i) {
    if (data & (1 << i)) check ^= column;
    column = static_cast<uint8_t>((column << 1) | (column >> 7));
  }
  return check;
}

std::vector<uint8_t> Merc225Plc::Record(uint8_t type, uint32_t whole, uint8_t fraction) {
  std::vector<uint8_t> r(11, 0);
  r[0] = type;
  // These four types carry three bytes of the whole part and an unprotected fraction. The others
  // carry two, losing higher bits, which frees a byte for the fraction's check value.
  if (type >= 0x40 && type <= 0x43) {
    r[1] = static_cast<uint8_t>(whole);
    r[2] = static_cast<uint8_t>(whole >> 8);
    r[3] = static_cast<uint8_t>(whole >> 16);
    r[4] = fraction;
  } else {
    r[1] = static_cast<uint8_t>(whole);
    r[2] = static_cast<uint8_t>(whole >> 8);
    r[3] = fraction;
    r[4] = EccCheck(fraction);
  }
  r[5] = 3;
  r[6] = 15;
  r[7] = 10;
  r[8] = 19;
  r[9] = 5;
  r[10] = 24;
  return r;
}

std::vector<uint8_t> Merc225Plc::Frame(const std::vector<uint8_t>& data) const {
  std::vector<uint8_t> out(8, 0);
  // Reads the fault count itself, so Take must call this before lowering it. The CRC is computed
  // over the altered address and remains valid.
  const uint16_t from = fault == Fault::kWrongAddress && fault_count != 0 ? static_cast<uint16_t>(address + 1) : address;
  out[3] = 0xFF;
  out[4] = 0xFF;
  out[5] = static_cast<uint8_t>(from);
  out[6] = static_cast<uint8_t>(from >> 8);
  out[7] = static_cast<uint8_t>(data.size());
  // Covers bytes 3 to 7, which must be filled in first.
  const uint32_t crc = Crc24(out.data() + 3, 5);
  out[0] = static_cast<uint8_t>(crc);
  out[1] = static_cast<uint8_t>(crc >> 8);
  out[2] = static_cast<uint8_t>(crc >> 16);
  // The sum starts at FFh, not zero: data 89 05 gives FFh + 89h + 05h = 18Dh, sent as 8Dh.
  unsigned sum = 0xFF;
  for (const uint8_t b : data) sum += b;
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(static_cast<uint8_t>(sum));
  return out;
}

std::vector<uint8_t> Merc225Plc::Answer(const std::vector<uint8_t>& data) {
  // Needs at least one byte of data; Take turns away empty requests.
  const uint8_t code = data[0];
  const auto word = [&data](size_t at) {
    return static_cast<uint16_t>(data.size() > at + 1 ? data[at] | (data[at + 1] << 8) : 0);
  };
  const auto raw = raw_answers.find(code);
  // A prepared answer replaces the command altogether, so no setting changes. An empty one keeps
  // the device silent.
  if (raw != raw_answers.end()) return raw->second;
  switch (code) {
    case 0x86: return {0x86, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
    case 0x80:
      return {0x80, static_cast<uint8_t>(network_size), static_cast<uint8_t>(network_size >> 8), config};
    case 0x81: {
      std::vector<uint8_t> out = {0x81};
      out.insert(out.end(), clock, clock + 7);
      return out;
    }
    case 0x89: return {0x89, static_cast<uint8_t>(billing_day)};
    case 0x83: {
      std::vector<uint8_t> out = {0x83};
      out.insert(out.end(), version.begin(), version.end());
      return out;
    }
    case 0x85:
    case 0x82: {
      const uint16_t meter = word(1);
      const auto& table = code == 0x85 ? values : last_packets;
      const auto found = table.find(meter);
      // A meter that is unknown or has no data is answered with the code alone, without the two
      // zero bytes that precede real data.
      if (found == table.end() || found->second.empty()) return {code};
      std::vector<uint8_t> out = {code, 0, 0};
      out.insert(out.end(), found->second.begin(), found->second.end());
      return out;
    }
    case 0x00:
      if (data.size() < 4) return {};
      network_size = word(1);
      config = data[3];
      return {0x00, data[1], data[2], data[3]};
    case 0x01:
      if (data.size() < 8) return {};
      for (int i = 0; i < 7; ++i) clock[i] = data[1 + static_cast<size_t>(i)];
      return data;
    case 0x06: {
      if (data.size() < 3) return {};
      const uint16_t asked = word(1);
      // An address outside the range is ignored and the reply reports the current one. An accepted
      // one takes effect at once, so Frame already sends this reply from the new address.
      if (asked >= 0x2001 && asked <= 0x2FFE) address = asked;
      return {0x06, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
    }
    case 0x08:
      if (data.size() < 2) return {};
      // A code above 2 leaves the setting alone, and the reply shows the one in force.
      if (data[1] <= 2) speed_code = data[1];
      return {0x08, speed_code};
    case 0x09:
      if (data.size() < 2) return {};
      // Taken as signed: FFh becomes -1.
      billing_day = static_cast<int8_t>(data[1]);
      return {0x09, data[1]};
    default: return {};
  }
}

std::vector<uint8_t> Merc225Plc::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  for (;;) {
    if (pending_.size() < 8) break;
    const uint32_t crc = Crc24(pending_.data() + 3, 5);
    // The header is checked before its length byte is trusted, so noise cannot set the size of the
    // wait below.
    if (pending_[0] != (crc & 0xFF) || pending_[1] != ((crc >> 8) & 0xFF) || pending_[2] != (crc >> 16)) {
      pending_.erase(pending_.begin());  // out of step: look for the next header
      continue;
    }
    const size_t n = pending_[7];
    // Eight header bytes, n data bytes and the sum; a partial request waits for more.
    if (pending_.size() < 9 + n) break;
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(9 + n));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(9 + n));
    // Echoed before the sum and address are checked, so requests that get no answer come back too.
    if (echo) out.insert(out.end(), request.begin(), request.end());
    unsigned sum = 0xFF;
    for (size_t i = 0; i < n; ++i) sum += request[8 + i];
    if (n == 0 || request[8 + n] != (sum & 0xFF)) continue;
    const uint16_t to = static_cast<uint16_t>(request[5] | (request[6] << 8));
    // 2FFFh is accepted whatever the device's own address.
    if (to != address && to != 0x2FFF) continue;
    std::vector<uint8_t> data(request.begin() + 8, request.begin() + 8 + static_cast<std::ptrdiff_t>(n));
    requests.push_back(data);
    const std::vector<uint8_t> answer_data = Answer(data);
    if (answer_data.empty()) continue;
    std::vector<uint8_t> answer = Frame(answer_data);
    const bool spoil = fault != Fault::kNone && fault_count != 0;
    // Only requests that have an answer use up the count.
    if (spoil && fault_count > 0) --fault_count;
    if (spoil) {
      switch (fault) {
        case Fault::kSilent: answer.clear(); break;
        case Fault::kWrongChecksum: ++answer[0]; break;
        // Alters the first data byte but not the sum, so the header still checks and the data does
        // not.
        case Fault::kGarbled: answer[8] ^= 0x5A; break;
        case Fault::kShort: answer.resize(5); break;
        // Frame has already put the wrong address in.
        case Fault::kWrongAddress:
        case Fault::kNone: break;
      }
    }
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
