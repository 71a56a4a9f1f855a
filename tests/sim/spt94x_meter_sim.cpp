/*
 * Plays a heat calculator from two memory images and a map of archive records, which the
 * constructor fills with sample values. Take gathers 9-byte requests and passes the valid ones for
 * its number to Handle, which reads the memory or the archive and has Frame wrap the result. Frame
 * applies the faults that change an answer's bytes, while silence and delay act in Take on the
 * output of a whole chunk. Tests can change the public state between calls and look up what was
 * asked in requests.
 */
#include "sim/spt94x_meter_sim.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace sim {

// The sum is cut to 8 bits after the complement: 01 3F 00 00 00 00 adds up to 0x40 and gives 0xBF.
uint8_t Spt94xMeter::Check(const uint8_t* bytes, size_t n) {
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) sum += bytes[i];
  return static_cast<uint8_t>(~sum);
}

// Rearranges an IEEE single so that the exponent has a byte to itself. 1.5f is 0x3FC00000 and
// becomes 00 00 40 7F; -1.5f differs only in the third byte, C0, which carries the sign.
std::array<uint8_t, 4> Spt94xMeter::Float(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // Fraction low, middle, sign with the fraction's top 7 bits, exponent.
  return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
          static_cast<uint8_t>(((bits >> 24) & 0x80) | ((bits >> 16) & 0x7F)), static_cast<uint8_t>(bits >> 23)};
}

void Spt94xMeter::PutFloat(std::vector<uint8_t>& memory, size_t at, float value) {
  const std::array<uint8_t, 4> b = Float(value);
  for (size_t i = 0; i < 4; ++i) memory[at + i] = b[i];
}

// Takes 8 bytes: the whole part as a little-endian integer, then the fraction as a float. 1000 and
// 0.5 begin with E8 03 00 00.
void Spt94xMeter::PutTotal(std::vector<uint8_t>& memory, size_t at, int32_t whole, float fraction) {
  const uint32_t w = static_cast<uint32_t>(whole);
  for (size_t i = 0; i < 4; ++i) memory[at + i] = static_cast<uint8_t>(w >> (8 * i));
  PutFloat(memory, at + 4, fraction);
}

Spt94xMeter::Spt94xMeter(bool is_spt943) : spt943(is_spt943), ram(0x10000), flash(0x10000) {
  // Current values: flags 0x000102, scheme 3, flows and temperatures.
  const float current[11] = {1.5f, 1.25f, 0.125f, 70.5f, 50.25f, 20.25f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f};
  // The second block holds the same values plus 100, so a read from the wrong block shows: 1.5 in
  // one is 101.5 in the other. Eleven floats from byte 4 end at byte 47, just short of the next
  // block 0x30 further on.
  for (size_t block : {size_t{0x0200}, size_t{0x0230}}) {
    ram[block] = 0x02;
    ram[block + 1] = 0x01;
    ram[block + 3] = 3;
    for (size_t i = 0; i < (spt943 ? 11u : 6u); ++i) PutFloat(ram, block + 4 + 4 * i, current[i] + (block == 0x0230 ? 100 : 0));
  }
  // Clock: 2024-03-05 12:34:56.
  const uint8_t clock[6] = {24, 3, 5, 12, 34, 56};
  std::memcpy(&ram[0x00F3], clock, sizeof clock);
  // Status register: external power, running, battery low.
  ram[0x00FF] = 0x10 | 0x01 | 0x80;
  // Since the hour.
  for (size_t i = 0; i < 8; ++i) PutFloat(ram, 0x0520 + 4 * i, 0.5f + static_cast<float>(i));
  // Totals of TB1 and TB2.
  for (size_t i = 0; i < 9; ++i) {
    // Nine totals take 72 bytes, more than one 64-byte page. Those from 0x424A start at byte 10 of
    // page 0x109 and run on into page 0x10A, so a reader has to join pages.
    PutTotal(flash, 0x424A + 8 * i, static_cast<int32_t>(1000 + i), 0.5f);
    PutTotal(flash, 0x677B + 8 * i, static_cast<int32_t>(2000 + i), 0.25f);
  }
  // Database records: 8 characters from byte 4; record 0 the unit code.
  for (size_t r = 0; r < 42; ++r) {
    char text[9];
    std::snprintf(text, sizeof text, r == 0 ? "2" : "P%02zu", r);
    // Only the characters are copied, without the terminator; the rest of the field keeps the
    // zeros flash was created with.
    std::memcpy(&flash[0x0200 + 16 * r + 4], text, std::strlen(text));
  }
  // One hourly record: 5 March 2024 00:00.
  std::array<uint8_t, 64> record{};
  record[0] = 0x05;
  record[3] = 2;
  for (size_t i = 0; i < 8; ++i) {
    const std::array<uint8_t, 4> b = Float(10.5f + static_cast<float>(i));
    std::memcpy(&record[4 + 4 * i], b.data(), 4);
  }
  // The key begins with the command byte that asks for the record, and 124 stands for 2024. Handle
  // builds the same key from request bytes 2 to 6, so both must keep this order.
  archive[{0x48, 124, 3, 5, 0}] = record;
}

std::vector<uint8_t> Spt94xMeter::Frame(uint8_t command, const std::vector<uint8_t>& data) const {
  // The local fault hides the member: it is kNone when fault_command names another command than
  // the one being answered. Error answers count as command 0x21.
  const Fault fault = fault_command < 0 || fault_command == command ? this->fault : Fault::kNone;
  std::vector<uint8_t> out{0x10, static_cast<uint8_t>(fault == Fault::kWrongAddress ? number + 1 : number),
                           static_cast<uint8_t>(fault == Fault::kGarbled ? command ^ 0x01 : command)};
  out.insert(out.end(), data.begin(), data.end());
  // The checksum leaves out the leading 0x10. It is taken after the number and command were
  // spoiled, so those two faults arrive with a fitting checksum.
  uint8_t check = Check(out.data() + 1, out.size() - 1);
  if (fault == Fault::kWrongChecksum) check ^= 0x5A;
  out.push_back(check);
  out.push_back(0x16);
  if (fault == Fault::kShort) out.pop_back();
  if (extra_byte) out.push_back(0x00);
  return out;
}

std::vector<uint8_t> Spt94xMeter::Handle(const std::vector<uint8_t>& r) {
  // Recorded before anything is decided, so requests that get an error answer are in the list too.
  requests.push_back(r);
  if (error_code >= 0) return Frame(0x21, {static_cast<uint8_t>(error_code)});
  const uint8_t command = r[2];
  switch (command) {
    case 0x3F:
      return Frame(command, spt943 ? std::vector<uint8_t>{0x54, 0x2B, version}
                                   : std::vector<uint8_t>{0x92, 0x29, version});
    case 0x42:
      if (r[3] > 3) return Frame(0x21, {2});
      speed_code = r[3];
      return Frame(command, {});
    case 0x52: {
      // The address is little-endian: 00 02 means 0x0200. A read may end exactly at the last byte
      // of ram; one byte beyond answers error 2.
      const size_t at = static_cast<size_t>(r[3] | (r[4] << 8));
      const size_t n = r[5];
      if (n == 0 || n > 64 || at + n > ram.size()) return Frame(0x21, {2});
      return Frame(command, std::vector<uint8_t>(ram.begin() + at, ram.begin() + at + n));
    }
    case 0x45: {
      // Here the parameter is a page number, so 64 KiB gives pages 0 to 1023, and page 0x109
      // starts at 0x4240.
      const size_t at = static_cast<size_t>(r[3] | (r[4] << 8)) * 64;
      if (r[5] != 1 || at + 64 > flash.size()) return Frame(0x21, {2});
      return Frame(command, std::vector<uint8_t>(flash.begin() + at, flash.begin() + at + 64));
    }
    case 0x48:
    case 0x59:
    case 0x4D: {
      const auto found = archive.find({command, r[3], r[4], r[5], r[6]});
      if (found == archive.end()) return Frame(0x21, {3});
      return Frame(command, std::vector<uint8_t>(found->second.begin(), found->second.end()));
    }
    default:
      return Frame(0x21, {0});
  }
}

std::vector<uint8_t> Spt94xMeter::Take(const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> out;
  for (const uint8_t byte : chunk) {
    // Only the first byte has to be 0x10; after it, the next eight are taken whatever they are.
    if (pending_.empty() && byte != 0x10) continue;  // 0xFF and noise between requests
    pending_.push_back(byte);
    if (pending_.size() < 9) continue;
    const std::vector<uint8_t> request = pending_;
    pending_.clear();
    if (request[8] != 0x16 || request[7] != Check(request.data() + 1, 6)) continue;
    if (request[1] != number) continue;
    const std::vector<uint8_t> answer = Handle(request);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  // Silence comes after the handling, so requests are still recorded and a speed change still
  // takes effect. Neither this fault nor the delay looks at fault_command.
  if (fault == Fault::kSilent) return {};
  if (fault == Fault::kLate && !out.empty()) ::usleep(static_cast<useconds_t>(late_ms) * 1000);
  return out;
}

}  // namespace sim
