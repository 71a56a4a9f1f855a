#include "link/recorded_file_connection.h"

#include <climits>
#include <cstring>

#include "foundation/byte_reader.h"
#include "link/block_transfer.h"
#include "site/controller_records.h"

using block::SetCount;

namespace {

constexpr int32_t kCannotOpenFile = 54;  // "Ошибка открытия файла со статистикой ФНВ"

}  // namespace

TFILEConnection::TFILEConnection(const std::string& path) {
  kind_ = kKind;
  SetPortString(path);
}

TFILEConnection::~TFILEConnection() {
  if (file_.IsOpen()) file_.Close();
}

bool TFILEConnection::SetPortString(const std::string& text) {
  if (text.empty()) return false;
  path_ = foundation::CutToBufferSize(text, kPathSize);
  return true;
}

bool TFILEConnection::Open() { return true; }

// The file stays open and the connection stays connected until the object
// goes: a recorded file has nothing to release between uses.
bool TFILEConnection::Close() { return true; }

bool TFILEConnection::Ping() { return true; }

bool TFILEConnection::Connect() {
  last_error_ = kCannotOpenFile;
  if (file_.IsOpen()) {
    // A second connect opens the file afresh (it may have been replaced);
    // until that succeeds the connection is not connected.
    file_.Close();
    connected_ = 0;
  }
  if (file_.Open(path_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL)) {
    connected_ = 1;
    last_error_ = zvderr::kOk;
  }
  return connected_ != 0;
}

uint32_t TFILEConnection::RecordCount() {
  if (!file_.IsOpen()) return 0;
  return file_.GetSize() / kRecordSize;
}

bool TFILEConnection::SeekRecord(uint32_t index) {
  const uint64_t position = static_cast<uint64_t>(index) * kRecordSize;
  // Positions are 32-bit signed from the start of the file.
  if (position > static_cast<uint64_t>(INT32_MAX)) return false;
  return file_.Seek(static_cast<int32_t>(position), FILE_BEGIN);
}

bool TFILEConnection::ReadRecord(uint8_t* record) {
  // A short read is the end of the records: a remainder is no record.
  return file_.Read(record, kRecordSize) && file_.count == kRecordSize;
}

bool TFILEConnection::ReadDeviceCount(int32_t* count) {
  const uint32_t records = RecordCount();
  SetCount(count, records > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(records));
  return true;
}

TFILEConnection::ReadStart TFILEConnection::StartRead(int32_t first_row, bool row_must_exist, int32_t count,
                                                     const void* buffer, int32_t* out_count) {
  SetCount(out_count, 0);
  if (row_must_exist && (first_row < 0 || static_cast<uint32_t>(first_row) >= RecordCount())) {
    // A read that starts outside the recorded rows fails with a code of its
    // own, so the caller never reports "ОК" as the reason.
    last_error_ = zvderr::kUndefined;
    return ReadStart::kFail;
  }
  if (count > 0 && !buffer) {
    last_error_ = zvderr::kUndefined;
    return ReadStart::kFail;
  }
  if (count <= 0 || !SeekRecord(static_cast<uint32_t>(first_row))) return ReadStart::kNothing;
  return ReadStart::kRead;
}

bool TFILEConnection::ReadTable(SZvdRow* rows, int32_t first_row, int32_t count, int32_t* rows_read, bool) {
  const ReadStart start = StartRead(first_row, true, count, rows, rows_read);
  if (start != ReadStart::kRead) return start == ReadStart::kNothing;
  int32_t n = 0;
  uint8_t record[kRecordSize];
  while (n < count && ReadRecord(record)) {
    SZvdRow& row = rows[n];
    uint8_t* bytes = row.Bytes();
    bytes[0] = static_cast<uint8_t>(first_row + n);
    std::memcpy(bytes + 1, record, 7);
    SetCount(rows_read, ++n);
  }
  return true;
}

bool TFILEConnection::ReadDeviceStates(uint8_t* buffer, int32_t first_row, int32_t count, int32_t* rows_read,
                                       bool) {
  const ReadStart start = StartRead(first_row, true, count, buffer, rows_read);
  if (start != ReadStart::kRead) return start == ReadStart::kNothing;
  int32_t n = 0;
  uint8_t record[kRecordSize];
  while (n < count && ReadRecord(record)) {
    // STATE, TEMP and ADD.
    std::memcpy(buffer + static_cast<size_t>(n) * 3, record + 2, 3);
    SetCount(rows_read, ++n);
  }
  return true;
}

bool TFILEConnection::ReadLinkStatistics(SLinkStatRecord* entries, int32_t count, int32_t* entries_read, bool) {
  const ReadStart start = StartRead(0, false, count, entries, entries_read);
  if (start != ReadStart::kRead) return start == ReadStart::kNothing;
  const double now = site::NowDateTime();
  int32_t n = 0;
  uint8_t record[kRecordSize];
  while (n < count && ReadRecord(record)) {
    SLinkStatRecord& entry = entries[n];
    entry.time = now;
    entry.row = static_cast<uint8_t>(n);
    // Quality and the 16-bit failure count follow the row's 7 table bytes.
    wire::ByteReader r(record);
    r.Skip(7);
    entry.quality = r.U8();
    entry.failures = r.U16Le();
    SetCount(entries_read, ++n);
  }
  return true;
}

bool TFILEConnection::Unsupported(int32_t* out_count) {
  SetCount(out_count, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TFILEConnection::ReadBlock(uint8_t, uint8_t*, int32_t, int32_t) { return Unsupported(); }

bool TFILEConnection::WriteBlock(uint8_t, const uint8_t*, int32_t, int32_t) { return Unsupported(); }

bool TFILEConnection::Transact(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) { return Unsupported(); }

bool TFILEConnection::DirectLineCommand(uint8_t, uint8_t, uint8_t, uint16_t*, uint16_t*) { return Unsupported(); }

bool TFILEConnection::LineExchangeList(uint8_t, uint8_t, const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) {
  return Unsupported();
}

bool TFILEConnection::PollDevices(const uint8_t*, int32_t, uint8_t*, int32_t* done, bool) {
  return Unsupported(done);
}

bool TFILEConnection::AdapterReadChecked(uint8_t, uint8_t, uint8_t*, int32_t, int32_t, int32_t, bool) {
  return Unsupported();
}
