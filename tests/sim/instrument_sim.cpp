/*
 * Answer functions for several meters and controllers, each checking a request and building the
 * reply from scratch. A request that fails the length, address or checksum tests an instrument
 * applies gets an empty vector, meaning silence. Faults are applied at a chosen point while the
 * frame is built: before the checksum to give a valid frame with wrong content, after it to give a
 * damaged one. Most functions keep no state; the exceptions are the line wrapper, which buffers
 * bytes, and the class that remembers whether its channel is open.
 */
#include "sim/instrument_sim.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace sim {

std::vector<uint8_t> LbneAnswer(const std::vector<uint8_t>& request, InstrumentFault fault) {
  // Only the first 13 of the 16 bytes are compared; the last three may hold anything.
  if (fault == InstrumentFault::kSilent || request.size() != 16 || std::memcmp(request.data(), "VORTAN_FIND_2", 13)) {
    return {};
  }
  std::vector<uint8_t> state(136, 0);
  state[0] = 'I';
  state[2] = 0x84;
  for (size_t i = 3; i < 135; ++i) state[i] = static_cast<uint8_t>(i);
  uint8_t sum = 0;
  for (size_t i = 0; i < 135; ++i) sum = static_cast<uint8_t>(sum + state[i]);
  // If the first 135 bytes sum to 0x30, this byte is 0xD0 and the total wraps to 0. The fault
  // below flips its lowest bit, so the total is no longer 0.
  state[135] = static_cast<uint8_t>(-sum);  // the whole record sums to 0
  if (fault == InstrumentFault::kBadChecksum) state[135] ^= 1;
  if (fault == InstrumentFault::kShort) state.resize(100);
  return state;
}

std::vector<uint8_t> Tem106Answer(const std::vector<uint8_t>& request, uint8_t address, uint32_t serial,
                                  InstrumentFault fault) {
  if (fault == InstrumentFault::kSilent || request.size() < 7 || request[0] != 0x55 || request[1] != address) {
    return {};
  }
  // AA, the address, its complement, group, command, data length, the
  // data and the sum byte (0xFF minus the sum of the bytes before it).
  const auto framed = [address](uint8_t group, uint8_t command, std::vector<uint8_t> data, bool spoil) {
    std::vector<uint8_t> frame{0xAA, address, static_cast<uint8_t>(~address), group, command,
                               static_cast<uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (const uint8_t b : frame) sum = static_cast<uint8_t>(sum + b);
    // For address 1 the identification frame's first 13 bytes sum to 0xC3, so the last byte is
    // 0x3C, or 0x3D when spoiled.
    frame.push_back(static_cast<uint8_t>(0xFF - sum + (spoil ? 1 : 0)));
    return frame;
  };
  // Length alone tells the two requests apart: exactly 7 bytes is identification, anything longer
  // is taken as the memory read.
  if (request.size() == 7) {
    std::vector<uint8_t> data(7, 0);
    // Here the fault changes the name and leaves the frame's sum right.
    std::memcpy(data.data(), fault == InstrumentFault::kBadChecksum ? "XXX-" : "TEM-", 4);
    return framed(0x00, 0x00, data, false);
  }
  std::vector<uint8_t> data(12, 0);
  data[0] = static_cast<uint8_t>(serial >> 24);
  data[1] = static_cast<uint8_t>(serial >> 16);
  data[2] = static_cast<uint8_t>(serial >> 8);
  data[3] = static_cast<uint8_t>(serial);
  return framed(0x0F, 0x01, data, fault == InstrumentFault::kBadChecksum);
}

std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> Tem106Line(std::set<uint8_t> addresses) {
  // Held by shared pointer because the returned function can be copied, and all copies must add to
  // the same partial request.
  auto pending = std::make_shared<std::vector<uint8_t>>();
  return [pending, addresses](const std::vector<uint8_t>& chunk) {
    pending->insert(pending->end(), chunk.begin(), chunk.end());
    if (pending->size() < 7) return std::vector<uint8_t>{};
    const std::vector<uint8_t> request(pending->begin(), pending->begin() + 7);
    pending->clear();
    for (uint8_t a : addresses) {
      std::vector<uint8_t> answer = Tem106Answer(request, a, 1000u + a, InstrumentFault::kNone);
      if (!answer.empty()) return answer;
    }
    return std::vector<uint8_t>{};
  };
}

uint16_t SimModbusCrc(const uint8_t* bytes, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    // Bits leave from the low end, which is why the polynomial appears in its reflected form,
    // 0xA001.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

bool StartsWithBytes(const std::vector<uint8_t>& body, const std::vector<uint8_t>& prefix) {
  // The size test must come before the comparison, which reads as many bytes of the body as the
  // prefix has.
  return !prefix.empty() && body.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), body.begin());
}

namespace {

// True when the frame ends with the right CRC (low byte first).
bool CrcRight(const std::vector<uint8_t>& frame) {
  // Also keeps the size minus 2 below from wrapping round on a tiny frame.
  if (frame.size() < 3) return false;
  const uint16_t crc = SimModbusCrc(frame.data(), frame.size() - 2);
  return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

std::vector<uint8_t> WithCrc(std::vector<uint8_t> frame, InstrumentFault fault) {
  // Changed before the CRC is computed, so the receiver gets a valid frame and can reject it only
  // by its address. The frame must not be empty.
  if (fault == InstrumentFault::kWrongAddress) frame[0] = static_cast<uint8_t>(frame[0] + 1);
  const uint16_t crc = SimModbusCrc(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  if (fault == InstrumentFault::kBadChecksum) std::swap(frame[frame.size() - 2], frame[frame.size() - 1]);
  return frame;
}

}  // namespace

std::vector<uint8_t> Mercury230Sim::Answer(const std::vector<uint8_t>& request) {
  if (fault == InstrumentFault::kSilent || request.size() < 4 || request[0] != address_ || !CrcRight(request)) return {};
  const uint8_t code = request[1];
  if (code == 0x00 && request.size() == 4) return WithCrc({address_, 0}, fault);
  // The 11 bytes are address, code, level, six password bytes and the CRC, so the password is
  // expected to be six bytes long.
  if (code == 0x01 && request.size() == 11) {
    const bool right = request[2] == 2 && std::equal(password_.begin(), password_.end(), request.begin() + 3);
    // A failed attempt also closes a channel that was open.
    channel_open = right;
    return WithCrc({address_, static_cast<uint8_t>(right ? 0 : 5)}, fault);
  }
  if (code == 0x08 && request.size() == 5 && request[2] == 0x00) {
    if (!channel_open) return WithCrc({address_, 5}, fault);
    std::vector<uint8_t> answer{address_};
    answer.insert(answer.end(), serial_.begin(), serial_.end());
    // One address byte and seven more, padded with zeros or cut to fit; the CRC then makes 10.
    answer.resize(8, 0);
    return WithCrc(answer, fault);
  }
  return WithCrc({address_, 1}, fault);
}

std::vector<uint8_t> Mercury200Answer(const std::vector<uint8_t>& request, uint32_t address, InstrumentFault fault) {
  if (fault == InstrumentFault::kSilent || request.size() != 7 || !CrcRight(request)) return {};
  const uint32_t to = static_cast<uint32_t>(request[0]) << 24 | static_cast<uint32_t>(request[1]) << 16 |
                      static_cast<uint32_t>(request[2]) << 8 | request[3];
  if (to != address || request[4] != 0x21) return {};
  std::vector<uint8_t> answer(request.begin(), request.begin() + 5);
  // The address is sent high byte first, so its lowest byte is at index 3. The shared CRC helper
  // would change byte 0 instead, so the last line hides this fault from it.
  if (fault == InstrumentFault::kWrongAddress) answer[3] = static_cast<uint8_t>(answer[3] + 1);
  if (fault == InstrumentFault::kOtherCommand) answer[4] = 0x22;
  for (uint8_t b : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}) answer.push_back(b);
  return WithCrc(answer, fault == InstrumentFault::kWrongAddress ? InstrumentFault::kNone : fault);
}

std::vector<uint8_t> Km5Answer(const std::vector<uint8_t>& request, uint32_t address, InstrumentFault fault) {
  if (fault == InstrumentFault::kSilent || request.size() != 16) return {};
  uint8_t x = 0, sum = 0;
  // The XOR and the sum both cover the 14 bytes before them, and both must match.
  for (size_t i = 0; i < 14; ++i) {
    x ^= request[i];
    sum = static_cast<uint8_t>(sum + request[i]);
  }
  if (request[14] != x || request[15] != sum) return {};
  const uint32_t to = request[0] | static_cast<uint32_t>(request[1]) << 8 | static_cast<uint32_t>(request[2]) << 16 |
                      static_cast<uint32_t>(request[3]) << 24;
  const bool broadcast = std::memcmp(request.data(), "QRST", 4) == 0;
  if (to != address && !broadcast) return {};
  const uint8_t command = request[4];
  // Commands from 64 up get the long 72-byte answer, the others 32 bytes.
  std::vector<uint8_t> answer(command >= 64 ? 72 : 32, 0);
  // A request sent to "QRST" therefore gets "QRST" back, not the instrument's own address.
  std::memcpy(answer.data(), request.data(), 5);
  // Filler that differs from byte to byte: index 5 holds 35, and index 37 wraps from 259 to 3.
  for (size_t i = 5; i < answer.size() - 2; ++i) answer[i] = static_cast<uint8_t>(i * 7);
  x = 0;
  sum = 0;
  for (size_t i = 0; i < answer.size() - 2; ++i) {
    x ^= answer[i];
    sum = static_cast<uint8_t>(sum + answer[i]);
  }
  answer[answer.size() - 2] = x;
  answer[answer.size() - 1] = static_cast<uint8_t>(fault == InstrumentFault::kBadChecksum ? sum + 1 : sum);
  return answer;
}

std::vector<uint8_t> Vkt7Answer(const std::vector<uint8_t>& request, uint8_t address, const char* serial,
                                InstrumentFault fault) {
  if (fault == InstrumentFault::kSilent || request.size() != 10 || request[0] != 0xFF || request[1] != 0xFF ||
      request[2] != address || request[3] != 0x03) {
    return {};
  }
  // The two leading 0xFF bytes lie outside the CRC, which covers the six bytes from the address
  // on.
  const uint16_t crc = SimModbusCrc(request.data() + 2, 6);
  if (request[8] != (crc & 0xFF) || request[9] != (crc >> 8)) return {};
  if (request[4] != 0x3F || request[5] != 0xF9) return {};
  std::vector<uint8_t> answer(19, 0);
  answer[0] = address;
  answer[3] = 3;
  // Copies exactly 8 bytes, so the serial must point to at least that many.
  std::memcpy(answer.data() + 8, serial, 8);
  answer[18] = 5;
  answer = WithCrc(answer, fault);
  // Cut after the CRC was added, so the 21-byte answer loses its last 9 bytes, the CRC among them.
  if (fault == InstrumentFault::kShort) answer.resize(12);
  return answer;
}

}  // namespace sim
