/*
 * Converts between the EPROM bytes of the TDV-E radio settings and the values of the page's
 * controls, and carries out the reads and writes. ReadAll fills the image, repairs mismatched
 * pairs and remembers the controls it showed; WriteAll reads the block again and lays only the
 * changed fields over it. Both work with the receiver paused, and the radio is initialised again
 * once the bytes are written. The nested calls share one pause flag, so the line is given back by
 * the call that took it.
 */
#include "radio/bench/tdve_radio_setup.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "radio/bench/tdve_workbench.h"

namespace radio {

namespace {

constexpr int kTdveSetupAttempts = 20;

uint8_t TdveComplement(uint8_t v) { return static_cast<uint8_t>(~v); }

std::string TdveSetupNumberUnit(int value, const char* unit) { return std::to_string(value) + unit; }

}  // namespace

void LoadTdveRadioDefaults(TdveRadioImage& image) {
  // Decoded, these bytes mean power step 7 (0 dB), deviation step 5 (90 kHz), divider 0x0620 =
  // 1568 (433.920 MHz), bandwidth step 3 (200 kHz) and gain step 3 (0 dB).
  image.at(37) = 0x50;
  image.at(38) = 0xAF;
  image.at(39) = 0x20;
  image.at(40) = 0xDF;
  image.at(41) = 0x06;
  image.at(42) = 0xF9;
  image.at(43) = 0x82;
  image.at(44) = 0x7D;
  image.at(45) = 255;
  image.at(49) = 255;
}

void FixTdveRadioPairs(TdveRadioImage& image) {
  if (image.at(38) != TdveComplement(image.at(37))) {
    image.at(37) = 0x50;
    image.at(38) = 0xAF;
  }
  // The divider's low byte is in 39 and its high byte in 41. One bad pair resets both, as mixing a
  // stored half with a default half would give a frequency nobody set.
  if (image.at(40) != TdveComplement(image.at(39)) || image.at(42) != TdveComplement(image.at(41))) {
    image.at(39) = 0x20;
    image.at(40) = 0xDF;
    image.at(41) = 0x06;
    image.at(42) = 0xF9;
  }
  if (image.at(44) != TdveComplement(image.at(43))) {
    image.at(43) = 0x82;
    image.at(44) = 0x7D;
  }
}

TdveRadioControls TdveControlsFromImage(const TdveRadioImage& image) {
  TdveRadioControls c;
  c.serial1 = image.at(32);
  c.serial2 = image.at(33) | image.at(34) << 8;
  // Power is stored inverted in the low three bits, so 0 in the byte is the highest step, 7.
  c.power = 7 - (image.at(37) & 7);
  c.deviation = image.at(37) >> 4;
  const int divider = image.at(39) | image.at(41) << 8;
  c.divider = divider < kTdveDividerMin ? kTdveDividerMin : divider > kTdveDividerMax ? kTdveDividerMax : divider;
  // The top three bits hold 7 minus the step, limited to 1..6. A byte of 0x82 has 4 there and
  // gives step 3; 0 there gives step 6, and 7 gives step 1.
  int b = image.at(43) >> 5;
  if (image.at(43) < 32) b = 1;
  if (b > 6) b = 6;
  c.bandwidth = 7 - b;
  c.gain = 3 - ((image.at(43) >> 3) & 3);
  c.rate38400 = image.at(45) == 90;
  c.afa = image.at(49) == 90;
  return c;
}

std::array<uint8_t, 4> TdveSerialBytes(int serial1, int serial2) {
  const auto a = static_cast<uint8_t>(serial1);
  const auto lo = static_cast<uint8_t>(serial2);
  const auto hi = static_cast<uint8_t>(serial2 >> 8);
  // The fourth byte makes the sum of all four 0 modulo 256: serial numbers 10 and 300 give 10, 44,
  // 1 and 201.
  return {a, lo, hi, static_cast<uint8_t>(0 - a - lo - hi)};
}

std::vector<std::pair<uint8_t, uint8_t>> TdveDividerWrites(uint16_t divider) {
  const auto lo = static_cast<uint8_t>(divider);
  const auto hi = static_cast<uint8_t>(divider >> 8);
  return {{41, hi}, {39, lo}, {42, TdveComplement(hi)}, {40, TdveComplement(lo)}};
}

std::vector<std::pair<uint8_t, uint8_t>> TdveRadioWrites(const TdveRadioControls& c, const TdveRadioImage& image) {
  std::vector<std::pair<uint8_t, uint8_t>> w;
  const auto serial = TdveSerialBytes(c.serial1, c.serial2);
  for (int i = 0; i < 4; ++i) w.emplace_back(static_cast<uint8_t>(32 + i), serial[i]);
  // The inverse of the decoding in TdveControlsFromImage: deviation 5 and power 7 give 5 * 16 + 0
  // = 0x50.
  const auto v = static_cast<uint8_t>((c.deviation & 15) * 16 + (7 - (c.power & 7)));
  w.emplace_back(37, v);
  w.emplace_back(38, TdveComplement(v));
  for (const auto& d : TdveDividerWrites(static_cast<uint16_t>(c.divider))) w.push_back(d);
  // The low three bits of 43 belong to no control and are carried over from the image, so the
  // caller must pass one that has been read from the block.
  const auto bw = static_cast<uint8_t>(((7 - c.bandwidth) & 7) << 5 | ((3 - c.gain) & 3) << 3 | (image.at(43) & 7));
  w.emplace_back(43, bw);
  w.emplace_back(44, TdveComplement(bw));
  w.emplace_back(45, c.rate38400 ? 90 : 255);
  w.emplace_back(49, c.afa ? 90 : 255);
  w.emplace_back(36, 90);
  return w;
}

std::string TdvePowerText(int step) { return TdveSetupNumberUnit(step * 3 - 21, " дБ"); }

std::string TdveDeviationText(int step) { return TdveSetupNumberUnit(step * 15 + 15, " кГц"); }

std::string TdveBandwidthText(int step) {
  static constexpr int kWidths[6] = {67, 134, 200, 270, 340, 400};
  if (step < 1) step = 1;
  if (step > 6) step = 6;
  return TdveSetupNumberUnit(kWidths[step - 1], " кГц");
}

std::string TdveGainText(int step) {
  static constexpr int kGains[4] = {-20, -14, -6, 0};
  return TdveSetupNumberUnit(kGains[step & 3], " дБ");
}

// In whole 0.1 kHz steps, divided once: the nearest double to the
// frequency as it reads in decimal, so that its shown decimals round as the
// number reads (99 is 430.2475 MHz; (99 x 0.00025 + 43) x 10 gives
// 430.24749999999995, shown 430.247).
double TdveDividerMhz(int divider) { return (4300000.0 + 25.0 * divider) / 10000.0; }

std::string TdveFrequencyText(int divider) {
  // Shown with the user's decimal separator.
  std::string text = foundation::FormatFixedPoint(TdveDividerMhz(divider), 3);
  std::replace(text.begin(), text.end(), '.', foundation::SystemDecimalSeparator());
  return text + " МГц";
}

uint16_t TdveDividerOfMhz(double mhz) {
  // NaN would pass both range comparisons below, and converting it to an integer is undefined.
  if (!std::isfinite(mhz)) return 0;
  // One divider step is 0.0025 MHz: 433.92 gives 0.392 * 4000 = 1568. Rounding absorbs the small
  // error of the division. 0 can serve as the refusal because valid dividers start at 97.
  const double n = std::nearbyint((mhz / 10 - 43) * 4000);
  if (n < kTdveDividerMin || n > kTdveDividerMax) return 0;
  return static_cast<uint16_t>(n);
}

const char* TdveProfileName(int index) {
  static constexpr const char* kNames[kTdveProfileCount] = {
      "Стандартный (Широкий диапазон)", "Специальный (Узкий диапазон)", "Стандартный для брелков",
      "Зарядное устройство"};
  return index >= 0 && index < kTdveProfileCount ? kNames[index] : "";
}

void ApplyTdveProfile(int index, TdveRadioImage& image, TdveRadioControls& controls) {
  if (index < 0 || index >= kTdveProfileCount) return;
  LoadTdveRadioDefaults(image);
  if (index >= 2) image.at(45) = 90;
  // The image may hold another serial number than the one typed, so the typed one is saved before
  // the controls are rebuilt.
  const int serial1 = controls.serial1;
  const int serial2 = controls.serial2;
  controls = TdveControlsFromImage(image);
  controls.serial1 = serial1;
  controls.serial2 = serial2;
  // The profile values go into the controls only; the image keeps the defaults, apart from the
  // data rate set above. Here they mean 30 kHz deviation, 67 kHz bandwidth and full power and
  // gain; the dividers below are 433.320 and 434.520 MHz.
  if (index == 1) {
    controls.deviation = 1;
    controls.bandwidth = 1;
    controls.power = 7;
    controls.gain = 3;
  } else if (index == 2) {
    controls.divider = 1328;
  } else if (index == 3) {
    controls.divider = 1808;
  }
}

TdveRadioSetup::TdveRadioSetup(TdveWorkbench& bench, Line line) : bench_(bench), line_(std::move(line)) {
  LoadTdveRadioDefaults(image_);
}

// Repeated calls succeed without asking the line again, and a line without a pause hook counts as
// granted.
bool TdveRadioSetup::Pause() {
  if (paused_) return true;
  if (line_.pause && !line_.pause()) return false;
  paused_ = true;
  return true;
}

void TdveRadioSetup::Resume() {
  if (!paused_) return;
  paused_ = false;
  if (line_.resume) line_.resume();
}

// Stops at the first answered attempt. The second answer byte is handed back, and it stays
// untouched when all 20 attempts fail.
bool TdveRadioSetup::CommandRetried(uint8_t data, uint8_t command, uint8_t& second) {
  for (int i = 0; i < kTdveSetupAttempts; ++i) {
    if (!bench_.TdveCommand(data, command)) continue;
    second = bench_.last_answer()[1];
    return true;
  }
  return false;
}

bool TdveRadioSetup::ReadEpromByte(uint8_t address, uint8_t& value) {
  // Remembers whether this call does the pausing. Inside ReadAll or WriteAll the line is already
  // held, and resuming here would give it back in the middle of their sequence.
  const bool here = !paused_;
  if (!Pause()) return false;
  uint8_t second = 0;
  const bool ok = CommandRetried(address, kTdveCmdEpromRead, second);
  if (ok) {
    value = second;
    // The image has room for 32..49 only and at() does not check its index, so other addresses are
    // returned but not kept.
    if (address >= kTdveSetupFirst && address <= kTdveSetupLast) image_.at(address) = second;
  } else {
    last_failure_ = "Не удается прочитать из EPROM...";
  }
  if (here) Resume();
  return ok;
}

bool TdveRadioSetup::WriteEpromByte(uint8_t address, uint8_t value) {
  const bool here = !paused_;
  if (!Pause()) return false;
  uint8_t stored = 0;
  bool ok = ReadEpromByte(address, stored);
  // An equal byte counts as success without a write, so repeating a whole set of writes only
  // touches what differs.
  if (ok && stored != value) {
    uint8_t second = 0;
    ok = CommandRetried(value, kTdveCmdEpromWrite, second);
    if (ok) {
      if (address >= kTdveSetupFirst && address <= kTdveSetupLast) image_.at(address) = value;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    } else {
      last_failure_ = "Не удается записать в EPROM...";
    }
  }
  if (here) Resume();
  return ok;
}

bool TdveRadioSetup::WriteEpromByteCounted(uint8_t address, uint8_t value) {
  const bool ok = WriteEpromByte(address, value);
  if (!ok) ++errors_;
  return ok;
}

TdveRadioSetup::ReadResult TdveRadioSetup::ReadAll() {
  ReadResult r;
  // Forgotten first, so a read that fails partway leaves nothing shown, and a following WriteAll
  // then takes every control as typed.
  shown_.reset();
  shown_mode_ = -1;
  uint8_t value = 0;
  // This read pauses and resumes on its own. When it fails, the defaults are shown and remembered,
  // so WriteAll will later write only the fields that differ from them.
  if (!ReadEpromByte(36, value)) {
    LoadTdveRadioDefaults(image_);
    r.shown = true;
    r.status = "ВНИМАНИЕ! Нет настроек в EPROM...";
    shown_ = TdveControlsFromImage(image_);
    return r;
  }
  if (!Pause()) {
    r.status = "ВНИМАНИЕ! Нет доступа к ТДВ-Э...";
    return r;
  }
  const auto read_all = [&](std::initializer_list<uint8_t> addresses) {
    for (uint8_t a : addresses) {
      if (!ReadEpromByte(a, value)) return false;
    }
    return true;
  };
  // Every early exit after the pause goes through here, so that the receiver gets its line back.
  const auto fail = [&] {
    r.status = last_failure_;
    Resume();
    return r;
  };
  if (!read_all({32, 33, 34, 37, 38})) return fail();
  if (!read_all({39, 40, 41, 42})) return fail();
  if (!read_all({43, 44})) return fail();
  // Needs both bytes of each pair, hence after the reads of 37..44. It changes the image only;
  // nothing is written to the block.
  FixTdveRadioPairs(image_);
  if (!read_all({45})) return fail();
  // An unanswered mode query is not an error: the mode stays -1 and the reading goes on.
  if (bench_.TdveCommand(0, kTdveCmdModeRead)) r.mode = bench_.last_answer()[0] != 0 ? 1 : 0;
  if (!read_all({49})) return fail();
  Resume();
  r.status = "Настройки прочитаны из EPROM...";
  r.shown = true;
  shown_ = TdveControlsFromImage(image_);
  shown_mode_ = r.mode;
  return r;
}

namespace {

// The fields of `typed` that differ from what the page showed go over
// `present`, the others stay as the block holds them.
TdveRadioControls TdveMergedControls(const TdveRadioControls& typed, const std::optional<TdveRadioControls>& shown,
                                     TdveRadioControls present) {
  // For example, with divider 1568 shown, 1568 typed and 1328 now in the block, 1328 stays; typing
  // 1808 replaces it. With nothing shown every typed field is taken.
  const auto take = [&](auto field) {
    if (!shown || typed.*field != (*shown).*field) present.*field = typed.*field;
  };
  take(&TdveRadioControls::serial1);
  take(&TdveRadioControls::serial2);
  take(&TdveRadioControls::power);
  take(&TdveRadioControls::deviation);
  take(&TdveRadioControls::divider);
  take(&TdveRadioControls::bandwidth);
  take(&TdveRadioControls::gain);
  take(&TdveRadioControls::rate38400);
  take(&TdveRadioControls::afa);
  return present;
}

}  // namespace

std::string TdveRadioSetup::WriteAll(const TdveRadioControls& controls, int mode) {
  errors_ = 0;
  refused_ = false;
  if (!Pause()) return "ВНИМАНИЕ! Нет доступа к ТДВ-Э...";
  // The settings as the block holds them now: the page may have been
  // shown long ago, or without a read (its defaults), and another tool may
  // have changed the block since.
  static constexpr uint8_t kReread[] = {32, 33, 34, 37, 38, 39, 40, 41, 42, 43, 44, 45, 49};
  uint8_t held = 0;
  for (uint8_t a : kReread) {
    if (!ReadEpromByte(a, held)) {
      refused_ = true;
      Resume();
      return last_failure_;
    }
  }
  int present_mode = -1;
  if (bench_.TdveCommand(0, kTdveCmdModeRead)) present_mode = bench_.last_answer()[0] != 0 ? 1 : 0;
  // Repaired in a copy, so the controls are decoded from valid pairs while image_ keeps the bytes
  // as read.
  TdveRadioImage fixed = image_;
  FixTdveRadioPairs(fixed);
  const TdveRadioControls merged = TdveMergedControls(controls, shown_, TdveControlsFromImage(fixed));
  // The list is complete before the first write, so the changes WriteEpromByte makes to image_ do
  // not affect it. A failed byte is counted and the remaining ones are still tried.
  for (const auto& [address, value] : TdveRadioWrites(merged, image_)) WriteEpromByteCounted(address, value);
  // The page's mode wins only when it is set and differs from the one shown, or when nothing was
  // shown; otherwise the block's present mode is sent back. If that is unknown too, the result is
  // -1 and no mode command goes out.
  const int written_mode = (!shown_ || mode != shown_mode_) && mode >= 0 ? mode : present_mode;
  if (written_mode >= 0) bench_.TdveCommand(static_cast<uint8_t>(written_mode), kTdveCmdModeSet);
  bench_.TdveCommand(0, kTdveCmdRadioInit);
  Resume();
  // The page shows what was written and goes on from it.
  shown_ = merged;
  if (written_mode >= 0) shown_mode_ = written_mode;
  return errors_ != 0 ? "Ошибка при записи в EPROM..." : "Успешно записано в EPROM...";
}

// The divider is written as given, so the caller has to sort out the 0 that TdveDividerOfMhz
// returns for a refused frequency. shown_ is not updated: a later WriteAll with the divider
// untouched keeps the one set here.
bool TdveRadioSetup::SetFrequencyDivider(uint16_t divider, std::string& status) {
  errors_ = 0;
  if (!Pause()) {
    status = "ВНИМАНИЕ! Нет доступа к ТДВ-Э...";
    return false;
  }
  for (const auto& [address, value] : TdveDividerWrites(divider)) WriteEpromByteCounted(address, value);
  status = errors_ != 0 ? "Ошибка при записи в EPROM..." : "Успешно записано в EPROM...";
  bench_.TdveCommand(0, kTdveCmdRadioInit);
  Resume();
  return errors_ == 0;
}

// The limit belongs to the normal side: 128 is "Норма", 129 is "Авария".
std::string NormaAlarmText(uint8_t value) { return value <= 128 ? "Норма" : "Авария"; }

}  // namespace radio
