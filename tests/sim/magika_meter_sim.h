#pragma once
// A MAGIKA heat meter by protocol D2, written from the protocol
// description: 0x80 is answered 0xDD, "MG" 08 with two bytes and the
// eight-character serial number, after which the meter waits for the
// acknowledgement 01. D2 requests are 0x12, the command and its data (no
// address, no checksum): 0x80 with the serial number opens the link (status
// 1), 0x81 closes it, 0x10 and 0x11 give the configuration word and the
// model flags, 6 the 78-byte current values, 8 the 68-byte integrators and
// clock (both with status 1 first), and 5 the archive: a status byte (4
// for an empty archive), then one record (length byte and bytes) per
// acknowledgement 01, the length 0 marking the archive's start. Numbers are
// big-endian, floats exponent byte first.
//
// Faults: silent, late, short (answers lose their last byte), garbled
// (0x80 is answered 0xDE).

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct MagikaMeter {
  enum class Fault { kNone, kSilent, kLate, kShort, kGarbled };

  std::string serial = "12345678";
  uint32_t configuration = 0x01020304;
  // 0x1C0: an old series E meter.
  uint32_t flags = 0x1C0;
  int records = 3;
  bool archive_empty = false;
  // A length byte sent in place of the first record's (0: none).
  uint8_t first_length = 0;
  Fault fault = Fault::kNone;
  int late_ms = 300;

  // What the meter saw.
  bool handshake_seen = false;
  bool ident_seen = false;
  bool ack_seen = false;
  bool link_open = false;
  int acks = 0;

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  // The meter's float in four bytes.
  static void PutFloat(std::vector<uint8_t>& at, size_t offset, float value);
  static void PutInt24(std::vector<uint8_t>& at, size_t offset, int32_t value);

 private:
  std::vector<uint8_t> Current() const;
  std::vector<uint8_t> Integrators() const;
  std::vector<uint8_t> Record(int n) const;
  std::vector<uint8_t> pending_;
  int next_record_ = -1;
  bool ident_answered_ = false;
};

}  // namespace sim
