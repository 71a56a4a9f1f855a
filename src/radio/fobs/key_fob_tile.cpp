/*
 * Turns key-fob packets into what a tile shows and logs, and the operator's typed text into values
 * for fob commands. ShowMessage and ShowEpromData store the packet's route and time and start the
 * light countdown, which Tick runs down. CsvLine builds its line from that stored route and time,
 * so it has to be called after ShowMessage and before a later 'O' packet replaces them. The
 * typed-text checks go through FobWholeNumber and return nothing for a value out of range.
 */
#include "radio/fobs/key_fob_tile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "foundation/byte_reader.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "platform/record_file.h"
#include "radio/levels.h"
#include "radio/packet_bytes.h"

namespace radio_fobs {

namespace {

// Digits only, with an optional sign and blanks around; nothing for
// anything else.
std::optional<long long> FobWholeNumber(const std::string& text) {
  foundation::NumberRules rules;
  rules.blanks = " ";
  rules.overflow = foundation::Overflow::Fail;
  rules.min = INT64_MIN;
  rules.max = INT64_MAX;
  const foundation::TypedNumber n = foundation::ParseTypedNumber(text, rules);
  if (!n.whole || !n.ok) return std::nullopt;
  return n.value;
}

std::string FobHex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// The data bytes of an 'O' packet that it really holds (before the CRC).
std::vector<uint8_t> FobEpromBytes(std::span<const uint8_t> packet) {
  wire::ByteReader r(packet);
  r.Skip(7);
  const uint8_t count = r.U8();
  // Needed before the subtraction: size() is unsigned, so with a packet under 9 bytes held would
  // wrap to a huge number. A 12-byte packet with a count of 5 holds 3 data bytes, and just those 3
  // are taken.
  if (!r.ok() || packet.size() < 9) return {};
  const size_t held = packet.size() - 9;  // bytes 8 .. length - 2
  const auto data = r.Take(count < held ? count : held);
  return {data.begin(), data.end()};
}

}  // namespace

bool IsKeyFobStatusType(uint8_t type) { return type >= '8' && type <= ';'; }

uint32_t KeyFobNumberOf(std::span<const uint8_t> packet) { return radio::U32At(packet, 2); }

KeyFobEpromView KeyFobEpromData(std::span<const uint8_t> packet) {
  KeyFobEpromView view;
  const uint8_t address = radio::ByteAt(packet, 6);
  const uint8_t count = radio::ByteAt(packet, 7);
  const std::vector<uint8_t> data = FobEpromBytes(packet);
  // Reads 0 past the held data, so a shortened calibration packet still shows all three axes.
  const auto at = [&data](size_t i) -> uint8_t { return i < data.size() ? data[i] : 0; };
  if (address == kFobPeriodAddress && count == 1 && !data.empty()) {
    view.title = "Период";
    view.lines.push_back(std::to_string(data[0] == 255 ? 0 : data[0]) + " сек");
  } else if (address == kFobCalibrationAddress && count == kFobCalibrationCount && !data.empty()) {
    view.title = "Калибровка";
    if (data[0] == kFobCalibratedMark) {
      const char axes[3] = {'X', 'Y', 'Z'};
      for (size_t k = 0; k < 3; ++k) {
        // Low byte first: F6 FF becomes 0xFFF6, which is -10 as a signed 16-bit number.
        const auto n = static_cast<int16_t>(at(1 + 2 * k) | at(2 + 2 * k) << 8);
        view.lines.push_back(std::string(1, axes[k]) + "=" + std::to_string(n));
      }
    } else {
      view.lines.push_back("Не проводилась...");
    }
  } else {
    view.title = "EPROM";
    for (size_t i = 0; i < data.size(); ++i)
      view.lines.push_back("[0x" + FobHex(static_cast<unsigned>(address + i), 2) + "]=" + FobHex(data[i], 2));
  }
  return view;
}

std::string KeyFobAxisText(char axis, int8_t value, bool in_g) {
  std::string text(1, axis);
  text += "=";
  if (!in_g) return text + std::to_string(value);
  // Tenths of g, halves away from zero; never "-0.0".
  const int magnitude = std::abs(static_cast<int>(value));
  // Adding 32, half the divisor, does the rounding: 16 gives 192 / 64 = 3 (0.3 g), and -3 gives 62
  // / 64 = 0, shown without a sign.
  const int tenths = (magnitude * 10 + 32) / 64;
  if (value < 0 && tenths != 0) text += "-";
  // The user's decimal separator (a comma on a Russian desktop).
  return text + std::to_string(tenths / 10) + foundation::SystemDecimalSeparator() + std::to_string(tenths % 10) +
         " g";
}

int KeyFobBarEnd(int height, int8_t value) {
  const int h = height / 2;
  // For a height of 64, h is 32: value 64 ends at row 16 and -128 at 64, the bottom edge. The
  // division drops the fraction, so 3 stays on the middle line.
  return h - value * h / 128;
}

int KeyFobSignalPicture(uint8_t level) {
  // Halving drops the lowest bit: levels 100 and 101 both give 50 and picture 4, and 102 is the
  // first to give 5.
  const int v = level / 2;
  if (v > 50) return 5;
  if (v > 45) return 4;
  if (v > 40) return 3;
  if (v > 35) return 2;
  return 1;
}

std::string KeyFobLevelText(uint8_t level) { return radio::RssiToText(level, true) + " дБ"; }

std::string KeyFobCsvLine(const std::tm& time, uint8_t level, const std::string& level_text,
                          const std::optional<std::array<int8_t, 3>>& xyz) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d %02d/%02d", time.tm_hour, time.tm_min, time.tm_sec,
                time.tm_mday, time.tm_mon + 1);
  std::string line = std::string(stamp) + ";" + std::to_string(level) + ";" + level_text + ";";
  if (xyz) {
    for (int8_t v : *xyz) line += std::to_string(v) + ";";
  }
  return line + "\r\n";
}

bool AppendKeyFobCsv(const std::string& folder, uint32_t fob, const std::string& line) {
  const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + std::to_string(fob) + ".csv";
  // A log that grows by a line per message: appended, never rewritten.
  return sys::AppendToLog(path, line);
}

std::optional<uint8_t> KeyFobPeriodToSend(const std::string& text) {
  const auto v = FobWholeNumber(text);
  // 255 fits the byte but is refused, because it is the stored code for no period; typing 0 is the
  // way to send it.
  if (!v || *v < 0 || *v > 254) return std::nullopt;
  return *v == 0 ? uint8_t{255} : static_cast<uint8_t>(*v);
}

std::optional<uint8_t> KeyFobEpromReadCount(const std::string& text) {
  const auto v = FobWholeNumber(text);
  if (!v || *v < 1 || *v > kFobMaxEpromRead) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

std::optional<uint8_t> KeyFobEpromAddress(const std::string& text) {
  const auto v = FobWholeNumber(text);
  if (!v || *v < 0 || *v > 255) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

std::optional<uint32_t> KeyFobNewNumber(const std::string& text) {
  const auto v = FobWholeNumber(text);
  // Checked while still 64 bits wide: 4294967296 cast first would become fob number 0.
  if (!v || *v < 0 || *v > 0xFFFFFFFFLL) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

std::optional<int16_t> KeyFobCalibrationNumber(const std::string& text) {
  const auto v = FobWholeNumber(text);
  if (!v || *v < -32768 || *v > 32767) return std::nullopt;
  return static_cast<int16_t>(*v);
}

std::optional<KeyFobCalibrationLine> KeyFobCalibrationLineOf(const std::string& line) {
  // The size test comes first so that line[1] exists. Plain dump lines such as "[0x12]=5A" fail on
  // the second character.
  if (line.size() < 2 || line[1] != '=') return std::nullopt;
  KeyFobCalibrationLine out;
  out.axis = line[0];
  switch (line[0]) {
    case 'X': out.address = 18; break;
    case 'Y': out.address = 20; break;
    case 'Z': out.address = 22; break;
    default: return std::nullopt;
  }
  out.number = line.substr(2);
  return out;
}

std::array<uint8_t, 2> KeyFobCalibrationRecord(int16_t number) {
  const auto u = static_cast<uint16_t>(number);
  return {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)};
}

KeyFobTilePlace KeyFobTilePosition(int index, int tile_width, int tile_height, int client_width, int scroll) {
  int columns = (tile_width + 8) > 0 ? client_width / (tile_width + 8) : 1;
  // A client area narrower than one tile gives 0 columns, and the index is divided by this below.
  // With tiles of 200 x 100 and a width of 650 there are 3 columns, so index 4 stands at left 212
  // and, unscrolled, top 116.
  if (columns < 1) columns = 1;
  return {(tile_width + 8) * (index % columns) + 4, (index / columns) * (tile_height + 8) - scroll + 8};
}

KeyFobTile::Shown KeyFobTile::ShowMessage(const BUFFER_PACKET& packet, const std::tm& now) {
  Shown shown;
  const auto bytes = packet.Bytes();
  number = KeyFobNumberOf(bytes);
  route = packet.Info;
  time = now;
  has_time = true;
  accelerometer = packet.Length() == 10;
  if (accelerometer) {
    for (size_t k = 0; k < 3; ++k) xyz[k] = radio::SignedByteAt(bytes, 6 + k);
  } else {
    xyz = {0, 0, 0};
  }
  shown.accelerometer = accelerometer;
  switch (packet.Type()) {
    case '9': button1 = 3; button2 = 0; break;
    case ':': button1 = 0; button2 = 3; break;
    case ';':
      button1 = 3;
      button2 = 3;
      // Of the status types only this one ends the wait; pending_cleared tells the caller that it
      // ended now, and stays false if nothing was waiting.
      if (pending) {
        pending = false;
        red_visible = false;
        shown.pending_cleared = true;
      }
      break;
    default: button1 = 0; button2 = 0; break;
  }
  // Tick lowers led to 0 in two ticks and clears led_on on the third, the same three ticks a
  // button value of 3 lasts.
  led = 2;
  led_on = true;
  return shown;
}

void KeyFobTile::ShowEpromData(const BUFFER_PACKET& packet, const std::tm& now) {
  route = packet.Info;
  time = now;
  has_time = true;
  eprom = KeyFobEpromData(packet.Bytes());
  ShowLevel(packet.Info.Level);
  led = 2;
  led_on = true;
}

void KeyFobTile::StartRenumbering() {
  renumbering = true;
  red_visible = true;
}

void KeyFobTile::StartPending() {
  pending = true;
  red_visible = true;
}

void KeyFobTile::SetNumber(uint32_t value) {
  number = value;
  renumbering = false;
  red_visible = false;
  // Tick may have left the number hidden in mid-flash.
  id_visible = true;
}

void KeyFobTile::Tick() {
  if (button1 != 0) --button1;
  if (button2 != 0) --button2;
  if (led_on) {
    if (led != 0) {
      --led;
    } else {
      led_on = false;
    }
  }
  if (renumbering) id_visible = !id_visible;
  if (pending) {
    ++blink;
    red_visible = (blink % 2) == 1;
  }
}

std::string KeyFobTile::CsvLine() const {
  std::optional<std::array<int8_t, 3>> axes;
  // Without acceleration xyz holds zeros, which must not be logged as measured values.
  if (accelerometer) axes = xyz;
  return KeyFobCsvLine(time, route.Level, KeyFobLevelText(route.Level), axes);
}

}  // namespace radio_fobs
