// The ГПН-2 loop and counter block's answers and its counter file ".cnt"
// on arbitrary bytes. The first byte picks the work: a counter file (the
// rest of the input as the file's bytes) or the window's reads with the
// block answering from the input (fuzz/line_answers.h). The counter file
// accounts for each of its eight loops exactly once (a value, missing or
// refused) and names the block it was written for in 16 digits; the link
// quality stays a percentage, a NAMUR loop is the one the settings grid
// calls so; nothing reads outside the input.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/my_ini_file.h"
#include "line_answers.h"
#include "lines/gpn2_test.h"
#include "services/current_connection.h"

namespace {

void CounterFile(std::string_view bytes, const std::array<uint8_t, 8>& block_serial) {
  TMYIniFile file("", true);
  file.LoadFromBytes(bytes);
  const lines::Gpn2CounterFile counters = lines::Gpn2ReadCounterFile(
      [&file](const std::string& section, const std::string& key) -> std::optional<std::string> {
        if (!file.ValueExists(section, key)) return std::nullopt;
        return file.ReadString(section, key, std::string());
      },
      block_serial);
  for (int n = 1; n <= 8; ++n) {
    const bool value = counters.values[static_cast<size_t>(n - 1)].has_value();
    const bool missing = std::count(counters.missing.begin(), counters.missing.end(), n) == 1;
    const bool refused = std::count(counters.refused.begin(), counters.refused.end(), n) == 1;
    if (value + missing + refused != 1) std::abort();
  }
  if (counters.missing.size() + counters.refused.size() > 8) std::abort();
  if (counters.file_serial.size() != 16) std::abort();
  (void)counters.Question("0011223344556677");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  std::array<uint8_t, 8> serial{};
  for (size_t i = 0; i < serial.size() && i + 1 < size; ++i) serial[i] = data[1 + i];
  if (pick % 4 == 0) {
    CounterFile(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), serial);
    return 0;
  }

  fuzzline::LineAnswers line(data + 1, size - 1);
  TZVDConnection* const saved = CurrentConnection;
  CurrentConnection = &line;
  lines::Gpn2Test test(28);
  test.show_eprom = pick & 0x10;
  (void)test.Open();
  switch (pick % 4) {
    case 1: {
      // The poll of each page, as the timer runs them.
      for (int page = 0; page < 3 && !line.used_up(); ++page) test.Tick(page);
      for (int tick = 0; tick < 40 && !line.used_up(); ++tick) test.Tick(0);
      const int quality = test.LinkQuality();
      if (quality < 0 || quality > 100) std::abort();
      break;
    }
    case 2: {
      // The settings page: thresholds and NAMUR loops.
      if (test.ReadSettings(pick & 0x20)) {
        for (size_t k = 0; k < 8; ++k)
          if (test.namur[k] != (test.settings[k][4] == "Цепь НАМУР")) std::abort();
      }
      for (int loop = 0; loop < 8; ++loop) {
        bool namur = false;
        std::array<uint8_t, 3> codes{};
        (void)test.ReadNamur(loop, &namur, &codes);
      }
      break;
    }
    default: {
      // The serial numbers and the counters one by one.
      int first = 0, second = 0;
      bool valid = false;
      if (test.ReadSerialNumber(&first, &second, &valid) && (first > 255 || second > 65535)) std::abort();
      (void)test.ReadESerNum();
      (void)test.SerialLabel();
      (void)test.SerialDateText();
      const std::string name = test.CounterFileName();
      if (!name.empty() && (name.size() != 16 || !test.ESerNumValid())) std::abort();
      for (int loop = 0; loop < 8; ++loop) {
        uint32_t value = 0;
        (void)test.ReadCounter(loop, &value);
      }
      break;
    }
  }
  CurrentConnection = saved;
  return 0;
}
