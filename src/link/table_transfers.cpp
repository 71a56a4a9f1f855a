// Equipment table, zone and checksum transfers of the controller
// connections. Every block goes with 10 tries; a failed block ends a
// transfer at once with the block's last error, and what was moved before
// stays in the caller's buffer and in the out count.

#include <cstring>
#include <vector>

#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "link/transfer_progress.h"
#include "site/controller_records.h"

namespace {

constexpr int32_t kTries = 10;

constexpr uint8_t kCmdWriteCount = 48;
constexpr uint8_t kCmdReadCount = 50;
constexpr uint8_t kCmdWriteRow = 51;
constexpr uint8_t kCmdReadRow = 52;
constexpr uint8_t kCmdSaveEeprom = 53;
constexpr uint8_t kCmdSelectRecord = 81;
constexpr uint8_t kCmdSelectRow = 133;
constexpr uint8_t kCmdChecksums = 146;
constexpr uint8_t kCmdFirstChecksumStamp = 147;
constexpr uint8_t kCmdZoneStamp = 153;
constexpr uint8_t kCmdWriteZoneItem = 161;
constexpr uint8_t kCmdReadZoneItem = 162;
constexpr uint8_t kCmdZoneState = 163;
constexpr uint8_t kCmdZoneChecksum = 164;

void SetCount(int32_t* out, int32_t value) {
  if (out) *out = value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Base: what every connection offers on top of its block exchanges, and the
// "not supported" answers of the transfers a connection does not carry.

bool TZVDConnection::ReadTable(SZvdRow*, int32_t, int32_t, int32_t* rows_read, bool) {
  SetCount(rows_read, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::WriteTable(const SZvdRow*, int32_t, int32_t* rows_written, bool) {
  SetCount(rows_written, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::ReadZoneItems(SOhrZoneItem*, int32_t, int32_t, int32_t* items_read, bool) {
  SetCount(items_read, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::WriteZoneItems(const SOhrZoneItem*, int32_t, int32_t* items_written, bool) {
  SetCount(items_written, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::ReadZoneStates(uint8_t*, int32_t, int32_t, int32_t* states_read, bool) {
  SetCount(states_read, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::ReadDeviceStates(uint8_t*, int32_t, int32_t, int32_t* rows_read, bool) {
  SetCount(rows_read, 0);
  last_error_ = zvderr::kNotSupported;
  return false;
}

bool TZVDConnection::ReadDeviceCount(int32_t* count) {
  uint8_t n = 0;
  if (!ReadBlock(kCmdReadCount, &n, 1, kTries)) return false;
  if (count) *count = n;
  return true;
}

bool TZVDConnection::WriteDeviceCount(uint8_t count) { return WriteBlock(kCmdWriteCount, &count, 1, kTries); }

bool TZVDConnection::SaveToEeprom() { return WriteBlock(kCmdSaveEeprom, nullptr, 0, kTries); }

bool TZVDConnection::ReadChecksums(SFnvChecksums* out) {
  if (!out) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  SFnvChecksums read;
  uint8_t sums[12];
  if (!ReadBlock(kCmdChecksums, sums, sizeof sums, kTries)) return false;
  for (int i = 0; i < 6; ++i) read.checksums[i] = static_cast<uint16_t>(sums[2 * i] | (sums[2 * i + 1] << 8));
  // The radio controllers keep no change times.
  if (GetModel() != 2) {
    for (int i = 0; i < 6; ++i) {
      uint8_t stamp[6];
      if (!ReadBlock(static_cast<uint8_t>(kCmdFirstChecksumStamp + i), stamp, sizeof stamp, kTries)) return false;
      read.changed[i] = BcdToDateTime(stamp);
    }
  }
  std::memcpy(static_cast<void*>(out), &read, sizeof read);
  return true;
}

bool TZVDConnection::ReadZoneChecksum(SFnvStamp* out) {
  if (!out) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  uint8_t sum[2];
  uint8_t stamp[6];
  if (!ReadBlock(kCmdZoneChecksum, sum, sizeof sum, kTries)) return false;
  if (!ReadBlock(kCmdZoneStamp, stamp, sizeof stamp, kTries)) return false;
  // Copied out only when both parts came.
  out->value = static_cast<uint16_t>(sum[0] | (sum[1] << 8));
  out->changed = BcdToDateTime(stamp);
  return true;
}

// ---------------------------------------------------------------------------
// Serial connection

bool TRS232Connection::ReadTable(SZvdRow* rows, int32_t first_row, int32_t count, int32_t* rows_read,
                                 bool progress) {
  int32_t done = 0;
  SetCount(rows_read, 0);
  last_error_ = zvderr::kOk;
  if (count <= 0) return true;
  if (!rows) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  TransferProgress window(progress, count, "Чтение таблицы оборудования... (Esc - прервать)");
  for (int32_t i = 0; i < count; ++i) {
    // Row numbers are bytes: a read past row 255 goes on with row 0.
    uint8_t r = static_cast<uint8_t>((first_row + i) & 0xFF);
    if (!WriteBlock(kCmdSelectRow, &r, 1, kTries)) return false;
    uint8_t row[8];
    if (!ReadBlock(kCmdReadRow, row, sizeof row, kTries)) return false;
    if (row[0] != r) {
      // Another poller moved the controller's selection between the blocks.
      last_error_ = zvderr::kConcurrentPoll;
      return false;
    }
    std::memcpy(rows[done].Bytes(), row, sizeof row);
    SetCount(rows_read, ++done);
    if (!window.Step(done)) {
      last_error_ = zvderr::kUserAbort;
      return false;
    }
  }
  return true;
}

bool TRS232Connection::WriteTable(const SZvdRow* rows, int32_t count, int32_t* rows_written, bool progress) {
  int32_t done = 0;
  SetCount(rows_written, 0);
  last_error_ = zvderr::kOk;
  if (count <= 0) return true;
  if (!rows) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  TransferProgress window(progress, count, "Запись таблицы оборудования... (Esc - прервать)");
  // The controller takes the rows in the order sent; there is no selection.
  for (int32_t i = 0; i < count; ++i) {
    if (!WriteBlock(kCmdWriteRow, rows[i].Bytes(), 8, kTries)) return false;
    SetCount(rows_written, ++done);
    if (!window.Step(done)) {
      last_error_ = zvderr::kUserAbort;
      return false;
    }
  }
  return true;
}

bool TRS232Connection::ReadZoneItems(SOhrZoneItem* items, int32_t first_index, int32_t count, int32_t* items_read,
                                     bool progress) {
  int32_t done = 0;
  SetCount(items_read, 0);
  last_error_ = zvderr::kOk;
  if (count <= 0) return true;
  if (!items) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  TransferProgress window(progress, count, "Чтение охранных зон... (Esc - прервать)");
  while (done < count) {
    const uint16_t k = static_cast<uint16_t>(first_index + done);
    const uint8_t select[2] = {static_cast<uint8_t>(k & 0xFF), static_cast<uint8_t>(k >> 8)};
    if (!WriteBlock(kCmdSelectRecord, select, 2, kTries)) return false;
    SOhrZoneItem item;
    if (!ReadBlock(kCmdReadZoneItem, item.bytes, 5, kTries)) return false;
    if (item.Index() != k) {
      // A member of another index: the selection was moved under us. The
      // failure gets a reason instead of "OK".
      last_error_ = zvderr::kConcurrentPoll;
      return false;
    }
    if (item.IsEnd()) return true;  // the list has ended; the end is not stored
    items[done] = item;
    SetCount(items_read, ++done);
    if (!window.Step(done)) {
      last_error_ = zvderr::kUserAbort;
      return false;
    }
  }
  return true;
}

bool TRS232Connection::WriteZoneItems(const SOhrZoneItem* items, int32_t count, int32_t* items_written,
                                      bool progress) {
  int32_t done = 0;
  SetCount(items_written, 0);
  last_error_ = zvderr::kOk;
  if (!items || count < 1) return true;
  TransferProgress window(progress, count, "Запись охранных зон... (Esc - прервать)");
  for (int32_t i = 0; i < count; ++i) {
    if (!WriteBlock(kCmdWriteZoneItem, items[i].bytes, 5, kTries)) return false;
    SetCount(items_written, ++done);
    if (!window.Step(done)) {
      last_error_ = zvderr::kUserAbort;
      return false;
    }
  }
  return true;
}

bool TRS232Connection::ReadZoneStates(uint8_t* states, int32_t, int32_t count, int32_t* states_read,
                                      bool progress) {
  int32_t done = 0;
  SetCount(states_read, 0);
  last_error_ = zvderr::kOk;
  if (count <= 0) return true;
  if (!states) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  TransferProgress window(progress, count, "Получение состояния охранных зон... (Esc - прервать)");
  // The states always start with zone 0, whatever the caller asked.
  for (int32_t i = 0; i < count; ++i) {
    uint8_t zone = static_cast<uint8_t>(i & 0xFF);
    if (!WriteBlock(kCmdSelectRow, &zone, 1, kTries)) return false;
    if (!ReadBlock(kCmdZoneState, &states[done], 1, kTries)) return false;
    SetCount(states_read, ++done);
    if (!window.Step(done)) {
      last_error_ = zvderr::kUserAbort;
      return false;
    }
  }
  return true;
}

bool TRS232Connection::ReadDeviceStates(uint8_t* buffer, int32_t first_row, int32_t count, int32_t* rows_read,
                                        bool progress) {
  SetCount(rows_read, 0);
  last_error_ = zvderr::kOk;
  if (count <= 0) return true;
  if (!buffer) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  std::vector<SZvdRow> table(static_cast<size_t>(count));
  int32_t n = 0;
  bool ok = ReadTable(table.data(), first_row, count, &n, progress);
  // STATE, TEMP and ADD of every row that came, also before a failure, so
  // that the count and the buffer agree.
  for (int32_t i = 0; i < n; ++i) std::memcpy(buffer + 3 * i, table[static_cast<size_t>(i)].Bytes() + 3, 3);
  SetCount(rows_read, n);
  return ok;
}
