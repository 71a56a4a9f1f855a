#pragma once
// One radio key fob as its tile in the key-fob list sees it: its number,
// the route of its last packet, its accelerations, level, button and light
// countdowns and the two prompts (a number change waiting for the fob's
// confirmation, another command waiting until the fob transmits with both
// buttons pressed); what its status messages and EPROM data packets ('O')
// show; its CSV log line; and the checks of what the operator types.
//
// Key-fob status messages: type '8' (no button), '9' (button 1), ':'
// (button 2) or ';' (both), the fob number at 2..5, X, Y, Z (signed, in
// 1/64 g) at 6, 7, 8 in messages of length 10. EPROM data 'O': the fob
// number at 2..5, the EPROM address at 6, the byte count at 7, the data
// from 8. The fob's EPROM: the message period at 5 (255: none, shown as
// 0), the accelerometer calibration at 17..23 (90 when calibrated, then X,
// Y, Z as signed 16-bit numbers, low byte first).

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "radio/received_packet.h"

namespace radio_fobs {

inline constexpr uint8_t kFobPeriodAddress = 5;
inline constexpr uint8_t kFobCalibrationAddress = 17;
inline constexpr uint8_t kFobCalibrationCount = 7;
inline constexpr uint8_t kFobCalibratedMark = 90;
inline constexpr int kFobMaxEpromRead = 48;

bool IsKeyFobStatusType(uint8_t type);
// Bytes 2..5 of a key-fob packet (0 past its end).
uint32_t KeyFobNumberOf(std::span<const uint8_t> packet);

// What an 'O' packet shows on the tile's EPROM panel.
struct KeyFobEpromView {
  std::string title;
  std::vector<std::string> lines;
};
// Only the data bytes the packet holds (before its CRC) are shown, however
// large its count byte.
KeyFobEpromView KeyFobEpromData(std::span<const uint8_t> packet);

// "X=-0.5 g" in units of G (the user's decimal separator), "X=-32" as the
// digital value.
std::string KeyFobAxisText(char axis, int8_t value, bool in_g);
// The row of a bar's end in a box of `height` rows: h - value x h / 128,
// h being half the height (upwards for positive values).
int KeyFobBarEnd(int height, int8_t value);
// 1..5: the signal picture of a level byte (ImageSignal1..5).
int KeyFobSignalPicture(uint8_t level);
// "-62.3 дБ": the level with one decimal.
std::string KeyFobLevelText(uint8_t level);

// "hh:nn:ss dd/mm;<level>;<level text>;X;Y;Z;" and CR LF; the three axes
// only for a message with acceleration.
std::string KeyFobCsvLine(const std::tm& time, uint8_t level, const std::string& level_text,
                          const std::optional<std::array<int8_t, 3>>& xyz);
// Appends a line to "<folder>/<fob number>.csv" (made when missing); false
// when the file cannot be opened or written.
bool AppendKeyFobCsv(const std::string& folder, uint32_t fob, const std::string& line);

// What the operator typed, checked: the period 0..254 (0 sent as 255);
// the count of an EPROM read 1..48; the address a byte; a new fob number
// (a text that is not a number is refused: a typing slip must not renumber
// the fob to 0); a calibration number.
std::optional<uint8_t> KeyFobPeriodToSend(const std::string& text);
std::optional<uint8_t> KeyFobEpromReadCount(const std::string& text);
std::optional<uint8_t> KeyFobEpromAddress(const std::string& text);
std::optional<uint32_t> KeyFobNewNumber(const std::string& text);
std::optional<int16_t> KeyFobCalibrationNumber(const std::string& text);
// The EPROM address of an EPROM list line "X=..", "Y=.." or "Z=.." (18, 20
// or 22) with its number; nothing for any other line.
struct KeyFobCalibrationLine {
  char axis = 'X';
  uint8_t address = 18;
  std::string number;
};
std::optional<KeyFobCalibrationLine> KeyFobCalibrationLineOf(const std::string& line);
// The 2-byte record of a calibration number, low byte first.
std::array<uint8_t, 2> KeyFobCalibrationRecord(int16_t number);

// Where tile `index` stands: columns = client width / (w + 8), at least 1.
struct KeyFobTilePlace {
  int left = 0;
  int top = 0;
};
KeyFobTilePlace KeyFobTilePosition(int index, int tile_width, int tile_height, int client_width, int scroll);

class KeyFobTile {
 public:
  // What a status message changed, for the window.
  struct Shown {
    bool accelerometer = false;
    bool pending_cleared = false;
  };

  uint32_t number = 0;
  TTDVE route{};
  bool has_time = false;
  std::tm time{};
  std::array<int8_t, 3> xyz{};
  bool accelerometer = false;
  uint8_t level = 0;
  int button1 = 0;  // ticks ImageYellowSmall stays visible
  int button2 = 0;  // ticks ImageYellowBig stays visible
  int led = 0;
  bool led_on = false;
  bool renumbering = false;
  bool pending = false;
  bool id_visible = true;
  bool red_visible = false;
  unsigned blink = 0;
  // The panel's last EPROM data.
  KeyFobEpromView eprom;

  // A status message ('8'..';'); `now` is the message time.
  Shown ShowMessage(const BUFFER_PACKET& packet, const std::tm& now);
  // An 'O' packet.
  void ShowEpromData(const BUFFER_PACKET& packet, const std::tm& now);
  void ShowLevel(uint8_t value) { level = value; }
  // A number change was queued / another command was queued.
  void StartRenumbering();
  void StartPending();
  // Message 1429: the new number, the plain view again.
  void SetNumber(uint32_t value);
  // Once a second.
  void Tick();
  // The CSV line of the last status message.
  std::string CsvLine() const;
};

}  // namespace radio_fobs
