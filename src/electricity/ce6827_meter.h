#pragma once
// The memory-access protocol of the CE6827M1 and CE6828 meters through a
// USPD concentrator: every service is a read or a write of a few bytes of
// the meter's RAM or EPROM (at most 5 a request, 3 attempts), and on top of
// it the meter's memory map: configuration, clock, identification, access
// address and password, energies, powers, monthly sums, the event log and
// the tariff programs. Every operation returns success; the failure's code
// stays in LastError and ErrorText gives its text.

#include <QDate>
#include <QTime>

#include <cstddef>
#include <cstdint>
#include <string>

#include "electricity/ce6827_rate_program.h"

namespace electricity {

class TUspdConnection;

namespace ce6827 {

// A refusal or an unknown answer of the meter (code 1, 3 or 10).
class MeterException {
 public:
  explicit MeterException(uint8_t code) : code_(code) {}
  uint8_t code() const { return code_; }

 private:
  uint8_t code_;
};

enum class MemoryOp : uint8_t { kReadRam = 0, kWriteRam = 1, kReadEprom = 2, kWriteEprom = 3 };

// One event record: its kind and time (year 2000); `valid` false for an
// erased record whose bytes form no date or time.
struct LogRecord {
  uint8_t kind = 0;
  bool valid = false;
  QDate date;
  QTime time;
};
// "dd.mm hh:nn", "???" for a record without a valid time.
std::string LogTimeText(const LogRecord& record);
std::string EventText(uint8_t kind);
// A base-100 number b0 + 100 b1 + 10^4 b2 + 10^6 b3, scaled by the
// resolution code (1, 0.001, 0.01, 0.1).
double Base100Value(const uint8_t bytes[4], int resolution);

class EnergyMeter {
 public:
  explicit EnergyMeter(TUspdConnection* link);

  TUspdConnection* Link;
  uint8_t Retries = 3;
  uint32_t RetryPause = 100;
  uint16_t ChunkSize = 5;
  uint32_t AnswerDelay = 250;
  uint8_t LastError = 0;

  bool ConfigKnown = false;
  int Resolution = 0;
  int TariffCode = 0;
  bool ExternalTariffing = false;
  bool DaylightSaving = false;
  bool ProgramInUse = false;
  bool HalfHourValues = false;

  bool ReadRam(uint16_t address, size_t n, uint8_t* buffer);
  bool WriteRam(uint16_t address, size_t n, const uint8_t* data);
  bool ReadEprom(uint16_t address, size_t n, uint8_t* buffer);
  bool WriteEprom(uint16_t address, size_t n, const uint8_t* data);

  bool ReadConfig();
  bool GetConfig(int* tariffCode, bool* external, bool* daylight, bool* program, bool* halfHour);
  // Tariff codes 0..2 as read (the window's three choices).
  bool SetConfig(int tariffCode, bool external, bool program, bool daylight);
  bool WriteConfig();

  bool ReadTime(QTime* time);
  bool WriteTime(const QTime& time);
  bool ReadDate(QDate* date);
  bool WriteDate(const QDate& date);

  bool ReadModel(std::string* text);
  bool ReadSerial(std::string* text);
  // The number's text must be exactly eight decimal digits, blanks around
  // them allowed (packed BCD to EPROM 44 / 92); any other text, a longer
  // one too, gives LastError 20 and false without a request.
  bool WriteSerial(const std::string& text);
  bool ReadSubscriber(std::string* text);
  bool WriteSubscriber(const std::string& text);
  bool ReadVariant(uint8_t* value);
  bool ReadDivisor(uint8_t* value);
  bool ReadTelemetryFactor(uint8_t* value);
  bool SetAddress(uint8_t address);
  bool SetPassword(uint8_t password);

  bool ReadEnergy(int tariff, double* value);
  bool ReadPower(double* value);
  bool ReadMaxPowerDay(double* value);
  bool ReadMaxPowerMonth(double* value);
  bool ReadMaxPowerPrevMonth(double* value);
  bool ReadMonthSums(int month, double values[3]);

  bool ReadLogStart(int* index);
  bool ReadLogRecord(int i, LogRecord* record);

  bool ReadProgram(int month, RateProgramCe6827::RateProgram* program);
  bool WriteProgram(int month, RateProgramCe6827::RateProgram& program);

  std::string ErrorText() const;

 private:
  bool Exchange(MemoryOp op, uint16_t address, uint8_t* buffer, size_t n);
  bool Transfer(MemoryOp op, uint16_t address, size_t n, uint8_t* buffer);
  bool EnsureConfig();
  bool ReadNumber(uint16_t eprom, std::string* text);
  bool WriteNumber(uint16_t eprom, const std::string& text);
  bool ReadMaxPower(uint16_t eprom, double* value);
  bool SetAccess(uint16_t eprom, uint16_t ram, uint8_t value, bool address);
};

}  // namespace ce6827
}  // namespace electricity
