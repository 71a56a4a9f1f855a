// The Modbus search window's checks and its scan on arbitrary answers: the
// first byte picks the scan (registers or slaves, RTU or TCP, the function,
// every address listed or only those found), the next four the window's
// numbers, the rest are the slave's answers behind the line adapter
// (fuzz/adapter_answers.h), one a request. Values the checks pass form a
// range the scan can walk; the scan reports only addresses of its range, in
// order, each found once; its count of registers is the number found.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "adapter_answers.h"
#include "modbus/register_search.h"

namespace {

void Checks(const uint8_t* data) {
  const int32_t step = static_cast<int8_t>(data[0]);
  const int32_t first = static_cast<int16_t>(data[1] << 8 | data[2]);
  const int32_t last = static_cast<int16_t>(data[2] << 8 | data[3]);
  if (modbus::CheckRegisterSearch(step, first, last).empty() && !(step > 0 && first >= 0 && first < last))
    std::abort();
  if (modbus::CheckSlaveSearch(first % 300, last % 300).empty() &&
      !(first % 300 >= 0 && first % 300 <= last % 300 && last % 300 <= 255))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t pick = data[0];
  Checks(data + 1);
  (void)modbus::SearchExceptionText(data[1]);

  fuzzadapter::AdapterAnswers line(data + 5, size - 5);
  modbus::SearchSettings settings;
  settings.connection = &line;
  settings.slave_mode = pick & 1;
  settings.tcp = pick & 2;
  settings.function = static_cast<uint8_t>(1 + (pick >> 2) % 4);
  settings.full = pick & 0x10;
  settings.hex = pick & 0x20;
  settings.slave = data[1];
  settings.first = data[2];
  settings.last = data[2] + data[3] % 8;  // a few addresses: each waits when nothing answers
  settings.register_address = data[4] << 8 | data[3];
  settings.timeout = 1;

  int32_t previous = -1;
  size_t found_lines = 0;
  std::string result;
  modbus::TFindModbusRegThread scan(settings, [&](modbus::TFindModbusRegThread::Report report, const std::string& text,
                                                  int32_t value) {
    using Report = modbus::TFindModbusRegThread::Report;
    if (report == Report::kProgress) {
      if (value < settings.first || value > settings.last || value <= previous) std::abort();
      previous = value;
    } else if (report == Report::kMemoLine || report == Report::kSlaveLine) {
      if (text.empty()) std::abort();
      ++found_lines;
    } else if (report == Report::kResultText) {
      result = text;
    }
  });
  scan.Execute();
  if (!scan.Finished()) std::abort();
  int32_t last_found = -1;
  for (const int32_t a : scan.Found()) {
    if (a < settings.first || a > settings.last || a <= last_found) std::abort();
    last_found = a;
  }
  if (scan.Found().size() > found_lines) std::abort();
  if (!settings.slave_mode && result != "Найдено регистров: " + std::to_string(scan.Found().size())) std::abort();
  return 0;
}
