/*
 * Gathers serial bytes into lines in a buffer that outlives the chunk, so a command may arrive in
 * pieces, then looks up each line's reply.
 */
#include "sim/gpt79804_sim.h"

namespace sim {

std::string Gpt79804Tester::Reply(const std::string& command) {
  // No return here, so the start itself is answered like a setting. With test_polls 3, the fourth
  // "MEAS ?" gives the result.
  if (command == "FUNC:TEST ON") polls_left_ = test_polls;
  if (command == "*idn?") return "GW,GPT-79804,EM123456,V1.00";
  if (command == "MEAS ?") {
    if (polls_left_ > 0) {
      --polls_left_;
      return ">GB ,TEST ,025.0A,057mOhm";
    }
    return ">GB ,PASS ,025.0A,057mOhm";
  }
  if (command == "SYSTem:ERRor ?") return "0,No Error";
  return acknowledge ? "OK" : "";
}

std::vector<uint8_t> Gpt79804Tester::Take(const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> out;
  for (uint8_t b : chunk) {
    if (b == '\r') cr_seen = true;
    if (b != '\n') {
      pending_ += static_cast<char>(b);
      continue;
    }
    const std::string command = pending_;
    pending_.clear();
    heard.push_back(command);
    std::string reply = Reply(command);
    // The reply is already worked out, so a silent tester still counts its polls down.
    if (reply.empty() || fault == Fault::kSilent) continue;
    if (fault == Fault::kGarbled) reply[0] = static_cast<char>(reply[0] ^ 0x20);
    if (fault != Fault::kShort) reply += "\r\n";
    out.insert(out.end(), reply.begin(), reply.end());
  }
  return out;
}

}  // namespace sim
