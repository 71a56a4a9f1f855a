#pragma once
// TZVDConnection: the abstract connection to a site's main controller (or, in
// its raw form, to a bare serial line). Every controller window, line-device
// window and main-window command talks to the controller through these
// operations, whatever the transport. Each connection kind of a site record
// is one subclass (kind 0: TRS232Connection, serial_controller_connection.h).
//
// Operations return a success flag and leave their reason in the last error,
// a code 0..85 of the table in ErrorText(). No exception leaves an operation.
// A connection is used from the main thread only and has no lock.
//
// The table transfers, controller commands and line operations are added to
// this class and its subclasses by their own units; an operation a class does
// not support sets last error 55 and returns false.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text_buffer.h"
#include "site/controller_records.h"
#include "site/equipment_table.h"

class TRUFSearchList;
namespace block {
class Transfer;
}

// Error codes of the connections (the table of ErrorText).
namespace zvderr {
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kUserAbort = 1;
inline constexpr int32_t kChecksumMismatch = 14;       // "Контрольная сумма не совпала"
inline constexpr int32_t kConcurrentPoll = 15;         // "Сбой обмена с ФНВ: ..."
inline constexpr int32_t kVersionUnsupported = 16;
inline constexpr int32_t kBadChecksum = 17;            // "Неверная КС"
inline constexpr int32_t kBadData = 18;
inline constexpr int32_t kNoRs232Exchange = 19;        // "Нет обмена по RS-232"
inline constexpr int32_t kUndefined = 20;              // "Неопределенная ошибка"
inline constexpr int32_t kNoAnswer = 32;               // "ФНВ не отвечает"
inline constexpr int32_t kFoundFnvT = 33;              // "Найден ФНВ-Т вместо ФНВ"
inline constexpr int32_t kPortOpenUnknown = 34;
inline constexpr int32_t kWrongAnswer = 35;            // "Неверный ответ контроллера"
inline constexpr int32_t kMasterSilent = 29;         // "ФНВ-Т не отвечает"
inline constexpr int32_t kMzrSilent = 30;            // "МЗР не отвечает"
inline constexpr int32_t kAdapterSilent = 36;        // "ДРБФ не отвечает по РУФ-47"
inline constexpr int32_t kInstrumentSilent = 37;     // "ДРБФ не получил ответ по RS-232 ..."
inline constexpr int32_t kAdapterChecksum = 38;      // "Ошибка контрольной суммы массива данных из ДРБФ"
inline constexpr int32_t kDeviceSilent = 39;         // "Устройство не отвечает по РУФ-47"
inline constexpr int32_t kAdapterBufferFull = 40;    // "Буфер ДРБФ переполнен"
inline constexpr int32_t kAdapterModeRejected = 41;  // "Ошибка смены режима ДРБФ"
inline constexpr int32_t kLineExchange = 43;         // "Ошибка обмена с ФНВ"
inline constexpr int32_t kPortBusy = 48;
inline constexpr int32_t kPortMissing = 49;
inline constexpr int32_t kUdpExchange = 52;
inline constexpr int32_t kNotSupported = 55;
inline constexpr int32_t kNoSignalChanges = 56;
inline constexpr int32_t kBadPortName = 74;
inline constexpr int32_t kNotConnected = 78;           // "Нет подключения к ФНВ"
inline constexpr int32_t kConnectionKindUnavailable = 83;
inline constexpr int32_t kLastCode = 85;
}  // namespace zvderr

// Process-wide switches of the block protocol.
// When a block exchange has used up its tries, ask the operator whether to go
// on. Windows and exchanges that report a failed block themselves turn it
// off through RetryQuestionOff, never by writing it.
extern uint8_t AskOnRetryExhausted;

// Keeps the retry question off while it holds: polling windows hold one
// while they are open, Ping and other self-reporting exchanges for their
// length. The holders are counted: the first one turns the question off,
// the last one to let go puts back what the first one found, in whatever
// order windows open and close.
class RetryQuestionOff {
 public:
  // Holds from the start unless `hold` is false.
  explicit RetryQuestionOff(bool hold = true);
  ~RetryQuestionOff();
  RetryQuestionOff(const RetryQuestionOff&) = delete;
  RetryQuestionOff& operator=(const RetryQuestionOff&) = delete;
  // Lets go (a window that closes before it is destroyed); a second call
  // does nothing.
  void Release();
  // Holds again after Release; a holder that holds already stays one.
  void Hold();
  bool holds() const { return holds_; }
  // How many holders keep the question off now.
  static int Holders();

 private:
  bool holds_ = false;
};
// The direct line command of the serial connections empties the port's
// queues first. Always 1.
extern uint8_t PurgeBeforeLineCommand;

// Text of an error code; a code outside 0..85 gives
// "неверный код ошибки: " followed by the code.
std::string ErrorText(int32_t code);

class TZVDConnection {
 public:
  TZVDConnection();
  virtual ~TZVDConnection();
  TZVDConnection(const TZVDConnection&) = delete;
  TZVDConnection& operator=(const TZVDConnection&) = delete;

  // ---- Virtual operations ----
  // Block exchanges with the controller.
  virtual bool ReadBlock(uint8_t command, uint8_t* buffer, int32_t count, int32_t tries) = 0;
  virtual bool WriteBlock(uint8_t command, const uint8_t* data, int32_t count, int32_t tries) = 0;
  virtual bool Transact(const uint8_t* request, int32_t request_length, uint8_t* answer,
                        int32_t answer_length, int32_t tries) = 0;
  // Three bytes straight to the controller's line bus; answers are set to
  // 0xFFFF first and get the byte that came back.
  virtual bool DirectLineCommand(uint8_t address, uint8_t data, uint8_t command, uint16_t* answer1,
                                 uint16_t* answer2) = 0;

  virtual bool SetPortString(const std::string& text) = 0;  // not a device write
  virtual bool Open() = 0;
  virtual bool Close() = 0;
  virtual bool Connect() = 0;
  // Read of command 5 (6 bytes) with one try and without the retry question;
  // false without any exchange when not connected.
  virtual bool Ping();
  // Pings n times under the progress window; percent answered.
  virtual int32_t CheckConnection(int32_t pings);
  // A use of the connection (a window while it is open, a command while it
  // runs): BeginUse takes the connection (the busy marker; a serial port is
  // opened and connected), EndUse gives it back. Uses nest: a BeginUse
  // inside a use only counts (a port lost meanwhile is opened again), and
  // only the EndUse of the outermost use gives the connection back, so a
  // window that holds the connection keeps its port open and its marker on
  // across every command it runs. A BeginUse that fails is not counted and
  // needs no EndUse. An EndUse outside any use gives the connection back at
  // once (the shell's Open, Connect, EndUse).
  bool EndUse();
  bool BeginUse();
  // How many uses are open now.
  int32_t use_count() const { return use_count_; }

  // Leaves the controller's T mode: direct line command (0, 1, 2), reported
  // to the line spy; true whatever happened.
  virtual bool LeaveTMode();

  // Text of the controller model and version, cut to a buffer of `size`.
  virtual std::string GetVersionString(size_t size);
  // Text describing the port, cut to a buffer of `size`.
  virtual std::string GetPortDescription(size_t size);

  // Pass-through RTS line; only the raw serial connection has it.
  virtual bool AdapterSetRTS(bool on);

  // ---- Table transfers (table_transfers.cpp, link_transfers.cpp) ----
  // The base does not support them: last error 55, false, out counts 0. The
  // serial connection (and the connections derived from it) carries them.
  virtual bool ReadTable(SZvdRow* rows, int32_t first_row, int32_t count, int32_t* rows_read, bool progress);
  virtual bool WriteTable(const SZvdRow* rows, int32_t count, int32_t* rows_written, bool progress);
  virtual bool ReadZoneItems(SOhrZoneItem* items, int32_t first_index, int32_t count, int32_t* items_read,
                             bool progress);
  virtual bool WriteZoneItems(const SOhrZoneItem* items, int32_t count, int32_t* items_written, bool progress);
  // The second argument is ignored: the states always start with zone 0.
  virtual bool ReadZoneStates(uint8_t* states, int32_t ignored, int32_t count, int32_t* states_read,
                              bool progress);
  // STATE, TEMP and ADD of each row, 3 bytes per row.
  virtual bool ReadDeviceStates(uint8_t* buffer, int32_t first_row, int32_t count, int32_t* rows_read,
                                bool progress);
  // Links (links = true) or control-program records (false), 5 bytes each.
  virtual bool ReadLinkRecords(int32_t first, int32_t count, uint8_t* records, int32_t* records_read, bool links,
                               bool progress);
  virtual bool WriteLinkRecords(int32_t first, int32_t count, const uint8_t* records, int32_t* records_written,
                                bool links, bool progress);
  // The legend image of a classic controller; `image` holds `byte_count`
  // bytes, image[0] being legend byte `first_byte`.
  virtual bool ReadLegends(int32_t first_byte, int32_t byte_count, uint8_t* image, int32_t* bytes_read);
  virtual bool WriteLegends(int32_t first_byte, int32_t byte_count, const uint8_t* image, int32_t* bytes_written);
  // The legends of an R-family controller as a legend list in controller
  // form (row, channel, OEM text, 0 ...; 0xFF closes it, not counted).
  virtual bool ReadLegendsR(int32_t ignored, int32_t expected_size, std::vector<uint8_t>* legends,
                            int32_t* length);
  virtual bool WriteLegendsR(int32_t ignored, int32_t length, const uint8_t* legends, int32_t* bytes_written);
  // Block commands 50, 48 and 53.
  // Virtual: the recorded-file connection counts its records.
  virtual bool ReadDeviceCount(int32_t* count);
  bool WriteDeviceCount(uint8_t count);
  bool SaveToEeprom();
  // Commands 146 and 147..152 (not for class 2); only a complete read is
  // copied out.
  bool ReadChecksums(SFnvChecksums* checksums);
  // Commands 164 and 153.
  bool ReadZoneChecksum(SFnvStamp* stamp);

  // ---- Journal, link statistics, signal changes (journal_transfers.cpp) ----
  // The base does not carry the journal and the statistics: last error 55,
  // false, out counts 0. The serial connection carries them.
  // Journal records 0 .. count - 1, of which those from first_record on are
  // stored (`records` holds count - first_record of them); the ones before
  // are read and acknowledged only. The read ends early with success when
  // the journal has no more records. `records_read` counts the records
  // stored, also after a failure.
  virtual bool ReadJournal(int32_t first_record, int32_t count, SJurRecord* records, int32_t* records_read,
                           bool progress);
  // Rows 0 .. count - 1; each entry gets the date-time at which the read
  // began and the controller's 4 bytes.
  virtual bool ReadLinkStatistics(SLinkStatRecord* entries, int32_t count, int32_t* entries_read, bool progress);
  // Bytes 8..11 of the entry for one row (5 tries per block).
  virtual bool ReadLinkStatisticsEntry(SLinkStatRecord* entry, int32_t row);
  // One signal change into `changes` (6 bytes: 0, 4, 3 and 5 written, 1 and
  // 2 kept); 56 when none is pending.
  virtual bool ReadSignalChanges(uint8_t* changes);
  // Journal toggle := 0, then write block 68 without data.
  bool ClearJournal();

  // ---- Controller commands (controller_commands.cpp) ----
  // Threshold: read 54, write 49 (the shell's write and the threshold
  // scanner's set are the same block).
  virtual bool ReadThreshold(uint8_t* threshold);
  virtual bool WriteThreshold(uint8_t threshold);
  virtual bool SetScanThreshold(uint8_t threshold);
  // Write block 55 with the byte 200.
  virtual bool SwitchToTMode();
  // Write block 65 (row, code).
  virtual bool SendDeviceCommand(uint8_t row, uint8_t code);
  // The controller keeps an equipment table whose rows carry each device's
  // polling and guard state (a line master without one: false).
  virtual bool HasEquipmentTable() const { return true; }
  // The command for every row in order, going on after a failure; true only
  // when all succeeded (the last error is then that of the last failure).
  virtual bool SendDeviceCommands(const uint8_t* rows, int32_t row_count, uint8_t code);
  // Switches the controller's own line polling (bit 0 of the low poll
  // parameter) and returns its state before (0 or 1). The base, and any
  // connection that is not of a classic kind, returns 0 without an exchange.
  virtual int32_t SetPolling(bool on);

  // Controller clock (read 5, write 9), as a date-time.
  bool ReadClock(double* date_time);
  bool SetClock(double date_time);
  // Read block 160 (2 bytes, low byte first).
  bool ReadVersionExtension(uint16_t* extension);
  // Poll parameters: 57/56 low byte, 59/58 high byte, 61/60 the block.
  bool ReadPollParamLow(uint8_t* value);
  bool WritePollParamLow(uint8_t value);
  bool ReadPollParamHigh(uint8_t* value);
  bool WritePollParamHigh(uint8_t value);
  bool ReadPollParams(SFnvParams* params);
  bool WritePollParams(const SFnvParams& params);
  // Runs self-test `test` and waits for its end (at most about 50 s). True
  // only when the test passed (last error 0); otherwise false with 21 (test
  // not supported), test + 21 (the failed part, or the time limit) or the
  // code of a failed block.
  bool RunSelfTest(uint8_t test);
  // Remote panels of line-bus controllers (16 for older versions).
  bool ReadPanelSignals(uint8_t panel, uint8_t* signals32);
  bool ReadPanelState(uint8_t panel, uint8_t* outputs8, uint8_t* state);
  bool WritePanelControl(uint8_t a, uint8_t b, uint8_t c);
  // Loop detail of a channel: write 81 (row, channel), read 78 (2 bytes);
  // line-bus controllers above version 389, 55 otherwise.
  bool ReadChannelValue(uint8_t row, uint8_t channel, uint8_t* low, uint8_t* high);
  // IsClassicFnvType (link/connection_kinds.h) of the connection's kind.
  bool IsClassicFnv() const;

  // ---- Line exchange (line_exchange.cpp) ----
  // Line commands through the controller: block 32 (or 34 for the CRC
  // protocol) hands (address, data, command, value) to the controller, block
  // 33 fetches answer 1, answer 2 and the status flags.
  virtual int32_t DetectDeviceType(uint8_t address);
  virtual bool LineExchange(uint8_t address, uint8_t data, uint8_t command, uint8_t value, uint8_t* answer1,
                            uint8_t* answer2, int32_t attempts, int32_t tries);
  virtual bool LineExchangeCrc(uint8_t address, uint8_t data, uint8_t command, uint8_t value, uint8_t* answer1,
                               uint8_t* answer2, int32_t attempts, int32_t tries);
  // `pairs` holds pair_count (data, command) pairs, `answers` 2 bytes per pair.
  virtual bool LineExchangeList(uint8_t address, uint8_t value, const uint8_t* pairs, int32_t pair_count,
                                uint8_t* answers, int32_t attempts, int32_t tries);
  // `triples` holds triple_count (address, data, command) triples, `answers`
  // 2 bytes per triple.
  virtual bool PollDevices(const uint8_t* triples, int32_t triple_count, uint8_t* answers, int32_t* done,
                           bool progress);
  virtual int32_t SearchLineDevices(TRUFSearchList* list);
  // A device's block interface through line command 4.
  bool LineByteExchange(uint8_t address, uint8_t byte, uint8_t* answer, int32_t repeats);
  bool LineTransact(uint8_t address, const uint8_t* request, int32_t request_length, uint8_t* answer,
                    int32_t ignored, int32_t tries);
  bool SeparateSharedAddress(uint8_t address, uint8_t* new_address);

  // ---- Line adapter pass-through (line_adapter_passthrough.cpp) ----
  // An outside instrument behind a line adapter, reached like a serial port.
  virtual bool AdapterReadChecked(uint8_t address, uint8_t value, uint8_t* buffer, int32_t length,
                                  int32_t attempts, int32_t tries, bool checksum);
  virtual bool AdapterOpen(int32_t address, int32_t baud_index, int32_t stop_bits, int32_t parity,
                           int32_t flow_control);
  virtual bool AdapterGetSettings(int32_t* address, int32_t* baud_index, int32_t* stop_bits, int32_t* parity);
  virtual bool AdapterPurge();
  virtual bool AdapterGetInQueue(int32_t* count);
  // Waits up to `ms` for received bytes while none are waiting: true when
  // some are. It may answer false early; callers ask the queue count again
  // either way. A line adapter cannot be waited on: one millisecond's
  // sleep.
  virtual bool AdapterWaitInput(uint32_t ms);
  virtual bool AdapterGetOutQueue(int32_t* count);
  // The port that AdapterOpen opened has gone since (a pulled serial
  // adapter): a caller that keeps its own "port opened" mark must call
  // AdapterOpen again, which opens the port by its name afresh. False for a
  // line adapter behind a controller, whose port is the controller's.
  virtual bool AdapterPortLost();
  virtual bool AdapterRead(uint8_t* buffer, int32_t count);
  virtual bool AdapterWrite(const uint8_t* data, int32_t count);
  virtual bool AdapterReadByte(uint8_t* byte);
  virtual bool AdapterWriteByte(uint8_t byte);
  // Text of the adapter's settings and identity, cut to a buffer of `size`.
  virtual std::string AdapterDescribe(size_t size);
  virtual bool AdapterEndFrame();
  virtual bool AdapterBeginFrame();
  virtual bool AdapterSetDTR(bool on);

  virtual void SetTimeout(uint32_t ms);  // not a device write
  virtual uint32_t GetTimeout();
  virtual int32_t GetLastError();
  virtual std::string GetErrorDescription();
  // The port the connection works through, as a message names it: the
  // port description (empty: none). The serial connections name the COM
  // number and its device.
  virtual std::string PortForMessages();

  virtual bool OnOpen();
  virtual bool OnClose();

  // Controller exchange spy hooks; they cost nothing while no spy is open.
  virtual void SpyBytes(const uint8_t* sent, int32_t sent_count, const uint8_t* received,
                        int32_t received_count);
  virtual void SpyByte(uint8_t sent, uint16_t received);
  // A text that contains "ERROR" becomes "ОШИБКА: <text of last error> [<code>]".
  virtual void SpyText(const std::string& text);

  // ---- Non-virtual operations ----
  std::string GetLastErrorText();
  // See link_layer::PortOpenFailureText.
  static std::string PortOpenFailureText(TZVDConnection* connection);
  // The last error's text for a box: when the error is the port's (busy,
  // missing, bad name, an open that failed) or the silence of what answers
  // behind it, the port follows in brackets: "Указанный порт отствует в
  // системе (COM7: /dev/ttyUSB0)".
  std::string GetLastErrorTextNamingPort();
  // One line exchange with the last error to the line spy.
  void ReportToSpy(uint8_t address, uint8_t data, uint8_t command, uint16_t answer1,
                   uint16_t answer2);

  void SetVersionNumber(uint16_t number) { version_number_ = number; }  // not a device write
  uint16_t GetFullVersionNumber() const { return version_number_; }
  // The controller identity lookups (site/controller_identity.h) on the
  // connection's version number. Controller class (2 radio, 3 FGT, 7, 6, 1, 4).
  int GetModel() const;
  // Version number within the class.
  int GetVersionNumber() const;
  // Line-bus controllers: classes 1, 6 and 7.
  bool IsLineBusModel() const;
  std::string GetModelName() const;
  std::string GetVersionNumberText() const;
  // GetVersionString into a buffer of 200 characters.
  std::string GetVersionText();

  // Identification: ReadBlock of command 130 (12 bytes: four 16-bit
  // capacities, memory size, version number, low byte first); the connection's
  // version number becomes the last field. `record`, when given, receives the
  // 12 bytes (it starts from the defaults 810, 700, 500, 10000, 0, 0).
  bool ReadId(uint8_t* record);

  // The line adapter the pass-through operations talk to, set without an
  // exchange (the adapter's port is used as it is set).
  void SetAdapterAddress(uint8_t address) { adapter_address_ = address; }  // not a device write

  // State.
  int32_t kind() const { return kind_; }
  bool busy() const { return busy_ != 0; }
  bool port_kept_open() const { return port_kept_open_ != 0; }
  int32_t link_quality() const { return link_quality_; }
  bool connected() const { return connected_ != 0; }
  uint8_t journal_toggle() const { return journal_toggle_; }

 protected:
  // The transfer loop sets the reason of a transfer that stops.
  friend class block::Transfer;

  // The connection's own part of the outermost BeginUse and EndUse: the
  // base sets and clears the busy marker.
  virtual bool TakeForUse();
  virtual bool GiveBackAfterUse();
  // A BeginUse inside a use: whether the connection still serves it. The
  // base: true.
  virtual bool RenewForUse();

  void SetLastError(int32_t code) { last_error_ = code; }  // not a device write
  // An operation the connection does not carry: the out count 0, last error
  // 55, false.
  bool Unsupported(int32_t* count_out = nullptr);

  // Fields in the order of the original connection record.
  int32_t kind_ = 0;
  uint8_t busy_ = 0;
  uint8_t port_kept_open_ = 0;
  int32_t link_quality_ = -1;
  uint8_t adapter_address_ = 0;
  uint8_t adapter_read_toggle_ = 0;
  uint8_t adapter_write_toggle_ = 0;
  uint32_t timeout_ = 500;
  // The common entry check of a block exchange: false with 78 when not
  // connected, with 20 when a buffer the call needs is missing.
  bool ReadyForBlock(bool buffers_given);
  uint8_t connected_ = 0;
  int32_t last_error_ = 0;
  uint8_t journal_toggle_ = 0;
  uint16_t version_number_ = 0;
  int32_t use_count_ = 0;
};

namespace link_layer {

// Marks the connection busy (BeginUse) for a series of exchanges and ends it
// (EndUse) whatever way the series leaves.
class ConnectionUse {
 public:
  explicit ConnectionUse(TZVDConnection& connection) : connection_(connection) {}
  ~ConnectionUse() {
    if (active_) connection_.EndUse();
  }
  bool Begin() { return active_ = connection_.BeginUse(); }
  ConnectionUse(const ConnectionUse&) = delete;
  ConnectionUse& operator=(const ConnectionUse&) = delete;

 private:
  TZVDConnection& connection_;
  bool active_ = false;
};

// The one test of a caller's own mark that it opened the adapter port (a
// window's or session's "port opened"): the mark holds only while the
// connection's port has not been lost since (AdapterPortLost), so that the
// next action after a pulled adapter opens the port again by its name
// instead of talking to a dead one.
inline bool AdapterPortHeld(bool marked, TZVDConnection* connection) {
  return marked && connection != nullptr && !connection->AdapterPortLost();
}

// The port state line of a port that did not open: "Порт подключения:
// Ошибка..." and the reason the connection gives (a port held by another
// program: "Указанный порт занят другим приложением"); the bare line
// without a connection. The one maker of that line.
inline std::string PortOpenFailureText(TZVDConnection* connection) {
  return TZVDConnection::PortOpenFailureText(connection);
}

}  // namespace link_layer
