/*
 * Answers Modbus RTU requests for a set of controllers held as register maps. Take gathers the
 * incoming bytes, cuts whole frames out of them by length, checks each CRC and passes the inner
 * part to Answer, which logs the request and reads or writes the registers. Faults are applied in
 * Take while the reply is framed, so a request under most faults is still carried out. The mutex
 * covers the registers and the request log but not the bytes pending in Take, so calls to Take
 * must not overlap.
 */
#include "sim/rdmx_sim.h"

#include <chrono>
#include <thread>

namespace sim {

namespace {

// The Modbus CRC-16, worked bit by bit; it travels low byte first, unlike the registers.
uint16_t RdmxSimCrc(const uint8_t* data, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

uint16_t RdmxSimBe(const std::vector<uint8_t>& p, size_t at) { return static_cast<uint16_t>((p[at] << 8) | p[at + 1]); }

// Gives the whole frame's length from its first bytes: 0 means more bytes are needed, -1 that the
// function is unknown. Function 16 has 9 bytes around its data, so two registers (4 data bytes)
// make 13.
long RdmxSimLength(const std::vector<uint8_t>& b) {
  if (b.size() < 2) return 0;
  switch (b[1]) {
    case 3: case 6: return 8;
    case 16: return b.size() < 7 ? 0 : 9 + b[6];
    default: return -1;
  }
}

}  // namespace

void RdmxLine::AddController(uint8_t address, uint16_t hwid) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& regs = controllers_[address];
  for (uint16_t r = 0; r < 512; ++r) regs[r] = 0;
  // Registers 512 to 1023 are left out of the map, and a missing key is what brings exception 2.
  for (uint16_t r = 1024; r <= 1042; ++r) regs[r] = 0;
  regs[1024] = address;
  regs[1025] = 0x0203;  // version 2.3
  regs[1026] = 0xBEEF;
  regs[1027] = hwid;
  regs[1028] = 22000;   // about 12.8 V
  regs[1029] = 512;
  regs[1030] = 88;      // BREAK 176 us
  regs[1031] = 4;       // MaB 12 us
  regs[1032] = 10;      // 160 us between packets
  regs[1033] = 0;
}

uint16_t RdmxLine::Register(uint8_t address, uint16_t reg) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto c = controllers_.find(address);
  if (c == controllers_.end()) return 0;
  const auto r = c->second.find(reg);
  return r == c->second.end() ? 0 : r->second;
}

void RdmxLine::SetRegister(uint8_t address, uint16_t reg, uint16_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  controllers_[address][reg] = value;
}

bool RdmxLine::Has(uint8_t address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return controllers_.count(address) != 0;
}

std::vector<RdmxLine::Request> RdmxLine::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void RdmxLine::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

std::vector<uint8_t> RdmxLine::Answer(uint8_t address, const std::vector<uint8_t>& pdu, bool on_line) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint8_t fn = pdu[0];
  // For function 6 the second word is the value to write, kept in count.
  Request request{address, fn, RdmxSimBe(pdu, 1), RdmxSimBe(pdu, 3), {}};
  if (fn == 16) {
    for (size_t k = 0; k < request.count && 6 + 2 * k + 1 < pdu.size(); ++k) request.values.push_back(RdmxSimBe(pdu, 6 + 2 * k));
  }
  // Logged before the line and address checks, so unanswered requests show up as well.
  requests_.push_back(request);
  if (!on_line) return {};
  auto it = address == 0 ? controllers_.begin() : controllers_.find(address);
  if (it == controllers_.end()) return {};
  auto& regs = it->second;
  const auto exception = [fn](uint8_t code) { return std::vector<uint8_t>{static_cast<uint8_t>(fn | 0x80), code}; };
  if (fn == 3) {
    if (request.count == 0 || request.count > 125) return exception(3);
    std::vector<uint8_t> out{fn, static_cast<uint8_t>(2 * request.count)};
    for (uint32_t r = request.start; r < static_cast<uint32_t>(request.start) + request.count; ++r) {
      const auto v = regs.find(static_cast<uint16_t>(r));
      // One missing register refuses the whole read: start 510 with count 4 fails at 512 and
      // returns no data.
      if (v == regs.end()) return exception(2);
      out.push_back(static_cast<uint8_t>(v->second >> 8));
      out.push_back(static_cast<uint8_t>(v->second));
    }
    return out;
  }
  const auto write = [&](uint16_t reg, uint16_t value) {
    if (!regs.count(reg)) return false;
    regs[reg] = value;
    return true;
  };
  if (fn == 6) {
    if (!write(request.start, request.count)) return exception(2);
    std::vector<uint8_t> echo(pdu.begin(), pdu.begin() + 5);
    if (request.start == 1024 && address != 0) {
      const uint8_t to = static_cast<uint8_t>(request.count);
      // The controller moves only to a free address. Its registers are moved out before the erase,
      // which destroys the map that regs refers to.
      if (to != address && !controllers_.count(to)) {
        auto moved = std::move(regs);
        controllers_.erase(address);
        controllers_[to] = std::move(moved);
      }
    }
    return echo;
  }
  if (fn == 16) {
    if (request.values.size() != request.count || request.count == 0 || request.count > 123) return exception(3);
    // All registers are checked before the first is written, so a refused request changes nothing.
    for (uint16_t k = 0; k < request.count; ++k)
      if (!regs.count(static_cast<uint16_t>(request.start + k))) return exception(2);
    for (uint16_t k = 0; k < request.count; ++k) write(static_cast<uint16_t>(request.start + k), request.values[k]);
    return std::vector<uint8_t>(pdu.begin(), pdu.begin() + 5);
  }
  return exception(1);
}

std::vector<uint8_t> RdmxLine::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> answer;
  for (;;) {
    const long length = RdmxSimLength(pending_);
    if (length < 0) {
      // Without a known length the next frame's start cannot be found, so everything gathered is
      // dropped.
      pending_.clear();
      break;
    }
    if (length == 0 || pending_.size() < static_cast<size_t>(length)) break;
    std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + length);
    pending_.erase(pending_.begin(), pending_.begin() + length);
    const uint16_t crc = RdmxSimCrc(frame.data(), frame.size() - 2);
    // A frame with a bad CRC is skipped without an answer or a log entry.
    if (frame[frame.size() - 2] != (crc & 0xFF) || frame[frame.size() - 1] != (crc >> 8)) continue;
    // With held_for_ at 2, the first valid request after the held write is served as usual and the
    // second brings the held answer out.
    if (!held_.empty() && --held_for_ == 0) {
      // The held answer goes out over this request, which is lost.
      answer.insert(answer.end(), held_.begin(), held_.end());
      held_.clear();
      continue;
    }
    const Fault f = fault.load();
    const std::vector<uint8_t> pdu(frame.begin() + 1, frame.end() - 2);
    // A controller off the line takes nothing in (the request is still
    // counted as sent).
    std::vector<uint8_t> out = Answer(frame[0], pdu, f != Fault::kSilent);
    if (out.empty()) continue;
    // Changed before the CRC is computed, so the checksum fits and only the function is wrong: 3
    // becomes 0x43.
    if (f == Fault::kGarbled) out[0] ^= 0x40;
    std::vector<uint8_t> reply{static_cast<uint8_t>(f == Fault::kWrongAddress ? frame[0] + 1 : frame[0])};
    reply.insert(reply.end(), out.begin(), out.end());
    const uint16_t c = RdmxSimCrc(reply.data(), reply.size());
    reply.push_back(static_cast<uint8_t>(c ^ (f == Fault::kWrongChecksum ? 0x33 : 0)));
    reply.push_back(static_cast<uint8_t>(c >> 8));
    if (f == Fault::kShort) reply.resize(reply.size() / 2);
    if (f == Fault::kLate) std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
    // Only writes that get a reply count, exceptions included. The registers have already changed
    // by now; just the answer is kept back.
    if ((frame[1] == 6 || frame[1] == 16) && late_write_ > 0 && ++writes_answered_ == late_write_) {
      held_ = reply;
      held_for_ = late_write_over_;
      continue;
    }
    answer.insert(answer.end(), reply.begin(), reply.end());
  }
  return answer;
}

}  // namespace sim
