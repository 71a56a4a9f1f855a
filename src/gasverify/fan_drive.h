#pragma once
// The fan of the gas flow bench on a serial port (19200 baud, 8 data bits,
// no parity, 2 stop bits, 100 ms): one control byte out (0 stops the fan,
// 35..255 run it), three bytes back (byte 0 unused, bytes 1 and 2 the
// rotation period, low byte first, in units of 16 us; 0xFFFF stopped).
// Once a command was given the control is sent again every 2.5 s for as
// long as the window is open; a reply is read on the timer ticks between
// two sends, without waiting.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

class COM;
class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace gasverify {

inline constexpr uint16_t kFanStoppedPeriod = 0xFFFF;
inline constexpr int kFanAnswerLength = 3;
inline constexpr int kFanResendTicks = 4;  // the 5th 500 ms tick sends again

// The period of a fan answer; empty when it is not 3 bytes.
std::optional<uint16_t> ParseFanAnswer(std::span<const uint8_t> answer);
// Revolutions per second, 1 / (period x 0.000016) in 32-bit floats; 0 for
// the stopped period. A period of 0 tells no speed (empty).
std::optional<float> FanSpeed(uint16_t period);
// "0 об/сек" when stopped, else the speed with two decimals (an exact half
// rounded away from zero) and " об/сек", the user's decimal separator;
// empty for a period of 0.
std::string FanSpeedText(uint16_t period);
// The bar: the whole part of the speed within 0..100.
int FanSpeedBar(uint16_t period);

// A random control: 35 when the maximum is 35, else 35 + random % (max - 35).
uint8_t RandomFanControl(uint8_t max_control, int random_value);

// The fan window's remembered settings (section "FPomp" of "params.ini"):
// the control bytes of its three presets "Qmax", "Qmax02", "Qmin" (0..255;
// 60, 40, 34 when none is stored), the maximum control "MaxCtrl" (35..255,
// 100) and the port "Com" (1..255, 3). A damaged one ("abc", empty, "7x",
// out of its range) keeps its default: a preset is never shown and sent as
// 0, as its leading digits or cut to 255 (full speed). Each damage is
// refused in `check` (when given) naming its line.
inline constexpr const char* kFanSection = "FPomp";
inline constexpr const char* kFanPresetKeys[3] = {"Qmax", "Qmax02", "Qmin"};
inline constexpr int kFanPresetDefaults[3] = {60, 40, 34};
struct FanSettings {
  std::array<int, 3> presets{kFanPresetDefaults[0], kFanPresetDefaults[1], kFanPresetDefaults[2]};
  int max_control = 100;
  int port = 3;
};
FanSettings LoadFanSettings(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);

class FanDrive {
 public:
  // `port` is the window's; the drive selects and opens it by number.
  explicit FanDrive(COM& port) : port_(port) {}

  int port_number = 3;
  uint8_t control = 0;
  uint8_t max_control = 100;
  bool sending = false;
  int ticks = 0;
  bool variable = false;
  // Pseudo-random non-negative integers (tests set their own).
  std::function<int()> random;

  // The status panels and the bar.
  std::string port_panel, speed_panel, control_panel;
  int bar = 0;

  // Shows the port name and opens the port when it is closed; false (the
  // name with " Ошибка", the speed emptied) when it cannot be opened.
  bool OpenFanPort();
  // Sends the control byte and shows it; a port that cannot be opened or
  // does not take the byte shows " Ошибка" and empties the speed, the
  // control and the bar (the port then shut, to be opened at the next send).
  void SendFanControl(uint8_t value);
  void ResetFanMode() { variable = false; }
  uint8_t RandomControl();
  // The 500 ms timer.
  void Tick();
  // A whole answer is waiting in the port.
  bool AnswerWaiting();
  // "COM порт": a non-zero number closes the port, takes the number and
  // opens it; 0 leaves everything as it was.
  void ChoosePort(int number);
  // "Максимальное управление": 35..255 is taken, anything else refused.
  bool SetMaxControl(int value);

 private:
  COM& port_;
};

}  // namespace gasverify
