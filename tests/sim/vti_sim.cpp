/*
 * Simulates a device that takes binary commands, each a code, data and a checksum that brings the
 * 8-bit sum to 0. Take cuts the input into requests by VtiRequestLength, logs and checks them, and
 * sends them to Answer, which changes the public state and frames a reply. LineCommand serves the
 * units reached through the device, and storage takes the codes Answer does not handle. Once a
 * stream command is accepted, later calls to Take store the bytes as stream data.
 */
#include "sim/vti_sim.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace sim {

namespace {

uint8_t VtiSimSum(const std::vector<uint8_t>& bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count && i < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// [code, data..., checksum].
std::vector<uint8_t> VtiSimFrame(std::vector<uint8_t> bytes) {
  // The checksum is the two's complement of the sum: for the lone byte E1 it is 0x100 - 0xE1 =
  // 0x1F, and the two add up to 0 in 8 bits.
  bytes.push_back(static_cast<uint8_t>(0x100 - VtiSimSum(bytes, bytes.size())));
  return bytes;
}

}  // namespace

// Lengths include the code and the checksum, and 0 marks an unknown code. The second byte matters
// for 0xDB alone, where it is a count: 4 gives 7 bytes.
size_t VtiRequestLength(uint8_t code, uint8_t second) {
  switch (code) {
    case 0xD9: return 7;
    case 0xDA: case 0xDC: case 0xDF: case 0xE4: case 0xE5: case 0xEA: case 0xF2: case 0xFB: case 0xFC: return 3;
    case 0xDB: return static_cast<size_t>(second) + 3;
    case 0xDD: return 11;
    case 0xDE: case 0xE6: case 0xE8: case 0xEE: return 4;
    case 0xE0: case 0xE3: case 0xE9: return 2;
    case 0xE1: case 0xFD: case 0xFE: return 6;
    case 0xE2: case 0xEB: case 0xF1: case 0xF5: case 0xF6: case 0xFA: return 5;
    case 0xEF: return 36;
    case 0xF0: return 10;
    case 0xF7: return 66;
    case 0xFF: return 513;
    default: return 0;
  }
}

VtiSim::VtiSim() {
  levels.fill({10, 20, 30, 40});
  // S/N 21-3-7, firmware 5.29, HW E1, two units on the line, master.
  info[0] = 2;
  info[2] = 0x5A;
  info[8] = 21;
  info[9] = 0x07;
  info[10] = 0x30;
  info[11] = 0xE1;
  info[12] = 29;
  info[13] = 5;
  info[15] = 0x01;
  rows = {{0xA5, 21, 0x07, 0x30, 0x03}, {0x20, 5, 100, 0, 0}};
  VtiLineUnit self;
  self.type = 8;
  self.major = 5;
  self.minor = 29;
  self.build = 7;
  units[0] = self;
  units[1] = VtiLineUnit{};
}

// An incomplete request is left in pending, which belongs to the caller, who has to pass it again
// with the new bytes appended.
std::vector<uint8_t> VtiSim::Take(std::vector<uint8_t>& pending) {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<uint8_t> out;
  if (stream_command != 0) {
    // A stream runs: every byte is sound or an ESC frame, kept as it came.
    stream.insert(stream.end(), pending.begin(), pending.end());
    pending.clear();
    return out;
  }
  while (!pending.empty()) {
    const size_t length = VtiRequestLength(pending[0], pending.size() > 1 ? pending[1] : 0);
    if (length == 0) {
      // With an unknown code the length is unknown too, so one byte is skipped and the search
      // resumes at the next.
      pending.erase(pending.begin());
      continue;
    }
    if (pending.size() < 2 && pending[0] == 0xDB) break;
    if (pending.size() < length) break;
    std::vector<uint8_t> request(pending.begin(), pending.begin() + static_cast<long>(length));
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(length));
    // Logged before the checks, so heard also holds requests with a bad sum and those left
    // unanswered on purpose.
    heard.push_back(request);
    if (request[0] != 0xFF && VtiSimSum(request, request.size()) != 0) continue;  // a bad sum goes unanswered
    // The request is dropped before Answer, so it changes no state either.
    if (unanswered.count(request[0])) continue;
    std::vector<uint8_t> answer = Answer(request);
    // An empty answer is skipped before ApplyFault, so it does not use up one of the counted
    // faults.
    if (answer.empty()) continue;
    ApplyFault(answer);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

void VtiSim::ApplyFault(std::vector<uint8_t>& answer) {
  if (fault == Fault::kNone || fault_count == 0) return;
  if (fault_count > 0) --fault_count;
  switch (fault) {
    case Fault::kSilent: answer.clear(); break;
    case Fault::kLate: std::this_thread::sleep_for(std::chrono::milliseconds(late_ms)); break;
    case Fault::kWrongChecksum: answer.back() = static_cast<uint8_t>(answer.back() + 1); break;
    // The checksum is not recomputed here, so the frame's sum is off by one as well.
    case Fault::kWrongAddress: answer[0] = static_cast<uint8_t>(answer[0] ^ 0x01); break;
    case Fault::kShort: answer.pop_back(); break;
    // Inverts the bytes between code and checksum and then recomputes the checksum, so the frame
    // passes the sum check with wrong contents.
    case Fault::kGarbled: {
      for (size_t i = 1; i + 1 < answer.size(); ++i) answer[i] = static_cast<uint8_t>(~answer[i]);
      answer.back() = 0;
      answer.back() = static_cast<uint8_t>(0x100 - VtiSimSum(answer, answer.size() - 1));
      break;
    }
    case Fault::kSurplus: answer.push_back(0x55); break;
    // The new byte is the checksum plus 1, so E1 1F becomes E1 20 1F, and its first two bytes add
    // up to 1.
    case Fault::kGained:
      // A byte that keeps the first answer-length bytes from adding up to 0.
      answer.insert(answer.begin() + 1, static_cast<uint8_t>(answer.back() + 1));
      break;
    case Fault::kNone: break;
  }
  // When the count runs out the fault switches itself off; -1 stays negative and keeps it on.
  if (fault_count == 0) fault = Fault::kNone;
}

// Runs a subcommand on the unit at this address. The last data byte of the reply is 1 when it was
// done. An unknown address, a unit set to never_done or a subcommand in its undone set gives three
// zeros, still in a full frame.
std::vector<uint8_t> VtiSim::LineCommand(uint8_t address, uint8_t sub, uint8_t data) {
  uint8_t r1 = 0, r2 = 0, flags = 0;
  auto found = units.find(address);
  if (found != units.end() && !found->second.never_done && !found->second.undone.count(sub)) {
    VtiLineUnit& unit = found->second;
    flags = 1;
    switch (sub) {
      case 0xFF: r2 = unit.type; break;
      case 0xF8:
        if (data == 1) {
          r1 = unit.build;
        } else {
          r1 = unit.minor;
          r2 = unit.major;
        }
        break;
      case 0xF9: r1 = unit.build; break;
      case 0xF4: r2 = unit.threshold; break;
      case 0xF5: unit.threshold = data; break;
      case 0x4D:
        if (unit.type == 8) {
          r1 = unit.hwid[0];
          r2 = unit.hwid[1];
        } else {
          flags = 0;
        }
        break;
      case 0x64:
        // Reading also sets the address that 0x65 writes to, so a write has to follow a 0x64 for
        // the same cell.
        unit.memory_address = data;
        r2 = unit.memory[data];
        break;
      case 0x65: unit.memory[unit.memory_address] = data; break;
      case 0xE5:
        if (data == 0x5A) ++unit.restarts;
        break;
      case 0x1D: break;
      default:
        if (!storage.Line(address, sub, data, r2)) flags = 0;
        break;
    }
  }
  return VtiSimFrame({0xF1, r1, r2, flags});
}

std::vector<uint8_t> VtiSim::Answer(const std::vector<uint8_t>& r) {
  switch (r[0]) {
    case 0xE0: {
      std::vector<uint8_t> a{0xE0};
      a.insert(a.end(), info, info + 16);
      return VtiSimFrame(a);
    }
    case 0xE1:
      // The four bytes come low byte first. The top one is widened to unsigned before the shift,
      // because a value of 0x80 or more would not fit a signed int.
      clock = static_cast<uint32_t>(r[1] | r[2] << 8 | r[3] << 16 | static_cast<uint32_t>(r[4]) << 24);
      ++clock_sets;
      return VtiSimFrame({0xE1});
    case 0xE2:
      mode = r[2];
      // The mode is copied into info so that the next 0xE0 reply reports it.
      info[2] = r[2];
      return VtiSimFrame({0xE2});
    case 0xE3: {
      VtiChange change;
      // Each poll takes the oldest change off the queue; an empty queue answers with a default
      // VtiChange.
      if (!changes.empty()) {
        change = changes.front();
        changes.pop_front();
      }
      std::vector<uint8_t> a{0xE3, change.row};
      a.insert(a.end(), change.state, change.state + 5);
      a.push_back(change.event);
      a.push_back(change.value);
      a.push_back(0);
      return VtiSimFrame(a);
    }
    case 0xE4: {
      std::vector<uint8_t> a{0xE4, r[1]};
      std::vector<uint8_t> state(5, 0);
      if (r[1] < rows.size()) state = rows[r[1]];
      // Forces five state bytes whatever the row holds, to keep the reply length fixed; a row out
      // of range reads as zeros.
      state.resize(5);
      a.insert(a.end(), state.begin(), state.end());
      return VtiSimFrame(a);
    }
    case 0xE6:
      // Clears bit 7 for 0x5A and sets it for other values, so 0x01 becomes 0x81.
      info[15] = static_cast<uint8_t>(r[2] == 0x5A ? info[15] & 0x7F : info[15] | 0x80);
      return VtiSimFrame({0xE6});
    case 0xE8: signal = static_cast<uint8_t>(r[1] ^ r[2]); return VtiSimFrame({0xE8, signal});
    case 0xE9: return VtiSimFrame({0xE9, signal});
    case 0xEA: return VtiSimFrame({0xEA, r[1]});
    case 0xDF:
    case 0xDB:
    case 0xDE:
      // Busy: another byte 1 and no stream.
      if (stream_busy) return VtiSimFrame({r[0], 0x00});
      stream_command = r[0];
      return VtiSimFrame({r[0], r[0]});
    case 0xE5: {
      stream_command = 0xE5;
      std::vector<uint8_t> answer = VtiSimFrame({0xE5, record_address});
      // The recorded sound follows the checksum as raw bytes outside the frame, and clearing it
      // afterwards means it is sent once.
      answer.insert(answer.end(), record_sound.begin(), record_sound.end());
      record_sound.clear();
      return answer;
    }
    case 0xEB:
      sd_plays.push_back({static_cast<uint16_t>(r[1] | r[2] << 8), r[3]});
      return VtiSimFrame({0xEB, sd_result});
    case 0xF0: return VtiSimFrame({0xF0, r[1], r[3], r[5], r[7]});
    case 0xF1: return LineCommand(r[1], r[2], r[3]);
    case 0xF2: {
      // A nonzero byte starts a test with state 1. The first poll leaves one to go and still shows
      // 1; the second reaches 0 and shows 3.
      if (r[1] != 0) {
        test_result[0] = r[1];
        test_result[1] = 1;
        test_polls_left = 2;
      } else if (test_polls_left > 0 && --test_polls_left == 0) {
        test_result[1] = 3;
      }
      std::vector<uint8_t> a{0xF2};
      a.insert(a.end(), test_result, test_result + 57);
      return VtiSimFrame(a);
    }
    case 0xF5:
      if (r[1] == 0xF5 && r[2] == 0x55 && r[3] == 0xAA) ++restarts;
      return VtiSimFrame({0xF5});
    case 0xD9:
    case 0xDA: {
      // While busy, the echo is 0xFF instead of the address and nothing is written. Each such
      // request lowers the count, so a level_busy of 2 refuses two requests and the third goes
      // through.
      const uint8_t echo = level_busy > 0 ? 0xFF : r[1];
      if (level_busy > 0) --level_busy;
      std::array<uint8_t, 4>& unit = levels[r[1]];
      if (r[0] == 0xD9 && echo != 0xFF) std::copy(r.begin() + 2, r.begin() + 6, unit.begin());
      return VtiSimFrame({r[0], echo, unit[0], unit[1], unit[2], unit[3]});
    }
    default: return storage.Answer(r);
  }
}

}  // namespace sim
