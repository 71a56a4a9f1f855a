#pragma once
// The Mercury 230 window's exchange with its meter and its poll pass,
// without the window: the window hands over its connection (the program's
// current one, whose byte channel reaches the meter), its exchange journal
// and a view that shows texts and boxes, keeps its timer and grid, and calls
// PollPass from its timer.
//
// Exchange: one attempt per request on the meter windows' exchange loop
// (electricity::MeterLink: the request out, the transmitter drained, the answer
// awaited up to ExchangeTimeOut), described by the meter's protocol record
// (kMerc230Protocol). Exactly the expected length is success; an answer of
// the record's error-answer length (4 bytes) where more was expected is the
// meter's error answer (its code in Request.AnswerError, nothing reported);
// anything else is reported through ShowError. The answer's CRC is not
// checked here. Fields are read from the bytes received only (Answer()):
// a byte past them reads as 0, never as what an earlier answer left.

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "foundation/byte_reader.h"
#include "instruments/mercury_frames.h"
#include "electricity/meter_link.h"

class SERIAL_LOG;
class TZVDConnection;

namespace electricity {

// What the poll needs of its window.
class Merc230View {
 public:
  virtual ~Merc230View() = default;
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

inline constexpr int kMerc230Rows = 46;

// The fields of the search dialog that a search step writes and reads.
struct MercFindState {
  int CurrentAddress = 0;
  std::string FoundAddresses;
  bool BreakRequested = false;
};

// What one search step did.
enum class SearchStepResult {
  kNoDialog,  // no dialog: the search ended without a word
  kBroken,    // the operator stopped it: the old address is back
  kFinished,  // past the last address: the report is ready
  kProbed,    // one address probed
};

// What the energy table read needs of the table window.
class EnergyTableView {
 public:
  virtual ~EnergyTableView() = default;
  // False when the table window is gone: the read stops there.
  virtual bool SetCell(int row, int column, const std::string& text) = 0;
};

class Merc230Session {
 public:
  Merc230Session(TZVDConnection* connection, SERIAL_LOG* log, Merc230View* view, uint8_t channel);

  // The request record: Address and Password are used by every request.
  MERC230_REQUEST Request;
  uint8_t Channel = 0;
  bool ChannelOpen = false;
  int ReadCount = 0;
  bool DataFresh = false;
  bool Searching = false;
  bool QuietErrors = false;
  bool NoClock = false;
  bool OldProtocol = false;
  uint16_t Kn = 0;
  uint16_t Kt = 0;
  int ExchangeTimeOut = 500;
  // The address search: the address probed last (one byte, so that a start
  // at 0 probes the broadcast address first), the meters found and the
  // address to go back to.
  uint8_t SearchAddress = 0;
  int FoundCount = 0;
  uint8_t SavedAddress = 0;
  // The computer's local time for the clock command (a test sets its own).
  std::function<std::tm()> Now;
  // Column 0 (names) and column 1 (values) of rows 1..46; index 0 unused.
  std::array<std::string, kMerc230Rows + 1> Names;
  std::array<std::string, kMerc230Rows + 1> Values;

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
  // Request 08 11 bwri (6 -> 6): the three-byte value.
  bool ReadAux(uint8_t bwri, uint32_t* value, bool masked);
  // Opens the byte channel at 9600 baud, 8N1, once.
  bool OpenChannel();
  // One poll pass (steps 2..7 of the window's timer tick, without the
  // timer): true when every request was answered.
  bool PollPass();
  // The parameter names of rows 1..46 into Names, values emptied.
  void ResetRows();
  // Names and values of every row emptied, DataFresh cleared.
  void ClearRows();

  // Step 1 of a timer tick: quiet errors and the clock flag cleared, the
  // address into status panel 2.
  void BeginTick();
  // Enters search mode; the first address probed is `before_first` + 1.
  void StartSearch(uint8_t before_first);
  // One search step with the dialog's fields (null: no dialog). On
  // kFinished `report` holds the text that was journaled.
  SearchStepResult SearchStep(MercFindState* find, std::string* report);

  // Request 01 02 and the password (11 -> 4); a refusal is reported.
  bool OpenChannelLevel2();
  // Request 08 p (5 -> n + 3); the text is journaled first when not empty.
  bool ReadParam(uint8_t p, uint8_t n, const std::string& text);
  // Request 03 p and the data (n + 5 -> 4). False only when the exchange
  // failed; a refusal is reported, success goes to status panel 0.
  bool WriteParam(uint8_t p, const std::vector<uint8_t>& data, const std::string& text);
  // Request 05 (array * 16 + month) tariff (6 -> 19): the four energies in
  // watt-hours.
  bool ReadEnergy(uint8_t array, uint8_t month, uint8_t tariff, int32_t values[4]);
  // The energy table's rows into the table window, after the access channel
  // is opened; true when every row was read.
  bool ReadEnergyTable(EnergyTableView* table);
  // Journal j with records of r bytes into rows 2..11 (the grid cleared
  // before); on a failed request the error text goes to row 1 (r = 12) or
  // row 2 (r = 6).
  bool ReadJournal(uint8_t j, uint8_t r);
  // Sets the meter's clock to Now(): request 03 0C (13 -> 4).
  bool SetClock();
  // Request 03 05 new (6 -> 4); true when the meter took it.
  bool ChangeAddress(uint8_t new_address);
  // The access channel, then request 03 1B with Kn and Kt (9 -> 4).
  bool WriteRatios();
  // The access channel, then request 03 16 (5 -> 4).
  bool Restart();

  SERIAL_LOG* log() const { return log_; }
  TZVDConnection* connection() const { return connection_; }

 private:
  void Journal(const std::string& text);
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
  bool ReadVariant();
  bool ReadInstantValues();
  bool ReadFixedEnergy();
  // The access channel opened inline: a refusal reported with its code.
  bool AccessChannel();

  TZVDConnection* connection_;
  SERIAL_LOG* log_;
  Merc230View* view_;
  MeterLink link_;
};

}  // namespace electricity
