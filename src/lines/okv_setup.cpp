/*
 * Turns the operator's requests into unit commands and the unit's answers into display fields.
 * Request methods mostly set flags, countdowns or states, and Tick carries them out; ApplyOptions
 * is the exception and talks to the unit at once. Open has to read the identity first, because the
 * unit's ID selects the scales, the option bits and whether the full set of functions is polled.
 * Within a tick, first-page requests go out before the status and measurements are read, then the
 * scan and the channel measurements advance one step whichever page is shown.
 */
#include "lines/okv_setup.h"

#include <cmath>
#include <cstdio>

#include "foundation/float_pattern.h"
#include "link/link_settings.h"

namespace lines {

namespace {

// One object shared by all OkvSetup instances; each passes its address to its frame.
PollClass g_okv_class;

// The text of `format` with its "%.Nf" showing `value` with N decimals,
// rounded half away from zero by the shared pattern formatter (an exact
// half such as 1912.5 m went to the even digit), and its "%i" `number`.
std::string OkvFormat(const char* format, double value, int number) {
  std::string text;
  for (const char* c = format; *c != '\0'; ++c) {
    if (c[0] == '%' && c[1] == '.' && c[2] >= '0' && c[2] <= '9' && c[3] == 'f') {
      const int decimals = c[2] - '0';
      // The decimals digit becomes a pattern: 0 gives "0" and 2 gives "0.00".
      text += foundation::FormatFloatPattern(decimals == 0 ? "0" : "0." + std::string(static_cast<size_t>(decimals), '0'),
                                             value);
      // Together with the loop's own step this passes the four characters of "%.Nf".
      c += 3;
    } else if (c[0] == '%' && c[1] == 'i') {
      text += std::to_string(number);
      ++c;
    } else {
      text.push_back(*c);
    }
  }
  return text;
}

std::string OkvFormat1(const char* format, double value) { return OkvFormat(format, value, 0); }

}  // namespace

OkvSetup::OkvSetup(uint8_t address) : frame_(address, FrameValues{1, true, 100}, &g_okv_class) {
  indicator.fill(Colour::kInfoBackground);
}

// Factor from a raw threshold byte to the real level; the threshold texts, the graph's level
// cursor and the track bar marker sizes all depend on it.
float OkvSetup::threshold_scale() const {
  if (id() == 187) return 4.0f;
  if (id() == 188) return 5.0f;
  return 1.0f;
}

bool OkvSetup::Do(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2, int32_t attempts) {
  return frame_.Quiet(data, command, a1, a2, attempts);
}

// For ID 187 a byte of 100 is scaled to 400, which gives 400 * 5 / 255 = 7.84 and 400 - 30 = 370,
// shown as "7.84 [B] (370)".
std::string OkvSetup::ThresholdText(int value) const {
  const float scale = threshold_scale();
  return OkvFormat("%.2f [B] (%i)", value * scale * 5.0 / 255.0, static_cast<int>(std::trunc(value * scale - 30.0f)));
}

// Column 1 is time zero and column 513 is 51.0 µs. CursorDistance uses the same axis at 100 m per
// µs, so column 513 is 5100 m.
std::string OkvSetup::CursorTime(int x) { return OkvFormat1("%.1f [мкc]", (x - 1) * 51.0 / 512.0); }

std::string OkvSetup::CursorDistance(int x) { return OkvFormat1("%.0f [м]", (x - 1) * 51.0 / 512.0 * 100.0); }

// Rows count downwards: row 258 is 0 V and row 2 is the full 5 V times the threshold scale.
std::string OkvSetup::CursorLevel(int y) const {
  return OkvFormat1("%.2f [В]", threshold_scale() * 5.0 * (258 - y) / 256.0);
}

std::string OkvSetup::Open() {
  TestOpros = 10;
  if (!frame_.ReadIdentity(10)) return "ОКВ";
  uint8_t a1 = 0, a2 = 0;
  if (full()) {
    Do(0, 9, &a1, &a2);
    noise[0].text = OkvFormat("%.2f [B] (%i)", a1 * 5.0 / 255.0, a1 - 30);
    noise[1].text = OkvFormat("%.2f [B] (%i)", a2 * 5.0 / 255.0, a2 - 30);
    ReadThresholds();
  }
  if (hi_amp_shown() && Do(0, 17, &a1, &a2)) {
    hi_amp1 = a2 & 1;
    hi_amp2 = a2 & 2;
    // Bit 2 is inverted: set means the terminators are off.
    if (term_shown()) term = !(a2 & 4);
    // Unlocks ApplyOptions, which needs known option values to tell which box was changed.
    options_read = true;
  }
  tick_spacing_ = 100;
  char caption[256];
  std::snprintf(caption, sizeof caption, "ОКВ ID=%u VER=%u [%s]", static_cast<unsigned>(id()),
                static_cast<unsigned>(frame_.identity().version), frame_.ModelName().c_str());
  return caption;
}

void OkvSetup::ReadThresholds() {
  uint8_t a1 = 0, a2 = 0;
  // A failed read only greys the labels; their texts and the track bar positions stay as they
  // were.
  if (!Do(0, 7, &a1, &a2)) {
    threshold[0].colour = threshold[1].colour = Colour::kGrayText;
    return;
  }
  const uint8_t values[2] = {a1, a2};
  const float scale = threshold_scale();
  for (int i = 0; i < 2; ++i) {
    threshold[i] = {ThresholdText(values[i]), Colour::kButtonFace};
    threshold_position[i] = values[i];
  }
  // The markers are 25 raw steps at scale 1 and shrink as a step gets coarser: 6 for scale 4 and 5
  // for scale 5.
  yellow_width = static_cast<int>(std::trunc(25.0f / scale));
  lime_offset = static_cast<int>(std::trunc(25.0f / scale));
}

void OkvSetup::RequestSwitch(bool off, bool power1, bool power2) {
  // The boxes that differ from the switches last read are the operator's;
  // the others go as the unit holds them at the write.
  const auto shown = static_cast<uint8_t>((transmission_off ? 1 : 0) | (power[0] ? 0 : 0x10) | (power[1] ? 0 : 0x20));
  // Bit 0 set blocks transmission, while bits 4 and 5 set cut the power of outputs 1 and 2, hence
  // the inverted power flags.
  const auto bits = static_cast<uint8_t>((off ? 1 : 0) | (power1 ? 0 : 0x10) | (power2 ? 0 : 0x20));
  // Changes add up until a tick sends them. If nothing is set in the unit and output 1 is switched
  // off, both masks become 0x10; blocking transmission as well before the tick makes both 0x11.
  switch_changed_ = static_cast<uint8_t>(switch_changed_ | (bits ^ shown));
  switch_bits_ = static_cast<uint8_t>((switch_bits_ & ~(bits ^ shown)) | (bits & (bits ^ shown)));
  switch_request_ = true;
}

void OkvSetup::RequestNoise() {
  // The first served tick takes this to 2 and starts the measurement, the second only waits, and
  // the third reaches 0 and reads the result.
  noise_countdown_ = 3;
  noise[0] = noise[1] = {"Ждите 2 сек", Colour::kYellow};
}

void OkvSetup::ThresholdMoved(int output, int position) {
  const int i = output == 2 ? 1 : 0;
  // Every move restarts the count, so a dragged bar is written once, on the third served tick
  // after its last move.
  threshold_countdown_[i] = 4;
  threshold_position[i] = position;
  const float scale = threshold_scale();
  threshold[i] = {OkvFormat("%.2f В  (%i)", position * scale * 5.0 / 255.0,
                            static_cast<int>(std::trunc(scale * position - 30.0f))),
                  Colour::kYellow};
}

bool OkvSetup::ApplyOptions(bool a1_high, bool a2_high, bool terminators) {
  const auto bits = static_cast<uint8_t>((a1_high ? 1 : 0) | (a2_high ? 2 : 0) | (terminators ? 0 : 4));
  // The box the operator clicked goes over the options the unit holds now
  // (read just before); the others stay as they are there. Options never
  // read, or a failed read, write nothing.
  if (!options_read) return false;
  const auto shown = static_cast<uint8_t>((hi_amp1 ? 1 : 0) | (hi_amp2 ? 2 : 0) | (term ? 0 : 4));
  const auto changed = static_cast<uint8_t>(bits ^ shown);
  uint8_t a1 = 0, a2 = 0;
  if (!Do(0, 17, &a1, &a2, 2)) return false;
  // Example: the boxes showed 0 and the operator sets bit 1, so changed is 2. If the unit now
  // holds 5, the result is (5 & ~2) | 2 = 7, and the two bits set elsewhere survive.
  const auto merged = static_cast<uint8_t>((a2 & 7 & ~changed) | (bits & changed));
  if (!Do(merged, 16, nullptr, nullptr, 30)) return false;
  // The write is already confirmed here, so a failed read back still returns true and leaves the
  // option fields alone.
  if (Do(0, 17, &a1, &a2, 2)) {
    hi_amp1 = a2 & 1;
    hi_amp2 = a2 & 2;
    term = !(a2 & 4);
    options_read = true;
  }
  return true;
}

void OkvSetup::ShowNoise(uint8_t b1, uint8_t b2) {
  const bool x4 = id() == 187;
  const std::string one = OkvFormat("%.2f [B] (%i)", 2.0 * b1 * 5.0 / 255.0, x4 ? 4 * b1 - 30 : b1 - 30);
  const std::string two =
      OkvFormat("%.2f [B] (%i)", (x4 ? 8.0 : 1.0) * b2 * 5.0 / 255.0, x4 ? 4 * b2 - 30 : b2 - 30);
  noise[0] = channel_noise[0] = {one, Colour::kInfoBackground};
  noise[1] = channel_noise[1] = {two, Colour::kInfoBackground};
}

void OkvSetup::Tick(bool first_page_shown) {
  frame_.set_spacing(paced_ ? tick_spacing_ : 0);
  // A tick the frame turns down changes nothing, so the countdowns below count served ticks and
  // not timer events.
  if (!frame_.BeginTick()) return;
  TestOpros = 10;
  if (first_page_shown) {
    if (full()) {
      if (zero_request_) {
        zero_request_ = false;
        Do(0, 15);
      }
      if (noise_countdown_ != 0) {
        tick_spacing_ = 1000;
        --noise_countdown_;
        if (noise_countdown_ == 2) {
          Do(0, 8);
          status_text = "Идет вычисление шума ОКВ (ЖДИТЕ 2 сек...)";
          // Leaving here keeps the unit free of further commands from this tick and keeps the
          // waiting text, which the normal end of a tick would replace. The 2000 ms spacing
          // applies from the next call.
          frame_.EndTick(false);
          tick_spacing_ = 2000;
          return;
        }
        if (noise_countdown_ == 0) {
          uint8_t a1 = 0, a2 = 0;
          if (Do(0, 9, &a1, &a2)) {
            ShowNoise(a1, a2);
          } else {
            noise[0] = noise[1] = channel_noise[0] = channel_noise[1] = {"ХХ", Colour::kInactiveBorder};
          }
        }
      }
      for (int i = 0; i < 2; ++i) {
        if (threshold_countdown_[i] == 0) continue;
        debug_text = std::to_string(threshold_countdown_[i]);
        // The write happens on reaching 1; the next tick takes the count to 0, where it rests.
        if (--threshold_countdown_[i] == 1) {
          const auto position = static_cast<uint8_t>(threshold_position[i]);
          Do(position, i == 0 ? 3 : 4);
          Do(position, 5);
          ReadThresholds();
        }
      }
      if (switch_request_) {
        switch_request_ = false;
        // Over the switches as the unit holds them now; nothing when they
        // cannot be read.
        uint8_t ours = 0, s = 0;
        // Mask 0x31 keeps just the three switch bits of the status byte. With status 0x51 and a
        // request to cut output 2, (0x51 & 0x31) | 0x20 = 0x31 is sent.
        if (Do(0, 2, &ours, &s)) Do(static_cast<uint8_t>((s & 0x31 & ~switch_changed_) | switch_bits_), 1);
        switch_changed_ = 0;
        switch_bits_ = 0;
      }
    }
    // Comes after the requests so that the status read in it already reflects a switch just
    // written.
    FirstPage();
  }
  Reflection();
  NoiseAndCrosstalk();
  frame_.EndTick();
  status_text = frame_.status_text();
  tick_spacing_ = 300;
}

void OkvSetup::FirstPage() {
  pilot_hint = "Связь с ФНВ";
  if (Do(0, 255)) {
    // The lamp changes shade on each answered poll, so a steady one means polling has stopped.
    lamp_phase_ = !lamp_phase_;
    pilot = lamp_phase_ ? Colour::kLime : Colour::kTeal;
  } else {
    pilot = Colour::kRed;
    pilot_hint = "Нет связи с ОКВ по РУФ47";
  }
  Status();
  Measurements();
}

// Decodes the status byte. The switch fields it fills are the baseline RequestSwitch compares the
// boxes with; a failed read leaves them unchanged and only disables the power boxes.
void OkvSetup::Status() {
  uint8_t ours = 0, s = 0;
  if (!Do(0, 2, &ours, &s)) {
    power_enabled = false;
    return;
  }
  power_enabled = true;
  if (s & 1) {
    indicator[0] = Colour::kRed;
    indicator_text[0] = "Прередача через ОКВ заблокированна";
    transmission_picture = 'S';
  } else {
    indicator[0] = Colour::kInfoBackground;
    indicator_text[0] = "Прередача через ОКВ разрешена";
    transmission_picture = 'L';
  }
  char text[96];
  // Nothing here turns this indicator back, so it stays red after the bit clears, and the number
  // grows with each poll that finds the bit set. The next indicator works the same way.
  if (s & 2) {
    indicator[1] = Colour::kRed;
    std::snprintf(text, sizeof text, "%u - был сбой работы программы ОКВ (WDT)", ++wdt_failures_);
    indicator_text[1] = text;
  }
  if (s & 4) {
    indicator[2] = Colour::kRed;
    std::snprintf(text, sizeof text, "%u - был сбой работы ОКВ по питанию (RST)", ++rst_failures_);
    indicator_text[2] = text;
  }
  if (full()) {
    for (int i = 0; i < 2; ++i) {
      // Bits 4 and 5 are the power switches and bits 6 and 7 the current protection of outputs 1
      // and 2. A status of 0x90 means output 1 is off and the protection of output 2 has tripped.
      const bool off = s & (0x10 << i);
      const std::string n = std::to_string(i + 1);
      power[i] = !off;
      power_box[i] = off ? OkvText{"Питание отключено", Colour::kButtonFace} : OkvText{"Питание поданно", Colour::kLime};
      indicator[4 + i] = off ? Colour::kRed : Colour::kInfoBackground;
      indicator_text[4 + i] = off ? "Отключено питание выхода №" + n : "Питание выхода №" + n + " включено";
      const bool tripped = s & (0x40 << i);
      indicator[6 + i] = tripped ? Colour::kRed : Colour::kInfoBackground;
      indicator_text[6 + i] = tripped ? "Сработала защита по току выхода №" + n : "Защита по току выхода №" + n + " - НОРМА";
    }
    if (ours == 1) {
      group_caption = {"Выход №1 (НАШ)", "Выход №2"};
      direction_picture = transmission_picture = 'L';
    } else if (ours == 2) {
      group_caption = {"Выход №1", "Выход №2 (НАШ)"};
      direction_picture = transmission_picture = 'R';
    }
    // Repeated because the choice of our output above has overwritten the blocked picture.
    if (s & 1) transmission_picture = 'S';
    transmission_off = s & 1;
  } else {
    basic_rows_hidden = true;
  }
}

void OkvSetup::Measurements() {
  // Mains first, then voltage and current of output 1, then of output 2.
  static const int kOrder[5] = {4, 0, 2, 1, 3};
  for (int channel : kOrder) {
    uint8_t a1 = 0, a2 = 0;
    OkvText& label = measurement[channel];
    if (!Do(static_cast<uint8_t>(channel), 10, &a1, &a2)) {
      label.text = "XX";
      continue;
    }
    const unsigned raw = a2 * 256u + a1;
    if (channel == 4) {
      // Only the high byte counts, in steps of 1.6 V: 87 gives 139.2 V and shows the mains as off,
      // 88 gives 140.8 V and shows it as on.
      const double volts = a2 * 1.6;
      label.text = OkvFormat1("%.1f В", volts);
      const bool off = volts < 140;
      label.colour = off ? Colour::kRed : Colour::kInfoBackground;
      mains.text = off ? "Питание 220 ОТКЛ" : "Питание 220 ВКЛ";
    } else if (channel == 0 || channel == 1) {
      label.text = OkvFormat1("%.1f В", raw * 0.0005517578125);
    } else {
      // The current is centred on 32768: 33024 gives 256 * 0.078125 = 20 mA and 32512 gives -20
      // mA.
      label.text = OkvFormat1("%.0f mA", (static_cast<double>(raw) - 32768.0) * 0.078125);
      char hint[32];
      std::snprintf(hint, sizeof hint, "0x %X ", raw);
      current_hint[channel - 2] = hint;
    }
  }
}

void OkvSetup::Reflection() {
  if (reflection_state_ == 1 || reflection_state_ == 2) {
    scan_state = {"Получаем массив сканирования", Colour::kYellow};
    if (reflection_reading) reflection_reading();
    for (int pair = 0; pair < 128; ++pair) {
      // ID 187 is addressed by sample number, other units by pair number: samples 10 and 11 are
      // asked for with 10 or with 5.
      const auto data = static_cast<uint8_t>(id() == 187 ? 2 * pair : pair);
      uint8_t a1 = 0, a2 = 0;
      // A pair that does not answer is drawn as zeros and the scan goes on.
      if (!Do(data, 12, &a1, &a2)) a1 = a2 = 0;
      samples[2 * pair] = a1;
      samples[2 * pair + 1] = a2;
    }
    scan_state = {reflection_state_ == 1 ? "Результат сканирования линии №1" : "Результат сканирования линии №2",
                  Colour::kButtonFace};
    if (reflection_done) reflection_done(reflection_state_);
    reflection_state_ = 0;
  } else if (reflection_state_ == 11 || reflection_state_ == 12) {
    const int output = reflection_state_ - 10;
    Do(static_cast<uint8_t>(output - 1), 11);
    reflection_state_ = output;
    scan_state = {output == 1 ? "Идет сканирование линии №1" : "Идет сканирование линии №2", Colour::kRed};
  }
}

// Both countdowns run from 4: that tick starts the measurement, the next two wait, and the tick
// that finds 1 reads the result. They are tested before being lowered, so a request gets its start
// command on the first tick that reaches this point.
void OkvSetup::NoiseAndCrosstalk() {
  uint8_t a1 = 0, a2 = 0;
  const double factor = id() == 187 ? 20000.0 : 5000.0;
  if (channel_noise_countdown_ == 1) {
    if (Do(0, 9, &a1, &a2)) {
      channel_noise[0] = {OkvFormat1("Шум в канале1 =  %.1f [мВ]", a1 * factor / 255.0), Colour::kActiveBorder};
      channel_noise[1] = {OkvFormat1("Шум в канале2 =  %.1f [мВ]", a2 * factor / 255.0), Colour::kActiveBorder};
    } else {
      channel_noise[0] = channel_noise[1] = {"xx", Colour::kGrey};
    }
    channel_noise_button = "Измерить";
  } else if (channel_noise_countdown_ == 4) {
    channel_noise[0] = channel_noise[1] =
        Do(0, 8) ? OkvText{"запуск измерения", Colour::kYellow} : OkvText{"xx", Colour::kGrey};
  }
  if (crosstalk_countdown_ == 1) {
    if (Do(0, 14, &a1, &a2)) {
      crosstalk[0] = {OkvFormat1("Проникновение 1->2 =  %.1f [мВ]", a1 * 5000.0 / 256.0), Colour::kActiveBorder};
      crosstalk[1] = {OkvFormat1("Проникновение 2->1 =  %.1f [мВ]", a2 * 5000.0 / 256.0), Colour::kActiveBorder};
    } else {
      crosstalk[0] = crosstalk[1] = {"xx", Colour::kGrey};
    }
    crosstalk_button = "Измерить";
  } else if (crosstalk_countdown_ == 4) {
    crosstalk[0] = crosstalk[1] =
        Do(0, 13) ? OkvText{"запуск измерения", Colour::kYellow} : OkvText{"xx", Colour::kGrey};
  }
  // At 0 the button is left alone, which preserves the caption restored when the result was read.
  if (channel_noise_countdown_ != 0 && --channel_noise_countdown_ > 0)
    channel_noise_button = std::to_string(channel_noise_countdown_);
  if (crosstalk_countdown_ != 0 && --crosstalk_countdown_ > 0) crosstalk_button = std::to_string(crosstalk_countdown_);
}

}  // namespace lines
