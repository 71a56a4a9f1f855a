#pragma once
// The arrival (or sending) times of the numbered audio packets of a talk
// with the dispatch server, and what the statistics window makes of them:
// the per-packet table with gaps, the text listing, the smallest jitter
// buffer that would have absorbed the timing, the distribution of the
// intervals and the clipboard texts. The record is a fixed array so that
// Add never allocates during a talk.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace intercom {

inline constexpr uint32_t kPacketStatisticSize = 10000;

struct PACKET_STATISTIC {
  uint16_t Numbers[kPacketStatisticSize] = {};
  double Times[kPacketStatisticSize] = {};
  uint32_t Count = 0;
  uint32_t Frequency = 0;
  int64_t FirstCounter = 0;
  int32_t PacketMs = 0;
  uint32_t LostCount = 0;
  uint32_t LateCount = 0;

  // The high-resolution counter: its frequency (0: none) and its reading
  // (false: it cannot be read). Tests put their own clock here.
  std::function<uint32_t()> frequency;
  std::function<bool(int64_t&)> counter;

  PACKET_STATISTIC();
  void Reset();
  void Add(uint16_t number);
  uint16_t GetNumber(uint32_t index) const { return index < Count ? Numbers[index] : 0; }
  double GetTime(uint32_t index) const { return index < Count ? Times[index] : 0; }
  void SetPacketMs(int32_t ms) { PacketMs = ms; }
};

// One row of the table: a gap row has no values.
struct PackStatRow {
  bool gap = false;
  uint16_t number = 0;
  std::string time, interval, deviation;
};

struct PackStatBar {
  double x = 0;
  uint32_t height = 0;
  std::string label;
  uint32_t color = 0;  // 0xRRGGBB
};

// Everything the statistics window shows for a snapshot; `decimal` is the
// separator of the user's numbers.
struct PackStatView {
  std::string caption, count_header, interval_header;
  std::string count, interval, mean, lost, late;
  bool jitter_set = false;  // false: the jitter label keeps its text
  std::string jitter;
  std::vector<PackStatRow> rows;
  std::vector<std::string> text;
  std::vector<PackStatBar> bars;
};
PackStatView BuildPackStatView(const PACKET_STATISTIC& stat, bool received, char decimal);

// The clipboard texts: the text list, number and time, CSV.
std::string PackStatCopyText(const PackStatView& view);
std::string PackStatTimeText(const PACKET_STATISTIC& stat);
std::string PackStatCsvText(const PACKET_STATISTIC& stat);

}  // namespace intercom
