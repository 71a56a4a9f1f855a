/*
 * Converts poller and map records between structs, text fields and their byte form. A poller name
 * is zero-ended in memory and length-prefixed in bytes, and ReadTrRecord and WriteTrRecord
 * translate between the two. The Fill functions reset a record before setting it, so nothing of
 * its former content remains. TMapFileBuilder collects map items as raw bytes and puts the header
 * in front when the result is asked for, once the count is known.
 */
#include "channels/poller_map_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "channels/channel_tree.h"
#include "foundation/typed_number.h"
#include "platform/codepage.h"

namespace {

void PutPollerU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void PutPollerI32(uint8_t* at, int32_t v) {
  // Shifted as unsigned, low byte first: -2 is stored as FE FF FF FF.
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(u >> (8 * i));
}

void SetPollerName(STrRecord& record, const std::string& utf8) {
  channels::SetFieldText(record.name, sizeof record.name, utf8, kTrNameMax);
}

}  // namespace

bool ReadTrRecord(STrRecord& record, std::span<const uint8_t>& bytes) {
  // On short input neither the record nor the span changes, so a caller can loop until false and
  // then see what is left over.
  if (bytes.size() < sizeof(STrRecord)) return false;
  // A length byte above the limit is cut, so the copy and the closing zero stay inside the name.
  const size_t length = std::min<size_t>(bytes[0], kTrNameMax);
  record = STrRecord{};
  std::memcpy(record.name, bytes.data() + 1, length);
  record.name[length] = 0;
  // From byte 65 on, the struct and its byte form are laid out alike and are copied as one block;
  // just the name before it differs.
  std::memcpy(reinterpret_cast<uint8_t*>(&record) + 65, bytes.data() + 65, sizeof(STrRecord) - 65);
  bytes = bytes.subspan(sizeof(STrRecord));
  return true;
}

void WriteTrRecord(const STrRecord& record, std::string& out) {
  uint8_t raw[sizeof(STrRecord)] = {};
  // The scan is bounded, so a name without a closing zero is still read within its limit. Bytes
  // after the name stay zero in the output.
  const size_t length = strnlen(record.name, kTrNameMax);
  raw[0] = static_cast<uint8_t>(length);
  std::memcpy(raw + 1, record.name, length);
  std::memcpy(raw + 65, reinterpret_cast<const uint8_t*>(&record) + 65, sizeof(STrRecord) - 65);
  out.append(reinterpret_cast<const char*>(raw), sizeof raw);
}

// A marker of 1 goes with a device, whose parameters take the first three data bytes;
// FillTrChannel sets 0 and lays out the same bytes differently.
void FillTrDevice(STrRecord& record, const std::string& name, int kind, int type, uint8_t addr, uint8_t param1,
                  uint8_t param2) {
  record = STrRecord{};
  SetPollerName(record, name);
  record.kind = kind;
  record.marker = 1;
  record.type = type;
  record.data[0] = addr;
  record.data[1] = param1;
  record.data[2] = param2;
}

// Address 1/2/3/4 with value 5 fills data with 01 00 02 00 03 00 04 00 05 00 00 00.
void FillTrChannel(STrRecord& record, const std::string& name, int kind, int type, const SData& address,
                   int32_t value) {
  record = STrRecord{};
  SetPollerName(record, name);
  record.kind = kind;
  record.marker = 0;
  record.type = type;
  PutPollerU16(record.data + 0, address.A1);
  PutPollerU16(record.data + 2, address.A2);
  PutPollerU16(record.data + 4, address.A3);
  PutPollerU16(record.data + 6, address.A4);
  PutPollerI32(record.data + 8, value);
}

std::string TrRecordName(const STrRecord& record) { return channels::FieldText(record.name, sizeof record.name); }

void InitMapHeader(SMapHeader& header) {
  header = SMapHeader{};
  header.signature[0] = 'M';
  header.signature[1] = 'B';
  header.version = 3;
}

void InitMapItem(SMapItem& item) { item = SMapItem{}; }

void FillMapItem(SMapItem& item, const SData& address, uint8_t type, uint8_t sub_kind, int32_t x, int32_t y,
                 int16_t value1, int16_t value2, const std::string& name) {
  InitMapItem(item);
  item.A1 = address.A1;
  item.A2 = address.A2;
  item.A3 = address.A3;
  item.A4 = address.A4;
  item.type = type;
  item.subKind = sub_kind;
  item.x = x;
  item.y = y;
  item.value1 = value1;
  item.value2 = value2;
  channels::SetFieldText(item.name, sizeof item.name, name, kMapNameMax);
  int32_t first = 0;
  int32_t second = 0;
  switch (type) {
    case 10: first = 1; second = 2; break;
    // The one type whose style depends on sub_kind: 0 gives 4, 1 gives 3 and other values give 5.
    // Types without a case keep both styles at 0.
    case 11: first = sub_kind == 0 ? 4 : sub_kind == 1 ? 3 : 5; break;
    case 12: first = 5; break;
    case 13: first = 6; break;
    case 15: first = 8; break;
    case 16: first = 9; second = 10; break;
    case 19: first = 11; break;
    case 20: first = 12; break;
    case 22: first = 13; break;
    case 24: first = 14; break;
    case 25: first = 15; break;
    case 26: first = 16; break;
    default: break;
  }
  item.style[0] = first;
  item.style[1] = second;
}

namespace channels {

void MapItemPosition(int written, int32_t* x, int32_t* y) {
  // Twenty items make a row of 800: item 0 lies at (32, 32), item 19 at (792, 32) and item 20 at
  // (32, 80).
  const long step = 40L * written;
  *x = static_cast<int32_t>(step % 800 + 32);
  *y = static_cast<int32_t>((step / 800) * 48 + 32);
}

// All or nothing: one bad part sets the four links to 0. An empty part counts as 0, so "3,,5"
// gives 3, 0, 5, 0, and text after a fourth comma is ignored.
bool ParseMapLinks(const std::string& text, int16_t links[4]) {
  int16_t read[4] = {};
  size_t pos = 0;
  for (int i = 0; i < 4 && pos <= text.size(); ++i) {
    const size_t comma = text.find(',', pos);
    const std::string_view part = foundation::TrimField(
        std::string_view(text).substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    // One past the end stops the loop, whereas a closing comma leaves pos at the end and yields
    // one more empty part.
    pos = comma == std::string::npos ? text.size() + 1 : comma + 1;
    if (part.empty()) continue;
    // Whole: "7x" is no link 7, "70000" no link 4464.
    const std::optional<int64_t> link = foundation::ReadFieldInteger(part, INT16_MIN, INT16_MAX);
    if (!link) {
      for (int k = 0; k < 4; ++k) links[k] = 0;
      return false;
    }
    read[i] = static_cast<int16_t>(*link);
  }
  for (int k = 0; k < 4; ++k) links[k] = read[k];
  return true;
}

TMapFileBuilder::TMapFileBuilder(const std::string& collector_name) {
  InitMapHeader(header_);
  SetFieldText(header_.name, sizeof header_.name, collector_name, kMapNameMax);
}

// The position follows from the order of adding, so the x and y the caller set are replaced, in
// this copy only.
void TMapFileBuilder::Add(SMapItem item) {
  // The record is packed: its fields are set through aligned copies.
  int32_t x = 0;
  int32_t y = 0;
  MapItemPosition(count_, &x, &y);
  item.x = x;
  item.y = y;
  items_.append(reinterpret_cast<const char*>(&item), sizeof item);
  ++count_;
}

std::string TMapFileBuilder::Bytes(const SData& object_channel) const {
  // Works on a copy of the header, so more items can be added and the bytes asked for again. The
  // count field has 16 bits, which limits a map to 32767 items.
  SMapHeader header = header_;
  header.count = static_cast<int16_t>(count_);
  header.A1 = object_channel.A1;
  header.A2 = object_channel.A2;
  header.A3 = object_channel.A3;
  header.A4 = object_channel.A4;
  header.value = 10;
  std::string out(reinterpret_cast<const char*>(&header), sizeof header);
  out += items_;
  return out;
}

}  // namespace channels
