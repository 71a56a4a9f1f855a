/*
 * Answers each incoming byte as a complete command, looking its text up in the answers map. The
 * "+" command rewrites that map instead, moving the setting remembered in last_setting_ along its
 * list in steps, so the next read shows the new value. Pending alerts and the fault are applied
 * after the command has taken effect, so a spoilt answer to "+" still leaves the setting changed.
 */
#include "sim/apc_ups_sim.h"

#include <unistd.h>

#include <algorithm>

namespace sim {

ApcUps::ApcUps() {
  answers = {{'Y', "SM"},      {'I', "FF"},       {'\x01', "Smart-UPS 1000"}, {'m', "05/10/11"},
             {'n', "AS0512123456"}, {'N', "201.5"}, {'M', "247.0"},       {'s', "H"},
             {'l', "196"},     {'u', "253"},      {'o', "230"},           {'E', "336"},
             {'L', "230.4"},   {'O', "229.8"},    {'P', "034.5"},         {'B', "27.60"},
             {'F', "50.00"},   {'C', "031.5"},    {'j', "0045:"},         {'f', "100.0"},
             {'G', "O"},       {'A', "OK"},       {'U', "OK"},            {'W', "OK"},
             {'X', "OK"},      {'D', "OK"}};
  steps = {{'s', {"H", "M", "L", "A"}}, {'l', {"196", "188", "208", "204"}}, {'u', {"253", "264", "271", "280"}}};
}

std::vector<uint8_t> ApcUps::Take(const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> out;
  for (uint8_t byte : chunk) {
    const char c = static_cast<char>(byte);
    heard.push_back(c);
    std::string answer;
    if (c == '+') {
      auto s = steps.find(last_setting_);
      if (s != steps.end() && !s->second.empty()) {
        std::vector<std::string>& values = s->second;
        auto at = std::find(values.begin(), values.end(), answers[last_setting_]);
        // Steps in a circle: "l" goes from "196" to "188", and from "204" back to "196". A value
        // not in the list moves to the first one.
        const size_t next = at == values.end() ? 0 : (static_cast<size_t>(at - values.begin()) + 1) % values.size();
        answers[last_setting_] = values[next];
        answer = "OK";
      } else {
        answer = "NA";
      }
    } else {
      // Only commands with a steps list are remembered, so reading other values in between does
      // not change what "+" acts on.
      if (steps.count(c)) last_setting_ = c;
      auto a = answers.find(c);
      answer = a == answers.end() ? "NA" : a->second;
    }
    Fault f = Fault::kNone;
    // A count of 0 means no fault; a negative one is never decreased.
    if (fault_count != 0) {
      f = fault;
      if (f != Fault::kNone && fault_count > 0) --fault_count;
    }
    // Alerts go out once, even when the answer itself is silent.
    out.insert(out.end(), alerts.begin(), alerts.end());
    alerts.clear();
    switch (f) {
      case Fault::kSilent: continue;
      case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); break;
      // Leaves the switch and the loop body together, so CR LF is not added.
      case Fault::kShort: out.insert(out.end(), answer.begin(), answer.end()); continue;
      case Fault::kGarbled: answer = "NA"; break;
      case Fault::kNone: break;
    }
    out.insert(out.end(), answer.begin(), answer.end());
    out.push_back('\r');
    out.push_back('\n');
  }
  return out;
}

}  // namespace sim
