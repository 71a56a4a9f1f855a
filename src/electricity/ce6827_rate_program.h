#pragma once
// The yearly tariff program of a CE6827M1 meter: one program a month, each
// three day schedules (workday, Saturday, Sunday) of up to 12 tariff change
// points (T1..T3, on the half hour; the first always at 00:00) and up to 4
// special dates on which another day type's schedule applies. The classes
// keep the limits, give the texts the window shows and turn each part into
// the bytes the meter stores and back. They know nothing of the meter link.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace electricity::RateProgramCe6827 {

// A value out of its range (code 1, as the meter window reports it).
class MyException : public std::runtime_error {
 public:
  explicit MyException(const std::string& message) : std::runtime_error(message) {}
  int code() const { return 1; }
};

// A tariff change point: the tariff (0..2) from half hour 0..47 on; stored
// as tariff * 64 + half hour.
class RatePoint {
 public:
  RatePoint(int halfHour, int rate);  // MyException out of range
  static RatePoint FromByte(uint8_t b);
  int rate() const { return rate_; }
  int halfHour() const { return half_hour_; }
  uint8_t PackedByte() const { return static_cast<uint8_t>(rate_ * 64 + half_hour_); }
  // "7:30", "0:00"; "Т1".."Т3" (Cyrillic Т).
  std::string TimeText() const;
  std::string RateText() const;

 private:
  int half_hour_ = 0;
  int rate_ = 0;
};

// A special date: the day (1..31) and the day type whose schedule applies
// (0 workday, 1 Saturday, 2 Sunday); stored as type * 64 + day.
class SpecialDate {
 public:
  SpecialDate(int day, int programType);  // MyException out of range
  static SpecialDate FromByte(uint8_t b);
  int day() const { return day_; }
  int programType() const { return type_; }
  uint8_t PackedByte() const { return static_cast<uint8_t>(type_ * 64 + day_); }
  std::string DayText() const;
  std::string TypeText() const;

 private:
  int day_ = 1;
  int type_ = 0;
};

inline constexpr size_t kRatePointsMax = 12;
inline constexpr size_t kSpecialDatesMax = 4;

// One day schedule: at most 12 points, one per half hour, one at 00:00
// that keeps its time.
class RatePoints {
 public:
  RatePoints();
  void Reset();
  // The stored point, or null when refused (12 held, half hour 0, or that
  // half hour taken).
  const RatePoint* Add(const RatePoint& point);
  void Remove(int halfHour);  // MyException for a half hour above 47
  // The changed point, or null when refused.
  const RatePoint* SetPoint(int oldHalfHour, const RatePoint& point);
  void Sort();
  const RatePoint* First();
  const RatePoint* Next();
  size_t Count() const { return points_.size(); }
  void Decode(const uint8_t bytes[12]);
  void Encode(uint8_t bytes[12]);

 private:
  std::vector<RatePoint> points_;
  size_t cursor_ = 0;
};

class SpecialDates {
 public:
  void Clear();
  const SpecialDate* Add(const SpecialDate& date);
  void Remove(int day);  // MyException for a day outside 1..31
  const SpecialDate* SetDate(int oldDay, const SpecialDate& date);
  void Sort();
  const SpecialDate* First();
  const SpecialDate* Next();
  size_t Count() const { return dates_.size(); }
  void Decode(const uint8_t bytes[4]);
  void Encode(uint8_t bytes[4]);

 private:
  std::vector<SpecialDate> dates_;
  size_t cursor_ = 0;
};

// The program of one month.
struct RateProgram {
  RatePoints Workday;
  RatePoints Saturday;
  RatePoints Sunday;
  SpecialDates Dates;
};

}  // namespace electricity::RateProgramCe6827
