#pragma once
// A Mercury 225.11 PLC concentrator on its serial line. A frame is 9 + N
// bytes: the CRC-24/OpenPGP of the header bytes 3..7 in bytes 0..2 (least
// significant byte first), word A and the concentrator address (little
// endian), N, N data bytes (the command code first) and the data sum (0xFF
// plus the data bytes, modulo 256). The concentrator answers requests to
// its own address and to the broadcast address 0x2FFF: its address (0x86),
// network size and configuration byte (0x80, written by 0x00), clock (0x81,
// set by 0x01), billing day (0x89, set by 0x09), firmware text (0x83), UART
// speed (0x08), a new address (0x06), and per meter its values (0x85) or
// its last packet (0x82) as 11-byte records after the code and two unused
// bytes (N = 1 for a meter without data). Record fractions of the types
// 0x00..0x1F are protected by a check byte (ECC16). Written from the
// concentrator's protocol, independent of the program's frame code.
//
// Faults: silent, wrong-checksum (the header CRC's first byte plus one),
// garbled (a data byte changed, the data sum kept), short (the first five
// bytes only), wrong-address (the answer's address field another address;
// the program does not look at it). With `echo` the line returns each
// request before the answer.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct Merc225Plc {
  enum class Fault { kNone, kSilent, kWrongChecksum, kGarbled, kShort, kWrongAddress };

  uint16_t address = 0x2001;
  uint16_t network_size = 18;
  uint8_t config = 0x25;
  int8_t billing_day = -1;
  uint8_t speed_code = 2;
  // second, minute, hour, weekday, day - 1, month - 1, year - 2000
  uint8_t clock[7] = {30, 15, 10, 2, 20, 5, 24};
  std::string version = "PLC-1 v2.05";
  // Records of each meter (11 bytes a record) for 0x85 and for 0x82.
  std::map<uint16_t, std::vector<uint8_t>> values;
  std::map<uint16_t, std::vector<uint8_t>> last_packets;
  // Data bytes (code first) that answer a command code as they stand, in
  // place of the concentrator's own (an answer of a length the program
  // must cope with).
  std::map<uint8_t, std::vector<uint8_t>> raw_answers;
  bool echo = false;
  Fault fault = Fault::kNone;
  int fault_count = -1;  // answers left to spoil; -1 for ever
  // Requests heard whole (with a good header and data sum), and the data
  // bytes of each.
  std::vector<std::vector<uint8_t>> requests;

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

  // The 11-byte record of a type with an integer and a fraction, stamped
  // 20/06/2024 10:15, level 3; types 0x00..0x1F get their check byte.
  static std::vector<uint8_t> Record(uint8_t type, uint32_t whole, uint8_t fraction);
  static uint32_t Crc24(const uint8_t* bytes, size_t count);
  static uint8_t EccCheck(uint8_t data);

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& data);
  std::vector<uint8_t> Frame(const std::vector<uint8_t>& data) const;

  std::vector<uint8_t> pending_;
};

}  // namespace sim
