/*
 * Models a unit that takes raw bytes and returns the bytes it would answer, over either of two
 * framings chosen by tp. Feed appends each chunk to pending_, lets FeedRs485 or FeedTp cut out the
 * complete commands, and then spoils the joined answer if a fault is due. Rs485Answer and TpAnswer
 * carry out the commands on the same set of fields, so what one command writes a later one reads
 * back. Incomplete commands wait in pending_ for the next call, and mutex_ guards both that buffer
 * and the command log.
 */
#include "sim/gouf2_unit_sim.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/codepage.h"

namespace sim {

// Bitwise CRC-8, low bit first, starting from 0. A single byte 0x01 gives 0x5E; the order of the
// bytes matters, unlike in Gouf2SimSum.
uint8_t Gouf2SimCrc(const uint8_t* bytes, size_t count) {
  uint8_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : static_cast<uint8_t>(crc >> 1);
  }
  return crc;
}

// Keeps the sum modulo 256: bytes 200 and 100 make 300, which gives 44.
uint8_t Gouf2SimSum(const uint8_t* bytes, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<uint8_t>(sum);
}

Gouf2UnitSim::Gouf2UnitSim(bool tp_kind) : tp(tp_kind) {}

std::vector<uint8_t> Gouf2UnitSim::Commands() {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

void Gouf2UnitSim::ClearCommands() {
  std::lock_guard<std::mutex> lock(mutex_);
  commands_.clear();
}

std::vector<uint8_t> Gouf2UnitSim::Feed(const std::vector<uint8_t>& chunk) {
  std::unique_lock<std::mutex> lock(mutex_);
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out = tp ? FeedTp() : FeedRs485();
  // Without an answer there is nothing to spoil, so partial or ignored input does not use up
  // fault_count.
  if (out.empty()) return out;
  Gouf2Fault now = Gouf2Fault::kNone;
  // A negative count never runs out and 0 turns the fault off. One Feed call spends one count,
  // however many answers it joined. The commands have been carried out by now, so a fault alters
  // the answer but not their effect.
  if (fault != Gouf2Fault::kNone && fault_count != 0) {
    now = fault;
    if (fault_count > 0) --fault_count;
  }
  if (now == Gouf2Fault::kSilent) return {};
  if (now == Gouf2Fault::kLate) {
    const int wait = late_ms;
    // Sleeping without the lock lets other threads call Commands() meanwhile; the wait time is
    // copied beforehand.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    return out;
  }
  if (now == Gouf2Fault::kShort) {
    // An 11-byte answer is cut to 5 bytes; a one-byte answer stays whole.
    out.resize(std::max<size_t>(1, out.size() / 2));
  } else if (now == Gouf2Fault::kGarbled) {
    for (uint8_t& b : out) b = static_cast<uint8_t>(b ^ 0x5A);
  } else if (now == Gouf2Fault::kWrongChecksum) {
    // The check byte: before the end byte on RS-485, the last on ТП.
    const size_t at = tp ? out.size() - 1 : (out.size() >= 2 ? out.size() - 2 : 0);
    out[at] = static_cast<uint8_t>(out[at] ^ 0xFF);
  } else if (now == Gouf2Fault::kWrongAddress && !tp && out.size() > 6) {
    // Byte 5 is the sender's address. The CRC is made anew so that the address is the only thing
    // wrong; the positions hold for a single answer frame.
    out[5] = static_cast<uint8_t>(out[5] + 1);
    out[out.size() - 2] = Gouf2SimCrc(out.data() + 1, out.size() - 3);
  }
  return out;
}

// ---- RS-485 ----

std::vector<uint8_t> Gouf2UnitSim::FeedRs485() {
  std::vector<uint8_t> out;
  for (;;) {
    const auto start = std::find(pending_.begin(), pending_.end(), uint8_t{0x68});
    // Drops everything before the first 0x68, or the whole buffer when there is none.
    pending_.erase(pending_.begin(), start);
    if (pending_.size() < 2) break;
    const size_t length = pending_[1];
    // Nine bytes precede the data, and the CRC and the end byte follow it: with 6 data bytes the
    // frame has 17, the CRC at index 15 and 0x16 at index 16.
    const size_t total = length + 11;
    if (pending_.size() < total) break;
    const std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(total));
    if (Gouf2SimCrc(frame.data() + 1, 8 + length) != frame[9 + length] || frame[10 + length] != 0x16) {
      // Only the start byte goes, since a real frame may begin among the bytes this false start
      // claimed.
      pending_.erase(pending_.begin());  // not a frame: look for the next start
      continue;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(total));
    const uint8_t destination = frame[4];
    const uint8_t command = frame[6];
    const std::vector<uint8_t> data(frame.begin() + 9, frame.begin() + 9 + static_cast<std::ptrdiff_t>(length));
    // Copied before the command runs, so the answer to command 36 still carries the old address.
    uint8_t source = address;
    if (destination != 255 && destination != address) {
      const bool other = std::find(other_units.begin(), other_units.end(), destination) != other_units.end();
      // The other units answer command 127 alone, each under its own address but with this unit's
      // text; the rest of their traffic isn't logged.
      if (!other || command != 127) continue;
      source = destination;
    }
    commands_.push_back(command);
    bool answer = true;
    const std::vector<uint8_t> reply = Rs485Answer(command, data, &answer);
    // An unknown command is logged but gets no frame, whereas an empty reply still goes out as an
    // 11-byte frame.
    if (!answer) continue;
    std::vector<uint8_t> f = {0x68, static_cast<uint8_t>(reply.size()), 0, 0, 0, source, command, 0, 0};
    f.insert(f.end(), reply.begin(), reply.end());
    f.push_back(Gouf2SimCrc(f.data() + 1, f.size() - 1));
    f.push_back(0x16);
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

namespace {

std::vector<uint8_t> Gouf2SimUnitText(const std::string& utf8) {
  const std::string bytes = cp::Utf8ToCp866(utf8);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Text ends at the first 0 or 0xFF, or after count bytes, so padding of either kind is left out.
std::string Gouf2SimTextOf(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count && bytes[i] != 0 && bytes[i] != 0xFF; ++i) text += static_cast<char>(bytes[i]);
  return cp::Cp866ToUtf8(text);
}

}  // namespace

std::vector<uint8_t> Gouf2UnitSim::Rs485Answer(uint8_t command, const std::vector<uint8_t>& data, bool* answer) {
  switch (command) {
    case 16: {
      if (data.size() >= 6) {
        last_gas_check_mask = data[0];
        // Locked bits keep their value and the others take the sent one: controls 0x05, locked
        // 0x0F and data 0xF0 give 0xF5. Shorter data changes nothing but is answered all the same.
        for (size_t i = 0; i < 5; ++i)
          controls[i] = static_cast<uint8_t>((controls[i] & locked[i]) | (data[1 + i] & ~locked[i]));
      }
      std::vector<uint8_t> reply = {flags, gas};
      reply.insert(reply.end(), signal_bits.begin(), signal_bits.end());
      return reply;
    }
    case 19: return std::vector<uint8_t>(controls.begin(), controls.end());
    case 21: return std::vector<uint8_t>(info.begin(), info.end());
    case 22:
      if (data.size() >= 6) std::copy_n(data.begin(), 6, clock_written.begin());
      return {0x06};
    case 25: return std::vector<uint8_t>(counts.begin(), counts.end());
    case 27: return std::vector<uint8_t>(masks.begin(), masks.end());
    case 34: return std::vector<uint8_t>(types.begin(), types.end());
    case 37: {
      const size_t s = data.empty() ? 0 : data[0] % 4;
      return std::vector<uint8_t>(logical[s].begin(), logical[s].end());
    }
    // Shorter data replaces only the leading entries and longer data is cut to the table's size.
    case 26: std::copy_n(data.begin(), std::min(data.size(), counts.size()), counts.begin()); return {};
    case 28: std::copy_n(data.begin(), std::min(data.size(), masks.size()), masks.begin()); return {};
    case 33: std::copy_n(data.begin(), std::min(data.size(), types.size()), types.begin()); return {};
    case 38:
      if (!data.empty()) {
        auto& l = logical[data[0] % 4];
        // Cleared first, so entries the command doesn't bring read back as 0xFF instead of their
        // old values.
        l.fill(0xFF);
        std::copy_n(data.begin() + 1, std::min(data.size() - 1, l.size()), l.begin());
      }
      return {};
    case 36:
      if (!data.empty()) address = data[0];
      return {};
    case 126:
      // Other lengths or another first byte leave the identifier alone, yet the answer is the same
      // 0x06.
      if (data.size() == 31 && data[0] == 0x20) identifier = Gouf2SimTextOf(data.data() + 1, 30);
      return {0x06};
    case 127: {
      std::vector<uint8_t> text = Gouf2SimUnitText(version + " " + identifier);
      return text;
    }
    default: *answer = false; return {};
  }
}

// ---- ТП ----

long Gouf2UnitSim::TpDataLength(uint8_t command) const {
  // These commands have no start byte or length field, so this table alone tells where one ends.
  // The result counts data bytes without the command and sum; -1 marks a byte that starts no
  // command known here.
  switch (command) {
    case 17: return 5;
    case 22: return 6;
    case 26: return 9;
    case 28: return 40;
    case 33: return 4;
    case 36: case 37: return 1;
    case 18: case 19: case 20: case 21: case 23: case 25: case 27: case 34: return 0;
    default: return -1;
  }
}

std::vector<uint8_t> Gouf2UnitSim::FeedTp() {
  std::vector<uint8_t> out;
  while (!pending_.empty()) {
    const uint8_t command = pending_[0];
    long length = TpDataLength(command);
    if (command == 38) {
      if (pending_.size() < 2) break;
      const size_t s = pending_[1] % 4;
      // Command 38 is as long as the current counts say: for table 2 it is the table number plus
      // counts[5] entries. Command 26 changes counts, so it affects how a later command 38 is cut.
      length = 1 + counts[2 * s + 1];
    }
    if (length < 0) {
      pending_.erase(pending_.begin());
      continue;
    }
    // Only data of two bytes or more carries a sum: command 17 takes 1 + 5 + 1 = 7 bytes, command
    // 36 just 2.
    const size_t total = 1 + static_cast<size_t>(length) + (length >= 2 ? 1 : 0);
    if (pending_.size() < total) break;
    const std::vector<uint8_t> data(pending_.begin() + 1, pending_.begin() + 1 + length);
    const bool sum_ok = length < 2 || Gouf2SimSum(data.data(), data.size()) == pending_[total - 1];
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(total));
    commands_.push_back(command);
    // A command with a wrong sum is logged and answered 0x15, but never reaches TpAnswer, so no
    // field changes.
    if (!sum_ok) {
      out.push_back(0x15);
      continue;
    }
    const std::vector<uint8_t> reply = TpAnswer(command, data);
    out.insert(out.end(), reply.begin(), reply.end());
  }
  return out;
}

// Relies on FeedTp having cut data to the exact length: the fixed copies of 6, 9, 40 and 4 bytes
// and the reads of data[0] make no check of their own.
std::vector<uint8_t> Gouf2UnitSim::TpAnswer(uint8_t command, const std::vector<uint8_t>& data) {
  auto with_sum = [](std::vector<uint8_t> bytes) {
    bytes.push_back(Gouf2SimSum(bytes.data(), bytes.size()));
    return bytes;
  };
  switch (command) {
    case 17:
      for (size_t i = 0; i < 5; ++i)
        controls[i] = static_cast<uint8_t>((controls[i] & locked[i]) | (data[i] & ~locked[i]));
      return {0x06};
    case 18: return with_sum(std::vector<uint8_t>(signal_bits.begin(), signal_bits.end()));
    case 19: return with_sum(std::vector<uint8_t>(controls.begin(), controls.end()));
    case 20:
      // Each of the three low flag bits becomes a whole byte: flags 5 gives 0xFF, 0, 0xFF.
      return with_sum({0, gas, static_cast<uint8_t>(flags & 1 ? 0xFF : 0), static_cast<uint8_t>(flags & 2 ? 0xFF : 0),
                       static_cast<uint8_t>(flags & 4 ? 0xFF : 0), 0});
    case 21: return with_sum(std::vector<uint8_t>(info.begin(), info.end()));
    case 22: std::copy_n(data.begin(), 6, clock_written.begin()); return {0x06};
    case 23: {
      std::vector<uint8_t> reply = {tp_minor, tp_major};
      const std::vector<uint8_t> text = Gouf2SimUnitText(identifier);
      reply.insert(reply.end(), text.begin(), text.end());
      // The zero byte marks the end of the text, as this reply carries neither a length nor a sum.
      reply.push_back(0);
      return reply;
    }
    case 25: return with_sum(std::vector<uint8_t>(counts.begin(), counts.end()));
    case 27: return with_sum(std::vector<uint8_t>(masks.begin(), masks.end()));
    case 34: return with_sum(std::vector<uint8_t>(types.begin(), types.end()));
    case 37: return with_sum(std::vector<uint8_t>(logical[data[0] % 4].begin(), logical[data[0] % 4].end()));
    case 26: std::copy_n(data.begin(), 9, counts.begin()); return {0x06};
    case 28: std::copy_n(data.begin(), 40, masks.begin()); return {0x06};
    case 33: std::copy_n(data.begin(), 4, types.begin()); return {0x06};
    case 38: {
      auto& l = logical[data[0] % 4];
      l.fill(0xFF);
      std::copy_n(data.begin() + 1, std::min(data.size() - 1, l.size()), l.begin());
      return {0x06};
    }
    case 36: address = data[0]; return {0x06};
    default: return {};
  }
}

}  // namespace sim
