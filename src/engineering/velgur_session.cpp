/*
 * Builds request frames for a heat regulator, sends them over a serial pass-through port and turns
 * the checked answers into display texts. An action first obtains the port through OpenPort;
 * Exchange then sends one frame, pauses, polls the input queue and leaves the received bytes in
 * `answer`. Each exchange overwrites `answer`, so ReadParameters decodes it before sending the
 * next request. The searches use the same Exchange and look only at whether it succeeded. Exchange
 * takes its target from the shared `address` field and does not open the port itself. Results
 * leave through callbacks, which may be unset and are tested before each call.
 */
#include "engineering/velgur_session.h"

#include <algorithm>
#include <cstdio>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "platform/ticks.h"
#include "platform/wait_pump.h"
#include "services/current_connection.h"

namespace engineering {

namespace {

constexpr uint8_t kVelgurStart = 0x01;
constexpr uint8_t kVelgurPresence = 0x00;
constexpr uint8_t kVelgurStatus = 0x24;
constexpr uint8_t kVelgurParameter = 0x22;
// With the 2 ms sleep after each unsuccessful poll, this allows about 200 ms for the answer on top
// of the fixed pause.
constexpr int kVelgurPolls = 100;

// The index is the row number that ReadParameters and kVelgurParameters write to, so a reordering
// here has to be repeated in both.
constexpr const char* kVelgurNames[kVelgurRows] = {
    "Режим",         "Напор в контуре", "Авария системы", "Насос 1", "Насос 2",     "Датчик Т под.", "Датчик Т обр.",
    "Датчик Т н.в.", "Т под.",          "Т под.зад.",     "Т под.смещ.", "Т обр.", "Т обр.макс.", "Т н.в.рез."};

struct VelgurParameterRow {
  uint8_t parameter;
  int row;
  const char* label;
};
// The six entries are requested in this order, which is not the row order: parameter 4, for
// example, fills row 9 after parameter 1 has filled row 11.
constexpr VelgurParameterRow kVelgurParameters[6] = {
    {0, 8, "Т под.="},        {1, 11, "Т обр. "},       {4, 9, "Т под.зад. "},
    {5, 12, "Т обр. макс. "}, {8, 13, "Т нв.рез."},      {13, 10, "Т под.смещ. "}};

// The label, the temperature with one decimal (an exact half rounded away
// from zero) in at least three characters, and a blank.
std::string VelgurPrintf(const char* label, double value) {
  std::string number = foundation::FormatFixedPoint(value, 1);
  if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
  return label + number + " ";
}

}  // namespace

// For the body A0 24 the sum runs 0x55 + 0xA0 = 245, then 245 + 0x24 = 281, which folds to 26
// (0x1A).
uint8_t VelgurChecksum1(std::span<const uint8_t> bytes) {
  unsigned s = 0x55;
  for (uint8_t b : bytes) {
    s += b;
    // One subtraction is enough: the sum is at most 255 before the addition and 510 after it. A
    // sum of exactly 255 stays 255 and is not folded to 0.
    if (s > 255) s -= 255;
  }
  return static_cast<uint8_t>(s);
}

// For the same body A0 24 the result is 0xAA ^ 0xA0 ^ 0x24 = 0x2E.
uint8_t VelgurChecksum2(std::span<const uint8_t> bytes) {
  uint8_t s = 0xAA;
  for (uint8_t b : bytes) s ^= b;
  return s;
}

// A status request to address 0 has no data and becomes 01 02 A0 24 1A 2E. The length byte counts
// the address byte, the command and the data, but not the checksums, so at most 253 data bytes
// fit.
std::vector<uint8_t> VelgurRequest(uint8_t address, uint8_t command, std::span<const uint8_t> data) {
  std::vector<uint8_t> f = {kVelgurStart, static_cast<uint8_t>(data.size() + 2),
                            static_cast<uint8_t>(0xA0 | (address & 0x1F)), command};
  f.insert(f.end(), data.begin(), data.end());
  // Both checksums cover the same bytes, from the address byte to the end of the data. They are
  // computed before either is appended, because push_back may reallocate the vector and leave this
  // span dangling.
  const std::span<const uint8_t> body(f.data() + 2, f.size() - 2);
  const uint8_t ks1 = VelgurChecksum1(body), ks2 = VelgurChecksum2(body);
  f.push_back(ks1);
  f.push_back(ks2);
  return f;
}

// The order of the tests decides which fault is reported: an answer with several faults gives the
// first one. An answer too short to hold a command byte counts as kWrongCommand, which Exchange
// relies on before it indexes the first three bytes.
VelgurAnswer CheckVelgurAnswer(std::span<const uint8_t> answer, uint8_t command) {
  wire::ByteReader r(answer);
  r.Skip(1);
  const uint8_t length = r.U8();
  const uint8_t echoed = r.U8();
  if (!r.ok() || echoed != command) return VelgurAnswer::kWrongCommand;
  // Once the size equals length + 4, the two checksum positions used below are the last two bytes
  // of the answer and cannot run past it.
  if (answer.size() != static_cast<size_t>(length) + 4) return VelgurAnswer::kLength;
  const std::span<const uint8_t> body = answer.subspan(2, length);
  if (VelgurChecksum1(body) != answer[2 + length]) return VelgurAnswer::kChecksum1;
  if (VelgurChecksum2(body) != answer[3 + length]) return VelgurAnswer::kChecksum2;
  return VelgurAnswer::kOk;
}

// Bit 21 is bit 5 of answer byte 5, and bit 62 is bit 6 of byte 10. A bit beyond the end of the
// answer reads as clear.
bool VelgurStatusBit(std::span<const uint8_t> answer, int bit) {
  const size_t at = 3 + static_cast<size_t>(bit / 8);
  return at < answer.size() && ((answer[at] >> (bit % 8)) & 1) != 0;
}

// Bytes 80 19 at positions 4 and 5 give 0x1980 = 6528. An answer of fewer than 6 bytes gives 0,
// which a caller cannot tell from a real zero.
uint16_t VelgurParameterValue(std::span<const uint8_t> answer) {
  if (answer.size() < 6) return 0;
  wire::ByteReader r(answer.subspan(4, 2));
  return r.U16Le();
}

std::string FormatByteBits(uint8_t byte) {
  char text[32];
  std::snprintf(text, sizeof text, "> %02x  ", byte);
  std::string out = text;
  for (int b = 7; b >= 0; --b) out.push_back((byte >> b) & 1 ? '1' : '0');
  return out;
}

const char* VelgurRowName(int row) { return row >= 0 && row < kVelgurRows ? kVelgurNames[row] : ""; }

// The result may still be null, so callers test it before use.
TZVDConnection* VelgurSession::link() const { return connection ? connection : CurrentConnection; }

// Detail lines appear only while `echo` is set, whereas ShowMessageLine writes to the test list
// regardless of it.
void VelgurSession::Echo(const std::string& text) {
  if (echo && on_test_line) on_test_line(text);
}

void VelgurSession::ShowMessageLine(const std::string& text) {
  if (on_panel) on_panel(1, text);
  if (on_test_line) on_test_line(text);
}

// `speed_item` indexes the table unchecked and must stay within 0..6; ChooseSpeed refuses other
// values.
void VelgurSession::ShowStatusLine() {
  char text[128];
  std::snprintf(text, sizeof text, "Чтение %2d   COM %s   Пауза %2d мс", reads, kVelgurSpeedTexts[speed_item],
                pause_ms);
  if (on_panel) on_panel(0, text);
  Echo(text);
}

// `opened_now` becomes true only when this call opened the port, which lets ReadParameters fetch
// the port description once per opening.
bool VelgurSession::OpenPort(bool* opened_now) {
  if (opened_now) *opened_now = false;
  TZVDConnection* c = link();
  if (link_layer::AdapterPortHeld(port_open, c)) return true;
  if (!c || !c->AdapterOpen(port, kVelgurSpeedIndexes[speed_item], 0, 0, 0)) {
    ShowMessageLine(devkit::NamingPort(std::string("Не удалось инициализировать последовательный порт: ") + (c ? c->GetLastErrorText() : std::string()), c));
    return false;
  }
  port_open = true;
  if (opened_now) *opened_now = true;
  return true;
}

// `answer` is cleared first, so a failure before reception leaves it empty, while a block that
// fails its checks stays there. Only a true result means that the bytes may be decoded.
bool VelgurSession::Exchange(uint8_t command, std::span<const uint8_t> data) {
  answer.clear();
  TZVDConnection* c = link();
  if (!c) return false;
  devkit::ByteExchange exchange(c);
  devkit::ExchangeOptions options;
  options.purge = true;
  options.settle_ms = 0;
  const std::vector<uint8_t> request = VelgurRequest(address, command, data);
  if (!exchange.Send(request, options)) {
    ShowMessageLine(exchange.NamingPort("Не удалось послать запрос..."));
    return false;
  }
  // A stopped pause ends the exchange without a message.
  if (!sys::PauseUnlessStopped(static_cast<uint32_t>(pause_ms))) return false;
  std::array<uint8_t, kVelgurMaxAnswer> buffer{};
  size_t count = 0;
  bool last_found = false;
  for (int poll = 0; poll < kVelgurPolls; ++poll) {
    // The window ended (platform/wait_pump.h): the answer is not awaited.
    if (sys::WaitsStopped()) return false;
    int32_t waiting = 0;
    if (!c->AdapterGetInQueue(&waiting)) {
      ShowMessageLine(exchange.NamingPort("Не удается определить количество принятых байт..."));
      // A port gone from the system (a pulled adapter) is not asked again:
      // the next action opens it afresh.
      if (c->AdapterPortLost()) return false;
      waiting = 0;
    }
    // This reflects the latest poll only. A partial batch followed by empty polls therefore ends
    // as "not found", so the pause has to be long enough for the whole answer to gather.
    last_found = waiting > 0;
    if (waiting > 0) {
      char text[48];
      std::snprintf(text, sizeof text, "Принято %02d байт", waiting);
      Echo(text);
      // A later batch replaces an earlier one; what the buffer cannot hold
      // is left out.
      count = std::min(static_cast<size_t>(waiting), buffer.size());
      if (!c->AdapterRead(buffer.data(), static_cast<int32_t>(count))) {
        ShowMessageLine("Не удается выбрать байты из буфера...");
        count = 0;
      }
      // The four extra bytes are the start byte, the length byte and the two checksums: a length
      // of 2 means a block of 6 bytes. The largest length, 255, gives 259, the size of the buffer.
      if (count >= 2 && count == static_cast<size_t>(buffer[1]) + 4) {
        Echo("Блок получен!");
        break;
      }
    }
    sys::Sleep(2);
  }
  if (!last_found) {
    ShowMessageLine("Велгур не найден...");
    return false;
  }
  answer.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  const VelgurAnswer check = CheckVelgurAnswer(answer, command);
  if (check == VelgurAnswer::kWrongCommand) {
    Echo("Vелгур по RS485 не отвечает!");
    return false;
  }
  // The dump comes before the length and checksum faults are reported, so a damaged block can be
  // inspected too. Its length byte may disagree with the bytes received, hence the extra bound on
  // both loops.
  if (echo) {
    const uint8_t length = answer[1];
    Echo("Содержимое принятого блока:");
    Echo("Байт 0 :");
    Echo(FormatByteBits(answer[0]));
    Echo("Байт 1 длина блока+1 :");
    Echo(FormatByteBits(answer[1]));
    Echo("Байт 2 команда :");
    Echo(FormatByteBits(answer[2]));
    Echo("Блок:");
    for (size_t k = 3; k <= static_cast<size_t>(length) + 1 && k < answer.size(); ++k) Echo(FormatByteBits(answer[k]));
    Echo("КС1 и КС2:");
    for (size_t k = static_cast<size_t>(length) + 2; k < static_cast<size_t>(length) + 4 && k < answer.size(); ++k)
      Echo(FormatByteBits(answer[k]));
  }
  switch (check) {
    case VelgurAnswer::kLength: ShowMessageLine("Ошибка длины блока!"); return false;
    case VelgurAnswer::kChecksum1: ShowMessageLine("Ошибка КС1..."); return false;
    case VelgurAnswer::kChecksum2: ShowMessageLine("Ошибка КС2..."); return false;
    default: return true;
  }
}

// `data_valid` is set only after the status and all six parameters have been read. A failure
// midway leaves the rows already decoded with new texts and the rest with their former ones.
bool VelgurSession::ReadParameters(std::string* port_text) {
  ++reads;
  ShowStatusLine();
  if (on_panel) on_panel(1, "Запрос параметров ...");
  data_valid = false;
  if (process_events) process_events();
  bool opened = false;
  if (!OpenPort(&opened)) return false;
  if (opened && port_text && link()) *port_text = link()->AdapterDescribe(100);
  if (on_panel) on_panel(1, "Считывание параметров...");
  if (!Exchange(kVelgurStatus, {})) {
    char text[64];
    std::snprintf(text, sizeof text, "Прибор %02d не отвечает", address);
    if (on_panel) on_panel(1, text);
    Echo("Команда 0x24 не выполнена!");
    return false;
  }
  // The bits are taken from the current `answer`, so all status rows must be filled before the
  // parameter loop calls Exchange.
  const auto bit = [this](int b) { return VelgurStatusBit(answer, b); };
  values[0][0] = bit(21) ? "Автоматический" : "РУЧНОЙ";
  values[1][0] = bit(5) ? "ЕСТЬ" : "Нет";
  values[2][0] = bit(16) ? "ЕСТЬ" : "Нет";
  values[3][0] = bit(6) ? "ВКЛ" : "Выкл";
  values[3][1] = bit(62) ? "Отказ" : "НОРМА";
  values[4][0] = bit(7) ? "ВКЛ" : "Выкл";
  values[4][1] = bit(63) ? "Отказ" : "НОРМА";
  // The polarity is reversed for the three sensors: a set bit means normal here, while for the
  // pumps' bits 62 and 63 it means a failure.
  values[5][0] = bit(29) ? "НОРМА" : "Выкл.(Отказ)";
  values[6][0] = bit(30) ? "НОРМА" : "Выкл.(Отказ)";
  values[7][0] = bit(31) ? "НОРМА" : "Выкл.(Отказ)";
  for (const VelgurParameterRow& p : kVelgurParameters) {
    const uint8_t data[1] = {p.parameter};
    if (!Exchange(kVelgurParameter, data)) return false;
    Echo("Команда 0x22(#" + std::to_string(p.parameter) + ") выполнена");
    // The raw value counts 1/128 of a degree: 6528 / 128 is shown as 51.0.
    values[static_cast<size_t>(p.row)][0] = VelgurPrintf(p.label, VelgurParameterValue(answer) / 128.0);
  }
  data_valid = true;
  ShowMessageLine("Параметры считаны...");
  return true;
}

void VelgurSession::SearchAddress() {
  ShowStatusLine();
  char text[64];
  std::snprintf(text, sizeof text, "Поиск Велгура %2d", address);
  if (on_panel) on_panel(1, text);
  if (process_events) process_events();
  if (OpenPort()) {
    const bool found = Exchange(kVelgurPresence, {});
    std::snprintf(text, sizeof text, found ? "Велгур %2d  найден" : "Велгур %2d  не ответил", address);
    if (on_test_line) on_test_line(text);
    if (found && on_found) on_found(text);
  }
  if (on_panel) on_panel(1, "Поиск завершен");
}

// A silent address costs the pause plus all polls, about 700 ms at the default 500 ms pause, so 32
// silent addresses take over 22 seconds.
void VelgurSession::SearchNetwork() {
  ShowStatusLine();
  if (on_panel) on_panel(1, "Поиск велгуров (0-31) в сети");
  if (process_events) process_events();
  if (OpenPort()) {
    if (on_found) on_found("Найдены устройства Велгур с адресами:");
    // Exchange reads the target from `address`, so the loop has to overwrite the user's choice; it
    // is put back after the loop, also when the search stops early.
    const uint8_t own = address;
    for (uint8_t a = 0; a < 32; ++a) {
      // A port lost on the way or a window that ended stops the search.
      if (a > 0 && (sys::WaitsStopped() || !link_layer::AdapterPortHeld(port_open, link()))) break;
      address = a;
      const bool found = Exchange(kVelgurPresence, {});
      char text[64];
      std::snprintf(text, sizeof text, found ? "Велгур %2d  ответил" : "Велгур %2d  не ответил", a);
      if (on_test_line) on_test_line(text);
      if (found && on_found) {
        std::snprintf(text, sizeof text, "%2d", a);
        on_found(text);
      }
    }
    address = own;
  }
  if (on_panel) on_panel(1, "Поиск велгуров завершен");
}

void VelgurSession::ChooseSpeed(int item) {
  if (item < 0 || item > 6) return;
  if (on_test_line) on_test_line("TAG: " + std::to_string(item) + " ");
  speed_item = item;
  // Clearing the flag makes OpenPort open the port at the new speed instead of returning early.
  port_open = false;
  ShowStatusLine();
  OpenPort();
}

void VelgurSession::SetTypedAddress(const std::string& text) {
  const int64_t n = foundation::ParseTypedNumber(text, foundation::AtolRules()).value;
  uint8_t a = static_cast<uint8_t>(n & 0xFF);
  // The limit keeps the address within the five bits that VelgurRequest puts into the frame: 40
  // becomes 31.
  if (a >= 32) a = 31;
  address = a;
}

}  // namespace engineering
