#pragma once
// The generic line-device command window's arithmetic and texts, apart from
// its widgets: the bytes of a long command typed as numbers, the other-base
// labels, the answer texts, the request counters with the smoothed link
// quality and the request rate, and the burst of back-to-back requests.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

class TZVDConnection;

// One byte as its eight bits from the highest, a hyphen after the fourth:
// 0x5A gives "0101-1010".
std::string ByteToBinaryText(uint8_t byte);

namespace lines {

// The most data bytes of a long command.
inline constexpr int kLongDataMax = 64;

// Zeroes the 64-byte buffer, cuts the trimmed text at blanks and commas and
// stores each number (the forms of ParseNumberText). `hex` gets the
// hexadecimal flag of the last number. Returns the number of bytes, or -1
// when a number is not a byte (0..255: it is refused, not cut to its low 8
// bits), with that number's text in `refused`, or when the text holds more
// than 64 numbers, with `refused` left empty (the list is refused whole,
// never cut to its first 64 bytes).
int ParseLongData(const std::string& text, std::span<uint8_t, kLongDataMax> buffer, bool* hex,
                  std::string* refused = nullptr);
// The request's refusal of a long command's data text: empty when
// ParseLongData takes it; the range message naming a number that is no
// byte; "Данные: не более 64 байтов" for more numbers than a long command
// carries.
std::string LongDataRefusal(const std::string& text);

// A byte typed in a number edit, in any of the forms the edits take ("12",
// "x6", "0x1F", "h1F", "b101"); nothing for no number, a number with a
// slip after it ("12a", "7x") or one outside 0..255, which is refused rather
// than sent as its leading digits or its low byte.
std::optional<uint8_t> ReadTypedByte(const std::string& text, bool* hex = nullptr);
// The label beside a number edit: the decimal value when the text was read
// as hexadecimal, otherwise "0x" and two hexadecimal digits; "?" for a text
// that holds no byte (ReadTypedByte), which the edit's request refuses.
std::string OtherBaseText(const std::string& text);
// The same for the long command's data: one entry per byte, separated by
// blanks, in the base opposite to that of the last number typed.
std::string LongDataOtherBaseText(const std::string& text);

// "0x" and two hexadecimal digits.
std::string HexByteText(uint8_t byte);
// "unsidned: %u" and "  sidned: %d" of answer1 + answer2 x 256.
std::string UnsignedWordText(uint8_t answer1, uint8_t answer2);
std::string SignedWordText(uint8_t answer1, uint8_t answer2);

// A long command's answer: swapped in pairs when `modbus` (an odd last byte
// stays), then as decimal numbers separated by single blanks.
std::string LongAnswerDecimalText(std::span<const uint8_t> answer);
void SwapModbusPairs(std::span<uint8_t> answer);
// The hexadecimal label: as characters (bytes below 32 as blanks) with
// `text`, otherwise "0x" and two digits per byte, separated by blanks.
std::string LongAnswerLabelText(std::span<const uint8_t> answer, bool text);

// The window's request counters.
class RequestCounters {
 public:
  // The quality at opening: 100 when the identity was read, 0 otherwise.
  explicit RequestCounters(bool identified = false) : quality_(identified ? 100.0f : 0.0f) {}

  // Opens a rate window at `now` (milliseconds) unless one is open.
  void BeginRequest(uint32_t now);
  // Counts one request that ended at `now` after `elapsed_ms`.
  void Count(bool answered, uint32_t now, uint32_t elapsed_ms);
  // Double click on the status bar: both counters to 0.
  void Reset() { answers_ = errors_ = 0; }

  // "Опросов: %5lu  Ошибок: %5lu  Время опроса: %2lu мс  Опросов/сек: %3lu"
  std::string StatusText() const;
  // "Качество связи  %u%%" with the quality truncated.
  std::string QualityText() const;

  uint32_t answers() const { return answers_; }
  uint32_t errors() const { return errors_; }
  float quality() const { return quality_; }
  uint32_t rate() const { return rate_; }

 private:
  uint32_t answers_ = 0;
  uint32_t errors_ = 0;
  float quality_;
  uint32_t window_start_ = 0;
  uint32_t window_count_ = 0;
  uint32_t rate_ = 0;
  uint32_t last_ms_ = 0;
};

// The result of a burst of back-to-back requests.
struct BurstResult {
  uint32_t answers = 0;
  uint32_t failures = 0;
  uint32_t ms = 0;
  // "Опросов: %lu  Ошибок: %lu  Время опроса: %lu мс  Опросов/сек: %lu"
  std::string StatusText() const;
};

// `count` line exchanges of (address, data, command), one attempt and one
// try each, back to back.
BurstResult RunBurst(TZVDConnection& connection, uint8_t address, uint8_t data, uint8_t command, int count);

}  // namespace lines
