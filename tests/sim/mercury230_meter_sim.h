#pragma once
// A Mercury 230 meter for the meter window: frames of one address byte,
// the request code, parameters and the Modbus CRC (low byte first),
// answered from the meter's state below. Requests for another address or
// with a wrong CRC get no answer (the first are counted as requests heard).
// Written from the meter's protocol, independent of the program's frame
// code.
//
// Commands: the energy arrays (request 05), the 36 event journals (04 j
// FE), setting the clock (03 0C), the address (03 05), the transformation
// ratios (03 1B), the restart (03 16) and the display settings (08 1B,
// 08 1C, 03 01, 03 02); writes need the open channel.
// Requests to the broadcast address 0 are answered too.
//
// Faults: silent (no answer at all), a swapped answer CRC, an answer from
// another address, no clock (the
// clock request gets no answer), the old protocol (the variant request
// answers 6 bytes, no angle or fixation requests), an error code for one
// request, an error code for a journal, and a wrong answer length for one
// request.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct Mercury230Meter {
  uint8_t address = 17;
  std::array<uint8_t, 6> password{0x05, 0x09, 0x03, 0x07, 0x01, 0x04};
  std::array<uint8_t, 4> serial{12, 34, 5, 67};
  std::array<uint8_t, 3> made{15, 6, 21};          // day, month, year
  uint16_t kn = 1, kt = 5;
  std::array<uint8_t, 3> version{9, 1, 2};
  std::array<uint8_t, 6> variant{0x55, 0x12, 0x53, 0x65, 0x0F, 0x00};
  std::array<uint8_t, 7> clock{0x45, 0x30, 0x12, 0x03, 0x24, 0x11, 0x26};  // BCD s m h weekday d m y
  uint8_t tariff_state = 0x02;
  std::array<int32_t, 4> energy{1234567, 0, 7654, -5};  // Wh
  uint32_t limit = 0x3FFFFFFF;
  std::array<uint8_t, 6> fixed_at{0x10, 0x20, 0x08, 0x01, 0x11, 0x26};  // s m h d m y (BCD)
  // Three-byte values of request 08 11 by its code (default 0).
  std::map<uint8_t, uint32_t> aux{{0x11, 22905}, {0x12, 23000}, {0x13, 22999}, {0x21, 5007}, {0x40, 5000}};

  bool silent = false;
  bool has_clock = true;
  bool old_protocol = false;
  bool channel_open = false;
  // Answers (data, error and write answers alike) carry their CRC with its
  // two bytes swapped, or come from the next address (CRC intact).
  bool swapped_crc = false;
  bool foreign_address = false;
  // When not empty, the two faults above spoil only the answers of the
  // requests that start with these bytes (after the address).
  std::vector<uint8_t> spoil_for;
  // A request (its code bytes after the address, e.g. {0x08, 0x00}) that
  // gets this error code in a 4-byte answer, or this answer length.
  std::vector<uint8_t> error_for;
  uint8_t error_code = 0;
  std::vector<uint8_t> wrong_length_for;
  int wrong_length = 0;

  // Energies of request 05 by (array << 4 | month) << 8 | tariff; a key
  // that is not listed answers `energy` plus the key in every field.
  std::map<uint32_t, std::array<int32_t, 4>> energy_arrays;
  // The clock bytes of the last 03 0C, the restarts and the addresses
  // taken by 03 05.
  std::vector<uint8_t> clock_set;
  int restarts = 0;
  // The display settings (08 1B: four masks with a byte after each; 08 1C:
  // four times) and the display writes taken (03 01, 03 02), CRC stripped.
  std::array<uint8_t, 8> display_masks{0x01, 0x11, 0x03, 0x22, 0x1F, 0x33, 0x21, 0x44};
  std::array<uint8_t, 4> display_times{10, 5, 3, 30};
  std::vector<std::vector<uint8_t>> display_writes;
  // Journals that answer with an error code instead of records.
  std::map<uint8_t, uint8_t> journal_errors;

  std::vector<std::vector<uint8_t>> requests;  // every request taken, CRC stripped
  std::vector<uint8_t> request_addresses;       // the address byte of each

  // The record size of journal j: 12 bytes for the start-end journals.
  static int JournalRecordSize(uint8_t j);
  // Record i of journal j: BCD stamps 12:30:(i) on day i+1 of 11/26 (and
  // the end one minute later for 12-byte records).
  static std::vector<uint8_t> JournalRecord(uint8_t j, int i);

  // Bytes collected from the line: returns the answer once `pending` holds
  // a whole request (empty while it does not).
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& pending);
  // A framed answer with the faults above played on it.
  std::vector<uint8_t> Spoilt(std::vector<uint8_t> answer) const;
  std::vector<uint8_t> last_body_;
};

}  // namespace sim
