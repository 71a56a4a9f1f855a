#pragma once
// A UPS on the Megatec serial text protocol, written from the protocol's
// description: requests are text lines ended by a carriage return. Every
// answer has fixed-width fields (a reader may cut them by position):
// "Q1" answers "(MMM.M NNN.N PPP.P QQQ RR.R S.SS TT.T b7b6b5b4b3b2b1b0"
// (46 characters; the battery field is "SS.S" on a UPS that gives the whole
// string's voltage), "I" the identity "#" company (15) model (10) version
// (10), and "F" the ratings "#MMM.M QQQ SS.SS RR.R", each followed by a
// carriage return; the commands T, TL, Tnn, Q, CT, S.n (and the rest) are
// carried out without an answer, except those in `unsupported`, which the
// UPS echoes back. Every line taken is kept in `heard`.
//
// Faults (the first `fault_count` answers to "Q1", all when -1): silent,
// late, short (the answer without its carriage return), garbled (an answer
// of another shape).

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace sim {

class MegatecUps {
 public:
  enum class Fault { kNone, kSilent, kLate, kShort, kGarbled };

  std::string status = "(220.1 000.0 219.8 034 50.0 13.6 25.0 00000101";
  std::string identity = "#ORMIX SIM       MEGATEC    V1.00     ";
  std::string ratings = "#220.0 005 12.00 50.0";
  std::set<std::string> unsupported = {"TL"};
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 1500;
  std::vector<std::string> heard;

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

 private:
  std::string line_;
};

}  // namespace sim
