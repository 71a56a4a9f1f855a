#include "lines/egz5_test.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <iterator>
#include <limits>

#include "devkit/line_commands.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"

namespace lines {

namespace {

PollClass g_egz5_class;

constexpr uint8_t kThresholdBase = 32;
constexpr uint8_t kModeAddress = 192;

// The grid's and labels' numbers carry a point whatever the desktop's locale.
// A number with `decimals` decimals, an exact half rounded away from zero.
std::string Format(int decimals, double value) { return foundation::FormatFixedPoint(value, decimals); }

// Past 2^53 a double holds no whole number exactly: such a threshold or
// signal (2^1010, the default of zone 0, which never alarms) has no digits
// of its own to show, nor has a value that is not a number. It shows as a
// zone without a threshold shows its amplitude.
constexpr double kLargestShown = 9007199254740992.0;
constexpr const char* kNotShown = "???";

std::string Shown(int decimals, double value) {
  if (!std::isfinite(value) || std::fabs(value) > kLargestShown) return kNotShown;
  return Format(decimals, value);
}

std::string Percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%d%%", static_cast<int>(std::isfinite(value) ? std::trunc(std::clamp(
      value, static_cast<double>(std::numeric_limits<int>::min()), static_cast<double>(std::numeric_limits<int>::max())))
      : 0));
  return text;
}

// A number typed into the grid or an edit (',' or '.' before the
// decimals); text that is not one number gives 0 for the calculations, and
// the write refuses it (WriteRefusal).
double NumberOf(const std::string& text) {
  return foundation::ReadFieldDecimal(text, -DBL_MAX, DBL_MAX).value_or(0);
}

// A whole-number edit; text that is not one whole number gives 0.
int32_t IntegerOf(const std::string& text) {
  return static_cast<int32_t>(foundation::ReadFieldInteger(text, INT32_MIN, INT32_MAX).value_or(0));
}

// The detector settings' fields with the range of the bytes they fill.
struct Egz5Field {
  const char* caption;
  std::string Egz5Test::*text;
  int64_t min, max;
};
constexpr Egz5Field kEgz5Fields[] = {{"Ширина зоны", &Egz5Test::zone_width, INT16_MIN, INT16_MAX},
                                     {"Кол-во зон", &Egz5Test::zone_count, 0, 15},
                                     {"Чувствит.", &Egz5Test::sensitivity, 0, 15},
                                     {"Длина зон", &Egz5Test::zone_length, 0, 65535}};
static_assert(std::size(kEgz5Fields) == 4, "the edits the window shows as the detector's");

// A threshold as the detector keeps it: mantissa and exponent, signed 16
// bits each, high bytes first; threshold = mantissa x 2^exponent.
double ThresholdOf(const std::array<uint8_t, 4>& b) {
  const auto mantissa = static_cast<int16_t>(b[0] << 8 | b[1]);
  const auto exponent = static_cast<int16_t>(b[2] << 8 | b[3]);
  return std::ldexp(static_cast<double>(mantissa), exponent);
}

// The fraction of frexp (0.5 <= |f| < 1) as 15 bits truncated toward zero,
// the exponent less 15.
std::array<uint8_t, 4> ThresholdBytesOf(double value) {
  int e = 0;
  const double f = std::frexp(value, &e);
  const auto mantissa = static_cast<int16_t>(std::trunc(f * 32768));
  const auto exponent = static_cast<int16_t>(e - 15);
  return {static_cast<uint8_t>(static_cast<uint16_t>(mantissa) >> 8), static_cast<uint8_t>(mantissa & 0xFF),
          static_cast<uint8_t>(static_cast<uint16_t>(exponent) >> 8), static_cast<uint8_t>(exponent & 0xFF)};
}

// Two thresholds the same (two that are not numbers too).
bool SameThreshold(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

constexpr const char* kUnreadBox = "Не удалось прочитать настройки ЕГЗ5 перед записью.\nНичего не записано.";
constexpr const char* kPartWrittenBox = "Ошибка записи настроек ЕГЗ5.\nНастройки могли быть записаны не полностью.";

}  // namespace

const double Egz5Test::kDefaultThresholds[kZones] = {std::ldexp(1.0, 1010), 277776, 69444, 30864, 17361, 11111,
                                                     7716, 5668.5, 3906, 2743, 1944, 1377, 1060.5, 721.5, 437.5,
                                                     343.5};

Egz5Test::Egz5Test(uint8_t address) : frame_(address, FrameValues{1, true, 0}, &g_egz5_class) {
  lamps_.fill(Colour::kWhite);
  restart_colours_.fill(Colour::kButtonShadow);
  unshown_.fill(std::numeric_limits<double>::quiet_NaN());
  shown_.values.fill(std::numeric_limits<double>::quiet_NaN());
}

void Egz5Test::SetThresholdCell(int zone, double value) {
  grid_[zone + 1][3] = Shown(1, value);
  unshown_[zone] = grid_[zone + 1][3] == kNotShown ? value : std::numeric_limits<double>::quiet_NaN();
}

double Egz5Test::CellThreshold(int zone) const {
  const std::string& text = grid_[zone + 1][3];
  return text == kNotShown ? unshown_[zone] : NumberOf(text);
}

std::string Egz5Test::Open() {
  std::string caption = "ЕГЗ5 без ID";
  if (frame_.ReadIdentity()) {
    uint8_t minor = 0, major = 0;
    if (!frame_.Quiet(0, 18, &minor, &major)) minor = major = 0;
    char text[256];
    std::snprintf(text, sizeof text, "ЕГЗ5 A=%u ID=%u VER=%u DSPVER=%u.%u [%s]", static_cast<unsigned>(frame_.address()),
                  static_cast<unsigned>(frame_.identity().id), static_cast<unsigned>(frame_.identity().version),
                  static_cast<unsigned>(major), static_cast<unsigned>(minor), frame_.ModelName().c_str());
    caption = text;
  }
  static const char* const kHeaders[kColumns] = {"№", "Тревога", "Амплитуда", "Порог", "Максимум", "Порог %"};
  for (int c = 0; c < kColumns; ++c) grid_[0][c] = kHeaders[c];
  for (int n = 0; n < kZones; ++n) {
    grid_[n + 1][0] = std::to_string(n);
    grid_[n + 1][5] = "100%";
  }
  settings_unread_ = true;
  return caption;
}

int Egz5Test::ReadThresholdBytes(ThresholdBytes* bytes) {
  for (int n = 0; n < kZones; ++n)
    for (int i = 0; i < 4; ++i)
      if (!frame_.ReadBlockMemoryByte(static_cast<uint8_t>(kThresholdBase + 4 * n + i), &(*bytes)[n][i], 0))
        return n;
  return kZones;
}

bool Egz5Test::ReadParamBytes(ParamBytes* bytes) {
  for (int i = 0; i < 6; ++i)
    if (!frame_.ReadBlockMemoryByte(static_cast<uint8_t>(kModeAddress + i), &(*bytes)[i], 100)) return false;
  return true;
}

bool Egz5Test::ReadThresholds() {
  ThresholdBytes bytes{};
  const int read = ReadThresholdBytes(&bytes);
  for (int n = 0; n < read; ++n) thresholds_[n] = ThresholdOf(bytes[n]);
  if (read < kZones) return false;
  ShowThresholds();
  return true;
}

void Egz5Test::ShowThresholds() {
  for (int n = 0; n < kZones; ++n) {
    SetThresholdCell(n, thresholds_[n]);
    const std::string share = Shown(0, thresholds_[n] / kDefaultThresholds[n] * 100);
    grid_[n + 1][5] = share == kNotShown ? share : share + "%";
    shown_.cells[n] = grid_[n + 1][3];
    shown_.values[n] = thresholds_[n];
  }
}

bool Egz5Test::ReadDetectorParams() {
  ParamBytes b{};
  if (!ReadParamBytes(&b)) return false;
  ShowParams(b);
  return true;
}

void Egz5Test::ShowParams(const ParamBytes& b) {
  mode = b[0] <= 3 ? b[0] : -1;
  zone_width = std::to_string(static_cast<int16_t>(b[1] << 8 | b[2]));
  zone_count = std::to_string(b[3] & 15);
  sensitivity = std::to_string(b[3] >> 4);
  zone_length = std::to_string(static_cast<uint16_t>(b[4] << 8 | b[5]));
  shown_.mode = mode;
  for (size_t i = 0; i < std::size(kEgz5Fields); ++i) shown_.fields[i] = this->*kEgz5Fields[i].text;
}

bool Egz5Test::ThresholdChanged(int zone) const {
  const std::string& text = grid_[zone + 1][3];
  // Behind "???" the value tells: a default or a derived threshold that
  // shows as the detector's did is still the operator's.
  return text != shown_.cells[zone] || (text == kNotShown && !SameThreshold(unshown_[zone], shown_.values[zone]));
}

Egz5Test::ThresholdBytes Egz5Test::MergedThresholds(const ThresholdBytes& now) const {
  ThresholdBytes merged = now;
  for (int n = 0; n < kZones; ++n)
    if (ThresholdChanged(n)) merged[n] = ThresholdBytesOf(CellThreshold(n));
  return merged;
}

Egz5Test::ParamBytes Egz5Test::MergedParams(const ParamBytes& now) const {
  ParamBytes merged = now;
  // No mode selected is no choice: the detector keeps its own.
  if (mode >= 0 && mode != shown_.mode) merged[0] = static_cast<uint8_t>(mode);
  if (zone_width != shown_.fields[0]) {
    const auto width = static_cast<uint16_t>(IntegerOf(zone_width));
    merged[1] = static_cast<uint8_t>(width >> 8);
    merged[2] = static_cast<uint8_t>(width & 0xFF);
  }
  if (zone_count != shown_.fields[1])
    merged[3] = static_cast<uint8_t>((merged[3] & 0xF0) | (IntegerOf(zone_count) & 15));
  if (sensitivity != shown_.fields[2])
    merged[3] = static_cast<uint8_t>((merged[3] & 0x0F) | ((IntegerOf(sensitivity) & 15) << 4));
  if (zone_length != shown_.fields[3]) {
    const auto length = static_cast<uint16_t>(IntegerOf(zone_length));
    merged[4] = static_cast<uint8_t>(length >> 8);
    merged[5] = static_cast<uint8_t>(length & 0xFF);
  }
  return merged;
}

bool Egz5Test::WriteChangedCells(uint8_t first, std::span<const uint8_t> bytes, std::span<const uint8_t> now,
                                 int32_t attempts) {
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != now[i] && !frame_.WriteBlockMemoryByte(static_cast<uint8_t>(first + i), bytes[i], attempts))
      return false;
  return true;
}

bool Egz5Test::ReadDetectorSettings() {
  error_text_ = "Ошибка обмена с датчиком";
  bool ok = true;
  if (!ReadThresholds()) {
    error_text_ = "Ошибка чтения порогов ";
    ok = false;
  }
  if (!ReadDetectorParams()) {
    error_text_ = "Ошибка чтения параметров";
    ok = false;
  }
  error_visible_ = !ok;
  return ok;
}

std::string Egz5Test::WriteRefusal() const {
  for (int n = 0; n < kZones; ++n) {
    // A cell that shows "???" keeps the threshold it was given (read
    // from the detector or a default); one that was never a number is
    // refused as a typed text is.
    const std::string& text = grid_[n + 1][3];
    if (text == kNotShown ? !std::isfinite(unshown_[n]) : !foundation::ReadFieldDecimal(text, 0, DBL_MAX))
      return "Порог зоны " + std::to_string(n) + ": Значение «" + text + "» не принято: введите число не меньше 0";
  }
  for (const Egz5Field& f : kEgz5Fields) {
    const std::string& text = this->*f.text;
    if (!foundation::ReadFieldInteger(text, f.min, f.max))
      return std::string(f.caption) + ": " + foundation::FieldRangeMessage(text, static_cast<double>(f.min),
                                                                           static_cast<double>(f.max));
  }
  return std::string();
}

std::string Egz5Test::WriteSettings() {
  // A field that does not hold one number its bytes can keep stops the
  // write before anything is written: it names the field and the range.
  if (const std::string refusal = WriteRefusal(); !refusal.empty()) {
    error_text_ = refusal;
    error_visible_ = true;
    return std::string();
  }
  // The detector's settings now: another window or the detector itself may
  // have changed them since the window showed them.
  ThresholdBytes thresholds_now{};
  ParamBytes params_now{};
  if (ReadThresholdBytes(&thresholds_now) < kZones) {
    error_text_ = "Ошибка чтения порогов ";
    error_visible_ = true;
    return kUnreadBox;
  }
  if (!ReadParamBytes(&params_now)) {
    error_text_ = "Ошибка чтения параметров";
    error_visible_ = true;
    return kUnreadBox;
  }
  const ThresholdBytes thresholds = MergedThresholds(thresholds_now);
  const ParamBytes params = MergedParams(params_now);

  // The zones in order, up to the first write the detector did not answer.
  int zones_written = 0;
  while (zones_written < kZones &&
         WriteChangedCells(static_cast<uint8_t>(kThresholdBase + 4 * zones_written), thresholds[zones_written],
                           thresholds_now[zones_written], 100))
    ++zones_written;
  bool ok = true;
  if (zones_written < kZones) {
    error_text_ = "Ошибка записи порогов ";
    ok = false;
  }
  if (!WriteChangedCells(kModeAddress, params, params_now, 10)) {
    error_text_ = "Ошибка записи параметров";
    ok = false;
  }
  error_visible_ = true;
  if (ok) {
    // The settings as written: the operator's changes over the detector's.
    for (int n = 0; n < kZones; ++n) thresholds_[n] = ThresholdOf(thresholds[n]);
    ShowThresholds();
    ShowParams(params);
    frame_.Quiet(0, devkit::line_command::kRestart, nullptr, nullptr);
    error_text_ = "Подождите.. перезагрузка ЕГЗ5 ";
    settings_unread_ = true;
    return std::string();
  }
  // The detector stopped answering part-way: what it holds is not known.
  // The window keeps the operator's changes, shows the rest as the detector
  // held it before the write and takes that as the detector's, so the next
  // write sends every change again and nothing the operator left alone.
  for (int n = 0; n < kZones; ++n) {
    thresholds_[n] = ThresholdOf(n < zones_written ? thresholds[n] : thresholds_now[n]);
    const std::string typed = grid_[n + 1][3];
    const double typed_value = unshown_[n];
    const bool changed = ThresholdChanged(n);
    const double held = ThresholdOf(thresholds_now[n]);
    SetThresholdCell(n, held);
    shown_.cells[n] = grid_[n + 1][3];
    shown_.values[n] = held;
    if (changed) {
      grid_[n + 1][3] = typed;
      unshown_[n] = typed_value;
    }
  }
  const int typed_mode = mode;
  const bool mode_changed = mode >= 0 && mode != shown_.mode;
  std::array<std::string, std::size(kEgz5Fields)> typed;
  std::array<bool, std::size(kEgz5Fields)> field_changed{};
  for (size_t i = 0; i < typed.size(); ++i) {
    typed[i] = this->*kEgz5Fields[i].text;
    field_changed[i] = typed[i] != shown_.fields[i];
  }
  ShowParams(params_now);
  if (mode_changed) mode = typed_mode;
  for (size_t i = 0; i < typed.size(); ++i)
    if (field_changed[i]) this->*kEgz5Fields[i].text = typed[i];
  return kPartWrittenBox;
}

bool Egz5Test::ReadZoneSignals() {
  static const char* const kFailure = "Ошибка чтения сигналов !";
  uint8_t a1 = 0, a2 = 0;
  if (!frame_.Step(160, 90, &a1, &a2, kFailure)) return false;
  const int exponent = static_cast<int16_t>(256 * a1 + a2);
  for (int n = 0; n < kZones; ++n) {
    if (!frame_.Step(static_cast<uint8_t>(128 + 2 * n), 90, &a1, &a2, kFailure)) return false;
    signals_[n] = std::ldexp(static_cast<double>(static_cast<int16_t>(256 * a1 + a2)), exponent);
  }
  return frame_.Step(0, 3, nullptr, nullptr, kFailure);
}

void Egz5Test::ShowStatusWord(uint16_t status) {
  for (int bit = 0; bit < 6; ++bit) lamps_[bit] = (status >> bit) & 1 ? Colour::kRed : Colour::kWhite;
  extra_lamp_ = extra_ & 1 ? Colour::kRed : Colour::kWhite;
  // RES_PIC, WDT_PIC, RES_DSP, WDT_DSP and their status bits.
  static const int kRestartBits[4] = {14, 13, 15, 11};
  for (int i = 0; i < 4; ++i) {
    const int bit = kRestartBits[i];
    if ((status >> bit) & 1) {
      restart_colours_[i] = Colour::kRed;
      ++restart_counts_[i];
      frame_.Quiet(static_cast<uint8_t>(bit), 3, nullptr, nullptr);
    } else {
      restart_colours_[i] = Colour::kButtonShadow;
    }
  }
}

void Egz5Test::PollSteps() {
  uint8_t a1 = 0, a2 = 0;
  if (settings_unread_) {
    frame_.Step(0, 3, nullptr, nullptr, "Ошибка (ком.3)");
    if (ReadDetectorSettings())
      settings_unread_ = false;
    else
      frame_.MarkFailed();
    return;
  }
  if (!frame_.Step(0, 2, &a1, &a2, "Ошибка (ком.2)")) {
    error_visible_ = true;
    return;
  }
  const auto status = static_cast<uint16_t>(a1 + 256 * a2);
  ShowStatusWord(status);
  error_visible_ = false;
  if (status & 1) {
    if (!ReadZoneSignals()) return;
    if (!frame_.Step(0, 15, &a1, &a2, "Ошибка (ком.15)")) return;
    alarm_ = static_cast<uint16_t>(a1 + 256 * a2);
    frame_.Quiet(1, 15, nullptr, nullptr);
  }
  if (!frame_.Step(1, 10, &a1, &a2, "Ошибка чтения напряжение в линии (ком.10)")) return;
  voltage_text_ = "U= " + Format(1, static_cast<double>(LineVoltage(a2))) + " В";
  if (status & 0x40) {
    if (!frame_.Step(0, 16, &a1, &a2, "Ошибка (ком.16)")) return;
    extra_ = static_cast<uint16_t>(a1 + 256 * a2);
    extra_lamp_ = extra_ & 1 ? Colour::kRed : Colour::kWhite;
    if (extra_ & 1) {
      alarm_ |= 1;
      caught_ |= 1;
      signals_[0] = thresholds_[0] * 2.55;
    }
    frame_.Quiet(6, 3, nullptr, nullptr);
  }
  if (status & 0x41) {
    for (int n = 0; n < kZones; ++n)
      grid_[n + 1][2] = thresholds_[n] == 0 ? "???" : Percent(signals_[n] / thresholds_[n] * 100);
    if (catch_max) {
      for (int n = 0; n < kZones; ++n) {
        maxima_[n] = std::max(maxima_[n], signals_[n]);
        grid_[n + 1][4] = thresholds_[n] == 0 ? "???" : Percent(maxima_[n] / thresholds_[n] * 100);
      }
      caught_ |= alarm_;
    }
    if (alarm_label_colour_ == Colour::kButtonFace) {
      for (int n = 0; n < kZones; ++n) {
        const bool alarm = (alarm_ >> n) & 1;
        bool changed = false;
        if (signals_[n] > thresholds_[n] && !alarm) {
          alarm_label_colour_ = Colour::kYellow;
          changed = true;
        } else if (signals_[n] < thresholds_[n] && alarm) {
          alarm_label_colour_ = Colour::kRed;
          changed = true;
        }
        if (changed) {
          alarm_label_hint_ =
              "Зона №" + std::to_string(n) + " Сигнал=" + Shown(2, signals_[n]) +
                  " Порог=" + Shown(2, thresholds_[n]);
        }
      }
    }
  }
  char label[96];
  std::snprintf(label, sizeof label, "Status=%04X  Alarm=%04X   Break=%04X", static_cast<unsigned>(status),
                static_cast<unsigned>(alarm_), static_cast<unsigned>(extra_));
  status_label_ = label;
}

void Egz5Test::Tick() {
  if (!frame_.BeginTick()) return;
  PollSteps();
  frame_.EndTick();
}

void Egz5Test::Defaults() {
  for (int n = 0; n < kZones; ++n) {
    thresholds_[n] = kDefaultThresholds[n];
    SetThresholdCell(n, thresholds_[n]);
    grid_[n + 1][5] = Percent(thresholds_[n] / kDefaultThresholds[n] * 100);
  }
  mode = 0;
  zone_width = "256";
  zone_count = "15";
  sensitivity = "15";
  zone_length = "24000";
}

void Egz5Test::ClearMaxima() {
  maxima_.fill(0);
  for (int n = 0; n < kZones; ++n) grid_[n + 1][4].clear();
  caught_ = 0;
}

void Egz5Test::ThresholdsFromMaxima() {
  const double diff = NumberOf(porog_diff);
  const double minimum = NumberOf(porog_min);
  for (int n = 1; n < kZones; ++n) SetThresholdCell(n, std::max(maxima_[n] - maxima_[n] * diff / 100, minimum));
}

void Egz5Test::ThresholdsFromCurrent() {
  const double diff = NumberOf(porog_diff);
  const double minimum = NumberOf(porog_min);
  for (int n = 1; n < kZones; ++n) {
    const double v = CellThreshold(n);
    SetThresholdCell(n, std::max(v - v * diff / 100, minimum));
  }
}

void Egz5Test::GridClick() {
  for (int n = 0; n < kZones; ++n) {
    const double share = CellThreshold(n) / kDefaultThresholds[n] * 100;
    grid_[n + 1][5] = std::isfinite(share) ? Percent(share) : kNotShown;
  }
}

void Egz5Test::AlarmLabelClick() {
  alarm_label_colour_ = Colour::kButtonFace;
  alarm_label_hint_.clear();
}

double Egz5Test::BarShare(int zone) const {
  if (thresholds_[zone] == 0) return 0;
  const double percent = signals_[zone] / thresholds_[zone] * 100;
  if (!std::isfinite(percent) || percent <= 0) return 0;
  return std::min(255.0, std::trunc(percent)) / 255.0;
}

}  // namespace lines
