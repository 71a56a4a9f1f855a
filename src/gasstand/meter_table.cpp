/*
 * Keeps the meters heard by radio in a fixed array sorted by serial without gaps, so a loop may
 * stop at the first entry with serial 0. Packets enter through StoreMeterRecord, which refreshes a
 * known meter or opens a gap for a new one; the expiry tick and the range filter take entries out
 * through RemoveMeterRecord, which closes the gap again. An index into the table therefore holds
 * only until the next store or removal.
 */
#include "gasstand/meter_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace gasstand {

// Bits 24..31 are ignored: 0x170064 gives year 0x17 = 23 and number 0x64 = 100, so "23-00100".
std::string FormatGasMeterSerial(uint32_t serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%05d", static_cast<int>((serial >> 16) & 0xFF),
                static_cast<int>(serial & 0xFFFF));
  return text;
}

void ClearMeterRecord(METER_RECORD& record) { record = METER_RECORD{}; }

void ClearMeterTable(METER_TABLE& table) {
  for (METER_RECORD& r : table.Records) ClearMeterRecord(r);
}

int CountMeterRecords(const METER_TABLE& table) {
  int n = 0;
  while (n < kMeterTableSize && table.Records[n].Serial != 0) ++n;
  return n;
}

int FindMeterRecord(const METER_TABLE& table, uint32_t serial) {
  for (int i = 0; i < kMeterTableSize; ++i)
    if (table.Records[i].Serial != 0 && table.Records[i].Serial == serial) return i;
  return -1;
}

namespace {
void CopyHead(uint8_t (&into)[kPacketHeadSize], std::span<const uint8_t> packet) {
  // Zeroing first keeps the tail of a longer earlier packet from surviving behind a shorter new
  // one.
  std::memset(into, 0, sizeof into);
  std::memcpy(into, packet.data(), std::min(packet.size(), kPacketHeadSize));
}
}  // namespace

bool StoreMeterRecord(METER_TABLE& table, uint32_t serial, std::span<const uint8_t> packet, const TTDVE& info) {
  if (serial == 0) return false;
  for (int i = 0; i < kMeterTableSize && table.Records[i].Serial != 0; ++i) {
    METER_RECORD& r = table.Records[i];
    if (r.Serial == serial) {
      r.Lifetime = kMeterLifetime;
      CopyHead(r.LastPacket, packet);
      r.Info = info;
      return false;
    }
  }
  // A meter ordered to take this serial leaves its old entry.
  for (int i = 0; i < kMeterTableSize && table.Records[i].Serial != 0; ++i) {
    if (table.Records[i].ReplacementSerial != 0 && table.Records[i].ReplacementSerial == serial) {
      // Removed before the new place is searched for, because the removal shifts the later entries
      // down.
      RemoveMeterRecord(table, i);
      break;
    }
  }
  int place = 0;
  while (place < kMeterTableSize && table.Records[place].Serial != 0 && table.Records[place].Serial < serial) ++place;
  if (place == kMeterTableSize) return false;
  if (table.Records[place].Serial != 0) {
    // Copied from the end down, so that no entry is overwritten before it has moved; in a full
    // table the last entry, the one with the largest serial, drops out.
    for (int i = kMeterTableSize - 2; i >= place; --i)
      if (table.Records[i].Serial != 0) table.Records[i + 1] = table.Records[i];
  }
  METER_RECORD& r = table.Records[place];
  ClearMeterRecord(r);
  r.Serial = serial;
  r.Lifetime = kMeterLifetime;
  CopyHead(r.LastPacket, packet);
  r.Info = info;
  return true;
}

void RemoveMeterRecord(METER_TABLE& table, int index) {
  if (index < 0 || index >= kMeterTableSize) return;
  ClearMeterRecord(table.Records[index]);
  for (int i = index + 1; i < kMeterTableSize && table.Records[i].Serial != 0; ++i) {
    table.Records[i - 1] = table.Records[i];
    ClearMeterRecord(table.Records[i]);
  }
}

bool ExpireMeterRecord(METER_TABLE& table) {
  for (int i = 0; i < kMeterTableSize; ++i) {
    METER_RECORD& r = table.Records[i];
    if (r.Serial == 0) continue;
    // A fresh lifetime of 120 reaches 0 after 120 calls and the entry leaves on the next one; the
    // entries behind it are not counted down in that call.
    if (r.Lifetime <= 0) {
      RemoveMeterRecord(table, i);
      return true;
    }
    --r.Lifetime;
  }
  return false;
}

int RemoveMetersOutsideRange(METER_TABLE& table, uint32_t from, uint32_t to) {
  int removed = 0;
  for (int i = 0; i < kMeterTableSize;) {
    const uint32_t serial = table.Records[i].Serial;
    if (serial != 0 && (serial < from || serial > to)) {
      RemoveMeterRecord(table, i);
      ++removed;
      continue;  // the entry that moved up is tested next
    }
    ++i;
  }
  return removed;
}

void FillMeterSerialGrid(const METER_TABLE& table, MeterSerialGrid& grid) {
  const int used = CountMeterRecords(table);
  // With 3 meters the grid gets 8 rows, and rows 3 to 7 are blank.
  const int rows = std::max(used, 8);
  grid.SetRowCount(rows);
  for (int row = 0; row < rows && row < kMeterTableSize; ++row) {
    if (row < used) {
      grid.SetSerialCell(row, FormatGasMeterSerial(table.Records[row].Serial), table.Records[row].Lifetime);
    } else {
      grid.SetSerialCell(row, "", 0);
    }
  }
}

}  // namespace gasstand
