#pragma once
// An APC Smart-UPS on its RS-232 port, written from the smart protocol:
// every command is one character and every answer a line ended by CR LF.
// "Y" enters smart mode ("SM"); letters read the UPS's values and
// settings; "+" steps the setting read last to its next value ("OK"); "A",
// "U", "W", "D" start the panel, power-failure, battery and calibration
// tests and "X" gives the battery test's result. A command the UPS does
// not know answers "NA". An answer may carry the UPS's alert characters
// anywhere (give them in the answer's text); `alerts` are sent on their own
// before the next answer.
//
// Faults (the first `fault_count` answers, all when -1): silent, late,
// short (the answer without its line end), garbled (the answer "NA").

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

class ApcUps {
 public:
  enum class Fault { kNone, kSilent, kLate, kShort, kGarbled };

  ApcUps();

  std::map<char, std::string> answers;
  // The values "+" steps through, per setting command.
  std::map<char, std::vector<std::string>> steps;
  std::string alerts;
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 1500;
  std::string heard;  // every command, in order

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

 private:
  char last_setting_ = 0;
};

}  // namespace sim
