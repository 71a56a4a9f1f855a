/*
 * Plays a Modbus slave over a serial line and TCP from one set of register, coil, input and text
 * tables. Take cuts RTU frames from the bytes that arrive and checks CRC and slave number;
 * AnswerTcp cuts TCP frames by their length field. Both hand the bare request to AnswerPdu, which
 * logs and carries it out under the mutex, and then spoil the answer by the fault set. The tables
 * are the address map: a register, coil or text read before it was set is refused with exception
 * 2.
 */
#include "sim/zib5xx_sim.h"

#include <chrono>
#include <cstring>

#include "platform/codepage.h"

namespace sim {

namespace {

uint16_t ZibSimCrc(const uint8_t* data, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

uint16_t ZibSimBe(const std::vector<uint8_t>& p, size_t at) {
  return static_cast<uint16_t>((p[at] << 8) | p[at + 1]);
}

// Length of the RTU request that starts the bytes (0: not known yet, -1:
// a function the controller does not take).
long ZibSimRtuLength(const std::vector<uint8_t>& b) {
  if (b.size() < 2) return 0;
  switch (b[1]) {
    // Functions 4 and 6 are framed although AnswerPdu refuses them, so they get exception 1
    // instead of emptying the buffer.
    case 1: case 2: case 3: case 4: case 5: case 6: return 8;
    // Seven bytes up to and including the data length, then the data and two CRC bytes: two
    // registers make 13.
    case 16: return b.size() < 7 ? 0 : 9 + b[6];
    case 20: return b.size() < 3 ? 0 : 5 + b[2];
    case 0x68: return 5;
    default: return -1;
  }
}

}  // namespace

Zib5xxController::Zib5xxController() = default;

// The server's handler uses this object, so it is stopped before the members go.
Zib5xxController::~Zib5xxController() { StopTcp(); }

// The first byte of each pair is the register's high half, the one sent first; an odd last byte is
// paired with 0. {13, 6, 0xEA} gives 0x0D06 and 0xEA00.
void Zib5xxController::SetBytes(uint16_t reg, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t k = 0; k < bytes.size(); k += 2) {
    const uint8_t hi = bytes[k], lo = k + 1 < bytes.size() ? bytes[k + 1] : 0;
    registers_[static_cast<uint16_t>(reg + k / 2)] = static_cast<uint16_t>((hi << 8) | lo);
  }
}

// Numbers go low byte first, so 0x1234 is held as register value 0x3412 and travels as 34 12.
void Zib5xxController::SetU16(uint16_t reg, uint16_t value) {
  SetBytes(reg, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

void Zib5xxController::SetU32(uint16_t reg, uint32_t value) {
  SetBytes(reg, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                 static_cast<uint8_t>(value >> 24)});
}

// 65.25 has the bits 0x42828000 and fills two registers with 0x0080 and 0x8242.
void Zib5xxController::SetFloat(uint16_t reg, float value) {
  uint32_t raw = 0;
  std::memcpy(&raw, &value, 4);
  SetU32(reg, raw);
}

void Zib5xxController::RemoveRegisters(uint16_t first, uint16_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (uint32_t r = first; r < static_cast<uint32_t>(first) + count; ++r) registers_.erase(static_cast<uint16_t>(r));
}

void Zib5xxController::SetText(uint16_t file, uint16_t record, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_[{file, record}] = cp::Utf8ToCp1251(text);
}

void Zib5xxController::SetIdentity(const std::string& name, const std::string& comment) {
  std::vector<uint8_t> id(72, 0);
  id[0] = 2;  // version 2.5
  id[1] = 5;
  id[2] = 12;  // serial 12-34-5678
  id[3] = 34;
  id[4] = 5678 & 0xFF;
  id[5] = 5678 >> 8;
  id[6] = 0;
  id[7] = slave;
  // The cuts at 15 and 47 bytes leave a zero after each text, at bytes 23 and 71.
  std::memcpy(id.data() + 8, name.data(), std::min<size_t>(name.size(), 15));
  std::memcpy(id.data() + 24, comment.data(), std::min<size_t>(comment.size(), 47));
  SetBytes(1024, id);
}

void Zib5xxController::LoadRegulator(uint16_t scheme1, uint16_t scheme2) {
  SetIdentity("KUB500", "Teplo");
  // Zeros come first because absent registers are refused for reading and writing; the values set
  // below overwrite some of them.
  for (uint16_t r = 0; r <= 1; ++r) SetU16(r, 0);
  for (uint16_t r = 16; r <= 66; ++r) SetU16(r, 0);
  for (uint16_t r = 256; r <= 287; ++r) SetU16(r, 0);
  SetFloat(16, -12.5f);
  SetFloat(20, 65.25f);
  SetBytes(35, {13, 6, 0xEA, 0x07, 10, 20, 12, 0});  // 13.06.2026 12:20:10
  SetU16(41, scheme1);
  SetU16(42, scheme2);
  for (uint16_t k = 1; k <= 11; ++k) SetText(0, k, "Выход " + std::to_string(k));
  for (uint16_t k = 1; k <= 10; ++k) SetText(1, k, "Вход " + std::to_string(k));
}

void Zib5xxController::SetRecords(const std::vector<std::vector<uint8_t>>& records) {
  SetU16(16384, static_cast<uint16_t>(records.size()));
  for (size_t i = 0; i < records.size(); ++i) {
    std::vector<uint8_t> bytes = records[i];
    bytes.resize(32, 0);
    // Sixteen registers a record: the third starts at 16417. Registers of an earlier, longer list
    // stay set.
    SetBytes(static_cast<uint16_t>(16385 + 16 * i), bytes);
  }
}

bool Zib5xxController::Coil(uint16_t address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = coils_.find(address);
  return it != coils_.end() && it->second;
}

std::vector<uint8_t> Zib5xxController::RegisterBytes(uint16_t reg, uint16_t count) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint8_t> out;
  for (uint32_t r = reg; r < static_cast<uint32_t>(reg) + count; ++r) {
    const auto it = registers_.find(static_cast<uint16_t>(r));
    const uint16_t v = it == registers_.end() ? 0 : it->second;
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

std::vector<Zib5xxController::Request> Zib5xxController::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void Zib5xxController::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

std::vector<uint8_t> Zib5xxController::ExceptionPdu(uint8_t function, uint8_t code) const {
  return {static_cast<uint8_t>(function | 0x80), code};
}

std::vector<uint8_t> Zib5xxController::AnswerPdu(const std::vector<uint8_t>& pdu) {
  if (pdu.empty()) return {};
  const uint8_t fn = pdu[0];
  // Held to the end, and std::mutex is not recursive, so nothing called from here may use the
  // setters or other methods that lock.
  std::lock_guard<std::mutex> lock(mutex_);
  Request request{fn, 0, 0, {}};
  const auto log = [&] { requests_.push_back(request); };
  // A request too short for its function fails this test and the ones below and ends in exception
  // 1, logged with address 0.
  if (fn >= 1 && fn <= 3 && pdu.size() >= 5) {
    request.address = ZibSimBe(pdu, 1);
    request.count = ZibSimBe(pdu, 3);
    log();
    const uint16_t start = request.address, count = request.count;
    // Both limits give 250 data bytes, which the one-byte length can hold.
    if (count == 0 || count > (fn == 3 ? 125 : 2000)) return ExceptionPdu(fn, 3);
    std::vector<uint8_t> out{fn};
    if (fn == 3) {
      out.push_back(static_cast<uint8_t>(2 * count));
      for (uint32_t r = start; r < static_cast<uint32_t>(start) + count; ++r) {
        const auto it = registers_.find(static_cast<uint16_t>(r));
        if (it == registers_.end()) return ExceptionPdu(fn, 2);
        out.push_back(static_cast<uint8_t>(it->second >> 8));
        out.push_back(static_cast<uint8_t>(it->second));
      }
      return out;
    }
    const auto& bits = fn == 1 ? coils_ : inputs_;
    out.push_back(static_cast<uint8_t>((count + 7) / 8));
    out.resize(2 + (count + 7) / 8, 0);
    for (uint16_t i = 0; i < count; ++i) {
      const auto it = bits.find(static_cast<uint16_t>(start + i));
      if (it == bits.end()) return ExceptionPdu(fn, 2);
      // Lowest bit first: with ten coils asked, the tenth is bit 1 of the second data byte.
      if (it->second) out[2 + i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    }
    return out;
  }
  if (fn == 5 && pdu.size() >= 5) {
    request.address = ZibSimBe(pdu, 1);
    request.count = ZibSimBe(pdu, 3);
    log();
    if (request.count != 0xFF00 && request.count != 0) return ExceptionPdu(fn, 3);
    // Creates the coil if it was absent, where a register write needs the register to exist.
    coils_[request.address] = request.count == 0xFF00;
    return std::vector<uint8_t>(pdu.begin(), pdu.begin() + 5);
  }
  if (fn == 16 && pdu.size() >= 6) {
    request.address = ZibSimBe(pdu, 1);
    request.count = ZibSimBe(pdu, 3);
    const size_t bytes = pdu[5];
    if (pdu.size() < 6 + bytes || bytes != 2u * request.count) {
      log();
      return ExceptionPdu(fn, 3);
    }
    request.data.assign(pdu.begin() + 6, pdu.begin() + 6 + static_cast<long>(bytes));
    log();
    // All registers are checked before the first is written, so a refused write changes nothing.
    for (uint16_t k = 0; k < request.count; ++k)
      if (!registers_.count(static_cast<uint16_t>(request.address + k))) return ExceptionPdu(fn, 2);
    for (uint16_t k = 0; k < request.count; ++k)
      registers_[static_cast<uint16_t>(request.address + k)] =
          static_cast<uint16_t>((request.data[2u * k] << 8) | request.data[2u * k + 1]);
    return std::vector<uint8_t>(pdu.begin(), pdu.begin() + 5);
  }
  if (fn == 20 && pdu.size() >= 9) {
    request.address = ZibSimBe(pdu, 3);  // file
    request.count = ZibSimBe(pdu, 5);    // record
    log();
    const uint16_t words = ZibSimBe(pdu, 7);
    if (pdu[2] != 6 || words == 0 || words > 120) return ExceptionPdu(fn, 3);
    const auto it = texts_.find({request.address, request.count});
    if (it == texts_.end()) return ExceptionPdu(fn, 2);
    // A longer text is cut to the words asked for and a shorter one is padded with zeros.
    std::vector<uint8_t> data(2u * words, 0);
    std::memcpy(data.data(), it->second.data(), std::min(it->second.size(), data.size()));
    // The inner length counts the type byte and the data, the outer one the inner length byte as
    // well: eight words give 18 and 17.
    std::vector<uint8_t> out{fn, static_cast<uint8_t>(data.size() + 2), static_cast<uint8_t>(data.size() + 1), 6};
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
  if (fn == 0x68 && pdu.size() >= 2) {
    request.address = pdu[1];
    log();
    if (!user_function) return ExceptionPdu(fn, 1);
    const uint8_t sub = pdu[1];
    if (fbd_lists && (sub == 2 || sub == 3)) {
      const uint32_t n = static_cast<uint32_t>(sub == 2 ? fbd_control.size() : fbd_set.size());
      return {fn, sub, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
              static_cast<uint8_t>(n >> 24)};
    }
    if (fbd_lists && (sub == 4 || sub == 5) && pdu.size() >= 4) {
      const size_t k = pdu[2] | (pdu[3] << 8);
      request.count = static_cast<uint16_t>(k);
      // log stored a copy, so the entry itself is updated; it is still the last, as the mutex has
      // been held since.
      requests_.back().count = request.count;
      const auto& list = sub == 4 ? fbd_control : fbd_set;
      if (k >= list.size()) return ExceptionPdu(fn, 2);
      std::vector<uint8_t> out{fn, sub};
      out.insert(out.end(), list[k].begin(), list[k].end());
      return out;
    }
    if (sub != 3) return ExceptionPdu(fn, 2);
    return {fn, 3, 12, 0, 0, 0};  // twelve set points
  }
  request.address = 0;
  log();
  return ExceptionPdu(fn, 1);
}

std::vector<uint8_t> Zib5xxController::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> answer;
  for (;;) {
    const long length = ZibSimRtuLength(pending_);
    if (length < 0) {
      // Without a known length the next frame's start cannot be found, so everything waiting is
      // dropped.
      pending_.clear();
      break;
    }
    if (length == 0 || pending_.size() < static_cast<size_t>(length)) break;
    std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + length);
    pending_.erase(pending_.begin(), pending_.begin() + length);
    const uint16_t crc = ZibSimCrc(frame.data(), frame.size() - 2);
    // A frame with a bad CRC or another slave number is passed over in silence and not logged; the
    // loop goes on with the bytes behind it.
    if (frame[frame.size() - 2] != (crc & 0xFF) || frame[frame.size() - 1] != (crc >> 8)) continue;
    if (frame[0] != slave) continue;
    std::vector<uint8_t> pdu(frame.begin() + 1, frame.end() - 2);
    std::vector<uint8_t> out_pdu = AnswerPdu(pdu);
    PlayEchoFault(echo_fault.load(), out_pdu, write_before_);
    const Fault f = fault.load();
    // AnswerPdu has run by now, so under the silent fault a write has taken effect and is logged.
    if (out_pdu.empty() || f == Fault::kSilent) continue;
    // This and the wrong address are put in before the CRC is worked out, so the checksum still
    // fits. Function 3 becomes 0x43.
    if (f == Fault::kGarbled) out_pdu[0] ^= 0x40;
    std::vector<uint8_t> reply{f == Fault::kWrongAddress ? static_cast<uint8_t>(slave + 1) : slave};
    reply.insert(reply.end(), out_pdu.begin(), out_pdu.end());
    const uint16_t c = ZibSimCrc(reply.data(), reply.size());
    reply.push_back(static_cast<uint8_t>(c ^ (f == Fault::kWrongChecksum ? 0x5A : 0)));
    reply.push_back(static_cast<uint8_t>(c >> 8));
    if (f == Fault::kShort && reply.size() > 4) reply.resize(reply.size() / 2);
    if (f == Fault::kExtraBytes) reply.insert(reply.end(), {0, 0});
    if (f == Fault::kLate) std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
    answer.insert(answer.end(), reply.begin(), reply.end());
  }
  return answer;
}

bool Zib5xxController::ListenTcp(uint16_t port) {
  return tcp_.Listen(port, [this](int fd, std::vector<uint8_t>& in) { return AnswerTcp(fd, in); });
}

void Zib5xxController::StopTcp() { tcp_.Stop(); }

bool Zib5xxController::AnswerTcp(int fd, std::vector<uint8_t>& in) {
  while (in.size() >= 7) {
    const size_t length = ZibSimBe(in, 4);
    // The length counts the unit byte and the request, so 2 is the least that holds a function;
    // outside the range the frame limits are lost and the buffer is emptied.
    if (length < 2 || length > 260) {
      in.clear();
      break;
    }
    if (in.size() < 6 + length) break;
    std::vector<uint8_t> frame(in.begin(), in.begin() + static_cast<long>(6 + length));
    in.erase(in.begin(), in.begin() + static_cast<long>(6 + length));
    std::vector<uint8_t> pdu(frame.begin() + 7, frame.end());
    std::vector<uint8_t> out_pdu = AnswerPdu(pdu);
    PlayEchoFault(echo_fault.load(), out_pdu, write_before_);
    const Fault f = fault.load();
    if (out_pdu.empty() || f == Fault::kSilent) continue;
    if (f == Fault::kGarbled) out_pdu[0] ^= 0x40;
    // The transaction number and unit byte are the request's own, and the unit is not compared
    // with slave, so each unit number is answered.
    std::vector<uint8_t> reply{frame[0], frame[1], 0, 0, static_cast<uint8_t>((out_pdu.size() + 1) >> 8),
                               static_cast<uint8_t>(out_pdu.size() + 1), frame[6]};
    reply.insert(reply.end(), out_pdu.begin(), out_pdu.end());
    // Leaves the header and two bytes, while the length field still gives the whole answer.
    if (f == Fault::kShort && reply.size() > 9) reply.resize(9);
    if (f == Fault::kExtraBytes) reply.insert(reply.end(), {0, 0});
    if (f == Fault::kLate) std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
    if (!SimWriteAll(fd, reply)) return false;
  }
  return true;
}

}  // namespace sim
