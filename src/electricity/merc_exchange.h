#pragma once
// The request exchange of the meters that speak the Mercury 230 family's
// protocol (the Mercury 230 and the SET-4TM02.2): a request is put into the
// window's MERC230_REQUEST, completed with the address and the CRC, sent
// through the byte channel of the current connection and answered.
//
// One attempt per request on the meter windows' exchange loop
// (electricity::MeterLink: the request out, the transmitter drained, the
// answer awaited up to ExchangeTimeOut), described by the protocol record
// kMerc230Protocol. Exactly the expected length is success; an answer of the
// record's error-answer length (4 bytes) where more was expected is the
// meter's error answer (its code in Request.AnswerError, nothing reported);
// anything else is reported through ShowError. Every answer taken, the
// error answer included, carries its CRC and, when the request named an
// address (not the broadcast 0), comes from it (or, for the address write,
// from the new address): a garbled answer fails the
// exchange with its text and leaves nothing to read. (A real meter always
// sends a correct CRC; one flipped bit would otherwise pass for a reading.)
// Fields are read from the bytes received only (Answer()): a byte past them
// reads as 0, never as what an earlier answer left.

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "electricity/meter_link.h"
#include "foundation/byte_reader.h"
#include "instruments/mercury_frames.h"

class SERIAL_LOG;
class TZVDConnection;

namespace electricity {

// What the poll and the commands need of their window.
class MercView {
 public:
  virtual ~MercView() = default;
  // An exchange error outside a search and outside the clock request: the
  // window stops its poll timer, puts the text into status panel 1 and shows
  // the modal error box titled "ВНИМАНИЕ".
  virtual void ReportError(const std::string& text) = 0;
  // Status bar panel 0..2.
  virtual void SetStatus(int panel, const std::string& text) = 0;
  virtual void SetCaption(const std::string& text) = 0;
  // A meter without a clock: "Установить время" goes for good.
  virtual void HideSetTimeButton() = 0;
  // Repaints the grid and lets pending messages run once.
  virtual void Refresh() = 0;
};

// The fields of the search dialog that a search step writes and reads.
struct MercFindState {
  int CurrentAddress = 0;
  std::string FoundAddresses;
  bool BreakRequested = false;
  // The speed and parity tried ("" while the search keeps the window's).
  std::string BaudText;
};

class MercExchange {
 public:
  // `no_answer` is the meter's "does not answer" text.
  MercExchange(TZVDConnection* connection, SERIAL_LOG* log, std::string no_answer);
  virtual ~MercExchange() = default;
  MercExchange(const MercExchange&) = delete;
  MercExchange& operator=(const MercExchange&) = delete;

  // The request record: Address and Password are used by every request.
  MERC230_REQUEST Request;
  // While a search runs or errors are kept quiet, exchange errors only
  // reach the journal.
  bool Searching = false;
  bool QuietErrors = false;
  int ExchangeTimeOut = 500;

  // Sends frame bytes 0..n-1 and collects `expected` answer bytes.
  bool Exchange(uint8_t n, uint8_t expected, bool quiet);
  // Writes `bytes` after the address, completes the frame and exchanges it.
  bool Send(std::initializer_list<uint8_t> bytes, uint8_t expected, bool quiet = false);
  bool SendBytes(std::span<const uint8_t> bytes, uint8_t expected, bool quiet = false);
  // The bytes of the last answer as received (AnswerLength of them).
  std::span<const uint8_t> Answer() const {
    return std::span<const uint8_t>(Request.Answer, std::min<size_t>(Request.AnswerLength, sizeof Request.Answer));
  }
  // Journal, then (unless Searching or QuietErrors) the window's report.
  void ShowError(const std::string& text);

  SERIAL_LOG* log() const { return log_; }
  TZVDConnection* connection() const { return connection_; }

 protected:
  // The window's report of an error (status panel, the box that stops the
  // poll).
  virtual void ReportError(const std::string& text) = 0;
  void Journal(const std::string& text);
  // The answer just taken passes its CRC and address checks; else the fault
  // is shown (journalled only when `quiet`) and the answer dropped.
  bool AnswerIntact(bool quiet);
  bool AnsweredUnderNewAddress(uint8_t from) const;
  // The first N bytes of the last answer, read through the bounded reader;
  // bytes the answer did not hold read as 0.
  template <size_t N>
  std::array<uint8_t, N> AnswerHead() const {
    std::array<uint8_t, N> head{};
    wire::ByteReader reader(Answer());
    reader.Read(std::span<uint8_t>(head).first(std::min(N, reader.size())));
    return head;
  }
  // The answer's bytes from `at` on (none when it is shorter).
  std::span<const uint8_t> AnswerFrom(size_t at) const {
    const std::span<const uint8_t> answer = Answer();
    return answer.subspan(std::min(at, answer.size()));
  }
  // Byte 1 of the answer: the error code of an error answer, 0 when a
  // write was taken.
  uint8_t AnswerCode() const { return AnswerHead<2>()[1]; }

  TZVDConnection* connection_;
  SERIAL_LOG* log_;
  MeterLink link_;
};

}  // namespace electricity
