/*
 * Collects serial bytes into lines ended by a carriage return and answers each from the configured
 * texts. An unfinished line waits in line_ for the next chunk, and a line matching nothing is
 * recorded but gets no answer.
 */
#include "sim/megatec_ups_sim.h"

#include <unistd.h>

namespace sim {

std::vector<uint8_t> MegatecUps::Take(const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> out;
  for (uint8_t byte : chunk) {
    if (byte != '\r') {
      line_.push_back(static_cast<char>(byte));
      continue;
    }
    const std::string line = line_;
    line_.clear();
    heard.push_back(line);
    std::string answer;
    if (line == "Q1") {
      Fault f = Fault::kNone;
      // Only "Q1" uses up the fault count; a negative count never runs down.
      if (fault_count != 0) {
        f = fault;
        if (f != Fault::kNone && fault_count > 0) --fault_count;
      }
      switch (f) {
        // Continues the byte loop, so nothing is appended for this line.
        case Fault::kSilent: continue;
        case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); answer = status + "\r"; break;
        case Fault::kShort: answer = status.substr(0, status.size() / 2); break;
        case Fault::kGarbled: answer = "NAK\r"; break;
        case Fault::kNone: answer = status + "\r"; break;
      }
    } else if (line == "I") {
      answer = identity + "\r";
    } else if (line == "F") {
      answer = ratings + "\r";
    } else if (unsupported.count(line)) {
      answer = line + "\r";
    }
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
