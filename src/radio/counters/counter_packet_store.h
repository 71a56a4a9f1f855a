#pragma once
// The packet history of the radio counters window: the workbench's packet
// store read for one meter or all (relayed packets shown as the meter's
// own), radio packet files (.rpk) written with the log's filter and read
// back, and the averaging of the level graph.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "radio/packet_files.h"
#include "radio/received_packet.h"

namespace radio_counters {

// The packet a stored record stands for: a relayed record ('R') gives the
// packet it carries (record bytes 11..102) with the record's reception
// info; any other record itself.
BUFFER_PACKET RebuildStoredPacket(const BUFFER_PACKET& record);

// The meter a stored record belongs to in the history: the carried
// packet's for a relayed record, else the record's bytes 2..4.
uint32_t HistoryBlockValue(const BUFFER_PACKET& record);

// The records of the store `bytes` for the history of `filter` (0 = all),
// rebuilt; whole records only.
std::vector<radio::StoredPacket> PacketHistory(std::string_view bytes, uint32_t filter);
// The same read from the store file; empty when it does not exist.
std::vector<radio::StoredPacket> ReadPacketHistory(const std::string& store_path, uint32_t filter);

// The level points of the store for `filter` (records selected by their own
// bytes 2..4, relayed ones not unwrapped): level byte and reception time.
struct LevelPoint {
  uint8_t level = 0;
  double time = 0;
};
std::vector<LevelPoint> ReadLevelHistory(const std::string& store_path, uint32_t filter);

enum class CounterFileSave { kSaved, kNoStore, kNothingToSave, kCreateFailed };
// "RADIOPACKETS", the filter and every record of the store whose own bytes
// 2..4 equal the filter (all when 0), through the safe write. With no
// record nothing is written (an older file of that name stays as it was).
CounterFileSave SaveCounterPacketFile(const std::string& store_path, const std::string& rpk_path, int32_t filter,
                                      int* records = nullptr);

enum class CounterFileLoad { kLoaded, kOpenFailed, kReadFailed, kWrongType };
struct CounterPacketFile {
  int32_t filter = 0;
  std::vector<radio::StoredPacket> packets;
};
// A .rpk file's header and whole records (a partial last record is left
// out); nothing in `file` unless kLoaded.
CounterFileLoad ParseCounterPacketFile(std::string_view bytes, CounterPacketFile& file);
CounterFileLoad LoadCounterPacketFile(const std::string& path, CounterPacketFile& file);
// "Не удается открыть файл...", "Не удается читать файл...", "Выбран
// неправильный тип файла..."; empty for kLoaded.
std::string CounterFileLoadText(CounterFileLoad result);

// The level graph's points: with a length n above 0 the mean of the last n
// level bytes (all so far while fewer) converted to dB after averaging;
// with 0 each byte's own dB value.
class LevelAverager {
 public:
  explicit LevelAverager(int length = 0) : length_(length < 0 ? 0 : length > 256 ? 256 : length) {}
  double Add(uint8_t level);
  int length() const { return length_; }

 private:
  int length_;
  std::deque<uint8_t> last_;
  long sum_ = 0;
};

// The averaging length typed by the operator: one whole number 0..256 (0: no
// averaging). False for anything else ("abc", "7x", 300), `length` then
// left as it was and `refusal` (when given) holding the message with the
// range.
inline constexpr int kLastAveragingLength = 256;
bool ParseAveragingLength(const std::string& text, int& length, std::string* refusal = nullptr);

}  // namespace radio_counters
