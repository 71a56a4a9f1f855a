/*
 * Plays a Modbus RTU module at the level of raw line bytes. Take gathers bytes, cuts them into
 * frames, checks CRC and address, picks the fault to play and hands function and data to Answer,
 * then wraps the result in an address and CRC. Answer works on the register maps, and its register
 * writes go through WriteHolding, which also drives the flash programming state. The test's
 * accessors share that state under one mutex, but the byte buffer of Take is outside it, so Take
 * must be called by one thread at a time.
 */
#include "sim/io_module_sim.h"

#include <unistd.h>

#include <cstddef>

namespace sim {

namespace {

// The Modbus CRC-16: start 0xFFFF, reflected polynomial 0xA001, sent low byte first. The ASCII
// digits 123456789 give 0x4B37.
uint16_t IoModuleSimCrc(const uint8_t* data, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// Registers travel high byte first: 0x0F, 0xF7 is 4087. The caller must make sure that at + 1 is
// inside p.
uint16_t IoModuleSimBe(const std::vector<uint8_t>& p, size_t at) {
  return static_cast<uint16_t>((p[at] << 8) | p[at + 1]);
}

// The request of a frame's function and data (without address and CRC).
IoModuleLine::Request IoModuleSimRequest(const std::vector<uint8_t>& pdu) {
  // Needs at least five bytes, which the shortest frame Take accepts (8 bytes less address and
  // CRC) just provides.
  IoModuleLine::Request request{pdu[0], IoModuleSimBe(pdu, 1), IoModuleSimBe(pdu, 3)};
  // Data starts at 6, after function, start, count and byte count. Values are taken by the real
  // length, not by the count, which Answer checks later.
  if (pdu[0] == 16)
    for (size_t at = 6; at + 1 < pdu.size(); at += 2) request.values.push_back(IoModuleSimBe(pdu, at));
  return request;
}

}  // namespace

// The firmware registers must exist from the start, since Answer refuses any register missing from
// the map. Flash is 128 KiB and reads 0xFF until written.
IoModuleLine::IoModuleLine(uint8_t address_) : address(address_), flash_(0x20000, 0xFF) {
  for (uint16_t r = 4087; r <= 4096; ++r) holding_[r] = 0;
}

// Creates the register if needed, which makes it visible to the master. It bypasses WriteHolding,
// so a start key stored here does not open programming.
void IoModuleLine::SetHolding(uint16_t reg, uint16_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  holding_[reg] = value;
}

// A missing register reads as 0 here, though the master would get exception 2 for it.
uint16_t IoModuleLine::Holding(uint16_t reg) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = holding_.find(reg);
  return it == holding_.end() ? 0 : it->second;
}

void IoModuleLine::SetInput(uint16_t reg, uint16_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  input_[reg] = value;
}

// Only coils created here can be switched by function 5.
void IoModuleLine::SetCoil(uint16_t coil, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  coils_[coil] = on;
}

bool IoModuleLine::Coil(uint16_t coil) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = coils_.find(coil);
  return it != coils_.end() && it->second;
}

uint8_t IoModuleLine::Flash(uint32_t at) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return at < flash_.size() ? flash_[at] : 0xFF;
}

bool IoModuleLine::Programming() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return programming_;
}

int IoModuleLine::Launches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return launches_;
}

// Holds the requests that reached Answer, including those it met with silence after a launch.
std::vector<IoModuleLine::Request> IoModuleLine::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// The count behind lose_every and a gap still open are kept, so a loss before this call can still
// add a gap after it.
void IoModuleLine::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
  heard_.clear();
  gaps_after_loss_.clear();
  lost_ = 0;
}

std::vector<double> IoModuleLine::GapsAfterLoss() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return gaps_after_loss_;
}

int IoModuleLine::Lost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lost_;
}

std::vector<IoModuleLine::Request> IoModuleLine::Heard() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heard_;
}

// Takes no lock itself: Answer holds the mutex, which is not recursive. Registers 4087, 4088, 4089
// and 4093 act on the module without being stored in the map.
uint8_t IoModuleLine::WriteHolding(uint16_t reg, uint16_t value) {
  switch (reg) {
    case 4095:
      if (value == kStartKey) programming_ = true;
      else if (value == kFinishKey) programming_ = false;
      holding_[reg] = value;
      return 0;
    case 4087:
      if (!programming_) return 4;
      flash_at_ = value;
      return 0;
    case 4088:
    case 4089:
      // A word needs two bytes: at 0x1FFFE the last one fits, and at 0x20000 the next is refused.
      if (!programming_ || flash_at_ + 1 >= flash_.size()) return 4;
      flash_[flash_at_] = static_cast<uint8_t>(value);
      flash_[flash_at_ + 1] = static_cast<uint8_t>(value >> 8);
      flash_at_ += 2;
      return 0;
    case 4093:
      // The finish key must come first: a launch while programming is open is refused.
      if (value != kLaunchKey || programming_) return 3;
      ++launches_;
      // Answer tested the silence before this write, so the launch itself is still answered. With
      // 2, the next two requests get nothing and the third is answered.
      silent_left_ = restart_silent.load();
      return 0;
    default:
      holding_[reg] = value;
      return 0;
  }
}

// Returns function and data of the reply, or nothing when the module keeps silent. The request is
// recorded before the silence is tested, but a silent module does not carry it out.
std::vector<uint8_t> IoModuleLine::Answer(const std::vector<uint8_t>& pdu) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint8_t fn = pdu[0];
  const Request request = IoModuleSimRequest(pdu);
  requests_.push_back(request);
  if (silent_left_ != 0) {
    // A negative count is never lowered, so that silence does not end.
    if (silent_left_ > 0) --silent_left_;
    return {};
  }
  // An exception sets the top bit of the function: a refused function 6 answers 0x86 and the code.
  const auto exception = [fn](uint8_t code) { return std::vector<uint8_t>{static_cast<uint8_t>(fn | 0x80), code}; };
  if (fn == 3 || fn == 4) {
    if (fn == 4 && fail_inputs) return exception(2);
    const auto& regs = fn == 3 ? holding_ : input_;
    // The limit of 125 registers also keeps the byte count, at most 250, within its one byte.
    if (request.value == 0 || request.value > 125) return exception(3);
    std::vector<uint8_t> out{fn, static_cast<uint8_t>(2 * request.value)};
    // The counter is wider than a register number because the end can pass 65535: start 65530 with
    // count 10 ends at 65540, which a 16-bit counter could never reach.
    for (uint32_t r = request.start; r < static_cast<uint32_t>(request.start) + request.value; ++r) {
      const auto v = regs.find(static_cast<uint16_t>(r));
      if (v == regs.end()) return exception(2);
      out.push_back(static_cast<uint8_t>(v->second >> 8));
      out.push_back(static_cast<uint8_t>(v->second));
    }
    return out;
  }
  // A write answers with the first five bytes of its request.
  const std::vector<uint8_t> echo(pdu.begin(), pdu.begin() + 5);
  if (fn == 5) {
    if (request.value != 0xFF00 && request.value != 0x0000) return exception(3);
    const auto coil = coils_.find(request.start);
    if (coil == coils_.end()) return exception(2);
    coil->second = request.value == 0xFF00;
    return echo;
  }
  if (fn == 16) {
    const uint16_t count = request.value;
    // Two registers need 10 bytes here and a byte count of 4. This check must precede the loops,
    // as it guarantees that values holds count entries.
    if (count == 0 || count > 123 || pdu.size() != 6u + 2u * count || pdu[5] != 2 * count) return exception(3);
    // All registers are looked up before the first write, so a missing one leaves nothing changed.
    for (uint32_t r = request.start; r < static_cast<uint32_t>(request.start) + count; ++r)
      if (!holding_.count(static_cast<uint16_t>(r))) return exception(2);
    // Order matters: a write of 4087..4089 sets the flash address and then stores two words there.
    // If one register is refused, those before it stay written.
    for (uint16_t k = 0; k < count; ++k)
      if (const uint8_t code = WriteHolding(static_cast<uint16_t>(request.start + k), request.values[k])) {
        return exception(code);
      }
    return echo;
  }
  if (fn != 6) return exception(1);
  if (!holding_.count(request.start)) return exception(2);
  if (const uint8_t code = WriteHolding(request.start, request.value)) return exception(code);
  return echo;
}

// Returns the replies to all frames completed by this chunk, joined together. An unfinished frame
// waits in pending_ for the next call.
std::vector<uint8_t> IoModuleLine::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> answer;
  while (pending_.size() >= 8) {
    const uint8_t fn = pending_[1];
    size_t length = 8;
    if (fn == 16) {
      // Address, function, start, count, byte count, the data and the CRC.
      if (pending_.size() < 9) break;
      // A byte count of 4 makes 13 bytes: 7 before the data, 4 of data and 2 of CRC.
      length = 9u + pending_[6];
      if (pending_.size() < length) break;
    } else if (fn != 3 && fn != 4 && fn != 5 && fn != 6) {
      // The length of any other function is unknown, so the next frame's start cannot be found and
      // all waiting bytes go.
      pending_.clear();
      break;
    }
    std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    const uint16_t crc = IoModuleSimCrc(frame.data(), length - 2);
    if (frame[length - 2] != (crc & 0xFF) || frame[length - 1] != (crc >> 8)) continue;
    // Tested before the loss counter, so traffic for other addresses does not shift which request
    // is lost.
    if (frame[0] != address) continue;
    const std::vector<uint8_t> pdu(frame.begin() + 1, frame.end() - 2);
    {
      // The lock ends with this block because Answer takes the same mutex. With lose_every at 3,
      // requests 3, 6, 9 are dropped before being recorded as heard.
      std::lock_guard<std::mutex> lock(mutex_);
      const int every = lose_every.load();
      const auto now = std::chrono::steady_clock::now();
      if (every > 0 && ++requests_on_line_ % every == 0) {
        ++lost_;
        lost_at_ = now;
        continue;
      }
      if (lost_at_) gaps_after_loss_.push_back(std::chrono::duration<double>(now - *lost_at_).count());
      lost_at_.reset();
      heard_.push_back(IoModuleSimRequest(pdu));
    }
    Fault f = fault.load();
    // The standing silent fault leaves the request undone and uncounted for the once-faults; a
    // silent once-fault acts only after Answer has run.
    if (f == Fault::kSilent) continue;
    int late_ms = 0;
    if (frame[1] == 6 || frame[1] == 16) {
      std::lock_guard<std::mutex> lock(mutex_);
      const uint16_t reg = static_cast<uint16_t>(frame[2] << 8 | frame[3]);
      // The counter moves only on matching writes and equals nth just once: with nth 2 the second
      // write is hit, and the third makes it 3.
      for (OnceFault& once : once_)
        if (!once.read && once.reg == reg && ++once.heard == once.nth) {
          f = once.fault;
          late_ms = once.late_ms;
        }
      // Only function-6 words are counted here, and lateness replaces any fault chosen above.
      if (frame[1] == 6 && (reg == 4088 || reg == 4089) && late_word_ > 0 && ++words_heard_ == late_word_) {
        f = Fault::kLate;
        late_ms = late_word_ms_;
      }
    }
    if (frame[1] == 3) {
      std::lock_guard<std::mutex> lock(mutex_);
      const uint16_t reg = static_cast<uint16_t>(frame[2] << 8 | frame[3]);
      for (OnceFault& once : once_)
        if (once.read && once.reg == reg && ++once.heard == once.nth) {
          f = once.fault;
          late_ms = once.late_ms;
        }
    }
    std::vector<uint8_t> out = Answer(pdu);
    // A request whose answer is lost was carried out all the same.
    if (f == Fault::kSilent) continue;
    if (out.empty()) continue;
    // A late answer: the module is busy that long and hears nothing else.
    if (f == Fault::kLate) ::usleep(static_cast<useconds_t>(late_ms) * 1000);
    PlayEchoFault(echo_fault.load(), out, write_before_);
    // Spoiled before the CRC is computed, so the frame passes a CRC check and only its content is
    // wrong: 6 becomes 0x46.
    if (f == Fault::kGarbled) out[0] ^= 0x40;
    std::vector<uint8_t> reply{static_cast<uint8_t>(f == Fault::kWrongAddress ? frame[0] + 1 : frame[0])};
    reply.insert(reply.end(), out.begin(), out.end());
    const uint16_t c = IoModuleSimCrc(reply.data(), reply.size());
    // XOR with a nonzero value changes the low byte whatever the CRC is.
    reply.push_back(static_cast<uint8_t>(c ^ (f == Fault::kWrongChecksum ? 0x33 : 0)));
    reply.push_back(static_cast<uint8_t>(c >> 8));
    // An 8-byte write reply is cut to 4 bytes.
    if (f == Fault::kShort) reply.resize(reply.size() / 2);
    answer.insert(answer.end(), reply.begin(), reply.end());
  }
  return answer;
}

// The count starts at 0 with this call, so earlier writes do not matter. Several faults can wait
// side by side.
void IoModuleLine::FaultOnce(uint16_t reg, int nth, Fault fault, int late_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  once_.push_back(OnceFault{reg, nth, fault, late_ms, 0});
}

void IoModuleLine::FaultOnceRead(uint16_t reg, int nth, Fault fault, int late_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  once_.push_back(OnceFault{reg, nth, fault, late_ms, 0, true});
}

// Restarts the word count; an nth of 0 turns the late word off.
void IoModuleLine::LateAtWord(int nth, int late_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  late_word_ = nth;
  late_word_ms_ = late_ms;
  words_heard_ = 0;
}

}  // namespace sim
