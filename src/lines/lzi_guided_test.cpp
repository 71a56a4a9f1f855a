/*
 * Runs a guided unit test as a state machine and turns its outcome into text files. Start clears
 * the record and enters state 1; repeated Tick calls carry states 1 to 10, taking answers left by
 * SetAnswer, measurements from the unit and readings from the hooks. State 11 waits for
 * WriteSerial, which ends the run in kFinished. Steps store their outcome through SetResult in
 * results_, which LziSaveArchive and LziReport format and write out, and LziParseArchive rebuilds
 * such a record from archive text.
 */
#include "lines/lzi_guided_test.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "foundation/float_pattern.h"
#include "foundation/process_functions.h"
#include "services/file_backup.h"

#include "foundation/number_text.h"

namespace lines {

namespace {

// The order is the step numbering: step n sits at index n - 1, so moving an entry renames steps in
// messages without changing what they do.
const char* const kLziStepNames[kLziSteps] = {
    "Проверка качества связи",       "Проверка кнопки ВЫЗОВ",
    "Проверка индикации вызова",     "Проверка индикации режима СЛУШАЙТЕ",
    "Проверка индикации режима ГОВОРИТЕ", "Проверка качества звука",
    "Проверка перемычек адреса",     "Проверка напряжения",
    "Проверка тока потребления",     "Проверка микрофона на стенде",
    "Запись серийного номера"};
const char* const kLziMonthNames[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                        "июл", "авг", "сен", "окт", "ноя", "дек"};

std::string LziDtText(const LziStamp& s) {
  return foundation::CFormat("%02d.%02d.%04d %02d:%02d:%02d", s.day, s.month, s.year, s.hour, s.minute, s.second);
}

std::string LziHead(const LziResults& r) {
  const LziStamp& s = r.tested;
  return "[DATA]\r\nDT=" + LziDtText(s) + "\r\nDate=" + foundation::CFormat("%02d/%02d/%04d", s.day, s.month, s.year) +
         "\r\nTime=" + foundation::CFormat("%02d:%02d", s.hour, s.minute) + "\r\nSN=" + r.serial +
         "\r\nNALAD=" + r.adjuster + "\r\n";
}

// A month outside 1..12, such as the 0 of a default stamp, falls back to index 0 and prints "янв",
// which keeps the table read in bounds.
std::string LziDateTail(const LziStamp& s) {
  const int m = s.month >= 1 && s.month <= 12 ? s.month - 1 : 0;
  return "DAY=" + foundation::CFormat("%02d", s.day) + "\r\nMONTH=" + kLziMonthNames[m] +
         "\r\nYEAR=" + foundation::CFormat("%04d", s.year) + "\r\n";
}

// Strips spaces only, not tabs or line ends; a text of nothing but spaces becomes empty.
std::string LziTrimmed(const std::string& text) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

// Commands of the steps.
constexpr uint8_t kLziStepState = 1;
constexpr uint8_t kLziStepVolume = 5;
constexpr uint8_t kLziStepSound = 8;
constexpr uint8_t kLziStepMeasure = 10;
constexpr uint8_t kLziStepAddress = 19;
constexpr uint8_t kLziStepAddressRead = 20;
constexpr uint8_t kLziStepTalk = 52;
constexpr uint8_t kLziStepSay = 57;

}  // namespace

std::string LziStepName(int step) { return step >= 1 && step <= kLziSteps ? kLziStepNames[step - 1] : "?"; }

// The C library counts years from 1900 and months from 0, so both are shifted to calendar values
// here. localtime_r fills the caller's own struct instead of a shared buffer.
LziStamp LziStampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::string LziSerialText(int year, int number) { return foundation::CFormat("%02d-%05d", year, number); }

// Root "arch", serial " 24-01234 " and a test on 5 March 2024 at 09:07 give
// "arch/2024/03/05/24-01234 09-07.ini". An empty root gets no slash, so the path stays relative
// instead of starting at the file system root.
std::string LziArchivePath(const std::string& root, const LziResults& r) {
  std::string folder = root;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const LziStamp& s = r.tested;
  std::string serial = LziTrimmed(r.serial);
  if (serial.empty()) serial = "--------";
  return folder + foundation::CFormat("%04d/%02d/%02d/", s.year, s.month, s.day) + serial +
         foundation::CFormat(" %02d-%02d.ini", s.hour, s.minute);
}

std::string LziArchiveText(const LziResults& r) {
  std::string text = LziHead(r);
  bool all = true;
  for (int n = 1; n <= kLziSteps; ++n) {
    const LziStepResult& step = r.steps[static_cast<size_t>(n)];
    // A step that never ran still has passed == false, so it is written as R=0 and is enough to
    // make the whole result "НЕПРИГОДНО".
    all = all && step.passed;
    text += "R" + std::to_string(n) + "=" + (step.passed ? "1" : "0") + "\r\nV" + std::to_string(n) + "=" +
            step.text + "\r\n";
  }
  return text + "RESULT=" + (all ? "ГОДНО" : "НЕПРИГОДНО") + "\r\n" + LziDateTail(r.tested);
}

// Works on a local record and copies it out only at the end, so the caller's record is untouched
// when false is returned. Both "\r\n" and "\n" line ends are read, and keys that are not
// recognised, such as Date or RESULT, are skipped.
bool LziParseArchive(const std::string& text, LziResults* results) {
  LziResults r;
  bool in_data = false, seen = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Any other section header switches reading off again, so equal keys in foreign sections
      // cannot overwrite the DATA values.
      in_data = line == "[DATA]";
      seen = seen || in_data;
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_data || eq == std::string::npos) continue;
    // The split is at the first '=', so a value may itself contain that sign.
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "NALAD") {
      r.adjuster = value;
    } else if (key == "SN") {
      r.serial = value;
    } else if (key == "DT") {
      // "dd.mm.yyyy hh:mm:ss": six numbers between separators.
      int parts[6] = {};
      size_t from = 0;
      int found = 0;
      for (; found < 6 && from <= value.size(); ++found) {
        const size_t to = value.find_first_of(".: ", from);
        const std::string part = value.substr(from, to == std::string::npos ? std::string::npos : to - from);
        // Nine digits at most keep the number below the int limit of 2147483647. An empty or
        // non-digit part stops the scan with found below 6, which drops the whole stamp.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) break;
        parts[found] = LeadingNumber(part);
        if (to == std::string::npos) {
          // The break skips the loop's own increment, so the last part is counted by hand; without
          // this a complete stamp would end at 5 and be refused.
          ++found;
          break;
        }
        from = to + 1;
      }
      // The text runs day, month, year while the struct starts with the year: "05.03.2024
      // 09:07:30" gives parts {5, 3, 2024, 9, 7, 30} and is stored as 2024, 3, 5, 9, 7, 30.
      // Anything incomplete becomes a stamp of zeros.
      r.tested = found == 6 ? LziStamp{parts[2], parts[1], parts[0], parts[3], parts[4], parts[5]} : LziStamp();
    } else if (key.size() >= 2 && (key[0] == 'R' || key[0] == 'V')) {
      const int n = LeadingNumber(key.substr(1));
      // Printing the number back must reproduce the key's tail, so "R01", "V3x" and "RESULT",
      // which also begins with R, are rejected before the array is indexed.
      if (n < 1 || n > kLziSteps || key.substr(1) != std::to_string(n)) continue;
      if (key[0] == 'R') {
        r.steps[static_cast<size_t>(n)].passed = value == "1";
        r.steps[static_cast<size_t>(n)].done = true;
      }
      else r.steps[static_cast<size_t>(n)].text = value;
    }
  }
  if (!seen) return false;
  *results = r;
  return true;
}

// The head carries the time of the test, while DAY, MONTH and YEAR at the end come from today, so
// the two may differ when an older result is reported.
std::string LziReportText(const LziResults& r, const LziStamp& today, const std::string& fio) {
  std::string text = LziHead(r);
  bool all = true;
  for (int n = 1; n <= kLziSteps; ++n) {
    const LziStepResult& step = r.steps[static_cast<size_t>(n)];
    std::string verdict = step.passed ? "OK" : "ОШИБКА";
    // An empty text at step 10 means that the talk gave no measurement. Its verdict is left blank
    // and does not count against RESULT; in the other steps an empty text is normal and changes
    // nothing.
    if (n == 10 && step.text.empty()) verdict.clear();
    if (!verdict.empty() && verdict != "OK") all = false;
    text += "R" + std::to_string(n) + "=" + verdict + "\r\nV" + std::to_string(n) + "=" + step.text + "\r\n";
  }
  return text + "RESULT=" + (all ? "ГОДНО" : "НЕПРИГОДНО") + "\r\n" + LziDateTail(today) + "FIO=" + fio + "\r\n";
}

// The step indexes the array directly and must lie in 1..kLziSteps; slot 0 is unused.
void LziGuidedTest::SetResult(int step, bool passed, const std::string& text) {
  results_.steps[static_cast<size_t>(step)] = {passed, text, true};
}

// The whole record is replaced, including adjuster and serial, so an adjuster's name has to be put
// in through results() after this call.
void LziGuidedTest::Start() {
  results_ = LziResults();
  results_.tested = LziStampNow();
  answer_ = Answer::kNone;
  talk_started_ = false;
  sound_marker_ = 0;
  date_written_ = true;
  message_ = LziStepName(1);
  if (open_scanner) open_scanner();
  state_ = 1;
}

void LziGuidedTest::ChooseSoundStep(int n) {
  if (n < 0 || n > 3) return;
  // 4 is one past the last volume, the value at which step 6 stops advancing by itself, so the
  // chosen volume stays until the adjuster answers.
  sound_counter_ = 4;
  SoundStep(n);
}

// The volume goes out first and gets 50 ms before the sound is started, so that the sound plays at
// the new step. Failed exchanges are not reported; the test goes on and the adjuster judges what
// is heard.
void LziGuidedTest::SoundStep(int n) {
  const uint8_t unit = unit_.frame().address();
  sound_marker_ = n;
  unit_.Exchange(unit, static_cast<uint8_t>(n), kLziStepVolume, nullptr, nullptr);
  if (unit_.wait) unit_.wait(50);
  if (phrase_sound) unit_.Exchange(unit, 1, kLziStepSay, nullptr, nullptr);
  else unit_.Exchange(unit, 1, kLziStepSound, nullptr, nullptr);
}

// Waiting is done by returning with the state unchanged: a condition not met or an exchange not
// answered is simply tried again on the next tick.
void LziGuidedTest::Tick() {
  // State 0, kFinished (12) and kBroken (100) all fall outside 1..11, so a timer still running
  // does nothing in them.
  if (state_ == 0 || state_ > kLziSteps) return;
  // Checked ahead of the steps, so a break takes effect in any running state, even one whose
  // exchange keeps failing.
  if (answer_ == Answer::kBreak) {
    answer_ = Answer::kNone;
    state_ = kBroken;
    return;
  }
  const uint8_t unit = unit_.frame().address();
  const Answer answer = answer_;
  const bool answered = answer == Answer::kYes || answer == Answer::kNo;
  const uint64_t now = now_ms ? now_ms() : 0;
  uint8_t a1 = 0, a2 = 0;
  switch (state_) {
    case 1: {
      // 256 marks a finished scan. Without the position hook the test stays in step 1 until it is
      // broken off.
      if (!scanner_position || scanner_position() < 256) return;
      // The scanner's last answers settle before its quality is taken.
      if (unit_.wait) unit_.wait(100);
      const int quality = scanner_quality ? scanner_quality() : 0;
      if (close_scanner) close_scanner();
      // The limit is exclusive: 91 passes, 90 fails.
      SetResult(1, quality > 90, std::to_string(quality) + "%");
      message_ = "Нажмите кнопку ВЫЗОВ...";
      state_ = 2;
      return;
    }
    case 2:
      // Bit 0x10 of the state answer is the call button. This step cannot fail, it only waits for
      // the press.
      if (!unit_.Exchange(unit, 0, kLziStepState, &a1, nullptr) || (a1 & 0x10) == 0) return;
      SetResult(2, true, std::string());
      message_ = "Нажмите кнопку ДА если правильно...";
      state_ = 3;
      return;
    case 3:
      if (!answered) return;
      SetResult(3, answer == Answer::kYes, std::string());
      unit_.Exchange(unit, 2, kLziStepTalk, nullptr, nullptr);
      state_ = 4;
      break;
    case 4:
      // Repeated on each tick while the adjuster looks at the lamp, and step 5 does the same with
      // data 1.
      unit_.Exchange(unit, 2, kLziStepTalk, nullptr, nullptr);
      if (!answered) return;
      SetResult(4, answer == Answer::kYes, std::string());
      unit_.Exchange(unit, 1, kLziStepTalk, nullptr, nullptr);
      state_ = 5;
      break;
    case 5:
      unit_.Exchange(unit, 1, kLziStepTalk, nullptr, nullptr);
      if (!answered) return;
      SetResult(5, answer == Answer::kYes, std::string());
      // Up to 100 attempts to send 255 with the talk command before the sound check starts; after
      // that the test moves on even if none was answered.
      for (int i = 0; i < 100 && !unit_.Exchange(unit, 255, kLziStepTalk, nullptr, nullptr); ++i) {
      }
      SoundStep(0);
      sound_counter_ = 0;
      tick_ = now;
      state_ = 6;
      break;
    case 6:
      // With phrases, volume 0 plays on entry and volumes 1, 2 and 3 follow, each after more than
      // 4000 ms; the plain sound needs only 1200 ms. The next expiry brings the counter to 4 and
      // playing stops, while the step goes on waiting for an answer.
      if (sound_counter_ < 4 && now - tick_ > (phrase_sound ? 4000u : 1200u)) {
        tick_ = now;
        if (++sound_counter_ < 4) {
          SoundStep(sound_counter_);
          // SoundStep blocks for its pause and exchanges, so the clock is read afresh to keep that
          // time out of the next interval.
          tick_ = now_ms ? now_ms() : now;
        }
      }
      if (!answered) return;
      SetResult(6, answer == Answer::kYes, std::string());
      unit_.Exchange(unit, 0, kLziStepVolume, nullptr, nullptr);
      state_ = 7;
      break;
    case 7:
      // The measuring command needs 100 ms before its result is read. If either exchange fails,
      // the pair is repeated from the start on the next tick.
      if (!unit_.Exchange(unit, 0, kLziStepAddress, nullptr, nullptr)) return;
      if (unit_.wait) unit_.wait(100);
      if (!unit_.Exchange(unit, 0, kLziStepAddressRead, nullptr, &a2)) return;
      SetResult(7, a2 == 5, std::to_string(a2));
      state_ = 8;
      return;
    case 8: {
      if (!unit_.Exchange(0, 0, kLziStepMeasure, &a1, &a2)) return;
      // Line address 0 is the controller itself. Code 183 gives 22.03 V and passes, code 182 gives
      // 21.91 V and fails.
      const double volts = a2 / 8.3077;
      SetResult(8, volts > 22, foundation::FormatFixedPoint(volts, 1) + " В");
      state_ = 9;
      return;
    }
    case 9: {
      if (!unit_.Exchange(0, 3, kLziStepMeasure, &a1, &a2)) return;
      // The 16-bit code runs downwards, with 65535 meaning no current. a2 = 254 and a1 = 249 make
      // 65273, which is 262 counts below the top and 19.99 mA, just inside the limit. The limits
      // test the unrounded value.
      const double ma = (65535 - (a2 * 256 + a1)) * 5000.0 / 65535.0;
      SetResult(9, ma >= 2 && ma <= 20, foundation::FormatFixedPoint(ma, 0) + " мА");
      unit_.controller_current = {foundation::FormatFixedPoint(ma, 0) + " мА", Colour::kGrey};
      message_ = LziStepName(10) + "...";
      if (open_talk) open_talk();
      talk_started_ = false;
      state_ = 10;
      return;
    }
    case 10: {
      // The window was opened on the previous tick; this one starts the talk and notes the time,
      // and later ticks measure the 2000 ms from here.
      if (!talk_started_) {
        talk_started_ = true;
        if (start_talk) start_talk();
        tick_ = now;
        return;
      }
      if (now - tick_ <= 2000) return;
      int level = 0, lower = 0, upper = 0;
      // When no level was measured, step 10 keeps its empty, not-done result and the test still
      // goes on to the serial number.
      if (close_talk && close_talk(&level, &lower, &upper))
        SetResult(10, lower <= level && level <= upper,
                  std::to_string(level) + " (" + std::to_string(lower) + "..." + std::to_string(upper) + ")");
      message_ = "Запись серийного номера...";
      state_ = 11;
      return;
    }
    // State 11 has nothing to poll; WriteSerial moves it on.
    default:
      return;
  }
  // Reached only by the answered steps 3 to 6, which leave the switch with break. Clearing the
  // answer here keeps one press from confirming the following step as well.
  if (answered) answer_ = Answer::kNone;
}

// Fills four cells from 32: year, low and high byte of the number, check byte. The date is written
// only after the serial succeeded, and its failure shows in date_written_, not in the return
// value. The state becomes kFinished either way, so after a failed write step 11 has no result.
bool LziGuidedTest::WriteSerial(int year, int number) {
  if (unit_.wait) unit_.wait(10);
  const auto y = static_cast<uint8_t>(year);
  const auto n = static_cast<uint16_t>(number);
  const uint8_t bytes[4] = {y, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), LziCheckByte(y, n)};
  const bool ok = unit_.WriteNumber(32, bytes);
  if (ok) {
    date_written_ = unit_.WriteDate(LziPackDateNow());
    results_.serial = LziSerialText(year, number);
    SetResult(11, true, results_.serial);
  }
  state_ = kFinished;
  return ok;
}

bool LziSaveArchive(const std::string& root, const LziResults& results, std::string* path, std::string* error) {
  *path = LziArchivePath(root, results);
  std::error_code ec;
  // Errors are collected in ec and not examined: if the folder could not be made, the save that
  // follows fails and supplies the reason.
  std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), ec);
  const services::FileSave saved = services::SaveUserFile(*path, LziArchiveText(results));
  if (!saved && error) *error = saved.reason;
  return static_cast<bool>(saved);
}

std::string LziReport(const std::string& data_folder, const std::string& program_folder, const LziResults& results,
                      const std::string& fio) {
  const std::string report = data_folder + (data_folder.empty() || data_folder.back() == '/' ? "" : "/") + "ReportLzi.ini";
  // Written before the program is looked for, so the report file exists even when the function
  // returns a message about the program.
  const services::FileSave saved = services::SaveUserFile(report, LziReportText(results, LziStampNow(), fio));
  if (!saved) return "Не удалось записать файл " + report + ": " + saved.reason;
  const std::string program =
      program_folder + (program_folder.empty() || program_folder.back() == '/' ? "" : "/") + "ReportLzi.exe";
  std::error_code ec;
  // The error_code overload does not throw; a path that cannot be examined counts as not found.
  if (!std::filesystem::is_regular_file(program, ec)) return "Не найдена программа отчёта:\n" + program;
  uint32_t exit_code = 0;
  if (!RunProcess({program, report}, 1, false, &exit_code, nullptr, nullptr))
    return "Не удалось запустить программу отчёта:\n" + program;
  return std::string();
}

}  // namespace lines
