#pragma once
// The exchanges of the Mercury 200 and Mercury 203 windows with their
// meters, without the windows: the send-and-wait routine both share (the
// request and the answer journaled, the transmitter drained, the answer
// awaited up to the time-out; with "Эхо" the line returns the request
// first; a short answer is sent again up to 11 times in all, 50 ms apart;
// the answer is accepted on its CRC alone), the Mercury 200 window's poll
// of the chosen reads with its load-control write and its two tables, and
// the Mercury 203 window's fixed poll of 29 requests with its relay and
// address writes.
//
// The windows hand over the current connection, their exchange journal and
// a view that shows texts and boxes; they keep the timer, the grid and the
// menus and call these routines from their handlers.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "electricity/merc200_texts.h"
#include "electricity/merc230_session.h"
#include "instruments/mercury_frames.h"

class SERIAL_LOG;
class TZVDConnection;

namespace electricity {

// What the exchanges need of their window.
class Merc200View {
 public:
  virtual ~Merc200View() = default;
  // An exchange error: the poll timer stops, status panel 1 takes the text
  // and (unless the window keeps messages in the status bar) the modal box
  // "ВНИМАНИЕ" shows it.
  virtual void ReportError(const std::string& text) = 0;
  virtual void SetStatus(int panel, const std::string& text) = 0;
  virtual void SetCaption(const std::string& text) = 0;
  // Shows the rows, repaints the grid and lets pending messages run once.
  virtual void Refresh() = 0;
};

inline constexpr int kMerc200Sends = 11;  // a short answer: 11 sends in all

// The send-and-wait routine of the Mercury 200 family.
class Merc200Link {
 public:
  Merc200Link(TZVDConnection* connection, SERIAL_LOG* log, Merc200View* view, std::string no_answer);
  Merc200Link(const Merc200Link&) = delete;
  Merc200Link& operator=(const Merc200Link&) = delete;

  MERC200_REQUEST Request;
  bool Echo = false;
  int TimeOut = 500;
  // Repeated sends (reset by the caller).
  int RetryCount = 0;

  // Completes the request (command, optional data bytes) and exchanges it:
  // true when `answer_length` bytes with a correct CRC are in Request.
  bool Send(uint8_t command, std::span<const uint8_t> data, uint8_t answer_length);
  // Sends frame bytes 0..n-1 as they stand.
  bool Exchange(uint8_t n, uint8_t answer_length);
  // The data bytes of the last answer (after address and command, before
  // the CRC).
  std::span<const uint8_t> AnswerData() const;

  void Journal(const std::string& text);
  // The journal, then the window's report.
  void ShowError(const std::string& text);
  TZVDConnection* connection() const { return connection_; }

 private:
  // True when the answer in Request is the one to the n-byte frame sent.
  bool AnswersRequest(uint8_t n) const;

  TZVDConnection* connection_;
  SERIAL_LOG* log_;
  Merc200View* view_;
  std::string no_answer_;
};

// The meter's address of a typed text: one whole decimal number, blanks
// around it allowed; for a Mercury 200 its serial number 0..99999999, whose
// last six digits address it, for a Mercury 203 its address 0..4294967295.
// Nullopt for any other text, `refusal` (when given) then the operator's
// message naming the field and its range: never a number's leading digits,
// a slip read as 0, or a number beyond 32 bits wrapped.
inline constexpr int64_t kMerc200LastSerial = 99999999;
inline constexpr int64_t kMerc203LastAddress = 4294967295LL;
std::optional<uint32_t> Merc200AddressFromText(const std::string& text, bool is200, std::string* refusal = nullptr);

// The Mercury 200 window's exchanges (also for a Mercury 203 in that
// window).
class Merc200Session {
 public:
  // `address_text` as the caller gave it (Merc200AddressFromText; the
  // openers refuse a text that is no address before a window is made): for
  // a Mercury 200 the last six digits of its serial number are the address,
  // for a Mercury 203 the whole number.
  Merc200Session(TZVDConnection* connection, SERIAL_LOG* log, Merc200View* view, uint8_t channel,
                 const std::string& address_text, bool is200);

  Merc200Link Link;
  std::string AddressText;
  std::string ModelName;
  bool Is203 = false;
  uint8_t Channel = 0;
  // Flags 1..19 select the reads (index 0 unused); all set at first.
  std::array<bool, kMerc200ReadCount + 1> ReadFlags{};
  // The load-control code to write at the start of the next poll, -1 none.
  int PendingLoadControl = -1;
  bool ChannelOpen = false;
  uint32_t ReadCount = 0;
  bool DataFresh = false;
  std::array<uint8_t, 16> Holidays{};
  // Column 1 of rows 1..21 (index 0 unused).
  std::array<std::string, kMerc200Rows + 1> Values;

  // A poll pass (the window has stopped its timer): the values emptied,
  // ReadCount counted, then the load-control write and the chosen reads;
  // true when complete.
  bool PollPass();
  // The month energies (rows 1..12) and the tariff-zone table (rows
  // 1..96) into the table window; true when complete. A table window
  // closed meanwhile stops the reading.
  bool ReadEnergyTable(EnergyTableView* table);
  bool ReadZoneTable(EnergyTableView* table);
  // The channel opened at 9600 baud when no poll has opened it yet (a
  // failure is reported), else purged.
  bool EnsureChannel();

 private:
  TZVDConnection* connection_;
  Merc200View* view_;
};

// The Mercury 203 window's exchanges.
class Merc203Session {
 public:
  Merc203Session(TZVDConnection* connection, SERIAL_LOG* log, Merc200View* view, uint8_t channel,
                 std::string address_text);

  Merc200Link Link;
  // Converted into the address before every poll and every write; the
  // window and its openers set only a text Merc200AddressFromText takes.
  std::string AddressText;
  uint8_t Channel = 0;
  int BaudIndex = 5;  // 300 .. 9600 baud
  bool ChannelOpen = false;
  uint32_t ReadCount = 0;
  bool DataFresh = false;
  char DecimalSeparator = ',';
  // Column 1 of rows 1..30 (index 0 unused).
  std::array<std::string, kMerc203Rows + 1> Values;

  static constexpr std::array<int, 6> kBauds{300, 600, 1200, 2400, 4800, 9600};

  // The channel at the chosen speed; a failure is reported.
  bool OpenChannelAtBaud();
  // A poll pass (the window has stopped its timer): the values emptied,
  // ReadCount counted, the channel opened when needed, the 29 requests;
  // true when complete.
  bool PollPass();
  // Request 0x71 with 0xAA (off) or 0x00 (on).
  bool WriteRelay(bool on);
  // Request 0x00 (network address) or 0x01 (group address) with the
  // address of the decimal text; a text that is not one number of
  // 1..4294967294 is refused (reported with the range), nothing is sent.
  bool WriteAddress(bool group, const std::string& text);

 private:
  // The address of AddressText into the requests; false, reported, for a
  // text that is none.
  bool TakeAddress();
  TZVDConnection* connection_;
  Merc200View* view_;
};

}  // namespace electricity
