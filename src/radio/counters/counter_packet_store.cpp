/*
 * Reads the packet store and .rpk files into lists of records, and averages level bytes for the
 * graph. Store and file reading both end in radio::ParseSavedPackets; the history path then
 * filters by meter and unwraps relayed records, while the level path filters on the record's own
 * identifier. A store that is absent or cannot be read gives an empty list, whereas .rpk files
 * report a result code. LevelAverager alone keeps state between calls.
 */
#include "radio/counters/counter_packet_store.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "foundation/typed_number.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "radio/packet_bytes.h"

namespace radio_counters {

namespace {

// A relayed packet carries the relayed one from byte 11; 92 bytes of it
// are kept.
constexpr size_t kStoreInnerAt = 11;
constexpr size_t kStoreInnerSize = 92;

std::string StoreBytes(const std::string& path) {
  std::string bytes;
  if (!sys::FileExists(path) || !sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes)) return {};
  return bytes;
}

}  // namespace

BUFFER_PACKET RebuildStoredPacket(const BUFFER_PACKET& record) {
  if (record.Type() != 'R') return record;
  BUFFER_PACKET p;
  std::memcpy(p.Packet, record.Packet + kStoreInnerAt, kStoreInnerSize);
  p.Info = record.Info;
  return p;
}

uint32_t HistoryBlockValue(const BUFFER_PACKET& record) {
  // For a relayed record the identifier is at bytes 13..15, two bytes into the carried packet.
  return radio::U24At(record.Area(), record.Type() == 'R' ? kStoreInnerAt + 2 : 2);
}

std::vector<radio::StoredPacket> PacketHistory(std::string_view bytes, uint32_t filter) {
  std::vector<radio::StoredPacket> out = radio::ParseSavedPackets(bytes);
  size_t kept = 0;
  for (radio::StoredPacket& s : out) {
    if (filter != 0 && HistoryBlockValue(s.packet) != filter) continue;
    if (s.packet.Type() == 'R') s.packet = RebuildStoredPacket(s.packet);
    // Kept records move to the front of the same vector; kept never runs ahead of the record being
    // read, so nothing unread is overwritten.
    out[kept++] = s;
  }
  out.resize(kept);
  return out;
}

std::vector<radio::StoredPacket> ReadPacketHistory(const std::string& store_path, uint32_t filter) {
  return PacketHistory(StoreBytes(store_path), filter);
}

std::vector<LevelPoint> ReadLevelHistory(const std::string& store_path, uint32_t filter) {
  std::vector<LevelPoint> points;
  for (const radio::StoredPacket& s : radio::ParseSavedPackets(StoreBytes(store_path))) {
    if (filter != 0 && radio::U24At(s.packet.Area(), 2) != filter) continue;
    points.push_back({s.packet.Info.Level, s.time});
  }
  return points;
}

CounterFileSave SaveCounterPacketFile(const std::string& store_path, const std::string& rpk_path, int32_t filter,
                                      int* records) {
  switch (radio::SaveStoreAsPacketFile(store_path, rpk_path, static_cast<uint32_t>(filter), records)) {
    case radio::PacketFileSave::kSaved: return CounterFileSave::kSaved;
    case radio::PacketFileSave::kNoStore: return CounterFileSave::kNoStore;
    case radio::PacketFileSave::kNothingToSave: return CounterFileSave::kNothingToSave;
    case radio::PacketFileSave::kCreateFailed: break;
  }
  return CounterFileSave::kCreateFailed;
}

CounterFileLoad ParseCounterPacketFile(std::string_view bytes, CounterPacketFile& file) {
  // Cleared before the tests, so a refused file leaves no records of an earlier load.
  file = CounterPacketFile{};
  const std::string_view magic = radio::kPacketFileMagic;
  if (bytes.size() < magic.size()) return CounterFileLoad::kReadFailed;
  if (bytes.substr(0, magic.size()) != magic) return CounterFileLoad::kWrongType;
  // The magic is compared before the full header length, so a file with other leading bytes is
  // reported as the wrong type, and one that ends inside the header after a good magic as a read
  // failure.
  if (bytes.size() < radio::kPacketFileHeaderSize) return CounterFileLoad::kReadFailed;
  uint32_t f = 0;
  // Low byte first: 01 02 00 00 gives 513. The uint8_t cast keeps a byte of 0x80 or more from
  // being sign-extended where char is signed.
  for (size_t i = 0; i < 4; ++i) f |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[magic.size() + i])) << (8 * i);
  file.filter = static_cast<int32_t>(f);
  file.packets = radio::ParseSavedPackets(bytes.substr(radio::kPacketFileHeaderSize));
  return CounterFileLoad::kLoaded;
}

CounterFileLoad LoadCounterPacketFile(const std::string& path, CounterPacketFile& file) {
  file = CounterPacketFile{};
  std::string bytes;
  if (!sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes)) return CounterFileLoad::kOpenFailed;
  return ParseCounterPacketFile(bytes, file);
}

std::string CounterFileLoadText(CounterFileLoad result) {
  switch (result) {
    case CounterFileLoad::kOpenFailed: return "Не удается открыть файл...";
    case CounterFileLoad::kReadFailed: return "Не удается читать файл...";
    case CounterFileLoad::kWrongType: return "Выбран неправильный тип файла...";
    case CounterFileLoad::kLoaded: break;
  }
  return {};
}

double LevelAverager::Add(uint8_t level) {
  // A level of 34 gives -97 dB and 113 gives -52, with 45 dB spread over 79 steps.
  if (length_ == 0) return (level - 34.0) * 45.0 / 79.0 - 97.0;
  last_.push_back(level);
  sum_ += level;
  // The sum follows the window, so only the oldest byte is taken off. With length 2 and levels 10,
  // 20, 60 the third call averages 80 / 2 = 40.
  if (static_cast<int>(last_.size()) > length_) {
    sum_ -= last_.front();
    last_.pop_front();
  }
  const double mean = static_cast<double>(sum_) / static_cast<double>(last_.size());
  return (mean - 34.0) * 45.0 / 79.0 - 97.0;
}

bool ParseAveragingLength(const std::string& text, int& length, std::string* refusal) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, kLastAveragingLength);
  if (!value) {
    if (refusal) *refusal = foundation::FieldRangeMessage(text, 0, kLastAveragingLength);
    return false;
  }
  // The range passed to the parser above lets the value fit an int.
  length = static_cast<int>(*value);
  return true;
}

}  // namespace radio_counters
