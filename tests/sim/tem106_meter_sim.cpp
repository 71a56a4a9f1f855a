/*
 * Simulates a meter whose three memories are generated from a few public fields, then read out
 * over a framed serial protocol. Build lays out the configuration, clock, pointers and daily ring;
 * it runs in the constructor and has to be called again after the variant, date or daily pointer
 * changes. Take reassembles requests from arbitrary chunks, Answer turns each accepted one into a
 * reply, and Take then applies the selected fault. There is no locking here, so calls and field
 * changes must not overlap between threads.
 */
#include "sim/tem106_meter_sim.h"

#include <unistd.h>

#include <chrono>
#include <cstring>

namespace sim {

namespace {

void Tem106SimPutU32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

void Tem106SimPutFloat(uint8_t* at, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  Tem106SimPutU32(at, bits);
}

// Packs the last two decimal digits, one per nibble: 26 becomes 0x26. Higher digits are lost, so
// years are passed as a remainder of 100.
uint8_t Tem106SimBcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

uint8_t Tem106SimSum(const std::vector<uint8_t>& bytes) {
  unsigned sum = 0;
  for (const uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(sum);
}

std::chrono::sys_days Tem106SimDays(int y, int m, int d) {
  return std::chrono::sys_days{std::chrono::year(y) / std::chrono::month(static_cast<unsigned>(m)) /
                               std::chrono::day(static_cast<unsigned>(d))};
}

}  // namespace

Tem106Meter::Tem106Meter() { Build(); }

uint32_t Tem106Meter::DayBase() const { return variant == 7973 ? 0xA2000 : 0x51000; }

// Slot numbers wrap around the ring, so the distance back from the newest record is taken modulo
// 368; the second + 368 and % keep it positive. With the pointer at 100, slot 99 is today, slot 98
// yesterday, and slot 100 gives -1, which becomes 367 days back, the oldest record.
int Tem106Meter::RecordDay(int n) const {
  const int back = ((day_pointer - 1 - n) % 368 + 368) % 368;
  const auto day = Tem106SimDays(today_year, today_month, today_day) - std::chrono::days(back);
  return static_cast<int>((day - Tem106SimDays(1899, 12, 30)).count());
}

// Overwrites all three memories, so bytes patched in by hand are lost; the address and fault
// settings stay.
void Tem106Meter::Build() {
  mem2k.fill(0);
  mem128.fill(0);
  uint8_t* m = mem2k.data();
  // High byte first, like the other multi-byte numbers here: 7973 is stored as 1F 25.
  m[360] = static_cast<uint8_t>(variant >> 8);
  m[361] = static_cast<uint8_t>(variant);
  // Two systems: a return pipe and an open two-pipe system.
  m[0] = 2;
  m[1] = 1;
  m[2] = 4;
  m[7] = 0x01;  // flow channels
  m[8] = 0x02;
  m[13] = 0x03;  // temperature channels 1, 2 and 3
  m[14] = 0x04;
  m[19] = 0x01;  // pressure channel 1
  Tem106SimPutU32(m + 338, 12345);
  m[342] = 0x15;
  m[343] = 0x06;
  m[344] = 0x20;
  m[345] = 0x19;
  Tem106SimPutU32(m + 346, 266);
  m[408] = 1;
  m[762] = 4;
  m[763] = 2;
  const float temps[7] = {70.5f, 45.25f, 5.0f, 0, 0, 0, 99.0f};
  for (int i = 0; i < 7; ++i) Tem106SimPutFloat(m + 512 + 4 * i, temps[i]);
  Tem106SimPutFloat(m + 564, 0.6f);
  Tem106SimPutFloat(m + 568, 0.4f);
  Tem106SimPutFloat(m + 648, 1.5f);
  Tem106SimPutFloat(m + 652, 2.25f);
  Tem106SimPutFloat(m + 672, 1.49f);
  Tem106SimPutFloat(m + 676, 2.2f);
  Tem106SimPutFloat(m + 696, 0.125f);
  Tem106SimPutFloat(m + 700, 0.5f);
  for (const int block : {768, 816, 864}) {
    Tem106SimPutFloat(m + block, 0.25f);
    Tem106SimPutFloat(m + block + 4, 0.5f);
    Tem106SimPutU32(m + block + 24, 12);
    Tem106SimPutU32(m + block + 28, 1000);
  }
  Tem106SimPutU32(m + 1024, 90061);
  for (int i = 0; i < 6; ++i) {
    Tem106SimPutU32(m + 1028 + 4 * i, 7200 + 60 * static_cast<uint32_t>(i));
    Tem106SimPutU32(m + 1052 + 4 * i, 3600);
  }
  const uint8_t rtc[6] = {0x56, 0x34, 0x12, Tem106SimBcd(today_day), Tem106SimBcd(today_month),
                          Tem106SimBcd(today_year % 100)};
  std::memcpy(m + 1154, rtc, 6);
  // The stored pointers are offset by 0x200000, while Answer indexes the flash from 0, so a reader
  // must subtract that base first. The default daily pointer is 0x25A600, which is flash offset
  // 0x5A600.
  Tem106SimPutU32(m + 1268, 0x200000 + 384 * 10);
  Tem106SimPutU32(m + 1272, 0x200000 + DayBase() + 384 * static_cast<uint32_t>(day_pointer));
  Tem106SimPutU32(m + 1276, 0x200000 + (variant == 7973 ? 0xE7000u : 0x73800u) + 384 * 3);
  Tem106SimPutFloat(m + 284, 0.1f);
  m[1214] = 4;
  m[1215] = 2;
  Tem106SimPutFloat(m + 308, 10.0f);
  Tem106SimPutFloat(m + 312, 20.0f);
  m[332] = 90;
  m[333] = 50;
  m[750] = 0;
  m[751] = 50;
  m[752] = 0;
  m[753] = 80;
  mem128[32] = 0x81;
  mem128[33] = 0x10;
  // Bytes 32 to 37 keep their values; every other byte differs from its neighbours (A0, A1, A2 and
  // so on), so a read at a shifted offset shows up.
  for (size_t i = 0; i < mem128.size(); ++i)
    if (i < 32 || i > 37) mem128[i] = static_cast<uint8_t>(0xA0 ^ i);

  flash.assign(variant == 7973 ? 1048576 : 524288, 0);
  // Flash outside the daily ring keeps this position-dependent pattern: byte 0 is 0, byte 1 is 7
  // and byte 512 is 1.
  for (size_t i = 0; i < flash.size(); ++i) flash[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
  const auto origin = Tem106SimDays(1899, 12, 30);
  for (int n = 0; n < 368; ++n) {
    uint8_t* r = flash.data() + DayBase() + 384 * static_cast<size_t>(n);
    std::memset(r, 0, 384);
    const std::chrono::year_month_day date{origin + std::chrono::days(RecordDay(n))};
    const uint8_t time[4] = {0x00, Tem106SimBcd(static_cast<int>(static_cast<unsigned>(date.day()))),
                             Tem106SimBcd(static_cast<int>(static_cast<unsigned>(date.month()))),
                             Tem106SimBcd(static_cast<int>(date.year()) % 100)};
    std::memcpy(r, time, 4);
    Tem106SimPutFloat(r + 4, 0.5f);
    Tem106SimPutU32(r + 28, static_cast<uint32_t>(100 + n));
    Tem106SimPutFloat(r + 100, 0.25f);
    Tem106SimPutU32(r + 124, 5000);
    Tem106SimPutU32(r + 152, 77);
    Tem106SimPutU32(r + 156, 86400);
    r[280] = 4;
    r[281] = 2;
    Tem106SimPutFloat(r + 286, 60.0f);
    r[362] = 0x11;
    r[368] = 2;
    r[372] = 1;
    // The record carries its date twice; the first byte of the second copy is changed after the
    // copying, which would otherwise overwrite it.
    std::memcpy(r + 373, time, 4);
    r[373] = 0x01;
    // Must come last, as it covers the 383 bytes before it. The whole record then sums to 0 modulo
    // 256, unlike the protocol frames, which sum to 0xFF.
    unsigned sum = 0;
    for (int i = 0; i < 383; ++i) sum += r[i];
    r[383] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
  }
}

// An empty result means no reply: the command is unknown or its data too short. Extra data bytes
// are ignored.
std::vector<uint8_t> Tem106Meter::Answer(uint8_t command, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  size_t count = 0;
  const uint8_t* source = nullptr;
  size_t from = 0, size = 0;
  if (command == 1 && data.size() >= 3) {
    from = static_cast<size_t>(data[0]) << 8 | data[1];
    count = data[2];
    source = mem2k.data();
    size = mem2k.size();
  } else if (command == 2 && data.size() >= 2) {
    from = data[0];
    count = data[1];
    source = mem128.data();
    size = mem128.size();
  } else if (command == 3 && data.size() >= 5) {
    count = data[0];
    from = static_cast<size_t>(data[1]) << 24 | static_cast<size_t>(data[2]) << 16 |
           static_cast<size_t>(data[3]) << 8 | data[4];
    source = flash.data();
    size = flash.size();
  } else {
    return out;
  }
  // LEN in the reply carries the reduced count, so a request for 200 bytes gets a well-formed
  // answer with 64.
  if (count > 64) count = 64;
  out = {0xAA, address, static_cast<uint8_t>(~address), 0x0F, command, static_cast<uint8_t>(count)};
  for (size_t i = 0; i < count; ++i) out.push_back(from + i < size ? source[from + i] : 0xFF);
  out.push_back(static_cast<uint8_t>(0xFF - Tem106SimSum(out)));
  return out;
}

std::vector<uint8_t> Tem106Meter::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  for (;;) {
    while (!pending_.empty() && pending_[0] != 0x55) pending_.erase(pending_.begin());
    if (pending_.size() < 7) break;
    const size_t whole = 7 + static_cast<size_t>(pending_[5]);
    if (pending_.size() < whole) break;
    std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
    if (Tem106SimSum(frame) != 0xFF || frame[1] != address || frame[2] != static_cast<uint8_t>(~address) ||
        frame[3] != 0x0F) {
      // Only the start byte goes, not the whole frame: a stray 0x55 in front of a real request may
      // have supplied a false LEN, and the rescan can still find the request behind it.
      pending_.erase(pending_.begin());
      continue;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
    ++requests;
    std::vector<uint8_t> answer = Answer(frame[4], std::vector<uint8_t>(frame.begin() + 6, frame.end() - 1));
    if (answer.empty()) continue;
    const bool faulty = fault != Fault::kNone && fault_count != 0;
    if (faulty && fault_count > 0) --fault_count;
    if (faulty) {
      switch (fault) {
        case Fault::kSilent: answer.clear(); break;
        case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); break;
        case Fault::kWrongChecksum: answer.back() ^= 0x01; break;
        case Fault::kShort: answer.pop_back(); break;
        // Changing AA to 55 lowers the sum by 0x55, and adding 0x55 to the checksum restores it,
        // so only the start byte gives this answer away.
        case Fault::kGarbled: answer[0] = 0x55; answer.back() = static_cast<uint8_t>(answer.back() + 0x55); break;
        case Fault::kLongLen: {
          // Keeps the six header bytes and sends 71 bytes in all, while a LEN of 0x50 announces
          // 87.
          answer.resize(6);
          answer[5] = 0x50;
          for (int i = 0; i < 64; ++i) answer.push_back(static_cast<uint8_t>(i));
          answer.push_back(0);
          break;
        }
        case Fault::kNone: break;
      }
    }
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
