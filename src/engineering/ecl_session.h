#pragma once
// The exchange of the ECL Comfort 210/310 window, without the window: the
// regulator's registers read and written one at a time over Modbus RTU
// (bitwise CRC-16 of Modbus) or Modbus TCP framing, both sent through the
// serial pass-through of the current connection (a local port, a network
// serial converter or a line adapter on a controller's line). The
// regulator's parameter number N travels as the address N - 1. Every
// failure is told through on_error with the window's own texts; the caller
// decides what ends. Main thread; one request at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devkit/protocol_record.h"

class SERIAL_LOG;
class TZVDConnection;

namespace engineering {

// The regulator's clock: hour, minute, day of the month, month, year and
// the automatic summer-time flag (0/1).
struct EclClock {
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t day = 0;
  uint16_t month = 0;
  uint16_t year = 0;
  uint16_t summer = 0;
};
// The registers of the clock's six words, in the record's order.
inline constexpr std::array<uint16_t, 6> kEclClockRegisters = {64045, 64046, 64047, 64048, 64049, 10198};

// Frames. `reg` is the parameter number; the address sent is reg - 1.
std::array<uint8_t, 8> EclRtuReadRequest(uint8_t slave, uint16_t reg);
std::array<uint8_t, 8> EclRtuWriteRequest(uint8_t slave, uint16_t reg, uint16_t value);
std::array<uint8_t, 12> EclTcpReadRequest(uint8_t slave, uint16_t reg);
std::array<uint8_t, 12> EclTcpWriteRequest(uint8_t slave, uint16_t reg, uint16_t value);
// The register's value of a read answer (7 bytes RTU, 11 bytes TCP);
// nothing when the answer is not accepted.
std::optional<uint16_t> EclReadAnswerValue(std::span<const uint8_t> answer, uint8_t slave, bool tcp);
// Whether a write answer (8 bytes RTU, 12 bytes TCP) is accepted: the echo
// of `request` (the frame of EclRtuWriteRequest or EclTcpWriteRequest), so
// that the answer of another write (a late one) never passes for this one's.
bool EclWriteAnswerOk(std::span<const uint8_t> answer, std::span<const uint8_t> request, bool tcp);
// The regulator's 5-byte error answer to a read: slave, 0x84, code, CRC.
bool EclIsErrorAnswer(std::span<const uint8_t> answer, uint8_t slave);
bool EclRtuCrcOk(std::span<const uint8_t> answer);
extern const devkit::ProtocolRecord kEclProtocol;

// Texts of the window.
inline constexpr const char* kEclNoAnswer = "Нет ответа от теплорегулятора ...";
inline constexpr const char* kEclBadRtuAnswer = "Ошибочные данные в ответе теплорегулятора ...";
inline constexpr const char* kEclBadTcpAnswer = "Ошибка в данных MODBUS ответа...";
inline constexpr const char* kEclErrorAnswer = "Теплорегулятор выдал сообщение об ошибке 0x84...";
inline constexpr const char* kEclDataReceived = "Данные получены...";

class EclSession {
 public:
  // Settings (the window's).
  uint8_t slave = 1;
  uint8_t port = 1;       // the port selector given by the opener
  int32_t speed_index = 8;  // 6 "9600", 7 "19200", 8 "38400"
  int32_t parity = 2;     // 0..4: none, odd, even, mark, space
  int32_t timeout = 200;  // ms, never below 5
  bool tcp = false;       // Modbus TCP framing, else RTU
  SERIAL_LOG* journal = nullptr;
  TZVDConnection* connection = nullptr;  // null: the current connection
  // Errors are shown in a box only while this is set (the first row of a
  // read, every write).
  bool message_box = false;
  // The window's error report and its status panels.
  std::function<void(const std::string&)> on_error;
  std::function<void(int panel, const std::string&)> on_status;

  // State.
  bool port_ready = false;
  std::string port_text;  // the connection's text after the last opening

  TZVDConnection* link() const;

  // Opens the pass-through port unless it is ready; false after reporting
  // the failure.
  bool InitPort();
  void Purge();

  // Sends the request and takes exactly `expected` answer bytes; false
  // when anything else happened (reported, except a silent regulator).
  bool Exchange(std::span<const uint8_t> request, size_t expected, std::vector<uint8_t>* answer);

  enum class Result { kOk, kNoAnswer, kBadAnswer };
  // One register read as a row of the read cycle: errors reported.
  Result ReadRegister(uint16_t reg, uint16_t* value);
  // The double-click write: neither opens nor purges the port.
  Result WriteValue(uint16_t reg, uint16_t value);
  // A write step with its status texts, the port opened and purged.
  bool WriteRegister(uint16_t reg, uint16_t value);

  // The clock: six registers read (the record cleared first; a read ended
  // early leaves the rest 0; false unless all six answered) or written in
  // turn.
  bool ReadClock(EclClock* clock);
  bool WriteClock(const EclClock& clock);

  void Log(const std::string& text);

 private:
  void Error(const std::string& text);
  void Status(int panel, const std::string& text);
};

}  // namespace engineering
