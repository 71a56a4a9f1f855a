/*
 * Reads, polls and sets up one temperature hub through a single counted path. Exchange leaves its
 * answer in a1_ and a2_, which the next Exchange may overwrite, so callers use or copy the bytes
 * at once. Open loads the identity, the numbers and the settings, and these settings become the
 * baseline of what the window shows. Tick reads one temperature and, on the turn of sensor 0, the
 * inputs, ADC codes and voltage too. WriteSettings sets the operator's values against that
 * baseline and the hub's present values to decide what to send.
 */
#include "lines/zsf_test.h"

#include <algorithm>
#include <cstdio>

#include "devkit/line_commands.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "devkit/eser_num.h"
#include "link/link_settings.h"
#include "lines/memory_cells.h"
#include "platform/ticks.h"

namespace lines {

namespace {

PollClass g_zsf_class;
// Shared by all instances: each Tick moves it on, whichever window made it.
int g_sensor_index = 0;

}  // namespace

ZsfTest::ZsfTest(uint8_t address) : frame_(address, FrameValues{1, false, 0}, &g_zsf_class) {}

int ZsfTest::sensor_index() { return g_sensor_index; }

bool ZsfTest::Exchange(uint8_t data, uint8_t command, int32_t attempts) {
  const bool ok = frame_.Quiet(data, command, &a1_, &a2_, attempts);
  counters_.CountExchange(ok);
  return ok;
}

// Command 101 carries no cell number, only the byte, so it is sent only after command 100 has
// selected the cell.
bool ZsfTest::WriteMemory(uint8_t at, uint8_t byte, int32_t select_attempts, int32_t write_attempts) {
  return Exchange(at, 100, select_attempts) && Exchange(byte, 101, write_attempts);
}

// Only these versions have their mode cells 10 and 11 read or written here. A version that could
// not be read does not match, which hides the modes.
bool ZsfTest::IsModeVersion() const {
  const uint16_t version = frame_.identity().version;
  return version == 8 || version == 9;
}

// Items 0..27 stand for codes 3..30 at 0.15 V a step, so code 10 reads 1.50; items 28 and 29 stand
// for 31-254 and 255. ThresholdIndex and ThresholdCode rely on this layout.
std::vector<std::string> ZsfTest::ThresholdItems() {
  std::vector<std::string> items;
  for (int k = 0; k < 28; ++k) {
    const int code = k + 3;
    items.push_back(code < 10 ? std::to_string(code) + " -  " + foundation::FormatFixedPoint(code * 0.15, 2) + " B"
                              : std::to_string(code) + "- " + foundation::FormatFixedPoint(code * 0.15, 2) + " B");
  }
  items.push_back("31-254 - 4.65 B");
  items.push_back("255 - 5.00 B");
  return items;
}

// Codes below 3 share item 0 with 3; 17 gives item 14 and 200 gives item 28.
int ZsfTest::ThresholdIndex(uint8_t code) {
  if (code <= 3) return 0;
  if (code == 255) return 29;
  if (code <= 30) return code - 3;
  return 28;
}

// Not an exact inverse of ThresholdIndex: code 200 gives item 28, which comes back as 31. A
// negative index, as of a list with nothing selected, is taken as item 0, code 3.
uint8_t ZsfTest::ThresholdCode(int index) {
  if (index == 29) return 255;
  if (index == 28) return 31;
  return static_cast<uint8_t>((index < 0 ? 0 : index) + 3);
}

std::string ZsfTest::TemperatureText(uint8_t a1, uint8_t a2, char decimal_separator, Led* led) {
  // The whole degrees are signed and a1 adds 256ths upwards: a2 = 25 with a1 = 128 is 25.5, and a2
  // = 255 with a1 = 128 is -1 + 0.5 = -0.5. The error codes 128..131 read as -128..-125, below the
  // lowest accepted -55, so they cannot be mistaken for a temperature.
  const int whole = static_cast<int8_t>(a2);
  if (whole > 125 || whole < -55) {
    switch (a2) {
      case 128: *led = Led::kOff; return "Обрыв лини";
      case 129: *led = Led::kShort; return "Замыкание лини";
      case 130: *led = Led::kError; return "Ошибка контрольной суммы";
      case 131: *led = Led::kOff; return "Сбой преобразования(85°C)";
      default: *led = Led::kOff; return "Неизвестная ошибка ?";
    }
  }
  std::string text = foundation::CFormat("%.15g", whole + a1 / 256.0);
  for (char& c : text)
    if (c == '.') c = decimal_separator;
  *led = Led::kOn;
  return "T= " + text + "°C";
}

std::string ZsfTest::Open() {
  std::string caption = "Концентратор температурных датчиков ЗСФ";
  SRufDevice& identity = frame_.identity();
  // Starts from a fresh identity so that an ID or version which does not answer now is not left
  // over from an earlier opening; the address has to be put back after it.
  identity = SRufDevice();
  identity.address = frame_.address();
  if (Exchange(0, 255)) {
    identity.id = a2_;
    if (Exchange(0, devkit::line_command::kReadVersion)) identity.version = static_cast<uint16_t>(a2_ * 256u + a1_);
    char text[256];
    std::snprintf(text, sizeof text, "ЗСФ ID=%u VER=%u [%s]", static_cast<unsigned>(identity.id),
                  static_cast<unsigned>(identity.version), frame_.ModelName().c_str());
    caption = text;
  }
  Exchange(0, 99);

  uint8_t serial[4] = {};
  bool read = true;
  for (int i = 0; i < 4 && read; ++i) {
    read = Exchange(static_cast<uint8_t>(32 + i), 100);
    serial[i] = a2_;
  }
  if (!read) {
    // The fourth byte makes the sum of all four 0 modulo 256: 12, 34, 1 and 209 add up to 256 and
    // pass, giving "12-0290" from 1 * 256 + 34.
    serial_number_text_ = "Не удалось считать";
  } else if (static_cast<uint8_t>(serial[0] + serial[1] + serial[2] + serial[3]) != 0) {
    serial_number_text_ = "Не задан";
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%04d", serial[0], serial[2] * 256 + serial[1]);
    serial_number_text_ = text;
  }

  uint8_t eser[8] = {};
  bool eser_read = true;
  for (int i = 0; i < 8; ++i) {
    if (Exchange(static_cast<uint8_t>(24 + i), 100))
      eser[i] = a2_;
    else
      eser_read = false;
  }
  // A new number only over a memory read whole (a byte that did not come
  // back may belong to a number the hub has), and shown only once the hub
  // took all of it.
  bool shown = IsValidESerNum(eser);
  if (!shown && eser_read) {
    uint8_t made[8];
    GenerateESerNum(made);
    // Through the window's counting exchange, as every exchange of the
    // window: the status line counts these reads and writes too.
    const MemoryCells cells{[this](uint8_t at, uint8_t* byte) {
                              if (!Exchange(at, 100)) return false;
                              *byte = a2_;
                              return true;
                            },
                            [this](uint8_t at, uint8_t byte) { return Exchange(at, 100) && Exchange(byte, 101); }};
    // The cell functions above pass no attempt count of their own, so the tries are raised through
    // TestOpros for this write alone. A return added before it is set to 1 would leave the raised
    // count in force.
    TestOpros = 10;
    shown = WriteCellsWhole(cells, 24, made, false) == CellsWrite::kWritten;
    TestOpros = 1;
    if (shown) std::copy(made, made + 8, eser);
  }
  if (shown) {
    date_text_ = ' ';
    date_text_ += devkit::ESerNumDateText(eser);
    eser_text_ = ' ';
    eser_text_ += devkit::ESerNumHexText(eser, true);
  }

  // Only 85 means on; another value or a failed read shows the filter as off.
  filter_ = Exchange(9, 100) && a2_ == 85;

  modes_visible_ = IsModeVersion();
  modes_enabled_ = false;
  if (modes_visible_ && Exchange(10, 100)) {
    // Copied because the read of cell 11 replaces a2_. That cell must hold the complement, 0xF0
    // for a mask of 0x0F; the cast matters, since ~mask is an int and would not equal a byte.
    const uint8_t mask = a2_;
    if (Exchange(11, 100)) {
      modes_enabled_ = true;
      if (a2_ == static_cast<uint8_t>(~mask)) {
        modes_ = mask;
        modes_status_ = "запись валидная";
      } else {
        modes_ = 0;
        modes_status_ = " Значение по умолчанию255";
      }
    }
  }
  threshold_index_ = Exchange(0, 244) ? ThresholdIndex(a2_) : 0;
  return caption;
}

void ZsfTest::Tick() {
  const uint64_t t0 = sys::GetTickCount64();
  // One sensor number serves the whole tick. The next sensor's LED turns white in advance, and its
  // own reading replaces that a tick later.
  const int index = g_sensor_index;
  temperature_leds_[(index + 1) % 8] = Led::kWhite;
  if (index == 0) {
    if (Exchange(0, 2)) {
      for (int i = 0; i < 8; ++i) {
        const bool closed = (a1_ >> i) & 1;
        input_texts_[i] = closed ? "Замкнут" : "Разомкнут";
        input_leds_[i] = closed ? Led::kOn : Led::kOff;
      }
    } else {
      input_texts_.fill("-----");
    }
    for (int i = 0; i < 8; ++i)
      adc_texts_[i] = Exchange(static_cast<uint8_t>(i), 5) ? std::to_string((a1_ + 256 * a2_) >> 6) : "---";
    if (Exchange(0, 10)) {
      // An answer of 145 gives 25.0 + 0.4 = 25.4 V.
      voltage_text_ = "Uипл== " + foundation::FormatFixedPoint(a2_ * 25.0 / 145 + 0.4, 1) + " В";
    } else {
      voltage_text_ = "---";
    }
  }
  // The sensor number goes in the top three bits of the data byte: sensor 5 sends 160, and sensor
  // 7 sends 224, which still fits.
  if (Exchange(static_cast<uint8_t>(32 * index), 1)) {
    Led led = Led::kOn;
    temperature_texts_[index] = TemperatureText(a1_, a2_, decimal_separator, &led);
    temperature_leds_[index] = led;
    if (wait) wait(40);
  } else {
    temperature_texts_[index] = "ошибка обмена ком 1.";
    temperature_leds_[index] = Led::kOff;
  }
  g_sensor_index = (index + 1) % 8;
  UpdateStatus(t0);
  pulse_ = !pulse_;
}

void ZsfTest::UpdateStatus(uint64_t t0) {
  counters_.EndCycle(static_cast<uint32_t>(sys::GetTickCount64() - t0));
}

// Widened to 64 bits so that neither the sum nor the product with 100 overflows. The percentage
// rounds down before the test: 197 exchanges with 3 errors give 98, while 99 with 1 give 99 and
// are shown as 100.
int ZsfTest::quality() const {
  const uint64_t total = uint64_t{counters_.exchanges()} + counters_.errors();
  if (total == 0) return 0;
  const auto p = static_cast<int>(uint64_t{counters_.exchanges()} * 100 / total);
  return p >= 99 ? 100 : p;
}

std::string ZsfTest::WriteSettings(bool filter, uint8_t modes, int threshold_index) {
  static const char* const kUnread = "Не удалось прочитать настройки ЗСФ перед записью.\nНичего не записано.";
  // The hub's settings now: another window or the hub itself may have
  // changed them since the window showed them.
  if (!Exchange(9, 100)) return kUnread;
  const bool filter_now = a2_ == 85;
  // Without both mode cells read at the opening there is no baseline to compare the boxes with, so
  // the modes are left out.
  const bool with_modes = IsModeVersion() && modes_enabled_;
  uint8_t modes_now = 0;
  if (with_modes) {
    if (!Exchange(10, 100)) return kUnread;
    const uint8_t mask = a2_;
    if (!Exchange(11, 100)) return kUnread;
    // A mask without its complement is shown as no mode set.
    modes_now = a2_ == static_cast<uint8_t>(~mask) ? mask : 0;
  }
  if (!Exchange(0, 244)) return kUnread;
  const int threshold_now = ThresholdIndex(a2_);

  const bool new_filter = filter != filter_ ? filter : filter_now;
  // Merged bit by bit: with 0x03 shown, 0x07 asked for and 0x01 in the hub, changed is 0x04 and
  // new_modes is 0x05. The bit that the hub cleared meanwhile stays cleared.
  const auto changed = static_cast<uint8_t>(with_modes ? modes ^ modes_ : 0);
  const auto new_modes = static_cast<uint8_t>((modes_now & ~changed) | (modes & changed));
  const int new_threshold = threshold_index != threshold_index_ ? threshold_index : threshold_now;

  bool written = Exchange(0, 99, 10);
  if (written && new_filter != filter_now) written = WriteMemory(9, new_filter ? 85 : 0, 10, 10);
  // Mask and complement are written as a pair; if the second write fails they do not match, and a
  // later read takes the modes as none set.
  if (written && with_modes && changed != 0) {
    written = WriteMemory(10, new_modes, 100, 50) && WriteMemory(11, static_cast<uint8_t>(~new_modes), 100, 50);
  }
  // List items are compared, not codes, so a hub holding 200 keeps it when item 28 is left
  // selected instead of being rewritten to 31.
  if (written && new_threshold != threshold_now) {
    const uint8_t code = ThresholdCode(new_threshold);
    written = Exchange(code, 245, 10) && Exchange(code, 245, 100);
  }
  if (!written) {
    // The hub stopped answering part-way: what it holds is not known. A
    // setting the operator changed is taken as the hub's as read, so the
    // next write sends it again; one the operator left alone stays as the
    // window shows it, so the next write leaves the hub's own in place
    // instead of sending what the window showed before the hub changed it.
    if (filter != filter_) filter_ = filter_now;
    // With 0x03 shown, 0x07 asked for and 0x01 in the hub, modes_ stays 0x03, so asking for 0x07
    // again still finds bit 2 changed.
    if (with_modes) modes_ = static_cast<uint8_t>((modes_ & ~changed) | (modes_now & changed));
    if (threshold_index != threshold_index_) threshold_index_ = threshold_now;
    return "Ошибка записи настроек ЗСФ.\nНастройки могли быть записаны не полностью.";
  }
  // What the window shows now, for the next write.
  filter_ = new_filter;
  if (with_modes) modes_ = new_modes;
  threshold_index_ = new_threshold;
  return std::string();
}

}  // namespace lines
