/*
 * Answers one request frame at a time: Answer checks the checksum, line settings and address,
 * picks the data by the body between address and checksum, then frames it with Crc and applies the
 * fault. An opened channel, a changed address and written parameters persist between calls, so
 * most writes need an accepted password request first.
 */
#include "sim/set4tm_meter_sim.h"

#include <algorithm>

#include "foundation/bits.h"
#include "sim/instrument_sim.h"

namespace sim {

uint16_t Set4TmMeter::Crc(const uint8_t* data, size_t size) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// The whole of pending is tried as one frame, and a matching checksum is what marks it complete.
// An empty result with taken false means no valid frame yet; with taken true the frame was heard
// but gets no answer.
std::vector<uint8_t> Set4TmMeter::Answer(const std::vector<uint8_t>& pending, int baud, int parity, bool* taken) {
  *taken = false;
  if (pending.size() < 4) return {};
  const size_t n = pending.size();
  const uint16_t crc = Crc(pending.data(), n - 2);
  if (pending[n - 2] != (crc & 0xFF) || pending[n - 1] != (crc >> 8)) return {};
  *taken = true;
  // A meter on another speed or parity hears noise.
  if ((line_baud != 0 && baud != line_baud) || (line_parity >= 0 && parity != line_parity)) return {};
  const uint8_t to = pending[0];
  const std::vector<uint8_t> body(pending.begin() + 1, pending.end() - 2);
  // Logged before the address check, so requests to other meters are included, but not those lost
  // to a wrong speed or parity.
  requests.push_back(body);
  settings.emplace_back(baud, parity);
  // Address 0 is accepted whatever the meter's own address, which the answer then carries.
  if (to != address && to != 0) return {};
  if (fault == Fault::kSilent) return {};

  std::vector<uint8_t> data;
  auto code = [&](uint8_t c) { data = {c}; };
  if (StartsWithBytes(body, error_for)) {
    code(error_code);
  } else if (body.size() == 1 && body[0] == 0x00) {
    code(0);
  } else if (body.size() == 7 && body[0] == 0x01) {
    // A wrong password also closes a channel that was open.
    channel_open = std::equal(password.begin(), password.end(), body.begin() + 1);
    code(channel_open ? 0 : 3);
  } else if (body.size() == 2 && body[0] == 0x04 && body[1] == 0x00) {
    if (!has_clock) return {};
    data.assign(clock.begin(), clock.end());
    data.push_back(1);  // season
  } else if (body.size() == 2 && body[0] == 0x08) {
    switch (body[1]) {
      case 0x00:
        data = {static_cast<uint8_t>(serial >> 24), static_cast<uint8_t>(serial >> 16),
                static_cast<uint8_t>(serial >> 8), static_cast<uint8_t>(serial), made[0], made[1], made[2]};
        break;
      case 0x01: data = {0, temperature}; break;
      case 0x02:
        data = {static_cast<uint8_t>(kn >> 8), static_cast<uint8_t>(kn), static_cast<uint8_t>(kt >> 8),
                static_cast<uint8_t>(kt),      milliwatt ? uint8_t{1} : uint8_t{0}, 0, 0, 0, 0, 0};
        break;
      case 0x03: data.assign(version.begin(), version.end()); break;
      case 0x05: data = {0, address}; break;
      case 0x12: data.assign(variant.begin(), variant.end()); break;
      default: code(1); break;
    }
  } else if (body.size() == 3 && body[0] == 0x08 && body[1] == 0x11) {
    const auto it = aux.find(body[2]);
    const uint32_t v = it == aux.end() ? 0 : it->second;
    data = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  } else if (body.size() == 3 && body[0] == 0x05) {
    const uint16_t key = static_cast<uint16_t>(body[1] << 8 | body[2]);
    // Unset energies get values derived from the key, so answers can be told apart: key 0x0102
    // (258) gives 1258, 2258, 3258 and 4258, each sent as four bytes, high byte first.
    std::array<uint32_t, 4> counts{1000u + key, 2000u + key, 3000u + key, 4000u + key};
    if (const auto it = energies.find(key); it != energies.end()) counts = it->second;
    for (const uint32_t c : counts) {
      for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(c >> shift));
    }
  } else if (body.size() == 3 && body[0] == 0x09) {
    const auto it = journal_lengths.find(body[1]);
    if (it == journal_lengths.end()) {
      code(1);
    } else {
      // The record number sets the day: record 11 gives day 12, in BCD 0x12.
      const int day = body[2] + 1;
      const std::vector<uint8_t> stamp{0x10, 0x20, 0x08, 0x02, ByteToBcd(static_cast<unsigned>(day)), 0x11, 0x25};
      data = stamp;
      if (it->second == 14) {
        std::vector<uint8_t> second{0x11, 0x20, 0x08, 0x02, ByteToBcd(static_cast<unsigned>(day)), 0x11, 0x25};
        if (body[1] == 0x40 || body[1] == 0x41) second[0] = reset_reason;
        data.insert(data.end(), second.begin(), second.end());
      }
    }
  } else if (body.size() >= 2 && body[0] == 0x03) {
    // Parameter 0x05 can be written without an open channel.
    if (!channel_open && body[1] != 0x05) {
      code(5);
    } else {
      written[body[1]] = std::vector<uint8_t>(body.begin() + 2, body.end());
      code(write_code);
      // Changed before the answer is framed, so the reply already comes from the new address.
      if (write_code == 0 && body[1] == 0x05 && body.size() == 3) address = body[2];
    }
  } else {
    code(1);
  }

  std::vector<uint8_t> out{address};
  out.insert(out.end(), data.begin(), data.end());
  const Fault spoil = fault_for.empty() || StartsWithBytes(body, fault_for) ? fault : Fault::kNone;
  // Address and data are spoiled before the checksum is computed, so those frames still check out;
  // the checksum fault comes after it.
  if (spoil == Fault::kWrongAddress) out[0] = static_cast<uint8_t>(address + 1);
  if (spoil == Fault::kGarbled && out.size() > 1) out[1] ^= 0x5A;
  const uint16_t c = Crc(out.data(), out.size());
  out.push_back(static_cast<uint8_t>(c & 0xFF));
  out.push_back(static_cast<uint8_t>(c >> 8));
  if (spoil == Fault::kWrongChecksum) out.back() ^= 0xFF;
  // Cuts off the checksum, but only with at least three data bytes; a 4-byte code answer goes
  // whole.
  if (spoil == Fault::kShort && out.size() > 5) out.resize(out.size() - 2);
  return out;
}

}  // namespace sim
