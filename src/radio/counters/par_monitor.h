#pragma once
// The parameter monitor's rows without its window: one row per packet of
// its meter (number, date, time, level and the meter's values), the column
// titles of the meter kind, and the autosave line of a row.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "radio/received_packet.h"

namespace radio_counters {

inline constexpr int kParMonitorColumns = 10;
using ParMonitorCells = std::array<std::string, kParMonitorColumns>;

class ParMonitorRows {
 public:
  ParMonitorRows(uint8_t kind, uint32_t block) : kind_(kind), block_(block & 0xFFFFFF) {}

  uint8_t kind() const { return kind_; }
  uint32_t block() const { return block_; }
  // "Температура 0,5 градуса": 'T' temperatures get ",5" or ",0".
  bool temp05 = true;

  // The packet of the monitor's block, received at `time` (TDateTime), as
  // a new row; false (nothing changed) for another block or type.
  bool AddPacket(const BUFFER_PACKET& packet, double time);
  // The titles of the columns for the current kind.
  ParMonitorCells Titles() const;
  // "Тип: ..." of the current kind.
  std::string StatusText() const;
  // "Монитор параметров ID:21-123" (S/N and the serial text for LOBUS).
  std::string Caption() const;
  // "Monitor 21-123.csv".
  std::string FileName() const;

  const std::vector<ParMonitorCells>& rows() const { return rows_; }
  std::vector<ParMonitorCells>& rows() { return rows_; }
  const std::vector<double>& times() const { return times_; }
  // "Удалить текущую строку": the later rows' values move up one row, the
  // row numbers stay, the last row goes.
  void DeleteRow(size_t index);

 private:
  uint8_t kind_;
  uint32_t block_;
  std::vector<ParMonitorCells> rows_;
  std::vector<double> times_;
};

// The autosave line of a row: every cell followed by ";", then CR LF, in
// CP1251.
std::string ParMonitorAutosaveLine(const ParMonitorCells& row);
// Appends the row's line to the file (created when missing); false when it
// could not be written whole.
bool AppendParMonitorRow(const std::string& path, const ParMonitorCells& row);

// The date and time texts of a TDateTime ("dd.mm.yyyy", "hh:mm:ss").
std::string MonitorDateText(double time);
std::string MonitorTimeText(double time);
// The time of a row read back from its date and time cells: three numbers
// each (ending at a blank, '-', '.', '/' or ':'); false when fewer.
bool MonitorRowTime(const std::string& date, const std::string& time, double& out);

}  // namespace radio_counters
