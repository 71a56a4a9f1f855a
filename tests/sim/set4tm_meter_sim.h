#pragma once
// A SET-4TM02.2 meter (the SET-4TM family's protocol): requests of one
// address byte, the request code, parameters and the Modbus CRC (low byte
// first); answers of the address, the data (or a one-byte code) and the
// CRC. Written from the meter's protocol, independent of the program's
// frame code.
//
// The meter listens at one speed and parity (`line_baud`, `line_parity`;
// 0 / -1: any) and keeps its state below: the link test (00), the level-2
// access channel (01 and six password characters), the clock (04 00),
// parameters (08 pp, 08 11 bwri), energies (05 aa tt), journal records
// (09 jj rr) and writes (03 pp data, which need the open channel).
// Requests for another address (0 is the broadcast one) or with a wrong CRC
// get no answer.
//
// Faults: silent, wrong-checksum, wrong-address, short, garbled (every
// answer, or only the answers of the requests that start with `fault_for`),
// and an error code for one request.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct Set4TmMeter {
  enum class Fault { kNone, kSilent, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  uint8_t address = 5;
  std::array<uint8_t, 6> password{'6', '0', '4', '7', '1', '8'};
  int line_baud = 0;     // the only speed answered (0: any)
  int line_parity = -1;  // the only parity answered: 0 none, 1 even, 2 odd, 3 mark (-1: any)
  uint32_t serial = 1234567;
  std::array<uint8_t, 3> made{0x15, 0x06, 0x21};  // day, month, year (BCD)
  uint16_t kn = 1, kt = 1;
  bool milliwatt = false;
  std::array<uint8_t, 3> version{0x01, 0x02, 0x03};
  std::array<uint8_t, 3> variant{0x55, 0x40, 0x21};  // class 0,5/0,5; 220 V 1 A; 5000 imp; SEB-1TM.01, RS485
  uint8_t temperature = 25;
  bool has_clock = true;
  std::array<uint8_t, 7> clock{0x45, 0x30, 0x12, 0x03, 0x24, 0x11, 0x26};  // s m h weekday d m y (BCD)
  // Three-byte values of 08 11 by bwri (0 when not listed).
  std::map<uint8_t, uint32_t> aux{{0x11, 22105}, {0x12, 23000}, {0x13, 0x400000 | 22999}, {0x21, 5007},
                                  {0x40, 5000},  {0x30, 987}};
  // Counts of 05 aa tt by aa << 8 | tt; a key not listed answers 1000,
  // 2000, 3000, 4000 plus the key.
  std::map<uint16_t, std::array<uint32_t, 4>> energies;
  // Journal records (7 or 14 bytes) by jj << 8 | rr; journals not listed
  // answer code 1, records not listed answer stamps of day rr + 1.
  std::map<uint8_t, int> journal_lengths{{0x01, 14}, {0x02, 14}, {0x03, 7}, {0x04, 7}, {0x05, 7},
                                         {0x06, 7},  {0x07, 14}, {0x08, 14}, {0x09, 14}, {0x0A, 14},
                                         {0x3D, 7},  {0x40, 14}, {0x41, 14}};
  uint8_t reset_reason = 1;  // byte 8 of journals 40 and 41
  // Writes: the answer code (0 taken, 16 speed set, others refused) and
  // the data taken, by parameter.
  uint8_t write_code = 0;
  std::map<uint8_t, std::vector<uint8_t>> written;
  // A request (its bytes after the address, e.g. {0x08, 0x00}) answered
  // with this code in a 4-byte answer.
  std::vector<uint8_t> error_for;
  uint8_t error_code = 0;
  Fault fault = Fault::kNone;
  // When not empty, `fault` (but silent) spoils only the answers of the
  // requests that start with these bytes (after the address).
  std::vector<uint8_t> fault_for;
  bool channel_open = false;

  std::vector<std::vector<uint8_t>> requests;  // every request heard, CRC stripped
  // The line settings of each request heard (speed, parity index).
  std::vector<std::pair<int, int>> settings;

  // Bytes collected from the line at the given speed and parity: returns
  // the answer once `pending` holds a whole request (its CRC matches) and
  // sets `taken`; nothing while it does not.
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& pending, int baud, int parity, bool* taken);

  static uint16_t Crc(const uint8_t* data, size_t size);
};

}  // namespace sim
