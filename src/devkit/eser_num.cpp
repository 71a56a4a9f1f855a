/*
 * Builds, checks and prints an eight-byte number made from one moment of the clock. A new number
 * starts from the installed moment source or, without one, from the system clock; its fields fill
 * bytes 0 to 6 and their CRC goes into byte 7. Validation recomputes that CRC, while the two text
 * functions print whatever bytes they get, so a caller that needs a valid number checks it first.
 */
#include "devkit/eser_num.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"

namespace {

devkit::LocalMoment LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  devkit::LocalMoment m;
  m.year = local.tm_year + 1900;
  m.month = local.tm_mon + 1;
  m.day = local.tm_mday;
  m.hour = local.tm_hour;
  m.minute = local.tm_min;
  m.second = local.tm_sec;
  m.millisecond = static_cast<int>(ms);
  return m;
}

devkit::MomentSource g_source = nullptr;

// The first eight bytes of a code; those it lacks read as 0.
std::array<uint8_t, 8> EightOf(std::span<const uint8_t> code) {
  // The array starts as zeros and the read stops at the shorter length, so short input is padded
  // rather than overrun.
  std::array<uint8_t, 8> bytes{};
  wire::ByteReader(code).Read(std::span<uint8_t>(bytes).first(std::min(code.size(), bytes.size())));
  return bytes;
}

}  // namespace

uint8_t Crc8Dallas(std::span<const uint8_t> code) {
  const std::span<const uint8_t> seven = code.first(std::min<size_t>(code.size(), 7));
  return foundation::OneWireCrc8(seven.data(), static_cast<int>(seven.size()));
}

bool IsValidESerNum(std::span<const uint8_t> code) {
  if (code.size() < 8) return false;
  const std::array<uint8_t, 8> b = EightOf(code);
  bool any = false;
  // Zeros alone would pass the CRC test, because this CRC of zero bytes is 0, so they are ruled
  // out separately.
  for (const uint8_t byte : b) any = any || byte != 0;
  return any && b[7] == Crc8Dallas(b);
}

void GenerateESerNum(std::span<uint8_t, 8> code) { devkit::MakeESerNum(g_source ? g_source() : LocalNow(), code); }

namespace devkit {

void MakeESerNum(const LocalMoment& m, std::span<uint8_t, 8> code) {
  // Only the low eight bits fit: 999 ms is stored as 231, so the millisecond cannot be recovered.
  code[0] = static_cast<uint8_t>(m.millisecond & 0xFF);
  code[1] = static_cast<uint8_t>(m.second);
  code[2] = static_cast<uint8_t>(m.minute);
  code[3] = static_cast<uint8_t>(m.hour);
  code[4] = static_cast<uint8_t>(m.day);
  code[5] = static_cast<uint8_t>(m.month);
  // 2025 is stored as 125, and ESerNumDateText adds 1900 back.
  code[6] = static_cast<uint8_t>((m.year - 1900) & 0xFF);
  // The CRC covers the first seven bytes only, so the old content of code[7] does not matter, but
  // bytes 0 to 6 must be final.
  code[7] = Crc8Dallas(code);
}

void SetMomentSource(MomentSource source) { g_source = source; }

std::string ESerNumDateText(std::span<const uint8_t> bytes) {
  const std::array<uint8_t, 8> code = EightOf(bytes);
  char text[64];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d  %02d/%02d/%04d", code[3], code[2], code[1], code[4], code[5],
                code[6] + 1900);
  return text;
}

std::string ESerNumHexText(std::span<const uint8_t> bytes, bool dashes) {
  const std::array<uint8_t, 8> code = EightOf(bytes);
  std::string text;
  char pair[4];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", code[i]);
    text += pair;
    if (dashes && (i == 0 || i == 6)) text += '-';
  }
  return text;
}

}  // namespace devkit
