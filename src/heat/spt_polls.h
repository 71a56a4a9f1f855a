#pragma once
// The polls of the SPT941 and SPT943 windows on the shared SPT session:
// current values, totals, clock, database (and on the SPT941 the status
// register, the values since the hour, the archive records and the network
// number search), with the cell texts of every row.

#include <cstdint>
#include <string>
#include <vector>

#include "heat/spt_session.h"

namespace heat {

// How a poll ended, for the window's timer.
enum class SptPollEnd {
  kChannelFailed,  // reported; the timer stays stopped
  kSearchNext,     // a search moves on to the next number in 500 ms
  kEnded,          // the poll's end (DTR dropped, the countdown armed)
};

class Spt941Session final : public SptSession {
 public:
  Spt941Session(TZVDConnection* connection, SERIAL_LOG* log, SptView* view, uint8_t port,
                const std::string& address_text);

  // One poll; `complete` tells whether every read succeeded.
  SptPollEnd Poll(int wanted_code, bool* complete);
  // One archive record of a date and hour, `letter` 'H', 'Y' or 'M'.
  bool ReadArchive(int year, int month, int day, int hour, uint8_t letter, int wanted_code);
  // Column 0 with the units of the unit code.
  void UpdateParamNames();
  // Starts a search at `first` (the current number remembered).
  void StartSearch(uint8_t first);

  std::vector<std::string> Names;
  std::vector<std::string> Values;
  uint8_t RememberedNumber = 0;

 private:
  bool ReadCurrent();
  bool ReadStatus();
  bool ReadTotals();
  bool ReadClock();
  bool ReadDatabase();
  bool ReadSinceHour();
};

class Spt943Session final : public SptSession {
 public:
  Spt943Session(TZVDConnection* connection, SERIAL_LOG* log, SptView* view, uint8_t port,
                const std::string& address_text);

  SptPollEnd Poll(int wanted_code, bool* complete);
  void UpdateParamNames();

  std::vector<std::string> Names;
  std::vector<std::string> Values;

 private:
  bool ReadSystem(uint16_t address, int first_row, const char* start_line, const char* repeat_line);
  bool ReadTotals();
  bool ReadDatabase();
  bool ReadClock();
};

}  // namespace heat
