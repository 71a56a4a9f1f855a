#pragma once
// The PSCh-3TA window's exchange with its meters, without the window: the
// channel opened at the window's speed, the request-and-answer exchange
// (the answer ends on its CR; a wrong answer is logged and the attempt
// waits out its time-out; ten attempts, one during a search), the group
// send, the read of the 21 main parameters, the tables (tariff starts, the
// peak schedule, month readings, holidays), the address search step by
// step, the address, password, clock and speed commands, and the settings
// read and write of the settings dialog with its holiday, tariff-start and
// peak-zone writes.
//
// The window hands over the current connection, its exchange journal and a
// view that shows texts and boxes; it keeps the timer, the grid and the
// dialogs and calls these routines from its handlers.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <ctime>
#include <string>
#include <utility>

#include "electricity/merc_exchange.h"
#include "electricity/psch3ta_frames.h"

class SERIAL_LOG;
class TZVDConnection;

namespace electricity {

// What the exchanges need of their window.
class Psch3taView {
 public:
  virtual ~Psch3taView() = default;
  // An exchange error outside a search: the poll timer stops, status panel
  // 1 takes the text and the modal box "ВНИМАНИЕ" shows it.
  virtual void ReportError(const std::string& text) = 0;
  virtual void SetStatus(int panel, const std::string& text) = 0;
  virtual void SetCaption(const std::string& text) = 0;
  // Shows the rows, repaints the grid and lets pending messages run once.
  virtual void Refresh() = 0;
};

// The meter's tariff-related settings as the settings dialog shows them.
struct Psch3taSettings {
  int category = 0;       // 0..99
  int energy_limit = 0;   // kWh, 0..9999
  PSCH3TA_INDICATION indication;
  int output_mode = 0;    // 0 "T", 1 "O", 2 "F", 3 "C"
  bool penalty_allowed = false;
  bool single_tariff_allowed = false;
  int power_limit = 0;    // 0.1 kW, 0..511
  int dst_mode = 0;       // 0 "Y", 1 "y", 2 "N"
};

// The index of an output-mode letter of "GS" (C 3, F 2, O 1, else 0) and
// of a daylight-saving letter of "Z" (y 1, N 2, else 0), and back.
int Psch3taOutputModeIndex(uint8_t letter);
int Psch3taDstIndex(uint8_t letter);
char Psch3taOutputModeLetter(int index);
char Psch3taDstLetter(int index);

// What one search step did.
enum class Psch3taSearchResult {
  kNoDialog,  // no dialog: the search ended without a word
  kBroken,    // the operator stopped it: the remembered address is back
  kFinished,  // past 999: the report is ready
  kProbed,    // one address probed
};

inline constexpr int kPsch3taMainRows = 21;
inline constexpr int kPsch3taGridRows = 45;
inline constexpr int kPsch3taAttempts = 10;
// The progress window's caption of every read.
inline constexpr const char* kPsch3taReadCaption = "Чтение параметров электросчетчика ПСЧ-3ТА...";

// The tables of the "Электросчетчик" menu.
enum class Psch3taTable {
  kMainTariffStarts,
  kReducedTariffStarts,
  kPeakSchedule,
  kMainMonths,
  kReducedMonths,
  kPeakMonths,
  kPenaltyMonths,
  kHolidays,
};

class Psch3taSession {
 public:
  Psch3taSession(TZVDConnection* connection, SERIAL_LOG* log, Psch3taView* view, uint8_t channel);
  Psch3taSession(const Psch3taSession&) = delete;
  Psch3taSession& operator=(const Psch3taSession&) = delete;

  PSCH3TA_EXCHANGE Record;
  Psch3taSettings Settings;
  uint8_t Channel = 0;
  bool ChannelOpen = false;
  bool DataFresh = false;
  uint32_t ReadCount = 0;
  int BaudRate = 2400;
  int ExchangeTimeOut = 500;
  // The address search.
  bool Searching = false;
  int SearchAddress = 0;
  int SavedAddress = 0;
  int FoundCount = 0;
  // The decimal separator of energies and powers (the system's).
  char DecimalSeparator = '.';
  // Column 0 and column 1 of the grid's rows 1..44 (index 0 unused: the
  // heads).
  std::array<std::string, kPsch3taGridRows> Names;
  std::array<std::string, kPsch3taGridRows> Values;

  // The channel at the window's speed; the caption "Электросчетчик ПСЧ-xТА
  // №<address>  [<channel>]". A failure is reported.
  bool InitPort();
  // Sends the request built in Record and waits for its answer: step 1..21
  // moves the progress bar to step - 1; `check` compares echo and sum, and
  // the address unless `check_address` is false.
  bool Exchange(int step, bool check, bool check_address = true);
  // Sends the built group request and waits until it has left the channel.
  bool SendGroup();
  // The journal, then (outside a search) the progress window hidden and
  // the window's report.
  void ReportError(const std::string& text);
  void Journal(const std::string& text);

  // The labels of rows 1..21 with empty values; every row emptied.
  void ResetRows();
  void ClearRows();
  // The read of the 21 parameters (steps 5..8 of a tick, the timer is the
  // window's): true when complete.
  bool PollPass();
  // A table of the "Электросчетчик" menu into the rows (a search running:
  // nothing); true when complete.
  bool ReadTable(Psch3taTable table);

  // The search: StartSearch(address before the first to probe), then one
  // SearchStep per tick with the dialog's fields (null: no dialog). On
  // kFinished `report` holds the result text.
  void StartSearch(int before_first);
  Psch3taSearchResult SearchStep(MercFindState* find, std::string* report);

  // "A%03d" to the current address, its answer's echo and sum checked but
  // not its address (the meter may answer under the new one): true when
  // the meter answered, `report` the text for the box (the window's
  // address follows the meter's 'Y').
  bool ChangeAddress(int new_address, std::string* report);
  // "P" and the five characters of `typed` in upper case: false when the
  // exchange failed, and false without sending when `typed` is no password
  // (Psch3taPasswordFromText: not cut to five characters), `report` then
  // the refusal; otherwise `report` the text for the box.
  bool ChangePassword(const std::string& typed, std::string* report);
  // The clock of every meter by group requests (time, then date).
  bool SetClock(const std::tm& now);
  // The meters' exchange speed by group request.
  bool SetMeterBaud(int baud);

  // The settings read (eight requests; the first failure ends it).
  bool ReadSettings();
  // Writes each setting of `edited` that differs from Settings, storing it
  // first; a failed checked write ends the sequence.
  void WriteSettings(const Psch3taSettings& edited);
  bool ReadHoliday(int number, int* day, int* month);
  bool WriteHoliday(int number, int day, int month);
  bool WriteTariffStart(int tariff_index, int month, int day_index, int hour, int minute);
  bool WritePeakZone(int zone, int month, int day_index, int hour, int minute, int length, bool peak);

  TZVDConnection* connection() const { return connection_; }
  // The window's pump, called while an answer is awaited, and its closing
  // flag, which ends the exchange under way with no report (a silent meter
  // is awaited up to ten time-outs a request).
  void SetExchangePump(std::function<void()> pump, const std::atomic<bool>* cancel) {
    pump_ = std::move(pump);
    cancel_ = cancel;
  }

 private:
  bool Ask(const std::string& journal, const std::string& command, int step = 0);
  // Request "C": the category the meter holds now into Settings; false
  // (reported) when it did not come.
  bool ReadCategory();
  bool CheckedWrite(const char* before, const std::string& command, const char* done, const char* not_done);
  bool GroupWrite(const char* before, const std::string& command, const char* done, const char* not_done);
  void FinishTable();

  bool Cancelled() const { return cancel_ && cancel_->load(); }

  TZVDConnection* connection_;
  SERIAL_LOG* log_;
  std::function<void()> pump_;
  const std::atomic<bool>* cancel_ = nullptr;
  Psch3taView* view_;
};

}  // namespace electricity
