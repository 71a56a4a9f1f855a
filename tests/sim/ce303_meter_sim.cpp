/*
 * Plays a text-protocol meter whose bytes carry even parity in bit 7. Take cuts complete messages
 * from the buffer, clears the parity and passes each to Handle, which walks the dialogue from
 * sign-on through option select to commands and returns plain text. Send then adds the BCC, the
 * fault and the parity. The dialogue state lives in signed_on and programming, so a command is
 * answered only after both earlier steps.
 */
#include "sim/ce303_meter_sim.h"

namespace sim {

namespace {

// Sets bit 7 when the lower seven hold an odd number of ones: '1' (0x31, three ones) becomes 0xB1,
// '3' (0x33, four) stays 0x33.
uint8_t Ce303SimParity(uint8_t c) {
  int ones = 0;
  for (int bit = 0; bit < 7; ++bit) ones += (c >> bit) & 1;
  return static_cast<uint8_t>((c & 0x7F) | (ones & 1 ? 0x80 : 0));
}

}  // namespace

Ce303Meter::Ce303Meter() {
  const auto six = [](const char* total) {
    return std::string("(") + total + ")(1.1)(2.2)(3.3)(4.4)(0.0)";
  };
  values = {{"IDPAS", "(2)"},
            {"V_BAT", "(3.61)"},
            {"SNUMB", "(0123)"},
            {"MODEL", "(CE303 S31 543-JAVZ)"},
            {"VOLTA", "(229.87)(230.01)(228.50)"},
            {"CURRE", "(1.234)(0.998)(1.010)"},
            {"POWPP", "(0.283)(0.229)(0.230)"},
            {"POWPQ", "(0.010)(0.011)(0.012)"},
            {"CORUU", "(120.0)(119.9)(120.1)"},
            {"COS_f", "(0.98)(0.99)(0.97)(0.98)"},
            {"FREQU", "(49.99)"},
            {"ET0PE", six("12345.67")},
            {"ET0PI", six("0.00")},
            {"ET0QE", six("234.5")},
            {"ET0QI", six("0.0")},
            {"TIME_", "(12:34:56)"},
            {"DATE_", "(05.15.03.24)"},
            {"FCCUR", "(1)"},
            {"FCVOL", "(1)"},
            {"TEMPR", "(0)"}};
}

// The opening SOH or STX is left out but ETX is counted: SOH "B0" ETX gives 0x42 + 0x30 + 0x03 =
// 0x75. Text without either gives 0.
uint8_t Ce303Meter::Bcc(const std::string& text) {
  const size_t first = text.find_first_of("\x01\x02");
  if (first == std::string::npos) return 0;
  unsigned sum = 0;
  for (size_t i = first + 1; i < text.size(); ++i) sum += static_cast<uint8_t>(text[i]);
  return static_cast<uint8_t>(sum & 0x7F);
}

std::vector<uint8_t> Ce303Meter::Take(std::string& pending) {
  std::vector<uint8_t> out;
  for (;;) {
    // A message ends on LF (sign-on, option select) or on the character
    // after ETX (commands with their BCC).
    size_t end = std::string::npos;
    for (size_t i = 0; i < pending.size(); ++i) {
      const uint8_t c = static_cast<uint8_t>(pending[i]) & 0x7F;
      if (c == 0x0A) {
        end = i + 1;
        break;
      }
      if (c == 0x03) {
        // With ETX as the last byte so far, the message waits for its BCC. Stopping at ETX also
        // keeps a BCC equal to LF from being taken for a line end.
        if (i + 1 < pending.size()) end = i + 2;
        break;
      }
    }
    if (end == std::string::npos) return out;
    std::string message;
    last_raw.assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(end));
    for (size_t i = 0; i < end; ++i) message += static_cast<char>(pending[i] & 0x7F);
    pending.erase(0, end);
    heard.push_back(message);
    const std::vector<uint8_t> answer = [&] {
      const std::string text = Handle(message);
      // No answer means no call to Send, so a message the meter ignores does not use up
      // fault_count.
      if (text.empty()) return std::vector<uint8_t>{};
      const bool has_bcc = text.back() == '\x03';
      return Send(text, has_bcc);
    }();
    out.insert(out.end(), answer.begin(), answer.end());
  }
}

std::string Ce303Meter::Handle(const std::string& message) {
  if (message.rfind("/?", 0) == 0) {
    const size_t bang = message.find('!');
    if (bang == std::string::npos) return {};
    const std::string asked = message.substr(2, bang - 2);
    if (!asked.empty() && asked != address) return {};
    // A sign-on is accepted at any point and starts the dialogue afresh, so the option select and
    // password must be repeated.
    signed_on = true;
    programming = false;
    password_ok = false;
    return "/" + maker + "5" + identification + "\r\n";
  }
  if (!signed_on) return {};
  if (message[0] == '\x06') {
    if (ignore_option_select) return {};
    programming = true;
    return std::string("\x01P0\x02(") + serial + ")\x03";
  }
  if (!programming || message.size() < 4 || message[0] != '\x01') return {};
  if (Bcc(message.substr(0, message.size() - 1)) != static_cast<uint8_t>(message.back())) return {};
  const std::string command = message.substr(1, 2);
  // Drops SOH, the two command letters and STX in front, ETX and BCC behind: 13 characters with
  // "SNUMB()" inside leave those 7.
  const std::string data = message.substr(4, message.size() - 6);
  if (command == "B0") {
    signed_on = programming = false;
    return {};
  }
  if (command == "P1") {
    password_ok = data == "(" + password + ")";
    return password_ok ? "\x06" : "\x15";
  }
  if (command == "W1") {
    writes.push_back(data);
    const size_t open = data.find('(');
    // A written IDPAS changes the address the next sign-on must name: "IDPAS(7)" makes it "7".
    // Writes are only recorded otherwise, and `values` stays as it was.
    if (open != std::string::npos && data.compare(0, open, "IDPAS") == 0)
      address = data.substr(open + 1, data.find(')') - open - 1);
    return "\x06";
  }
  if (command == "R1") {
    const size_t open = data.find('(');
    const std::string name = data.substr(0, open);
    const auto it = values.find(name);
    return std::string("\x02") + name + (it == values.end() ? "(ERR12)" : it->second) + "\x03";
  }
  return {};
}

// The order matters: the BCC is made before the text is cut or garbled, so it no longer fits a
// garbled command answer, and parity comes last, so only the parity fault breaks it.
std::vector<uint8_t> Ce303Meter::Send(std::string answer, bool has_bcc) {
  const bool spoil = fault != Fault::kNone && fault_count != 0;
  if (spoil && fault_count > 0) --fault_count;
  if (spoil && fault == Fault::kSilent) return {};
  if (has_bcc) {
    uint8_t bcc = Bcc(answer);
    if (spoil && fault == Fault::kWrongChecksum) bcc = static_cast<uint8_t>((bcc + 1) & 0x7F);
    answer += static_cast<char>(bcc);
  }
  // A command answer loses its ETX and BCC; a lone ACK or NAK becomes no answer at all.
  if (spoil && fault == Fault::kShort) answer.resize(answer.size() > 2 ? answer.size() - 2 : 0);
  if (spoil && fault == Fault::kGarbled && !answer.empty()) answer[0] = 'x';
  std::vector<uint8_t> raw;
  for (const char c : answer) raw.push_back(Ce303SimParity(static_cast<uint8_t>(c)));
  if (spoil && fault == Fault::kWrongParity && !raw.empty()) raw.back() ^= 0x80;
  return raw;
}

}  // namespace sim
