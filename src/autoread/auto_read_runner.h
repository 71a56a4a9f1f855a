#pragma once
// The auto-read runner without a window: runs a job over the sites of the
// site list. For every site whose step mask is not zero it connects to the
// site's controller, performs the steps of the mask, stores what it read in
// the site's files and record and disconnects; each site gets the window's
// number of attempts, and a later attempt redoes only the steps that failed.
// Every step that succeeds clears its bit in the runner's copy of the job,
// so after a run the copy holds what is left for a second run ("Дочитать").
// Progress goes to the window's list (RunnerView::AddLine) and to the
// program log; no failure shows a box.
//
// Everything runs on the main thread; the view lets pending window messages
// run between attempts, so the stop button and the timer stay alive, and
// AvtoReadRunning keeps a second run from starting meanwhile.

#include <cstdint>
#include <functional>
#include <string>

#include "autoread/zadan.h"
#include "foundation/window_placement.h"
#include "site/controller_records.h"

// The auto-read window's kept settings, PARAM1..PARAM4 of its section of
// "position.ini": the selected job (0..9), the hour (0..23) and minute
// (0..59) of the timed start and the attempts (1..10000).
inline constexpr int kAvtoReadWindowParams = 4;
inline constexpr foundation::WindowParamRange kAvtoReadWindowParamRanges[kAvtoReadWindowParams] = {
    {0, kZadanCount - 1}, {0, 23}, {0, 59}, {1, 10000}};

// A run is going.
extern bool AvtoReadRunning;
// The operator asked to stop; looked at between exchanges.
extern bool AvtoReadStopRequest;

// WM_USER+100: the runner window's request to itself to start a run (wParam
// the job index 0..9, lParam 1 to continue with the copy, 0 for a new run).
inline constexpr uint32_t WM_AVTOREAD_RUN = 0x0400 + 100;

namespace autoread {

// What the runner asks of the main window. The main window installs its
// own; an entry left empty has the core's default, noted at each.
struct SiteHooks {
  // Connect to the site without interaction (default siteio::ConnectToSite).
  std::function<bool(int site_index)> connect;
  // Disconnect (default siteio::DisconnectFromSite).
  std::function<void()> disconnect;
  // Store the controller's version record (and zone count) with the site
  // (default: the site record and its "object.par").
  std::function<void(int site_index, const SFnvVersion& version, uint16_t zone_count)> save_version;
  std::function<void(int site_index, const SFnvChecksums& checksums, const SFnvStamp& zone_checksum)> save_checksums;
  std::function<void(int site_index, const SOmvrVersion& version)> save_line_unit_version;
  // Refresh the site's row of the main window's list (default nothing).
  std::function<void(int site_index)> update_item;
  // Write the site's day report (default nothing).
  std::function<void(int site_index)> write_day_report;
  // Read the line interface unit's version through the current connection
  // (default: not available, the step fails).
  std::function<bool(SOmvrVersion* version)> read_line_unit_version;
  // Ask the telephone driver programs to quit; true when none is left
  // (default true).
  std::function<bool()> unload_phone_drivers;
};

void SetSiteHooks(SiteHooks hooks);

// The window side of a run.
class RunnerView {
 public:
  virtual ~RunnerView() = default;
  // One line of the progress list (the view adds the time).
  virtual void AddLine(const std::string& text) = 0;
  // Empties the progress list (a new run).
  virtual void ClearLines() {}
  // Lets pending window messages run.
  virtual void ProcessMessages() {}
  // The number of attempts per site, read at each site.
  virtual int Attempts() = 0;
  virtual void Beep() {}
};

enum class RunOutcome { kIgnored, kDone, kAborted };

class AutoReadRunner {
 public:
  explicit AutoReadRunner(RunnerView& view) : view_(view) {}

  // Runs job `job_index` (0..9) of ZadanJobs; with `rest` continues with
  // the copy left by the last run. kIgnored while a run is going.
  RunOutcome RunJob(int job_index, bool rest);

  const SZadan& Copy() const { return copy_; }
  // Sites of the site list whose mask in the copy is not zero.
  int RestCount() const;

 private:
  bool RunSite(int site_index);  // false: aborted
  bool Stop() const { return AvtoReadStopRequest; }
  // Each step: true when it succeeded.
  bool StepVersion(int site);
  bool StepChecksums(int site);
  bool StepClock(int site);
  bool StepJournal(int site);
  bool StepStatistics(int site);
  bool StepDeviceStates(int site);
  bool StepTable(int site);
  bool StepLineUnitVersion(int site);
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same text to the list and, after two blanks, to the program log.
  void Both(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Exception();

  RunnerView& view_;
  SZadan copy_;
};

// The timed start: Tick runs every second with the time of day and the set
// time (seconds since midnight); true when the job is to start now. The
// start is armed only by a tick that sees the time of day before the set
// time, so a set time already passed when the window opened waits for the
// next day, and the job starts once a day.
class TimedStart {
 public:
  bool Tick(int now_seconds, int set_seconds, bool toggle_down, bool job_selected);
  bool armed() const { return armed_; }

 private:
  bool armed_ = false;
};

// Merges journal records read from the controller into "zvd.jur": looks for
// the first of them among the whole records of the file's last 30000 bytes
// and writes all of them from where it is found (else after the last whole
// record). The file is created when missing and never loses a whole record;
// a partial record at its end is overwritten. A write that fails (a full
// disk) leaves the file with the whole records it had. False when it cannot
// be read or written.
bool MergeJournal(const std::string& path, const SJurRecord* records, size_t count);

// The text of a progress-list line: "hh:mm:ss", three blanks, the text.
std::string ProgressLineText(double date_time, const std::string& text);

}  // namespace autoread
