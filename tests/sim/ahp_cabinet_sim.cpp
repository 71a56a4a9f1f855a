/*
 * Answers Modbus TCP requests from a map of 16-bit registers, so that a client can be tested
 * without a cabinet. The listener hands received bytes to Take, which cuts them into frames, lets
 * Answer carry out each one and joins the replies. Registers, refusals and the request log are
 * guarded by mutex_, so a test can set and read them while the listener is answering. The chosen
 * fault spoils or withholds the reply only after the request has been carried out.
 */
#include "sim/ahp_cabinet_sim.h"

#include <chrono>
#include <cstring>

namespace sim {
namespace {

// High byte first: 0x12, 0x34 gives 0x1234. The caller makes sure that at + 1 is inside the
// vector.
uint16_t Be(const std::vector<uint8_t>& p, size_t at) { return static_cast<uint16_t>((p[at] << 8) | p[at + 1]); }

// Registers the cabinet holds: its parameter block, the contactors, the
// mode commands, the signal-module links and the scenario block.
bool Held(uint32_t reg) {
  // Contactor k starts at 100 * k and fills nine registers, so 32 of them end at 3208. The gaps
  // between them, such as 109 to 199, count as held too and read as 0 until set.
  return (reg >= 1 && reg <= 93) || (reg >= 100 && reg <= 3208) || (reg >= 8001 && reg <= 8032) ||
         reg == 8108 || reg == 8109 || (reg >= 9001 && reg <= 9011);
}

}  // namespace

AhpCabinet::AhpCabinet() = default;
// The listener's handler uses this object, so it is stopped before the members are destroyed.
AhpCabinet::~AhpCabinet() { StopTcp(); }

void AhpCabinet::Set(uint16_t reg, uint16_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  registers_[reg] = value;
}

void AhpCabinet::SetFloat(uint16_t reg, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // The low word goes into the first register: 50.0f is 0x42480000, so register 88 gets 0 and
  // register 89 gets 0x4248.
  Set(reg, static_cast<uint16_t>(bits));
  Set(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(bits >> 16));
}

uint16_t AhpCabinet::Get(uint16_t reg) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = registers_.find(reg);
  return it == registers_.end() ? 0 : it->second;
}

void AhpCabinet::RefuseWrites(uint16_t reg) {
  std::lock_guard<std::mutex> lock(mutex_);
  refused_.insert(reg);
}

void AhpCabinet::RefuseValue(uint16_t reg, uint16_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Looked up for single writes (function 6) only; RefuseWrites covers block writes as well.
  refused_values_.insert({reg, value});
}

void AhpCabinet::LoadDefault(int contactors) {
  Set(1, 0x2345);  // power point 0x00012345
  Set(2, 0x0001);
  Set(3, 7);
  Set(4, 0x130C);  // 2019-12
  Set(5, 0x0F0B);  // 15th, 11 h
  Set(6, 0x1E2D);  // 30 min 45 s
  Set(7, 12);
  for (uint16_t r : {8, 9, 10}) Set(r, static_cast<uint16_t>(r - 7));
  const uint16_t iccid[5] = {8970, 1990, 1234, 5678, 901};
  for (uint16_t k = 0; k < 5; ++k) Set(static_cast<uint16_t>(11 + k), iccid[k]);
  Set(16, 2);
  Set(22, 7);
  Set(23, 1);
  Set(24, 18);
  Set(31, 1);
  Set(32, 3);
  Set(34, 1);
  Set(41, 1);
  Set(42, 3);
  Set(43, 2);
  SetFloat(50, 229.87f);
  SetFloat(88, 50.0f);
  Set(92, static_cast<uint16_t>(contactors));
  Set(93, 4);
  Set(8108, 0x0005);
  Set(8109, 0x8000);
  Set(9001, 1);
  Set(9003, 0x0015);
  Set(9004, 1);
  Set(9005, 0x140B);  // 2020-11
  Set(9006, 0x0A07);  // 10th, 7 h
  Set(9007, 0x0500);
  Set(9008, 3);
  Set(9009, 1);
  Set(9010, 0);
  // The values vary with k so that neighbours can be told apart: contactor 2 starts at 200 and
  // gets 3 in 201, 3 in 203 and 0 in 204. Register 92 keeps the count as given, while the blocks
  // stop at 32.
  for (int k = 1; k <= contactors && k <= 32; ++k) {
    const uint16_t b = static_cast<uint16_t>(100 * k);
    Set(b, static_cast<uint16_t>(k));
    Set(b + 1, static_cast<uint16_t>(1 + k % 3));
    Set(b + 2, 2);
    Set(b + 3, static_cast<uint16_t>(1 + k % 4));
    Set(b + 4, static_cast<uint16_t>(k % 2));
    Set(b + 5, 5);
    Set(b + 6, 1);
    Set(b + 7, 0);
    Set(b + 8, 2);
  }
}

std::vector<AhpCabinet::Request> AhpCabinet::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void AhpCabinet::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

// The answer frame to one whole MBAP request frame; empty: none.
std::vector<uint8_t> AhpCabinet::Answer(const std::vector<uint8_t>& frame) {
  // Eight bytes are the seven of the header and the function code. A frame for another slave gets
  // no answer and is not recorded.
  if (frame.size() < 8 || frame[6] != slave) return {};
  const uint8_t fn = frame[7];
  std::vector<uint8_t> pdu;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // For function 6 the count field holds the value to write.
    Request request{frame[6], fn, frame.size() >= 10 ? Be(frame, 8) : uint16_t{0},
                    frame.size() >= 12 ? Be(frame, 10) : uint16_t{0}, {}};
    const auto exception = [&](uint8_t code) { pdu = {static_cast<uint8_t>(fn | 0x80), code}; };
    if (fn == 3 && frame.size() == 12) {
      const uint32_t start = request.address, count = request.count;
      bool held = count >= 1 && count <= 125;
      // The sum is kept in 32 bits, so a range running past 65535 does not wrap round to low
      // registers. One register that is not held refuses the whole read: 93 with a count of 2
      // touches 94 and gets exception 2.
      for (uint32_t r = start; held && r < start + count; ++r) held = Held(r);
      if (!held) {
        exception(2);
      } else {
        pdu = {fn, static_cast<uint8_t>(2 * count)};
        for (uint32_t r = start; r < start + count; ++r) {
          const uint16_t v = registers_.count(static_cast<uint16_t>(r)) ? registers_[static_cast<uint16_t>(r)] : 0;
          pdu.push_back(static_cast<uint8_t>(v >> 8));
          pdu.push_back(static_cast<uint8_t>(v));
        }
      }
    } else if (fn == 6 && frame.size() == 12) {
      if (!Held(request.address) || refused_.count(request.address) ||
          refused_values_.count({request.address, request.count})) {
        exception(4);
      } else {
        registers_[request.address] = request.count;
        pdu.assign(frame.begin() + 7, frame.end());
      }
    } else if (fn == 16 && frame.size() >= 13) {
      const uint16_t count = request.count;
      bool ok = count >= 1 && count <= 123 && frame[12] == 2 * count && frame.size() == 13u + 2u * count;
      // The whole block is checked before anything is stored, so a refused block write changes no
      // register.
      for (uint32_t r = request.address; ok && r < uint32_t{request.address} + count; ++r)
        ok = Held(r) && !refused_.count(static_cast<uint16_t>(r));
      if (!ok) {
        exception(4);
      } else {
        for (uint16_t k = 0; k < count; ++k) {
          const uint16_t v = Be(frame, 13 + 2u * k);
          request.values.push_back(v);
          registers_[static_cast<uint16_t>(request.address + k)] = v;
        }
        pdu = {fn, frame[8], frame[9], 0, static_cast<uint8_t>(count)};
      }
    } else {
      exception(1);
    }
    PlayEchoFault(echo_fault.load(), pdu, write_before_);
    // Refused requests are recorded too, as are those a fault leaves unanswered.
    requests_.push_back(std::move(request));
  }
  const Fault f = fault.load();
  // The request has already taken effect, so a write that gets no answer has still changed its
  // registers.
  if (f == Fault::kSilent) return {};
  if (f == Fault::kGarbled) pdu[0] ^= 0x40;
  // The length field counts the slave address and the PDU: a read of one register has a PDU of 4
  // bytes, so the field is 5. It is set before the faults that cut or extend the reply, so it then
  // disagrees with the bytes sent.
  std::vector<uint8_t> reply{frame[0], frame[1], 0, 0, static_cast<uint8_t>((pdu.size() + 1) >> 8),
                             static_cast<uint8_t>(pdu.size() + 1),
                             static_cast<uint8_t>(f == Fault::kWrongAddress ? slave + 1 : slave)};
  // Modbus TCP frames carry no checksum, so this fault spoils the protocol identifier, which
  // should be 0.
  if (f == Fault::kWrongChecksum) reply[2] = 0x5A;
  reply.insert(reply.end(), pdu.begin(), pdu.end());
  // Nine bytes are the header and two bytes of the PDU. An exception answer is exactly that long
  // and goes out whole.
  if (f == Fault::kShort && reply.size() > 9) reply.resize(9);
  if (f == Fault::kExtraBytes) reply.insert(reply.end(), {0, 0});
  // The lock is already released, so the registers stay usable during the wait.
  if (f == Fault::kLate) std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
  return reply;
}

std::vector<uint8_t> AhpCabinet::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  while (pending_.size() >= 7) {
    const size_t length = Be(pending_, 4);
    // With no start mark to search for, a bad header drops everything collected. The length covers
    // at least the slave address and the function code.
    if (length < 2 || length > 260 || pending_[2] != 0 || pending_[3] != 0) {
      pending_.clear();
      break;
    }
    // An incomplete frame stays in pending_ until a later chunk completes it.
    if (pending_.size() < 6 + length) break;
    std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<long>(6 + length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(6 + length));
    const std::vector<uint8_t> reply = Answer(frame);
    out.insert(out.end(), reply.begin(), reply.end());
  }
  return out;
}

bool AhpCabinet::ListenTcp(uint16_t port) {
  // Take keeps the partial frame between chunks.
  return tcp_.Listen(port, [this](int fd, std::vector<uint8_t>& pending) {
    const std::vector<uint8_t> reply = Take(pending);
    // Take has copied these bytes into pending_, so leaving them here would feed them in twice.
    pending.clear();
    return reply.empty() || SimWriteAll(fd, reply);
  });
}

void AhpCabinet::StopTcp() { tcp_.Stop(); }

}  // namespace sim
