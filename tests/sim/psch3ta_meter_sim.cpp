/*
 * Plays an electricity meter on a text line protocol, without doing any input or output itself.
 * The caller collects received bytes and hands them to Take, which cuts them at each CR and passes
 * the frames to Handle. Handle checks the sum, address and password, then sends "#" requests to
 * Addressed and "@" requests to Group. Both read and change the meter's public fields directly;
 * Addressed returns the data that Reply wraps into an answer, and an empty string all along this
 * path means no answer.
 */
#include "sim/psch3ta_meter_sim.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

// Adds the character codes and keeps the low eight bits: "#01270358S" sums to 528 = 0x210, giving
// "10". Lower case serves the wrong-checksum fault.
std::string SumDigits(const std::string& text, bool lower) {
  unsigned sum = 0;
  for (const unsigned char c : text) sum += c;
  char digits[3];
  std::snprintf(digits, sizeof digits, lower ? "%02x" : "%02X", sum & 0xFF);
  return digits;
}

// Pads with zeros on the left but does not cut: 12 at width 3 gives "012", while a longer value
// keeps all its digits.
std::string Digits(long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*ld", width, value);
  return text;
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Returns -1 when the range runs past the end or holds anything but digits. An empty range counts
// as no digits, so atoi gets digits only.
int Number(const std::string& text, size_t at, size_t n) {
  if (at + n > text.size() || !AllDigits(text.substr(at, n))) return -1;
  return std::atoi(text.substr(at, n).c_str());
}

// Eight digits of Wh, with a ninth digit (power of ten) when they do not
// hold the value.
std::string EnergyDigits(uint64_t wh) {
  // The digits dropped are lost without rounding: 123456789012 is divided four times and sent as
  // "12345678" and "4". A value that fits has no ninth digit: 123456 gives "00123456".
  int power = 0;
  while (wh > 99999999ULL) {
    wh /= 10;
    ++power;
  }
  return Digits(static_cast<long>(wh), 8) + (power > 0 ? std::to_string(power) : std::string());
}

}  // namespace

Psch3taMeter::Psch3taMeter() {
  // All eight day types start alike. Filling B and F here also creates the two entries that
  // Addressed and Group index.
  starts['B'].fill("0700");
  starts['F'].fill("2300");
  holidays[0] = "0101";
  holidays[1] = "0701";
  holidays[2] = "0803";
}

// An invented reading that differs by tariff and month, so a mix-up shows: 'B' (code 66) in month
// 3 gives 3066.
uint64_t Psch3taMeter::MonthValue(char tariff, int month) const {
  return static_cast<uint64_t>(month) * 1000 + static_cast<uint64_t>(tariff);
}

std::vector<uint8_t> Psch3taMeter::Take(std::string& pending) {
  std::vector<uint8_t> out;
  for (size_t cr = pending.find('\r'); cr != std::string::npos; cr = pending.find('\r')) {
    const std::string frame = pending.substr(0, cr);
    // Erased before the frame is handled; bytes after the last CR stay in `pending` until the rest
    // arrives.
    pending.erase(0, cr + 1);
    const std::string answer = Handle(frame);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

// The sum covers everything from "~" to the end of the data. With the default fields, "S" is
// answered "~012S001234567890D1" and CR.
std::string Psch3taMeter::Reply(char echo, const std::string& data) const {
  // The remainder keeps the wrong address at three digits: 999 becomes 000.
  const int from = fault == Fault::kWrongAddress ? (address + 1) % 1000 : address;
  // Flipping bit 0x20 changes a letter's case, 'S' to 's'. The sum is taken afterwards and so fits
  // the changed text.
  std::string text = "~" + Digits(from, 3) + (fault == Fault::kGarbled ? static_cast<char>(echo ^ 0x20) : echo) + data;
  text += SumDigits(text, fault == Fault::kWrongChecksum);
  if (fault != Fault::kShort) text += '\r';
  return text;
}

std::string Psch3taMeter::Handle(const std::string& frame) {
  // Skip line noise before the frame's start.
  const size_t start = frame.find_first_of("#@");
  if (start == std::string::npos) return std::string();
  const std::string f = frame.substr(start);
  if (f.size() < 3) return std::string();
  const std::string body = f.substr(0, f.size() - 2);
  if (SumDigits(body, false) != f.substr(f.size() - 2)) return std::string();
  // Recorded before address and password are checked, so requests meant for another meter are kept
  // as well.
  requests.push_back(f);
  if (f[0] == '@') {
    if (body.size() < 6 || body.substr(1, 5) != password) return std::string();
    Group(body.substr(6));
    return std::string();
  }
  // One mark, three address digits and five password characters make nine, so ten leaves a command
  // of at least one character; Addressed relies on that for command[0].
  if (body.size() < 10 || Number(body, 1, 3) != address || body.substr(4, 5) != password) return std::string();
  // A silent meter records the request but does not carry it out. Group requests were dealt with
  // above and still take effect.
  if (fault == Fault::kSilent) return std::string();
  const std::string command = body.substr(9);
  const std::string data = Addressed(command);
  if (data.empty()) return std::string();
  return Reply(command[0], data);
}

std::string Psch3taMeter::Addressed(const std::string& command) {
  // Each write stores its value only when this is "Y", so a refused command changes nothing. Reads
  // pay no heed to it.
  const std::string yes = command == refuse ? "N" : "Y";
  const char c = command[0];
  if (command == "D") return clock;
  if (command == "S") return id;
  if (command == "R") return version;
  if (command.size() == 1 && totals.count(c)) return EnergyDigits(totals[c]);
  if (command == "C") return Digits(category, 2);
  if (command == "L") return Digits(power_limit, 3);
  if (command == "I") return Digits(energy_limit, 4);
  if (command == "Z") return std::string(1, dst);
  if (command == "\\T") return opened;
  if (command == "\\P") return powered_on;
  if (command == "\\F") return powered_off;
  // Reads ending in 'S' are matched before the writes of the same letter below, so "GS" returns
  // the output mode and does not set it.
  if (command == "GS") return std::string(1, output_mode);
  if (command == "_S") return std::string(1, penalty);
  if (command == "<S") return std::string(1, single_tariff);
  if (command == "^S") return indication + Digits(indication_time, 2);
  if ((c == 'B' || c == 'F') && command.size() == 2) {
    const int day = Number(command, 1, 1);
    if (day < 0 || day > 7) return std::string();
    return starts[c][static_cast<size_t>(day)];
  }
  if (c == '>' && command.size() == 2) {
    const int zone = Number(command, 1, 1);
    if (zone < 1 || zone > 3) return std::string();
    return peaks[static_cast<size_t>(zone - 1)];
  }
  if (c == '[' && command.size() == 4) {
    // "[B03" asks for tariff B in month 3 and gets "00003066".
    const int month = Number(command, 2, 2);
    if (month < 1 || month > 12) return std::string();
    return EnergyDigits(MonthValue(command[1], month));
  }
  if (command.rfind("]R", 0) == 0 && command.size() == 4) {
    const int n = Number(command, 2, 2);
    if (n < 1 || n > 16) return std::string();
    const std::string& h = holidays[static_cast<size_t>(n - 1)];
    return h.empty() ? "0000" : h;
  }
  if (command.rfind("]W", 0) == 0 && command.size() == 8) {
    const int n = Number(command, 2, 2);
    // A bad number or date is answered "N", where a read with a bad number gets no answer.
    if (n < 1 || n > 16 || Number(command, 4, 4) < 0) return "N";
    if (yes == "Y") holidays[static_cast<size_t>(n - 1)] = command.substr(4, 4);
    return yes;
  }
  // The digits are checked first because Number would otherwise give -1 as the address. Reply runs
  // after the change, so "A013" is answered from address 013.
  if (c == 'A' && command.size() == 4 && AllDigits(command.substr(1))) {
    if (yes == "Y") address = Number(command, 1, 3);
    return yes;
  }
  if (c == 'P' && command.size() == 6) {
    if (yes == "Y") password = command.substr(1);
    return yes;
  }
  if (c == 'K' && command.size() == 3) {
    if (yes == "Y") category = Number(command, 1, 2);
    return yes;
  }
  if (c == 'J' && command.size() == 7) {
    // The two characters after 'J' are not looked at: "J000456" sets 456.
    if (yes == "Y") energy_limit = Number(command, 3, 4);
    return yes;
  }
  if (command.rfind("^W", 0) == 0 && command.size() == 10) {
    if (yes == "Y") indication = command.substr(2);
    return yes;
  }
  if (command.rfind("^T", 0) == 0 && command.size() == 4) {
    if (yes == "Y") indication_time = Number(command, 2, 2);
    return yes;
  }
  if (c == 'G' && command.size() == 2) {
    if (yes == "Y") output_mode = command[1];
    return yes;
  }
  if ((c == '_' || c == '<') && command.size() == 2 && (command[1] == 'O' || command[1] == 'F')) {
    if (yes == "Y") (c == '_' ? penalty : single_tariff) = command[1];
    return yes;
  }
  // An unknown command, or a known one of the wrong length, gets no answer.
  return std::string();
}

void Psch3taMeter::Group(const std::string& command) {
  // Recorded before any check, so unknown and empty commands are listed too.
  group_commands.push_back(command);
  if (command.empty()) return;
  const char c = command[0];
  if (c == 'L' && command.size() == 6) {
    // Limits, tariff starts and peak zones are taken only when the command names this meter's
    // category.
    if (Number(command, 1, 2) == category) power_limit = Number(command, 3, 3);
  } else if (c == 'Z' && command.size() == 2) {
    dst = command[1];
  } else if (c == 'C' && command.size() == 7 && AllDigits(command.substr(1))) {
    // The clock holds the weekday at 0, the time at 1 to 6 and the date from 7. "C101500" turns
    // "3123045151225" into "3101500151225"; 'D' replaces the other two parts and keeps the time.
    clock = clock.substr(0, 1) + command.substr(1) + clock.substr(7);
  } else if (c == 'D' && command.size() == 8 && AllDigits(command.substr(1))) {
    clock = command.substr(1, 1) + clock.substr(1, 6) + command.substr(2);
  } else if (c == 'S' && command.size() == 6) {
    baud = Number(command, 1, 5);
  } else if ((c == 'B' || c == 'F') && command.size() == 10) {
    const int day = Number(command, 3, 1);
    // "B053063000" sets the start for category 5, day type 3 to "0630"; the last two characters
    // are not used.
    if (Number(command, 1, 2) == category && day >= 0 && day <= 7)
      starts[c][static_cast<size_t>(day)] = command.substr(4, 4);
  } else if (c == 'A' && command.size() == 15) {
    const int zone = Number(command, 4, 1);
    // Positions 3, 7, 8, 13 and 14 are skipped: "A05010700090L00" stores "07" and "090L" as
    // "07090L" for zone 1.
    if (Number(command, 1, 2) == category && zone >= 1 && zone <= 3)
      peaks[static_cast<size_t>(zone - 1)] = command.substr(5, 2) + command.substr(9, 4);
  }
}

}  // namespace sim
