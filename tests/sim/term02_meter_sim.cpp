/*
 * Simulates two generations of a heat meter that talk in characters carrying one nibble each. The
 * constructor picks the generation and prepares a value block and RAM; Take then runs a small
 * state machine over the incoming bytes. For the older generation a command may leave expect_ set,
 * so that the next characters are read as an address; for the newer one awake_ remembers that the
 * first request was acknowledged. Both survive between calls, as do incomplete requests, and the
 * mutex is held throughout Take, even during a late answer's delay.
 */
#include "sim/term02_meter_sim.h"

#include <unistd.h>

#include <cmath>

namespace sim {

namespace {

// Writes a sign bit with the exponent plus 64, then the mantissa high byte first, cut off rather
// than rounded. 12.5 is 0.78125 * 2^4, so with two mantissa bytes it becomes 44 C8 00. Zero is all
// zero bytes.
void Term02SimFloat(std::vector<uint8_t>& at, size_t offset, double value, int mantissa_bytes) {
  for (int i = 0; i <= mantissa_bytes; ++i) at[offset + static_cast<size_t>(i)] = 0;
  if (value == 0) return;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);  // 0.5 <= fraction < 1
  uint32_t mantissa = static_cast<uint32_t>(std::ldexp(fraction, 8 * mantissa_bytes));
  at[offset] = static_cast<uint8_t>((value < 0 ? 0x80 : 0) | ((exponent + 64) & 0x7F));
  for (int i = mantissa_bytes; i >= 1; --i) {
    at[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(mantissa & 0xFF);
    mantissa >>= 8;
  }
}

}  // namespace

Term02Meter::Term02Meter(bool old) : old_version(old), ram(65536, 0) {
  if (old_version) {
    block.assign(64, 0);
    PutShort(block, 0, 12.5);   // mass flow 1
    PutShort(block, 15, 70.0);  // supply temperature
    ram[0] = 0x40;              // model ТЭРМ-02-1-2
    ram[2] = 0x39;              // number 0x0539 = 1337
    ram[3] = 0x05;
    ram[208] = 28080 >> 8;      // the archive pointer: record 0 at the ring start
    ram[209] = 28080 & 0xFF;
  } else {
    block.assign(76, 0);
    block[0] = 3;                  // three errors
    PutShort(block, 2, 1.0 / 3600);  // 1 t/h
    PutShort(block, 20, 65.5);
    PutLong(block, 41, 1234.5);
    block[69] = 0;
    block[70] = 0;
    block[71] = 125;  // working time 125 minutes
  }
}

void Term02Meter::PutShort(std::vector<uint8_t>& at, size_t offset, double value) {
  Term02SimFloat(at, offset, value, 2);
}
void Term02Meter::PutLong(std::vector<uint8_t>& at, size_t offset, double value) {
  Term02SimFloat(at, offset, value, 3);
}

// The ring covers 28080 to 29639, which is 60 records of 26 bytes. From a pointer of 28080, index
// 60 reaches 29640 and wraps back to 28080. Longer input than 26 bytes would run into the
// following record.
void Term02Meter::SetRecord(int index, const std::vector<uint8_t>& bytes) {
  const int pointer = ram[208] << 8 | ram[209];
  int at = pointer + 26 * index;
  while (at >= 29640) at -= 1560;
  for (size_t i = 0; i < bytes.size(); ++i) ram[static_cast<size_t>(at) + i] = bytes[i];
}

// Nibbles above 9 continue past '9' instead of turning into letters: 0xA5 gives 3A 35.
std::vector<uint8_t> Term02Meter::Chars(const std::vector<uint8_t>& bytes) const {
  std::vector<uint8_t> chars;
  for (uint8_t b : bytes) {
    chars.push_back(static_cast<uint8_t>(0x30 + (b >> 4)));
    chars.push_back(static_cast<uint8_t>(0x30 + (b & 0x0F)));
  }
  return chars;
}

// Each call uses up one of a limited number of faults, so it is called once per answer. A count of
// -1 is never lowered and lasts.
bool Term02Meter::Faulty() {
  const bool faulty = fault != Fault::kNone && fault_count != 0;
  if (faulty && fault_count > 0) --fault_count;
  return faulty;
}

std::vector<uint8_t> Term02Meter::Take(const std::vector<uint8_t>& chunk) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  const auto take = [&](size_t n) { pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n)); };
  const auto decode = [&](size_t i) { return (pending_[i] & 0x0F) << 4 | (pending_[i + 1] & 0x0F); };
  // The default address 1234 is 0x04D2 and arrives as 30 34 3D 32.
  const auto my_address = [&](size_t i) {
    return static_cast<uint16_t>(decode(i) << 8 | decode(i + 2)) == address;
  };
  for (;;) {
    std::vector<uint8_t> answer;
    bool consumed = false;
    // The pending address is checked before the command bytes, so whatever follows such a command
    // is taken as address characters, even 1B.
    if (expect_ == Expect::kRamAddress) {
      if (pending_.size() < 2) break;
      const uint8_t value = ram[static_cast<size_t>(decode(0))];
      take(2);
      answer = Chars({value});
      answer.push_back('6');
      expect_ = Expect::kCommand;
      consumed = true;
    } else if (expect_ == Expect::kArchiveAddress) {
      if (pending_.size() < 4) break;
      const size_t at = static_cast<size_t>(decode(0) << 8 | decode(2));
      take(4);
      answer = Chars({ram[at]});
      // This is the byte 0x06, whereas the RAM read above ends with the character '6', 0x36.
      answer.push_back(6);
      ++archive_reads;
      expect_ = Expect::kCommand;
      consumed = true;
    } else if (pending_.empty()) {
      break;
    } else if (pending_[0] == 0x08) {
      take(1);
      continue;
    } else if (pending_[0] == 0x09) {
      if (pending_.size() < 6) break;
      const bool mine = pending_[1] == 0x08 && my_address(2);
      take(6);
      if (!mine || !old_version) continue;
      answer = {6};
      consumed = true;
    } else if (pending_[0] == 0x1B && !old_version) {
      if (pending_.size() < 5) break;
      const bool mine = my_address(1);
      take(5);
      if (!mine) continue;
      if (awake_ || one_request) {
        // The sum goes into a copy, so `block` can be edited freely and its own byte 75 is never
        // sent.
        std::vector<uint8_t> bytes = block;
        uint8_t sum = 0;
        for (size_t i = 0; i < 75; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
        bytes[75] = sum;
        answer = Chars(bytes);
        if (one_request) answer.insert(answer.begin(), 7);
        awake_ = false;
      } else {
        answer = {7};
        awake_ = true;
      }
      consumed = true;
    } else if (pending_[0] == 0x1B) {
      if (pending_.size() < 2) break;
      const uint8_t command = pending_[1];
      take(2);
      if (command == 0x00) continue;
      if (command == 0x0B) {
        answer = {'0', '0'};
        const std::vector<uint8_t> chars = Chars(block);
        answer.insert(answer.end(), chars.begin(), chars.end());
      } else if (command == 0x01 || command == 0x03) {
        answer = {6};
        expect_ = Expect::kRamAddress;
      } else if (command == 0x06) {
        answer = {6};
        expect_ = Expect::kArchiveAddress;
      } else {
        continue;
      }
      consumed = true;
    } else {
      take(1);
      continue;
    }
    if (!consumed) break;
    // Counts answered steps, so one archive read adds two: the command and the address after it.
    ++requests;
    if (Faulty()) {
      switch (fault) {
        case Fault::kSilent: answer.clear(); break;
        case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); break;
        case Fault::kWrongChecksum:
          // The size tells the answers apart: 152 characters, or 153 with the leading 7, is the
          // value block, and 3 is a RAM or archive byte. Masking keeps the changed character
          // within 30 to 3F. Other answers go out unchanged but still use up a fault.
          if (answer.size() == 152 || (one_request && answer.size() == 153))
            answer.back() = static_cast<uint8_t>(0x30 + ((answer.back() + 1) & 0x0F));
          if (answer.size() == 3) answer[2] = 5;
          break;
        case Fault::kShort: answer.pop_back(); break;
        case Fault::kGarbled:
          if (answer.size() == 1 || (one_request && answer.size() == 153)) answer[0] = 5;
          break;
        case Fault::kNone: break;
      }
    }
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
