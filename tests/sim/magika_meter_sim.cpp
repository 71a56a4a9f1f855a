#include "sim/magika_meter_sim.h"

#include <unistd.h>

#include <cstring>

namespace sim {

void MagikaMeter::PutFloat(std::vector<uint8_t>& at, size_t offset, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // Exponent byte, then the sign with the fraction's top seven bits.
  const uint8_t exponent = static_cast<uint8_t>(bits >> 23);
  at[offset] = exponent;
  at[offset + 1] = static_cast<uint8_t>(((bits >> 24) & 0x80) | ((bits >> 16) & 0x7F));
  at[offset + 2] = static_cast<uint8_t>(bits >> 8);
  at[offset + 3] = static_cast<uint8_t>(bits);
}

void MagikaMeter::PutInt24(std::vector<uint8_t>& at, size_t offset, int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value) & 0xFFFFFF;
  at[offset] = static_cast<uint8_t>(u >> 16);
  at[offset + 1] = static_cast<uint8_t>(u >> 8);
  at[offset + 2] = static_cast<uint8_t>(u);
}

std::vector<uint8_t> MagikaMeter::Current() const {
  std::vector<uint8_t> a(78, 0);
  a[0] = 1;
  const float tick = 1.0f / 3600000.0f / 0.9765625f;  // one unit per hour after scaling
  PutFloat(a, 2, 10 * tick);
  PutFloat(a, 6, 5 * tick);
  PutFloat(a, 10, 2.5f * tick);
  PutFloat(a, 14, 1.5f * tick);
  PutFloat(a, 18, 0.75f * tick);
  PutFloat(a, 22, 2.0f);
  PutFloat(a, 26, 70.5f);
  PutFloat(a, 30, 45.25f);
  PutFloat(a, 34, 5.0f);
  PutFloat(a, 38, 55.0f);
  PutFloat(a, 42, 6.0f);
  PutFloat(a, 46, 4.0f);
  PutFloat(a, 70, 0.125f * tick);
  return a;
}

std::vector<uint8_t> MagikaMeter::Integrators() const {
  std::vector<uint8_t> a(68, 0);
  a[0] = 1;
  const uint8_t clock[7] = {0x56, 0x34, 0x12, 0x00, 0x13, 0x12, 0x26};  // s m h - d M y
  std::memcpy(a.data() + 2, clock, 7);
  PutFloat(a, 10, 0.5f);
  PutInt24(a, 38, 1234);
  PutFloat(a, 14, 0.25f);
  PutInt24(a, 41, -2);
  PutInt24(a, 59, 600);
  PutInt24(a, 62, 120);
  PutInt24(a, 65, 6000);
  PutFloat(a, 26, 0.5f);
  PutInt24(a, 50, 77);
  PutFloat(a, 30, 0.25f);
  PutInt24(a, 53, 11);
  return a;
}

std::vector<uint8_t> MagikaMeter::Record(int n) const {
  const bool seria_e = (flags & 0x80) != 0;
  std::vector<uint8_t> r(seria_e ? 151 : 121, 0);
  r[0] = static_cast<uint8_t>(0x10 + n);  // day (BCD)
  r[1] = 0x12;
  r[3] = 0x26;
  r[4] = 0x00;
  r[5] = 120;  // 2 h of normal operation
  r[20] = 0x05;
  r[21] = 0x20;
  PutFloat(r, seria_e ? 29 : 22, 1.5f);
  if (seria_e) {
    r[22] = 0x80;
    PutFloat(r, 33, 0.5f);
    PutFloat(r, 65, 40.0f);
  }
  return r;
}

std::vector<uint8_t> MagikaMeter::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  for (;;) {
    if (pending_.empty()) break;
    const uint8_t first = pending_[0];
    if (first == 0x80) {
      handshake_seen = true;
      out.push_back(fault == Fault::kGarbled ? 0xDE : 0xDD);
      pending_.erase(pending_.begin());
      continue;
    }
    if (first == 0x4D) {
      if (pending_.size() < 3) break;
      if (pending_[1] == 0x47 && pending_[2] == 0x08) {
        ident_seen = true;
        ident_answered_ = true;
        out.push_back(0x4D);
        out.push_back(0x47);
        out.insert(out.end(), serial.begin(), serial.end());
      }
      pending_.erase(pending_.begin(), pending_.begin() + 3);
      continue;
    }
    if (first == 0x01) {
      ++acks;
      if (ident_answered_) {
        ack_seen = true;
        ident_answered_ = false;
      }
      pending_.erase(pending_.begin());
      if (next_record_ >= 0) {
        if (next_record_ < records) {
          const std::vector<uint8_t> r = Record(next_record_++);
          out.push_back(static_cast<uint8_t>(r.size()));
          out.insert(out.end(), r.begin(), r.end());
        } else {
          out.push_back(0);
          next_record_ = -1;
        }
      }
      continue;
    }
    if (first != 0x12) {
      pending_.erase(pending_.begin());
      continue;
    }
    if (pending_.size() < 2) break;
    const uint8_t command = pending_[1];
    const size_t length = command == 0x80 ? 10 : 2;
    if (pending_.size() < length) break;
    std::vector<uint8_t> data(pending_.begin() + 2, pending_.begin() + static_cast<std::ptrdiff_t>(length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    std::vector<uint8_t> answer;
    switch (command) {
      case 0x80:
        link_open = std::string(data.begin(), data.end()) == serial;
        answer.push_back(link_open ? 1 : 2);
        break;
      case 0x81: link_open = false; break;
      case 0x10:
      case 0x11: {
        const uint32_t v = command == 0x10 ? configuration : flags;
        answer = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v)};
        break;
      }
      case 6: answer = Current(); break;
      case 8: answer = Integrators(); break;
      case 5:
        if (archive_empty || records == 0) {
          answer.push_back(4);
        } else {
          answer.push_back(1);
          const std::vector<uint8_t> r = Record(0);
          answer.push_back(first_length ? first_length : static_cast<uint8_t>(r.size()));
          answer.insert(answer.end(), r.begin(), r.end());
          next_record_ = first_length ? -1 : 1;
        }
        break;
      default: break;
    }
    if (fault == Fault::kShort && !answer.empty()) answer.pop_back();
    out.insert(out.end(), answer.begin(), answer.end());
  }
  if (fault == Fault::kSilent) return {};
  if (fault == Fault::kLate && !out.empty()) ::usleep(static_cast<useconds_t>(late_ms) * 1000);
  return out;
}

}  // namespace sim
