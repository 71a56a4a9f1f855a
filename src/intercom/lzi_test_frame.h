#pragma once
// The production test record of a passenger talk unit: eleven steps with a
// pass flag and a value text each (step 11's value is the serial number),
// the test's date and time and the adjuster's name, kept in an ini-style
// results file (section "DATA").

#include <QDateTime>

#include <cstdint>
#include <string>

namespace intercom {

inline constexpr int kLziTestSteps = 11;

// "Проверка качества связи" .. "Запись серийного номера"; "?" otherwise.
std::string LziStepName(int step);

struct LZI_TEST_RESULTS {
  struct Step {
    uint8_t passed = 0;
    std::string value;
  };
  QDateTime DateTime;
  Step Steps[kLziTestSteps + 1];  // 1..11; entry 0 belongs to no step
  std::string Adjuster;

  // Now, no adjuster, every step not passed with an empty value.
  void Reset();
  bool AllPassed() const;
  // Replaces the file with this record alone (through the safe routine);
  // false with the reason in `error` when it cannot be written.
  bool SaveToFile(const std::string& file_name, std::string* error = nullptr) const;
  // False when the file does not exist; missing keys give their defaults
  // (date-time 0, not passed, empty texts). A step's pass flag that is
  // neither 1 nor 0 ("abc", empty, "7x", 2) refuses the file: false, this
  // record untouched, `error` naming the file and the line.
  bool LoadFromFile(const std::string& file_name, std::string* error = nullptr);
};

}  // namespace intercom
