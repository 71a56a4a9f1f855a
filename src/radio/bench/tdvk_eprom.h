#pragma once
// The 256-byte EPROM of an apartment radio block TDV-K as its settings
// dialog "Настройка ТДВ-К" reads and writes it: serial number with its check
// byte, the TRC101 transmitter, frequency and receiver bytes (each stored
// with its complement), radio data rate, valve signal, password with its
// check byte, answer time-out, number of sends, message period in units of
// 2 s, input options, service packet period and the eight read-only pulse
// counters. Decoding repairs the dialog's own copy (a missing radio marker
// or a broken pair takes the defaults, so that OK writes them); encoding
// puts the controls' values back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace radio {

inline constexpr size_t kTdvkEpromSize = 256;
using TdvkEprom = std::array<uint8_t, kTdvkEpromSize>;

// The byte that marks the radio bytes 6..14 as set up.
inline constexpr uint8_t kTdvkRadioMarker = 0x5A;
inline constexpr std::array<uint8_t, 9> kTdvkDefaultRadio = {0x50, 0xAF, 0x20, 0xDF, 0x06, 0xF9, 0x82, 0x7D, 0xFF};
inline constexpr const char* kTdvkDefaultPassword = "58302947";
inline constexpr int kTdvkDividerMin = 97;
inline constexpr int kTdvkDividerMax = 3902;
inline constexpr int kTdvkStandardDivider = 1568;

// The one's complement of the 8-bit sum of the bytes.
uint8_t ComplementSum(std::span<const uint8_t> bytes);

// What the dialog's controls show.
struct TdvkSetupView {
  uint8_t serial_first = 0;    // byte 4
  uint16_t serial_second = 0;  // bytes 2..3
  int deviation = 5;           // slider 0..15
  int power = 7;               // slider 0..7 (7 - power code)
  int divider = kTdvkStandardDivider;
  int bandwidth = 3;           // slider 1..6 (7 - bandwidth code)
  int gain = 3;                // slider 0..3 (3 - gain code)
  bool rate_38400 = false;
  bool valve_active = false;
  std::string password;        // the bytes up to the first zero
  int timeout = 5;             // 1..20
  int sends = 1;               // 1..20
  uint16_t period_units = 1800;  // units of 2 s
  std::array<bool, 4> inputs{};
  int service_period = 1;      // 0..24
  // The eight counters (1..4, then their copies); empty when a complement
  // does not hold.
  std::array<std::optional<uint32_t>, 8> counters{};
};

// Decodes `image` (the dialog's copy) into the controls' values, first
// repairing it: without the radio marker bytes 6..14 take the defaults, and
// a broken transmitter, frequency or receiver pair takes its default bytes.
TdvkSetupView DecodeTdvkSetup(TdvkEprom& image);
// Puts the controls' values into `image`; bytes the dialog does not edit
// stay as they are.
void EncodeTdvkSetup(const TdvkSetupView& view, TdvkEprom& image);
// The EPROM to write after the set-up dialog: the bytes the engineer
// changed (`edited` against `shown`, the image the dialog opened on) over
// the block's EPROM read again just before the write (`now`), with the
// bits no control of the dialog shows (byte 12's low three bits, byte 31's
// high four) as `now` holds them.
TdvkEprom TdvkSetupOver(const TdvkEprom& shown, const TdvkEprom& edited, const TdvkEprom& now);

// The message period in units of 2 s of a time (an odd second dropped,
// capped at 65535).
uint16_t TdvkCappedPeriodUnits(uint32_t hours, uint32_t minutes, uint32_t seconds);
// The centre frequency text of a divider: "433.920 МГц" (decimal separator
// given).
std::string TdvkFrequencyText(int divider, char separator);
// The password the block expects: bytes 16..23 when byte 24 is their
// complement sum, else the default "58302947"; always 8 bytes.
std::array<uint8_t, 8> TdvkExpectedPassword(std::span<const uint8_t> image);
// A password text as the block keeps it: its first 8 bytes, zero-padded.
std::array<uint8_t, 8> TdvkPasswordBytes(const std::string& text);

}  // namespace radio
