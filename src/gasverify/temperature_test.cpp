/*
 * Compares the thermometers of radio gas meters with a typed test temperature and turns the result
 * into grid rows and summary texts. AddPacket takes in the radio data: a temperature packet
 * updates a meter under test, or else offers an id of the allowed range in the available list,
 * from which the add methods move it into the tests. Rows and Summary judge the stored readings
 * afresh at each call, so a new temperature or interval needs no new packets. Range and interval
 * texts are parsed at each use, while the temperature has to go through SetTemperatureText.
 * IntervalTick must be called repeatedly, because it notices the end only by comparing the time
 * passed in.
 */
#include "gasverify/temperature_test.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "radio/meter_packets.h"
#include "radio/packet_format.h"

namespace gasverify {

namespace {

uint32_t TempIdOf(const RADIOINFO& r) { return r.id.Value(); }

// Packs a typed bound into the number the lists hold: "10-01" becomes 10 x 65536 + 1 = 655361.
std::optional<uint32_t> TempRangeEnd(const std::string& text) {
  const std::optional<BLOCK_ID> id = ReadTypedBlockId(text);
  if (!id) return std::nullopt;
  return id->Value();
}

}  // namespace

int CompareRadioInfoIds(const RADIOINFO& a, const RADIOINFO& b) {
  // Two comparisons instead of a subtraction, because the difference of unsigned ids would wrap
  // below zero.
  if (TempIdOf(a) < TempIdOf(b)) return -1;
  return TempIdOf(a) > TempIdOf(b) ? 1 : 0;
}

int CompareRadioInfoIdsDescending(const RADIOINFO& a, const RADIOINFO& b) { return -CompareRadioInfoIds(a, b); }

float TemperatureErrorLimit(float t) { return (t >= -10.0f && t <= 60.0f) ? 0.5f : 2.0f; }

bool PassesLimit(float test_temperature, float reading, float limit) {
  const float difference = test_temperature - reading;
  // With a test temperature of -20 and limit 2, a reading of -22 differs by exactly 2 and passes,
  // while -22.5 fails.
  return std::fabs(difference) <= limit;
}

std::optional<int64_t> ParseTestTime(const std::string& raw) {
  size_t a = 0, b = raw.size();
  while (a < b && std::isspace(static_cast<unsigned char>(raw[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(raw[b - 1]))) --b;
  const std::string text = raw.substr(a, b - a);
  if (text.empty()) return 0;
  // The digits a part starts with; none read as 0.
  const auto digits = [&text](size_t from) {
    size_t end = from;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    return text.substr(from, end - from);
  };
  const std::string hour_digits = digits(0);
  // A text that starts with no digit counts as hour 0, so ":30" is 00:30 and not an error.
  std::optional<int64_t> hours = hour_digits.empty() ? 0 : foundation::ReadFieldInteger(hour_digits, 0, 23);
  std::optional<int64_t> minutes = 0;
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos && colon + 1 < text.size()) {
    const std::string minute_digits = digits(colon + 1);
    if (!minute_digits.empty()) minutes = foundation::ReadFieldInteger(minute_digits, 0, 59);
  }
  // An hour above 23 or a minute above 59 is no time of day.
  if (!hours || !minutes) return std::nullopt;
  // "13:30" gives (46800 + 1800) x 1000 = 48600000.
  return (*hours * 3600 + *minutes * 60) * 1000;
}

int64_t TimeOfDayMs(double t) {
  if (!std::isfinite(t)) return 0;
  // The fraction is taken without its sign, as a TDateTime before day zero needs: -1.25 is 06:00,
  // just like 1.25.
  const double fraction = std::fabs(t - std::trunc(t));
  // Rounding in the last half millisecond of a day would give 86400000 and show as 24:00, so the
  // result is capped one below.
  return std::min<int64_t>(static_cast<int64_t>(std::llround(fraction * 86400000.0)), 86399999);
}

std::optional<BLOCK_ID> ReadTypedBlockId(const std::string& text) {
  const size_t dash = text.find('-');
  // Without a dash, find gives npos and substr returns the whole text, so "10" is year 10, number
  // 0.
  const std::string year_text = text.substr(0, dash);
  const std::optional<int64_t> year = foundation::ReadFieldInteger(year_text, 0, 255);
  if (!year) return std::nullopt;
  int64_t number = 0;
  if (dash != std::string::npos) {
    const std::optional<int64_t> n = foundation::ReadFieldInteger(text.substr(dash + 1), 0, 65535);
    if (!n) return std::nullopt;
    number = *n;
  }
  return BLOCK_ID{static_cast<uint16_t>(number), static_cast<uint8_t>(*year)};
}

void TemperatureTest::SetTemperatureText(const std::string& text) {
  temperature_text = text;
  const std::optional<double> t = foundation::ReadFieldDecimal(text, -1000, 1000);
  temperature_known_ = t.has_value();
  if (t) {
    // The limit is derived from the narrowed float, the same value that readings are later
    // compared with.
    test_temperature_ = static_cast<float>(*t);
    limit_ = TemperatureErrorLimit(test_temperature_);
  }
}

TemperatureTest::Intake TemperatureTest::AddPacket(std::span<const uint8_t> packet, double now) {
  Intake out;
  const std::optional<BLOCK_ID> sender = radio::PacketBlockId(packet);
  // The size is checked before byte 1 is read; a packet without a sender leaves even the counter
  // unchanged.
  if (packet.size() < 2 || !sender) return out;
  const uint8_t type = packet[1];
  if (type != 'G' && type != 'g') return out;
  out.taken = true;
  ++packets;
  out.counter_text = "Принято пакетов: " + std::to_string(packets);
  const bool counter = type == 'G';
  out.last_text = "Последний от " + radio::BlockIdToText(*sender) + " : T=" +
                  (counter ? radio::CounterTemperatureText(packet) : radio::GasTemperatureText(packet));
  const uint32_t id = sender->Value();
  for (RADIOINFO& r : tests) {
    if (TempIdOf(r) != id) continue;
    // With reception stopped, the meter keeps its last reading, although the packet was counted
    // and its text returned.
    if (!accept_new_data) return out;
    r.temperature = static_cast<float>(counter ? radio::CounterTemperature(packet) : radio::GasTemperature(packet));
    r.has_temperature = true;
    // Replaced together with the temperature, because Rows decides by this time whether the
    // reading may be judged.
    r.time = now;
    r.has_time = true;
    out.grid_changed = true;
    return out;
  }
  // Reached only for meters not under test. It does not ask accept_new_data, so new ids are still
  // offered while readings are frozen.
  if (IsInTestRange(id) && std::find(available.begin(), available.end(), id) == available.end()) {
    available.push_back(id);
    out.available_changed = true;
  }
  return out;
}

bool TemperatureTest::IsInTestRange(uint32_t id) const {
  const std::optional<uint32_t> from = TempRangeEnd(from_text);
  const std::optional<uint32_t> to = TempRangeEnd(to_text);
  // Both bounds belong to the range, which may cross years; bounds in reverse order contain no id.
  return from && to && *from <= id && id <= *to;
}

bool TemperatureTest::IsUnderTest(uint32_t id) const {
  return std::any_of(tests.begin(), tests.end(), [id](const RADIOINFO& r) { return TempIdOf(r) == id; });
}

bool TemperatureTest::IsInMeasuringInterval(int64_t t) const {
  const std::optional<int64_t> start = ParseTestTime(start_text);
  const std::optional<int64_t> end = ParseTestTime(end_text);
  // Both ends count as inside. An end earlier than the start matches no time, so the interval lies
  // within one day.
  return start && end && *start <= t && t <= *end;
}

RADIOINFO& TemperatureTest::FindOrAddTestMeter(uint32_t id) {
  // An id must not stand in both lists, so it leaves this one even when the meter is already under
  // test.
  available.erase(std::remove(available.begin(), available.end(), id), available.end());
  for (RADIOINFO& r : tests)
    if (TempIdOf(r) == id) return r;
  RADIOINFO r;
  r.id = BLOCK_ID::FromValue(id);
  tests.push_back(r);
  // The reference points into the vector: a later add or removal may invalidate it, and a sort may
  // put another meter there.
  return tests.back();
}

TemperatureTest::AddResult TemperatureTest::AddByHand(uint32_t id) {
  // The limit is tested first, so a full list answers kTooMany even for a meter it already holds.
  if (tests.size() >= kTemperatureTestLimit) return AddResult::kTooMany;
  if (IsUnderTest(id)) return AddResult::kDuplicate;
  FindOrAddTestMeter(id);
  SortAfterAdd();
  return AddResult::kAdded;
}

void TemperatureTest::AddAvailableAt(size_t index) {
  if (index >= available.size()) return;
  // The id is passed by value, so erasing it from available inside the call cannot change it.
  FindOrAddTestMeter(available[index]);
  SortAfterAdd();
}

void TemperatureTest::AddAllAvailable() {
  // The loop needs its own list, because FindOrAddTestMeter erases from available. Ids that no
  // longer fit the range are dropped.
  const std::vector<uint32_t> ids = std::move(available);
  available.clear();
  for (uint32_t id : ids)
    if (IsInTestRange(id) && !IsUnderTest(id)) FindOrAddTestMeter(id);
  SortAfterAdd();
}

void TemperatureTest::AddWholeRange() {
  const std::optional<uint32_t> from = TempRangeEnd(from_text);
  const std::optional<uint32_t> to = TempRangeEnd(to_text);
  if (!from || !to || *to < *from) return;
  // Meters already listed do not use up the limit. The highest typed id is 255-65535, or 16777215,
  // so the increment cannot wrap.
  for (uint32_t id = *from; id <= *to && tests.size() < kTemperatureTestLimit; ++id) FindOrAddTestMeter(id);
  SortAfterAdd();
}

void TemperatureTest::RemoveAt(size_t row) {
  if (row < tests.size()) tests.erase(tests.begin() + static_cast<ptrdiff_t>(row));
}

void TemperatureTest::ClearReadings() {
  for (RADIOINFO& r : tests) {
    // Only the flags are lowered; the old numbers remain in the fields and mean nothing until a
    // flag is set again.
    r.has_temperature = false;
    r.has_value = false;
    r.has_time = false;
  }
}

void TemperatureTest::DropAvailableOutsideRange() {
  available.erase(std::remove_if(available.begin(), available.end(), [this](uint32_t id) { return !IsInTestRange(id); }),
                  available.end());
}

void TemperatureTest::SortTests(bool descending) {
  // Equal ids give false in both directions, which std::sort requires of its comparison.
  std::sort(tests.begin(), tests.end(), [descending](const RADIOINFO& a, const RADIOINFO& b) {
    return descending ? CompareRadioInfoIdsDescending(a, b) < 0 : CompareRadioInfoIds(a, b) < 0;
  });
}

void TemperatureTest::SortAvailable() { std::sort(available.begin(), available.end()); }

std::vector<TemperatureRow> TemperatureTest::Rows() const {
  std::vector<TemperatureRow> rows;
  if (tests.empty()) {
    rows.emplace_back();
    return rows;
  }
  for (size_t i = 0; i < tests.size(); ++i) {
    const RADIOINFO& r = tests[i];
    TemperatureRow row;
    row.cells[0] = std::to_string(i + 1);
    row.cells[1] = radio::BlockIdToText(r.id);
    if (r.has_time) {
      const int64_t ms = TimeOfDayMs(r.time);
      // 48600000 ms is hour 13, and 810 minutes modulo 60 leaves 30.
      row.cells[2] = foundation::CFormat("%02d:%02d", static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60));
    }
    if (r.has_temperature) {
      const float difference = test_temperature_ - r.temperature;
      row.cells[3] = FormatFloat1(r.temperature);
      if (temperature_known_) row.cells[4] = FormatFloat1(difference);
      // A verdict needs both a readable test temperature and a reading received inside the
      // interval; without either the row stays grey.
      if (!temperature_known_ || !r.has_time || !IsInMeasuringInterval(TimeOfDayMs(r.time)))
        row.colour = kTempRowGrey;
      else
        row.colour = PassesLimit(test_temperature_, r.temperature, limit_) ? kTempRowGreen : kTempRowRed;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> TemperatureTest::Summary() const {
  std::vector<std::string> panels{"В списке: " + std::to_string(tests.size())};
  if (tests.empty()) {
    panels.push_back("Доступны: 0");
    panels.push_back("OK: 0");
    return panels;
  }
  size_t with = 0, ok = 0;
  for (const RADIOINFO& r : tests) {
    if (!r.has_temperature) continue;
    ++with;
    // The interval plays no part in this count.
    if (temperature_known_ && PassesLimit(test_temperature_, r.temperature, limit_)) ++ok;
  }
  panels.push_back("Доступны: " + std::to_string(with));
  // The share is of the whole list, not of the meters heard, and is cut down: 2 of 3 gives 66. The
  // early return above prevents a division by zero.
  panels.push_back("OK: " + std::to_string(ok) + "      (" + std::to_string(ok * 100 / tests.size()) + " %)");
  return panels;
}

bool TemperatureTest::IntervalTick(int64_t now) {
  if (IsInMeasuringInterval(now)) {
    interval_flag = true;
    return true;
  }
  const std::optional<int64_t> end = ParseTestTime(end_text);
  // The flag lets the stop act once after each interval that was seen running, so reception
  // switched on again later is not stopped by the next tick.
  if (end && now > *end && interval_flag) {
    interval_flag = false;
    if (stop_at_end) accept_new_data = false;
  }
  return false;
}

}  // namespace gasverify
