#pragma once
// A GPT79804 electrical safety tester on its serial line: command lines end
// with LF; a query (a command with '?') is answered with one line ended by
// CR LF ("*idn?" with the identity, "MEAS ?" with "… TEST …" while a
// started test runs, then the result; "SYSTem:ERRor ?" with the error
// queue's head). "FUNC:TEST ON" starts a test that lasts `test_polls`
// "MEAS ?" queries. Setting commands get no answer unless `acknowledge`.
//
// Faults: silent (nothing answered), short (the reply without its line
// end), garbled (the reply's first character changed); the wrong-checksum
// and wrong-address words have no meaning on a text line without either
// and leave the answer as it is.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct Gpt79804Tester {
  enum class Fault { kNone, kSilent, kWrongChecksum, kShort, kGarbled, kWrongAddress };

  Fault fault = Fault::kNone;
  bool acknowledge = false;
  int test_polls = 3;
  std::vector<std::string> heard;  // every command line, without its LF
  bool cr_seen = false;            // a CR came from the program

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

 private:
  std::string Reply(const std::string& command);
  std::string pending_;
  int polls_left_ = 0;
};

}  // namespace sim
