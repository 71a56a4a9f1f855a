// Equipment table, zone and checksum transfers of the controller
// connections. Every block goes with 10 tries; a failed block ends a
// transfer at once with the block's last error, and what was moved before
// stays in the caller's buffer and in the out count.

#include <cstring>
#include <vector>

#include "foundation/byte_reader.h"
#include "link/block_transfer.h"
#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "site/controller_records.h"

using block::Item;
using block::Transfer;

// ---------------------------------------------------------------------------
// Base: what every connection offers on top of its block exchanges, and the
// "not supported" answers of the transfers a connection does not carry.

bool TZVDConnection::ReadTable(SZvdRow*, int32_t, int32_t, int32_t* rows_read, bool) {
  return Unsupported(rows_read);
}

bool TZVDConnection::WriteTable(const SZvdRow*, int32_t, int32_t* rows_written, bool) {
  return Unsupported(rows_written);
}

bool TZVDConnection::ReadZoneItems(SOhrZoneItem*, int32_t, int32_t, int32_t* items_read, bool) {
  return Unsupported(items_read);
}

bool TZVDConnection::WriteZoneItems(const SOhrZoneItem*, int32_t, int32_t* items_written, bool) {
  return Unsupported(items_written);
}

bool TZVDConnection::ReadZoneStates(uint8_t*, int32_t, int32_t, int32_t* states_read, bool) {
  return Unsupported(states_read);
}

bool TZVDConnection::ReadDeviceStates(uint8_t*, int32_t, int32_t, int32_t* rows_read, bool) {
  return Unsupported(rows_read);
}

bool TZVDConnection::ReadDeviceCount(int32_t* count) {
  // A count that did not come is 0, never what the caller's variable held.
  block::SetCount(count, 0);
  uint8_t n = 0;
  if (!ReadBlock(block::kReadDeviceCount, &n, 1, block::kTries)) return false;
  if (count) *count = n;
  return true;
}

bool TZVDConnection::WriteDeviceCount(uint8_t count) {
  return WriteBlock(block::kWriteDeviceCount, &count, 1, block::kTries);
}

bool TZVDConnection::SaveToEeprom() { return WriteBlock(block::kSaveToEeprom, nullptr, 0, block::kTries); }

bool TZVDConnection::ReadChecksums(SFnvChecksums* out) {
  if (!out) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  SFnvChecksums read;
  uint8_t sums[12];
  if (!ReadBlock(block::kReadChecksums, sums, sizeof sums, block::kTries)) return false;
  wire::ByteReader r(sums);
  for (uint16_t& checksum : read.checksums) checksum = r.U16Le();
  // The radio controllers keep no change times.
  if (GetModel() != 2) {
    for (int i = 0; i < 6; ++i) {
      uint8_t stamp[6];
      const uint8_t command = static_cast<uint8_t>(block::kReadFirstChecksumStamp + i);
      if (!ReadBlock(command, stamp, sizeof stamp, block::kTries)) return false;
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
  if (!ReadBlock(block::kReadZoneChecksum, sum, sizeof sum, block::kTries)) return false;
  if (!ReadBlock(block::kReadZoneStamp, stamp, sizeof stamp, block::kTries)) return false;
  // Copied out only when both parts came.
  out->value = wire::ByteReader(sum).U16Le();
  out->changed = BcdToDateTime(stamp);
  return true;
}

// ---------------------------------------------------------------------------
// Serial connection

bool TRS232Connection::ReadTable(SZvdRow* rows, int32_t first_row, int32_t count, int32_t* rows_read,
                                 bool progress) {
  if (auto early = Transfer::CheckStart(*this, count, rows != nullptr, rows_read)) return *early;
  Transfer t(*this, rows_read, progress, count, "Чтение таблицы оборудования... (Esc - прервать)");
  return t.ForEach(count, [&](int32_t i) {
    // Row numbers are bytes: a read past row 255 goes on with row 0.
    const uint8_t r = static_cast<uint8_t>((first_row + i) & 0xFF);
    uint8_t row[8];
    if (!t.SelectRow(r) || !t.Read(block::kReadRow, row)) return Item::kFailed;
    // Another poller moved the controller's selection between the blocks.
    if (row[0] != r) return t.Fail(zvderr::kConcurrentPoll);
    std::memcpy(rows[i].Bytes(), row, sizeof row);
    return Item::kCounted;
  });
}

bool TRS232Connection::WriteTable(const SZvdRow* rows, int32_t count, int32_t* rows_written, bool progress) {
  if (auto early = Transfer::CheckStart(*this, count, rows != nullptr, rows_written)) return *early;
  Transfer t(*this, rows_written, progress, count, "Запись таблицы оборудования... (Esc - прервать)");
  // The controller takes the rows in the order sent; there is no selection.
  return t.ForEach(count, [&](int32_t i) {
    return t.Write(block::kWriteRow, {rows[i].Bytes(), 8}) ? Item::kCounted : Item::kFailed;
  });
}

bool TRS232Connection::ReadZoneItems(SOhrZoneItem* items, int32_t first_index, int32_t count, int32_t* items_read,
                                     bool progress) {
  if (auto early = Transfer::CheckStart(*this, count, items != nullptr, items_read)) return *early;
  Transfer t(*this, items_read, progress, count, "Чтение охранных зон... (Esc - прервать)");
  return t.ForEach(count, [&](int32_t i) {
    const uint16_t k = static_cast<uint16_t>(first_index + i);
    SOhrZoneItem item;
    if (!t.SelectRecord(k) || !t.Read(block::kReadZoneItem, item.bytes)) return Item::kFailed;
    // A member of another index: the selection was moved under us. The
    // failure gets a reason instead of "OK".
    if (item.Index() != k) return t.Fail(zvderr::kConcurrentPoll);
    if (item.IsEnd()) return Item::kEnd;  // the list has ended; the end is not stored
    items[i] = item;
    return Item::kCounted;
  });
}

bool TRS232Connection::WriteZoneItems(const SOhrZoneItem* items, int32_t count, int32_t* items_written,
                                      bool progress) {
  // No items is no transfer at all, not a missing buffer.
  if (auto early = Transfer::CheckStart(*this, items ? count : 0, true, items_written)) return *early;
  Transfer t(*this, items_written, progress, count, "Запись охранных зон... (Esc - прервать)");
  return t.ForEach(count, [&](int32_t i) {
    return t.Write(block::kWriteZoneItem, items[i].bytes) ? Item::kCounted : Item::kFailed;
  });
}

bool TRS232Connection::ReadZoneStates(uint8_t* states, int32_t, int32_t count, int32_t* states_read,
                                      bool progress) {
  if (auto early = Transfer::CheckStart(*this, count, states != nullptr, states_read)) return *early;
  Transfer t(*this, states_read, progress, count, "Получение состояния охранных зон... (Esc - прервать)");
  // The states always start with zone 0, whatever the caller asked.
  return t.ForEach(count, [&](int32_t i) {
    const bool ok = t.SelectRow(static_cast<uint8_t>(i & 0xFF)) && t.Read(block::kReadZoneState, {&states[i], 1});
    return ok ? Item::kCounted : Item::kFailed;
  });
}

bool TRS232Connection::ReadDeviceStates(uint8_t* buffer, int32_t first_row, int32_t count, int32_t* rows_read,
                                        bool progress) {
  if (auto early = Transfer::CheckStart(*this, count, buffer != nullptr, rows_read)) return *early;
  std::vector<SZvdRow> table(static_cast<size_t>(count));
  int32_t n = 0;
  bool ok = ReadTable(table.data(), first_row, count, &n, progress);
  // STATE, TEMP and ADD of every row that came, also before a failure, so
  // that the count and the buffer agree.
  for (int32_t i = 0; i < n; ++i) std::memcpy(buffer + 3 * i, table[static_cast<size_t>(i)].Bytes() + 3, 3);
  block::SetCount(rows_read, n);
  return ok;
}
