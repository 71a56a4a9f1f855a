/*
 * Polls a tariff counter block over a shared line frame, one command per step with up to two
 * answer bytes, and keeps the latest values as texts for a window. Tick drives everything: it
 * applies the spacing rule, runs the full read when one is pending, then reads clock, counters and
 * error flags, and last serves the operator's requests. Requests are plain flags that stay set
 * until the method serving them clears them, so a round that fails early leaves them waiting. The
 * zone texts kept by the full read are also the baseline WriteZones uses to tell an operator's
 * edit from an untouched field.
 */
#include "lines/gpn_test.h"

#include <cfloat>
#include <cstdlib>

#include "foundation/bits.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "platform/ticks.h"

namespace lines {

namespace {

constexpr uint8_t kClear = 0x0A;        // data: line address; a2 1
constexpr uint8_t kZoneHour = 0x21;
constexpr uint8_t kZoneMinute = 0x22;
constexpr uint8_t kCounterHigh = 0x23;  // a1 bits 24..31, a2 bits 16..23
constexpr uint8_t kCounterLow = 0x24;   // data: counter; a1 bits 8..15, a2 bits 0..7
constexpr uint8_t kReadZone1 = 0x27;    // to 2Ah: a1 hour, a2 minute
constexpr uint8_t kWriteZone1 = 0x2B;   // to 2Eh: data (hour + minute); echoes
constexpr uint8_t kMinutesSeconds = 0x2F;
constexpr uint8_t kDayHour = 0x30;
constexpr uint8_t kYearMonth = 0x31;
constexpr uint8_t kSetSecond = 0x32;    // to 37h: second .. year; a1 = NOT a2
constexpr uint8_t kSetCheck = 0x38;     // data: sum; a1 the sum, a2 1
constexpr uint8_t kReadErrors = 0x3B;
constexpr uint8_t kResetErrors = 0x3D;
constexpr uint8_t kClearConfirm = 0x40;  // data: NOT line address; a2 1
constexpr int32_t kIdentityFactor = 10;

// One object for the whole program: every GpnTest hands its frame the same PollClass.
PollClass g_gpn_class;

// localtime_r fills the caller's own struct, so the result does not sit in the static buffer that
// localtime shares between callers.
std::tm LocalNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

GpnTest::GpnTest(uint8_t address)
    : now(&LocalNow), frame_(address, FrameValues{kIdentityFactor, true, 0}, &g_gpn_class) {}

std::string GpnTest::Open() {
  if (!frame_.ReadIdentity()) return std::string();
  return foundation::CFormat("ГПН ID=%u VER=%u [%s]", static_cast<unsigned>(frame_.identity().id),
                             static_cast<unsigned>(frame_.identity().version), frame_.ModelName().c_str());
}

// Bit n selects kLines[n], so the table order is part of the protocol: flags 05h give the first
// and third lines, and 0 gives an empty list.
std::vector<std::string> GpnTest::ErrorLines(uint8_t flags) {
  static const char* const kLines[8] = {
      "не удалось прочитать из NVRAM",       "произошла ошибка КС тарифных зон",
      "не удалось записать зоны в NVRAM",    "не удалось прочитать CSR из NVRAM",
      "не удалось прочитать адрес из NVRAM", "не удалось записать адрес в NVRAM",
      "не удалось прочитать счетчик из NVRAM", "не удалось записать счетчик в NVRAM"};
  std::vector<std::string> lines;
  for (int bit = 0; bit < 8; ++bit)
    if (flags & (1u << bit)) lines.emplace_back(kLines[bit]);
  return lines;
}

// The bounds admit any finite number. Refused text becomes 0.0, so that channel's counters scale
// to zero instead of appearing unscaled.
double GpnTest::FactorOf(const std::string& text) {
  return foundation::ReadFieldDecimal(text, -DBL_MAX, DBL_MAX).value_or(0.0);
}

// A double holds every int32_t exactly, so the rounding to two decimals acts on the product alone:
// 1234 with factor 0.5 is formatted from 617.
std::string GpnTest::CounterText(int32_t value, double factor) {
  return foundation::FormatFixedPoint(static_cast<double>(value) * factor, 2);
}

// The range is that of a byte, not of a clock, and it is what makes the narrowing cast lossless:
// 99 passes, 256 is refused.
std::optional<uint8_t> GpnTest::ZoneNumber(const std::string& text) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, 255);
  if (!value) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

// Goes zone by zone, hour before minute, and stops at the first refusal: with a bad minute in zone
// 2 and a bad hour in zone 3, the message names zone 2.
std::string GpnTest::ZonesRefusal(const Inputs& inputs) {
  for (int z = 0; z < kZones; ++z) {
    for (const std::string* text : {&inputs.hours[static_cast<size_t>(z)], &inputs.minutes[static_cast<size_t>(z)]})
      if (!ZoneNumber(*text)) return "Зона " + std::to_string(z + 1) + ": " + foundation::FieldRangeMessage(*text, 0, 255);
  }
  return std::string();
}

bool GpnTest::Step(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2, const char* failure) {
  return frame_.Step(data, command, a1, a2, failure);
}

// Refreshes only the minute and second, which arrive as BCD (59h becomes 59). A failed step
// returns before either is touched, so the previous values stay.
bool GpnTest::ReadSeconds() {
  uint8_t a1 = 0, a2 = 0;
  if (!Step(0, kMinutesSeconds, &a1, &a2, "Ошибка чтения времени (ком.2Fh)")) return false;
  minute_ = BcdToByte(a1);
  second_ = BcdToByte(a2);
  return true;
}

// Reports its outcome through full_read_: the early return leaves the flag set, which Tick reads
// as a failed clock. Past that point a failed step only leaves its own values as they were, and
// the remaining steps still run.
void GpnTest::FullRead() {
  ReadSeconds();
  if (frame_.tick_failed()) return;
  uint8_t a1 = 0, a2 = 0;
  if (Step(0, kDayHour, &a1, &a2, "Ошибка чтения времени (ком.30h)")) {
    day_ = BcdToByte(a1);
    hour_ = BcdToByte(a2);
  }
  if (Step(0, kYearMonth, &a1, &a2, "Ошибка чтения времени (ком.31h)")) {
    year_ = BcdToByte(a1);
    month_ = BcdToByte(a2);
  }
  static const char* const kZoneFailures[kZones] = {
      "Ошибка чтения тарифной зоны (ком.27h)", "Ошибка чтения тарифной зоны (ком.28h)",
      "Ошибка чтения тарифной зоны (ком.29h)", "Ошибка чтения тарифной зоны (ком.2Ah)"};
  for (int z = 0; z < kZones; ++z)
    if (Step(0, static_cast<uint8_t>(kReadZone1 + z), &a1, &a2, kZoneFailures[z])) {
      // Stored as plain decimal text because WriteZones compares strings: "08" typed over a shown
      // "8" counts as an edit, though it sends the same 8.
      zone_hours_[static_cast<size_t>(z)] = std::to_string(a1);
      zone_minutes_[static_cast<size_t>(z)] = std::to_string(a2);
      zones_read_ = true;
    }
  full_read_ = false;
}

// The low half goes first because its command carries the counter number; the high command carries
// 0 and so must follow directly. If either half fails, the counter keeps its previous text rather
// than mixing halves.
void GpnTest::ReadCounters(const Inputs& inputs) {
  for (int i = 0; i < kCounters; ++i) {
    uint8_t low1 = 0, low2 = 0, high1 = 0, high2 = 0;
    if (!Step(static_cast<uint8_t>(i), kCounterLow, &low1, &low2, "Ошибка чтения счетчика (ком.24h)")) continue;
    if (!Step(0, kCounterHigh, &high1, &high2, "Ошибка чтения счетчика (ком.23h)")) continue;
    // Widened before shifting, so a high byte of 80h or more does not overflow int. Bytes 00 01 86
    // A0 give 100000, and FF FF FF FF becomes -1 once read as signed.
    const uint32_t bits = (uint32_t{high1} << 24) | (uint32_t{high2} << 16) | (uint32_t{low1} << 8) | low2;
    // Counters run channel by channel, so the integer division finds the factor: counters 4 to 7
    // use factor 1.
    counter_texts_[static_cast<size_t>(i)] =
        CounterText(static_cast<int32_t>(bits), FactorOf(inputs.factors[static_cast<size_t>(i / kZones)]));
  }
}

// Both commands return the flags in a2, so a reset takes the place of the plain read for that
// round. The request is dropped only after an answer; a failed reset is tried again in the next
// round that gets this far.
void GpnTest::ReadErrors() {
  uint8_t a2 = 0;
  if (!Step(0, reset_errors_ ? kResetErrors : kReadErrors, nullptr, &a2, "Ошибка чтения ошибок (ком.3Bh)")) return;
  errors_ = ErrorLines(a2);
  reset_errors_ = false;
}

void GpnTest::SetTime() {
  // Taken once, so that all six values belong to the same moment even if a second passes while
  // they are being sent.
  const std::tm t = now();
  second_ = static_cast<unsigned>(t.tm_sec);
  minute_ = static_cast<unsigned>(t.tm_min);
  hour_ = static_cast<unsigned>(t.tm_hour);
  day_ = static_cast<unsigned>(t.tm_mday);
  month_ = static_cast<unsigned>(t.tm_mon + 1);
  year_ = static_cast<unsigned>((t.tm_year + 1900) % 100);
  const unsigned values[6] = {second_, minute_, hour_, day_, month_, year_};
  static const char* const kFailures[6] = {
      "Ошибка записи времени в ГПН (ком.32h)", "Ошибка записи времени в ГПН (ком.33h)",
      "Ошибка записи времени в ГПН (ком.34h)", "Ошибка записи времени в ГПН (ком.35h)",
      "Ошибка записи времени в ГПН (ком.36h)", "Ошибка записи времени в ГПН (ком.37h)"};
  unsigned sum = 0;
  for (int k = 0; k < 6; ++k) {
    const uint8_t bcd = ByteToBcd(values[k]);
    // The sum runs over the BCD bytes as sent, not the plain numbers. For 31.12.25 23:59:58 it is
    // 58h+59h+23h+31h+12h+25h = 13Ch, so the check byte is 3Ch.
    sum += bcd;
    uint8_t a1 = 0, a2 = 0;
    // The cast matters: ~a2 is an int with its high bits set and would never equal a1. With a2 =
    // 12h the expected a1 is EDh. A refused field is recorded and the remaining ones are still
    // sent.
    if (frame_.Quiet(bcd, static_cast<uint8_t>(kSetSecond + k), &a1, &a2) && a1 == static_cast<uint8_t>(~a2)) continue;
    frame_.Fail(kFailures[k]);
  }
  const auto check = static_cast<uint8_t>(sum & 0xFF);
  uint8_t a1 = 0, a2 = 0;
  if (frame_.Quiet(check, kSetCheck, &a1, &a2) && a1 == check && a2 == 1) {
    time_result_ = "ОК";
  } else {
    time_result_ = "Ошибка записи времени в ГПН (ком.38h)";
    frame_.Fail(time_result_.c_str());
  }
  // Cleared on success and failure alike, so a failed setting is not repeated until the operator
  // asks again.
  set_time_ = false;
}

// Clearing takes two commands, the line address and then its complement: for address 05h the data
// bytes are 05h and FAh.
void GpnTest::ClearCounters() {
  uint8_t a2 = 0;
  if (!frame_.Quiet(frame_.address(), kClear, nullptr, &a2) || a2 != 1)
    frame_.Fail("Ошибка очистки счетчиков (ком.0Ah)");
  // Reset so that the 1 from the first answer cannot pass for the confirmation's.
  a2 = 0;
  if (frame_.Quiet(static_cast<uint8_t>(~frame_.address()), kClearConfirm, nullptr, &a2) && a2 == 1) {
    clear_result_ = "ОК";
  } else {
    clear_result_ = "Ошибка очистки счетчиков (ком.40h)";
    frame_.Fail(clear_result_.c_str());
  }
  clear_ = false;
}

void GpnTest::WriteZones(const Inputs& inputs) {
  static const char* const kFailures[kZones] = {"Ошибка записи зоны (ком.2Bh)", "Ошибка записи зоны (ком.2Ch)",
                                                "Ошибка записи зоны (ком.2Dh)", "Ошибка записи зоны (ком.2Eh)"};
  // Must come before anything else: the laid helper below dereferences ZoneNumber without a test
  // and relies on every field having been accepted here.
  if (const std::string refusal = ZonesRefusal(inputs); !refusal.empty()) {
    zones_result_ = refusal;
    write_zones_ = false;
    return;
  }
  // The block's zones as they are now, with only the edits the operator
  // changed against what the window last read laid over them: a zone the
  // window read earlier is never sent back. Without them nothing is
  // written.
  std::array<uint8_t, kZones> present_hours{}, present_minutes{};
  for (int z = 0; z < kZones; ++z) {
    static const char* const kZoneFailures[kZones] = {
        "Ошибка чтения тарифной зоны (ком.27h)", "Ошибка чтения тарифной зоны (ком.28h)",
        "Ошибка чтения тарифной зоны (ком.29h)", "Ошибка чтения тарифной зоны (ком.2Ah)"};
    // All four zones are read before the first write, so a failed read leaves the block as it was.
    if (!Step(0, static_cast<uint8_t>(kReadZone1 + z), &present_hours[static_cast<size_t>(z)],
              &present_minutes[static_cast<size_t>(z)], kZoneFailures[z])) {
      zones_result_ = "Не удалось прочитать тарифные зоны перед записью.\nНичего не записано.";
      write_zones_ = false;
      return;
    }
  }
  // With "7" shown and 9 now in the block, typing "8" sends 8, while leaving "7" sends 9.
  const auto laid = [](const std::string& typed, const std::string& shown, uint8_t present) {
    return typed != shown ? *ZoneNumber(typed) : present;
  };
  bool last_ok = false;
  for (int z = 0; z < kZones; ++z) {
    const auto i = static_cast<size_t>(z);
    const uint8_t hour = laid(inputs.hours[i], zone_hours_[i], present_hours[i]);
    const uint8_t minute = laid(inputs.minutes[i], zone_minutes_[i], present_minutes[i]);
    // Hour and minute go out first; the zone's own command then carries their sum as a byte (23
    // and 30 give 53) and must echo both values.
    Step(hour, kZoneHour, nullptr, nullptr, "Ошибка записи зоны (ком.21h)");
    Step(minute, kZoneMinute, nullptr, nullptr, "Ошибка записи зоны (ком.22h)");
    uint8_t a1 = 0, a2 = 0;
    last_ok = frame_.Quiet(static_cast<uint8_t>(hour + minute), static_cast<uint8_t>(kWriteZone1 + z), &a1, &a2) &&
              a1 == hour && a2 == minute;
    if (!last_ok) frame_.Fail(kFailures[z]);
  }
  zones_result_ = last_ok ? "ОК" : kFailures[kZones - 1];
  write_zones_ = false;
  // Brings the written zones back into the shown texts, so later edits are compared with what the
  // block now holds.
  full_read_ = true;
}

void GpnTest::Tick(const Inputs& inputs) {
  const uint64_t start = sys::GetTickCount64();
  // A round that took 300 ms and ended at 1000 lets the next one start at 1300. The first call
  // always passes, since last_duration_ is still 0.
  if (keep_spacing && start - last_end_ < last_duration_) return;
  if (!frame_.BeginTick()) return;
  // A full read whose clock read failed (or that met the opening's failure)
  // keeps its request and ends the round; one that failed further on goes
  // on to the clock, and the failure asks for the next full read below.
  bool go_on = true;
  if (full_read_) {
    FullRead();
    go_on = !full_read_;
  }
  if (go_on) {
    if (ReadSeconds())
      time_text_ = foundation::CFormat("%02u.%02u.%02u  %02u:%02u:%02u", day_, month_, year_, hour_, minute_, second_);
    // Covers a failure anywhere in the round so far, zone reads included. Counters, errors and
    // requests are then skipped, and the request flags wait for a later round.
    if (frame_.tick_failed()) {
      full_read_ = true;
    } else {
      ReadCounters(inputs);
      ReadErrors();
      if (set_time_) SetTime();
      if (clear_) ClearCounters();
      if (write_zones_) WriteZones(inputs);
    }
  }
  frame_.EndTick();
  // Read after EndTick, so the time spent there counts towards the spacing too.
  last_end_ = sys::GetTickCount64();
  last_duration_ = last_end_ - start;
}

}  // namespace lines
