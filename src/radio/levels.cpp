#include "radio/levels.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/number_text.h"
#include "radio/packet_bytes.h"

namespace radio {

double RssiToDb(uint8_t level) { return (static_cast<double>(level) - 34.0) * 45.0 / 79.0 - 97.0; }

namespace {
std::string Rounded(double db) { return foundation::CFormat("%d", static_cast<int>(std::nearbyint(db))); }
}  // namespace

std::string RssiToText(uint8_t level, bool decimals) {
  if (level == 0) return "-беск.";
  const double db = RssiToDb(level);
  return decimals ? FixedText(db, 1) : Rounded(db);
}

std::string RssiValueToText(double level, bool decimals, bool one_decimal) {
  if (level == 0) return "-беск.";
  const double db = (level - 34.0) * 45.0 / 79.0 - 97.0;
  if (!decimals) return Rounded(db);
  return FixedText(db, one_decimal ? 1 : 2);
}

std::string RssiByKindText(uint8_t level, int kind) {
  switch (kind) {
    case 1: return RssiToText(level, true);
    case 2: return FixedText(level * 5.0 / 512.0, 2);
    case 3: return foundation::CFormat("%u", level);
    default: return RssiToText(level, false);
  }
}

uint32_t LevelColor(int level) {
  if (level > 128) return 0x00FF00;
  const int b = level >= 48 ? ((level - 48) * 255 / 80) & 0xFF : 0;
  return static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>((255 - b) & 0xFF);
}

bool HasSendRoute(const TTDVE& info) { return info.Source == 254 || info.Address != 0; }

namespace {
std::string Name(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
}  // namespace

bool SameRadioSource(const TTDVE& a, const TTDVE& b) {
  if (a.Source != b.Source || a.Address != b.Address) return false;
  if (a.Source != 254) return true;
  return Name(a.ServerName, sizeof a.ServerName) == Name(b.ServerName, sizeof b.ServerName) &&
         Name(a.TdveName, sizeof a.TdveName) == Name(b.TdveName, sizeof b.TdveName);
}

std::string PacketSourceText(const TTDVE& info, std::span<const std::string> site_names) {
  if (info.Source == 254)
    return Name(info.ServerName, sizeof info.ServerName) + ":" + Name(info.TdveName, sizeof info.TdveName);
  if (info.Source < site_names.size()) return site_names[info.Source] + "$" + std::to_string(info.Address);
  return std::string();
}

LevelDistance LevelDistanceAt(const LevelDistanceTable& table, int level) {
  LevelDistance none;
  constexpr size_t kFirst = 128;
  for (size_t i = 0; i + 1 < 100; ++i) {
    const LevelDistance& a = table[kFirst + i];
    const LevelDistance& b = table[kFirst + i + 1];
    if (a.Level == level) return a;
    if (b.Level == level) return b;
    if (a.Level > level && level > b.Level) {
      const float f = static_cast<float>(level - b.Level) / static_cast<float>(a.Level - b.Level);
      LevelDistance r;
      r.Distance = b.Distance + (a.Distance - b.Distance) * f;
      r.Near = b.Near + (a.Near - b.Near) * f;
      r.Far = b.Far + (a.Far - b.Far) * f;
      return r;
    }
  }
  return none;
}

void BuildLevelDistanceTable(LevelDistanceTable& table) {
  constexpr size_t kFirst = 128;
  for (size_t i = 0; i + 1 < 100;) {
    if (table[kFirst + i + 1].Level > table[kFirst + i].Level) {
      std::swap(table[kFirst + i], table[kFirst + i + 1]);
      i = 0;
    } else {
      ++i;
    }
  }
  for (int n = 127; n >= 1; --n) table[static_cast<size_t>(n)] = LevelDistanceAt(table, n);
}

void ParseNumberListFlags(NumberListFlags& flags, const char* text) {
  flags.fill(0);
  SetNumberListFlags(flags, text);
}

void SetNumberListFlags(NumberListFlags& flags, const char* text) {
  if (!text) return;
  const char* p = text;
  for (;;) {
    const uint8_t n = static_cast<uint8_t>(foundation::LeadingLong(p));
    if (n == 0) return;
    flags[n] = 1;
    p = std::strpbrk(p, ",; ");
    if (!p) return;
    ++p;
  }
}

uint8_t NumberFlagAt(const NumberListFlags& flags, int n) {
  return flags[n >= 0 && n <= 255 ? static_cast<size_t>(n) : 0];
}

}  // namespace radio
