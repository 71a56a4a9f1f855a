#pragma once
// The exchange side of the Modbus variables tool: opening the transparent
// channel of the connection with the window's serial settings, reading the
// variable table (with group reads) over Modbus RTU or Modbus TCP, the TCP
// answer collection with its error texts, session and permanent TCP links,
// and the write commands of functions 5, 6 and 16. The window keeps one
// session and shows what it reports; tests drive it without a window.
//
// Both modes go through the pass-through operations of the connection: a
// raw serial connection's own port (a local serial port or a network
// converter; for Modbus TCP its TCP port) or a line adapter behind a
// controller at the window's port address.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modbus/variable_file.h"
#include "modbus/variable_table.h"

class COM_MODBUS;
class TZVDConnection;
class SERIAL_LOG;
class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace modbus {

// Status panels of the window.
enum StatusPanel { kPanelCount = 0, kPanelPort = 1, kPanelExchange = 2, kPanelCycle = 3, kPanelCounters = 4 };

// Speed index of the channel for a speed (7, i.e. 19200, for any other).
int32_t SpeedIndex(int32_t baud);
// The text of status panel 1.
std::string PortSettingsText(bool tcp, int32_t baud, int32_t parity, int32_t stop_bits);
// Text of a TCP exception code (0 "No answer").
std::string TcpErrorText(uint8_t code);
// A box through the dialog seam: OK and the icon of `flags`.
void ShowBox(const std::string& caption, const std::string& text, unsigned flags);

// What one poll of the channel tiles left in a tile: its register buffer
// with the valid flag, or the error text it shows.
struct TileReading {
  uint16_t registers[4] = {};
  bool valid = false;
  std::string error;
};

// The record text of a function 20 answer: the data bytes from answer byte
// 11 (2 x count of them, no more than the answer holds) up to the first
// zero byte, at most 256 characters.
std::string FileRecordText(const uint8_t* answer, int32_t answer_length, uint16_t count);

// What the ROMB4 lift program reports (slave 1: lifts, slave 2: signals).
struct Romb4Reading {
  int32_t count = 0;
  int32_t alarms = 0;
  std::vector<uint8_t> bits;          // (min(count, 2000) + 7) / 8 state bytes
  std::vector<std::string> texts;     // one per entry read
  std::string title;
  std::string maker, product, version;
  bool complete = false;              // every text was read
};

enum class RecordResult { kOk, kNoAnswer, kBadAnswer };

class ModbusSession {
 public:
  // Settings (the window's).
  bool tcp = false;          // "MODBUS/TCP" checked
  bool link_const = false;   // "Постоянное подключение"
  // The last Modbus TCP try on the connection ended unanswered (see
  // SettleAfterUnansweredTry).
  bool tcp_try_unanswered = false;
  bool group_read = true;    // "Групповое чтение"
  uint8_t slave = 1;
  int32_t timeout = 500;     // ExchangeTimeOut
  int32_t baud = 19200;
  int32_t parity = 0;
  int32_t stop_bits = 0;
  uint8_t port_address = 1;
  SERIAL_LOG* journal = nullptr;        // the journal when it is on
  TZVDConnection* connection = nullptr; // null: CurrentConnection

  // Counters.
  int32_t cycles = 0;
  int32_t requests = 0;
  int32_t answers = 0;
  int32_t groups = 0;
  int32_t last_answer_length = 0;
  uint8_t last_request_function = 0;  // of the last TCP request
  bool lamp = false;  // the activity lamp: bright when set

  // Texts for the window.
  std::string panel[5];
  std::string connection_text;  // the label under "Подключение"
  // Called whenever a panel text changes (the window repaints it).
  std::function<void(int32_t panel, const std::string& text)> on_status;

  TZVDConnection* link() const;

  // Opens the transparent port with the serial settings.
  bool OpenChannel();
  // Sends m bytes and collects exactly e answer bytes into `answer`.
  bool ExchangeTcp(const uint8_t* request, int32_t m, uint8_t* answer, int32_t e);
  // Sends a request and takes the bytes that arrive first, as many as wait,
  // as the whole answer; `length` brings the buffer size and returns the
  // answer length.
  bool ExchangeTcpAnyLength(const uint8_t* request, int32_t m, uint8_t* answer, int32_t* length);
  // Function 43 (read code 1, object 0) in the current mode: the report
  // text and the three texts; false when nothing could be read.
  bool ReadDeviceId(std::string* text, std::string* vendor, std::string* product, std::string* version);
  // Function 20 over Modbus TCP: one record of `count` registers.
  RecordResult ReadFileRecord(uint16_t file, uint16_t record, uint16_t count, std::string* text);
  // The lift program's data over Modbus TCP from the current slave. A
  // failure of the count or state read shows its box and gives false; a
  // failed record read shows its box and leaves `complete` clear.
  bool ReadRomb4(bool lifts, Romb4Reading* out);
  // In session mode over a TCP port: closes the connection's port.
  void CloseTcpSession();
  // A Modbus TCP try that ended without its whole answer (no answer, a part
  // of one, too many bytes) may still be answered late, and an MBAP answer
  // names no request of ours: the next request would take that answer for
  // its own. So before the next request the connection is renewed (session
  // mode over a TCP port: the late answer goes to the closed one), or, on a
  // connection that must stay, what arrives is dropped until nothing has
  // come for one answer time (at most three). False when the connection
  // could not be opened again.
  bool SettleAfterUnansweredTry();
  // Exception code of the last answer (9 bytes, the function of the last
  // request with bit 7 set); 0 for any other answer.
  uint8_t TcpExceptionCode(const uint8_t* answer) const;
  // Refreshes panel 1.
  void ShowPortSettings();
  void ShowExchangeStatus(const std::string& text);
  void LogLine(const std::string& text);
  void LogReadRequest(const std::string& kind, int32_t address, int32_t count);
  // "Сеансовое подключение" chosen: closes the TCP port at once.
  void ChooseSessionLink();

  // Reads every variable of the table (nothing with an empty table).
  void ReadTable(VariableTable* table);
  // Polls the channel tiles, one request per tile (no groups, no request
  // or answer counting); `readings` gets one entry per tile. `offset`: the
  // addresses are offset by +1.
  void PollTiles(const std::vector<TileRecord>& tiles, bool offset, std::vector<TileReading>* readings);
  static void SetGroupError(VariableTable* table, int32_t first, int32_t n, int32_t group,
                            const std::string& text);
  // A good group read: the values, read mark n and the group number (none
  // when negative).
  static void SetGroupValues(VariableTable* table, int32_t first, int32_t n, int32_t group, const uint16_t* values);

  // Writes: true on success. A failed write shows its box through the
  // dialog seam; a channel that does not open shows its text in panel 2 and
  // no box. The multi write sends nothing for an empty list (true), nor for
  // more than 123 values (false: it is never cut to the first 123; the
  // window refuses such a list before, ParseMultiWriteLines).
  bool WriteSingleRegister(uint16_t address, uint16_t value);
  bool WriteCoil(uint16_t address, bool on);
  bool WriteRegisterPair(uint16_t address, uint16_t value0, uint16_t value1);
  bool WriteRegisters(uint16_t address, const std::vector<uint16_t>& values);

 private:
  void SetPanel(int32_t index, const std::string& text);

  // Exchange of a write over TCP with a 12-byte answer.
  // Timeout floor of reads and of the writes of functions 6 and 16.
  void RaiseShortTimeout();
  // One write of functions 5, 6 or 16: the RTU master's operation, or the
  // TCP frame of `length` bytes (the slave address goes into byte 6) with a
  // 12-byte answer; the failure box; the session closed over TCP.
  bool RunWrite(const std::function<bool(COM_MODBUS&)>& rtu_write, uint8_t* frame, int32_t length,
                const char* rtu_ru, const char* rtu_en);
  // A failed write's box.
  static void WriteFailed(const char* rtu_ru, const char* rtu_en, bool tcp_mode);

  uint8_t tcp_answer_[512] = {};
  // The items of one group read.
  uint16_t group_values_[2000] = {};
};

// A number typed into a write field: one number alone, in any of the forms
// the fields take ("12", "0x1F", "x1F", "h1F", "b101"), blanks around it,
// within 0..max; nothing otherwise (never wrapped or cut to its digits).
std::optional<uint16_t> ReadWriteField(const std::string& text, uint16_t max = 65535);

// The values of the multi-write memo: each line trimmed, an empty line ends
// the list, at most 123 values, each read by ReadWriteField. `texts` gets
// each value as it is stored: "0x" and four digits when typed in
// hexadecimal, decimal otherwise. A line that holds no such number refuses
// the whole list: nothing is returned and `refused` (when given) gets the
// line's text. So do more than 123 values, with `too_many` (when given)
// set: the list is never cut to its first 123.
std::vector<uint16_t> ParseMultiWriteLines(const std::vector<std::string>& lines, std::vector<std::string>* texts,
                                           std::string* refused = nullptr, bool* too_many = nullptr);
// The memo lines and the address stored in section MODBUS_MULTI, to be
// shown in the multi-write dialog. A missing address is 0; a damaged one
// ("abc", empty, "7x", beyond 65535) is not shown (`address` none). A
// damaged value line shows no line at all: the others would go to other
// registers than the ones they were stored for. Each damage is refused in
// `check` (when given) naming its line.
std::vector<std::string> LoadMultiWriteLines(const TFastIniFile& ini, std::optional<uint16_t>* address,
                                             foundation::SavedFileCheck* check = nullptr);
// The last number of a single write, stored in section MODBUS under `key`
// ("Adr", "Val", "Val1" of the register writes; "AdrCoil" and "ValCoil", 0
// or 1, of the coil write), to be shown in the write dialog: 0 when it was
// never stored, none (an empty field) when the stored text is no whole
// number of its field.
std::optional<uint16_t> LoadWriteDefault(const TFastIniFile& ini, const std::string& key,
                                         foundation::SavedFileCheck* check = nullptr);
// The window's remembered line choices (its section of "params.ini"): the
// slave address "Slave" (0..255, 1 when none), the speed "Baud" (any whole
// speed from 50 to 4000000, 19200 when none), the parity "Parity" (0..4) and
// the stop bits "StopBit" (0..2). A damaged one ("abc", empty, "7x", out of
// its range) keeps its default: a slip never turns into the broadcast
// address or another slave; it is refused in `check` (when given) naming
// its line.
struct LineChoice {
  int slave = 1;
  int baud = 19200;
  int parity = 0;
  int stop_bits = 0;
};
LineChoice LoadLineChoice(const TFastIniFile& ini, const std::string& section,
                          foundation::SavedFileCheck* check = nullptr);
// The file-record read dialog's remembered numbers ("FormFileRecord" of
// "params.ini"): the file "FileNum" (1..65535, 1 when none is stored), the
// record "RecNum" (0..9999, 0) and the register count "RegCnt" (0..120, 32).
// A damaged one ("abc", empty, "7x", out of its range) keeps its default,
// never shown as its leading digits or cut into range; it is refused in
// `check` (when given) naming its line.
inline constexpr int kFileRecordLimits[3][2] = {{1, 65535}, {0, 9999}, {0, 120}};
struct FileRecordChoice {
  int file = 1;
  int record = 0;
  int count = 32;
};
FileRecordChoice LoadFileRecordChoice(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);
// Stores the address, Val0.. and the empty key that ends the list.
void StoreMultiWrite(TFastIniFile& ini, int32_t address, const std::vector<std::string>& texts);

}  // namespace modbus
