#pragma once
// COM_MODBUS: the program's Modbus RTU master. It builds the requests of the
// public functions 1, 2, 3, 4, 5, 6, 16, 20 and 43, appends and checks the
// CRC, sends them through the pass-through operations of a controller
// connection (a line adapter behind a controller, or a bare serial line) and
// takes the answer apart. Every step and byte goes into the device exchange
// journal when one is set.
//
// The connection is the one given to the master or, when none was given, the
// program's current connection at the moment of each call.
//
// Modbus fields are big-endian; the CRC is sent low byte first. A master is
// used by one thread at a time.
//
// A try that failed (no answer, a garbled, cut or foreign answer, an echo of
// something else) may still be answered late: the device took the request
// and answers after the time-out, or answers requests it heard while busy.
// A function 16 answer names only start and count, so the late answer of
// an earlier write to the same registers would pass for the next one's.
// The line (not the master: windows build a master for each operation)
// therefore remembers such a try for its answer time, and a later request
// on it, from any master, whose answer that late one could pass for (the
// same function, from the address the request accepts) waits first until
// nothing has come for that try's answer time since it ended, dropping
// what arrives. Other requests do not wait: the late answer fails the
// address or function check. Nor does a read that repeats, byte for byte,
// the read that failed just before it: the late answer answers it as well
// (and its own answer is remembered in turn). An exception answer is whole
// and ends its try; a good answer ends it too.
//
// A device busy with its memory may answer much later than the time-out
// and then answer, in order, what it heard meanwhile. A master that allows
// such late answers (late_answer_ms) reads whole frames and tells them
// apart by what they show of their request (the echo of a write, the byte
// count of a read): the late answer of an earlier try to the device is
// recognised and dropped, and the request's own is awaited until that late
// one would have come; a try whose answer could pass for the request's is
// waited out before the request goes, unless the request repeats it byte
// for byte just after it (its answer then answers both). Once a request has
// its own answer, the earlier unanswered tries to the device are settled:
// it answers in order, so theirs will not come. A lost request so costs one
// time-out, and a late answer fails nothing. On a line that loses requests
// the time-out itself adapts: for a device that has been answering much
// faster than it, the own answer is awaited four times the slowest of its
// latest answers (never less than a third of the time-out) before the try
// counts as failed, and a late answer widens that again, so the line is not
// left standing a whole time-out after each loss.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/checksums.h"

class TZVDConnection;
class SERIAL_LOG;

// The CRC is ModbusCrc16 of foundation/checksums.h.

// The checks every RTU answer goes through, for COM_MODBUS and for the
// meters that keep an exchange of their own (over a device transceiver):
//
// True when the frame has at least three bytes and its last two are the CRC
// of the rest, low byte first.
bool ModbusCrcMatches(std::span<const uint8_t> frame);
// An exception answer (address, function | 0x80, code, CRC): its code when
// the answer has its five bytes, the CRC matches and the code is one (1 to
// 255); none otherwise. Code 0 names no exception: such an answer is
// garbled, never a success.
std::optional<uint8_t> ModbusExceptionCode(std::span<const uint8_t> answer);
// The answer of a write (functions 5, 6 and 16) names the request's
// register and value, or start and count: bytes 2..5 of both are the same.
// The answer of another write (a late one) is not this write's.
bool ModbusWriteEchoed(std::span<const uint8_t> request, std::span<const uint8_t> answer);

// Error codes of COM_MODBUS (error_code).
namespace modbuserr {
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kSendFailed = 1;      // request not sent
inline constexpr int32_t kWrongSlave = 2;      // answer from another address (or to another function)
inline constexpr int32_t kNoAnswer = 3;
inline constexpr int32_t kCrc = 4;
inline constexpr int32_t kException = 5;       // exception answer
inline constexpr int32_t kIncomplete = 6;      // answer incomplete
inline constexpr int32_t kReadFailed = 7;      // first answer bytes unreadable
inline constexpr int32_t kMismatch = 8;        // a write's answer names another register, value or count
}  // namespace modbuserr

class COM_MODBUS {
 public:
  // Size of the request and answer buffers.
  static constexpr size_t kBufferSize = 256;
  // Slave address that accepts an answer from any address.
  static constexpr uint8_t kAnySlave = 255;
  // Largest counts that fit the 256-byte buffers (and the Modbus standard).
  static constexpr uint16_t kMaxReadRegisters = 125;
  static constexpr uint16_t kMaxReadBits = 2000;
  static constexpr uint16_t kMaxWriteRegisters = 123;
  static constexpr uint16_t kMaxFileRecordWords = 124;
  // Longest answer of the variable transaction before its CRC.
  static constexpr int32_t kMaxVariableAnswer = 254;

  // Zeroes the record and sets the three values; the journal is set by the
  // owner afterwards.
  COM_MODBUS(uint8_t slave, int32_t timeout_ms, TZVDConnection* connection_to_use);

  // Function 1 / 2: bit i of the data becomes out[i] (0 or 1); out may be
  // null.
  bool read_coils(uint16_t start, uint16_t count, uint8_t* out);
  bool read_discrete_inputs(uint16_t start, uint16_t count, uint8_t* out);
  // Function 3 / 4 (both through read_registers); out may be null.
  bool read_holding_registers(uint16_t start, uint16_t count, uint16_t* out);
  bool read_input_registers(uint16_t start, uint16_t count, uint16_t* out);
  bool read_registers(uint8_t function, uint16_t start, uint16_t count, uint16_t* out);
  // The writes count as done only on their own answer: functions 5 and 6
  // answer with the echo of address and value, function 16 with its start
  // and count. An intact answer that names anything else (a late answer of
  // an earlier write, say) fails the write with kMismatch.
  // Function 5: 0xFF00 for on, 0x0000 for off.
  bool write_single_coil(uint16_t address, bool on);
  // Function 6.
  bool write_single_register(uint16_t reg, uint16_t value);
  // Function 16 (the name is the system's own).
  bool write_multulze_registers(uint16_t start, uint16_t count, const uint16_t* values);
  // Function 20, one sub-request of reference type 6; out may be null.
  bool read_file_record(uint16_t file, uint16_t record, uint16_t count, uint16_t* out);
  // Function 43, MEI type 14: the answer length without CRC, 0 on failure.
  // The answer stays in `answer`.
  int32_t read_device_id_object(uint8_t read_code, uint8_t object_id);

  // One request with an answer of known length m (without CRC). The request
  // buffer must have two spare bytes after its n bytes for the CRC; the
  // answer buffer must hold m + 2 bytes.
  bool transact(uint8_t* request, int32_t n, uint8_t* answer_buffer, int32_t m);
  // One request whose answer length is not known; `answer_length` gets it
  // (without CRC). The answer buffer must hold 256 bytes.
  bool transact_variable(uint8_t* request, int32_t n, uint8_t* answer_buffer, int32_t* answer_length);

  // Lets the line fall quiet after a failed try: drops whatever arrives
  // until nothing has come for one answer time (the time-out, or the longer
  // one of a failed try on the line) and at least `least_ms` have passed,
  // the line then counting as quiet. Bounded: a line that never falls quiet
  // is left kMostQuietWaitMs plus two answer times after `least_ms`, and the
  // next try fails on it. `abandon` (may be empty) ends the wait at once
  // when it says so.
  static constexpr uint32_t kMostQuietWaitMs = 1500;
  void let_line_fall_quiet(uint32_t least_ms = 0, const std::function<bool()>& abandon = {});

  // Text of the error code (English while EnglishUi is set).
  std::string get_error_text() const;
  // Name of the exception code.
  std::string exception_name() const;
  static std::string ExceptionName(uint8_t code);

  // Fields, in the order of the record.
  uint8_t slave_address = 0;
  uint8_t exception_code = 0;
  int32_t error_code = 0;
  uint8_t answer[kBufferSize] = {};
  TZVDConnection* connection = nullptr;   // not owned; null: the current connection
  int32_t timeout = 0;                    // ms for each part of an answer
  SERIAL_LOG* journal = nullptr;          // not owned; null: no record
  // How much later than the time-out the device may still answer (0: the
  // answer comes within the time-out; at most 10000 ms).
  uint32_t late_answer_ms = 0;

 private:
  TZVDConnection* link() const;
  // The time-out limited to 1..10000 ms.
  uint32_t effective_timeout() const;
  bool purge();
  bool send_block(const uint8_t* data, int32_t count);
  bool receive_block(uint8_t* buffer, int32_t count);
  bool receive_byte(uint8_t* byte);
  // Waits until at least `count` bytes are in the input queue or `ms` have
  // passed; *have gets the last count seen (-1 when none could be had).
  bool wait_bytes(int32_t count, uint32_t ms, int32_t* have);
  bool read_exception(uint8_t* answer_buffer);
  // A try that ended without this request's answer (an exception answer is
  // its answer), or a repeat that may have taken the late answer of the try
  // before: the line remembers it.
  void note_failed_try(const uint8_t* request, int32_t n);
  // The wait of let_line_fall_quiet: nothing may have come for `answer_ms`
  // since `quiet_from`, and the wait lasts at least until `busy_until`
  // (ticks).
  void drop_until_quiet(uint64_t quiet_from, uint32_t answer_ms, uint64_t busy_until,
                        const std::function<bool()>& abandon);
  // late_answer_ms, bounded.
  uint32_t late_ms() const;
  // An answer to the request that went at `sent` came now: the request's
  // own (`own`) or the late one of an earlier try.
  void note_answer_time(uint64_t sent, bool own);
  // How long a request's own answer is awaited, late answers allowed,
  // before the try counts as failed (its answer, should it come, is still
  // recognised later): the time-out; on a line that has lost one of the
  // latest requests, shortened for a device that has been answering much
  // faster to four times the slowest of its latest answers, never below a
  // third of the time-out.
  uint32_t adapted_answer_ms() const;
  // An answer's address and function bytes within `ms`, the address
  // checked against the slave's.
  bool read_answer_head(uint32_t ms, uint8_t* answer_buffer);
  // The wait for the answer of a request just sent, late answers allowed:
  // drops the late answers of earlier tries and reads this request's
  // answer whole (whole_answer_ its length; 0 when only the address and
  // function were read, for a function whose frame has no length of its
  // own). `answer_by`: until when earlier answers may come first.
  bool await_answer(const uint8_t* request, int32_t n, uint8_t* answer_buffer, uint64_t answer_by);
  // After a try: when it got its own answer, the earlier unanswered tries
  // to its device are forgotten.
  void settle(const uint8_t* request, bool answered);
  // The 6-byte answer of a write taken by transact: bytes 2..5 must be
  // those of the request of n bytes (address and value, or start and count).
  bool write_answered(const uint8_t* request, int32_t n);
  void log(const std::string& text);
  // Common start of both transactions: CRC, purge, send, the first two
  // bytes, the address and function checks and exception answers. True when the rest of
  // the answer is to be read.
  bool begin_transaction(uint8_t* request, int32_t n, uint8_t* answer_buffer, const std::string& note);
  // Reads of coils (1) and discrete inputs (2): one bit a byte in `out`.
  bool read_bits(uint8_t function, uint16_t start, uint16_t count, uint8_t* out);

  // The number of the request under way among those sent on its line, and
  // whether it repeats the read that failed just before it.
  uint64_t request_number_ = 0;
  uint64_t sent_at_ = 0;  // when the request under way went (ticks)
  // Late answers allowed: how long the device took to answer the latest
  // requests (an answer that came late counted with its own time), whose
  // they are and when the last came; the wait for a request's own answer
  // adapts to them (adapted_answer_ms).
  std::vector<uint32_t> answer_times_;
  uint8_t answer_times_of_ = 0;
  uint64_t answer_times_at_ = 0;
  // Own answers since a request was lost (it heard nothing, and the next
  // request's own answer came without its late one), and whether the
  // latest try heard nothing.
  size_t answers_since_loss_ = SIZE_MAX;
  bool unanswered_ = false;
  bool repeat_of_failed_ = false;
  int32_t whole_answer_ = 0;
  bool own_answer_ = false;
};

// Objects of a basic device identification answer (function 43, read code
// 1). Each value keeps up to 63 characters; `text` becomes the report
// "Функция 43:\n" + "VendorName: ...\nProductCode: ...\nVersion: ..." (only
// "Функция 43:\n" when the answer is no basic identification).
void ParseModbusDeviceId(std::string* text, const uint8_t* answer, int32_t length, std::string* vendor,
                         std::string* product, std::string* version);

// Serial-number masks of the search over Modbus: 8 cells (cell 0 the least
// significant), each a digit 0..9 or 15 for any digit, followed by 4 bytes of
// packed digits. `mask` points to 12 bytes.
inline constexpr uint8_t kSerialMaskAny = 15;
inline constexpr size_t kSerialMaskCells = 8;
inline constexpr size_t kSerialMaskSize = 12;
// Packs the 8 cells into the 4 bytes after them, the lower cell in the low
// nibble.
void PackSerialDigits(uint8_t* mask);
// Cells 7 down to 0, "x" for any digit, a dash after cell 4: "xxxx-4321".
std::string FormatSerialMask(const uint8_t* mask);
// Steps cell n (15 -> 0, else +1) and makes every higher cell "any"; false
// for n above 7 or when the cell passes 9.
bool NextSerialMask(uint8_t* mask, int n);
// True when a cell holds a digit.
bool SerialMaskHasDigit(const uint8_t* mask);
