#pragma once
// The exchange and the table of the ZIB-5XX controller window, without the
// window: the port opened before and closed after every poll or command
// (a TCP serial converter's connection is dropped each time, so every poll
// opens a fresh one), the Modbus RTU requests through COM_MODBUS, the
// Modbus TCP transaction over the same byte channel with its error texts,
// the text descriptions of function 20, function 0x68, the poll that reads
// the identity block and either a ZIB-500 regulator's fixed register map or
// a ZIB-xxx controller's own channel list into table rows, and the writes of
// a channel's value. Every step that fails leaves its text in last_error.
// Main thread; one request at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engineering/zib_records.h"

class SERIAL_LOG;
class TZVDConnection;

namespace engineering {

// One body row of the table: "Регистр", "Параметр", "Значение",
// "Описание", "Назначение", and the index of the channel record it shows
// (-1: none; only such rows are written to).
struct ZibRow {
  std::array<std::string, 5> cells;
  int record = -1;
};

// The description texts kept for the FBD state window: DI1..DI10,
// DO1..DO11 and the nine analog channels.
inline constexpr int kZibTextDi = 0;
inline constexpr int kZibTextDo = 10;
inline constexpr int kZibTextAnalog = 21;
inline constexpr int kZibTexts = 30;

class ZibSession {
 public:
  // Settings (the window's).
  bool tcp = false;           // Modbus TCP, else Modbus RTU
  bool zib_xxx = false;       // "Контроллер ЗИБ-xxx", else "Регулятор ЗИБ-500"
  bool read_purpose = true;   // "Читать назначение"
  int32_t baud = 115200;
  int32_t timeout = 300;      // ms
  uint8_t slave = 1;
  uint8_t port = 1;
  SERIAL_LOG* journal = nullptr;        // written while it is on
  TZVDConnection* connection = nullptr; // null: the current connection
  // Status panel 2 (the port's state).
  std::function<void(const std::string&)> on_port_text;
  // The computer's clock for the date-time rows (local seconds).
  std::function<int64_t()> now = &LocalNowSeconds;

  // State of the last poll.
  std::string last_error;
  std::array<uint8_t, 600> image{};
  std::array<uint8_t, 72> identity{};
  std::array<uint8_t, 32> record_buffer{};
  uint16_t scheme1 = 0, scheme2 = 0;
  ZIB_GK_Record_LIST records;
  std::array<std::string, kZibTexts> texts;
  std::vector<ZibRow> rows;
  // The ZIB-500 lamps: shown after a regulator table, with the bits of
  // registers 0 and 1 and each lamp's description.
  bool lamps = false;
  uint16_t outputs = 0, inputs = 0;
  std::array<std::string, 11> output_descriptions;
  std::array<std::string, 10> input_descriptions;
  // What the poll learnt of function 0x68: -1 unchanged, 0 not offered, 1
  // answered.
  int fbd = -1;
  int polls = 0;

  TZVDConnection* link() const;

  bool OpenPort();
  void ClosePort();
  // Sends the request and takes exactly `expected` answer bytes into
  // `answer` (which holds at least `expected` bytes, 256 at most).
  bool TcpTransact(std::span<const uint8_t> request, uint8_t* answer, size_t expected);

  bool ReadHoldingRegisters(uint16_t start, uint16_t count, uint8_t* destination);
  // One byte 0 or 1 per coil or input into the image from its first byte.
  bool ReadCoils(uint16_t start, uint16_t count);
  bool ReadDiscreteInputs(uint16_t start, uint16_t count);
  bool ReadGkRecord(int index);
  // The description of a file record, laid out (empty when "Читать
  // назначение" is off or the read fails; nothing is sent when off).
  std::string ReadDescription(uint16_t file, uint16_t record);
  // The text as read, whatever "Читать назначение" says.
  bool ReadDescriptionText(uint16_t file, uint16_t record, std::string* text);
  // Function 0x68 (Modbus TCP only): n data bytes.
  bool ReadUserData(uint8_t sub_function, uint8_t* destination, uint8_t n);
  // Function 0x68 with a 16-bit parameter (after the sub-function, low
  // byte first; Modbus TCP only): n data bytes.
  bool ReadUserDataParam(uint8_t sub_function, uint16_t parameter, uint8_t* destination, uint8_t n);
  // The FBD state window's services: the port opened, one request, the
  // port closed; the failure's text in last_error.
  bool QueryUserData(uint8_t sub_function, uint8_t* destination, uint8_t n);
  bool QueryUserDataParam(uint8_t sub_function, uint16_t parameter, uint8_t* destination, uint8_t n);
  bool ReadRegistersOpen(uint16_t start, uint16_t count, uint8_t* destination);
  // Register count and the records into `records`.
  bool ReadChannelList();

  enum class PollResult { kPortFailed, kFailed, kOk };
  // One poll: the rows are rebuilt; the port is closed afterwards.
  PollResult Poll();

  // Writes of a channel (the port opened and closed here).
  enum class WriteResult { kOk, kPortFailed, kFailed, kBadAnswer };
  WriteResult WriteCoil(uint16_t address, bool on);
  // `journal_write`: the FBD state window's set point write, which journals
  // "Запись регистров: …" before its request.
  WriteResult WriteRegisters(uint16_t address, const ZibWritePlan& plan, bool journal_write = false);

  // Values of the image.
  uint16_t U16(size_t byte) const;
  uint32_t U32(size_t byte) const;
  float F32(size_t byte) const;
  double F64(size_t byte) const;

 private:
  void Log(const std::string& text);
  void LogRead(const std::string& operation, uint16_t start, uint16_t count);
  bool ReadBits(uint8_t function, uint16_t start, uint16_t count);
  bool ReadIdentity();
  bool ReadRegulator();
  void AddRow(const std::string& reg, const std::string& parameter, const std::string& value);
  ZibRow& LastRow() { return rows.back(); }
  void AddFloatRow(const std::string& reg, const std::string& parameter, size_t byte);
  void AddRunTimeRow(const std::string& reg, const std::string& parameter, size_t byte);
  ZibDateTime AddDateTimeRow(const std::string& reg, const std::string& parameter, size_t byte);
  void ShowIdentity();
  void ShowRegulatorTable();
  void ShowRunTimes();
  void ShowChannelTable();
  void AddBitRows(uint16_t reg, const std::vector<std::string>& names, const std::vector<int>& bits);
};

}  // namespace engineering
