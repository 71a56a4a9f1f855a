/*
 * Polls a line detector on every timer tick and turns its answer bytes into the colours, texts,
 * chart points and log lines that a test window shows. One class serves both the one-channel and
 * the two-channel window, and two_channel_ picks the command arguments, the chart layout and the
 * extra readings. Open comes first, since it reads the thresholds and fills the charts that later
 * ticks scroll. The threshold setters only record a change, and the next poll that gets as far as
 * the thresholds sends it. WriteGain and ReadHistory talk to the detector directly, outside the
 * tick.
 */
#include "lines/egz_test.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "devkit/line_commands.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "platform/ticks.h"

namespace lines {

namespace {

// One object for each kind of window, shared by all EgzTest instances of that kind because the
// constructor hands its address to the frame.
PollClass g_egz_class;
PollClass g_egz2s_class;

constexpr int kChartPoints = 20;
constexpr int kTwoChannelChartPoints = 24;
constexpr int32_t kRestartWaitAttempts = 1000;

// The labels' numbers carry a point whatever the desktop's locale.

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// " %d " of a trigger count.
std::string CountText(int count) {
  char text[16];
  std::snprintf(text, sizeof text, " %d ", count);
  return text;
}

// A DC offset of command 90: ((256 x byte 1 + byte 2) >> 4) x 5 / 1024 - 2.5 V.
double DcOffset(uint8_t a1, uint8_t a2) { return ((256 * a1 + a2) >> 4) * 5.0 / 1024 - 2.5; }

}  // namespace

// For example, bytes 0x18 and 0x00 give 6144 >> 4 = 384, then 384 x 5 / 1024 = 1.875, less 2.5 is
// -0.625, shown as -0.63.
std::string EgzTest::DcOffsetText(const char* label, uint8_t a1, uint8_t a2) {
  // Halves (-0.625 V) round away from zero.
  return std::string(label) + foundation::FormatFloatPattern("0.00", DcOffset(a1, a2)) + " В";
}

// The initialisers test the parameter and not two_channel_, because frame_ is declared first and
// the member has no value yet at that point.
EgzTest::EgzTest(uint8_t address, bool two_channel)
    : frame_(address, FrameValues{1, true, two_channel ? 0u : kSpacingMs}, two_channel ? &g_egz2s_class : &g_egz_class),
      two_channel_(two_channel) {}

std::string EgzTest::Open() {
  sys::Sleep(1000);
  std::string caption = "ЕГЗ без ID";
  if (frame_.ReadIdentity()) {
    char text[256];
    std::snprintf(text, sizeof text, "ЕГЗ ID=%u VER=%u [%s]", static_cast<unsigned>(frame_.identity().id),
                  static_cast<unsigned>(frame_.identity().version), frame_.ModelName().c_str());
    caption = text;
  }
  // Must come before the charts are filled, because the threshold series start as flat lines at
  // left_ and right_. If the read fails, both keep the values they had.
  ReadThresholds();
  if (two_channel_) {
    // The two-channel window draws the right channel below zero, so its two series start negative,
    // as PollSteps continues them.
    const double fill[kSeries] = {-1, -static_cast<double>(right_), 1, static_cast<double>(left_)};
    for (int s = 0; s < kSeries; ++s)
      for (int i = 0; i < kTwoChannelChartPoints; ++i) series_[s].push_back({static_cast<double>(i), fill[s], ""});
    if (frame_.identity().version > 106) ReadGain(2, 2);
  } else {
    const double fill[kSeries] = {0, static_cast<double>(right_), 0, static_cast<double>(left_)};
    for (int s = 0; s < kSeries; ++s)
      for (int i = 0; i < kChartPoints; ++i) series_[s].push_back({static_cast<double>(i), fill[s], ""});
  }
  return caption;
}

// Both members change only on a full answer. The counter goes up even when the values are the
// same, so the track bars follow each successful read.
bool EgzTest::ReadThresholds() {
  uint8_t a1 = 0, a2 = 0;
  if (!frame_.Step(0, 7, &a1, &a2, "Ошибка чтения порогов датчика (ком.7)")) return false;
  left_ = a1;
  right_ = a2;
  ++thresholds_taken_;
  return true;
}

// The generation count lets PollSteps see that a setter ran while it was sending, in which case
// the change stays pending for another tick.
void EgzTest::SetLeftThreshold(uint8_t value) {
  left_ = value;
  left_edited_ = true;
  changed_ = true;
  ++change_generation_;
}

void EgzTest::SetRightThreshold(uint8_t value) {
  right_ = value;
  right_edited_ = true;
  changed_ = true;
  ++change_generation_;
}

// Scrolls the series by one: with points at x = 0..19 the new one gets x = 20 and the point at 0
// drops out. The length therefore stays as Open set it; an empty series just gains its first
// point.
void EgzTest::AddChartPoint(int series, double value, int label) {
  auto& points = series_[series];
  const double x = points.empty() ? 0 : points.back().x + 1;
  if (!points.empty()) points.pop_front();
  points.push_back({x, value, std::to_string(label)});
}

// The time is measured from the start of the tick, so a quick tick never pumps. Handlers run here
// may call the threshold setters; PollSteps tests changed_ after its first pumps and so picks up
// such a move in the same tick.
void EgzTest::Pump(uint64_t t0, uint64_t after_ms) {
  if (process_messages && sys::GetTickCount64() - t0 > after_ms) process_messages();
}

// The answer counts only if its first byte echoes the detector's address; the second byte is the
// threshold it took. On failure *taken is left alone and the error goes to the frame.
bool EgzTest::SendThreshold(uint8_t command, uint8_t value, uint8_t* taken, const char* failure_text) {
  uint8_t a1 = 0, a2 = 0;
  if (frame_.Quiet(value, command, &a1, &a2) && a1 == frame_.address()) {
    *taken = a2;
    return true;
  }
  frame_.Fail(failure_text);
  return false;
}

// Command 89 has to be answered before the byte is asked for with command 90, and a failure of
// either leaves the gain controls as they were. Bits 4-5 hold the index, capped at 2, and bit 2
// the alarm by both channels: 0x24 gives index 2 with both.
void EgzTest::ReadGain(int32_t attempts_89, int32_t attempts_90) {
  uint8_t a1 = 0, a2 = 0;
  if (!frame_.Quiet(0, 89, nullptr, nullptr, attempts_89)) return;
  if (!frame_.Quiet(54, 90, &a1, &a2, attempts_90)) return;
  gain_enabled_ = true;
  gain_index_ = std::min((a1 & 0x30) / 16, 2);
  alarm_by_both_ = (a1 & 4) != 0;
}

void EgzTest::Tick() {
  if (!frame_.BeginTick()) return;
  // A stopped window still has to close the tick it began, hence EndTick before returning.
  if (two_channel_ && stopped) {
    frame_.EndTick(false);
    return;
  }
  PollSteps(sys::GetTickCount64());
  frame_.EndTick();
}

// A failed step for the readings ends the poll, and later values keep what the previous tick left.
// The conversion is started last, so the amplitudes read here come from an earlier start.
void EgzTest::PollSteps(uint64_t t0) {
  uint8_t a1 = 0, a2 = 0;
  if (!frame_.Step(two_channel_ ? 1 : 0, 2, &a1, &a2, "Ошибка чтения показания датчиков (ком.2)")) return;
  trigger_byte_ = a2;
  if (two_channel_) {
    // Bits 0 and 1 are the right and left triggers, bits 2-4 and 5-7 their counts. For 0x2A the
    // right count is 2 with its trigger bit clear, so yellow; the left count is 1 with its bit
    // set, so red.
    const int right_count = (a2 >> 2) & 7;
    const int left_count = (a2 >> 5) & 7;
    right_trigger_ = right_count == 0 ? Colour::kWhite : (a2 & 1) ? Colour::kRed : Colour::kYellow;
    left_trigger_ = left_count == 0 ? Colour::kWhite : (a2 & 2) ? Colour::kRed : Colour::kYellow;
    right_trigger_text_ = CountText(right_count);
    left_trigger_text_ = CountText(left_count);
  } else {
    right_trigger_ = (a2 & 1) ? Colour::kRed : Colour::kWhite;
    left_trigger_ = (a2 & 2) ? Colour::kRed : Colour::kWhite;
  }
  if ((a2 & 3) && beep) beep();
  // The temperature byte is signed: 0xF6 shows as -10.
  temperature_text_ = "T= " + std::to_string(static_cast<int8_t>(a1)) + " °C";

  if (!frame_.Step(1, 10, &a1, &a2, "Ошибка чтения напряжение в линии (ком.10)")) return;
  voltage_text_ = "U= " + foundation::FormatFixedPoint(static_cast<double>(LineVoltage(a2)), 1) + " В";
  if (!two_channel_) Pump(t0, 150);

  if (!frame_.Step(0, 3, &a1, &a2, "Ошибка чтения показания левого канала (ком.3)")) return;
  left_amplitude_ = a1;
  left_frequency_ = a2;
  AddChartPoint(2, a1, a2);
  AddChartPoint(3, left_, 0);
  if (!frame_.Step(0, 4, &a1, &a2, "Ошибка чтения показания правого канала (ком.4)")) return;
  right_amplitude_ = a1;
  right_frequency_ = a2;
  if (two_channel_) {
    AddChartPoint(0, -static_cast<double>(a1), -static_cast<int>(a2));
    AddChartPoint(1, -static_cast<double>(right_), 0);
    uint8_t alarm = 0, unused = 0;
    frame_.Quiet(75, 90, &alarm, &unused);
    AddLogLine("ST=" + Hex2(trigger_byte_ & 3) + " A1=" + std::to_string(left_amplitude_) +
                   " A2=" + std::to_string(right_amplitude_) + " V1=" + std::to_string(left_frequency_) +
                   " V2=" + std::to_string(right_frequency_) + "   ALARM=" + std::to_string(alarm));
  } else {
    AddChartPoint(0, a1, a2);
    AddChartPoint(1, right_, 0);
  }
  Pump(t0, 300);

  bool thresholds_ok = true;
  if (changed_) {
    const uint32_t generation = change_generation_;
    uint8_t taken = 0;
    thresholds_ok = false;
    // The detector's thresholds as they are now, with only the one the
    // operator moved laid over them: a threshold the window read earlier
    // is never sent back. Without them nothing is sent and the change
    // waits for the next tick.
    uint8_t present_left = 0, present_right = 0;
    if (frame_.Step(0, 7, &present_left, &present_right, "Ошибка чтения порогов датчика (ком.7)")) {
      if (!left_edited_) left_ = present_left;
      if (!right_edited_) right_ = present_right;
      // Both thresholds are sent even if one was moved. If the right one fails after the left was
      // taken, changed_ stays set and the next tick repeats the whole exchange.
      if (SendThreshold(5, left_, &taken, "Ошибка установки левого порога датчика (ком.5)")) {
        left_ = taken;
        ++thresholds_taken_;
        sys::Sleep(50);
        if (SendThreshold(6, right_, &taken, "Ошибка установки правого порога датчика (ком.6)")) {
          right_ = taken;
          ++thresholds_taken_;
          if (generation == change_generation_) changed_ = left_edited_ = right_edited_ = false;
          thresholds_ok = true;
          sys::Sleep(50);
        }
      }
    }
  } else {
    thresholds_ok = ReadThresholds();
  }
  if (two_channel_) {
    // Without thresholds the two-channel poll stops here and starts no conversion; the one-channel
    // poll goes on to command 1 regardless.
    if (!thresholds_ok) return;
    if (frame_.Quiet(38, 90, &a1, &a2)) right_dc_text_ = DcOffsetText("Sпк= ", a1, a2);
    if (frame_.Quiet(40, 90, &a1, &a2)) left_dc_text_ = DcOffsetText("Sлк= ", a1, a2);
  }
  if (frame_.Step(0, 1, nullptr, nullptr, "Ошибка запуска преобразования (ком.1)") && !two_channel_) Pump(t0, 450);
}

// log_written_ also counts dropped lines, so log_written_ minus the log's size is the number lost
// from the front: after 1005 lines, the first five.
void EgzTest::AddLogLine(std::string line) {
  log_.push_back(std::move(line));
  ++log_written_;
  while (log_.size() > kLogLimit) log_.pop_front();
}

// Sixteen records lie 5 cells apart from cell 112, so the last one is read at 187, 188 and 190,
// still within a byte. Answers are not checked, and each record gets its line either way.
void EgzTest::ReadHistory() {
  for (int n = 0; n < 16; ++n) {
    uint8_t r0[2] = {}, r1[2] = {}, r3[2] = {};
    frame_.Quiet(static_cast<uint8_t>(112 + 5 * n), 90, &r0[0], &r0[1], 2);
    frame_.Quiet(static_cast<uint8_t>(113 + 5 * n), 90, &r1[0], &r1[1], 2);
    frame_.Quiet(static_cast<uint8_t>(115 + 5 * n), 90, &r3[0], &r3[1], 2);
    AddLogLine("i=" + std::to_string(n) + "  ST=" + Hex2(r0[0] & 3) + " A1=" + std::to_string(r0[1]) +
                   " A2=" + std::to_string(r1[1]) + " V1=" + std::to_string(r3[0]) + " V2=" + std::to_string(r3[1]));
  }
  uint8_t t = 0, z = 0;
  frame_.Quiet(73, 90, &t, &z, 2);
  // The mask wraps the sum to 0..15, the range of the record numbers above: 14 and 5 give 3.
  AddLogLine(" T=" + std::to_string(t) + "   Z=" + std::to_string(z) + "Z+T=" + std::to_string((t + z) & 15));
}

// True means the present byte was read and the write was carried through, not that the sensor
// confirmed it; gain_enabled() tells whether the read-back worked.
bool EgzTest::WriteGain(int gain_index, bool both_channels) {
  // The gain byte as the sensor holds it now, with only what the operator
  // changed against the window's controls laid over it; without it nothing
  // is written.
  uint8_t present = 0, unused = 0;
  if (!frame_.Quiet(0, 89, nullptr, nullptr, 10) || !frame_.Quiet(54, 90, &present, &unused, 2))
    return false;
  // Only the index and both-channels bits survive the mask. With 0x14 present and the index
  // changed from 1 to 2, the byte becomes 0x24.
  uint8_t gain = present & 0x34;
  if (gain_index != gain_index_) gain = static_cast<uint8_t>((gain & ~0x30) | 16 * std::clamp(gain_index, 0, 2));
  if (both_channels != alarm_by_both_) gain = static_cast<uint8_t>((gain & ~0x04) | (both_channels ? 4 : 0));
  gain_writing_ = true;
  frame_.Quiet(0, devkit::line_command::kReadId, nullptr, nullptr, kRestartWaitAttempts);
  // The gain is stored at cell 36 and its bitwise complement at 37, so 0x24 is followed by 0xDB;
  // the two must be kept in step.
  const uint8_t bytes[2] = {gain, static_cast<uint8_t>(~gain)};
  for (int i = 0; i < 2; ++i) {
    const auto at = static_cast<uint8_t>(36 + i);
    frame_.Quiet(at, devkit::line_command::kSelectByte, nullptr, nullptr, 10);
    frame_.Quiet(bytes[i], devkit::line_command::kWriteByte, nullptr, nullptr, 1);
    frame_.Quiet(at, devkit::line_command::kSelectByte, nullptr, nullptr, 10);
  }
  frame_.Quiet(0, devkit::line_command::kRestart, nullptr, nullptr, 1);
  frame_.Quiet(0, devkit::line_command::kReadId, nullptr, nullptr, kRestartWaitAttempts);
  // The controls are cleared before the read-back, so a sensor that does not answer leaves them
  // disabled with nothing selected instead of showing the old gain.
  gain_index_ = -1;
  gain_enabled_ = false;
  uint8_t a1 = 0, a2 = 0;
  if (frame_.Quiet(0, 89, nullptr, nullptr, 10) && frame_.Quiet(54, 90, &a1, &a2, 2)) {
    gain_enabled_ = true;
    gain_index_ = std::min(a1 / 16, 2);
    alarm_by_both_ = (a1 & 4) != 0;
    gain_writing_ = false;
  }
  return true;
}

}  // namespace lines
