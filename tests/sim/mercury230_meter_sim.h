#pragma once
// A Mercury 230 meter for the poll of the meter window: frames of one
// address byte, the request code, parameters and the Modbus CRC (low byte
// first), answered from the meter's state below. Requests for another
// address or with a wrong CRC get no answer. Written from the meter's
// protocol, independent of the program's frame code.
//
// Faults: silent (no answer at all), no clock (the clock request gets no
// answer), the old protocol (the variant request answers 6 bytes, no angle
// or fixation requests), an error code for one request, and a wrong answer
// length for one request.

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
  // A request (its code bytes after the address, e.g. {0x08, 0x00}) that
  // gets this error code in a 4-byte answer, or this answer length.
  std::vector<uint8_t> error_for;
  uint8_t error_code = 0;
  std::vector<uint8_t> wrong_length_for;
  int wrong_length = 0;

  std::vector<std::vector<uint8_t>> requests;  // every request taken, CRC stripped

  // Bytes collected from the line: returns the answer once `pending` holds
  // a whole request (empty while it does not).
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& pending);
};

}  // namespace sim
