/*
 * Polls a controller over Modbus TCP or RTU and turns the registers into table rows; it also
 * writes single channels. Poll opens the port, reads the identity, then takes the fixed register
 * map of a regulator or the record list of a ZIB-xxx. Reads land in the shared image, from which
 * U16, U32, F32 and F64 decode by byte offset, so a table must be built before its bytes are
 * overwritten. Failures return false or a result code with the reason in last_error, while single
 * channels that fail become error rows.
 */
#include "engineering/zib_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devkit/byte_exchange.h"
#include "devkit/mbap_transact.h"
#include "foundation/float_pattern.h"
#include "link/controller_connection.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "link/serial_log.h"
#include "link/serial_modbus.h"
#include "modbus/modbus_tcp_frames.h"
#include "services/current_connection.h"

namespace engineering {

namespace {

// The longest Modbus TCP answer the window takes (9 + 2 x 123 registers).
constexpr size_t kZibTcpAnswer = 256;
constexpr uint16_t kZibMaxTcpRegisters = 123;
// An 8-bit count: the longest group of inputs or coils read at once.
constexpr int kZibMaxGroup = 255;
constexpr uint16_t kZibRecordCountRegister = 16384;
constexpr uint16_t kZibFirstRecordRegister = 16385;
// Record i lies in the sixteen registers from 16385 + 16 i: the last whole
// record below the top of the register space is number 3070.
constexpr int kZibMaxRecords = (0x10000 - kZibFirstRecordRegister) / 16;
constexpr const char* kZibReadError = "ОШИБКА ЧТЕНИЯ";
constexpr const char* kZibTooManyRegisters = "Слишком много регистров в запросе...";
// First registers of T1 to T5, AI1, AI2, AO1 and AO2 as ShowRegulatorTable lists them. The
// position here is also the offset behind kZibTextAnalog in texts, so the order matters.
constexpr uint16_t kZibAnalogAddresses[9] = {16, 18, 20, 22, 24, 26, 28, 31, 33};

std::string ZibContactText(bool bit) { return bit ? "1 - Замкнут" : "0 - Разомкнут"; }
std::string ZibYesNo(bool bit) { return bit ? "ДА" : "нет"; }

// Speed index of the serial channel for a baud rate.
int32_t ZibSpeedIndex(int32_t baud) {
  // A rate that is not listed gets index 11 rather than an error.
  switch (baud) {
    case 9600: return 6;
    case 19200: return 7;
    case 38400: return 8;
    case 57600: return 10;
    default: return 11;
  }
}

// What the two circuits' schemes stand for: h heating, w hot water, v ventilation, u in use; the
// digit is the circuit.
struct ZibClasses {
  bool h1, h2, w1, w2, v1, v2, u1, u2;
};

// Filled by position, so this order has to follow the members of ZibClasses. Schemes 10 and 8 set
// h1, u1, w2 and u2.
ZibClasses ZibClassesOf(uint16_t s1, uint16_t s2) {
  return {IsHeatingScheme(s1),     IsHeatingScheme(s2),     IsHotWaterScheme(s1), IsHotWaterScheme(s2),
          IsVentilationScheme(s1), IsVentilationScheme(s2), IsSchemeInUse(s1),    IsSchemeInUse(s2)};
}

// What output DOn drives under the chosen schemes; empty when the scheme has no use for it. Output
// 11 has the same text under any scheme.
std::string ZibOutputDescription(int n, const ZibClasses& c) {
  switch (n) {
    case 1: return c.u1 ? "Управление открыванием клапана контур 1" : "";
    case 2: return c.u1 ? "Управление закрыванием клапана контур 1" : "";
    case 3: return c.u2 ? "Управление открыванием клапана контур 2" : "";
    case 4: return c.u2 ? "Управление закрыванием клапана контур 2" : "";
    case 5: return c.u1 ? "Включение насоса 1 контур 1" : "";
    case 6: return c.h1 || c.w1 ? "Включение насоса 2 контур 1" : c.v1 ? "Включение вентилятора контур 1" : "";
    case 7: return c.h1 ? "Включение подпитки контур 1" : "";
    case 8: return c.u2 ? "Включение насоса 1 контур 2" : "";
    case 9: return c.h2 || c.w2 ? "Включение насоса 2 контур 2" : c.v2 ? "Включение вентилятора контур 2" : "";
    case 10: return c.h2 ? "Включение подпитки контур 2" : "";
    case 11: return "Авария";
    default: return "";
  }
}

// Same idea for inputs DI1 to DI10. Input 10 can serve either circuit, and circuit 1 wins: with
// heating in both, the text is the one for circuit 1.
std::string ZibInputDescription(int n, const ZibClasses& c) {
  switch (n) {
    case 1: return c.u1 ? "dP-датчик перепада давления насоса контур 1" : "";
    case 2: return c.u2 ? "dP-датчик перепада давления насоса контур 2" : "";
    case 3:
      return c.h1 || c.w1 ? "Разрешение работы насоса 1 контур 1" : c.v1 ? "Разрешение работы вентилятора контур 1" : "";
    case 4:
      return c.h1 || c.w1 ? "Разрешение работы насоса 2 контур 1"
             : c.v1       ? "Тз–термостат защиты от замерзания с дискретным выходом контур 1"
                          : "";
    case 5:
      return c.h2 || c.w2 ? "Разрешение работы насоса 1 контур 2" : c.v2 ? "Разрешение работы вентилятора контур 2" : "";
    case 6:
      return c.h2 || c.w2 ? "Разрешение работы насоса 2 контур 2"
             : c.v2       ? "Тз–термостат защиты от замерзания с дискретным выходом контур 2"
                          : "";
    case 7: return c.u1 ? "ПУСК/СТОП разрешение работы контур 1" : "";
    case 8: return c.u2 ? "ПУСК/СТОП разрешение работы контур 2" : "";
    case 9: return c.h1 ? "Реле давления подпитки контур 1/Разрешение насоса 1 подпитки контур 1" : "";
    case 10:
      return c.h1 ? "Разр. Нп–разрешение насоса подпитки 2 контур 1" : c.h2 ? "Реле давления подпитки контур 2" : "";
    default: return "";
  }
}

std::string ZibHex4(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

}  // namespace

// The session's own connection goes before the program-wide one. The result can be null, which
// OpenPort and TcpTransact test for.
TZVDConnection* ZibSession::link() const { return connection ? connection : CurrentConnection; }

// Takes a byte offset, not a register number: in a regulator's image register 41 is at byte 82. A
// position past the image reads as 0.
uint16_t ZibSession::U16(size_t b) const {
  return b + 1 < image.size() ? static_cast<uint16_t>(image[b] | (image[b + 1] << 8)) : 0;
}

// The low half lies in the first register: bytes 80 51 01 00 give 0x00015180, which is 86400.
uint32_t ZibSession::U32(size_t b) const { return U16(b) | (static_cast<uint32_t>(U16(b + 2)) << 16); }

float ZibSession::F32(size_t b) const {
  const uint32_t raw = U32(b);
  float f = 0;
  // Copies the bit pattern instead of converting the number: bytes 00 00 C0 3F give 1.5.
  std::memcpy(&f, &raw, 4);
  return f;
}

double ZibSession::F64(size_t b) const {
  // Four registers, lowest first, in the same byte order as U32.
  const uint64_t raw = U32(b) | (static_cast<uint64_t>(U32(b + 4)) << 32);
  double d = 0;
  std::memcpy(&d, &raw, 8);
  return d;
}

void ZibSession::Log(const std::string& text) {
  if (journal && journal->on()) journal->write_text(text);
}

void ZibSession::LogRead(const std::string& operation, uint16_t start, uint16_t count) {
  Log("Чтение " + operation + ":  Адрес=0x" + ZibHex4(start) + " Количество=" + std::to_string(count & 0xFF));
}

// On failure the same text goes to last_error, the port display and the journal. A successful call
// is to be paired with ClosePort, which the callers in this file do on their failure paths too.
bool ZibSession::OpenPort() {
  last_error.clear();
  TZVDConnection* c = link();
  if (!c || !c->AdapterOpen(port, ZibSpeedIndex(baud), 0, 0, 0)) {
    last_error = "Порт: Ошибка инициализации...";
    if (on_port_text) on_port_text(last_error);
    Log(last_error);
    return false;
  }
  if (on_port_text) on_port_text("Подключение: " + c->AdapterDescribe(100));
  return true;
}

// Only a raw TCP connection is closed; any other kind stays as it is. A null link is harmless,
// since the cast then yields null.
void ZibSession::ClosePort() {
  auto* raw = dynamic_cast<TRawRS232Connection*>(link());
  if (raw && raw->port_kind() == kPortRawTcp) {
    raw->Close();
    if (raw->port()) raw->port()->Close();
  }
}

// Sends one frame and waits for expected bytes, which the answer buffer must be able to hold. It
// checks the exchange as a whole; whether the content fits the request is left to the caller's
// Check function.
bool ZibSession::TcpTransact(std::span<const uint8_t> request, uint8_t* answer, size_t expected) {
  last_error.clear();
  if (expected > kZibTcpAnswer) {
    last_error = kZibTooManyRegisters;
    return false;
  }
  // Changes the session's own setting, so the raised value also holds for later requests.
  if (timeout < 50) timeout = 50;
  if (journal && journal->on()) {
    Log(" Посылаем байт: " + std::to_string(request.size()) + ", ждем ответа длиной " + std::to_string(expected) +
        " байт");
    journal->write_out_bytes(request.data(), request.size());
  }
  TZVDConnection* c = link();
  if (!c) {
    last_error = "Не удалось послать запрос...";
    return false;
  }
  // Drops bytes left from an earlier exchange, so that a late answer is not taken for the one to
  // this request.
  c->AdapterPurge();
  devkit::MbapOptions options;
  options.timeout_ms = timeout;
  // An exception answer is 9 bytes, the header, function and code, and so falls short of the
  // longer lengths expected here.
  options.exception_ends_wait = true;
  const devkit::MbapResult result =
      devkit::MbapTransact(*c, request, std::span<uint8_t>(answer, expected), expected, options);
  // A partial answer is journaled too, cut to the size of the buffer.
  if (journal && journal->on() && result.received > 0)
    journal->write_in_bytes(answer, std::min(result.received, expected));
  if (result.ok()) return true;
  last_error = devkit::MbapFaultText(result, expected, c);
  if (result.fault == devkit::MbapFault::Exception || result.fault == devkit::MbapFault::Short) Log(last_error);
  return false;
}

// Fills 2 x count bytes at destination, in the same order for both protocols. The bytes are copied
// after the answer has passed its checks, so a failed read leaves destination untouched.
bool ZibSession::ReadHoldingRegisters(uint16_t start, uint16_t count, uint8_t* destination) {
  last_error.clear();
  LogRead("HoldingRegisters (3)", start, count);
  if (!tcp) {
    if (count > COM_MODBUS::kMaxReadRegisters) {
      last_error = kZibTooManyRegisters;
      return false;
    }
    COM_MODBUS master(slave, timeout, link());
    if (journal && journal->on()) master.journal = journal;
    std::vector<uint16_t> values(count);
    if (!master.read_holding_registers(start, count, values.data())) {
      last_error = master.get_error_text();
      return false;
    }
    // Splits the values high byte first, to match what TCP delivers. A register value of 0x3412 is
    // stored as 34 12, which U16 then reads as 0x1234.
    for (uint16_t k = 0; k < count; ++k) {
      destination[2 * k] = static_cast<uint8_t>(values[k] >> 8);
      destination[2 * k + 1] = static_cast<uint8_t>(values[k]);
    }
    return true;
  }
  if (count > kZibMaxTcpRegisters) {
    last_error = kZibTooManyRegisters;
    return false;
  }
  uint8_t request[12];
  BuildModbusTcpRequest(request, 3, start, count);
  request[6] = slave;
  uint8_t answer[kZibTcpAnswer] = {};
  // Nine bytes precede the data: seven of header, then function and byte count. At the limit of
  // 123 registers that makes 255, still within the 256-byte buffer.
  const size_t expected = 9 + 2u * count;
  if (!TcpTransact(request, answer, expected)) return false;
  if (!CheckModbusTcpAnswer(answer, 3)) {
    last_error = "Ошибка в данных MODBUS ответа...";
    return false;
  }
  std::memcpy(destination, answer + 9, 2u * count);
  return true;
}

// Leaves the bits at the start of image, where ShowChannelTable takes one byte a bit, and so
// overwrites registers read there before.
bool ZibSession::ReadBits(uint8_t function, uint16_t start, uint16_t count) {
  last_error.clear();
  LogRead(function == 1 ? "Coils (1)" : "Discrete Inputs (2)", start, count);
  if (count > kZibMaxGroup) {
    last_error = kZibTooManyRegisters;
    return false;
  }
  if (!tcp) {
    COM_MODBUS master(slave, timeout, link());
    if (journal && journal->on()) master.journal = journal;
    const bool ok = function == 1 ? master.read_coils(start, count, image.data())
                                  : master.read_discrete_inputs(start, count, image.data());
    if (!ok) last_error = master.get_error_text();
    return ok;
  }
  uint8_t request[12];
  BuildModbusTcpRequest(request, function, start, count);
  request[6] = slave;
  uint8_t answer[kZibTcpAnswer] = {};
  // Bits travel eight to a byte, rounded up: 10 bits need 2 bytes, so 11 bytes are expected.
  if (!TcpTransact(request, answer, 9 + (count + 7u) / 8)) return false;
  if (!CheckModbusTcpAnswer(answer, function)) {
    last_error = "Ошибка в данных MODBUS ответа...";
    return false;
  }
  for (uint16_t i = 0; i < count; ++i) image[i] = ModbusTcpAnswerBit(answer, i) ? 1 : 0;
  return true;
}

bool ZibSession::ReadCoils(uint16_t start, uint16_t count) { return ReadBits(1, start, count); }
bool ZibSession::ReadDiscreteInputs(uint16_t start, uint16_t count) { return ReadBits(2, start, count); }

bool ZibSession::ReadGkRecord(int index) {
  // A number past the register space would wrap round to another register.
  if (index < 0 || index >= kZibMaxRecords) {
    last_error = "Номер записи " + std::to_string(index) + " вне диапазона 0.." + std::to_string(kZibMaxRecords - 1);
    return false;
  }
  // Sixteen registers are the 32 bytes of one record. Record 2 starts at 16417; the last one
  // allowed, 3070, takes registers 65505 to 65520.
  const uint16_t start = static_cast<uint16_t>(kZibFirstRecordRegister + 16 * index);
  return ReadHoldingRegisters(start, 16, record_buffer.data());
}

// Reads 40 registers, 80 bytes of text, through a buffer of its own and leaves image alone. The
// table builders rely on this, since they ask for descriptions while still decoding image. On
// failure *text is not changed.
bool ZibSession::ReadDescriptionText(uint16_t file, uint16_t record, std::string* text) {
  LogRead("Read text", file, 40);
  uint8_t bytes[80] = {};
  if (!tcp) {
    COM_MODBUS master(slave, timeout, link());
    if (journal && journal->on()) master.journal = journal;
    uint16_t words[40] = {};
    if (!master.read_file_record(file, record, 40, words)) {
      last_error = master.get_error_text();
      return false;
    }
    for (int k = 0; k < 40; ++k) {
      bytes[2 * k] = static_cast<uint8_t>(words[k] >> 8);
      bytes[2 * k + 1] = static_cast<uint8_t>(words[k]);
    }
  } else {
    uint8_t request[16];
    BuildModbusTcpFileRecordRequest(request, file, record, 40);
    request[6] = slave;
    uint8_t answer[kZibTcpAnswer] = {};
    // The 80 text bytes follow 11 bytes of header and framing, hence 91 and the offset of 11 in
    // the copy below.
    if (!TcpTransact(std::span<const uint8_t>(request, 16), answer, 91)) return false;
    if (!CheckModbusTcpFileRecordAnswer(answer)) {
      last_error = "Ошибка в данных MODBUS ответа...";
      return false;
    }
    std::memcpy(bytes, answer + 11, 80);
  }
  *text = ZibText(bytes, 80);
  return true;
}

// A failed read costs no more than the text: the row gets an empty cell and the table goes on.
// With read_purpose off no request is sent, which saves an exchange for each row.
std::string ZibSession::ReadDescription(uint16_t file, uint16_t record) {
  if (!read_purpose) return std::string();
  std::string text;
  if (!ReadDescriptionText(file, record, &text)) return std::string();
  return FormatDescription(text);
}

// TCP only; over RTU it fails without sending anything. The answer is 9 + n bytes, so an n above
// 247 passes the 256-byte limit and TcpTransact refuses it.
bool ZibSession::ReadUserData(uint8_t sub_function, uint8_t* destination, uint8_t n) {
  LogRead("User data (0x68)", sub_function, n);
  if (!tcp) {
    last_error = "MODBUS RTU не поддерживается...";
    return false;
  }
  uint8_t request[9];
  BuildModbusTcpTextRecordRequest(request, sub_function);
  request[6] = slave;
  uint8_t answer[kZibTcpAnswer] = {};
  if (!TcpTransact(request, answer, 9u + n)) return false;
  if (!CheckModbusTcpTextRecordAnswer(answer, sub_function, n)) {
    last_error = "Ошибка в данных MODBUS ответа...";
    return false;
  }
  std::memcpy(destination, answer + 9, n);
  return true;
}

// As ReadUserData, with a 16-bit parameter in a request two bytes longer. The answer has the same
// form and the same check.
bool ZibSession::ReadUserDataParam(uint8_t sub_function, uint16_t parameter, uint8_t* destination, uint8_t n) {
  LogRead("User data (0x68)", sub_function, n);
  if (!tcp) {
    last_error = "MODBUS RTU не поддерживается...";
    return false;
  }
  uint8_t request[11];
  BuildModbusTcpTextRecordWrite(request, sub_function, parameter);
  request[6] = slave;
  uint8_t answer[kZibTcpAnswer] = {};
  if (!TcpTransact(request, answer, 9u + n)) return false;
  if (!CheckModbusTcpTextRecordAnswer(answer, sub_function, n)) {
    last_error = "Ошибка в данных MODBUS ответа...";
    return false;
  }
  std::memcpy(destination, answer + 9, n);
  return true;
}

namespace {

// The port opened around one request; the request's failure text kept.
template <class Request>
bool AroundOpenPort(ZibSession& session, Request request) {
  session.last_error.clear();
  if (!session.OpenPort()) return false;
  const bool ok = request();
  // Set aside while the port is closed and put back afterwards, so the caller sees why the request
  // itself failed.
  const std::string error = session.last_error;
  session.ClosePort();
  session.last_error = error;
  return ok;
}

}  // namespace

// For use outside a poll: it opens and closes the port itself. Called in the middle of Poll it
// would close a raw TCP connection that Poll still needs; there ReadUserData is the one to use.
bool ZibSession::QueryUserData(uint8_t sub_function, uint8_t* destination, uint8_t n) {
  return AroundOpenPort(*this, [&] { return ReadUserData(sub_function, destination, n); });
}

bool ZibSession::QueryUserDataParam(uint8_t sub_function, uint16_t parameter, uint8_t* destination, uint8_t n) {
  return AroundOpenPort(*this, [&] { return ReadUserDataParam(sub_function, parameter, destination, n); });
}

// Opens the port for this one read and closes it again; ReadHoldingRegisters expects the port to
// be open already.
bool ZibSession::ReadRegistersOpen(uint16_t start, uint16_t count, uint8_t* destination) {
  return AroundOpenPort(*this, [&] { return ReadHoldingRegisters(start, count, destination); });
}

bool ZibSession::ReadChannelList() {
  records.Clear();
  uint8_t count_bytes[2] = {};
  if (!ReadHoldingRegisters(kZibRecordCountRegister, 1, count_bytes)) return false;
  // The count is kept low byte first like the other numbers: bytes 20 00 mean 32 records.
  const int count = count_bytes[0] | (count_bytes[1] << 8);
  // Refused before the first record is asked for; otherwise a garbled count would cost thousands
  // of reads before ReadGkRecord stopped the loop.
  if (count > kZibMaxRecords) {
    last_error = "Контроллер сообщил " + std::to_string(count) + " записей о каналах, больше возможных " +
                 std::to_string(kZibMaxRecords);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    // The records added before a failed read stay in the list.
    if (!ReadGkRecord(i)) return false;
    records.Add(ZIB_GK_Record(record_buffer));
  }
  return true;
}

// Fills the first three cells. The callers add cells 3 and 4 and the record number through
// LastRow(), so that has to happen before the next AddRow.
void ZibSession::AddRow(const std::string& reg, const std::string& parameter, const std::string& value) {
  ZibRow row;
  row.cells[0] = reg;
  row.cells[1] = parameter;
  row.cells[2] = value.empty() ? " " : value;
  rows.push_back(std::move(row));
}

// The last argument is the byte offset in image, twice the register number: registers 16,17 are at
// byte 32.
void ZibSession::AddFloatRow(const std::string& reg, const std::string& parameter, size_t byte) {
  AddRow(reg, parameter, foundation::FormatFloatPattern("0.0##", F32(byte)));
}

void ZibSession::AddRunTimeRow(const std::string& reg, const std::string& parameter, size_t byte) {
  AddRow(reg, parameter, RunTimeText(U32(byte)));
}

ZibDateTime ZibSession::AddDateTimeRow(const std::string& reg, const std::string& parameter, size_t byte) {
  // Eight bytes must lie within image from this offset. Without a now callback the difference is
  // taken from 0 and so shows the controller's seconds since 1970.
  const ZibDateTime dt = DecodeDateTime(std::span<const uint8_t>(image).subspan(byte, 8), now ? now() : 0);
  AddRow(reg, parameter, dt.value);
  LastRow().cells[4] = dt.discrepancy;
  // Returned so that ShowChannelTable can put the difference into another cell after it has used
  // cell 4 for the type.
  return dt;
}

void ZibSession::ShowIdentity() {
  // These bytes start at register 1024, so register r is at 2 x (r - 1024): the two addresses of
  // 1027 are bytes 6 and 7.
  const auto& id = identity;
  AddRow("1024", "Версия ПО", std::to_string(id[0]) + "." + std::to_string(id[1]));
  AddRow("1025,1026", "Серийный номер",
         std::to_string(id[2]) + "-" + std::to_string(id[3]) + "-" + std::to_string(id[4] | (id[5] << 8)));
  AddRow("1027", "Групповой адрес контроллера", std::to_string(id[6]));
  AddRow("1027", "Адрес контроллера", std::to_string(id[7]));
  AddRow("1028-1041", "Название модуля", ZibText(std::span<const uint8_t>(id).subspan(8, 15), 15));
  AddRow("1042-1078", "Комментарий пользователя", ZibText(std::span<const uint8_t>(id).subspan(24, 47), 47));
}

bool ZibSession::ReadIdentity() {
  if (!ReadHoldingRegisters(1024, 36, identity.data())) return false;
  ShowIdentity();
  const std::string kind(reinterpret_cast<const char*>(identity.data() + 8), 6);
  // The first six characters of the module name decide whether user data function 3 is tried.
  if (kind == "KUB500" || kind == "KUB501" || kind == "KUB503") {
    uint8_t points[4] = {};
    // A failed probe leaves fbd at the -1 Poll gave it, which is what happens over RTU. Its error
    // text is cleared, because the identity itself was read.
    if (ReadUserData(3, points, 4)) fbd = 1;
    last_error.clear();
  } else {
    fbd = 0;
  }
  return true;
}

// The two lists run in parallel, so bits needs an entry for each name. The register number doubles
// as the position in image, which holds for a regulator's image.
void ZibSession::AddBitRows(uint16_t reg, const std::vector<std::string>& names, const std::vector<int>& bits) {
  const uint16_t value = U16(2u * reg);
  for (size_t k = 0; k < names.size(); ++k)
    AddRow(std::to_string(reg) + "." + std::to_string(bits[k]), "    " + names[k], ZibYesNo((value >> bits[k]) & 1));
}

// Needs registers 0, 1 and 16 to 66 in image and both schemes set, as ReadRegulator arranges. The
// schemes choose the descriptions; a row appears even when its circuit is not in use.
void ZibSession::ShowRegulatorTable() {
  const ZibClasses c = ZibClassesOf(scheme1, scheme2);
  outputs = U16(0);
  inputs = U16(2);
  std::string digits;
  // Counts down so that DO11 stands on the left: a value of 5 gives 00000000101, with DO1 and DO3
  // closed.
  for (int b = 10; b >= 0; --b) digits += ((outputs >> b) & 1) ? '1' : '0';
  AddRow("0", "Состояние дискр. выходов DO1-DO11", "DO11> " + digits + " <DO1");
  for (int n = 1; n <= 11; ++n) {
    AddRow("0." + std::to_string(n - 1), "    Дискр. выход DO" + std::to_string(n), ZibContactText((outputs >> (n - 1)) & 1));
    output_descriptions[static_cast<size_t>(n - 1)] = ZibOutputDescription(n, c);
    LastRow().cells[3] = output_descriptions[static_cast<size_t>(n - 1)];
    // Texts of outputs are in file 0 and those of inputs in file 1, with the channel's number from
    // 1 as the record. Each is a request of its own.
    LastRow().cells[4] = ReadDescription(0, static_cast<uint16_t>(n));
  }
  digits.clear();
  for (int b = 9; b >= 0; --b) digits += ((inputs >> b) & 1) ? '1' : '0';
  AddRow("1", "Состояние дискр. входов DI1-DI10", "DI10> " + digits + " <DI1");
  for (int n = 1; n <= 10; ++n) {
    AddRow("1." + std::to_string(n - 1), "    Дискр. вход DI" + std::to_string(n), ZibContactText((inputs >> (n - 1)) & 1));
    input_descriptions[static_cast<size_t>(n - 1)] = ZibInputDescription(n, c);
    LastRow().cells[3] = input_descriptions[static_cast<size_t>(n - 1)];
    LastRow().cells[4] = ReadDescription(1, static_cast<uint16_t>(n));
  }
  lamps = true;

  // Writes into the row added last, so a call belongs directly behind its AddRow or AddFloatRow.
  const auto desc = [this](const std::string& text) { LastRow().cells[3] = text; };
  const auto u16 = [this](uint16_t reg) { return std::to_string(U16(2u * reg)); };
  // The temperature corrections can be below zero: 0xFFFE is shown as -2.
  const auto s16 = [this](uint16_t reg) { return std::to_string(static_cast<int16_t>(U16(2u * reg))); };
  AddFloatRow("16,17", "Значение температуры Т1,°С", 32);
  if (c.h1 || c.h2 || c.v1 || c.v2) desc("Тнв–датчик температуры наружного воздуха");
  AddFloatRow("18,19", "Значение температуры Т2,°С", 36);
  if (c.h1 || c.h2 || c.w1 || c.w2 || c.v1) desc("Ттсо–датчик температуры в обратном контуре теплосети");
  AddFloatRow("20,21", "Значение температуры Т3,°С", 40);
  if (c.u1) desc("Тп-датчик температуры воды в контуре 1 потребителя(подачи)");
  AddFloatRow("22,23", "Значение температуры Т4,°С", 44);
  if (c.h2 || c.w2) desc("Тп-датчик температуры воды в контуре 2 потребителя(подачи)");
  else if (c.v2) desc("Ттсо–датчик температуры в обратном контуре 2 теплосети");
  AddFloatRow("24,25", "Значение температуры Т5,°С", 48);
  // Scheme 10 is also a heating scheme, so it has to be tested before the general case.
  if (c.h1 && scheme1 == 10) desc("Тк-датчик температуры в помещении (комнатная) контура 1");
  else if (c.h1) desc("Ттсп(Т1)–датчик температуры в подающей трубе теплосети");
  else if (c.v2) desc("Тп-датчик температуры воды в контуре 2 потребителя(подачи)");
  AddFloatRow("26,27", "Аналоговый вход AI1", 52);
  if (c.h1) desc("Датчик давления в контуре отопления 1");
  AddFloatRow("28,29", "Аналоговый вход AI2", 56);
  if (c.h2) desc("Датчик давления в контуре отопления 2");
  AddRow("30", "Состояние неисправностей входов", u16(30));
  AddBitRows(30,
             {"Наличие неисправности T1", "Наличие неисправности T2", "Наличие неисправности T3",
              "Наличие неисправности T4", "Наличие неисправности T5", "Наличие неисправности AI1",
              "Наличие неисправности AI2"},
             {0, 1, 2, 3, 4, 5, 6});
  AddFloatRow("31,32", "Аналоговый выход AO1", 62);
  if (c.u1) desc("Управление клапаном контур 1");
  AddFloatRow("33,34", "Аналоговый выход AO2", 66);
  if (c.u2) desc("Управление клапаном контур 2");
  AddDateTimeRow("35-38", "Текущие дата и время", 70);
  AddFloatRow("39,40", "Напряжение встроенной батареи, В", 78);
  AddRow("41", "Контур 1: Код схемы", u16(41));
  desc("Cхема: " + SchemeName(scheme1));
  AddRow("42", "Контур 2: Код схемы", u16(42));
  desc("Cхема: " + SchemeName(scheme2));
  AddRow("43", "Контур 1: Корректировка температуры ,°С", s16(43));
  AddRow("44", "Контур 2: Корректировка температуры,°С", s16(44));
  const std::vector<std::string> circuit_bits = {
      "Работа разрешена", "Неиспр. датчика температуры подачи", "Неиспр. датчика температуры нар.воздуха",
      "Неиспр. датчика температуры обратки ТС", "Неиспр. датчика давления подпитки",
      "Превышено макс. время работы насоса подпитки"};
  AddRow("45", "Контур 1: Состояние", u16(45));
  desc("Cхема: " + SchemeName(scheme1));
  // The names go with bits 0 and 2 to 6; bit 1 gets no row.
  AddBitRows(45, circuit_bits, {0, 2, 3, 4, 5, 6});
  AddRow("46", "Контур 2: Состояние контура", u16(46));
  desc("Cхема: " + SchemeName(scheme2));
  AddBitRows(46, circuit_bits, {0, 2, 3, 4, 5, 6});
  AddFloatRow("47,48", "Контур 1: Уставка температуры,°С", 94);
  AddFloatRow("49,50", "Контур 2: Уставка температуры,°С", 98);
  const std::vector<std::string> pump_bits = {"Разрешено управление", "Работа", "Неисправность"};
  // Registers 51 to 54 alternate between the circuits: pump 1 of circuit 1, pump 1 of circuit 2,
  // then the second pumps.
  const char* const pumps[4] = {"Контур 1: Состояние насоса 1", "Контур 2: Состояние насоса 1",
                                "Контур 1: Состояние насоса 2", "Контур 2: Состояние насоса 2"};
  for (uint16_t k = 0; k < 4; ++k) {
    const uint16_t reg = static_cast<uint16_t>(51 + k);
    AddRow(std::to_string(reg), pumps[k], u16(reg));
    AddBitRows(reg, pump_bits, {0, 1, 2});
  }
  const std::vector<std::string> fan_bits = {
      "Работа контура разрешена", "Сработал датчик замораживания", "Неиспр. канального датчика температуры",
      "Неиспр. датчика температуры нар. воздуха", "Неиспр. датчика температуры контура нагрева",
      "Температура близка к точке замерзания"};
  AddRow("55", "Контур 1: Состояние вентилятора", u16(55));
  if (!c.v1) desc("Неактивно");
  AddBitRows(55, fan_bits, {0, 1, 2, 3, 4, 5});
  AddRow("56", "Контур 2: Состояние вентилятора", u16(56));
  if (!c.v2) desc("Неактивно");
  AddBitRows(56, fan_bits, {0, 1, 2, 3, 4, 5});
  AddFloatRow("57,58", "Уставка наружней температуры,°С", 114);
  AddRow("59", "Контур 1: Количество шагов", u16(59));
  AddRow("60", "Контур 2: Количество шагов", u16(60));
  AddFloatRow("61,62", "Контур 1: Процент открытия клапана", 122);
  AddFloatRow("63,64", "Контур 2: Процент открытия клапана", 126);
  AddRow("65", "Контур 1: Уставка комнатной температуры", u16(65));
  AddRow("66", "Контур 2: Уставка комнатной температуры", u16(66));
}

void ZibSession::ShowRunTimes() {
  const ZibClasses c = ZibClassesOf(scheme1, scheme2);
  struct RunTime {
    const char* name;
    bool active;
  };
  // The position in the array fixes the registers: entry k is a 32-bit count of seconds in 256 +
  // 2k and the one after. Entry 4 is in registers 264,265, at byte 528.
  const RunTime times[16] = {
      {"Контур 1: Наработка насоса 1 отопления", c.h1},         {"Контур 1: Наработка насоса 2 отопления", c.h1},
      {"Контур 1: Наработка насоса подпитки 1 отопления", c.h1}, {"Контур 1: Наработка насоса подпитки 2 отопления", c.h1},
      {"Контур 1: Наработка насоса 1 ГВС", c.w1},               {"Контур 1: Наработка насоса 2 ГВС", c.w1},
      {"Контур 1: Наработка насоса 1 вентиляции", c.v1},        {"Контур 1: Наработка насоса 2 вентиляции", c.v1},
      {"Контур 2: Наработка насоса 1 отопления", c.h2},         {"Контур 2: Наработка насоса 2 отопления", c.h2},
      {"Контур 2: Наработка насоса подпитки 1 отопления", c.h2}, {"Контур 2: Наработка насоса подпитки 2 отопления", c.h2},
      {"Контур 2: Наработка насоса 1 ГВС", c.w2},               {"Контур 2: Наработка насоса 2 ГВС", c.w2},
      {"Контур 2: Наработка насоса 1 вентиляции", c.v2},        {"Контур 2: Наработка насоса 2 вентиляции", c.v2},
  };
  for (int k = 0; k < 16; ++k) {
    const int reg = 256 + 2 * k;
    AddRunTimeRow(std::to_string(reg) + "," + std::to_string(reg + 1), times[k].name, 512u + 4u * k);
    // The counter's value is still shown when the scheme does not use the pump; the note only
    // marks it.
    if (!times[k].active) LastRow().cells[3] = "Неактивно";
  }
}

// Puts register r at byte 2r of image, so the offsets in the tables are twice the register
// numbers. The image has to hold at least 576 bytes for registers up to 287. Rows of the first
// table stay when the run times cannot be read.
bool ZibSession::ReadRegulator() {
  if (!ReadHoldingRegisters(0, 2, image.data())) return false;
  if (!ReadHoldingRegisters(16, 51, image.data() + 32)) return false;
  // Registers 41 and 42. Both tables choose their texts by the schemes, so these are set before
  // either is built.
  scheme1 = U16(82);
  scheme2 = U16(84);
  ShowRegulatorTable();
  if (!ReadHoldingRegisters(256, 32, image.data() + 512)) return false;
  ShowRunTimes();
  return true;
}

// Walks the record list and adds rows in its order. A channel that cannot be read gets an error
// row and the walk goes on, so one bad address does not fail the poll. Neighbouring inputs or
// coils share one request; other channels are read singly into the start of image.
void ZibSession::ShowChannelTable() {
  // The current groups of inputs and of coils: records [first, end) read
  // at once, with their values.
  int input_end = -1, input_first = -1, coil_end = -1, coil_first = -1;
  std::vector<uint8_t> input_values, coil_values;
  for (int i = 0; i < records.Count(); ++i) {
    const ZIB_GK_Record& r = *records.Get(i);
    const std::string type_text = ZIB_GK_Record_TypeText(r);
    const uint16_t address = r.addressRead();
    const std::string address_text = std::to_string(address);
    // To be called straight after the failed read, while last_error still holds its reason.
    const auto error_row = [&] {
      AddRow(address_text, r.name(), last_error);
      LastRow().cells[3] = kZibReadError;
      LastRow().cells[4] = type_text;
    };
    if (!r.readable()) {
      AddRow(address_text, r.name(), "Только для записи");
      // Ties the row to its entry in records. Rows for inputs, single bits, failed reads and
      // unknown types are left without this link.
      LastRow().record = i;
      LastRow().cells[4] = type_text;
      continue;
    }
    const uint8_t ptype = r.paramType();
    if (ptype == 7 || ptype == 8) {
      const bool coil = ptype == 8;
      int& end = coil ? coil_end : input_end;
      int& first = coil ? coil_first : input_first;
      std::vector<uint8_t>& values = coil ? coil_values : input_values;
      (coil ? input_end : coil_end) = -1;  // a record of the other kind ends that group
      // Reads only when record i is outside the group in hand. With coils 256, 257, 258 in records
      // 5 to 7, record 5 sets first = 5, end = 8 and reads three; records 6 and 7 then take
      // values[1] and values[2].
      if (!(i >= first && i < end)) {
        int j = i + 1;
        while (j < records.Count() && j - i < kZibMaxGroup) {
          const ZIB_GK_Record& next = *records.Get(j);
          // A group needs the same kind, readable records and addresses without a gap. The sum is
          // an int, so behind address 65535 it becomes 65536 and matches no record instead of
          // wrapping to 0.
          if (next.paramType() != ptype || !next.readable() || next.addressRead() != address + (j - i)) break;
          ++j;
        }
        const uint16_t n = static_cast<uint16_t>(j - i);
        if (!(coil ? ReadCoils(address, n) : ReadDiscreteInputs(address, n))) {
          // Forgets the group, so the next record tries again with a request that starts at its
          // own address.
          end = -1;
          error_row();
          continue;
        }
        first = i;
        end = j;
        // Copied out, so the group's later rows do not depend on what image holds by then.
        values.assign(image.begin(), image.begin() + n);
      }
      const bool on = values[static_cast<size_t>(i - first)] != 0;
      AddRow((coil ? "COIL " : "INP ") + address_text, r.name(), on ? "1" : "0");
      if (coil) LastRow().record = i;
      // Coil texts are in file 0xFFFF and input texts in 0xFFFE, with the address as the record
      // number.
      const std::string description = ReadDescription(coil ? 0xFFFF : 0xFFFE, address);
      LastRow().cells[3] = description;
      LastRow().cells[4] = type_text;
      // Ten inputs from address 256 and eleven coils from 256 keep their texts in texts as well:
      // input 258 goes to kZibTextDi + 2.
      if (!coil && address >= 256 && address <= 265) texts[kZibTextDi + (address - 256)] = description;
      if (coil && address >= 256 && address <= 266) texts[kZibTextDo + (address - 256)] = description;
      continue;
    }
    const uint16_t n = ZIB_GK_Record_RegisterCount(r);
    // Zero for an unknown data type or a string whose mask is 0; the row then shows a blank value.
    if (n == 0) {
      AddRow(address_text, r.name(), "");
      LastRow().cells[4] = type_text;
      continue;
    }
    // A string of 300 registers or more gets no row. One of 124 to 299 is refused by
    // ReadHoldingRegisters over TCP and becomes an error row.
    if (r.dataType() == 9 && n >= 300) continue;
    if (!ReadHoldingRegisters(address, n, image.data())) {
      error_row();
      continue;
    }
    if (ptype == 1 || ptype == 2) {
      const uint16_t value = U16(0);
      // One row for each bit that is wired. With BitMap(3) = 7 at address 40, the row is "40.3"
      // for DI7; unused bits are skipped.
      for (int b = 0; b < 16; ++b) {
        const int k = r.BitMap(b);
        if (k == 0) continue;
        AddRow(address_text + "." + std::to_string(b),
               (ptype == 1 ? "Дискретный вход DI" : "Дискретный выход DO") + std::to_string(k),
               ZibContactText((value >> b) & 1));
        // Bit texts are records 1 to 16, since record 0 is the text of the register as a whole,
        // read further down.
        LastRow().cells[3] = ReadDescription(address, static_cast<uint16_t>(b + 1));
        LastRow().cells[4] = type_text;
      }
      continue;
    }
    const uint8_t dtype = r.dataType();
    if (dtype == 9) {
      AddRow(address_text + "-" + std::to_string(address + n - 1), r.name(),
             ZibText(std::span<const uint8_t>(image).first(2u * n), 2u * n));
    } else if (dtype == 12) {
      const ZibDateTime dt =
          AddDateTimeRow(address_text + "-" + std::to_string(address + 3), "Текущие дата и время", 0);
      // Here the difference joins the description, because cell 4, where AddDateTimeRow put it, is
      // overwritten with the type.
      LastRow().cells[3] = ReadDescription(address, 0) + " (" + dt.discrepancy + ")";
      LastRow().cells[4] = type_text;
      LastRow().record = i;
      continue;
    } else {
      std::string reg = address_text;
      if (n == 2) reg += "," + std::to_string(address + 1);
      if (n == 4) reg += "-" + std::to_string(address + 3);
      double value = 0;
      switch (dtype) {
        // An 8-bit value takes half a register and the mask says which: for bytes 12 34 in hex a
        // mask of 0 gives 18, any other mask 52.
        case 2: value = r.mask() == 0 ? image[0] : image[1]; break;
        case 3: value = static_cast<int8_t>(r.mask() == 0 ? image[0] : image[1]); break;
        case 4: value = U16(0); break;
        case 5: value = static_cast<int16_t>(U16(0)); break;
        case 6: value = U32(0); break;
        case 7: value = static_cast<int32_t>(U32(0)); break;
        case 8: value = F32(0); break;
        case 13: value = F64(0); break;
        default: value = 0; break;
      }
      AddRow(reg, r.name(), ptype == 9 ? RunTimeText(U32(0)) : foundation::FormatFloatPattern("0.###", value));
    }
    LastRow().record = i;
    const std::string description = ReadDescription(address, 0);
    LastRow().cells[3] = description;
    LastRow().cells[4] = type_text;
    // Two-register values at the nine analog addresses leave their description in texts too.
    if (n == 2) {
      for (int k = 0; k < 9; ++k)
        if (address == kZibAnalogAddresses[k]) texts[static_cast<size_t>(kZibTextAnalog + k)] = description;
    }
  }
}

// Clears the earlier results first, so a failed poll shows no old rows, though rows added before
// the failure remain. The polls counter moves on success alone. An open port is closed on both
// ways out.
ZibSession::PollResult ZibSession::Poll() {
  records.Clear();
  rows.clear();
  lamps = false;
  fbd = -1;
  if (!OpenPort()) return PollResult::kPortFailed;
  bool ok = ReadIdentity();
  if (ok) {
    if (!zib_xxx) {
      ok = ReadRegulator();
    } else {
      ok = ReadChannelList();
      if (ok) ShowChannelTable();
    }
  }
  if (!ok) {
    const std::string error = last_error;
    ClosePort();
    last_error = error;
    return PollResult::kFailed;
  }
  ++polls;
  Log("Данные получены...");
  ClosePort();
  return PollResult::kOk;
}

// Opens and closes the port itself, so it is meant to be called between polls.
ZibSession::WriteResult ZibSession::WriteCoil(uint16_t address, bool on) {
  if (!OpenPort()) return WriteResult::kPortFailed;
  WriteResult result = WriteResult::kOk;
  if (!tcp) {
    COM_MODBUS master(slave, timeout, link());
    if (journal && journal->on()) master.journal = journal;
    if (!master.write_single_coil(address, on)) {
      last_error = master.get_error_text();
      result = WriteResult::kFailed;
    }
  } else {
    uint8_t request[12];
    // Function 5 codes on as FF00 and off as 0000. The answer repeats the request, which is why
    // all 12 bytes are compared.
    BuildModbusTcpRequest(request, 5, address, on ? 0xFF00 : 0x0000);
    request[6] = slave;
    uint8_t answer[kZibTcpAnswer] = {};
    if (!TcpTransact(request, answer, 12)) {
      result = WriteResult::kFailed;
    } else if (!CheckModbusTcpEchoAnswer(answer, request, 12)) {
      // An answer of another write: this one is not confirmed.
      last_error = "Ошибка в ответе...";
      result = WriteResult::kFailed;
    }
  }
  const std::string error = last_error;
  ClosePort();
  last_error = error;
  return result;
}

// Writes the bytes of a plan that PlanZibWrite accepted; that keeps count at 40 or less, within
// both plan.bytes and the 256-byte request. Over TCP, kBadAnswer means an answer came but did not
// match, so the controller may have taken the value.
ZibSession::WriteResult ZibSession::WriteRegisters(uint16_t address, const ZibWritePlan& plan, bool journal_write) {
  // Stays in the session afterwards. A value from 10 to 49 passes here and is raised to 50 by
  // TcpTransact if the write goes over TCP.
  if (timeout < 10) timeout = 500;
  if (!OpenPort()) return WriteResult::kPortFailed;
  const uint16_t count = plan.registers;
  if (journal_write)
    Log("Запись регистров: Адрес=" + std::to_string(address) + " Количество=" + std::to_string(count));
  WriteResult result = WriteResult::kOk;
  if (!tcp) {
    COM_MODBUS master(slave, timeout, link());
    if (journal && journal->on()) master.journal = journal;
    std::vector<uint16_t> values(count);
    // The first byte of a pair becomes the high half, so the bytes travel in the plan's order,
    // just as the TCP branch copies them.
    for (uint16_t k = 0; k < count; ++k)
      values[k] = static_cast<uint16_t>((plan.bytes[2u * k] << 8) | plan.bytes[2u * k + 1]);
    if (!master.write_multulze_registers(address, count, values.data())) {
      last_error = master.get_error_text();
      result = WriteResult::kFailed;
    }
  } else {
    uint8_t request[256];
    BuildModbusTcpWriteRegisters(request, address, 0);
    // The length counts what follows it: unit, function, address, count and byte count make 7,
    // then the data. Two registers give 11 in a request of 17 bytes. It is set here because the
    // builder was given a count of 0.
    request[5] = static_cast<uint8_t>(2 * count + 7);
    request[6] = slave;
    request[10] = static_cast<uint8_t>(count >> 8);
    request[11] = static_cast<uint8_t>(count);
    request[12] = static_cast<uint8_t>(2 * count);
    std::memcpy(request + 13, plan.bytes.data(), 2u * count);
    uint8_t answer[kZibTcpAnswer] = {};
    if (!TcpTransact(std::span<const uint8_t>(request, 13u + 2u * count), answer, 12)) {
      result = WriteResult::kFailed;
    } else if (!CheckModbusTcpWriteAnswer(answer, address, static_cast<uint8_t>(count))) {
      last_error = "Ошибка в ответе...";
      result = WriteResult::kBadAnswer;
    }
  }
  const std::string error = last_error;
  ClosePort();
  last_error = error;
  return result;
}

}  // namespace engineering
