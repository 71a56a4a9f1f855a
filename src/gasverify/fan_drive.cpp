/*
 * Drives a fan over a serial port by sending one control byte and turning the answers into a speed
 * text and a bar value. SendFanControl remembers the value and turns on repeated sending; Tick,
 * meant to be called periodically, then either resends or reads a waiting answer. The panel
 * strings and the bar are the shared state in which both leave their results.
 */
#include "gasverify/fan_drive.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/byte_reader.h"
#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/serial_port.h"
#include "foundation/stored_choice.h"

namespace gasverify {

std::optional<uint16_t> ParseFanAnswer(std::span<const uint8_t> answer) {
  if (answer.size() != kFanAnswerLength) return std::nullopt;
  // The first byte is skipped unchecked; the period follows low byte first, so 10 27 gives 10000.
  wire::ByteReader r(answer);
  r.U8();
  const uint16_t period = r.U16Le();
  if (!r.ok()) return std::nullopt;
  return period;
}

// The period counts 16-microsecond units per turn: 10000 gives 1 / 0.16 = 6.25 turns a second.
// Zero has no speed and would divide by zero.
std::optional<float> FanSpeed(uint16_t period) {
  if (period == kFanStoppedPeriod) return 0.0f;
  if (period == 0) return std::nullopt;
  return 1.0f / (static_cast<float>(period) * 0.000016f);
}

std::string FanSpeedText(uint16_t period) {
  if (period == kFanStoppedPeriod) return "0 об/сек";
  const std::optional<float> speed = FanSpeed(period);
  if (!speed) return {};
  std::string text = foundation::FormatFixedPoint(static_cast<double>(*speed), 2) + " об/сек";
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

int FanSpeedBar(uint16_t period) {
  const std::optional<float> speed = FanSpeed(period);
  if (!speed || period == kFanStoppedPeriod) return 0;
  return std::clamp(static_cast<int>(std::trunc(*speed)), 0, 100);
}

uint8_t RandomFanControl(uint8_t max_control, int random_value) {
  // Returning here keeps the remainder below from dividing by zero when the maximum is 35.
  if (max_control <= 35) return 35;
  // The result runs from 35 to max_control - 1: with a maximum of 100, a random 70 gives 35 + 5 =
  // 40. Taking abs after the remainder keeps even the lowest int in range.
  return static_cast<uint8_t>(35 + std::abs(random_value % (max_control - 35)));
}

bool FanDrive::OpenFanPort() {
  port_panel = "COM" + std::to_string(port_number);
  if (port_.IsOpen()) return true;
  port_.SetPortIndex(port_number - 1);
  if (port_.OpenByName()) return true;
  port_panel += " Ошибка";
  speed_panel.clear();
  return false;
}

void FanDrive::SendFanControl(uint8_t value) {
  // Both are set before the port is tried, so a failed send is still repeated by Tick.
  control = value;
  sending = true;
  if (OpenFanPort()) {
    port_.PurgeAll();
    if (port_.WriteByte(value)) {
      // Only a successful write restarts the count; after a failed resend it stays over the limit
      // and the next tick tries again.
      ticks = 0;
      control_panel = std::to_string(value);
      return;
    }
    // The line did not take the byte: it is not shown as sent, and the port
    // is shut so that the next tick's send opens it afresh.
    port_.Close();
    port_panel += " Ошибка";
  }
  speed_panel.clear();
  control_panel.clear();
  bar = 0;
}

uint8_t FanDrive::RandomControl() { return RandomFanControl(max_control, random ? random() : std::rand()); }

void FanDrive::Tick() {
  if (sending && ++ticks > kFanResendTicks) {
    SendFanControl(variable ? RandomControl() : control);
    return;
  }
  if (!AnswerWaiting()) return;
  uint8_t answer[kFanAnswerLength] = {};
  if (!port_.Read(answer, kFanAnswerLength)) return;
  const std::optional<uint16_t> period = ParseFanAnswer(answer);
  // A zero period is dropped here, leaving the last speed and bar on show.
  if (!period || !FanSpeed(*period)) return;
  speed_panel = FanSpeedText(*period);
  bar = FanSpeedBar(*period);
}

bool FanDrive::AnswerWaiting() { return port_.IsOpen() && port_.GetInQueue() >= kFanAnswerLength; }

void FanDrive::ChoosePort(int number) {
  if (number <= 0 || number > 255) return;
  // OpenFanPort returns early on an open port, so without this close the old port would stay in
  // use under the new number.
  port_.Close();
  port_number = number;
  OpenFanPort();
}

FanSettings LoadFanSettings(const TFastIniFile& ini, foundation::SavedFileCheck* check) {
  FanSettings settings;
  const auto read = [&](const char* key, int fallback, int64_t min, int64_t max) {
    return static_cast<int>(foundation::ReadStoredNumber(ini, kFanSection, key, fallback, min, max, check));
  };
  for (size_t i = 0; i < settings.presets.size(); ++i)
    settings.presets[i] = read(kFanPresetKeys[i], kFanPresetDefaults[i], 0, 255);
  // The lower bound 35 matches SetMaxControl and the floor of RandomFanControl.
  settings.max_control = read("MaxCtrl", settings.max_control, 35, 255);
  settings.port = read("Com", settings.port, 1, 255);
  return settings;
}

bool FanDrive::SetMaxControl(int value) {
  if (value < 35 || value > 255) return false;
  max_control = static_cast<uint8_t>(value);
  return true;
}

}  // namespace gasverify
