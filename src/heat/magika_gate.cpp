/*
 * Reads the meter through a gateway whose frames carry a '$' '#' prefix, a length byte and a
 * Modbus CRC around numbered 16-bit cells. Everything rests on two exchanges: Obmen4 reads cells
 * and Obmen6 writes one, each checking the whole answer before it reports success. OpenChannel
 * comes first, then ReadIdentity, which fills the members that the caption and the current values
 * depend on. The archive is fetched by writing commands to one cell and reading a length and a
 * block from the cells after it; the template read at the start tells how to cut each record into
 * columns.
 */
#include "heat/magika_gate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "devkit/byte_exchange.h"
#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "link/controller_connection.h"
#include "platform/ticks.h"
#include "platform/wait_pump.h"

namespace heat {

namespace {

// The high half of the byte is the tens: 0x27 gives 27. The halves are not checked to be decimal
// digits.
unsigned GateBcd(uint8_t byte) { return (byte >> 4) * 10u + (byte & 0x0F); }

// The gateway's exchange on the kit: the request written without a drain
// wait (the buffers are purged by the caller), the answer taken by the
// port's read within its time-out.
bool GateTransact(TZVDConnection* connection, std::span<const uint8_t> request, std::span<uint8_t> answer,
                  devkit::ExchangeFault* fault) {
  devkit::ExchangeOptions options;
  options.drain_asks = 0;
  options.port_read = true;
  devkit::ByteExchange exchange(connection);
  // Any non-negative result counts as received. The fault is handed out in both cases, because the
  // callers treat a cancelled exchange and a failed write differently from a missing answer.
  const bool ok = exchange.Transact(request, answer, answer.size(), options) >= 0;
  *fault = exchange.fault();
  return ok;
}

// Bytes past the end read as 0, so a record shorter than its template still decodes into a full
// row.
uint8_t GateByteAt(std::span<const uint8_t> bytes, size_t offset) {
  return offset < bytes.size() ? bytes[offset] : 0;
}

std::string GateHex4(unsigned value) {
  char text[8];
  // The mask limits the text to four digits, which keeps it well within the buffer.
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// The kind selects both the format and the size of a field: 0 a date, 1 an hour, 2 a float, 3
// two-byte minutes, 4 a plain byte, 5 three-byte minutes. The name is a borrowed pointer and must
// outlive the entry.
struct GateArcName {
  const char* name;
  int kind;
};

std::vector<GateArcName> GateArcNames() {
  std::vector<GateArcName> names = {{"DATE", 0}, {"HOUR", 1}};
  // Static because the returned entries point into these strings; a local list would leave them
  // dangling. The list is complete before any pointer is taken, so no later growth can move the
  // strings.
  static const std::vector<std::string> kFloats = [] {
    std::vector<std::string> out;
    for (int i = 1; i <= 6; ++i) out.push_back("M" + std::to_string(i));
    for (int i = 1; i <= 6; ++i) out.push_back("sM" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) out.push_back("Q" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) out.push_back("sQ" + std::to_string(i));
    for (int i = 1; i <= 7; ++i) out.push_back("T" + std::to_string(i));
    for (int i = 1; i <= 6; ++i) out.push_back("P" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) out.push_back("uM" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) out.push_back("pM" + std::to_string(i));
    // Each base gives four names in a row, the bare one and those numbered 1 to 3. The group
    // arithmetic below relies on this.
    for (const char* base : {"TNORM", "TMIN", "TMAX", "TDELTAT", "TSUHOST", "TNKP", "TAVARIA", "ERRORCODE", "MODES", "sTNORM"}) {
      out.push_back(base);
      for (int i = 1; i <= 3; ++i) out.push_back(base + std::to_string(i));
    }
    return out;
  }();
  for (size_t i = 0; i < kFloats.size(); ++i) {
    const std::string& name = kFloats[i];
    int kind = 2;
    // The float names before TNORM number 6+6+3+3+7+6+3+3 = 37, so a name added among them must
    // change this limit and the one below. ERRORCODE2 has index 67, (67 - 37) / 4 is group 7, and
    // its kind is 4.
    if (i >= 37) {
      const size_t group = (i - 37) / 4;  // TNORM .. TAVARIA, ERRORCODE, MODES, sTNORM
      kind = group < 7 ? 3 : group < 9 ? 4 : 5;
    }
    names.push_back({name.c_str(), kind});
  }
  return names;
}

// Compares without regard to case, after the lengths have matched. The casts are needed because
// toupper is undefined for negative char values.
bool GateSameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Formats one field starting at `at`. The bytes read for a kind must agree with GateArcKindSize,
// or all later columns of the row shift.
std::string GateArcValue(int kind, std::span<const uint8_t> r, size_t at) {
  char text[48];
  switch (kind) {
    case 0:
      std::snprintf(text, sizeof text, "%u.%u.%u", GateBcd(GateByteAt(r, at)), GateBcd(GateByteAt(r, at + 1)),
                    GateBcd(GateByteAt(r, at + 2)));
      return text;
    case 1: std::snprintf(text, sizeof text, "%u", GateBcd(GateByteAt(r, at))); return text;
    case 2: return MagikaQ(GateFloat(r, at));
    // Minutes in an archive record come low byte first, unlike the floats beside them: 3C 00 is 60
    // minutes and shows as 1.00.
    case 3: return MagikaD((GateByteAt(r, at) | (GateByteAt(r, at + 1) << 8)) / 60.0);
    case 4: std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(GateByteAt(r, at))); return text;
    default:
      // Three-byte minutes, low byte first: A0 05 00 is 1440 and shows as 24.00.
      return MagikaD((GateByteAt(r, at) | (GateByteAt(r, at + 1) << 8) | (GateByteAt(r, at + 2) << 16)) / 60.0);
  }
}

}  // namespace

uint16_t GateCrc16(const uint8_t* bytes, size_t length) { return ::ModbusCrc16(bytes, length); }

// The length byte 6 counts the address to the word, and the CRC covers the same six bytes, not the
// prefix or the length. Numbers go high byte first but the CRC low byte first. For function 4,
// cell 1002 and 125 cells the body is the address, 04 03 EA 00 7D, and the frame has 11 bytes.
std::vector<uint8_t> GateRequest(uint8_t address, uint8_t function, uint16_t cell, uint16_t word) {
  std::vector<uint8_t> frame = {'$',
                                '#',
                                6,
                                address,
                                function,
                                static_cast<uint8_t>(cell >> 8),
                                static_cast<uint8_t>(cell),
                                static_cast<uint8_t>(word >> 8),
                                static_cast<uint8_t>(word)};
  const uint16_t crc = GateCrc16(frame.data() + 3, 6);
  frame.push_back(static_cast<uint8_t>(crc));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

// A plain big-endian IEEE single, so 3F 80 00 00 is 1.0; MagikaFloat expects another bit layout
// and cannot be used for these cells.
double GateFloat(std::span<const uint8_t> bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return 0;
  const uint32_t bits = (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
                        (uint32_t{bytes[offset + 2]} << 8) | bytes[offset + 3];
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

uint16_t GateUInt16(std::span<const uint8_t> bytes, size_t offset) {
  if (offset + 2 > bytes.size()) return 0;
  return static_cast<uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

// Signed on purpose: FF FF FF FF becomes -1, the value GateSeriesOf treats as an unknown series.
int32_t GateInt32(std::span<const uint8_t> bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return 0;
  return static_cast<int32_t>((uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
                              (uint32_t{bytes[offset + 2]} << 8) | bytes[offset + 3]);
}

// The first matching test decides. A config3 of -1 comes first because it has every bit set and
// would otherwise pass the bit tests below. 0x0A is tested before 0x80, so 0x82 is series Т rather
// than Е. An unknown series gets the same counts as series A, which lets the current values still
// be read.
GateSeries GateSeriesOf(uint16_t config2, int64_t config3) {
  if (config3 == -1) return {"серия ?", 1, 3};
  if ((config2 & 0x100) && !(config2 & 0x08)) return {"серия A", 1, 3};
  if (!(config2 & 0x08)) return {"серия ?", 1, 3};
  if (config3 & 0x0A) return {"серия Т", 3, 7};
  if (config3 & 0x80) return {"серия Е", 2, 4};
  return {"серия A", 1, 3};
}

std::string GateGenerationText(uint16_t program_version) {
  // A version of 0 counts as the old meter, as does any with 74 in its high byte: 0x4A10 gives 74,
  // while 0x5001 gives 80 and the refusal text.
  if (program_version != 0 && (program_version >> 8) != 74)
    return "счетчик нового поколения - не поддерживается этим драйвером";
  return "старый счетчик через шлюз RS232-RS232";
}

std::optional<int> FindArcParam(const std::string& name) {
  // Built once at the first call and then searched in order; a name that is not in the list gives
  // nullopt.
  static const std::vector<GateArcName> kNames = GateArcNames();
  for (const GateArcName& entry : kNames)
    if (GateSameName(name, entry.name)) return entry.kind;
  return std::nullopt;
}

// Bytes each kind takes in a record, indexed by kind; a kind outside 0 to 5 takes none.
size_t GateArcKindSize(int kind) {
  static constexpr std::array<size_t, 6> kSizes = {3, 1, 4, 2, 1, 3};
  return kind >= 0 && kind < 6 ? kSizes[static_cast<size_t>(kind)] : 0;
}

// Only the blank separates names, and runs of blanks produce no empty ones: "DATE  M1" gives DATE
// and M1. Any other character stays part of its name.
std::vector<std::string> GateTemplateNames(const std::string& text) {
  std::vector<std::string> names;
  std::string name;
  for (const char c : text) {
    if (c == ' ') {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  // The last name needs no blank after it.
  if (!name.empty()) names.push_back(name);
  return names;
}

// Walks the template and the record side by side, each name advancing the offset by the size of
// its kind. With "DATE HOUR M1" the fields start at 0, 3 and 4 and the record should have 8 bytes.
// Cell 0 is for the row number, so the value of name j goes to cell j + 1.
GateArcRow DecodeArcRec(const std::string& template_text, int row_number, std::span<const uint8_t> record) {
  GateArcRow row;
  const std::vector<std::string> names = GateTemplateNames(template_text);
  row.cells.assign(names.size() + 1, std::string());
  size_t offset = 0;
  for (size_t j = 0; j < names.size(); ++j) {
    const std::optional<int> kind = FindArcParam(names[j]);
    if (!kind) {
      // Without a kind the size of this field is unknown and nothing after it can be located, so
      // decoding stops and only the cells before it are kept.
      row.unknown_name = names[j];
      row.cells.resize(j + 1);
      return row;
    }
    row.cells[j + 1] = GateArcValue(*kind, record, offset);
    offset += GateArcKindSize(*kind);
  }
  row.cells[0] = std::to_string(row_number);
  // Set when the template describes more or fewer bytes than the record has; the cells are filled
  // either way.
  row.size_mismatch = offset != record.size();
  return row;
}

// Both pointers are kept, not owned, and must outlive the session. The connection may be null, in
// which case opening and the exchanges return false; the host is used without a check.
MagikaGateSession::MagikaGateSession(TZVDConnection* connection, MagikaHost* host, uint8_t port)
    : Port(port), connection_(connection), host_(host) {}

// Milliseconds since t0_, which each exchange sets just before it sends.
std::string MagikaGateSession::Elapsed() const { return std::to_string(sys::GetTickCount64() - t0_); }

// A pause after an answered or unanswered exchange; a settle_ms of 0 or less means none.
void MagikaGateSession::Settle() const {
  if (settle_ms > 0) sys::Sleep(static_cast<uint32_t>(settle_ms));
}

// Logs bytes left in the input queue around an exchange; an empty queue or a failed query logs
// nothing.
void MagikaGateSession::QueueReport(const char* when, int function) {
  int32_t waiting = 0;
  if (connection_ && connection_->AdapterGetInQueue(&waiting) && waiting > 0)
    host_->Log("Obmen" + std::to_string(function) + " " + when + ": В буфере осталось " + std::to_string(waiting) +
               " байт");
}

bool MagikaGateSession::OpenChannel() {
  // The time-out is set only on a port that did open.
  const bool opened = connection_ && connection_->AdapterOpen(Port, 7, 0, 0, 0);
  if (opened) connection_->SetTimeout(kGatePortTimeoutMs);
  // Refreshed after a failure too, because the error message and the caption both show it.
  PortText = connection_ ? connection_->AdapterDescribe(200) : std::string();
  if (opened) {
    host_->Log("Канал связи инициализирован успешно: " + PortText);
  } else {
    const std::string error = connection_ ? connection_->GetLastErrorText() : std::string();
    const int32_t code = connection_ ? connection_->GetLastError() : 0;
    host_->Log("Не могу инициализировать канал связи: " + PortText + " " + error + " [" + std::to_string(code) + "]");
  }
  return opened;
}

void MagikaGateSession::ReopenLostChannel() {
  // The window opens its channel once; a port lost since (a pulled adapter,
  // a converter that closed) is opened again by its name at the next
  // request instead of being talked to dead.
  if (connection_ && connection_->AdapterPortLost()) OpenChannel();
}

// Reads `count` cells into `destination`, which must have room for 2 * count bytes. It is written
// only after every check has passed, so a failed read leaves the caller's data alone.
bool MagikaGateSession::Obmen4(uint8_t address, uint16_t first_cell, uint16_t count, uint8_t* destination) {
  // At 125 cells the data is 250 bytes and the answer's length byte 253, which still fits into one
  // byte.
  if (count > kGateMaxCells) {
    host_->Log("Obmen4: считывание более 125 ячеек недопустимо !");
    return false;
  }
  // The window whose waits are pumped ended: no further request.
  if (!connection_ || sys::WaitsStopped()) return false;
  ReopenLostChannel();
  // Must come before the purge, which empties the queue it reports on.
  QueueReport("before", 4);
  connection_->AdapterPurge();
  const std::vector<uint8_t> request = GateRequest(address, 4, first_cell, count);
  t0_ = sys::GetTickCount64();
  const size_t data = 2u * count;
  // Eight bytes surround the cells: prefix 2, length, address, function, byte count and CRC 2.
  // Four cells therefore make an answer of 16 bytes.
  std::vector<uint8_t> answer(data + 8, 0);
  devkit::ExchangeFault fault = devkit::ExchangeFault::None;
  const bool received = GateTransact(connection_, request, answer, &fault);
  // Ended by the window's closing: nothing to report.
  if (fault == devkit::ExchangeFault::Cancelled) return false;
  if (!received && fault == devkit::ExchangeFault::Write) {
    host_->Log("Ошибка посылки запроса функцию 4 [" + Elapsed() + " мсек]");
    return false;
  }
  bool ok = false;
  if (!received) {
    host_->Log("ответ не получен функцию 4 Addr " + std::to_string(first_cell) + " Count " + std::to_string(count) +
               " [" + Elapsed() + " мсек]");
  } else {
    // '$' '#', the length, the address, the function, the byte count, the
    // cells and the CRC (low byte first) over the address to the cells.
    const std::span<const uint8_t> bytes(answer);
    wire::ByteReader reader(bytes);
    const uint8_t dollar = reader.U8(), hash = reader.U8(), length = reader.U8();
    reader.Skip(2);
    const uint8_t byte_count = reader.U8();
    const std::span<const uint8_t> cells = reader.Take(data);
    const uint8_t crc_lo = reader.U8(), crc_hi = reader.U8();
    // Starts after the prefix and the length and takes the address, the function, the byte count
    // and the cells: 11 bytes for four cells.
    const std::span<const uint8_t> covered = bytes.subspan(3, data + 3);
    const uint16_t crc = GateCrc16(covered.data(), covered.size());
    // The CRC goes first; the prefix and the length byte lie outside it and need their own tests
    // afterwards.
    if ((crc & 0xFF) != crc_lo || (crc >> 8) != crc_hi) {
      host_->Log("неверная crc в ответе на функцию 4: " + std::to_string(crc & 0xFF) + "!=" + std::to_string(crc_lo) +
                 " " + std::to_string(crc >> 8) + "!=" + std::to_string(crc_hi));
    } else if (dollar != '$' || hash != '#') {
      host_->Log("неверный префикс ответа на функцию 4");
    } else if (length != data + 3) {
      host_->Log("неверный размер ответа в префиксе на функцию 4: " + std::to_string(length) +
                 "!=" + std::to_string(data + 3));
    } else if (byte_count != static_cast<uint8_t>(data)) {
      host_->Log("неверный размер ответа на функцию 4: " + std::to_string(byte_count) + "!=" + std::to_string(data));
    } else {
      std::copy(cells.begin(), cells.end(), destination);
      ok = true;
    }
  }
  // Reached after a rejected or missing answer as well, so the gateway gets its pause before the
  // next request. Only a cancelled exchange or a failed write returns earlier.
  QueueReport("after", 4);
  Settle();
  return ok;
}

// Writes one cell. The answer has the layout of the request, 11 bytes, and must repeat the cell
// and the value; only then is the write taken as done.
bool MagikaGateSession::Obmen6(uint8_t address, uint16_t cell, uint16_t value) {
  if (!connection_ || sys::WaitsStopped()) return false;
  ReopenLostChannel();
  QueueReport("before", 6);
  connection_->AdapterPurge();
  const std::vector<uint8_t> request = GateRequest(address, 6, cell, value);
  t0_ = sys::GetTickCount64();
  std::array<uint8_t, 11> answer{};
  devkit::ExchangeFault fault = devkit::ExchangeFault::None;
  const bool received = GateTransact(connection_, request, answer, &fault);
  if (fault == devkit::ExchangeFault::Cancelled) return false;
  if (!received && fault == devkit::ExchangeFault::Write) {
    host_->Log("Ошибка посылки запроса функцию 6 [" + Elapsed() + " мсек]");
    return false;
  }
  // '$' '#', the length, the address, the function, the cell, the value
  // and the CRC (low byte first) over the address to the value.
  const std::span<const uint8_t> bytes(answer);
  // Parsed before the test for a received answer. This does no harm, as the array starts zeroed
  // and the fields are used only in the branches after that test.
  wire::ByteReader reader(bytes);
  const uint8_t dollar = reader.U8(), hash = reader.U8(), length = reader.U8();
  reader.Skip(2);
  const uint16_t echoed_cell = reader.U16Be(), echoed_value = reader.U16Be();
  const uint16_t sent_crc = reader.U16Le();
  const std::span<const uint8_t> covered = bytes.subspan(3, 6);
  bool ok = false;
  if (!received) {
    host_->Log("ответ не получен функцию 6 Addr " + std::to_string(cell) + " Data " + std::to_string(value) + " [" +
               Elapsed() + " мсек]");
  } else if (GateCrc16(covered.data(), covered.size()) != sent_crc) {
    host_->Log("неверная crc в ответе на функцию 6");
  } else if (dollar != '$' || hash != '#') {
    host_->Log("неверный префикс ответа на функцию 6");
  } else if (length != 6) {
    host_->Log("неверный размер ответа на функцию 6: " + std::to_string(length) + "!=6");
  } else if (echoed_cell != cell) {
    host_->Log("неверный адрес в ответе на функцию 6");
  } else if (echoed_value != value) {
    host_->Log("неверные данные в ответе на функцию 6");
  } else {
    ok = true;
  }
  QueueReport("after", 6);
  Settle();
  return ok;
}

// Four independent reads: one that fails leaves its members as they were and the others still run.
// Each takes at most four cells, which is what the 8-byte block holds.
void MagikaGateSession::ReadIdentity() {
  std::array<uint8_t, 8> block{};
  if (Obmen4(kGateAddress, 0, 4, block.data())) {
    // The length is given because the eight bytes carry no terminator.
    SerialNumber.assign(reinterpret_cast<const char*>(block.data()), 8);
    host_->Log("Серийный номер считан: " + SerialNumber);
  }
  // Four cells hold three values: Version and Config2 take one cell each, Config3 the remaining
  // two.
  if (Obmen4(kGateAddress, 4, 4, block.data())) {
    Version = GateUInt16(block, 0);
    Config2 = GateUInt16(block, 2);
    Config3 = GateInt32(block, 4);
    host_->Log("Версия считана: Version " + GateHex4(Version) + "h Config2 " + GateHex4(Config2) + "h Config3 " +
               std::to_string(Config3));
  }
  if (Obmen4(kGateAddress, 50, 1, block.data())) {
    ProgramVersion = GateUInt16(block, 0);
    host_->Log("Версия программы шлюза: " + GateHex4(ProgramVersion) + "h  (" + GateGenerationText(ProgramVersion) +
               ")");
  }
  // Remembers whether the two settings are valid; ShowCurrentValues leaves their rows out
  // otherwise.
  SettingsRead = Obmen4(kGateAddress, 18, 4, block.data());
  if (SettingsRead) {
    Thv = GateFloat(block, 0);
    DTmin = GateFloat(block, 4);
    host_->Log("Настройки считаны: Thv " + MagikaD(Thv) + "°С dTmin " + MagikaD(DTmin) + "°С");
  }
}

// Rows are numbered as they are shown, so a block that fails or a value that is skipped leaves no
// gap in the grid.
void MagikaGateSession::ShowCurrentValues() {
  const GateSeries series = Series();
  int row = 1;
  std::vector<uint8_t> block(2u * kGateMaxCells, 0);
  {
    if (Obmen4(kGateAddress, 15, 3, block.data())) {
      char text[40];
      // The date bytes arrive in the reverse of the displayed order, the time bytes in the same
      // order: BCD 24 05 17 09 30 00 prints as "17.05.24 09:30:00".
      std::snprintf(text, sizeof text, "%02u.%02u.%02u %02u:%02u:%02u", GateBcd(block[2]), GateBcd(block[1]),
                    GateBcd(block[0]), GateBcd(block[3]), GateBcd(block[4]), GateBcd(block[5]));
      host_->SetCurrentRow(row++, "Дата время", text);
    }
  }
  struct GateBlock {
    uint16_t cell;
    const char* name;
    const char* unit;
    // Chooses how many values the block has: one per system if set, otherwise one per channel.
    bool per_system;
    bool fixed;  // "#,##0.00"
    bool skip_zero;
  };
  // The order of the entries is the order of the rows.
  static constexpr GateBlock kBlocks[] = {
      {100, "G", ", м3/ч", false, false, false},   {120, "M", ", т/ч", false, false, false},
      {140, "t", ", °C", false, true, false},      {170, "P", ", атм", false, true, false},
      {160, "Q", ", Гкал/ч", true, false, false},  {400, "SM", ", т", false, false, false},
      {420, "E", ", Гкал", true, false, false},    {430, "Тр", ", ч", false, true, false},
      {432, "Тн", ", ч", true, true, false},       {640, "D", ", мм", false, false, true},
      {600, "Gmax", ", м3/ч", false, false, true}, {620, "Gmin", ", м3/ч", false, false, true},
  };
  for (const GateBlock& b : kBlocks) {
    // The block at 430 holds a single value whatever the series, and its name gets no number.
    const bool single = b.cell == 430;
    const int n = single ? 1 : b.per_system ? series.systems : series.channels;
    // A float takes two cells, hence 2 * n; three channels need six. A failed block is left out
    // and the next one tried.
    if (!Obmen4(kGateAddress, b.cell, static_cast<uint16_t>(2 * n), block.data())) continue;
    for (int k = 1; k <= n; ++k) {
      const double value = GateFloat(block, 4u * static_cast<size_t>(k - 1));
      // Skipping keeps the numbering: if channel 2 is zero, the next row is still named with 3.
      if (b.skip_zero && value == 0) continue;
      const std::string name = std::string(b.name) + (single ? "" : std::to_string(k)) + b.unit;
      host_->SetCurrentRow(row++, name, b.fixed ? MagikaD(value) : MagikaQ(value));
    }
  }
  if (!SettingsRead) return;
  host_->SetCurrentRow(row++, "Thv, °С", MagikaD(Thv));
  host_->SetCurrentRow(row++, "dTmin, °С", MagikaD(DTmin));
}

// Reads `length` bytes in one request or two and sizes the buffer itself. On failure `mark` is set
// to the text of the part that failed; on success it is left untouched.
bool MagikaGateSession::ReadBlock(uint16_t first_cell, int length, std::vector<uint8_t>* block, const char* mark_one,
                                  const char* mark_two, const char** mark) {
  // Rounds an odd length up to a whole cell: 251 bytes need 126 cells.
  const int cells = (length + 1) / 2;
  // Never smaller than a full request, because the first of two reads always writes 250 bytes.
  block->assign(static_cast<size_t>(std::max(cells, int{kGateMaxCells})) * 2 + 2, 0);
  if (length <= 250) {
    if (Obmen4(kGateAddress, first_cell, static_cast<uint16_t>(cells), block->data())) return true;
    *mark = mark_one;
    return false;
  }
  // A longer block is split at 125 cells: 300 bytes are 150 cells, read as 125 and then 25, the
  // second part landing at byte 250.
  if (!Obmen4(kGateAddress, first_cell, kGateMaxCells, block->data())) {
    *mark = mark_one;
    return false;
  }
  // A block over 500 bytes asks for more than 125 cells here and is refused.
  if (!Obmen4(kGateAddress, static_cast<uint16_t>(first_cell + kGateMaxCells),
              static_cast<uint16_t>(cells - kGateMaxCells), block->data() + 250)) {
    *mark = mark_two;
    return false;
  }
  return true;
}

// Cell 1000 takes the commands, 1001 gives the length of what is ready and 1002 starts its bytes.
// Command 1 prepares the template, 2 the next record, and 4 is sent once the end is found. The
// order is fixed, since the length must be read after its command and before the block. Returns
// true only when a record of length 0 was met; an error or 1000 records without that end give
// false.
bool MagikaGateSession::ObmenDayArchive() {
  const char* mark = nullptr;
  bool reached = false;
  std::array<uint8_t, 2> word{};
  std::vector<uint8_t> block;
  if (!Obmen6(kGateAddress, 1000, 1)) {
    mark = "ошибка инициализации передачи архива";
  } else if (!Obmen4(kGateAddress, 1001, 1, word.data())) {
    mark = "ошибка чтения длины шаблона";
  } else {
    const int length = GateUInt16(word, 0);
    host_->Log("длина шаблона " + std::to_string(length));
    // Both calls read the same way; they differ only in the marks, which tell a split read from a
    // single one.
    const bool read = length > 250 ? ReadBlock(1002, length, &block, "ошибка 1", "ошибка 2", &mark)
                                   : ReadBlock(1002, length, &block, "ошибка 3", "ошибка 3", &mark);
    if (read) {
      // Cut to the reported length, as the buffer is longer and padded with zeros.
      Template.assign(reinterpret_cast<const char*>(block.data()), static_cast<size_t>(length));
      // The extra first title stands over the row number that DecodeArcRec puts into cell 0.
      std::vector<std::string> titles = {"№"};
      for (const std::string& name : GateTemplateNames(Template)) titles.push_back(name);
      host_->SetArchiveRow(0, titles);
      host_->Log("Шаблон архива: " + Template);
      for (int i = 1; i <= 1000; ++i) {
        if (!Obmen6(kGateAddress, 1000, 2)) {
          mark = "ошибка 4";
          break;
        }
        if (!Obmen4(kGateAddress, 1001, 1, word.data())) {
          mark = "ошибка 5";
          break;
        }
        const int record = GateUInt16(word, 0);
        if (record == 0) {
          host_->Log("достигнут конец архива");
          reached = true;
          // A failure here is logged, but the archive has been read to its end and the result
          // stays true.
          if (!Obmen6(kGateAddress, 1000, 4)) mark = "ошибка 14";
          break;
        }
        LastRecordLength = record;
        const bool read_record = record > 250 ? ReadBlock(1002, record, &block, "ошибка 11", "ошибка 12", &mark)
                                              : ReadBlock(1002, record, &block, "ошибка 13", "ошибка 13", &mark);
        if (!read_record) break;
        // The span has the reported record length, not the size of the padded buffer; otherwise
        // the size comparison in DecodeArcRec would be meaningless.
        const GateArcRow row =
            DecodeArcRec(Template, i, std::span<const uint8_t>(block.data(), static_cast<size_t>(record)));
        // Either problem is only logged: the row is still shown with the cells it has, and the
        // walk goes on.
        if (!row.unknown_name.empty())
          host_->Log("ошибка DecodeArcRec: параметр " + row.unknown_name + " не определен !");
        else if (row.size_mismatch)
          host_->Log("ошибка размера данных !");
        host_->SetArchiveRow(i, row.cells);
        // Gives the host a turn after every record, because the loop may run for a thousand of
        // them.
        host_->ProcessMessages();
      }
    }
  }
  // Still null unless some step failed, so a complete walk logs nothing here.
  if (mark) host_->Log(std::string("ошибка ObmenDayArchive ") + mark);
  return reached;
}

std::string MagikaGateSession::Caption() const {
  std::string caption = "МАГИКА через шлюз RS232-RS232  " + SerialNumber;
  // With the configuration unknown the series, its counts and the generation are left out, and
  // only the serial number and the port are shown.
  if (Config3 == -1) return caption + "  [" + PortText + "]";
  const GateSeries series = Series();
  return caption + "  " + series.text + " систем " + std::to_string(series.systems) + " каналов " +
         std::to_string(series.channels) + "  (" + GateGenerationText(ProgramVersion) + ")  [" + PortText + "]";
}

}  // namespace heat
