#include "sim/sim_fault.h"

#include <cstdlib>

namespace sim {

std::optional<FaultWord> FaultWordOf(const std::string& text) {
  for (const auto& [name, word] : kFaultWords)
    if (text == name) return word;
  return std::nullopt;
}

bool SplitFaultSwitch(const std::string& text, std::string* word, long* count) {
  const size_t colon = text.find(':');
  *word = text.substr(0, colon);
  if (colon == std::string::npos) return true;
  const char* digits = text.c_str() + colon + 1;
  char* end = nullptr;
  const long v = std::strtol(digits, &end, 10);
  if (end == digits || *end || v < 0 || v > 1000000) return false;
  *count = v;
  return true;
}

}  // namespace sim
