#pragma once
// The TURON test stand on a controller's line (device ID 46): the program
// runs the 1-Wire SEARCH ROM over the stand's two sensor inputs itself, one
// line command per bit (120 reset, 122 byte, 123 read bit, 121 write bit,
// 125 close), and lists what it finds as the stand window shows it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gasstand {

inline constexpr uint8_t kTuronDeviceId = 46;
inline constexpr int kTuronPlaces = 12;

using TuronCode = std::array<uint8_t, 8>;

// One two-byte line command (data, command): true with the answer bytes.
using TuronLine = std::function<bool(uint8_t data, uint8_t command, std::array<uint8_t, 2>& answer)>;

struct TuronSearchResult {
  std::vector<std::string> lines;          // the list's lines
  std::array<TuronCode, kTuronPlaces> found{};  // input 1 from entry 0, input 2 from entry 4
  std::vector<int> found_entries;          // entries filled, in order
  bool finished = false;                   // "Поиск закончен" reached and 125 sent
};

// The 1-Wire CRC-8 (Dallas/Maxim) fed one bit at a time.
uint8_t TuronCrcBit(uint8_t crc, bool bit);

// The gauge of a search, in percent.
using TuronProgress = std::function<void(int percent)>;

// The search over both inputs. Codes found beyond the table's twelve
// entries are listed but not stored. At the start of each input's pass the
// gauge is given 12 per code found so far (0 for the first input, 48 for
// the second, which counts from entry 4).
TuronSearchResult TuronSearchRom(const TuronLine& line, const TuronProgress& progress = {});

// ---- The stand's place table and state, as the window shows them ----

inline constexpr uint8_t kTuronStateCommand = 43;
inline constexpr uint8_t kTuronReadCommand = 41;
inline constexpr uint8_t kTuronWriteCommand = 40;
inline constexpr int kTuronFirstCell = 24;  // place p: cells 24 + 6p .. 29 + 6p
inline constexpr size_t kTuronStateLength = 38;

// Row n (0..11): "TA1", "TA2", "TB1", "TB2", then "T1".."T8"; its number
// label "1 (7-8)" .. "12 (29-30)".
std::string TuronRowName(int row);
std::string TuronRowNumber(int row);
// The state code's text ("Неизвестное состояние!" for others).
std::string TuronStateText(uint8_t code);
// A code as two upper-case hex digits and a blank per byte.
std::string TuronCodeText(const TuronCode& code);
// The place code read from six cells: family 0x10, the serial, the CRC.
TuronCode TuronPlaceCode(std::span<const uint8_t, 6> serial);

struct TuronStateView {
  std::array<std::string, 3> log;  // "CMD43=...", "T=...", "ERR--..."
  std::string state;
  std::string counter;  // "QTest=" + counter
  std::string time;     // "Time=" + seconds + "[сек]"
  std::array<std::string, kTuronPlaces> rows;  // "TA1=21.5[°C]"
  std::array<bool, kTuronPlaces> faulty{};
  std::string current;  // "I=3[A]" or "I= ? "
  bool current_invalid = false;
};
// The texts of a state block (command 43); nothing for a block shorter
// than its 38 bytes. `separator` is the user's decimal separator.
std::optional<TuronStateView> ReadTuronState(std::span<const uint8_t> block, char separator);

// The 28-byte request of block command 40 with the number `n`.
std::array<uint8_t, 28> TuronWriteRequest(uint8_t n);

// The place table with its states and the found codes, and what the
// window's buttons do to them.
struct TuronPlaces {
  std::array<TuronCode, kTuronPlaces> codes{};
  // 0 not read (or not matched), 1 matched, 2 placed, 3 read from the stand.
  std::array<uint8_t, kTuronPlaces> states{};
  // The place's cells could not be read and the operator has not given it
  // a code since: a save leaves its cells as the stand holds them.
  std::array<bool, kTuronPlaces> unread{};
  // The operator gave the place its code (placement, a move, a delete)
  // since the cells were last read: a save writes only such places, and
  // leaves every other place as the stand holds it now.
  std::array<bool, kTuronPlaces> edited{};
  std::array<TuronCode, kTuronPlaces> found{};
  std::array<uint8_t, kTuronPlaces> matched{};
};
// Compare: the list's lines; states and match flags set.
std::vector<std::string> TuronCompare(TuronPlaces& places);
// Placement of the unmatched found codes into the empty places of their
// own input's group; the list's lines.
std::vector<std::string> TuronPlace(TuronPlaces& places);
// "UP" / "DOWN" on the selected place (0..11): the new selection, or
// nothing when the move would leave the input's group.
std::optional<int> TuronMoveUp(TuronPlaces& places, int selected);
std::optional<int> TuronMoveDown(TuronPlaces& places, int selected);

}  // namespace gasstand
