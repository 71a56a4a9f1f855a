/*
 * Plays the slaves of an M-Bus line, turning the bytes a master sends into the bytes the bus
 * carries back. Take gathers chunks in pending_ until a whole frame with a matching checksum is
 * there, Handle records it and lets the slaves it concerns act on it, and Respond builds the
 * telegram for a data request. The answers to one frame are joined and pass through ApplyFault
 * once. Selection, last frame count bit and telegram position stay in each slave between calls, so
 * the order of frames matters.
 */
#include "sim/mbus_slave_sim.h"

#include <chrono>
#include <thread>

namespace sim {

namespace {

// Adds the bytes from `from` up to but not including `to` and keeps the low 8 bits. In 10 40 05 45
// 16 the range 1 to 3 gives 40h + 05h = 45h.
uint8_t MbusSimSum(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  unsigned sum = 0;
  for (size_t i = from; i < to; ++i) sum += bytes[i];
  return static_cast<uint8_t>(sum);
}

// The 8 decimal digits as 4 bytes of BCD, least significant first.
std::vector<uint8_t> MbusSimBcd(uint32_t value) {
  std::vector<uint8_t> bytes;
  // Each turn takes two digits, the lower one into the low nibble: 12345678 gives 78 56 34 12.
  // Digits beyond the eighth are dropped.
  for (int i = 0; i < 4; ++i) {
    const uint8_t low = value % 10;
    value /= 10;
    const uint8_t high = value % 10;
    value /= 10;
    bytes.push_back(static_cast<uint8_t>(low | (high << 4)));
  }
  return bytes;
}

bool MbusSimMatches(const MbusSlave& slave, const std::vector<uint8_t>& data) {
  if (data.size() < 8) return false;
  const std::vector<uint8_t> id = MbusSimBcd(slave.identification);
  // Nibbles are compared one by one, so each digit can be masked alone: FF FF 34 12 matches any
  // number from 12340000 to 12349999.
  for (int i = 0; i < 4; ++i) {
    for (int shift : {0, 4}) {
      const int want = (data[static_cast<size_t>(i)] >> shift) & 0x0F;
      if (want != 0x0F && want != ((id[static_cast<size_t>(i)] >> shift) & 0x0F)) return false;
    }
  }
  const uint8_t maker[2] = {static_cast<uint8_t>(slave.manufacturer & 0xFF), static_cast<uint8_t>(slave.manufacturer >> 8)};
  // The manufacturer is a wildcard only when both bytes are FFh; a single FFh is compared as it
  // stands.
  if (!(data[4] == 0xFF && data[5] == 0xFF) && (data[4] != maker[0] || data[5] != maker[1])) return false;
  if (data[6] != 0xFF && data[6] != slave.version) return false;
  if (data[7] != 0xFF && data[7] != slave.medium) return false;
  return true;
}

}  // namespace

MbusBus::MbusBus() {
  MbusSlave slave;
  slave.telegrams.push_back(DefaultRecords());
  slaves.push_back(slave);
}

std::vector<uint8_t> MbusBus::DefaultRecords() {
  return {0x0C, 0x13, 0x78, 0x56, 0x34, 0x12,   // volume 12345.678 m3
          0x04, 0x6D, 0x2A, 0x0F, 0x35, 0x1C,   // 15:42 21/12/09
          0x01, 0xFD, 0x17, 0x81};              // error flags 129
}

std::vector<uint8_t> MbusBus::Respond(MbusSlave& slave, bool fcb) {
  const int bit = fcb ? 1 : 0;
  // The modulo steps below need at least one telegram.
  if (slave.telegrams.empty()) slave.telegrams.push_back(DefaultRecords());
  size_t index = slave.next_telegram;
  // An unchanged bit asks for a repeat, so the index steps back by one: with three telegrams and
  // next_telegram 1 it is (1 + 3 - 1) % 3 = 0, the one just sent. A repeat moves neither the
  // position nor the access number. After a reset last_fcb is -1, so either bit counts as new.
  if (slave.last_fcb >= 0 && slave.last_fcb == bit) {
    index = (slave.next_telegram + slave.telegrams.size() - 1) % slave.telegrams.size();
  } else {
    slave.next_telegram = (slave.next_telegram + 1) % slave.telegrams.size();
    ++slave.access;
  }
  slave.last_fcb = bit;
  std::vector<uint8_t> user = MbusSimBcd(slave.identification);
  user.push_back(static_cast<uint8_t>(slave.manufacturer & 0xFF));
  user.push_back(static_cast<uint8_t>(slave.manufacturer >> 8));
  user.push_back(slave.version);
  user.push_back(slave.medium);
  user.push_back(slave.access);
  user.push_back(0x00);  // status
  user.push_back(0x00);  // signature
  user.push_back(0x00);
  const std::vector<uint8_t>& records = slave.telegrams[index];
  user.insert(user.end(), records.begin(), records.end());
  // The length covers C, A and CI as well as the user bytes: the default records give 12 + 16 + 3
  // = 31, sent twice.
  std::vector<uint8_t> frame = {0x68, static_cast<uint8_t>(user.size() + 3), static_cast<uint8_t>(user.size() + 3),
                                0x68, 0x08, slave.primary, 0x72};
  frame.insert(frame.end(), user.begin(), user.end());
  frame.push_back(MbusSimSum(frame, 4, frame.size()));
  frame.push_back(0x16);
  return frame;
}

// Reads fixed offsets without checking them, so it must be given only frames that Take has
// accepted.
std::vector<uint8_t> MbusBus::Handle(const std::vector<uint8_t>& frame) {
  heard.push_back(frame);
  std::vector<uint8_t> answer;
  const bool is_short = frame[0] == 0x10;
  const uint8_t c = frame[is_short ? 1 : 4];
  const uint8_t a = frame[is_short ? 2 : 5];
  const auto addressed = [a](const MbusSlave& slave) {
    return a == slave.primary || (a == 0xFD && slave.selected);
  };
  if (is_short && c == 0x40) {
    for (MbusSlave& slave : slaves) {
      if (!addressed(slave)) continue;
      slave.selected = false;
      slave.last_fcb = -1;
      slave.next_telegram = 0;
      answer.push_back(0xE5);
    }
  } else if (is_short && (c & 0xDF) == 0x5B) {
    for (MbusSlave& slave : slaves) {
      if (!addressed(slave) && a != 0xFE) continue;
      // Bit 20h of C is the frame count bit. The branch's test masks it out, which lets 5Bh and
      // 7Bh both arrive here.
      const std::vector<uint8_t> one = Respond(slave, (c & 0x20) != 0);
      answer.insert(answer.end(), one.begin(), one.end());
    }
  } else if (!is_short && (c == 0x53 || c == 0x73)) {
    const uint8_t ci = frame[6];
    // Leaves out the checksum and stop byte; a long frame of the minimum 9 bytes gives empty data.
    const std::vector<uint8_t> data(frame.begin() + 7, frame.end() - 2);
    if (ci == 0x52 && a == 0xFD) {
      for (MbusSlave& slave : slaves) {
        // Assigned for every slave, so a selection that matches none still deselects the previous
        // one.
        slave.selected = MbusSimMatches(slave, data);
        if (slave.selected) {
          slave.last_fcb = -1;
          slave.next_telegram = 0;
          answer.push_back(0xE5);
        }
      }
    } else {
      for (MbusSlave& slave : slaves) {
        if (!addressed(slave)) continue;
        if (ci == 0x50) {
          slave.last_fcb = -1;
          slave.next_telegram = 0;
        }
        // The acknowledgement is sent for any CI, including ones that change nothing here.
        answer.push_back(0xE5);
        if (ci == 0x51 && data.size() >= 3 && data[0] == 0x01 && data[1] == 0x7A) slave.primary = data[2];
      }
    }
  }
  if (!answer.empty()) ApplyFault(answer);
  return answer;
}

void MbusBus::ApplyFault(std::vector<uint8_t>& answer) {
  if (fault == Fault::kNone || fault_count == 0) return;
  // A negative count never runs down. One count is used per answered frame, even when several
  // slaves answered it.
  if (fault_count > 0) --fault_count;
  switch (fault) {
    case Fault::kSilent:
      answer.clear();
      break;
    case Fault::kLate:
      std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
      break;
    case Fault::kWrongChecksum:
      // The checksum is the last byte but one. One or two bare acknowledgements have none and pass
      // unchanged.
      if (answer.size() > 2) answer[answer.size() - 2] ^= 0x5A;
      break;
    case Fault::kShort:
      // Rounds up, so 37 bytes become 19 and a single byte stays.
      answer.resize((answer.size() + 1) / 2);
      break;
    case Fault::kGarbled:
      answer[0] ^= 0x21;
      break;
    case Fault::kNone:
      break;
  }
}

std::vector<uint8_t> MbusBus::Take(const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> out;
  if (echo) out = chunk;
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  for (;;) {
    // Bytes that start no frame (the master's echo probe, noise) are skipped.
    size_t skip = 0;
    while (skip < pending_.size() && pending_[skip] != 0x10 && pending_[skip] != 0x68) ++skip;
    // What remains is empty or begins with a possible start byte.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(skip));
    if (pending_.empty()) break;
    size_t length = 0;
    if (pending_[0] == 0x10) {
      length = 5;
    } else {
      if (pending_.size() < 2) break;
      // The length byte leaves out the four header bytes, the checksum and the stop byte, hence 6
      // more.
      length = static_cast<size_t>(pending_[1]) + 6;
    }
    // An incomplete frame stays in pending_ for the next chunk.
    if (pending_.size() < length) break;
    std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    const bool is_short = frame[0] == 0x10;
    // The minimum of 9 guarantees that C, A and CI are present before Handle reads them.
    const bool sound = frame.back() == 0x16 &&
                       (is_short ? frame[3] == MbusSimSum(frame, 1, 3)
                                 : frame[2] == frame[1] && frame[3] == 0x68 && length >= 9 &&
                                       frame[length - 2] == MbusSimSum(frame, 4, length - 2));
    if (!sound) {
      // Not a frame after all: drop its first byte and look again.
      pending_.erase(pending_.begin());
      continue;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    const std::vector<uint8_t> answer = Handle(frame);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
