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

// A MAGIKA meter behind the RS232-RS232 gateway, written from the gateway's
// description: requests are '$' '#' 6, the address (1), the function, the
// cell and the count (function 4) or value (function 6), big-endian, then
// the Modbus CRC of bytes 3 to 8 low byte first. Function 4 answers '$' '#'
// 2n+3, address, function, 2n and the cells high byte first, with the CRC;
// function 6 echoes the request. Cells: serial number 0..3, version 4,
// Config2 5, Config3 6..7, BCD clock 15..17 (year month / day hour /
// minute second), Thv and dTmin 18..21, gateway program version 50, and
// the floats (most significant byte first) of the current values from 100.
// The archive: writing 1 to cell 1000 puts the template's length in 1001
// and its bytes from 1002; each 2 puts the next record there (length 0
// after the last); 4 ends the transfer.
//
// Faults: silent, late, short (answers lose their last byte),
// wrong-checksum, wrong-address (another address in the answer's CRC
// covered part), garbled (the prefix is '#' '$').
struct MagikaGateway {
  enum class Fault { kNone, kSilent, kLate, kShort, kWrongChecksum, kWrongAddress, kGarbled };

  MagikaGateway();
  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);
  static uint16_t Crc(const uint8_t* bytes, size_t length);
  void PutFloat(uint16_t cell, float value);
  void PutText(uint16_t cell, const std::string& text);

  std::vector<uint16_t> cells;
  std::string archive_template = "DATE M1 T1 TNORM ERRORCODE sTNORM HOUR";
  std::vector<std::vector<uint8_t>> records;
  Fault fault = Fault::kNone;
  int fault_count = -1;  // answers spoilt; -1 all
  int late_ms = 300;

  // What the gateway saw: (function, cell, count or value) per request.
  struct Request {
    uint8_t function;
    uint16_t cell;
    uint16_t word;
  };
  std::vector<Request> requests;
  int bad_requests = 0;

 private:
  void LoadBlock(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> pending_;
  size_t next_record_ = 0;
};

}  // namespace sim
