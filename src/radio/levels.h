#pragma once
// Reception levels as texts and colours, reception-info helpers, the
// level-to-distance table of the position windows and the number-list flags.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "radio/received_packet.h"

namespace radio {

// "-беск." for 0; else (level - 34) x 45 / 79 - 97 dB, one decimal or
// rounded (halves to even).
std::string RssiToText(uint8_t level, bool decimals);
std::string RssiValueToText(double level, bool decimals, bool one_decimal);
std::string RssiByKindText(uint8_t level, int kind);
double RssiToDb(uint8_t level);
// 0x00BBGGRR: red to green over levels 48..128, pure green above 128.
uint32_t LevelColor(int level);

inline TTDVE CopyRadioInfo(const TTDVE& info) { return info; }
inline TTDVE GetRadioInfo(const BUFFER_PACKET& packet) { return packet.Info; }
bool HasSendRoute(const TTDVE& info);
bool SameRadioSource(const TTDVE& a, const TTDVE& b);
// Source 254: server name + ":" + block name; a site index below the count
// of `site_names`: that name + "$" + address; else empty. The caller (which
// knows the site list) passes its names, so this library needs no site.
std::string PacketSourceText(const TTDVE& info, std::span<const std::string> site_names);

// One record of the level-distance table.
struct LevelDistance {
  uint8_t Level = 0;
  float Distance = 0;
  float Near = 0;
  float Far = 0;
};
// Records 0..127 per level, 128..227 the calibration points.
using LevelDistanceTable = std::array<LevelDistance, 228>;
LevelDistance LevelDistanceAt(const LevelDistanceTable& table, int level);
void BuildLevelDistanceTable(LevelDistanceTable& table);

using NumberListFlags = std::array<uint8_t, 256>;
void ParseNumberListFlags(NumberListFlags& flags, const char* text);
void SetNumberListFlags(NumberListFlags& flags, const char* text);
uint8_t NumberFlagAt(const NumberListFlags& flags, int n);

}  // namespace radio
