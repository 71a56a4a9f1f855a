#pragma once
// The temperature test of the radio gas meters' built-in thermometers: the
// meters under test (at most 150 added by hand or by range), the meters
// heard in the allowed range, their last readings from 'G' and 'g' packets,
// the error limit of the test temperature, the measuring interval of the
// day, the grid rows with their colours and the summary. The window
// (TRadioTemperature) shows what this model gives; nothing here sends.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "radio/block_id.h"

namespace gasverify {

// One meter under test.
struct RADIOINFO {
  BLOCK_ID id;
  bool has_temperature = false;
  float temperature = 0;
  bool has_value = false;
  int32_t value = 0;  // carried through the temperature file unchanged
  bool has_time = false;
  double time = 0;  // TDateTime (after reading a file: time of day only)
};

// Ids ordered as year x 65536 + number: <0, 0, >0.
int CompareRadioInfoIds(const RADIOINFO& a, const RADIOINFO& b);
int CompareRadioInfoIdsDescending(const RADIOINFO& a, const RADIOINFO& b);

// 0.5 degrees from -10 to 60 (both included), 2.0 for every other value.
float TemperatureErrorLimit(float test_temperature);
// A meter passes when its difference (test temperature minus reading,
// 32-bit floats) lies within the limit on either side: the protocol gives
// the limits as plus-minus, so a reading too high fails as one too low.
bool PassesLimit(float test_temperature, float reading, float limit);

// A time text as milliseconds of the day: hours from the number at the
// start, minutes from the number after the last colon that is not the last
// character (0 without one); an empty text is midnight. "13:30:15" is
// 13:15. An hour above 23 or a minute above 59 gives none: no reading is
// then inside the interval and its end stops nothing.
std::optional<int64_t> ParseTestTime(const std::string& text);
// The time of day of a TDateTime in milliseconds.
int64_t TimeOfDayMs(double tdatetime);

// An id typed by the operator, "year-number" (no dash: number 0); empty
// when a part is no whole number of its range (year 0..255, number
// 0..65535).
std::optional<BLOCK_ID> ReadTypedBlockId(const std::string& text);

inline constexpr uint32_t kTempRowGrey = 0xEBEBEB;
inline constexpr uint32_t kTempRowRed = 0xCCCCFF;
inline constexpr uint32_t kTempRowGreen = 0xCFFF9F;
inline constexpr int kTemperatureTestLimit = 150;

struct TemperatureRow {
  std::string cells[5];
  uint32_t colour = kTempRowGrey;
};

class TemperatureTest {
 public:
  enum class AddResult { kAdded, kTooMany, kDuplicate };

  std::vector<RADIOINFO> tests;     // display order
  std::vector<uint32_t> available;  // 24-bit ids heard in range, not under test
  uint32_t packets = 0;
  std::string temperature_text = "-20,0";
  std::string start_text = "13:30";
  std::string end_text = "14:30";
  std::string date_text = "---";
  std::string from_text = "10-01";
  std::string to_text = "10-999";
  bool accept_new_data = true;
  bool auto_sort = true;
  bool stop_at_end = true;
  bool interval_flag = false;

  // The test temperature text, as typed or read: the temperature and its
  // limit follow it. A text that reads as no number keeps the last ones but
  // judges nothing while it stands: no difference is shown, every row with
  // a reading is grey and none counts as OK (the grid and the protocol
  // would otherwise judge the meters against a temperature no longer
  // shown).
  void SetTemperatureText(const std::string& text);
  float TestTemperature() const { return test_temperature_; }
  float ErrorLimit() const { return limit_; }
  bool HasTestTemperature() const { return temperature_known_; }

  // What one received packet did, for the status bar.
  struct Intake {
    bool taken = false;        // a 'G' or 'g' packet
    std::string counter_text;  // "Принято пакетов: N"
    std::string last_text;     // "Последний от Y-N : T=..."
    bool grid_changed = false;
    bool available_changed = false;
  };
  // `now` is the local TDateTime of the reception.
  Intake AddPacket(std::span<const uint8_t> packet, double now);

  bool IsInTestRange(uint32_t id) const;
  bool IsUnderTest(uint32_t id) const;
  bool IsInMeasuringInterval(int64_t time_of_day_ms) const;

  RADIOINFO& FindOrAddTestMeter(uint32_t id);
  // The manual add: refused at 150 meters and for a meter under test.
  AddResult AddByHand(uint32_t id);
  void AddAvailableAt(size_t index);
  void AddAllAvailable();
  void AddWholeRange();
  void RemoveAt(size_t row);
  void RemoveAll() { tests.clear(); }
  void ClearReadings();
  void ClearAvailable() { available.clear(); }
  void DropAvailableOutsideRange();
  void SortTests(bool descending);
  void SortAvailable();
  void SortAfterAdd() {
    if (auto_sort) SortTests(false);
  }

  std::vector<TemperatureRow> Rows() const;
  // The three summary panels.
  std::vector<std::string> Summary() const;
  // The 10 s interval check: true while the clock is inside the interval
  // (the lamp); at the first tick after the end it clears the flag and,
  // with stop_at_end, stops reception.
  bool IntervalTick(int64_t time_of_day_ms);

 private:
  float test_temperature_ = -20.0f;
  float limit_ = 2.0f;
  bool temperature_known_ = true;
};

}  // namespace gasverify
