/*
 * Plays a meter that gives read and write access to a RAM and an EPROM image over byte-stuffed
 * frames. Take finds a frame, undoes the escapes and passes the record to Serve, which checks it,
 * runs the operation on the arrays the constructor filled and builds the escaped reply. The
 * meter's own address and password are RAM bytes 40 and 41, so a write there changes which later
 * requests are accepted.
 */
#include "sim/ce6827_uspd_sim.h"

#include <algorithm>

namespace sim {

namespace {

bool Ce6827SimEscaped(uint8_t b) { return b == 0x02 || b == 0x03 || b == 0x16; }

}  // namespace

Ce6827UspdMeter::Ce6827UspdMeter() {
  ram[11] = 0x40 | 2 << 1;  // two tariffs, resolution 0.01, daylight saving on
  ram[40] = 1;              // address
  ram[41] = 0;              // password
  // 12:34:56, 15.03.2024 (a Friday).
  ram[32] = 56;
  // Time is kept in half hours: 12:34 is 12 * 2 + 1 = 25 half hours and 4 minutes. Byte 36 holds
  // the weekday in its top three bits and the month below.
  ram[33] = 4;
  ram[34] = 12 * 2 + 1;
  ram[35] = 15;
  ram[36] = 5 * 32 + 3;
  ram[37] = 24;
  ram[52] = 80;  // 168 kW
  ram[53] = 2;
  ram[57] = 256 - 10;
  ram[58] = 256 - 4;
  const uint8_t energies[3][4] = {{12, 34, 5, 0}, {1, 0, 1, 0}, {0, 0, 0, 0}};
  for (int t = 0; t < 3; ++t) std::copy(energies[t], energies[t] + 4, ram.begin() + 64 + 4 * t);
  const uint8_t serial[4] = {0x78, 0x56, 0x34, 0x12};
  std::copy(serial, serial + 4, eprom.begin() + 44);
  const uint8_t subscriber[4] = {0x01, 0x00, 0x00, 0x00};
  std::copy(subscriber, subscriber + 4, eprom.begin() + 92);
  eprom[140] = 0;
  eprom[141] = 3;
  eprom[604] = ram[11];
  eprom[605] = ram[40];
  eprom[606] = ram[41];
  eprom[612] = 100;  // 2 kW
  for (int m = 1; m <= 12; ++m) eprom[static_cast<size_t>(752 + 16 * m)] = static_cast<uint8_t>(m);
  // The event log: the oldest record is 2; record 2 a write of the EPROM on
  // 01.02 at 10:45, the others erased.
  ram[43] = 2 * 8;
  const uint8_t event[5] = {1, 15, 10 * 2 + 1, 1, 2};
  std::copy(event, event + 5, eprom.begin() + 640 + 16);
  // Every month's schedules start at 00:00 on T1 (a zero byte).
}

// Starts at 0, works from the top bit and has no final inversion, so running it over a record with
// its own CRC gives 0, which Serve tests for.
uint8_t Ce6827UspdMeter::Crc8(const uint8_t* bytes, size_t n) {
  uint8_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? static_cast<uint8_t>(crc << 1 ^ 0xB5) : static_cast<uint8_t>(crc << 1);
  }
  return crc;
}

std::vector<uint8_t> Ce6827UspdMeter::Take(std::string& pending) {
  std::vector<uint8_t> out;
  for (;;) {
    // The frame starts at 02 02 (the leading zeros are dropped).
    const size_t start = pending.find("\x02\x02");
    if (start == std::string::npos) {
      // The last byte is kept because it may be the first 02 of a start pair split between two
      // reads.
      if (pending.size() > 1) pending.erase(0, pending.size() - 1);
      return out;
    }
    std::vector<uint8_t> record;
    size_t i = start + 2;
    bool closed = false;
    for (; i < pending.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(pending[i]);
      if (b == 0x16) {
        // An escape at the very end waits for its partner; otherwise the next byte is data even if
        // it is 03.
        if (i + 1 >= pending.size()) break;
        record.push_back(static_cast<uint8_t>(pending[++i]));
      } else if (b == 0x03) {
        closed = true;
        break;
      } else {
        record.push_back(b);
      }
    }
    if (!closed) {
      // The unfinished frame stays from its start pair on and is decoded again from there at the
      // next call.
      pending.erase(0, start);
      return out;
    }
    pending.erase(0, i + 1);
    const std::vector<uint8_t> answer = Serve(record);
    out.insert(out.end(), answer.begin(), answer.end());
  }
}

std::vector<uint8_t> Ce6827UspdMeter::Serve(const std::vector<uint8_t>& record) {
  if (record.size() < 9 || Crc8(record.data(), record.size()) != 0) return {};
  // The low three bits give the header size: 2 means (2 + 2) * 2 = 8 bytes. Less than 8 is
  // refused, as bytes 6 and 7 are read below.
  const size_t header = static_cast<size_t>(((record[1] & 7) + 2) * 2);
  if (header < 8 || header + record[0] + 1 != record.size()) return {};
  const std::vector<uint8_t> payload(record.begin() + static_cast<std::ptrdiff_t>(header), record.end() - 1);
  // Noted before the address check, so well-formed frames for other meters are listed too.
  heard.push_back({record[6], payload});
  if (record[6] != ram[40] || payload.size() < 3 || (payload[0] & 0x80) == 0) return {};
  const bool spoil = fault != Fault::kNone && fault_count != 0;
  if (spoil && fault_count > 0) --fault_count;
  if (spoil && fault == Fault::kSilent) return {};

  // 0 and 1 read and write RAM, 2 and 3 the EPROM. Payload C0 8C 02 is operation 2 at address 140
  // for 2 bytes, and with the initial contents returns 0 and 3.
  const int op = (payload[0] >> 5) & 3;
  const size_t address = static_cast<size_t>((payload[0] & 0x1F) << 8 | payload[1]);
  const size_t count = payload[2];
  std::vector<uint8_t> data{static_cast<uint8_t>(op * 32), 0};
  uint8_t* memory = op < 2 ? ram.data() : eprom.data();
  const size_t size = op < 2 ? ram.size() : eprom.size();
  if (record[7] != ram[41]) {
    data[1] = 1;
  } else if (count > 16 || address + count > size || (op % 2 == 1 && payload.size() != 3 + count)) {
    data[1] = 3;
  } else if (op % 2 == 0) {
    data.insert(data.end(), memory + address, memory + address + count);
  } else {
    std::copy(payload.begin() + 3, payload.end(), memory + address);
  }
  // Changed before the CRC is made, so the reply passes its check but names the wrong operation.
  if (spoil && fault == Fault::kGarbled) data[0] = static_cast<uint8_t>(data[0] ^ 0x20);

  // The upper five bits of byte 1 are kept and the size code is set to 2, since the reply header
  // is always 8 bytes long.
  std::vector<uint8_t> reply{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(record[1] / 8 * 8 + 2),
                             record[2], record[3], record[4], record[5], record[6], record[7]};
  reply.insert(reply.end(), data.begin(), data.end());
  uint8_t crc = Crc8(reply.data(), reply.size());
  if (spoil && fault == Fault::kWrongChecksum) crc = static_cast<uint8_t>(~crc);
  reply.push_back(crc);
  std::vector<uint8_t> frame{0x02, 0x02};
  for (const uint8_t b : reply) {
    // Escaping comes after the CRC, which covers the plain bytes; a data byte 03 travels as 16 03.
    if (Ce6827SimEscaped(b)) frame.push_back(0x16);
    frame.push_back(b);
  }
  if (!(spoil && fault == Fault::kShort)) frame.push_back(0x03);
  return frame;
}

}  // namespace sim
