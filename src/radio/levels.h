#pragma once
// Reception levels as texts and colours, reception-info helpers, the
// level-to-distance table of the position windows and the number-list flags.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "radio/block_id.h"
#include "radio/received_packet.h"

namespace radio {

// "-беск." for 0; else (level - 34) x 45 / 79 - 97 dB, one decimal or
// rounded (halves to even).
std::string RssiToText(uint8_t level, bool decimals);
std::string RssiValueToText(double level, bool decimals, bool one_decimal);
std::string RssiByKindText(uint8_t level, int kind);
// A factor outside 2..6 counts as 3.6; level = factor x value x 2 x 0.2.
std::string ReportedRssiToText(double factor, double value, bool decimals, bool one_decimal);
// The receiver's curve of dB over a reading (polynomial of degree 5).
std::string RssiCurveToText(double reading, bool decimals, bool one_decimal);
std::string RssiCurveByteText(uint8_t reading, bool decimals);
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

// The distinct receivers heard, one entry per source text.
class TTDVE_LIST {
 public:
  explicit TTDVE_LIST(std::vector<std::string> site_names = {}) : site_names_(std::move(site_names)) {}
  int Count() const { return static_cast<int>(entries_.size()); }
  const TTDVE* Get(int index) const;
  void Delete(int index);
  void Clear() { entries_.clear(); }
  int IndexOf(const TTDVE& info) const;
  void AddUnique(const TTDVE& info);

 private:
  std::vector<std::string> site_names_;
  std::vector<TTDVE> entries_;
};

// The blocks heard with their levels: bytes 0..2 BLOCK_ID, byte 3 the level,
// sorted by the 24-bit identifier, each identifier once.
class BLOCK_RSSI_LIST {
 public:
  static uint32_t Entry(const BLOCK_ID& id, uint8_t level) { return id.Value() | static_cast<uint32_t>(level) << 24; }
  int Count() const { return static_cast<int>(entries_.size()); }
  uint32_t Get(int index) const;  // all bits set outside the list
  int IndexOf(uint32_t id24) const;
  void Add(uint32_t entry);
  std::string ToText() const;

 private:
  std::vector<uint32_t> entries_;
};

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
// A list of receiver numbers as the ТДВ-Э lists keep it ("3,5;7 9"): each
// number whole in 1..255, separated by ',', ';' or blanks; an empty text is
// no number. None for a damaged list ("7x", "300", "-1", "0"): a list is
// never read as its leading digits nor a number cut to a byte.
std::optional<NumberListFlags> ReadNumberList(std::string_view text);
uint8_t NumberFlagAt(const NumberListFlags& flags, int n);

}  // namespace radio
