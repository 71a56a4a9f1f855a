/*
 * Simulates gas meters sharing one wire, held in a map by address. Take cuts requests out of the
 * caller's buffer by their leading length byte, checks that their bytes add up to 0, and hands
 * each to Answer, which finds the meter and reads or changes it. Fault settings are applied to the
 * finished answer, after its checksum is in place. AddMeter must have put a meter in the map
 * before anything is answered.
 */
#include "sim/wired_gas_meter_sim.h"

namespace sim {

namespace {

uint8_t WiredSimSum(const std::vector<uint8_t>& bytes, size_t n) {
  uint8_t s = 0;
  for (size_t i = 0; i < n && i < bytes.size(); ++i) s = static_cast<uint8_t>(s + bytes[i]);
  return s;
}

// Overwrites the first and last bytes, so the frame must already have room for both. The length
// goes in first because the checksum covers it.
void WiredSimSeal(std::vector<uint8_t>& frame) {
  frame[0] = static_cast<uint8_t>(frame.size());
  frame.back() = static_cast<uint8_t>(0u - WiredSimSum(frame, frame.size() - 1));
}

}  // namespace

// The prefix sits above the 16-bit number: prefix 2 with number 0x1234 gives address 0x021234.
// Calling it again for the same address refills the eprom.
WiredGasMeter::Meter& WiredGasMeter::AddMeter(uint8_t prefix, uint16_t number) {
  const uint32_t address = number + prefix * 65536u;
  Meter& m = meters[address];
  m.eprom.fill(0xFF);
  const uint8_t low = number & 0xFF, high = number >> 8;
  // Three copies of the address, each with a check byte that brings its five bytes to 0: 34 12 02
  // 00 is followed by B8.
  for (int base : {36, 41, 46}) {
    m.eprom[base] = low;
    m.eprom[base + 1] = high;
    m.eprom[base + 2] = prefix;
    m.eprom[base + 3] = 0;
    m.eprom[base + 4] = static_cast<uint8_t>(0u - static_cast<uint8_t>(low + high + prefix));
  }
  for (int i = 20; i < 26; ++i) m.eprom[i] = (i % 2) ? 0xFF : 0;
  return m;
}

// Take passes only requests of at least 4 bytes, which makes q[1] and q[2] readable; the other
// commands need the size check below first.
std::vector<uint8_t> WiredGasMeter::Answer(const std::vector<uint8_t>& q) {
  const uint8_t command = q[1];
  if (command == '1') {
    // This command compares just the low address byte and gets a bare 0x55 instead of a frame,
    // once even if several meters match.
    for (auto& [address, meter] : meters)
      if ((address & 0xFF) == q[2]) return {0x55};
    return {};
  }
  if (q.size() < 7) return {};
  const uint32_t address = q[2] | (q[3] << 8) | (q[4] << 16) | (static_cast<uint32_t>(q[5]) << 24);
  // Address 0 picks the first meter in the map. The answer repeats the 0 that was asked for, so
  // 'N' is the way to learn that meter's number.
  auto it = address == 0 ? meters.begin() : meters.find(address);
  if (it == meters.end()) return {};
  Meter& m = it->second;
  std::vector<uint8_t> a{0, 0xFF, q[2], q[3], q[4], q[5]};
  // Here total is the length of the finished frame: zeros fill it up to one short, and the
  // checksum byte added after the switch completes it.
  auto echo_and = [&](size_t total) {
    a.push_back(command);
    while (a.size() < total - 1) a.push_back(0);
  };
  switch (command) {
    case 'S': {
      for (uint8_t b : m.reading) a.push_back(b);
      a.push_back(0);
      a.push_back(static_cast<uint8_t>(m.temperature));
      a.push_back(m.half_degree ? 0x80 : 0);
      a.push_back(0);
      a.push_back(m.battery_tenths);
      a.push_back(m.eprom[20]);
      a.push_back(m.eprom[22]);
      a.push_back(m.eprom[24]);
      for (int i = 0; i < 3; ++i) a.push_back(static_cast<uint8_t>(m.run_hours >> (8 * i)));
      for (int i = 0; i < 3; ++i) a.push_back(static_cast<uint8_t>(m.sabotage_hours >> (8 * i)));
      a.push_back(m.version);
      break;
    }
    case 'N':
      a.push_back('N');
      // Comes from the eprom, so an 'e' write to these cells changes the number reported but not
      // the address the meter is found under.
      for (int i = 0; i < 4; ++i) a.push_back(m.eprom[36 + i]);
      break;
    case 'E':
      if (q.size() != 9) return {};
      a.push_back('E');
      a.push_back(0);
      // The mask wraps the read within the 256 cells: start 250 with count 10 ends with cells 0 to
      // 3.
      for (int i = 0; i < q[7]; ++i) a.push_back(m.eprom[(q[6] + i) & 0xFF]);
      break;
    case 'e':
      if (q.size() != 9) return {};
      m.eprom[q[6]] = q[7];
      echo_and(10);
      break;
    case 't':
      if (q.size() != 11) return {};
      m.clock = q[6] | (q[7] << 8) | (q[8] << 16) | (static_cast<uint32_t>(q[9]) << 24);
      echo_and(12);
      break;
    case 'I': ++m.initialised; echo_and(8); break;
    case 'B':
      if (q.size() != 8) return {};
      // Two bits keep the index within 0 to 3. The choice stays with the meter and decides which
      // bank later 'R' requests read.
      m.bank = q[6] & 3;
      echo_and(9);
      break;
    case 'R':
      if (q.size() != 9) return {};
      a.push_back('R');
      a.push_back(0);
      for (int i = 0; i < 32; ++i) a.push_back(m.ram[m.bank][(q[6] + i) & 0xFF]);
      break;
    case 'K':
      if (q.size() != 8) return {};
      // Any byte other than 'Z' opens the valve.
      m.valve_closed = q[6] == 'Z';
      echo_and(9);
      break;
    default: return {};
  }
  a.push_back(0);
  WiredSimSeal(a);
  return a;
}

std::vector<uint8_t> WiredGasMeter::Take(std::string& pending) {
  std::vector<uint8_t> out;
  while (!pending.empty()) {
    const size_t length = static_cast<uint8_t>(pending[0]);
    // Too short for a request, so one byte is skipped to look for the next start. This also keeps
    // a length of 0 from looping without end.
    if (length < 4) {
      pending.erase(0, 1);
      continue;
    }
    if (pending.size() < length) break;
    std::vector<uint8_t> q(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
    pending.erase(0, length);
    // The whole frame is already gone from the buffer here; a bad sum gets neither echo nor
    // answer.
    if (WiredSimSum(q, q.size()) != 0) continue;
    ++requests;
    // The echo goes out even when no meter answers, and faults do not touch it.
    if (echo) out.insert(out.end(), q.begin(), q.end());
    std::vector<uint8_t> a = Answer(q);
    if (a.empty()) continue;
    // Lets that many answers through unchanged first: fault_after 2 with fault_count 1 spoils only
    // the third.
    if (fault != Fault::kNone && fault_count != 0 && fault_after > 0) {
      --fault_after;
    } else if (fault != Fault::kNone && fault_count != 0) {
      if (fault_count > 0) --fault_count;
      switch (fault) {
        case Fault::kSilent: a.clear(); break;
        case Fault::kWrongChecksum: a.back() = static_cast<uint8_t>(a.back() + 1); break;
        case Fault::kShort: if (a.size() > 3) a.resize(3); break;
        case Fault::kGarbled: if (a.size() > 1) a[1] ^= 0x5A; break;
        case Fault::kWrongAddress:
          // Raising the address byte and lowering the checksum by one keeps the sum at 0, so only
          // comparing addresses reveals it. The size test spares the bare 0x55.
          if (a.size() > 6) {
            a[2] = static_cast<uint8_t>(a[2] + 1);
            a.back() = static_cast<uint8_t>(a.back() - 1);
          }
          break;
        case Fault::kNone: break;
      }
    }
    out.insert(out.end(), a.begin(), a.end());
  }
  return out;
}

}  // namespace sim
