#pragma once
// TRS232Connection (connection kind 0): a classic main controller over a
// serial line, on a local COM port or on a remote serial port (a COM
// subclass carrying the same calls over UDP or TCP).
//
// Block protocol: every byte the program sends is answered by one byte from
// the controller, and no byte is sent before the answer to the previous one
// has come or its 500 ms have passed.
//   read block:  c -> c;  n x (0xFF -> data);  0xFF -> 8-bit sum of the data
//   write block: c -> c;  n x (d -> ~d);  sum -> ~sum (only when n > 0)
//   transact:    each request byte -> one answer byte, unchecked
// Every block runs up to `tries` tries; when they are used up and
// AskOnRetryExhausted is set, the operator is asked whether to run as many
// again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/serial_port.h"
#include "link/controller_connection.h"

class TRS232Connection : public TZVDConnection {
 public:
  // Local port; `port_text` is "<port number>[,<baud>]". It stays open from
  // Open to Close, unless its device hangs up (a pulled adapter): then the
  // next BeginUse opens it again by its name and connects.
  explicit TRS232Connection(const std::string& port_text);
  // Remote port (a COM subclass made from the site's host and port number by
  // the remote-port code); the port stays open from Open to Close and
  // BeginUse/EndUse change nothing. A null port makes Open fail with 34.
  TRS232Connection(const std::string& port_text, std::unique_ptr<COM> remote_port);
  // Remote port of a site record: kind 1..4 of link/remote_com.h on
  // host:remote_port (a raw TCP port with 1000 ms extra read allowance). Any
  // other kind leaves the connection without a port.
  TRS232Connection(const std::string& port_text, int32_t remote_kind, const std::string& host,
                   int32_t remote_port);
  ~TRS232Connection() override;

  bool ReadBlock(uint8_t command, uint8_t* buffer, int32_t count, int32_t tries) override;
  bool WriteBlock(uint8_t command, const uint8_t* data, int32_t count, int32_t tries) override;
  bool Transact(const uint8_t* request, int32_t request_length, uint8_t* answer,
                int32_t answer_length, int32_t tries) override;
  bool DirectLineCommand(uint8_t address, uint8_t data, uint8_t command, uint16_t* answer1,
                         uint16_t* answer2) override;
  // "<port>[,<baud>]": each number whole ("13x" is no port 13). A damaged
  // text is kept, and Open then fails with "Неверное имя COM порта" naming
  // it, before any port is opened.
  bool SetPortString(const std::string& text) override;
  bool Open() override;
  bool Close() override;
  bool Connect() override;
  std::string GetVersionString(size_t size) override;
  std::string GetPortDescription(size_t size) override;
  // A local port: "COM<n>: <device>" ("COM<n>: устройство не найдено" when
  // the number maps to none); a remote port: its description.
  std::string PortForMessages() override;

  // Table transfers (table_transfers.cpp, link_transfers.cpp).
  bool ReadTable(SZvdRow* rows, int32_t first_row, int32_t count, int32_t* rows_read, bool progress) override;
  bool WriteTable(const SZvdRow* rows, int32_t count, int32_t* rows_written, bool progress) override;
  bool ReadZoneItems(SOhrZoneItem* items, int32_t first_index, int32_t count, int32_t* items_read,
                     bool progress) override;
  bool WriteZoneItems(const SOhrZoneItem* items, int32_t count, int32_t* items_written, bool progress) override;
  bool ReadZoneStates(uint8_t* states, int32_t ignored, int32_t count, int32_t* states_read, bool progress) override;
  bool ReadDeviceStates(uint8_t* buffer, int32_t first_row, int32_t count, int32_t* rows_read,
                        bool progress) override;
  bool ReadLinkRecords(int32_t first, int32_t count, uint8_t* records, int32_t* records_read, bool links,
                       bool progress) override;
  bool WriteLinkRecords(int32_t first, int32_t count, const uint8_t* records, int32_t* records_written, bool links,
                        bool progress) override;
  bool ReadLegends(int32_t first_byte, int32_t byte_count, uint8_t* image, int32_t* bytes_read) override;
  bool WriteLegends(int32_t first_byte, int32_t byte_count, const uint8_t* image, int32_t* bytes_written) override;
  bool ReadLegendsR(int32_t ignored, int32_t expected_size, std::vector<uint8_t>* legends,
                    int32_t* length) override;
  bool WriteLegendsR(int32_t ignored, int32_t length, const uint8_t* legends, int32_t* bytes_written) override;

  // Journal and link statistics (journal_transfers.cpp), polling switch
  // (controller_commands.cpp).
  bool ReadJournal(int32_t first_record, int32_t count, SJurRecord* records, int32_t* records_read,
                   bool progress) override;
  bool ReadLinkStatistics(SLinkStatRecord* entries, int32_t count, int32_t* entries_read, bool progress) override;
  bool ReadLinkStatisticsEntry(SLinkStatRecord* entry, int32_t row) override;
  int32_t SetPolling(bool on) override;

  // One byte of the block protocol: sends b and waits up to 500 ms (the
  // byte answer time) for the answer. Needs the connected flag (78
  // otherwise); no answer gives 32.
  bool ExchangeByte(uint8_t b, uint8_t* answer);
  // Sets the byte answer time (kByteAnswerMs unless set): the tests of a
  // controller that always answers allow more on a loaded machine.
  void set_byte_answer_ms(uint32_t ms) { byte_answer_ms_ = ms; }
  // Smooths the link quality with one sample (0 or 100).
  void UpdateLinkQuality(int32_t sample);

  int32_t port_number() const { return port_number_; }
  int32_t baud() const { return baud_; }
  COM* port() const { return port_.get(); }

  // Time allowed for the answer to one byte.
  static constexpr uint32_t kByteAnswerMs = 500;
  // A controller drops a block in which no byte came for its block pause
  // and waits for a command again. The pause is the controller's own: from
  // 200 ms to 300 ms between controllers and their firmware.
  static constexpr uint32_t kLongestBlockPauseMs = 300;
  // A quiet line this long leaves any controller listening: the longest
  // block pause and a margin for a line and a machine that are slow to pass
  // a byte on.
  static constexpr uint32_t kQuietLineMs = kLongestBlockPauseMs + 50;
  // A controller busy with its own work may answer a byte up to this long
  // after it was sent; later, a byte given up can have no answer any more.
  static constexpr uint32_t kLateAnswerLimitMs = 2000;
  // The controller answers a byte it has taken within a few milliseconds:
  // a byte that follows an answer by less than this is the answer to a
  // later byte.
  static constexpr uint32_t kLateCheckMs = 50;
  // The highest COM number a site's line text names.
  static constexpr int64_t kHighestComNumber = 255;
  // The longest wait for a quiet line before a try.
  static constexpr uint32_t kQuietWaitLimitMs = 3000;

 protected:
  // Field `n` (from 0) of a site's comma-separated line text as a whole
  // number of [0, max]: 0 when the text has no such field or it is empty,
  // none when it is damaged.
  static std::optional<int64_t> LineTextNumber(const std::string& text, int n, int64_t max);
  // Marks the line text as damaged (`text` is named in the error).
  void RefuseLineText(const std::string& text);

  // A local port is opened and connected for the outermost use and closed
  // after it; a kept port stays open, and the busy marker is not set for
  // it.
  bool TakeForUse() override;
  bool RenewForUse() override;
  bool GiveBackAfterUse() override;
  // The one loop of block tries of the serial connections (and of those
  // through an MZR): runs `one_try` up to `tries` times (at least once),
  // each after PrepareTry and each failure followed by AfterFailedTry; when
  // they are used up, asks the operator (AskToGoOn, when
  // AskOnRetryExhausted is set) whether to run as many again.
  bool RunTries(int32_t tries, const std::function<bool()>& one_try);
  // Before a try: drains the input, and waits for a quiet line after a late
  // answer or answers out of step.
  virtual void PrepareTry();
  // After a failed try: notes answers out of step that may have left the
  // controller inside the block, for the next PrepareTry.
  virtual void AfterFailedTry();
  // The operator's question when the tries are used up; true runs them again.
  virtual bool AskToGoOn(int32_t tries);

 private:
  // Drops what waits in the port's input: an answer that came after its
  // byte was given up. Inside a try nothing is dropped. True when anything
  // was waiting.
  bool DrainInput();
  // Drains the input until nothing has come for kQuietLineMs (at most
  // kQuietWaitLimitMs): after answers out of step the controller may still
  // be inside the old block and would take the next try's command byte for
  // data. `answers_came`: something came already (drained before).
  void WaitForQuietLine(bool answers_came);
  // Whether the answer just taken was the late answer to a byte given up
  // earlier rather than the answer to the byte just sent: asked of the
  // first answer that comes after a byte was given up (while its answer may
  // still come). A controller that was busy sends the late answer and then,
  // at once, its answer to the byte it found waiting: one more byte within
  // kLateCheckMs. A byte lost on the way gets no late answer, and the
  // controller, which dropped the block meanwhile, answers the next byte
  // alone.
  bool AnswerOfAnEarlierByte();
  static constexpr uint32_t kQuietPollMs = 5;
  bool TryRead(uint8_t command, uint8_t* buffer, int32_t count);
  bool TryWrite(uint8_t command, const uint8_t* data, int32_t count);
  bool TryTransact(const uint8_t* request, int32_t request_length, uint8_t* answer,
                   int32_t answer_length);
  // Reads one byte, polling until it comes or `ms` have passed.
  bool WaitLineAnswer(uint32_t ms, uint16_t* answer);

  int32_t port_number_ = 0;
  // The site's line text when a number of it was damaged; empty otherwise.
  std::string damaged_line_text_;
  uint32_t byte_answer_ms_ = kByteAnswerMs;
  int32_t baud_ = 19200;
  std::unique_ptr<COM> port_;
  // The last failed try got answers that were not the block's (or a late
  // answer instead of one): the next try (of this block or the next) waits
  // for a quiet line first.
  bool out_of_step_ = false;
  // The last failed try ended inside the block: the controller still waits
  // for its next byte (a wrong echo or a wrong answer before the last one).
  bool ended_inside_block_ = false;
  // A byte was given up and the answer to it may still come: the first
  // answer after it is checked (AnswerOfAnEarlierByte).
  bool answer_may_be_late_ = false;
  // The try took a late answer for what it was (a late answer met).
  bool late_answer_met_ = false;
  uint32_t unanswered_at_ = 0;  // when the last unanswered byte was sent
};
