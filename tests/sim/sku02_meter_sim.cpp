/*
 * Plays a heat meter on an echoing line: bytes go into Take, and the echo with any answers comes
 * out. Take cuts its input into 34-byte requests, echoes each, and compares the check bytes with
 * ones it computes itself. For a request with the right number it lays out a frame, fills in the
 * values and seals it. Faults in the content go in before the sealing, so the check bytes fit
 * them; the others spoil the sealed frame.
 */
#include "sim/sku02_meter_sim.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

void Sku02SimPut32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void Sku02SimPutFloat(std::vector<uint8_t>& f, size_t at, float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  Sku02SimPut32(f, at, bits);
}

// X, (S + 2X) xor 0xFF and S + 2X over bytes 0..n-1 into n..n+2.
void Sku02SimSeal(std::vector<uint8_t>& f, size_t n) {
  uint8_t x = 0, s = 0;
  for (size_t i = 0; i < n; ++i) {
    x ^= f[i];
    s = static_cast<uint8_t>(s + f[i]);
  }
  // The sum wraps at 8 bits. For the two bytes 0x68 and 0x10, x and s are both 0x78, so m is 0x78
  // + 0xF0 = 0x168, kept as 0x68, and the three bytes written are 78 97 68.
  const uint8_t m = static_cast<uint8_t>(s + 2 * x);
  f[n] = x;
  f[n + 1] = static_cast<uint8_t>(m ^ 0xFF);
  f[n + 2] = m;
}

// Gives a zeroed frame with its fixed bytes set; for length 114 bytes 1 and 2 are 00 72. The
// caller fills in the values first and then seals length - 4 bytes, since any later change would
// no longer match the check bytes.
std::vector<uint8_t> Sku02SimFrame(size_t length, uint32_t kind) {
  std::vector<uint8_t> f(length, 0);
  f[0] = 0x68;
  f[1] = static_cast<uint8_t>(length >> 8);
  f[2] = static_cast<uint8_t>(length);
  f[3] = 0x68;
  Sku02SimPut32(f, 13, kind);
  f[length - 1] = 0x16;
  return f;
}

}  // namespace

std::vector<uint8_t> Sku02Meter::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  // A request may arrive in pieces or several at once: of 50 bytes, 34 are served and 16 wait for
  // the next call. An incomplete request is not echoed yet.
  while (pending_.size() >= 34) {
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + 34);
    pending_.erase(pending_.begin(), pending_.begin() + 34);
    out.insert(out.end(), request.begin(), request.end());  // the line's echo
    std::vector<uint8_t> sealed = request;
    Sku02SimSeal(sealed, 30);
    // The echo is already in out, so a request refused here or for its number still gets that
    // much.
    if (request[0] != 0x68 || request[3] != 0x68 || request[33] != 0x16 ||
        !std::equal(sealed.begin() + 30, sealed.begin() + 33, request.begin() + 30))
      continue;
    const uint32_t to = static_cast<uint32_t>(request[21]) << 24 | request[22] << 16 | request[23] << 8 | request[24];
    if (to != number) continue;
    ++requests;
    std::vector<uint8_t> answer;
    // A negative fault_count is never counted down and so never runs out; a count of 2 reaches 0
    // after two requests.
    const bool faulty = fault != Fault::kNone && fault_count != 0;
    if (faulty && fault_count > 0) --fault_count;
    const bool garble = faulty && fault == Fault::kGarbled;
    if (request[29] == 32) {
      answer = Sku02SimFrame(114, garble ? 81 : 80);
      Sku02SimPutFloat(answer, 6, version);
      std::copy(settings.begin(), settings.end(), answer.begin() + 17);
      Sku02SimPut32(answer, 21, faulty && fault == Fault::kWrongAddress ? number + 1 : number);
      for (size_t k = 0; k < 7; ++k) Sku02SimPut32(answer, 30 + 4 * k, totals[k]);
      for (size_t k = 0; k < 12; ++k) Sku02SimPutFloat(answer, 58 + 4 * k, floats[k]);
      answer[106] = status;
      Sku02SimSeal(answer, 110);
    } else if (request[29] == 40) {
      answer = Sku02SimFrame(42, garble ? 9 : 8);
      answer[30] = static_cast<uint8_t>(year >> 8);
      answer[31] = static_cast<uint8_t>(year);
      std::copy(clock.begin(), clock.end(), answer.begin() + 32);
      Sku02SimSeal(answer, 38);
    } else {
      continue;
    }
    // These act on the finished frame. The byte before the closing 0x16 is the last check byte,
    // and the short answer loses the 0x16 itself. Silence clears only the answer, so the echo
    // stays; the late sleep delays everything this call returns.
    if (faulty) {
      switch (fault) {
        case Fault::kSilent: answer.clear(); break;
        case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); break;
        case Fault::kWrongChecksum: answer[answer.size() - 2] ^= 0x11; break;
        case Fault::kShort: answer.pop_back(); break;
        default: break;
      }
    }
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
