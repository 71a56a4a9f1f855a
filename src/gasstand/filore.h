#pragma once
// The Filore test installation on a controller's line (device ID 45): the
// model answer of its identification (205: Filore-2 with six temperatures
// and three currents; anything else Filore-1 with three and one) and the
// texts of its state block (block command 43).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace gasstand {

inline constexpr uint8_t kFiloreDeviceId = 45;
inline constexpr uint8_t kFiloreStateCommand = 43;
inline constexpr uint8_t kFiloreIdentifyCommand = 255;
inline constexpr uint8_t kFilore2Model = 205;

// The state text of a state code ("Неизвестное состояние!" for others).
std::string FiloreStateText(uint8_t code);
// The window caption: model text and "A=" with the line address.
std::string FiloreCaption(std::optional<uint8_t> model, uint8_t line_address);

struct FiloreReading {
  std::string text;     // "T1=21.5[°C]", or "T1=Ошибка" when faulty
  bool faulty = false;  // shown on red; on lime otherwise
  bool visible = true;  // T4..I3 only on Filore-2
};

struct FiloreView {
  std::string length;  // answer length in decimal
  std::string state;
  std::string counter;  // "QTest=" + counter
  std::string time;     // "Time=" + seconds + "[сек]"
  // T1, T2, T3, I1, T4, T5, T6, I2, I3.
  std::array<FiloreReading, 9> readings;
};

// The texts of a state block; nothing when the block is shorter than the
// model's readings need (16 bytes, 25 for Filore-2). `separator` is the
// system's decimal separator.
std::optional<FiloreView> ReadFiloreState(std::span<const uint8_t> block, uint8_t model, char separator);
// A number in general format (no trailing zeros).
std::string FiloreNumber(double value, char separator);

}  // namespace gasstand
