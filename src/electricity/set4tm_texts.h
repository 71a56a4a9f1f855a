#pragma once
// The texts and tables of the SET-4TM02.2 window (and the meters of its
// protocol family): the address text, the speed and parity indices, the
// 24 parameter rows, the variant word, the energy table, the 13 event
// journals, their records and the interface byte.

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace electricity {

// The level-2 password used when the address text carries no complete one.
inline constexpr char kSet4Tm2DefaultPassword[7] = "604718";

// The address text "<address>[,<six password characters>]": the address one
// whole number 0..255 (blanks around it allowed); after the first "," six
// ASCII characters as typed (blanks around them allowed), or the default
// password when nothing follows the ",".
struct Set4Tm2Address {
  uint8_t address = 0;
  std::array<uint8_t, 6> password{};
};
inline constexpr int kSet4Tm2LastAddress = 255;
// Address 0 with the default password.
Set4Tm2Address Set4Tm2DefaultAddress();
// Nullopt when the address is no whole number 0..255 ("abc", "7x", "300",
// empty) or the password not six ASCII characters ("1234", "1234567",
// "пароль"): `refusal` (when given) then holds the operator's message with
// the range or the password's form; nothing is wrapped, cut or filled up.
std::optional<Set4Tm2Address> ReadSet4Tm2AddressText(const std::string& text, std::string* refusal = nullptr);

// Speed index 0..5 (300..9600 baud) and parity index 0..3 (none, even,
// odd, mark); their channel codes and names.
inline constexpr int kSet4BaudCount = 6;
inline constexpr int kSet4ParityCount = 4;
int Set4Baud(int index);
// The speed code of the byte channel: index + 1.
int Set4BaudCode(int index);
// The parity code of the byte channel: none 0, even 2, odd 1, mark 3.
int Set4ParityCode(int index);
const char* Set4ParityName(int index);

// The 24 parameter names of rows 1..24 (index 0 unused).
inline constexpr int kSet4Rows = 24;
extern const char* const kSet4RowNames[kSet4Rows + 1];

// Rows 8..15 decoded from the variant word (answer bytes 1..3 of request
// 08 12); index 0 is row 8. `constant` gets the meter constant in pulses
// per kWh, or is left alone when the code has none.
std::array<std::string, 8> Set4VariantRows(std::span<const uint8_t, 3> variant, uint16_t* constant);

// Energy in kWh: count * Kn * Kt / (2 * constant), 0 when the constant is 0.
double Set4EnergyKwh(uint32_t count, uint16_t kn, uint16_t kt, uint16_t constant);
// Three decimals with the given decimal separator (the window passes
// foundation::SystemDecimalSeparator()).
std::string Set4EnergyText(double kwh, char separator);

// The rows of the energy table: 27, or 2 for a meter without a clock.
struct Set4EnergyRow {
  std::string name;
  uint8_t array;
  uint8_t tariff;
  bool name_first;  // the name is written before the request
};
std::vector<Set4EnergyRow> Set4EnergyRows(bool no_clock);

// The 13 journals in menu order.
struct Set4Journal {
  const char* action;   // the menu item's object name
  const char* caption;  // the menu item's caption
  uint8_t number;       // jj of request 09 jj rr
  uint8_t length;       // record length: 7 or 14
  const char* title;    // column 0, row 1
  const char* heading;  // column 1, row 1
  bool separator_after;
};
inline constexpr int kSet4JournalCount = 13;
extern const Set4Journal kSet4Journals[kSet4JournalCount];

// One record (answer bytes 1..length) as the grid shows it; journals 40
// and 41 add the reason of byte 8. Fewer bytes than the record needs
// give "".
std::string Set4JournalRecordText(uint8_t journal, std::span<const uint8_t> record, int length);

// The eight clock bytes of request 03 0C: seconds, minutes, hours (BCD),
// weekday (Monday 1 .. Sunday 7), day, month, year - 2000 (BCD), season
// (1 in November..April).
std::array<uint8_t, 8> Set4ClockBytes(const std::tm& now);

// The interface byte: channel * 32 + parity * 16 + speed (item indices of
// the interface dialog).
uint8_t Set4InterfaceByte(int channel, int parity, int speed);

}  // namespace electricity
