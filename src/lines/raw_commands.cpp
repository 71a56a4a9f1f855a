/*
 * Converts between typed text and the bytes of raw line commands, and keeps the figures shown
 * about their exchanges. Typed data is split into tokens, each checked by ReadTypedByte, and the
 * bytes reach the caller's buffer only when the whole text is accepted. For single requests
 * RequestCounters expects BeginRequest before the exchange and Count after it, while RunBurst
 * times a whole series and returns its own totals.
 */
#include "lines/raw_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lines/line_test_conventions.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "platform/ticks.h"

namespace {

constexpr uint32_t kRateWindowMs = 1000;

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The numbers of a long command's text.
std::vector<std::string> LongDataTokens(const std::string& text) {
  std::vector<std::string> tokens;
  const std::string trimmed = Trim(text);
  std::string token;
  // Runs one step past the end with a made-up space, which closes the last token. Runs of
  // separators add nothing, so "1, 2" and "1,,2" both give two tokens.
  for (size_t i = 0; i <= trimmed.size(); ++i) {
    const char c = i < trimmed.size() ? trimmed[i] : ' ';
    if (c == ' ' || c == ',') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  return tokens;
}

}  // namespace

// High bit first with the halves split by a dash: 0xA5 gives "1010-0101".
std::string ByteToBinaryText(uint8_t byte) {
  std::string text;
  for (int bit = 7; bit >= 0; --bit) {
    text += (byte >> bit) & 1 ? '1' : '0';
    if (bit == 4) text += '-';
  }
  return text;
}

namespace lines {

int ParseLongData(const std::string& text, std::span<uint8_t, kLongDataMax> buffer, bool* hex, std::string* refused) {
  // Cleared before any check, so a refused text leaves zeros and a short one is padded with them.
  std::fill(buffer.begin(), buffer.end(), uint8_t{0});
  if (hex) *hex = false;
  if (refused) refused->clear();
  const std::vector<std::string> tokens = LongDataTokens(text);
  std::vector<uint8_t> bytes;
  for (const std::string& token : tokens) {
    // Each accepted token overwrites the hex flag, so the caller learns the base of the last one.
    const std::optional<uint8_t> byte = ReadTypedByte(token, hex);
    if (!byte) {
      if (refused) *refused = token;
      return -1;
    }
    bytes.push_back(*byte);
  }
  // Every number is checked; more of them than a long command carries are
  // refused.
  if (bytes.size() > static_cast<size_t>(kLongDataMax)) return -1;
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  return static_cast<int>(bytes.size());
}

std::string LongDataRefusal(const std::string& text) {
  uint8_t data[kLongDataMax];
  std::string refused;
  if (ParseLongData(text, data, nullptr, &refused) >= 0) return std::string();
  if (refused.empty()) return "Данные: " + foundation::ListLimitMessage(kLongDataMax, "байтов");
  return foundation::FieldRangeMessage(refused, 0, 255);
}

std::string HexByteText(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

std::optional<uint8_t> ReadTypedByte(const std::string& text, bool* hex) {
  foundation::NumberRules rules = foundation::OperatorNumberRules();
  rules.overflow = foundation::Overflow::Fail;
  rules.min = 0;
  rules.max = 255;
  const foundation::TypedNumber number = foundation::ParseTypedNumber(text, rules);
  // Text without digits, or with anything but a whole number, is refused, and hex is then left
  // untouched.
  if (!number.ok || !number.digits || !number.whole) return std::nullopt;
  if (hex) *hex = number.hex;
  return static_cast<uint8_t>(number.value);
}

std::string OtherBaseText(const std::string& text) {
  bool hex = false;
  const std::optional<uint8_t> byte = ReadTypedByte(text, &hex);
  if (!byte) return "?";
  return hex ? std::to_string(*byte) : HexByteText(*byte);
}

std::string LongDataOtherBaseText(const std::string& text) {
  uint8_t bytes[kLongDataMax];
  bool hex = false;
  const int count = ParseLongData(text, bytes, &hex);
  if (count < 0) return "?";
  std::string label;
  for (int i = 0; i < count; ++i) {
    if (i) label += ' ';
    label += hex ? std::to_string(bytes[i]) : HexByteText(bytes[i]);
  }
  return label;
}

// The first answer byte is the low one: 0x34 and 0x12 give 0x1234, shown as 4660.
std::string UnsignedWordText(uint8_t answer1, uint8_t answer2) {
  return "unsidned: " + std::to_string(answer1 + answer2 * 256u);
}

std::string SignedWordText(uint8_t answer1, uint8_t answer2) {
  // The cast reads the same word as two's complement, so 0xFE and 0xFF give -2.
  return "  sidned: " + std::to_string(static_cast<int16_t>(answer1 + answer2 * 256u));
}

void SwapModbusPairs(std::span<uint8_t> answer) {
  // An odd last byte stays in place: 1 2 3 becomes 2 1 3.
  for (size_t i = 0; i + 1 < answer.size(); i += 2) std::swap(answer[i], answer[i + 1]);
}

std::string LongAnswerDecimalText(std::span<const uint8_t> answer) {
  std::string text;
  for (size_t i = 0; i < answer.size(); ++i) {
    if (i) text += ' ';
    text += std::to_string(answer[i]);
  }
  return text;
}

std::string LongAnswerLabelText(std::span<const uint8_t> answer, bool as_text) {
  std::string label;
  for (size_t i = 0; i < answer.size(); ++i) {
    if (as_text) {
      // Control codes become spaces, so the label keeps one character per byte and no line breaks.
      label += answer[i] < 32 ? ' ' : static_cast<char>(answer[i]);
    } else {
      if (i) label += ' ';
      label += HexByteText(answer[i]);
    }
  }
  return label;
}

void RequestCounters::BeginRequest(uint32_t now) {
  if (window_start_ == 0) {
    // 0 marks that no window is open, so a tick value of 0 is stored as 1.
    window_start_ = now ? now : 1;
    window_count_ = 0;
  }
}

void RequestCounters::Count(bool answered, uint32_t now, uint32_t elapsed_ms) {
  last_ms_ = elapsed_ms;
  if (answered) {
    ++answers_;
    // Moves 5% of the way to 100 on an answer and to 0 on an error: from 100 an error gives 95,
    // and an answer after it 95.25.
    quality_ = quality_ * 0.95f + 5.0f;
  } else {
    ++errors_;
    quality_ = quality_ * 0.95f;
  }
  // The average only creeps towards 100, so it is rounded up from 99 to let the display reach it.
  if (quality_ >= 99.0f) quality_ = 100.0f;
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is 512
  // ms. The request that finds the window over publishes the count without being in it, and the
  // next BeginRequest opens a new window.
  if (now - window_start_ < kRateWindowMs) {
    ++window_count_;
  } else {
    rate_ = window_count_;
    window_start_ = 0;
  }
}

std::string RequestCounters::StatusText() const {
  char text[160];
  std::snprintf(text, sizeof text, "Опросов: %5lu  Ошибок: %5lu  Время опроса: %2lu мс  Опросов/сек: %3lu",
                static_cast<unsigned long>(answers_), static_cast<unsigned long>(errors_),
                static_cast<unsigned long>(last_ms_), static_cast<unsigned long>(rate_));
  return text;
}

std::string RequestCounters::QualityText() const {
  char text[64];
  // The fraction is cut off, so 95.25 shows as 95%.
  std::snprintf(text, sizeof text, "Качество связи  %u%%", static_cast<unsigned>(quality_));
  return text;
}

std::string BurstResult::StatusText() const {
  const uint32_t total = answers + failures;
  // Requests per second of the whole burst; a burst under 1 ms counts as 1 ms.
  const unsigned long rate = static_cast<unsigned long>(total * 1000ull / (ms ? ms : 1));
  char text[160];
  std::snprintf(text, sizeof text, "Опросов: %lu  Ошибок: %lu  Время опроса: %lu мс  Опросов/сек: %lu",
                static_cast<unsigned long>(answers), static_cast<unsigned long>(failures),
                static_cast<unsigned long>(ms), rate);
  return text;
}

// Sends the requests back to back and returns only when all are done; a count of 0 or less sends
// none.
BurstResult RunBurst(TZVDConnection& connection, uint8_t address, uint8_t data, uint8_t command, int count) {
  BurstResult result;
  const uint64_t start = sys::GetTickCount64();
  for (int i = 0; i < count; ++i) {
    uint8_t a1 = 0, a2 = 0;
    if (connection.LineExchange(address, data, command, 0, &a1, &a2, 1, 1))
      ++result.answers;
    else
      ++result.failures;
  }
  result.ms = static_cast<uint32_t>(sys::GetTickCount64() - start);
  return result;
}

}  // namespace lines
