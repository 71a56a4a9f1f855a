/*
 * Turns the text of a fault switch into values: it is cut at the first colon, the word is looked
 * up in the shared table, and LoseFromSwitch builds on both steps.
 */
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

bool LoseFromSwitch(const std::string& text, int* every) {
  std::string word;
  // Stays -1 without a COUNT, so a plain "lose" fails the test below just as "lose:1" does.
  long count = -1;
  if (!SplitFaultSwitch(text, &word, &count) || FaultWordOf(word) != FaultWord::kLose || count < 2) return false;
  *every = static_cast<int>(count);
  return true;
}

}  // namespace sim
