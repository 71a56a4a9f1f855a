#pragma once
// The talk unit's guided production test without widgets: the eleven steps
// (measured by the program or confirmed by the adjuster), the results
// record with its archive file (one per unit, filed by test date under the
// archive root) and the report file handed to the outside report program.
// The line scanner (step 1) and the talk window (step 10) are reached
// through hooks the window fills in.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "lines/lzi_test.h"

namespace lines {

inline constexpr int kLziSteps = 11;

// "Проверка качества связи" .. "Запись серийного номера"; "?" otherwise.
std::string LziStepName(int step);

struct LziStamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LziStamp LziStampNow();

struct LziStepResult {
  bool passed = false;
  std::string text;
  bool done = false;  // the step has a result
};

struct LziResults {
  LziStamp tested;
  std::array<LziStepResult, kLziSteps + 1> steps{};  // 1..11
  std::string adjuster;
  std::string serial;
};

// "%02d-%05d" of year and number.
std::string LziSerialText(int year, int number);
// <root>/yyyy/mm/dd/<serial or "--------"> hh-mm.ini
std::string LziArchivePath(const std::string& root, const LziResults& results);
// The archive file: section DATA, DT, Date, Time, SN, NALAD, R1, V1 .. R11,
// V11 (R the passed flag 1/0), RESULT, DAY, MONTH, YEAR.
std::string LziArchiveText(const LziResults& results);
// Reads an archive file back (DT, NALAD, R and V); false on a text that has
// no DATA section.
bool LziParseArchive(const std::string& text, LziResults* results);
// "ReportLzi.ini": DT, Date, Time, SN, NALAD, R1, V1 .. R11, V11 ("OK" or
// "ОШИБКА"; step 10 empty when not done), RESULT, DAY, MONTH, YEAR of
// `today`, FIO.
std::string LziReportText(const LziResults& results, const LziStamp& today, const std::string& fio);

// Files the results under the archive root (folders made when missing)
// through the safe save; the path it chose.
bool LziSaveArchive(const std::string& root, const LziResults& results, std::string* path, std::string* error);
// Writes "ReportLzi.ini" into the data folder and starts "ReportLzi.exe"
// of the program folder on it; empty, or the message to show.
std::string LziReport(const std::string& data_folder, const std::string& program_folder, const LziResults& results,
                      const std::string& fio);

class LziGuidedTest {
 public:
  enum class Answer { kNone, kNo, kYes, kBreak };
  static constexpr int kFinished = 12;
  static constexpr int kBroken = 100;

  explicit LziGuidedTest(LziTest& unit) : unit_(unit) {}

  // Hooks: the scanner for the unit's address started (step 1) with its
  // progress (256 when done) and quality; the talk window (step 10) with
  // its level and limits; the connection given up and taken back.
  std::function<void()> open_scanner;
  std::function<int()> scanner_position;
  std::function<int()> scanner_quality;
  std::function<void()> close_scanner;
  std::function<void()> open_talk;
  // The talk window's start action (step 10's first tick).
  std::function<void()> start_talk;
  // Level, lower and upper limit; false while the talk has not measured.
  std::function<bool(int* level, int* lower, int* upper)> close_talk;
  std::function<uint64_t()> now_ms;

  void Start();
  void SetAnswer(Answer a) { answer_ = a; }
  // One tick of the test timer (100 ms).
  void Tick();
  // Step 11's "Записать": false when a byte failed (no archive then).
  bool WriteSerial(int year, int number);
  // A volume button of the sound panel: plays step n (0..3) and stops the
  // automatic stepping.
  void ChooseSoundStep(int n);
  // The window has shown the end of a finished or broken-off test.
  void Close() { state_ = 0; }
  // The volume step played last (where the marker stands).
  int sound_marker() const { return sound_marker_; }
  // False when step 11 wrote the serial number but not the production date.
  bool date_written() const { return date_written_; }

  int state() const { return state_; }
  const LziResults& results() const { return results_; }
  LziResults& results() { return results_; }
  const std::string& message() const { return message_; }
  int sound_step() const { return sound_counter_; }
  bool phrase_sound = true;

 private:
  void SetResult(int step, bool passed, const std::string& text);
  void SoundStep(int n);

  LziTest& unit_;
  LziResults results_;
  int state_ = 0;
  Answer answer_ = Answer::kNone;
  int sound_counter_ = 0;
  uint64_t tick_ = 0;
  bool talk_started_ = false;
  bool date_written_ = true;
  int sound_marker_ = 0;
  std::string message_;
};

}  // namespace lines
