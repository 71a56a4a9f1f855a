/*
 * Simulates a meter with a byte-driven serial protocol and a gateway that serves 16-bit cells
 * through framed, CRC-checked requests. Each Take appends the incoming chunk to a pending buffer,
 * consumes whatever complete requests it holds and returns their joined answers, so a request may
 * arrive split over several calls. Archive reading is stateful in both: a start command sets the
 * record position, and later acknowledgements or control writes advance it. Configured faults
 * alter the answers, while the requests still take effect on the state.
 */
#include "sim/magika_meter_sim.h"

#include <unistd.h>

#include <cstring>

namespace sim {

// Writes four bytes with the whole exponent in the first one, unlike the IEEE order, where the
// sign comes first. For example, 70.5 is 0x428D0000 in IEEE form and is stored as 85 0D 00 00. The
// caller provides room for all four bytes.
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

// Stores the low 24 bits, high byte first, in two's complement: -2 becomes FF FF FE.
void MagikaMeter::PutInt24(std::vector<uint8_t>& at, size_t offset, int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value) & 0xFFFFFF;
  at[offset] = static_cast<uint8_t>(u >> 16);
  at[offset + 1] = static_cast<uint8_t>(u >> 8);
  at[offset + 2] = static_cast<uint8_t>(u);
}

std::vector<uint8_t> MagikaMeter::Current() const {
  std::vector<uint8_t> a(78, 0);
  a[0] = 1;
  // The two divisors multiply to 3515625, so a value of 10 * tick travels as 10 / 3515625 and
  // gives 10 again once a reader multiplies both back.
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
  // Floats lie 4 bytes apart from offset 10 and 24-bit integers 3 apart from 38, so entry k has
  // its parts at 10 + 4k and 38 + 3k: entry 4 uses 26 and 50.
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

// Builds archive record n, whose length and layout depend on bit 0x80 of the flags: 151 bytes with
// it, 121 without. Both lengths fit the single length byte sent ahead of a record. The day remains
// valid BCD for n from 0 to 9.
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
  // The longer layout uses byte 22 for another value, so this float moves to 29.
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
      // An incomplete request stays in the buffer until a later chunk completes it.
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
      // Only the first acknowledgement after an identification answer sets ack_seen; acks counts
      // each one.
      if (ident_answered_) {
        ack_seen = true;
        ident_answered_ = false;
      }
      pending_.erase(pending_.begin());
      // During an archive transfer an acknowledgement asks for the next record. With 2 records,
      // command 5 sends the first, one acknowledgement brings the second, the next brings a zero
      // length that ends the transfer, and further ones get nothing.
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
    // Unknown leading bytes are dropped one at a time until a known start byte turns up.
    if (first != 0x12) {
      pending_.erase(pending_.begin());
      continue;
    }
    if (pending_.size() < 2) break;
    const uint8_t command = pending_[1];
    // Opening the link carries 8 serial characters after the two command bytes; the other commands
    // have no data.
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
          // A nonzero first_length replaces the announced length only. The record itself goes out
          // whole, and the transfer then ends without waiting for acknowledgements.
          answer.push_back(first_length ? first_length : static_cast<uint8_t>(r.size()));
          answer.insert(answer.end(), r.begin(), r.end());
          next_record_ = first_length ? -1 : 1;
        }
        break;
      default: break;
    }
    // Cuts only answers to 0x12 commands; handshake, identification and records sent on
    // acknowledgement are already in the output.
    if (fault == Fault::kShort && !answer.empty()) answer.pop_back();
    out.insert(out.end(), answer.begin(), answer.end());
  }
  // Checked after the loop, so a silent meter still records what it heard and changes its state.
  if (fault == Fault::kSilent) return {};
  if (fault == Fault::kLate && !out.empty()) ::usleep(static_cast<useconds_t>(late_ms) * 1000);
  return out;
}

MagikaGateway::MagikaGateway() : cells(1300, 0) {
  PutText(0, "87654321");
  cells[4] = 0x0105;
  cells[5] = 0x0108;  // Config2: bit 3
  cells[6] = 0;
  cells[7] = 0x0080;  // Config3: series E
  cells[15] = 0x2612;  // year 26, month 12
  cells[16] = 0x1309;  // day 13, hour 09
  cells[17] = 0x3005;  // minute 30, second 05
  PutFloat(18, 3.5f);
  PutFloat(20, 2.25f);
  cells[50] = 0x4A05;
  // A float fills two cells, hence the step of 2: seven of them from 100 occupy 100 to 113.
  for (int k = 0; k < 7; ++k) {
    PutFloat(static_cast<uint16_t>(100 + 2 * k), 10.0f + k);
    PutFloat(static_cast<uint16_t>(120 + 2 * k), 20.0f + k);
    PutFloat(static_cast<uint16_t>(140 + 2 * k), 70.5f - k);
    PutFloat(static_cast<uint16_t>(170 + 2 * k), 6.0f);
    PutFloat(static_cast<uint16_t>(400 + 2 * k), 1000.0f + k);
  }
  for (int k = 0; k < 3; ++k) {
    PutFloat(static_cast<uint16_t>(160 + 2 * k), 0.5f + k);
    PutFloat(static_cast<uint16_t>(420 + 2 * k), 300.0f + k);
    PutFloat(static_cast<uint16_t>(432 + 2 * k), 100.0f + k);
  }
  PutFloat(430, 123.5f);
  PutFloat(640, 50.0f);  // D1 only; D2.. stay 0
  PutFloat(600, 30.0f);
  // Two records of the default template: 3+4+4+2+1+3+1 = 18 bytes.
  for (uint8_t day : {0x11, 0x12}) {
    // Floats inside a record are in plain IEEE order, high byte first: 41 20 00 00 is 10.0 and 42
    // 8C 00 00 is 70.0.
    std::vector<uint8_t> r = {day, 0x12, 0x26, 0x41, 0x20, 0x00, 0x00, 0x42, 0x8C, 0x00, 0x00,
                              0x5A, 0x00, 0x05, 0x10, 0x0E, 0x00, 0x23};
    records.push_back(r);
  }
}

// Computes the Modbus CRC-16, bit-reflected with a start value of 0xFFFF. Frames carry its low
// byte first.
uint16_t MagikaGateway::Crc(const uint8_t* bytes, size_t length) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// Puts the high half in the first cell: 3.5 is 0x40600000, so the cells get 0x4060 and 0x0000.
void MagikaGateway::PutFloat(uint16_t cell, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  cells[cell] = static_cast<uint16_t>(bits >> 16);
  cells[cell + 1u] = static_cast<uint16_t>(bits);
}

// Packs two characters per cell, the first in the high byte, so "87" becomes 0x3837. An odd last
// character gets a zero low byte.
void MagikaGateway::PutText(uint16_t cell, const std::string& text) {
  for (size_t i = 0; i < text.size(); i += 2) {
    const uint8_t hi = static_cast<uint8_t>(text[i]);
    const uint8_t lo = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
    cells[cell + i / 2] = static_cast<uint16_t>((hi << 8) | lo);
  }
}

// Publishes a block with its byte count in cell 1001 and its data from 1002 on, two bytes per
// cell. An 18-byte record fills 1002 to 1010. An empty block only sets the count to 0 and leaves
// the old data cells, so a reader must go by the count.
void MagikaGateway::LoadBlock(const std::vector<uint8_t>& bytes) {
  if (cells.size() < 1002 + bytes.size() / 2 + 1) cells.resize(1002 + bytes.size() / 2 + 1, 0);
  cells[1001] = static_cast<uint16_t>(bytes.size());
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const uint8_t lo = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    cells[1002 + i / 2] = static_cast<uint16_t>((bytes[i] << 8) | lo);
  }
}

std::vector<uint8_t> MagikaGateway::Take(const std::vector<uint8_t>& chunk) {
  pending_.insert(pending_.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> out;
  while (!pending_.empty()) {
    if (pending_[0] != '$') {
      pending_.erase(pending_.begin());
      continue;
    }
    if (pending_.size() < 11) break;
    std::vector<uint8_t> request(pending_.begin(), pending_.begin() + 11);
    pending_.erase(pending_.begin(), pending_.begin() + 11);
    // The CRC covers the 6 bytes from the address to the last data byte. A frame that fails is
    // dropped with all its 11 bytes.
    if (request[1] != '#' || request[2] != 6 || Crc(request.data() + 3, 6) != (request[9] | (request[10] << 8))) {
      ++bad_requests;
      continue;
    }
    const uint8_t function = request[4];
    const uint16_t cell = static_cast<uint16_t>((request[5] << 8) | request[6]);
    const uint16_t word = static_cast<uint16_t>((request[7] << 8) | request[8]);
    requests.push_back({function, cell, word});
    std::vector<uint8_t> answer;
    // The limit of 125 cells keeps the length byte in range: 2 * 125 + 3 is 253. Other counts get
    // no answer.
    if (function == 4 && word >= 1 && word <= 125) {
      answer = {'$', '#', static_cast<uint8_t>(2 * word + 3), request[3], 4, static_cast<uint8_t>(2 * word)};
      for (uint16_t i = 0; i < word; ++i) {
        // The sum is formed in size_t so that a high start cell can't wrap round to cell 0; cells
        // past the end read as zero.
        const size_t at = size_t{cell} + i;
        const uint16_t value = at < cells.size() ? cells[at] : 0;
        answer.push_back(static_cast<uint8_t>(value >> 8));
        answer.push_back(static_cast<uint8_t>(value));
      }
    } else if (function == 6) {
      // Cell 1000 controls the archive: writing 1 rewinds it and loads the template, and each 2
      // loads the next record. After the last record a 2 loads an empty block, which marks the
      // end.
      if (cell == 1000) {
        if (word == 1) {
          next_record_ = 0;
          LoadBlock(std::vector<uint8_t>(archive_template.begin(), archive_template.end()));
        } else if (word == 2) {
          LoadBlock(next_record_ < records.size() ? records[next_record_++] : std::vector<uint8_t>());
        }
        cells[1000] = word;
      } else if (cell < cells.size()) {
        cells[cell] = word;
      }
      answer = request;
    } else {
      continue;
    }
    const uint16_t crc = Crc(answer.data() + 3, answer.size() - 3 - (function == 6 ? 2 : 0));
    // The echo of a write already contains the request's CRC, so only a read answer needs one
    // appended.
    if (function == 4) {
      answer.push_back(static_cast<uint8_t>(crc));
      answer.push_back(static_cast<uint8_t>(crc >> 8));
    }
    if (fault_count != 0) {
      switch (fault) {
        case Fault::kShort: answer.pop_back(); break;
        case Fault::kWrongChecksum: answer.back() ^= 0x5A; break;
        case Fault::kWrongAddress: answer[3] ^= 0x02; break;
        case Fault::kGarbled: std::swap(answer[0], answer[1]); break;
        default: break;
      }
      // A negative count never runs out; a positive one drops with each answer made while a fault
      // is set.
      if (fault != Fault::kNone && fault_count > 0) --fault_count;
      if (fault == Fault::kSilent) answer.clear();
    }
    out.insert(out.end(), answer.begin(), answer.end());
  }
  if (fault == Fault::kLate && !out.empty()) ::usleep(static_cast<useconds_t>(late_ms) * 1000);
  return out;
}

}  // namespace sim
