/*
 * Polls a heat meter with text commands, each ended by a carriage return, and works its front
 * panel. SendRequest writes a command, and ReadTextReply or ReadBinaryReply collects the answer
 * one byte at a time. Poll opens the port if it is not held, selects the meter by its two numbers,
 * fills Values from the replies and turns them into Texts at the end. The panel calls share the
 * same channel but not the opening of the port, so it must be open before them.
 */
#include "heat/vist_session.h"

#include "devkit/byte_exchange.h"
#include "foundation/typed_number.h"
#include "heat/meter_view.h"
#include "link/controller_connection.h"

namespace heat {

bool VistAddress(const std::string& text, uint8_t* network, uint8_t* virtual_number) {
  // Without a colon find gives npos and substr(0, npos) is the whole text, so "12" reads as
  // network 12 with virtual number 0, and "12:3" as 12 and 3.
  const size_t colon = text.find(':');
  const std::optional<int64_t> n = foundation::ReadFieldInteger(text.substr(0, colon), 0, 255);
  const std::optional<int64_t> v = colon == std::string::npos
                                       ? std::optional<int64_t>(0)
                                       : foundation::ReadFieldInteger(text.substr(colon + 1), 0, 255);
  if (!n || !v) return false;
  *network = static_cast<uint8_t>(*n);
  *virtual_number = static_cast<uint8_t>(*v);
  return true;
}

std::string VistAddressRefusal(const std::string& text) {
  return "Адрес: Значение «" + std::string(foundation::TrimField(text)) +
         "» не принято: введите сетевой номер от 0 до 255 и через двоеточие виртуальный номер от 0 до 255";
}

// A refused text leaves Network at 255 and Virtual at 0, and with 255 the selection accepts
// whatever network number answers.
VistSession::VistSession(TZVDConnection* connection, MeterView* view, uint8_t port, const std::string& address_text)
    : Texts(kVistRows), view_(view) {
  // The window refuses a text that is no address: none is made with it.
  VistAddress(address_text, &Network, &Virtual);
  Channel.connection = connection;
  Channel.port = port;
}

bool VistSession::SendRequest(const std::string& text) {
  const std::string line = text + "\r";
  // Noted before the sending, so a request that could not be sent is in the list too.
  Sent.push_back(text);
  // The kit's exchange: the line written without a drain wait; the reply is
  // read byte by byte after it.
  devkit::ExchangeOptions options;
  options.drain_asks = 0;
  devkit::ByteExchange exchange(Channel.connection);
  if (!exchange.Send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()), options)) {
    view_->ReportError(exchange.NamingPort("Не удалось послать запрос..."));
    return false;
  }
  return true;
}

// Fails without a report, since a missing byte is an error in a text reply but a quiet end in a
// binary one. The time-out runs anew for each byte, so a slow reply may last far longer than
// ExchangeTimeOut.
bool VistSession::ReadByte(uint8_t* byte) {
  // The kit's wait for one byte within the exchange time-out, then the byte.
  devkit::ExchangeOptions options;
  options.timeout_ms = ExchangeTimeOut;
  devkit::ByteExchange exchange(Channel.connection);
  return exchange.WaitFor(1, options) > 0 && exchange.Take(std::span<uint8_t>(byte, 1));
}

// The closing prompt byte stays in the reply handed back. After a failure the reply holds whatever
// part had arrived.
bool VistSession::ReadTextReply(std::string* reply) {
  reply->clear();
  for (;;) {
    uint8_t byte = 0;
    if (!ReadByte(&byte)) {
      view_->ReportError("Данные от теплосчетчика не получены...");
      return false;
    }
    // The 255th byte is not taken, whatever it is.
    if (reply->size() >= kVistTextBuffer - 2) {
      view_->ReportError("Получены ошибочные данные...");
      return false;
    }
    reply->push_back(static_cast<char>(byte));
    if (byte == kVistPrompt) return true;
  }
}

bool VistSession::ExpectByte(uint8_t expected) {
  uint8_t byte = 0;
  if (!ReadByte(&byte)) return false;
  // One escape byte in front of the expected one is stepped over; a second in a row fails the
  // comparison.
  if (byte == kVistEsc && !ReadByte(&byte)) return false;
  return byte == expected;
}

// After the letters H, P, T come length, checksum, kind and data. The length counts two bytes more
// than the data, so 10 means 8 data bytes; below 2 the subtraction would go negative and ask for a
// huge buffer. A wrong checksum still returns true, so callers must look at checksum_ok as well.
bool VistSession::ReadBinaryReply(uint8_t* kind, std::vector<uint8_t>* data, bool* checksum_ok) {
  if (!ExpectByte('H') || !ExpectByte('P') || !ExpectByte('T')) return false;
  uint8_t length = 0, sum = 0;
  if (!ReadByte(&length) || !ReadByte(&sum) || !ReadByte(kind) || length < 2) return false;
  data->assign(static_cast<size_t>(length - 2), 0);
  for (uint8_t& byte : *data)
    if (!ReadByte(&byte)) return false;
  *checksum_ok = VistChecksum(*kind, *data) == sum;
  return true;
}

// False means that an exchange failed and was reported. True with matched unset means that another
// meter answered, which Poll treats as a quiet end.
bool VistSession::Select(VIST_REPLY& record, bool* matched) {
  *matched = false;
  std::string reply;
  if (!SendRequest("CALL " + std::to_string(Network)) || !ReadTextReply(&reply)) return false;
  VistParseHL0(record, reply);
  if (Network != 255 && record.network != Network) return true;
  if (record.virtual_number != Virtual) {
    // Sent only when the meter is on another virtual number; its answer goes into the same record,
    // so the comparison below sees the new state.
    if (!SendRequest("VDN " + std::to_string(Virtual)) || !ReadTextReply(&reply)) return false;
    VistParseHL0(record, reply);
    if (record.virtual_number != Virtual) return true;
  }
  *matched = true;
  return true;
}

VistPollResult VistSession::Poll(int speed_index) {
  Sent.clear();
  ++ReadCount;
  view_->SetStatus(0, "Чтение номер " + std::to_string(ReadCount));
  view_->SetStatus(1, "Запрос параметров счетчика...");
  // Stays false on each early return below and turns true only once the last reply is in.
  DataFresh = false;
  view_->Refresh();
  if (!Channel.Held()) {
    const std::string error = Channel.Open(speed_index, 0, kParityNone);
    if (!error.empty()) {
      view_->ReportError(error);
      return VistPollResult::kReported;
    }
    view_->SetCaption("Теплосчетчик ВИС.Т-НС     №" + std::to_string(Network) + ":" + std::to_string(Virtual) +
                      "  [" + Channel.connection->AdapterDescribe(100) + "]");
  }
  Channel.Purge();
  VIST_REPLY record;
  bool matched = false;
  if (!Select(record, &matched)) return VistPollResult::kReported;
  if (!matched) return VistPollResult::kQuiet;
  std::string reply;
  uint8_t kind = 0;
  bool sum_ok = false;
  std::vector<uint8_t> data;
  // The version and serial number are asked once. The flag is set after both replies are decoded,
  // so a failure between them repeats both at the next poll.
  if (!DeviceInfo) {
    int version = 0;
    if (!SendRequest("VER") || !ReadTextReply(&reply)) return VistPollResult::kReported;
    if (!VistParseInt(record, "VER", reply, &version)) return VistPollResult::kQuiet;
    Values[29] = version;
    if (!SendRequest("/SYS SPC 0")) return VistPollResult::kReported;
    if (!ReadBinaryReply(&kind, &data, &sum_ok) || !sum_ok) return VistPollResult::kQuiet;
    const VistSysInfo info = VistSysSpc(data);
    // The version comes in hundredths: 215 is stored as 2.15.
    Values[31] = info.version * 0.01;
    if (info.serial) Values[30] = *info.serial;
    DeviceInfo = true;
  }
  if (!SendRequest("/MON G")) return VistPollResult::kReported;
  if (!ReadBinaryReply(&kind, &data, &sum_ok) || !sum_ok) return VistPollResult::kQuiet;
  for (int slot = 0; slot < 8; ++slot) Values[static_cast<size_t>(slot)] = VistMonValue(data, slot, kVistMonG);
  if (!SendRequest("/MON C")) return VistPollResult::kReported;
  if (!ReadBinaryReply(&kind, &data, &sum_ok) || !sum_ok) return VistPollResult::kQuiet;
  // Slots 0 to 14 land in Values 8 to 22, right after the eight values of the first request; date
  // and time follow from 23.
  for (int slot = 0; slot < 15; ++slot) Values[static_cast<size_t>(8 + slot)] = VistMonValue(data, slot, kVistMonC);
  if (!SendRequest("DATE") || !ReadTextReply(&reply)) return VistPollResult::kReported;
  // A date that cannot be parsed keeps the former numbers and does not end the poll.
  if (VistParseDate(record, reply)) {
    Values[23] = record.day;
    Values[24] = record.month;
    Values[25] = record.year;
  }
  if (!SendRequest("TIME") || !ReadTextReply(&reply)) return VistPollResult::kReported;
  if (VistParseTime(record, reply)) {
    Values[26] = record.hour;
    Values[27] = record.minute;
    Values[28] = record.second;
  }
  DataFresh = true;
  // Built after the last reply, so a poll that breaks off leaves the texts of the last complete
  // one, even where Values has already changed. Row 0 is not written.
  for (int row = 1; row < kVistRows; ++row) Texts[static_cast<size_t>(row)] = VistRowText(row, Values);
  view_->SetStatus(1, "Данные получены...");
  view_->Refresh();
  return VistPollResult::kComplete;
}

void VistSession::ShowDisplay() {
  uint8_t kind = 0;
  bool sum_ok = false;
  std::vector<uint8_t> data;
  if (!ReadBinaryReply(&kind, &data, &sum_ok)) {
    Display.lines = {"Ошибка...", "", "", ""};
    return;
  }
  Display.checksum_ok = sum_ok;
  // A reply whose sum fails is told on pink; its bytes are not the display.
  if (!sum_ok) {
    Display.lines = {"Ошибка...", "", "", ""};
    return;
  }
  VistDecodeDisplay(data, Display);
}

bool VistSession::SelectDevice() {
  // Set first, so a failed exchange can simply return; the later refusals replace it with their
  // own words.
  Display.lines = {"Не удалось...", "", "", ""};
  Channel.Purge();
  VIST_REPLY record;
  std::string reply;
  if (!SendRequest("CALL " + std::to_string(Network)) || !ReadTextReply(&reply)) return false;
  VistParseHL0(record, reply);
  if (Network != 255 && record.network != Network) {
    Display.lines[0] = "Нет устройства...";
    return false;
  }
  if (record.virtual_number != Virtual) {
    if (!SendRequest("VDN " + std::to_string(Virtual)) || !ReadTextReply(&reply)) return false;
    VistParseHL0(record, reply);
    if (record.virtual_number != Virtual) {
      Display.lines[0] = "Виртуальный прибор";
      Display.lines[1] = "не найден...";
      return false;
    }
  }
  return true;
}

void VistSession::RenewDisplay() {
  Sent.clear();
  if (!SelectDevice()) return;
  Channel.Purge();
  if (SendRequest("/DU A")) ShowDisplay();
}

// Sends no CALL, so the meter must have been selected before, by SelectDevice or RenewDisplay.
void VistSession::PressKey(int code) {
  Sent.clear();
  Channel.Purge();
  if (SendRequest("/DU K " + std::to_string(code))) ShowDisplay();
}

}  // namespace heat
