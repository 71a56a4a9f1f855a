/*
 * Plays the sensing element's end of the serial line from plain fields that a test may set
 * beforehand. Take cuts the buffered input into commands at each CR, logs them, and joins the
 * answers in command order. An "F" goes through StatusRecord, which builds the record afresh from
 * the current fields; a fault then alters that copy, so the fields stay as they were.
 */
#include "sim/mipex_sim.h"

#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// Zero-pads to width, so 2000 in width 5 becomes "02000". Width is only a minimum: a longer value
// runs on past its field.
void PlaceDigits(std::vector<uint8_t>& r, size_t at, long value, size_t width) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*ld", static_cast<int>(width), value);
  for (size_t k = 0; text[k] && at + k < r.size(); ++k) r[at + k] = static_cast<uint8_t>(text[k]);
}

std::vector<uint8_t> MipexTextLine(const std::string& text) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.push_back('\r');
  return out;
}

}  // namespace

std::vector<uint8_t> MipexElement::StatusRecord() const {
  std::vector<uint8_t> r(72, ' ');
  r[0] = 'F';
  PlaceDigits(r, 1, temperature_code, 5);
  PlaceDigits(r, 7, ratio, 5);
  PlaceDigits(r, 13, work_signal, 5);
  PlaceDigits(r, 19, reference_signal, 5);
  PlaceDigits(r, 25, st, 5);
  PlaceDigits(r, 31, stz0, 5);
  PlaceDigits(r, 38, stz, 4);
  PlaceDigits(r, 43, factory, 4);
  PlaceDigits(r, 49, user, 4);
  PlaceDigits(r, 56, status, 2);
  PlaceDigits(r, 61, serial, 8);
  uint8_t x = 0;
  for (size_t k = 1; k < 70; ++k) x ^= r[k];
  r[70] = x;
  r[71] = '\r';
  return r;
}

std::vector<uint8_t> MipexElement::Take(std::string& pending) {
  std::vector<uint8_t> out;
  for (size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
    const std::string command = pending.substr(0, cr);
    pending.erase(0, cr + 1);
    commands.push_back(command);
    const bool spoil = fault != Fault::kNone && fault_count != 0;
    // Each command uses up one count, even one whose answer this fault leaves unchanged. A
    // negative count never runs down.
    if (spoil && fault_count > 0) --fault_count;
    if (spoil && fault == Fault::kSilent) continue;
    std::vector<uint8_t> answer;
    if (command == "F") {
      answer = StatusRecord();
      if (spoil && fault == Fault::kWrongChecksum) ++answer[70];
      if (spoil && fault == Fault::kShort) answer.pop_back();
      // Changes the temperature's second digit: "02000" becomes "03000" while the checksum still
      // fits the old digits.
      if (spoil && fault == Fault::kGarbled) answer[2] = answer[2] == '9' ? '0' : answer[2] + 1;
    } else if (command == "ZERO2" || command.rfind("CALB ", 0) == 0) {
      answer = MipexTextLine("OK");
    } else if (command == "AZERO ON" || command == "AZERO OFF") {
      auto_zero = command == "AZERO ON";
      answer = MipexTextLine("OK");
    } else if (command == "AZERO?") {
      answer = MipexTextLine(auto_zero ? "AZERO ON" : "AZERO OFF");
    } else if (command == "SREV?") {
      answer = MipexTextLine("SREV 3.12");
    } else if (command == "SRAL?") {
      answer = MipexTextLine("SRAL " + std::to_string(serial));
    } else if (command == "RT?") {
      answer = MipexTextLine("RT MIPEX-02-1-II-1.1A");
    } else if (command == "ID?") {
      answer = MipexTextLine("ID MIPEX");
    } else {
      answer = MipexTextLine("ERR");
    }
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
