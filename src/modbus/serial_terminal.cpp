/*
 * Drives a serial terminal over a connection's port: typed text becomes bytes and is sent, and
 * received bytes are gathered into lines for the callbacks and the log. Changing speed or parity
 * only marks the line as not set up, and the next send opens the port again. Reception depends on
 * a regular poll: bytes pile up in one buffer, and a tick that finds nothing new closes the line.
 * Sending empties that same buffer. The settings and the history are kept in an ini file, and a
 * separate reader restores the choices for an outside terminal.
 */
#include "modbus/serial_terminal.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

#include "devkit/port_texts.h"
#include "foundation/fast_ini_file.h"
#include "foundation/stored_choice.h"
#include "foundation/text_hex.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "platform/codepage.h"
#include "services/current_connection.h"

namespace modbus {

// The index is what the settings store, and it also selects the port code in kSpeedCodes, so the
// two tables must keep the same order. The codes are not consecutive: 38400 is 8, but 57600 is 10.
const int32_t SerialTerminal::kSpeeds[10] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// The menu order differs from the port's codes: EVEN is item 1 here but code 2 in kParityCodes.
const char* const SerialTerminal::kParityNames[4] = {"NONE", "EVEN", "ODD", "MARK"};

namespace {

// Speed codes of the port for the menu's indices.
const int32_t kSpeedCodes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11};
// Port parity codes (0 none, 1 odd, 2 even, 3 mark) of the menu's items.
const int32_t kParityCodes[4] = {0, 2, 1, 3};

}  // namespace

// The port is not opened here; the first Send does that.
SerialTerminal::SerialTerminal(int32_t port, const std::string& log_path) : port_number(port), log(log_path) {
  log.show_characters = 1;
}

TZVDConnection* SerialTerminal::link() const { return connection ? connection : CurrentConnection; }

void SerialTerminal::Status(int32_t panel, const std::string& text) {
  if (on_status) on_status(panel, text);
}

void SerialTerminal::Report(const std::string& text) {
  Status(2, text);
  log.write_text(text);
}

// The index is not checked here; SetupLine replaces one outside the table.
void SerialTerminal::SetSpeed(int32_t index) {
  speed_index = index;
  configured = false;
}

void SerialTerminal::SetParity(int32_t index) {
  parity_index = index;
  configured = false;
}

// Both indexes are brought into range before they reach the tables. A bad speed is corrected in
// the member itself, a bad parity only for this call. `configured` is set only on success, so
// after a failed first set-up the next Send tries again.
bool SerialTerminal::SetupLine() {
  if (speed_index < 0 || speed_index > 9) speed_index = kDefaultSpeed;
  const int32_t parity = parity_index >= 1 && parity_index <= 3 ? parity_index : 0;
  log.write_text("Установка посл.интерфейса: скорость=" + std::to_string(kSpeeds[speed_index]) +
                 " Четность: " + kParityNames[parity]);
  TZVDConnection* c = link();
  if (c && c->AdapterOpen(port_number, kSpeedCodes[speed_index], 0, kParityCodes[parity], 0)) {
    configured = true;
    Status(1, c->AdapterDescribe(100));
    return true;
  }
  // Without a connection the message has an empty reason and code 0.
  const std::string text = devkit::NamingPort("Ошибка подключения: " + (c ? c->GetLastErrorText() : std::string()) +
                                                  " [" + std::to_string(c ? c->GetLastError() : 0) + "]",
                                              c);
  Report(text);
  if (on_setup_error) on_setup_error(text);
  return false;
}

// The limits apply before the line ends are added, so up to 256 bytes can go out in hexadecimal
// mode (254 + 2) and 255 in text mode (253 + 2).
std::optional<std::vector<uint8_t>> SerialTerminal::BytesToSend(const std::string& text) const {
  std::vector<uint8_t> bytes;
  if (hex_mode) {
    std::optional<std::vector<uint8_t>> typed = HexTextToBytes(text, kMaxHexBytes);
    if (!typed) return std::nullopt;
    bytes = std::move(*typed);
  } else {
    // Converted before the length is checked, so the limit counts characters as sent: 253 Cyrillic
    // letters fit, although they take 506 bytes in UTF-8.
    const std::string line = cp::Utf8ToCp1251(text);
    if (line.size() > kMaxTextBytes) return std::nullopt;
    bytes.assign(line.begin(), line.end());
  }
  if (add_cr) bytes.push_back(13);
  if (add_lf) bytes.push_back(10);
  return bytes;
}

// Runs the same conversion as Send, so the check and the sending cannot disagree about a text.
std::string SerialTerminal::SendRefusal(const std::string& text) const {
  if (BytesToSend(text)) return std::string();
  return hex_mode ? "HEX данные: " + foundation::ListLimitMessage(kMaxHexBytes, "байтов")
                  : "Текст: " + foundation::ListLimitMessage(kMaxTextBytes, "символов");
}

// Local time; the microseconds are cut to milliseconds, so 45678 prints as 045.
std::string SerialTerminal::Stamp() const {
  if (!time_stamps) return std::string();
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(now.tv_usec / 1000));
  return text;
}

// The text enters the history before the line is set up, so it can be recalled even when the port
// fails to open or the write fails.
void SerialTerminal::Send(const std::string& text) {
  const std::string refusal = SendRefusal(text);
  if (!refusal.empty()) {
    if (on_refused) on_refused(refusal);
    return;
  }
  // Only the history gets the trimmed text; the bytes sent keep their outer spaces.
  const size_t first = text.find_first_not_of(' ');
  const std::string trimmed =
      first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
  // A line already in the history keeps its place and is not moved to the front.
  if (!trimmed.empty() && std::find(history.begin(), history.end(), trimmed) == history.end()) {
    history.insert(history.begin(), trimmed);
    while (history.size() > kMaxHistory) history.pop_back();
  }
  // SetupLine has already reported the failure.
  if (!configured && !SetupLine()) return;
  const std::vector<uint8_t> bytes = BytesToSend(text).value_or(std::vector<uint8_t>());
  // Collected bytes not yet shown are dropped, so they do not run into the reply to this request.
  fill_ = 0;
  TZVDConnection* c = link();
  if (c && c->AdapterWrite(bytes.data(), static_cast<int32_t>(bytes.size()))) {
    log.write_out_bytes(bytes.data(), bytes.size());
    // The list shows the text as typed; the log gets the real bytes, line ends included.
    if (on_line) on_line(Stamp() + " > " + text);
  } else {
    Report(devkit::NamingPort("Не удалось послать запрос...", c));
  }
}

// Bytes taken on one tick wait for the next: 6 bytes, then 4, then an empty tick give one line of
// 10.
void SerialTerminal::Poll() {
  TZVDConnection* c = link();
  int32_t waiting = 0;
  if (!c || !c->AdapterGetInQueue(&waiting)) {
    Report("Ошибка RawReceiveCount...");
    return;
  }
  if (waiting <= 0) {
    ShowBuffered();
    return;
  }
  // Takes no more than the buffer has room for; the rest stays in the port. Of 1500 waiting bytes,
  // an empty buffer takes 1024 now and 476 on the next tick.
  const auto count = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(waiting), kBufferSize - fill_));
  if (!c->AdapterRead(buffer_ + fill_, count)) {
    Report("Не удается выбрать байты из буфера...");
    return;
  }
  fill_ += static_cast<size_t>(count);
  // A full buffer is shown at once, so the next tick always has room to read into.
  if (fill_ == kBufferSize) ShowBuffered();
}

void SerialTerminal::ShowBuffered() {
  if (fill_ == 0) return;
  std::string line = Stamp() + " < ";
  if (text_view) {
    // The text view ends at the first zero byte, while the count and the log below still cover
    // everything received.
    const auto* end = std::find(buffer_, buffer_ + fill_, 0);
    line += cp::Cp1251ToUtf8(std::string(reinterpret_cast<const char*>(buffer_), static_cast<size_t>(end - buffer_)));
  } else {
    for (size_t k = 0; k < fill_; ++k) {
      line += NibbleToHexChar(buffer_[k] >> 4);
      line += NibbleToHexChar(buffer_[k]);
      line += ' ';
    }
  }
  if (on_line) on_line(line);
  Status(3, "Получено: " + std::to_string(fill_));
  log.write_in_bytes(buffer_, fill_);
  fill_ = 0;
}

// The log switch is only handed back through `log_on`, which must not be null; applying it is left
// to the caller.
void SerialTerminal::LoadSettings(const TFastIniFile& ini, const std::string& section, bool* log_on,
                                  foundation::SavedFileCheck* check) {
  *log_on = ini.ReadBool(section, "Log", false);
  speed_index = static_cast<int32_t>(foundation::ReadStoredNumber(ini, section, "Baud", kDefaultSpeed, 0, 9, check));
  parity_index = static_cast<int32_t>(foundation::ReadStoredNumber(ini, section, "Parity", 0, 0, 3, check));
  history.clear();
  // The numbered entries end at the first empty one. Entries beyond the 19 allowed are read but
  // not kept.
  for (int k = 0;; ++k) {
    std::string line = ini.ReadString("SerTermLast", std::to_string(k), "");
    if (line.empty()) break;
    if (history.size() < kMaxHistory) history.push_back(std::move(line));
  }
  hex_mode = ini.ReadInteger(section, "Type", 0) == 1;
  add_cr = ini.ReadBool(section, "CR", false);
  add_lf = ini.ReadBool(section, "LF", false);
  text_view = ini.ReadBool(section, "Text", false);
  time_stamps = ini.ReadBool(section, "Time", false);
}

// Speed and parity are saved as menu indexes, so 9600 is stored as 5.
void SerialTerminal::SaveSettings(TFastIniFile& ini, const std::string& section, bool log_on) const {
  for (size_t k = 0; k < history.size(); ++k) ini.WriteString("SerTermLast", std::to_string(k), history[k]);
  // The empty entry ends the list for LoadSettings. With 3 lines, key "3" is cleared, and older
  // entries from "4" on are not reached.
  ini.WriteString("SerTermLast", std::to_string(history.size()), "");
  ini.WriteInteger(section, "Type", hex_mode ? 1 : 0);
  ini.WriteBool(section, "CR", add_cr);
  ini.WriteBool(section, "LF", add_lf);
  ini.WriteBool(section, "Text", text_view);
  ini.WriteBool(section, "Time", time_stamps);
  ini.WriteBool(section, "Log", log_on);
  ini.WriteInteger(section, "Baud", speed_index);
  ini.WriteInteger(section, "Parity", parity_index);
}

// `remembered` must have six elements; slot 0 belongs to "PARAM1".
TerminalLaunchChoice ReadTerminalLaunchChoice(const std::string remembered[6], const std::string& section,
                                              foundation::SavedFileCheck* check) {
  TerminalLaunchChoice choice;
  // Each remembered number: none stored keeps the default.
  const auto index = [&](int slot, int fallback, int64_t most) {
    const std::string key = "PARAM" + std::to_string(slot + 1);
    const std::string& text = remembered[slot];
    // The result is dereferenced untested, which relies on the default given as fallback; the
    // speed below passes no fallback and tests the result instead.
    return static_cast<int>(
        *foundation::StoredChoiceOf(!text.empty(), text, section, key, fallback, fallback, 0, most, check).value);
  };
  // The default of -1 lies outside the accepted range, so a stored row cannot be mistaken for "no
  // row". The upper limit keeps the cast to int exact.
  choice.row = index(0, choice.row, INT32_MAX);
  if (foundation::StoredChoiceOf(!remembered[1].empty(), remembered[1], section, "PARAM2", std::nullopt, std::nullopt,
                                 kLeastTerminalSpeed, kMostTerminalSpeed, check)
          .value)
    choice.speed = remembered[1];
  // The last argument is the highest index of the box, not its size: 3 allows four data bits
  // choices, 0 to 3.
  choice.bits = index(2, choice.bits, 3);
  choice.parity = index(3, choice.parity, 4);
  choice.stop_bits = index(4, choice.stop_bits, 2);
  choice.flow = index(5, choice.flow, 3);
  return choice;
}

}  // namespace modbus
