#pragma once
// A MIPEX optical methane sensing element on its serial line (9600 8N1):
// each command is ASCII text ended by CR. "F" is answered by the 72-byte
// status record ('F', decimal fields at fixed places, byte 70 the XOR of
// bytes 1..69, CR); "ZERO2", "CALB nnnn" and "AZERO ON|OFF" are answered
// "OK" and CR and noted; the queries "SREV?", "SRAL?", "RT?", "ID?" and
// "AZERO?" get a line of text. Written from the element's protocol,
// independent of the program's code.
//
// Faults: silent, wrong-checksum (the XOR byte plus one), short (the last
// byte of the record left off), garbled (a digit of the record changed, the
// XOR byte kept).

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct MipexElement {
  enum class Fault { kNone, kSilent, kWrongChecksum, kShort, kGarbled };

  int temperature_code = 2000;
  int ratio = 10234;
  int work_signal = 31000;
  int reference_signal = 30500;
  int st = 9876;
  int stz0 = 10001;
  int stz = 9990;
  int factory = 129;  // hundredths of a percent
  int user = 134;
  int status = 0;
  long serial = 123456;
  bool auto_zero = true;

  Fault fault = Fault::kNone;
  int fault_count = -1;               // answers left to spoil; -1 for ever
  std::vector<std::string> commands;  // every command heard, without its CR

  // Takes the complete commands in `pending`; returns what the line sends
  // back. The rest stays.
  std::vector<uint8_t> Take(std::string& pending);

  std::vector<uint8_t> StatusRecord() const;
};

}  // namespace sim
