// Fuzzes the scan and substitute calls of the regular-expression layer.
// Input: expression NUL format NUL text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/regex_layer.h"

namespace {

// Repetitions multiply inside glibc's compiler (stacked operators such as
// "a++++" copy the tree for each one); many or large ones only measure
// glibc's memory, not this layer. The program's expressions are its own
// constants.
bool ExpressionIsCheap(const std::string& expression) {
  int braces = 0;
  int repeats = 0;
  for (size_t i = 0; i < expression.size(); ++i) {
    if (std::strchr("*+?{", expression[i]) && expression[i] != '\0' && ++repeats > 6) return false;
    if (expression[i] != '{') continue;
    if (++braces > 1) return false;
    int value = 0;
    for (size_t j = i + 1; j < expression.size() && (expression[j] == ',' || (expression[j] >= '0' && expression[j] <= '9')); ++j) {
      if (expression[j] == ',') {
        value = 0;
        continue;
      }
      value = value * 10 + (expression[j] - '0');
      if (value > 50) return false;
    }
  }
  return true;
}

void ReadTexts(const char* const* texts, size_t n) {
  size_t total = 0;
  for (size_t i = 0; i < n; ++i)
    if (texts[i]) total += std::strlen(texts[i]);
  if (total > (1u << 20)) std::abort();
}

// Out-arguments that fit every letter of `letters`.
size_t FittingTargets(const char* letters, regex_detail::ScanTarget* targets, int* ints,
                      unsigned* unsigneds, char* chars, const char** texts) {
  using K = regex_detail::ScanTarget::Kind;
  size_t n = 0;
  for (size_t i = 0; letters && letters[i] && n < kRegexMaxRecords; ++i) {
    regex_detail::ScanTarget& t = targets[n];
    switch (letters[i]) {
      case '_':
        continue;
      case 'b':
      case 'd':
        t = {K::Int, &ints[n]};
        break;
      case 'u':
      case 'o':
      case 'x':
        t = {K::UInt, &unsigneds[n]};
        break;
      case 'c':
        t = {K::Char, &chars[n]};
        break;
      case 's':
        t = {K::ConstText, &texts[n]};
        break;
      default:
        t = {K::Other, &ints[n]};
        break;
    }
    ++n;
  }
  return n;
}

size_t FittingValues(const char* letters, regex_detail::SubstValue* values) {
  using K = regex_detail::SubstValue::Kind;
  size_t n = 0;
  for (size_t i = 0; letters && letters[i] && n < kRegexMaxRecords; ++i) {
    if (letters[i] == '_') continue;
    if (letters[i] == 's')
      values[n] = {K::Text, 0, "<value>", 7};
    else
      values[n] = {K::Integer, static_cast<long long>(i * 1000003) - 7000, nullptr, 0};
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\0');
  if (first == std::string::npos) return 0;
  const size_t second = input.find('\0', first + 1);
  if (second == std::string::npos) return 0;
  const std::string expression = input.substr(0, first);
  const std::string format = input.substr(first + 1, second - first - 1);
  const std::string text = input.substr(second + 1);  // ends at its first NUL, if any
  if (expression.size() > 128 || text.size() > 1024 || !ExpressionIsCheap(expression)) return 0;
  const char* pattern = expression.c_str();

  // The calls as the program writes them: a fixed set of out-arguments and
  // values, whatever the format asks for.
  int i1 = 0, i2 = 0;
  unsigned u1 = 0;
  char c1 = 0;
  const char* s1 = nullptr;
  const char* s2 = nullptr;
  if (RegexScan(text.c_str(), pattern, format.c_str(), &i1, &s1, &u1, &c1, &i2, &s2)) {
    const char* texts[] = {s1, s2};
    ReadTexts(texts, 2);
  }
  if (const char* out = RegexSubstitute(text.c_str(), pattern, format.c_str(), "abc", 12, 'q'))
    ReadTexts(&out, 1);

  // Out-arguments and values that fit the letters, so every letter is served.
  const char* colon = std::strchr(format.c_str(), ':');
  const char* letters = colon ? colon + 1 : format.c_str();
  regex_detail::ScanTarget targets[kRegexMaxRecords + 1];
  int ints[kRegexMaxRecords] = {};
  unsigned unsigneds[kRegexMaxRecords] = {};
  char chars[kRegexMaxRecords] = {};
  const char* texts[kRegexMaxRecords] = {};
  const size_t n = FittingTargets(letters, targets, ints, unsigneds, chars, texts);
  if (regex_detail::ScanWith(text.c_str(), pattern, format.c_str(), targets, n))
    ReadTexts(texts, kRegexMaxRecords);
  regex_detail::SubstValue values[kRegexMaxRecords + 1];
  const size_t m = FittingValues(letters, values);
  if (const char* out = regex_detail::SubstituteWith(text.c_str(), pattern, format.c_str(), values, m))
    ReadTexts(&out, 1);

  // A continued scan must come to an end: every match moves on by a byte
  // at least.
  const std::string walk = "g:" + std::string(letters);
  size_t steps = 0;
  while (regex_detail::ScanWith(text.c_str(), pattern, walk.c_str(), targets, n)) {
    ReadTexts(texts, kRegexMaxRecords);
    if (++steps > std::strlen(text.c_str()) + 1) std::abort();
  }
  (void)RegexErrorText();
  return 0;
}
