#pragma once
// The archive a radio meter sent in answer to archive reads, as the archive
// view shows it: 8-byte records (reading, temperature, state flags, a check
// byte that is the complement of the sum of bytes 0..6), the hourly archive
// of 24 records from the newest down, or a selection of days from the daily
// archive; the IRBAS-UV gas meter (kind 1) and the other meters read their
// flags differently.

#include <QDate>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "radio/block_id.h"

namespace radio_counters {
class MeterTile;
}

namespace gasverify {

inline constexpr int kArchiveColumns = 9;
inline constexpr int kArchiveRecordSize = 8;
inline constexpr int kHourlyRecords = 24;
inline constexpr uint32_t kArchiveValidColour = 0xF1FFEC;
inline constexpr uint32_t kArchiveInvalidColour = 0xF0F0FF;
inline constexpr uint8_t kIrbasMeterKind = 1;

// What the archive view takes of the meter tile's record.
struct ArchiveSource {
  BLOCK_ID id;
  uint8_t kind = 0;
  bool has_hourly = false;
  std::vector<uint8_t> hourly;  // 24 records when read
  int hour_index = 0;
  bool has_daily = false;
  std::vector<uint8_t> daily;   // one record per selected day
  std::vector<uint16_t> day_offsets;  // days back from today
};

// The archive reads of a meter tile of the radio counters window: the
// hourly buffer and the hour index of the last answer, the selected days
// and their records (as many as both lists hold).
ArchiveSource ArchiveSourceOf(const radio_counters::MeterTile& tile);

std::array<std::string, kArchiveColumns> ArchiveHeads(bool gas_meter, bool daily);
std::string ArchiveCaption(bool gas_meter, bool daily, const BLOCK_ID& id);

// Columns 2..8 of a record; empty for an invalid record or one the buffer
// does not hold whole.
std::optional<std::array<std::string, 7>> ArchiveRecordCells(std::span<const uint8_t> buffer, size_t record,
                                                             bool gas_meter);

struct ArchiveRow {
  std::string number;
  std::string label;  // "h:00" or the date
  size_t record = 0;
};
// The hourly rows: the newest record (hour index - 1, 23 for an index of 0
// and for an index beyond the 24 records) labelled with the current hour,
// then the older ones, continuing from record 23 after record 0.
std::vector<ArchiveRow> HourlyArchiveRows(int hour_index, int current_hour);
// The daily rows: one per selected day, dated today minus its offset as
// "dd/mm/yy" with the user's date separator.
std::vector<ArchiveRow> DailySelectionRows(std::span<const uint16_t> offsets, const QDate& today);

}  // namespace gasverify
