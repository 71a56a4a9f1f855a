#pragma once
// What the Mercury 200 and Mercury 203 windows show of their meters'
// answers: the read commands of the Mercury 200 window with the grid rows
// they fill, the fixed request list of the Mercury 203 window, the month
// energy and tariff-zone tables, each answer's data bytes (the bytes after
// the 4 address bytes and the command) turned into the cell texts. The data
// are read through a bounded reader: a byte the answer did not hold reads
// as 0.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace electricity {

// ---- Mercury 200 window ----

inline constexpr int kMerc200Rows = 21;      // rows 1..21 below the heads
inline constexpr int kMerc200ReadCount = 19;  // read commands, flags 1..19
inline constexpr int kMerc200LoadControlFlag = 19;

// One read command of the poll (flag 1..19 in this order).
struct Merc200Read {
  const char* item;     // its text in the command choice
  const char* journal;  // its journal line
  uint8_t command;
  int data;             // the data byte, -1 none
  uint8_t answer_length;
};
const std::array<Merc200Read, kMerc200ReadCount>& Merc200Reads();
// Column 0 of rows 1..21 (index 0 is row 1).
const std::array<const char*, kMerc200Rows>& Merc200RowNames();

// The cells a read fills: (row, text) pairs from the answer's data bytes.
// `holidays` takes the 16 data bytes of a holiday table.
std::vector<std::pair<int, std::string>> Merc200ReadCells(int flag, std::span<const uint8_t> data,
                                                          std::array<uint8_t, 16>* holidays = nullptr);
// The load-control codes of command 0x71 and their texts.
inline constexpr uint8_t kMercLoadOff = 0xAA;
inline constexpr uint8_t kMercLoadOn = 0x00;
inline constexpr uint8_t kMercLoadByLimits = 0x55;
std::string MercLoadControlText(uint8_t code);
// The code of a choice text ("Выключено", "Включено", "Управление по
// лимитам"), -1 for another text.
int MercLoadControlCode(const std::string& text);
inline constexpr const char* kMercLoadChoices = "Выключено|Включено|Управление по лимитам";

// Texts shared by both windows.
std::string MercIndicationText(uint8_t mode);
std::string MercOutputFunctionText(uint8_t function);
// Holiday table 1 (every pair "%02X/%02X, ") and 2 (the pairs whose first
// byte is not 0xFF, ", " between them).
std::string MercHolidaysText(int part, std::span<const uint8_t> data);

// The month names of the tables ("январь" ...) and the day types
// ("Понедельник" ... "Праздник").
const std::array<const char*, 12>& Merc200MonthNames();
const std::array<const char*, 8>& Merc200DayTypes();
// The four tariff values of a month energy answer ("%02X%02X%02X%02X").
std::array<std::string, 4> Merc200MonthEnergyCells(std::span<const uint8_t> data);
// A tariff-zone switch point: "-" for a first byte 0xFF, else
// "T<tariff>=HH:MM" (tariff: bits 6, 7 + 1; hour: bits 0..5; both as hex).
std::string Merc200ZonePointText(uint8_t first, uint8_t second);
std::array<std::string, 8> Merc200ZoneCells(std::span<const uint8_t> data);

// ---- Mercury 203 window ----

inline constexpr int kMerc203Rows = 30;
inline constexpr int kMerc203GridRows = 33;

// One request of the fixed poll; `second_row` is the row of a request that
// fills two (0 none).
struct Merc203Read {
  int row;
  const char* name;
  const char* journal;
  uint8_t command;
  int data;  // -1 none
  uint8_t answer_length;
  int second_row;
  const char* second_name;
};
const std::vector<Merc203Read>& Merc203Reads();
// The texts of a request's rows from its data bytes; `separator` is the
// decimal separator of energies, voltage and current.
std::vector<std::pair<int, std::string>> Merc203ReadCells(const Merc203Read& read, std::span<const uint8_t> data,
                                                          char separator);

}  // namespace electricity
