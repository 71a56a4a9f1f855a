/*
 * Reads and writes a meter's RAM and EPROM over a USPD link and turns the raw bytes into clock,
 * energy, log and tariff values and back. The typed operations go through ReadRam, WriteRam,
 * ReadEprom or WriteEprom to Transfer, which cuts the access into chunks, and on to Exchange,
 * which sends one request and checks its reply. The configuration byte is kept in fields after its
 * first read, because its resolution code scales the energy values. A stop of the waits ends an
 * operation early.
 */
#include "electricity/ce6827_meter.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "electricity/uspd_link.h"
#include "foundation/byte_reader.h"
#include "foundation/typed_number.h"
#include "platform/ticks.h"
#include "platform/wait_pump.h"

namespace electricity::ce6827 {

namespace {

constexpr uint16_t kCeConfigRam = 11;
constexpr uint16_t kCeConfigEprom = 604;

// The meter's memory bytes as read, through a reader over them.
template <size_t N>
wire::ByteReader CeBytes(const uint8_t (&bytes)[N]) {
  return wire::ByteReader(std::span<const uint8_t>(bytes, N));
}

// Exactly eight decimal digits: a longer number is no number of the meter's
// field (it is not cut to its first eight).
bool CeIsDigits(const std::string& text) {
  return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string EventText(uint8_t kind) {
  switch (kind) {
    case 1: return "запись в EPROM по интерфейсу";
    case 2: return "запись в RAM по интерфейсу";
    case 4: return "коррекция RAM кнопками";
    case 16: return "пропадание внешнего питания (выключение)";
    default: return "";
  }
}

std::string LogTimeText(const LogRecord& record) {
  if (!record.valid) return "???";
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d %02d:%02d", record.date.day(), record.date.month(),
                record.time.hour(), record.time.minute());
  return text;
}

double Base100Value(const uint8_t bytes[4], int resolution) {
  wire::ByteReader reader(bytes, 4);
  const uint8_t b0 = reader.U8(), b1 = reader.U8(), b2 = reader.U8(), b3 = reader.U8();
  const double value = b0 + 100.0 * b1 + 10000.0 * b2 + 1000000.0 * b3;
  // Each byte is one base-100 digit, lowest first: 56, 34, 12, 0 is 123456, and resolution code 2
  // makes it 1234.56. A code outside 0..3 is clamped so that it cannot index past the table.
  static const double kScale[4] = {1.0, 0.001, 0.01, 0.1};
  return value * kScale[std::clamp(resolution, 0, 3)];
}

// The link is not owned here and must be set before any request, as Exchange uses it without a
// check.
EnergyMeter::EnergyMeter(TUspdConnection* link) : Link(link) {}

// Makes one request, trying up to Retries times. A refusal, a malformed reply or a link error
// leaves its code in LastError and leads to another attempt, unless the port is lost or the waits
// are stopped.
bool EnergyMeter::Exchange(MemoryOp op, uint16_t address, uint8_t* buffer, size_t n) {
  // The request has room for 16 data bytes after its 3 header bytes. Transfer advances by its full
  // chunk, so ChunkSize must not go above 16.
  n = std::min<size_t>(n, 16);
  const uint8_t code = static_cast<uint8_t>(op);
  const bool write = op == MemoryOp::kWriteRam || op == MemoryOp::kWriteEprom;
  uint8_t request[3 + 16];
  // Bit 7 is set, bits 5 and 6 hold the operation and the low five bits the top of a 13-bit
  // address: an EPROM read at 604 (0x25C) starts C2 5C.
  request[0] = static_cast<uint8_t>(0x80 + code * 32 + ((address >> 8) & 0x1F));
  request[1] = static_cast<uint8_t>(address & 0xFF);
  request[2] = static_cast<uint8_t>(n);
  size_t length = 3;
  if (write) {
    std::copy(buffer, buffer + n, request + 3);
    length += n;
  }
  for (int attempt = 0; attempt < Retries; ++attempt) {
    // The window that asked has ended (platform/wait_pump.h): nothing more
    // goes to the meter.
    if (sys::WaitsStopped()) {
      LastError = 4;
      return false;
    }
    try {
      Link->Write(request, length);
      if (!sys::PauseUnlessStopped(AnswerDelay)) {
        LastError = 4;
        return false;
      }
      // The reply is read through a reader over the bytes it holds: the
      // operation, the status, and for a read the bytes asked for. One
      // shorter than its status is an unknown answer.
      uint8_t reply[kUspdBufferSize];
      wire::ByteReader reader(std::span<const uint8_t>(reply, Link->ReadReply(reply, sizeof reply)));
      const uint8_t operation = reader.U8();
      const uint8_t state = reader.U8();
      // The reply has the operation in its top three bits without the request's bit 7, so an EPROM
      // read sent as C2 must be answered by a byte in 40..5F.
      if (!reader.ok() || operation / 32 != code) throw MeterException(10);
      if (state == 1) throw MeterException(1);
      if (state == 3) throw MeterException(3);
      if (state != 0) throw MeterException(10);
      // A read answer carries exactly the bytes asked for.
      if (!write) {
        if (reader.remaining() != n) throw MeterException(10);
        const std::span<const uint8_t> data = reader.Take(n);
        std::copy(data.begin(), data.end(), buffer);
      }
      LastError = 0;
      return true;
    } catch (const UspdException&) {
      LastError = 4;
      // A port gone from the system is not asked again: the failure is
      // reported at once, and the next action opens the port afresh.
      if (Link->ChannelLost() || sys::WaitsStopped()) return false;
    } catch (const MeterException& e) {
      LastError = e.code();
    }
    if (!sys::PauseUnlessStopped(RetryPause)) return false;
  }
  return false;
}

// Sends the chunks in address order: 16 bytes at ChunkSize 5 go as 5, 5, 5 and 1. The first
// failure ends the transfer, and chunks already written stay in the meter.
bool EnergyMeter::Transfer(MemoryOp op, uint16_t address, size_t n, uint8_t* buffer) {
  // At least 1, since a chunk of 0 would loop forever.
  const size_t chunk = std::max<size_t>(1, ChunkSize);
  for (size_t done = 0; done < n; done += chunk) {
    const size_t part = std::min(chunk, n - done);
    if (!Exchange(op, static_cast<uint16_t>(address + done), buffer + done, part)) return false;
  }
  return true;
}

bool EnergyMeter::ReadRam(uint16_t address, size_t n, uint8_t* buffer) {
  return Transfer(MemoryOp::kReadRam, address, n, buffer);
}
bool EnergyMeter::WriteRam(uint16_t address, size_t n, const uint8_t* data) {
  return Transfer(MemoryOp::kWriteRam, address, n, const_cast<uint8_t*>(data));
}
bool EnergyMeter::ReadEprom(uint16_t address, size_t n, uint8_t* buffer) {
  return Transfer(MemoryOp::kReadEprom, address, n, buffer);
}
bool EnergyMeter::WriteEprom(uint16_t address, size_t n, const uint8_t* data) {
  return Transfer(MemoryOp::kWriteEprom, address, n, const_cast<uint8_t*>(data));
}

// Unpacks the byte into the fields. For example 4C gives tariff code 1, daylight saving on (bit 5
// is inverted), half-hour values on and resolution 2; bits 0 and 4 are clear, so program and
// external tariffing are off.
bool EnergyMeter::ReadConfig() {
  uint8_t b = 0;
  if (!ReadRam(kCeConfigRam, 1, &b)) return false;
  ProgramInUse = b & 0x01;
  Resolution = (b >> 1) & 0x03;
  HalfHourValues = b & 0x08;
  ExternalTariffing = b & 0x10;
  DaylightSaving = !(b & 0x20);
  TariffCode = b >> 6;
  ConfigKnown = true;
  return true;
}

bool EnergyMeter::EnsureConfig() { return ConfigKnown || ReadConfig(); }

bool EnergyMeter::GetConfig(int* tariffCode, bool* external, bool* daylight, bool* program, bool* halfHour) {
  if (!EnsureConfig()) return false;
  *tariffCode = TariffCode;
  *external = ExternalTariffing;
  *daylight = DaylightSaving;
  *program = ProgramInUse;
  *halfHour = HalfHourValues;
  return true;
}

bool EnergyMeter::SetConfig(int tariffCode, bool external, bool program, bool daylight) {
  if (tariffCode < 0 || tariffCode > 2) return false;
  // The byte as the meter holds it now: its other bits go back unchanged.
  if (!ReadConfig()) return false;
  TariffCode = tariffCode;
  ExternalTariffing = external;
  ProgramInUse = program;
  DaylightSaving = daylight;
  return WriteConfig();
}

bool EnergyMeter::WriteConfig() {
  // Packing the fields before a first read would write their defaults over the meter's settings.
  if (!EnsureConfig()) return false;
  const uint8_t b = static_cast<uint8_t>((ProgramInUse ? 0x01 : 0) | (Resolution & 3) << 1 |
                                         (HalfHourValues ? 0x08 : 0) | (ExternalTariffing ? 0x10 : 0) |
                                         (DaylightSaving ? 0 : 0x20) | (TariffCode & 3) << 6);
  return WriteRam(kCeConfigRam, 1, &b) && WriteEprom(kCeConfigEprom, 1, &b);
}

bool EnergyMeter::ReadTime(QTime* time) {
  uint8_t t[3] = {};
  if (!ReadRam(32, 3, t)) return false;
  wire::ByteReader reader = CeBytes(t);
  const uint8_t seconds = reader.U8(), minutes = reader.U8(), half_hours = reader.U8();
  // The meter counts the half-hours of the day and the minutes within one: 29 and 15 are 14:45.
  // Bit 7 of the seconds adds half a second.
  const int minute = minutes + (half_hours & 1 ? 30 : 0);
  const QTime read(half_hours >> 1, minute, seconds & 0x7F, seconds & 0x80 ? 500 : 0);
  // Bytes that form no time count as an unknown answer, and the caller's value is left alone.
  if (!read.isValid()) {
    LastError = 10;
    return false;
  }
  *time = read;
  return true;
}

bool EnergyMeter::WriteTime(const QTime& time) {
  uint8_t t[3];
  t[0] = static_cast<uint8_t>(time.second() + (time.msec() > 500 ? 0x80 : 0));
  if (time.minute() >= 30) {
    t[2] = static_cast<uint8_t>(time.hour() * 2 + 1);
    t[1] = static_cast<uint8_t>(time.minute() - 30);
  } else {
    t[2] = static_cast<uint8_t>(time.hour() * 2);
    t[1] = static_cast<uint8_t>(time.minute());
  }
  return WriteRam(32, 3, t);
}

bool EnergyMeter::ReadDate(QDate* date) {
  uint8_t d[3] = {};
  if (!ReadRam(35, 3, d)) return false;
  wire::ByteReader reader = CeBytes(d);
  const uint8_t day = reader.U8(), month = reader.U8(), year = reader.U8();
  // The month byte has the weekday in its top three bits, so only the low four are used.
  const QDate read(2000 + year, month & 0x0F, day);
  if (!read.isValid()) {
    LastError = 10;
    return false;
  }
  *date = read;
  return true;
}

bool EnergyMeter::WriteDate(const QDate& date) {
  // Qt counts Monday 1 .. Sunday 7; the meter Sunday 1 .. Saturday 7.
  const int weekday = date.dayOfWeek() % 7 + 1;
  // The weekday goes above the month, so a Monday in March is (2 - 1) * 32 + 3 = 35. Adding 48
  // makes 2000 come out as 0, since 2048 is a multiple of 256; 2024 gives 24.
  const uint8_t d[3] = {static_cast<uint8_t>(date.day()), static_cast<uint8_t>((weekday - 1) * 32 + date.month()),
                        static_cast<uint8_t>((date.year() + 48) % 256)};
  return WriteRam(35, 3, d);
}

bool EnergyMeter::ReadModel(std::string* text) {
  uint8_t b = 0;
  if (!ReadEprom(140, 1, &b)) return false;
  *text = b == 0 ? "ЦЭ6827M1" : b == 16 ? "ЦЭ6828" : "Неизвестно.";
  return true;
}

bool EnergyMeter::ReadNumber(uint16_t eprom, std::string* text) {
  uint8_t b[4] = {};
  if (!ReadEprom(eprom, 4, b)) return false;
  char out[9];
  // The number is packed BCD, lowest pair first, so printing it as hex gives its decimal digits:
  // 78 56 34 12 reads as "12345678".
  std::snprintf(out, sizeof out, "%08X", static_cast<unsigned>(CeBytes(b).U32Le()));
  *text = out;
  return true;
}

bool EnergyMeter::WriteNumber(uint16_t eprom, const std::string& typed) {
  const std::string text(foundation::TrimField(typed));
  if (!CeIsDigits(text)) {
    LastError = 20;
    return false;
  }
  uint8_t b[4];
  // The first two digits go to the last byte, the order ReadNumber expects: a text starting with
  // "12" puts 0x12 in b[3].
  for (int pair = 0; pair < 4; ++pair)
    b[3 - pair] = static_cast<uint8_t>((text[2 * pair] - '0') << 4 | (text[2 * pair + 1] - '0'));
  return WriteEprom(eprom, 4, b);
}

bool EnergyMeter::ReadSerial(std::string* text) { return ReadNumber(44, text); }
bool EnergyMeter::WriteSerial(const std::string& text) { return WriteNumber(44, text); }
bool EnergyMeter::ReadSubscriber(std::string* text) { return ReadNumber(92, text); }
bool EnergyMeter::WriteSubscriber(const std::string& text) { return WriteNumber(92, text); }
bool EnergyMeter::ReadVariant(uint8_t* value) { return ReadEprom(141, 1, value); }

// The meter keeps the value negated modulo 256: a stored 246 means 10, and 0 stays 0.
bool EnergyMeter::ReadDivisor(uint8_t* value) {
  uint8_t b = 0;
  if (!ReadRam(57, 1, &b)) return false;
  *value = static_cast<uint8_t>((256 - b) % 256);
  return true;
}

// Negated modulo 256 in RAM, like the divisor.
bool EnergyMeter::ReadTelemetryFactor(uint8_t* value) {
  uint8_t b = 0;
  if (!ReadRam(58, 1, &b)) return false;
  *value = static_cast<uint8_t>((256 - b) % 256);
  return true;
}

// Stores the new value in EPROM, then in RAM, and only then in the link's header, so both writes
// are made with the old header byte. If either fails, the link keeps the old one.
bool EnergyMeter::SetAccess(uint16_t eprom, uint16_t ram, uint8_t value, bool address) {
  if (!WriteEprom(eprom, 1, &value) || !WriteRam(ram, 1, &value)) return false;
  (address ? Link->HeaderByte6 : Link->HeaderByte7) = value;
  return true;
}

bool EnergyMeter::SetAddress(uint8_t address) { return SetAccess(605, 40, address, true); }
bool EnergyMeter::SetPassword(uint8_t password) { return SetAccess(606, 41, password, false); }

// Tariffs 1 to 3 lie at RAM 64, 68 and 72. The configuration must be known first, as its
// resolution code places the decimal point.
bool EnergyMeter::ReadEnergy(int tariff, double* value) {
  if (tariff < 1 || tariff > 3) return false;
  if (!EnsureConfig()) return false;
  uint8_t b[4] = {};
  if (!ReadRam(static_cast<uint16_t>(60 + 4 * tariff), 4, b)) return false;
  *value = Base100Value(b, Resolution);
  return true;
}

bool EnergyMeter::ReadPower(double* value) {
  uint8_t b[2] = {};
  if (!ReadRam(52, 2, b)) return false;
  wire::ByteReader reader = CeBytes(b);
  // Two base-100 digits, low one first: 50 and 2 are 250, and times 0.6 that gives 150.
  const uint8_t units = reader.U8(), hundreds = reader.U8();
  *value = (units + 100.0 * hundreds) * 0.6;
  return true;
}

// Unlike the value in ReadPower, this is a plain 16-bit binary number, low byte first: F4 01 is
// 500 and gives 10.0.
bool EnergyMeter::ReadMaxPower(uint16_t eprom, double* value) {
  uint8_t b[2] = {};
  if (!ReadEprom(eprom, 2, b)) return false;
  *value = CeBytes(b).U16Le() * 0.02;
  return true;
}

bool EnergyMeter::ReadMaxPowerDay(double* value) { return ReadMaxPower(612, value); }
bool EnergyMeter::ReadMaxPowerMonth(double* value) { return ReadMaxPower(614, value); }
bool EnergyMeter::ReadMaxPowerPrevMonth(double* value) { return ReadMaxPower(616, value); }

// Month blocks are 16 bytes apart, from 768 for month 1 to 944 for month 12; the first 12 bytes
// hold three base-100 sums.
bool EnergyMeter::ReadMonthSums(int month, double values[3]) {
  if (month < 1 || month > 12) return false;
  if (!EnsureConfig()) return false;
  uint8_t b[12] = {};
  if (!ReadEprom(static_cast<uint16_t>(752 + 16 * month), 12, b)) return false;
  wire::ByteReader reader = CeBytes(b);
  for (int t = 0; t < 3; ++t) values[t] = Base100Value(reader.Take(4).data(), Resolution);
  return true;
}

// The index sits in bits 3 to 6, so it is 0..15, the range ReadLogRecord takes: a byte of 0x58
// gives 11.
bool EnergyMeter::ReadLogStart(int* index) {
  uint8_t b = 0;
  if (!ReadRam(43, 1, &b)) return false;
  *index = (b / 8) & 0x0F;
  return true;
}

bool EnergyMeter::ReadLogRecord(int i, LogRecord* record) {
  if (i < 0 || i > 15) return false;
  uint8_t b[5] = {};
  if (!ReadEprom(static_cast<uint16_t>(640 + 8 * i), 5, b)) return false;
  wire::ByteReader reader = CeBytes(b);
  const uint8_t kind = reader.U8(), minutes = reader.U8(), half_hours = reader.U8(), day = reader.U8(),
                month = reader.U8();
  record->kind = kind;
  // The record holds no year; 2000 is a leap year, so an event on 29 February still forms a date.
  record->date = QDate(2000, month & 0x0F, day);
  record->time = QTime(half_hours / 2, minutes + (half_hours & 1 ? 30 : 0), 0);
  // An erased record (month 0) has no time: it is shown, not refused.
  record->valid = record->date.isValid() && record->time.isValid();
  return true;
}

// Each month takes 48 bytes in three 16-byte parts: workday points followed by 4 special-date
// bytes, then Saturday, then Sunday. Month 3 starts at 96. A failed read returns early, with the
// parts decoded so far already in program.
bool EnergyMeter::ReadProgram(int month, RateProgramCe6827::RateProgram* program) {
  if (month < 1 || month > 12) return false;
  const uint16_t base = static_cast<uint16_t>(48 * (month - 1));
  uint8_t block[16] = {};
  if (!ReadEprom(base, 16, block)) return false;
  program->Workday.Decode(block);
  program->Dates.Decode(block + 12);
  if (!ReadEprom(base + 16, 12, block)) return false;
  program->Saturday.Decode(block);
  if (!ReadEprom(base + 32, 12, block)) return false;
  program->Sunday.Decode(block);
  return true;
}

// Uses the layout of ReadProgram. The program is not const because Encode sorts its lists. A
// failure part way leaves the parts already written in the meter.
bool EnergyMeter::WriteProgram(int month, RateProgramCe6827::RateProgram& program) {
  if (month < 1 || month > 12) return false;
  const uint16_t base = static_cast<uint16_t>(48 * (month - 1));
  uint8_t block[16] = {};
  program.Workday.Encode(block);
  program.Dates.Encode(block + 12);
  if (!WriteEprom(base, 16, block)) return false;
  // Bytes 12 to 15 of the block still hold the dates here, but only 12 bytes are sent.
  program.Saturday.Encode(block);
  if (!WriteEprom(base + 16, 12, block)) return false;
  program.Sunday.Encode(block);
  return WriteEprom(base + 32, 12, block);
}

std::string EnergyMeter::ErrorText() const {
  switch (LastError) {
    case 0: return "ОК";
    case 1: return "Неправильный адрес, либо нет доступа";
    case 3: return "Неправильная длина чтения / записи";
    // The link's own text is added as it stands at the time of this call.
    case 4: return "Соединение; " + (Link ? Link->ErrorText() : std::string());
    case 10: return "Неизвестная ошибка";
    default: return "";
  }
}

}  // namespace electricity::ce6827
