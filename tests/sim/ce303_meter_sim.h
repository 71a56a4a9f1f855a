#pragma once
// A CE303 electricity meter on IEC 62056-21 mode C text messages, 7 data
// bits with even parity carried in bit 7 of each byte: the sign-on
// "/?" + address + "!" CR LF (an empty address for any meter) answered by
// "/" + maker + speed character + identification CR LF; the option select
// ACK "0" Z "1" CR LF answered by SOH "P0" STX "(" serial ")" ETX BCC; then
// SOH "R1" STX name ETX BCC answered by STX name-with-value ETX BCC, SOH
// "W1" and SOH "P1" answered by ACK, and the break SOH "B0" ETX BCC, which
// ends the dialogue. BCC: the sum of the characters after the first SOH or
// STX, bit 7 cleared. Written from the meter's protocol, independent of
// the program's frame code.
//
// Faults: silent, wrong-checksum (the BCC plus one), short (the answer
// without its last two characters), garbled (the first character of the
// answer changed), wrong parity (the last character's parity bit flipped).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct Ce303Meter {
  enum class Fault { kNone, kSilent, kWrongChecksum, kShort, kGarbled, kWrongParity };

  Ce303Meter();

  std::string address = "2";
  std::string maker = "EKT";
  std::string identification = "CE303v11";
  std::string serial = "0123";
  std::string password = "777777";
  // Values by command name (without brackets): the bracketed operands of
  // the answer, "(a)(b)...". A name not here answers "(ERR12)".
  std::map<std::string, std::string> values;
  // No answer to the option select.
  bool ignore_option_select = false;
  Fault fault = Fault::kNone;
  int fault_count = -1;  // answers left to spoil; -1 for ever

  bool signed_on = false;
  bool programming = false;
  bool password_ok = false;
  // Each message heard whole (parity bits cleared) and the raw bytes of
  // the last one.
  std::vector<std::string> heard;
  std::vector<uint8_t> last_raw;
  std::vector<std::string> writes;

  // Takes the complete messages in `pending` (raw bytes) and returns the
  // raw answers; the rest stays.
  std::vector<uint8_t> Take(std::string& pending);

  static uint8_t Bcc(const std::string& text);

 private:
  std::string Handle(const std::string& message);
  std::vector<uint8_t> Send(std::string answer, bool has_bcc);
};

}  // namespace sim
