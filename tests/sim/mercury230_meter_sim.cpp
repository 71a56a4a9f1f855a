/*
 * Answers one Mercury 230 request at a time from the meter's fields. Answer accepts a buffer that
 * is exactly one frame with a right CRC, logs it, checks the address and the open channel, and
 * then builds the reply by request code. Framed adds the CRC, and Spoilt plays the address and CRC
 * faults on the result. The channel must be opened with the password before anything but codes 00
 * and 01 is served, and writes change the fields that later reads return. One-byte replies are 0
 * for done, 1 for a request not supported and 5 for a closed channel.
 */
#include "sim/mercury230_meter_sim.h"

#include <algorithm>
#include <utility>

#include "sim/instrument_sim.h"
#include "foundation/bits.h"

namespace sim {
namespace {

std::vector<uint8_t> Framed(std::vector<uint8_t> frame) {
  const uint16_t crc = SimModbusCrc(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

// The three bytes of an auxiliary value: high, low, middle.
void PutAux(std::vector<uint8_t>& out, uint32_t v) {
  // 22905 is 0x005979 and goes out as 00 79 59. Bits above the 24th are dropped.
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Four bytes of an energy field: b1 b0 b3 b2 from the most significant.
void PutEnergy(std::vector<uint8_t>& out, uint32_t v) {
  // 1234567 is 0x0012D687 and goes out as 12 00 87 D6.
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

int Mercury230Meter::JournalRecordSize(uint8_t j) {
  return (j >= 1 && j <= 6) || j == 18 || (j >= 32 && j <= 47) ? 12 : 6;
}

std::vector<uint8_t> Mercury230Meter::JournalRecord(uint8_t j, int i) {
  // This value fills the seconds field, and next_day the day of the month: record 9 reads 12:30:09
  // on day 10. Both are BCD.
  const uint8_t day = ByteToBcd(static_cast<unsigned>(i));
  const uint8_t next_day = ByteToBcd(static_cast<unsigned>(i + 1));
  std::vector<uint8_t> record{day, 0x30, 0x12, next_day, 0x11, 0x26};
  if (JournalRecordSize(j) == 12) {
    const std::vector<uint8_t> end{day, 0x31, 0x12, next_day, 0x11, 0x26};
    record.insert(record.end(), end.begin(), end.end());
  }
  return record;
}

std::vector<uint8_t> Mercury230Meter::Spoilt(std::vector<uint8_t> answer) const {
  // last_body_ must already hold the request being answered, so Answer sets it before any call
  // here.
  if (!spoil_for.empty() && !StartsWithBytes(last_body_, spoil_for)) return answer;
  if (foreign_address) {
    // The old CRC is cut off and a new one computed, so the address is the one thing wrong. This
    // has to come before the swap below, which reframing would undo.
    answer.resize(answer.size() - 2);
    answer[0] = static_cast<uint8_t>(answer[0] + 1);
    answer = Framed(answer);
  }
  if (swapped_crc) std::swap(answer[answer.size() - 2], answer[answer.size() - 1]);
  return answer;
}

std::vector<uint8_t> Mercury230Meter::Answer(const std::vector<uint8_t>& pending) {
  // The request lengths of the protocol: 4, 5, 6 and 11 bytes.
  size_t length = 0;
  // The body is three bytes shorter than the frame: 9 fits the ratios and display times, 11 the
  // password, 13 the clock and display masks. The whole buffer must be one frame, so the caller
  // has to clear it after a request is taken.
  for (size_t n : {4u, 5u, 6u, 9u, 11u, 13u}) {
    if (pending.size() != n) continue;
    const uint16_t crc = SimModbusCrc(pending.data(), n - 2);
    if (pending[n - 2] == (crc & 0xFF) && pending[n - 1] == (crc >> 8)) length = n;
  }
  if (length == 0) return {};
  const uint8_t to = pending[0];
  const std::vector<uint8_t> body(pending.begin() + 1, pending.end() - 2);
  // Logged before the address check, so requests to other meters are recorded too. The caller can
  // watch this list grow to learn that a request was consumed even when no answer comes.
  requests.push_back(body);
  last_body_ = body;
  request_addresses.push_back(to);
  if (silent || (to != address && to != 0)) return {};
  // The answer carries the address asked for, so a broadcast is answered from 0.
  std::vector<uint8_t> out{to};
  if (StartsWithBytes(body, error_for)) return Spoilt(Framed({to, error_code}));

  const uint8_t code = body[0];
  if (code == 0x00) {
    out.push_back(0);
  } else if (code == 0x01) {
    // The body is the code, the level 2 and six password bytes. A failed attempt also closes a
    // channel that was open.
    channel_open = body.size() == 8 && body[1] == 2 && std::equal(password.begin(), password.end(), body.begin() + 2);
    out.push_back(channel_open ? 0 : 5);
  } else if (!channel_open) {
    out.push_back(5);
  } else if (code == 0x04 && body.size() == 3 && body[2] == 0xFE) {
    const uint8_t j = body[1];
    const auto error = journal_errors.find(j);
    if (error != journal_errors.end()) return Spoilt(Framed({to, error->second}));
    // Ten records make an answer of 123 bytes for 12-byte journals and 63 for the others, address
    // and CRC included.
    for (int i = 0; i < 10; ++i) {
      const std::vector<uint8_t> record = JournalRecord(j, i);
      out.insert(out.end(), record.begin(), record.end());
    }
  } else if (code == 0x03 && body.size() >= 2) {
    switch (body[1]) {
      case 0x0C:
        // A write of the wrong size is met with silence, not with an error code.
        if (body.size() != 10) return {};
        clock_set.assign(body.begin() + 2, body.end());
        out.push_back(0);
        break;
      case 0x05:
        if (body.size() != 3) return {};
        out.push_back(0);
        // The reply already holds the old address in its first byte; the new one counts from the
        // next request.
        address = body[2];
        break;
      case 0x1B:
        if (body.size() != 6) return {};
        kn = static_cast<uint16_t>(body[2] << 8 | body[3]);
        kt = static_cast<uint16_t>(body[4] << 8 | body[5]);
        out.push_back(0);
        break;
      case 0x16:
        ++restarts;
        out.push_back(0);
        break;
      case 0x01:
        if (body.size() != 10) return {};
        std::copy(body.begin() + 2, body.end(), display_masks.begin());
        display_writes.push_back(body);
        out.push_back(0);
        break;
      case 0x02:
        if (body.size() != 6) return {};
        std::copy(body.begin() + 2, body.end(), display_times.begin());
        display_writes.push_back(body);
        out.push_back(0);
        break;
      default: out.push_back(1); break;
    }
  } else if (code == 0x04 && body.size() == 2 && body[1] == 0x00) {
    if (!has_clock) return {};
    out.insert(out.end(), clock.begin(), clock.end());
    out.push_back(0);  // winter/summer flag
  } else if (code == 0x08 && body.size() >= 2) {
    switch (body[1]) {
      case 0x00:
        out.insert(out.end(), serial.begin(), serial.end());
        out.insert(out.end(), made.begin(), made.end());
        break;
      case 0x02:
        out.push_back(static_cast<uint8_t>(kn >> 8));
        out.push_back(static_cast<uint8_t>(kn));
        out.push_back(static_cast<uint8_t>(kt >> 8));
        out.push_back(static_cast<uint8_t>(kt));
        break;
      case 0x03: out.insert(out.end(), version.begin(), version.end()); break;
      case 0x05: out.push_back(0); out.push_back(address); break;
      case 0x12:
        // The old protocol sends three of the six bytes, which makes the 6-byte answer.
        out.insert(out.end(), variant.begin(), old_protocol ? variant.begin() + 3 : variant.end());
        break;
      case 0x11: {
        if (body.size() != 3) return {};
        const uint8_t what = body[2];
        if (old_protocol && what >= 0x51 && what <= 0x53) return {};
        const auto it = aux.find(what);
        PutAux(out, it == aux.end() ? 0 : it->second);
        break;
      }
      case 0x17: out.push_back(0); out.push_back(tariff_state); break;
      case 0x1B: out.insert(out.end(), display_masks.begin(), display_masks.end()); break;
      case 0x1C: out.insert(out.end(), display_times.begin(), display_times.end()); break;
      case 0x14:
        if (body.size() != 3) return {};
        if (body[2] == 0xF0) {
          const uint32_t v = limit;
          PutEnergy(out, v);
          // The limit is the first of four energy fields; the other three are zero.
          for (int i = 0; i < 12; ++i) out.push_back(0);
        } else {
          out.insert(out.end(), fixed_at.begin(), fixed_at.end());
          out.push_back(0);
          out.push_back(0);
        }
        break;
      default: out.push_back(1); break;
    }
  } else if (code == 0x05 && body.size() == 3) {
    // Request 05 31 02 gives key 0x3102 (12546), so with no entry listed the first field is
    // 1234567 + 12546 = 1247113. The shift by key makes answers to different requests differ.
    const uint32_t key = static_cast<uint32_t>(body[1]) << 8 | body[2];
    const auto it = energy_arrays.find(key);
    for (size_t i = 0; i < 4; ++i) {
      const int32_t e = it != energy_arrays.end() ? it->second[i] : energy[i] + static_cast<int32_t>(key);
      // Negative energies go out in two's complement: -5 becomes FF FF FB FF.
      PutEnergy(out, static_cast<uint32_t>(e));
    }
  } else {
    out.push_back(1);
  }
  std::vector<uint8_t> answer = Spoilt(Framed(out));
  // Applied last, so a shorter length cuts into the CRC and a longer one adds 0xEE after it.
  // Replies returned early above, such as the error codes, do not pass here.
  if (StartsWithBytes(body, wrong_length_for)) answer.resize(static_cast<size_t>(wrong_length), 0xEE);
  return answer;
}

}  // namespace sim
