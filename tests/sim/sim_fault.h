#pragma once
// The one fault switch of the simulator programs: "--fault WORD[:COUNT]",
// with the same words for every simulator:
//
//   silent          no answer
//   late            the answer after the late delay (--late-ms)
//   wrong-checksum  an answer whose checksum or CRC does not match
//   wrong-address   an answer for another address, row or request number
//   short           an answer cut short
//   garbled         an answer of the right length with wrong content
//   lose            every COUNTth request lost on the line: not heard, not
//                   carried out, not answered ("lose:7")
//
// A simulator that has no such fault refuses the word. Each program keeps
// the older spellings its README names (e.g. "noreply") as aliases.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

enum class FaultWord { kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled, kLose };

inline constexpr std::array<std::pair<const char*, FaultWord>, 7> kFaultWords{{
    {"silent", FaultWord::kSilent},
    {"late", FaultWord::kLate},
    {"wrong-checksum", FaultWord::kWrongChecksum},
    {"wrong-address", FaultWord::kWrongAddress},
    {"short", FaultWord::kShort},
    {"garbled", FaultWord::kGarbled},
    {"lose", FaultWord::kLose},
}};

// The word of `text`, when it is one of the common words.
std::optional<FaultWord> FaultWordOf(const std::string& text);

// A simulator's faults under the common words and under its own aliases.
template <class Fault>
struct FaultWords {
  std::vector<std::pair<FaultWord, Fault>> words;
  std::vector<std::pair<std::string, Fault>> aliases;

  std::optional<Fault> Find(const std::string& text) const {
    if (const std::optional<FaultWord> word = FaultWordOf(text)) {
      for (const auto& [known, fault] : words)
        if (known == *word) return fault;
      return std::nullopt;
    }
    for (const auto& [alias, fault] : aliases)
      if (alias == text) return fault;
    return std::nullopt;
  }
  // "silent|late|...|noreply|..." for a usage line.
  std::string Usage() const {
    std::string text;
    for (const auto& [word, fault] : words) {
      for (const auto& [name, known] : kFaultWords)
        if (known == word) text += std::string(text.empty() ? "" : "|") + name;
    }
    for (const auto& [alias, fault] : aliases) text += "|" + alias;
    return text;
  }
};

// Every common word, for a simulator whose faults are named after them
// (kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled).
template <class Fault>
FaultWords<Fault> AllFaultWords() {
  return {{{FaultWord::kSilent, Fault::kSilent},
           {FaultWord::kLate, Fault::kLate},
           {FaultWord::kWrongChecksum, Fault::kWrongChecksum},
           {FaultWord::kWrongAddress, Fault::kWrongAddress},
           {FaultWord::kShort, Fault::kShort},
           {FaultWord::kGarbled, Fault::kGarbled}},
          {}};
}

// Splits "WORD[:COUNT]"; false when COUNT is there but not a whole number
// from 0 to 1000000. `count` is left as it is when none is given.
bool SplitFaultSwitch(const std::string& text, std::string* word, long* count);


// "lose:COUNT" with COUNT from 2 on: every COUNTth request is lost. True,
// with `every` set, when `text` is such a switch.
bool LoseFromSwitch(const std::string& text, int* every);

// A program's "--fault WORD[:COUNT]" into the simulated device's `fault`
// and `fault_count` (-1 without COUNT: every answer spoilt); false for a
// malformed switch or a word the device does not know.
template <class Fault, class Device>
bool SetFaultFromSwitch(const FaultWords<Fault>& faults, const std::string& text, Device& device) {
  std::string word;
  long count = -1;
  if (!SplitFaultSwitch(text, &word, &count)) return false;
  const std::optional<Fault> fault = faults.Find(word);
  if (!fault) return false;
  device.fault = *fault;
  device.fault_count = static_cast<decltype(device.fault_count)>(count);
  return true;
}

}  // namespace sim
