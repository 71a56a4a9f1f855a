/*
 * Holds the frame arithmetic of the serial line and the parsing of numbers typed for it. The
 * protocol record passes the answer-length and checksum functions on as pointers, so its users
 * need no knowledge of the commands. The clock and train-number functions convert values, and the
 * entry functions either return a number within limits or fill in a refusal.
 */
#include "intercom/vti_frames.h"

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"

namespace intercom {

// For the single byte 0xE0 this gives 0x20. A sum of 0 gives 0x100, which the cast cuts to 0.
uint8_t VtiChecksum(std::span<const uint8_t> bytes) { return static_cast<uint8_t>(0x100 - Sum8(bytes)); }

// An empty frame also sums to 0, so it is refused separately.
bool VtiSumOk(std::span<const uint8_t> frame) { return !frame.empty() && Sum8(frame) == 0; }

size_t VtiAnswerLength(std::span<const uint8_t> request) {
  wire::ByteReader reader(request);
  const uint8_t code = reader.U8();
  if (!reader.ok()) return 0;
  switch (code) {
    case 0xD9: case 0xDA: return 7;
    case 0xDB: case 0xDE: case 0xDF: case 0xE5: case 0xE8: case 0xE9: case 0xEA: case 0xEB: return 3;
    case 0xDC: return 11;
    case 0xDD: case 0xEF: return 4;
    case 0xE0: return 18;
    case 0xE1: case 0xE2: case 0xE6: case 0xF5: case 0xF6: case 0xFA: return 2;
    case 0xE3: return 11;
    case 0xE4: return 8;
    case 0xEE: return 36;
    case 0xF0: return 6;
    case 0xF1: case 0xF7: return 5;
    case 0xF2: return 59;
    case 0xFB: case 0xFC: return 6;
    case 0xFD: return 519;
    case 0xFE: case 0xFF: return 3;
    default: return 0;
  }
}

namespace {
bool VtiAnswerIntegrity(std::span<const uint8_t> answer) { return VtiSumOk(answer); }
}  // namespace

const devkit::ProtocolRecord kVtiProtocol = {"ВТИ", VtiAnswerLength, 0, VtiAnswerIntegrity};

uint32_t VtiClockValue(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  // Days from the civil date (proleptic Gregorian), then from 2000-01-01.
  const int64_t y = static_cast<int64_t>(local.tm_year) + 1900 - (local.tm_mon < 2 ? 1 : 0);
  // Subtracting 399 makes the division round down for negative years too.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t m = local.tm_mon + 1;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + local.tm_mday - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - 719468 - 10957;  // 10957: 1970-01-01 to 2000-01-01
  const int64_t seconds = days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  if (seconds < 0) return 0;
  return static_cast<uint32_t>(seconds);
}

uint16_t VtiTrainNumber(uint8_t low, uint8_t high, uint8_t check) {
  // For 10, 2 the sum is 12 and the check 243, giving 10 + 512 = 522. Three 255 bytes, a cleared
  // number, fail and give 0.
  if (static_cast<uint8_t>(~(low + high)) != check) return 0;
  return static_cast<uint16_t>(low + 256 * high);
}

}  // namespace intercom

#include <optional>

#include "foundation/typed_number.h"

namespace intercom {

namespace {
std::optional<int64_t> VtiTypedWithin(const std::string& text, int64_t min, int64_t max, std::string* refusal) {
  const std::optional<int64_t> n = foundation::ReadFieldInteger(text, min, max);
  // The refusal text is written only on failure; after success the caller's string keeps its old
  // content.
  if (!n && refusal)
    *refusal = foundation::FieldRangeMessage(text, static_cast<double>(min), static_cast<double>(max));
  return n;
}
}  // namespace

std::optional<uint32_t> VtiTimeoutEntry(const std::string& text, std::string* refusal) {
  const auto n = VtiTypedWithin(text, kVtiShortestTimeoutMs, kVtiLongestTimeoutMs, refusal);
  if (!n) return std::nullopt;
  return static_cast<uint32_t>(*n);
}

std::optional<int32_t> VtiAttemptsEntry(const std::string& text, std::string* refusal) {
  const auto n = VtiTypedWithin(text, kVtiLeastAttempts, kVtiMostAttempts, refusal);
  if (!n) return std::nullopt;
  return static_cast<int32_t>(*n);
}

int32_t VtiParseNumber(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // Blank text ends here, so the substr below always has a valid start.
  if (first == std::string::npos) return 0;
  const size_t last = text.find_last_not_of(" \t\r\n");
  // The text is trimmed before parsing, so blanks around the number do not count towards the 63
  // characters.
  foundation::NumberRules rules;
  rules.blanks = "";
  rules.sign = false;
  rules.prefixes = true;
  rules.lenient_digits = true;
  rules.max_chars = 63;
  return static_cast<int32_t>(foundation::ParseTypedNumber(text.substr(first, last - first + 1), rules).value);
}

}  // namespace intercom
