#pragma once
// The ГПН tariff counter block's window without its widgets: 20 counters
// (5 channels x 4 tariff zones) scaled by a factor per channel, the block's
// clock, the four zone start times and the error flags. The operator's
// requests (set the clock from the computer, clear the counters, write the
// zones, reset the error flags) wait for the next cycle that reads the
// block's time. A cycle starts no sooner after the last one than that one
// lasted, so the poll keeps at most half of the line.

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lines/line_block_frame.h"

namespace lines {

class GpnTest {
 public:
  static constexpr int kTimerMs = 100;
  static constexpr int kChannels = 5;
  static constexpr int kZones = 4;
  static constexpr int kCounters = kChannels * kZones;

  // What the operator has typed: the factor row and the zone edits.
  struct Inputs {
    std::array<std::string, kChannels> factors;
    std::array<std::string, kZones> hours;
    std::array<std::string, kZones> minutes;
  };

  explicit GpnTest(uint8_t address);

  // The identity read; the caption (empty when the ID did not come).
  std::string Open();
  // One poll round.
  void Tick(const Inputs& inputs);

  void RequestSetTime() { set_time_ = true; }
  void RequestClear() { clear_ = true; }
  // The zone write reads the four zones again first and sends each zone
  // edit the operator changed against the last read, the others as the
  // block holds them now; without that read nothing is written.
  void RequestWriteZones() { write_zones_ = true; }
  void RequestResetErrors() { reset_errors_ = true; }

  // The line of each set error bit, in bit order.
  static std::vector<std::string> ErrorLines(uint8_t flags);
  // A cell text read as one decimal number (point or comma), 0 for other
  // text.
  static double FactorOf(const std::string& text);
  // Value x factor with two decimals, an exact half rounded away from zero.
  static std::string CounterText(int32_t value, double factor);
  // A zone edit's hour or minute: one whole number of the byte it is sent
  // as (0..255); nothing for other text.
  static std::optional<uint8_t> ZoneNumber(const std::string& text);
  // The message of the first zone edit that is refused; empty when all
  // read. "Установить" of the zone group asks for the write only then, and
  // the write itself sends nothing while one is refused.
  static std::string ZonesRefusal(const Inputs& inputs);

  // The computer's clock for "Установить" (a test sets its own).
  std::function<std::tm()> now;
  // The spacing rule (a benchmark turns it off).
  bool keep_spacing = true;

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  const std::array<std::string, kCounters>& counter_texts() const { return counter_texts_; }
  const std::string& time_text() const { return time_text_; }
  // The zone edits after a full read (empty until one read them).
  const std::array<std::string, kZones>& zone_hours() const { return zone_hours_; }
  const std::array<std::string, kZones>& zone_minutes() const { return zone_minutes_; }
  bool zones_read() const { return zones_read_; }
  const std::vector<std::string>& errors() const { return errors_; }
  const std::string& time_result() const { return time_result_; }
  const std::string& clear_result() const { return clear_result_; }
  const std::string& zones_result() const { return zones_result_; }
  bool full_read_requested() const { return full_read_; }
  bool reset_requested() const { return reset_errors_; }
  bool time_requested() const { return set_time_; }
  uint64_t last_duration_ms() const { return last_duration_; }

 private:
  bool Step(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2, const char* failure);
  void FullRead();
  bool ReadSeconds();
  void ReadCounters(const Inputs& inputs);
  void ReadErrors();
  void SetTime();
  void ClearCounters();
  void WriteZones(const Inputs& inputs);

  LineBlockFrame frame_;
  unsigned day_ = 0, month_ = 0, year_ = 0, hour_ = 0, minute_ = 0, second_ = 0;
  bool full_read_ = true;
  bool set_time_ = false, clear_ = false, write_zones_ = false, reset_errors_ = false;
  uint64_t last_end_ = 0;
  uint64_t last_duration_ = 0;
  std::array<std::string, kCounters> counter_texts_;
  std::string time_text_ = "?";
  std::array<std::string, kZones> zone_hours_;
  std::array<std::string, kZones> zone_minutes_;
  bool zones_read_ = false;
  std::vector<std::string> errors_;
  std::string time_result_, clear_result_, zones_result_;
};

}  // namespace lines
