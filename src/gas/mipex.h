#pragma once
// The MIPEX optical methane sensing element: its text commands (ASCII and a
// CR) and the 72-byte reply to "F", the element's full status record. The
// bench window sends them on a serial port at 9600 baud; the GDU-31 window
// sends the same commands by radio through a sensor module.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gas {

inline constexpr std::string_view kMipexStatusCommand = "F";
inline constexpr std::string_view kMipexZeroCommand = "ZERO2";
inline constexpr std::string_view kMipexVersionCommand = "SREV?";
inline constexpr std::string_view kMipexSerialCommand = "SRAL?";
inline constexpr std::string_view kMipexTypeCommand = "RT?";
inline constexpr std::string_view kMipexIdCommand = "ID?";
inline constexpr std::string_view kMipexAutoZeroQuery = "AZERO?";
inline constexpr std::string_view kMipexAutoZeroOn = "AZERO ON";
inline constexpr std::string_view kMipexAutoZeroOff = "AZERO OFF";

inline constexpr size_t kMipexRecordSize = 72;
// Commands this long or longer are not sent.
inline constexpr size_t kMipexMaxCommand = 30;
inline constexpr double kMipexSpanMin = 0.2;
inline constexpr double kMipexSpanMax = 5.0;
// What the span gas field holds when the operator's value is refused.
inline constexpr std::string_view kMipexDefaultSpan = "1.34";

// The fields of an "F" record, each the run of decimal digits at its place
// (0 when the place does not start with a digit).
struct MipexRecord {
  int64_t temperature_code = 0;  // ADC value; °C = code × 0.0672 − 117.1
  int64_t ratio = 0;             // Us/Uref with temperature compensation
  int64_t work_signal = 0;
  int64_t reference_signal = 0;
  int64_t st = 0;
  int64_t stz0 = 0;
  int64_t stz = 0;
  int64_t factory_concentration = 0;  // hundredths of a percent
  int64_t user_concentration = 0;     // hundredths of a percent
  int64_t status = 0;
  int64_t serial = 0;
};

// The record of a reply of exactly 72 bytes whose byte 70 is the XOR of
// bytes 1..69; nothing otherwise.
std::optional<MipexRecord> ReadMipexRecord(std::span<const uint8_t> reply);

// The fields at their places in a reply of any length, unchecked (a place
// past the end reads 0).
MipexRecord ReadMipexFields(std::span<const uint8_t> reply);

// The XOR byte a record of 72 bytes carries at byte 70.
uint8_t MipexRecordXor(std::span<const uint8_t> reply);

// The element's status text, lines split by LF; empty for unknown codes.
std::string MipexStatusText(int64_t code);
// "<code>: <text>".
std::string MipexStatusLine(int64_t code);
// "Датчик MIPEX №<serial>".
std::string MipexCaption(int64_t serial);
// "0.00 %" of hundredths of a percent, with the user's decimal separator.
std::string MipexPercentText(int64_t hundredths);
// "0.0 °C" of a temperature code, with the user's decimal separator.
std::string MipexTemperatureText(int64_t code);

// The span calibration the operator asked for with the text of the span
// gas field: refused (the field keeps the text) outside 0.2..5.0 or when
// finer than hundredths.
struct MipexSpanEntry {
  std::optional<std::string> command;  // "CALB 0134\r"; none when refused
  std::string field;                   // what the field shows afterwards
  std::string message;                 // the refusal with its range
};
MipexSpanEntry ReadMipexSpan(std::string_view text);

// The bytes a plain command sends: the command and a CR; none for a
// command of 30 characters or more.
std::optional<std::string> MipexCommandBytes(std::string_view command);

}  // namespace gas
