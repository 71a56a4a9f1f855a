/*
 * Packs a local moment into an eight-byte code whose last byte is a checksum over the first seven,
 * tests such codes and prints them as a date or as hex. GenerateESerNum takes the moment from the
 * installed source, or from the system clock when none is set, and passes it to MakeESerNum.
 */
#include "lines/eser_num.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "foundation/checksums.h"

namespace {

lines::LocalMoment LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  lines::LocalMoment m;
  m.year = local.tm_year + 1900;
  m.month = local.tm_mon + 1;
  m.day = local.tm_mday;
  m.hour = local.tm_hour;
  m.minute = local.tm_min;
  m.second = local.tm_sec;
  m.millisecond = static_cast<int>(ms);
  return m;
}

lines::MomentSource g_source = nullptr;

}  // namespace

uint8_t Crc8Dallas(const uint8_t* code) { return foundation::OneWireCrc8(code, 7); }

bool IsValidESerNum(const uint8_t* code) {
  bool any = false;
  for (int i = 0; i < 8; ++i) any = any || code[i] != 0;
  // Eight zero bytes are refused separately, because the Dallas checksum of seven zeros is itself
  // 0 and would match.
  return any && code[7] == Crc8Dallas(code);
}

void GenerateESerNum(uint8_t* code) { lines::MakeESerNum(g_source ? g_source() : LocalNow(), code); }

namespace lines {

void MakeESerNum(const LocalMoment& m, uint8_t* code) {
  // Only the low eight bits fit: 700 ms is stored as 188.
  code[0] = static_cast<uint8_t>(m.millisecond & 0xFF);
  code[1] = static_cast<uint8_t>(m.second);
  code[2] = static_cast<uint8_t>(m.minute);
  code[3] = static_cast<uint8_t>(m.hour);
  code[4] = static_cast<uint8_t>(m.day);
  code[5] = static_cast<uint8_t>(m.month);
  // Years count from 1900, so 2024 is stored as 124, and ESerNumDateText adds the 1900 back.
  code[6] = static_cast<uint8_t>((m.year - 1900) & 0xFF);
  // Must come last, as it reads the seven bytes filled above.
  code[7] = Crc8Dallas(code);
}

void SetMomentSource(MomentSource source) { g_source = source; }

std::string ESerNumDateText(const uint8_t* code) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d  %02d/%02d/%04d", code[3], code[2], code[1], code[4], code[5],
                code[6] + 1900);
  return text;
}

std::string ESerNumHexText(const uint8_t* code, bool dashes) {
  std::string text;
  char pair[4];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", code[i]);
    text += pair;
    if (dashes && (i == 0 || i == 6)) text += '-';
  }
  return text;
}

}  // namespace lines
