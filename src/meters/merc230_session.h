#pragma once
// The Mercury 230 window's exchange with its meter and its poll pass,
// without the window: the window hands over its connection (the program's
// current one, whose byte channel reaches the meter), its exchange journal
// and a view that shows texts and boxes, keeps its timer and grid, and calls
// PollPass from its timer.
//
// Exchange: one attempt per request. The request goes out, the transmitter
// drains (up to 100 x 5 ms), the answer is awaited in 1 ms steps up to
// ExchangeTimeOut. Exactly the expected length is success; a 4-byte answer
// where more was expected is the meter's error answer (its code in
// Request.AnswerError, nothing reported); anything else is reported through
// ShowError. The answer's CRC is not checked here.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "instruments/mercury_frames.h"

class SERIAL_LOG;
class TZVDConnection;

namespace meters {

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
  // Column 0 (names) and column 1 (values) of rows 1..46; index 0 unused.
  std::array<std::string, kMerc230Rows + 1> Names;
  std::array<std::string, kMerc230Rows + 1> Values;

  // Sends frame bytes 0..n-1 and collects `expected` answer bytes.
  bool Exchange(uint8_t n, uint8_t expected, bool quiet);
  // Writes `bytes` after the address, completes the frame and exchanges it.
  bool Send(std::initializer_list<uint8_t> bytes, uint8_t expected, bool quiet = false);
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

  SERIAL_LOG* log() const { return log_; }
  TZVDConnection* connection() const { return connection_; }

 private:
  void Journal(const std::string& text);
  bool ReadVariant();
  bool ReadInstantValues();
  bool ReadFixedEnergy();

  TZVDConnection* connection_;
  SERIAL_LOG* log_;
  Merc230View* view_;
};

}  // namespace meters
