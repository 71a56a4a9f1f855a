/*
 * Names the tests, turns result records into log lines, edits level cells and runs a calibration
 * series. A series goes from Start through one OnTestResult per finished test until kDone; Levels
 * then turns the sums into proposed levels. run_ is the series state: 0 or more while running, -1
 * otherwise. The sums and values outlive the series, so Value, Mean and Levels can be asked until
 * the next Start.
 */
#include "intercom/calibration.h"

#include <algorithm>

#include "foundation/typed_number.h"

namespace intercom {

std::string VtiTestName(uint8_t code) {
  switch (code) {
    case 250: return "Тест оценки шума";
    case 251: return "Тест переговорных устройств ЛЗИ";
    case 252: return "Тест линии 1 ретр. системы";
    case 253: return "Тест линии 2 ретр. системы";
    case 254: return "Тест ретрансляционной системы";
    default: break;
  }
  // The switch has already returned for 250..254, so this covers 128..249 and 255.
  if (code >= 128) return "Тест ВТИ " + std::to_string(code);
  if (code >= 1) return "Тест ПУ " + std::to_string(code);
  return "";
}

int VtiTestColumn(uint8_t code) {
  switch (code) {
    case 250: return 3;
    case 251: return 5;
    case 252: return 7;
    case 253: return 9;
    default: return 10;
  }
}

std::vector<std::string> VtiTestLog(const uint8_t (&record)[57], bool ok) {
  const std::string name = VtiTestName(record[0]);
  if (!ok) return {"Не удалось выполнить: " + name};
  std::vector<std::string> lines{"Выполнен: " + name};
  // The count comes from the record itself; 54 is what remains of the 57 bytes after the three
  // leading ones.
  const int n = std::min<int>(record[2], 54);
  for (int i = 0; i < n; ++i) {
    const uint8_t v = record[3 + i];
    lines.push_back("ПУ " + std::to_string(i) + ": " +
                    (v == kVtiNotTested ? std::string("Не тестировалось")
                                        : v == kVtiUnavailable ? std::string("Недоступно") : std::to_string(v)));
  }
  return lines;
}

std::optional<uint8_t> VtiLevelByte(const std::string& cell) {
  const std::optional<int64_t> v = foundation::ReadFieldInteger(cell, 0, 255, false);
  if (!v) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

bool VtiApplyLevelOp(std::vector<std::string>& cells, VtiLevelOp op, int value) {
  const int min = op == VtiLevelOp::kSet ? 0 : 1;
  if (value < min || value > 255) return false;
  for (std::string& cell : cells) {
    const std::optional<uint8_t> present = VtiLevelByte(cell);
    // An empty or unreadable cell counts as 0, so increasing it by 5 gives 5 and decreasing it by
    // 5 gives 1.
    const int now = present ? *present : 0;
    int next = value;
    if (op == VtiLevelOp::kIncrease) next = std::min(255, now + value);
    if (op == VtiLevelOp::kDecrease) next = std::max(1, now - value);
    cell = std::to_string(next);
  }
  return true;
}

bool VtiAutoLevels(std::vector<std::string>& cells, const std::vector<std::string>& results, int percent) {
  if (percent < 1 || percent > 100) return false;
  for (size_t i = 0; i < cells.size() && i < results.size(); ++i) {
    // The upper bound 253 keeps the marks 254 and 255 from being taken as measurements; such cells
    // keep their old level.
    const std::optional<int64_t> result = foundation::ReadFieldInteger(results[i], 0, 253, false);
    if (!result || *result == 0) continue;
    // Integer division can reach 0, which is raised to 1: a result of 3 at 20 percent gives 60 /
    // 100 = 0, so 1 is stored.
    cells[i] = std::to_string(std::max<int64_t>(1, *result * percent / 100));
  }
  return true;
}

// Columns 2, 4, 6, 8 give codes 250, 251, 252, 253; any other column falls back to 2. code_ is
// computed from column_, so column_ must stay declared first in the class.
VtiCalibration::VtiCalibration(int level_column)
    : column_(level_column == 4 || level_column == 6 || level_column == 8 ? level_column : 2),
      code_(static_cast<uint8_t>(250 + (column_ - 2) / 2)) {}

std::string VtiCalibration::Header() const {
  switch (column_) {
    case 2: return "Оценка шума (Нет частоты)";
    case 4: return "Тест переговорных устройств";
    case 6: return "Тест ретрансляционной линии 1";
    default: return "Тест ретрансляционной линии 2";
  }
}

void VtiCalibration::Start(int runs) {
  runs_ = std::clamp(runs, 1, 200);
  sums_.fill(0);
  values_.assign(static_cast<size_t>(runs_), {});
  // -1 means no value, since 0 can be a real result.
  for (auto& run : values_) run.fill(-1);
  run_ = 0;
  done_ = 0;
}

VtiCalibration::Outcome VtiCalibration::OnTestResult(const uint8_t (&record)[57], bool ok) {
  // Failure and a foreign code are tested before the idle check, so both are reported even when no
  // series is running, and both end a running one.
  if (!ok) {
    run_ = -1;
    return Outcome::kFailed;
  }
  if (record[0] != code_) {
    run_ = -1;
    return Outcome::kWrongCode;
  }
  if (run_ < 0) return Outcome::kIgnored;
  const int n = std::min<int>(record[2], 54);
  for (int k = 0; k < n && k < 64; ++k) {
    const uint8_t v = record[3 + k];
    if (v == kVtiNotTested || v == kVtiUnavailable) continue;
    values_[static_cast<size_t>(run_)][static_cast<size_t>(k)] = v;
    // A skipped value adds nothing, but its run still counts in the divisor: 100, 254, 80 over
    // three runs give a mean of 180 / 3 = 60.
    sums_[static_cast<size_t>(k)] += v;
  }
  done_ = ++run_;
  if (run_ < runs_) return Outcome::kNextRun;
  run_ = -1;
  return Outcome::kDone;
}

int VtiCalibration::Value(int run, int unit) const {
  if (run < 0 || run >= static_cast<int>(values_.size()) || unit < 0 || unit >= 64) return -1;
  return values_[static_cast<size_t>(run)][static_cast<size_t>(unit)];
}

int VtiCalibration::Mean(int unit) const {
  if (unit < 0 || unit >= 64 || done_ == 0) return 0;
  return sums_[static_cast<size_t>(unit)] / done_;
}

std::vector<int> VtiCalibration::Levels(int percent, const std::vector<uint8_t>& present_flags) const {
  std::vector<int> levels(present_flags.size(), -1);
  if (runs_ < 1) return levels;
  // The mean is truncated before the percentage is applied: a sum of 5 over 2 runs at 200 percent
  // gives 2 * 200 / 100 = 4, not 5.
  for (size_t i = 1; i < present_flags.size() && i < 64; ++i)
    if (present_flags[i] & 0x20) levels[i] = sums_[i] / runs_ * percent / 100;
  return levels;
}

}  // namespace intercom
