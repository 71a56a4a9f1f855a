/*
 * Holds day schedules and special dates as checked lists and converts them to and from one-byte
 * entries. Values out of range throw MyException, while Add in RatePoints and SpecialDates returns
 * null for a duplicate or a full list. Decode skips the bytes that throw, and Encode sorts the
 * list in place before packing it. First and Next walk a list through a cursor kept in the object,
 * so two walks over one list cannot overlap.
 */
#include "electricity/ce6827_rate_program.h"

#include <algorithm>

namespace electricity::RateProgramCe6827 {

namespace {

int RateCheckedHalfHour(int halfHour) {
  if (halfHour < 0 || halfHour > 47) throw MyException("halfHour > 47");
  return halfHour;
}

int RateCheckedDay(int day) {
  if (day < 1 || day > 31) throw MyException("day not in (1, 31)");
  return day;
}

}  // namespace

RatePoint::RatePoint(int halfHour, int rate) : half_hour_(RateCheckedHalfHour(halfHour)) {
  if (rate < 0 || rate > 2) throw MyException("rate > 2");
  rate_ = rate;
}

// The low six bits are the half-hour and the top two the rate: 0x5D gives half-hour 29 and rate 1,
// which is 14:30 and Т2. Half-hours 48..63 and rate 3 throw.
RatePoint RatePoint::FromByte(uint8_t b) { return RatePoint(b & 0x3F, b / 64); }

std::string RatePoint::TimeText() const {
  return std::to_string(half_hour_ / 2) + (half_hour_ % 2 ? ":30" : ":00");
}

std::string RatePoint::RateText() const {
  static const char* const kTexts[3] = {"Т1", "Т2", "Т3"};
  return kTexts[rate_];
}

SpecialDate::SpecialDate(int day, int programType) : day_(RateCheckedDay(day)) {
  if (programType < 0 || programType > 2) throw MyException("programType > 2");
  type_ = programType;
}

// Packed like a rate point: 0x45 is day 5 with type 1, Saturday. Type 3 throws.
SpecialDate SpecialDate::FromByte(uint8_t b) { return SpecialDate(b & 0x3F, b / 64); }

std::string SpecialDate::DayText() const { return std::to_string(day_); }

std::string SpecialDate::TypeText() const {
  static const char* const kTexts[3] = {"Рабочий день", "Суббота", "Воскресенье"};
  return kTexts[type_];
}

// ---- one day schedule ----

RatePoints::RatePoints() { Reset(); }

// A schedule starts with a point at half-hour 0, so that the day has a rate from midnight on.
void RatePoints::Reset() {
  points_.clear();
  points_.emplace_back(0, 0);
  cursor_ = 0;
}

const RatePoint* RatePoints::Add(const RatePoint& point) {
  // Half-hour 0 is refused because Reset has put it there already; its rate is changed through
  // SetPoint.
  if (points_.size() >= kRatePointsMax || point.halfHour() == 0) return nullptr;
  for (const RatePoint& p : points_)
    if (p.halfHour() == point.halfHour()) return nullptr;
  points_.push_back(point);
  // The pointer leads into the list, so a later Add, Remove or Sort can make it stale.
  return &points_.back();
}

void RatePoints::Remove(int halfHour) {
  RateCheckedHalfHour(halfHour);
  std::erase_if(points_, [halfHour](const RatePoint& p) { return p.halfHour() == halfHour; });
  cursor_ = std::min(cursor_, points_.size());
}

const RatePoint* RatePoints::SetPoint(int oldHalfHour, const RatePoint& point) {
  // The midnight point may get another rate but not another time.
  if (oldHalfHour == 0 && point.halfHour() != 0) return nullptr;
  auto old = std::find_if(points_.begin(), points_.end(),
                          [oldHalfHour](const RatePoint& p) { return p.halfHour() == oldHalfHour; });
  if (old == points_.end()) return nullptr;
  auto taken = std::find_if(points_.begin(), points_.end(),
                            [&point](const RatePoint& p) { return p.halfHour() == point.halfHour(); });
  if (taken != points_.end() && taken != old) return nullptr;
  *old = point;
  return &*old;
}

void RatePoints::Sort() {
  std::stable_sort(points_.begin(), points_.end(),
                   [](const RatePoint& a, const RatePoint& b) { return a.halfHour() < b.halfHour(); });
}

const RatePoint* RatePoints::First() {
  cursor_ = 0;
  return Next();
}

const RatePoint* RatePoints::Next() {
  if (cursor_ >= points_.size()) return nullptr;
  return &points_[cursor_++];
}

void RatePoints::Decode(const uint8_t bytes[12]) {
  Reset();
  for (size_t i = 0; i < kRatePointsMax; ++i) {
    try {
      // The zero fill and the closing copy of the first point that Encode writes add nothing here:
      // Add refuses half-hour 0 and times already listed.
      Add(RatePoint::FromByte(bytes[i]));
    } catch (const MyException&) {
      // A byte out of range is no point.
    }
  }
  Sort();
}

void RatePoints::Encode(uint8_t bytes[12]) {
  Sort();
  size_t n = 0;
  for (const RatePoint& p : points_) bytes[n++] = p.PackedByte();
  // With room left, the first point is repeated after the last one: three points take bytes 0 to
  // 2, byte 3 repeats the first, and zeros follow. A full list has no such copy.
  if (n < kRatePointsMax) bytes[n++] = points_.empty() ? 0 : points_.front().PackedByte();
  while (n < kRatePointsMax) bytes[n++] = 0;
}

// ---- special dates ----

void SpecialDates::Clear() {
  dates_.clear();
  cursor_ = 0;
}

const SpecialDate* SpecialDates::Add(const SpecialDate& date) {
  if (dates_.size() >= kSpecialDatesMax) return nullptr;
  for (const SpecialDate& d : dates_)
    if (d.day() == date.day()) return nullptr;
  dates_.push_back(date);
  return &dates_.back();
}

void SpecialDates::Remove(int day) {
  RateCheckedDay(day);
  std::erase_if(dates_, [day](const SpecialDate& d) { return d.day() == day; });
  cursor_ = std::min(cursor_, dates_.size());
}

// Null means that oldDay is not listed or that the new day belongs to another entry; the list is
// then unchanged. Keeping the day and changing only the type is allowed.
const SpecialDate* SpecialDates::SetDate(int oldDay, const SpecialDate& date) {
  auto old = std::find_if(dates_.begin(), dates_.end(), [oldDay](const SpecialDate& d) { return d.day() == oldDay; });
  if (old == dates_.end()) return nullptr;
  auto taken =
      std::find_if(dates_.begin(), dates_.end(), [&date](const SpecialDate& d) { return d.day() == date.day(); });
  if (taken != dates_.end() && taken != old) return nullptr;
  *old = date;
  return &*old;
}

void SpecialDates::Sort() {
  std::stable_sort(dates_.begin(), dates_.end(),
                   [](const SpecialDate& a, const SpecialDate& b) { return a.day() < b.day(); });
}

const SpecialDate* SpecialDates::First() {
  cursor_ = 0;
  return Next();
}

const SpecialDate* SpecialDates::Next() {
  if (cursor_ >= dates_.size()) return nullptr;
  return &dates_[cursor_++];
}

void SpecialDates::Decode(const uint8_t bytes[4]) {
  Clear();
  for (size_t i = 0; i < kSpecialDatesMax; ++i) {
    try {
      Add(SpecialDate::FromByte(bytes[i]));
    } catch (const MyException&) {
      // A zero byte (day 0) or a byte out of range is no date.
    }
  }
  Sort();
}

void SpecialDates::Encode(uint8_t bytes[4]) {
  Sort();
  // Unlike a day schedule, the dates get no closing copy; unused bytes are 0, which Decode drops.
  size_t n = 0;
  for (const SpecialDate& d : dates_) bytes[n++] = d.PackedByte();
  while (n < kSpecialDatesMax) bytes[n++] = 0;
}

}  // namespace electricity::RateProgramCe6827
