/*
 * Appends readings to a growing file of fixed-size little-endian records and reads back the last
 * one. A block is found from the end: the closing record's row byte says how many records to step
 * back, so the file needs no header or index. Parsing and writing must keep the same field order,
 * as both work on raw bytes rather than on the struct's memory.
 */
#include "site/link_stats_file.h"

#include <cerrno>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/byte_writer.h"
#include "platform/safe_file.h"

namespace {

constexpr size_t kRecordSize = sizeof(SLinkStatRecord);

SLinkStatRecord ParseRecord(wire::ByteReader& reader) {
  SLinkStatRecord record;
  // The two halves are read in separate statements because the low word comes first in the file.
  const uint64_t low = reader.U32Le();
  const uint64_t high = reader.U32Le();
  const uint64_t bits = low | (high << 32);
  double time = 0;
  // The double travels as its bit pattern; memcpy reinterprets it without breaking aliasing rules.
  std::memcpy(&time, &bits, sizeof time);
  record.time = time;
  record.row = reader.U8();
  record.quality = reader.U8();
  record.failures = reader.U16Le();
  return record;
}

void PutRecord(wire::ByteWriter& writer, double time, uint8_t row, uint8_t quality, uint16_t failures) {
  uint64_t bits = 0;
  std::memcpy(&bits, &time, sizeof bits);
  writer.PutU32Le(static_cast<uint32_t>(bits));
  writer.PutU32Le(static_cast<uint32_t>(bits >> 32));
  writer.PutU8(row);
  writer.PutU8(quality);
  writer.PutU16Le(failures);
}

}  // namespace

int site::ParseLastLinkStats(std::string_view bytes, SLinkStatRecord* records, int maximum, double* time) {
  if (bytes.empty() || bytes.size() % kRecordSize != 0) return 0;
  const size_t total = bytes.size() / kRecordSize;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  wire::ByteReader closing(data + (total - 1) * kRecordSize, kRecordSize);
  const SLinkStatRecord last = ParseRecord(closing);
  const size_t count = last.row;
  // The closing record itself is not counted. With 84 bytes there are 7 records; a closing row of
  // 3 passes, and the block starts at (7 - 1 - 3) * 12 = byte 36.
  if (count > total - 1) return 0;
  // Set even for a block of no records, where the result is 0 as well.
  if (time) *time = last.time;
  wire::ByteReader reader(data + (total - 1 - count) * kRecordSize, count * kRecordSize);
  int copied = 0;
  for (size_t i = 0; i < count && copied < maximum; ++i) records[copied++] = ParseRecord(reader);
  return reader.ok() ? copied : 0;
}

int site::ReadLastLinkStats(const std::string& path, SLinkStatRecord* records, int maximum, double* time) {
  std::string bytes;
  if (!sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes)) return 0;
  return ParseLastLinkStats(bytes, records, maximum, time);
}

bool site::AppendLinkStats(const std::string& path, const SLinkStatRecord* records, int count, double time) {
  // The count has to fit the closing record's one row byte.
  if (count < 0 || count > 255) return false;
  // The records are appended to what the file holds: a file that is there
  // but cannot be read (or is past its bound) is not written over.
  std::string bytes;
  int code = 0;
  // A file that does not exist yet is the one read failure that goes on, starting the first block.
  if (!sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes, &code) && code != ENOENT) return false;
  const size_t old_size = bytes.size();
  bytes.resize(old_size + (count + 1) * kRecordSize);
  // The pointer is taken after the resize, which may move the buffer.
  wire::ByteWriter writer(reinterpret_cast<uint8_t*>(bytes.data()) + old_size, (count + 1) * kRecordSize);
  for (int i = 0; i < count; ++i)
    PutRecord(writer, records[i].time, records[i].row, records[i].quality, records[i].failures);
  PutRecord(writer, time, static_cast<uint8_t>(count), 0, 0);
  return writer.ok() && sys::WriteFileAtomically(path, bytes);
}
