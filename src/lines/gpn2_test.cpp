#include "lines/gpn2_test.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "devkit/eser_num.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "services/current_connection.h"

namespace lines {

namespace {

std::string Gpn2Format(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%01.1f", value);
  return text;
}

}  // namespace

uint8_t Gpn2ResistanceToCode(float kohm) {
  float y = 255.0f * kohm / (kohm + 5.1f);
  if (!(y <= 255.0f)) y = 255.0f;  // also a NaN of a negative sum
  if (y < 0.0f) y = 0.0f;
  const int t = static_cast<int>(y);
  return static_cast<uint8_t>(t < 250 ? t + 6 : t);
}

double Gpn2CodeToResistance(uint8_t code) {
  const int x = code >= 6 ? code - 6 : code;
  return x * 5.1 / (255 - x);
}

std::string Gpn2ResistanceText(uint8_t code) {
  if (code == 255) return "R > 1.3 мОм";
  char text[32];
  std::snprintf(text, sizeof text, "%1.1f кОм", Gpn2CodeToResistance(code));
  return text;
}

double Gpn2Number(const std::string& text) {
  // The longest leading part that reads as a number with a point, without
  // the locale's help.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  double value = 0;
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value += (text[i++] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  if (!digits) return 0;
  return negative ? -value : value;
}

Gpn2Thresholds Gpn2CalculateThresholds(const std::string& rpos, const std::string& rpar) {
  Gpn2Thresholds t;
  const auto a = static_cast<float>(Gpn2Number(rpar));
  const auto b = static_cast<float>(Gpn2Number(rpos));
  if (a == 0.0f || b == 0.0f) return t;
  const float p = 1.0f / (1.0f / b + 1.0f / a);
  const float mid = (a + p) * 0.5f;
  t.mid_text = Gpn2Format(mid);
  t.mid = Gpn2ResistanceToCode(mid);
  t.low = static_cast<uint8_t>(Gpn2ResistanceToCode(p) >> 1);
  t.low_text = Gpn2Format(Gpn2CodeToResistance(t.low));
  t.high = static_cast<uint8_t>((Gpn2ResistanceToCode(a) + 255) >> 1);
  t.high_text = Gpn2Format(Gpn2CodeToResistance(t.high));
  t.calculated = true;
  return t;
}

bool Gpn2Test::Exchange(uint8_t data, uint8_t command, int32_t attempts) {
  TZVDConnection* connection = CurrentConnection;
  if (!connection) return false;
  uint8_t a1 = 0, a2 = 0;
  if (!connection->LineExchange(address_, data, command, 0, &a1, &a2, attempts > 0 ? attempts : 1,
                                link_layer::TestOprosAttempts()))
    return false;
  answer1_ = a1;
  answer2_ = a2;
  return true;
}

bool Gpn2Test::ReadMemoryByte(uint8_t address, uint8_t* byte) {
  if (!Exchange(address, 100, 10)) return false;
  *byte = answer2_;
  return true;
}

bool Gpn2Test::WriteMemoryByte(uint8_t address, uint8_t byte) {
  uint8_t current = 0;
  if (!ReadMemoryByte(address, &current)) return false;
  if (current == byte) return true;
  Exchange(byte, 101, 1);
  sys::Sleep(10);
  return ReadMemoryByte(address, &current) && current == byte;
}

bool Gpn2Test::ReadCounter(int loop, uint32_t* value) {
  uint8_t bytes[4];
  if (!Exchange(static_cast<uint8_t>(4 * loop), 1, 1)) return false;
  bytes[0] = answer1_;
  bytes[1] = answer2_;
  if (!Exchange(0, 2, 1)) return false;
  bytes[2] = answer1_;
  bytes[3] = answer2_;
  if (!Exchange(0, 3, 1)) return false;
  if (answer1_ != static_cast<uint8_t>(bytes[0] + bytes[1] + bytes[2] + bytes[3])) return false;
  *value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

bool Gpn2Test::WriteCounter(int loop, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    if (!Exchange(static_cast<uint8_t>(value >> (8 * i)), static_cast<uint8_t>(30 + i), 1)) {
      last_error = "Не удалось записать в счетчик....";
      return false;
    }
  }
  if (!Exchange(static_cast<uint8_t>(loop), 34, 1)) {
    last_error = "Не удалось записать в счетчик....";
    return false;
  }
  return true;
}

bool Gpn2Test::ValidateThresholds(const std::string& low, const std::string& mid, const std::string& high) {
  CodeL = Gpn2ResistanceToCode(static_cast<float>(Gpn2Number(low)));
  CodeM = Gpn2ResistanceToCode(static_cast<float>(Gpn2Number(mid)));
  CodeH = Gpn2ResistanceToCode(static_cast<float>(Gpn2Number(high)));
  if (CodeL < CodeM && CodeM < CodeH) return true;
  last_error = "Недопустимые значения порогов...";
  return false;
}

bool Gpn2Test::WriteNamur(int loop) {
  const uint8_t codes[3] = {CodeL, CodeM, CodeH};
  const uint8_t at[3] = {Gpn2LowAddress(loop), Gpn2MidAddress(loop), Gpn2HighAddress(loop)};
  for (int i = 0; i < 3; ++i) {
    if (!WriteMemoryByte(at[i], codes[i])) return false;
    if (!WriteMemoryByte(static_cast<uint8_t>(at[i] + 8), static_cast<uint8_t>(codes[i] ^ 0xFF))) return false;
  }
  return true;
}

bool Gpn2Test::ClearNamur(int loop) {
  const uint8_t at[3] = {Gpn2LowAddress(loop), Gpn2MidAddress(loop), Gpn2HighAddress(loop)};
  for (uint8_t a : at) {
    if (!WriteMemoryByte(a, 255)) return false;
    if (!WriteMemoryByte(static_cast<uint8_t>(a + 8), 255)) return false;
  }
  return true;
}

bool Gpn2Test::ReadNamur(int loop, bool* namur, std::array<uint8_t, 3>* codes) {
  const uint8_t at[3] = {Gpn2LowAddress(loop), Gpn2MidAddress(loop), Gpn2HighAddress(loop)};
  bool all = true;
  for (int i = 0; i < 3; ++i) {
    uint8_t code = 0, complement = 0;
    if (!ReadMemoryByte(at[i], &code) || !ReadMemoryByte(static_cast<uint8_t>(at[i] + 8), &complement)) return false;
    if (complement != static_cast<uint8_t>(code ^ 0xFF)) all = false;
    if (codes) (*codes)[static_cast<size_t>(i)] = code;
  }
  *namur = all;
  return true;
}

bool Gpn2Test::ReadSerialNumber(int* first, int* second, bool* valid) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i)
    if (!ReadMemoryByte(static_cast<uint8_t>(32 + i), &b[i])) return false;
  *valid = static_cast<uint8_t>(b[0] + b[1] + b[2] + b[3]) == 0;
  *first = b[0];
  *second = b[1] + 256 * b[2];
  return true;
}

bool Gpn2Test::WriteSerialNumber(int first, int second) {
  const auto a = static_cast<uint8_t>(first);
  const auto lo = static_cast<uint8_t>(second), hi = static_cast<uint8_t>(second >> 8);
  const uint8_t bytes[4] = {a, lo, hi, static_cast<uint8_t>(-(a + lo + hi))};
  for (int i = 0; i < 4; ++i) {
    if (!Exchange(static_cast<uint8_t>(32 + i), 100, 10) || !Exchange(bytes[i], 101, 10)) return false;
  }
  return true;
}

bool Gpn2Test::ReadESerNum() {
  for (int i = 0; i < 8; ++i)
    if (!ReadMemoryByte(static_cast<uint8_t>(24 + i), &SerialBytes[static_cast<size_t>(i)])) return false;
  return true;
}

bool Gpn2Test::ESerNumValid() const {
  return SerialBytes[7] == Crc8Dallas(std::span<const uint8_t>(SerialBytes.data(), 7));
}

void Gpn2Test::WriteNewESerNum() {
  GenerateESerNum(std::span<uint8_t, 8>(SerialBytes));
  for (int i = 0; i < 8; ++i) WriteMemoryByte(static_cast<uint8_t>(24 + i), SerialBytes[static_cast<size_t>(i)]);
  ReadESerNum();
}

}  // namespace lines
