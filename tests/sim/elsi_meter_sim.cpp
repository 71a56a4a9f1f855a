/*
 * Builds the meter's block from the plain values in ElsiMeter, closes it with the CRC and then
 * spoils the finished block if a fault is due. Block uses up one fault count per call, so call it
 * once for each block to be sent. Talk only paces the bytes and leaves the sending to its
 * callback.
 */
#include "sim/elsi_meter_sim.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

void ElsiSimFloat(std::vector<uint8_t>& into, double value) {
  uint8_t sign = value < 0 ? 0x80 : 0;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
  uint32_t m = static_cast<uint32_t>(std::lround(fraction * 65536.0));
  // For zero frexp gives exponent 0, which the general path would write as 65 and not 64.
  if (value == 0) {
    into.insert(into.end(), {static_cast<uint8_t>(64), 0, 0});
    return;
  }
  // A fraction just below 1 can round up to 65536, whose low two bytes are 0, so it is capped.
  if (m > 0xFFFF) m = 0xFFFF;
  // value = m / 65536 x 2^(e - 1): e - 1 is frexp's exponent.
  const int e = exponent + 1;
  // 70.5 is 0.55078125 x 2^7: m is 36096 (0x8D00) and e is 8, so the bytes are 48 8D 00.
  into.push_back(static_cast<uint8_t>(sign | ((e + 64) & 0x7F)));
  into.push_back(static_cast<uint8_t>(m >> 8));
  into.push_back(static_cast<uint8_t>(m));
}

void ElsiSimBcd(std::vector<uint8_t>& into, uint32_t value, int bytes) {
  std::vector<uint8_t> out;
  for (int i = 0; i < bytes; ++i) {
    const uint32_t pair = value % 100;
    value /= 100;
    out.push_back(static_cast<uint8_t>((pair / 10) << 4 | pair % 10));
  }
  // The digit pairs were taken lowest first, so they go in reversed: 123 in 4 bytes gives 00 00 01
  // 23.
  into.insert(into.end(), out.rbegin(), out.rend());
}

}  // namespace

uint8_t ElsiSimCrc8(const uint8_t* bytes, size_t count) {
  uint8_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : crc >> 1;
  }
  return crc;
}

std::vector<uint8_t> ElsiMeter::Block() {
  std::vector<uint8_t> b{'Y', version, static_cast<uint8_t>(serial >> 16), static_cast<uint8_t>(serial >> 8),
                         static_cast<uint8_t>(serial), state, static_cast<uint8_t>(fault_code >> 8),
                         static_cast<uint8_t>(fault_code)};
  for (double v : floats) ElsiSimFloat(b, v);
  for (uint32_t v : total_units) ElsiSimBcd(b, v, 4);
  for (double v : total_fractions) ElsiSimFloat(b, v);
  ElsiSimBcd(b, operating, 3);
  ElsiSimBcd(b, failure, 3);
  for (uint8_t v : clock) ElsiSimBcd(b, v, 1);
  b.push_back(ElsiSimCrc8(b.data(), b.size()));
  const bool faulty = fault != Fault::kNone && fault_count != 0;
  if (faulty && fault_count > 0) --fault_count;
  if (!faulty) return b;
  switch (fault) {
    case Fault::kSilent: return {};
    case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); break;
    case Fault::kWrongChecksum: b.back() ^= 0x21; break;
    case Fault::kWrongAddress: b[0] = 'X'; break;
    case Fault::kShort: b.pop_back(); break;
    // Byte 10 is the low fraction byte of the first float, behind the 8-byte head.
    case Fault::kGarbled: b[10] ^= 0x40; break;
    case Fault::kNone: break;
  }
  return b;
}

bool ElsiMeter::Talk(const std::vector<uint8_t>& bytes, const std::function<bool(const std::vector<uint8_t>&)>& write) {
  // A 90-byte block goes out as seven pieces of 12 and one of 6, in about 0.8 s. An empty block
  // writes nothing and returns true.
  for (size_t at = 0; at < bytes.size(); at += 12) {
    const size_t n = std::min<size_t>(12, bytes.size() - at);
    if (!write(std::vector<uint8_t>(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n))))
      return false;
    ::usleep(100 * 1000);
  }
  return true;
}

}  // namespace sim
