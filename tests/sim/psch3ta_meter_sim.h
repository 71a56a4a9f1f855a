#pragma once
// A PSCh-3TA.04.1 meter (also PSCh-4TA, SEB2-A) on its text line protocol:
// requests "#" + three address digits + five password characters + the
// command, and "@" + password + command (group, never answered), each with
// the 8-bit sum of its characters as two upper-case hex digits and CR;
// answers "~" + address + the command's first character + data + sum + CR.
// Written from the meter's protocol, independent of the program's frame
// code.
//
// The meter keeps its clock, identifier, energies, month readings, tariff
// starts, peak zones, holidays, category, limits, display settings and
// modes below; writes change them. A request with a wrong sum, another
// address or another password is not answered.
//
// Faults: silent, wrong-checksum (the sum's digits in lower case),
// wrong-address, short (the answer without its CR), garbled (another echo
// character, the sum fitting it).

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct Psch3taMeter {
  enum class Fault { kNone, kSilent, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  int address = 12;
  std::string password = "70358";
  // Weekday digit (0 Sunday .. 6), hh mm ss dd MM yy.
  std::string clock = "3123045151225";
  std::string id = "001234567890";
  std::string version = "41";
  // Totals in Wh by command letter (E W X Y V O U); a value above eight
  // digits is sent with a ninth digit, the power of ten.
  std::map<char, uint64_t> totals{{'E', 123456}, {'W', 2000}, {'X', 3000}, {'Y', 4000},
                                  {'V', 5000},   {'O', 6000}, {'U', 700}};
  int category = 5;
  int power_limit = 123;   // 0.1 kW
  int energy_limit = 456;  // kWh
  char dst = 'Y';
  std::string opened = "1080000010125";
  std::string powered_on = "2090000020125";
  std::string powered_off = "3100000030125";
  char output_mode = 'T';
  char penalty = 'F';
  char single_tariff = 'O';
  std::string indication = "YNYNYNYN";
  int indication_time = 5;
  // Tariff starts by letter (B, F) and day type 0..7: hh mm.
  std::map<char, std::array<std::string, 8>> starts;
  // Peak zones 1..3: hh, length, kind letter.
  std::array<std::string, 3> peaks{"07090L", "18120B", "21030L"};
  // Month readings by tariff letter (B F L P) and month 1..12, Wh.
  uint64_t MonthValue(char tariff, int month) const;
  std::array<std::string, 16> holidays{};  // dd MM; empty: "0000"
  int baud = 2400;  // set by the group request "S"
  Fault fault = Fault::kNone;
  // A command (its text, e.g. "A013") answered 'N' instead of 'Y'.
  std::string refuse;

  // Every request heard with a right sum (the whole frame text without CR)
  // and the group requests' commands in order.
  std::vector<std::string> requests;
  std::vector<std::string> group_commands;

  Psch3taMeter();
  // Takes the bytes of `pending` up to each CR; returns the answers of the
  // whole requests among them and leaves the rest in `pending`.
  std::vector<uint8_t> Take(std::string& pending);

 private:
  std::string Handle(const std::string& frame);
  std::string Addressed(const std::string& command);
  void Group(const std::string& command);
  std::string Reply(char echo, const std::string& data) const;
};

}  // namespace sim
