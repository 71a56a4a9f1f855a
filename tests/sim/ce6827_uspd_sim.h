#pragma once
// A USPD data concentrator with one CE6827M1 meter behind it, on the
// concentrator's frames: seven 0x00 bytes (optional), 02 02, the record
// (payload length, frame type * 8 + header half length - 2, header bytes
// 2..7, payload, CRC-8 with polynomial 0xB5 over the record) with the bytes
// 02, 03 and 16 escaped by a 16, and a closing 03. The meter takes the
// memory-access requests (byte 0: 0x80 + operation * 32 + address bits
// 8..12, byte 1: address bits 0..7, byte 2: count, then the data of a
// write) and answers operation * 32, a status byte and the data of a read.
// Written from the concentrator's and the meter's protocol, independent of
// the program's frame code.
//
// The meter answers only frames whose header byte 6 is its address (RAM 40);
// another password (header byte 7 against RAM 41) is refused with status 1.
// Reads and writes beyond its 1 KiB RAM or 2 KiB EPROM, or of more than 16
// bytes, are refused with status 3.
//
// Faults: silent, wrong-checksum (the CRC byte inverted), short (the frame
// without its closing 03), garbled (the answer's operation bits changed).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct Ce6827UspdMeter {
  enum class Fault { kNone, kSilent, kWrongChecksum, kShort, kGarbled };

  Ce6827UspdMeter();

  std::array<uint8_t, 1024> ram{};
  std::array<uint8_t, 2048> eprom{};
  Fault fault = Fault::kNone;
  int fault_count = -1;  // answers left to spoil; -1 for ever

  // Each request heard whole with a right CRC: header byte 6 and the
  // payload.
  struct Heard {
    uint8_t address = 0;
    std::vector<uint8_t> payload;
  };
  std::vector<Heard> heard;

  // Takes the bytes of `pending` up to each closing 03; returns the answers
  // of the whole frames among them and leaves the rest in `pending`.
  std::vector<uint8_t> Take(std::string& pending);

  static uint8_t Crc8(const uint8_t* bytes, size_t n);

 private:
  std::vector<uint8_t> Serve(const std::vector<uint8_t>& record);
};

}  // namespace sim
