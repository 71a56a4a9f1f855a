#pragma once
// The records of the two files the channel-list generator writes into the
// site folder, and their fillers:
//   "Zivodeve.tr": 93-byte STrRecord records, no header; the first record
//     is the controller, then devices and channels in the generator's order.
//   "GorKev.map": one 500-byte SMapHeader, then one 170-byte SMapItem per
//     icon of the site map.
// Little-endian, texts in the Windows Cyrillic code page. In memory the
// poller record keeps its name as a 0-terminated text at byte 0; in the
// file it is a length byte followed by 64 characters.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/channel_address.h"

#pragma pack(push, 1)
struct STrRecord {
  char name[65] = {};      // 0-terminated in memory, at most 64 characters
  int32_t kind = 0;        // 0 controller, 1 device, 2 channel (2/3 behind a sub-controller)
  int32_t marker = 0;      // 1 controller and device records, 0 channel records
  int32_t zero = 0;
  int32_t type = 0;        // device type code or channel type
  uint8_t data[12] = {};   // device: ADDR, two parameter bytes; channel: A1..A4 (16-bit) and a 32-bit value
};
struct SMapHeader {
  char signature[2] = {};  // "MB"
  uint8_t reserved1[256] = {};
  int16_t count = 0;       // items that follow
  uint8_t reserved2[50] = {};
  char name[40] = {};      // collector name, at most 39 characters
  uint8_t version = 0;     // 3
  uint8_t reserved3[11] = {};
  uint16_t A1 = 0;         // the object channel
  uint16_t A2 = 0;
  uint16_t A3 = 0;
  uint16_t A4 = 0;
  int32_t value = 0;       // 10 once complete
  uint8_t reserved4[126] = {};
};
struct SMapItem {
  uint16_t A1 = 0;
  uint16_t A2 = 0;
  uint16_t A3 = 0;
  uint16_t A4 = 0;
  uint8_t type = 0;        // the channel's DTYPE
  uint8_t subKind = 0;
  int32_t x = 0;
  int32_t y = 0;
  int16_t value1 = 0;
  int16_t value2 = 0;
  char name[40] = {};      // at most 39 characters
  uint8_t reserved1[2] = {};
  int16_t links[4] = {};
  int32_t style[3] = {};
  uint8_t reserved2[86] = {};
};
#pragma pack(pop)
static_assert(sizeof(STrRecord) == 93 && sizeof(SMapHeader) == 500 && sizeof(SMapItem) == 170);

inline constexpr int kTrNameMax = 64;
inline constexpr int kMapNameMax = 39;

// Reads one record off the front of `bytes` (93 bytes) and advances it; the
// name's length byte is taken as at most 64. False when fewer bytes remain.
bool ReadTrRecord(STrRecord& record, std::span<const uint8_t>& bytes);
// Appends the record's 93 file bytes to `out` (name as length byte and
// characters).
void WriteTrRecord(const STrRecord& record, std::string& out);
// A device record: name (UTF-8, cut to 64 characters), kind, marker 1, type
// and the three device bytes.
void FillTrDevice(STrRecord& record, const std::string& name, int kind, int type, uint8_t addr, uint8_t param1,
                  uint8_t param2);
// A channel record: name, kind, marker 0, type, the address and a 32-bit value.
void FillTrChannel(STrRecord& record, const std::string& name, int kind, int type, const SData& address,
                   int32_t value);
// The name of a record as UTF-8.
std::string TrRecordName(const STrRecord& record);

void InitMapHeader(SMapHeader& header);
void InitMapItem(SMapItem& item);
// Fills an item: the address, type, sub-kind, position, the two 16-bit
// values, the name (UTF-8, cut to 39 characters), link numbers 0 and the
// style values of its type.
void FillMapItem(SMapItem& item, const SData& address, uint8_t type, uint8_t sub_kind, int32_t x, int32_t y,
                 int16_t value1, int16_t value2, const std::string& name);

namespace channels {

// Position of the item written after `written` others: rows of 20 icons,
// 40 units apart, rows 48 units apart, from (32, 32).
void MapItemPosition(int written, int32_t* x, int32_t* y);
// Up to four comma-separated numbers of a "Связь ФНВ" cell, each a whole
// number -32768..32767 (blanks around it ignored); missing or empty parts 0.
// A part that is no such number ("7x", "70000") gives no links at all:
// false, the four 0.
bool ParseMapLinks(const std::string& text, int16_t links[4]);

// The bytes of "GorKev.map" as the generator builds it: a header with the
// collector name, then the items placed in the order they come.
class TMapFileBuilder {
 public:
  explicit TMapFileBuilder(const std::string& collector_name);
  // Places the item (its x and y are set here) and appends it.
  void Add(SMapItem item);
  int count() const { return count_; }
  // The header completed with the count, the object channel and 10, then
  // the items.
  std::string Bytes(const SData& object_channel) const;

 private:
  SMapHeader header_;
  std::string items_;
  int count_ = 0;
};

}  // namespace channels
