#include "gasverify/tpr_file.h"

#include <QTime>

#include <cmath>
#include <cstdint>
#include <optional>

#include "foundation/convert_error.h"
#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "radio/packet_format.h"

namespace gasverify {

namespace {

void FillTprIni(const TemperatureTest& test, TFastIniFile& ini) {
  for (size_t i = 0; i < test.tests.size(); ++i) {
    const RADIOINFO& r = test.tests[i];
    const std::string section = std::to_string(i);
    ini.WriteString(section, "Id", radio::BlockIdToText(r.id));
    if (r.has_temperature) ini.WriteFloat(section, "T", r.temperature);
    if (r.has_time) ini.WriteTime(section, "Time", QTime::fromMSecsSinceStartOfDay(static_cast<int>(TimeOfDayMs(r.time))));
    if (r.has_value) ini.WriteInteger(section, "V", r.value);
  }
  ini.WriteString("DATA", "Temperature", test.temperature_text);
  ini.WriteString("DATA", "Start", test.start_text);
  ini.WriteString("DATA", "End", test.end_text);
  ini.WriteString("DATA", "Date", test.date_text);
}

// The in-memory file is never written by its destructor.
void ForgetTprIni(TFastIniFile& ini) { ini.LoadFromBytes(std::string_view()); }

}  // namespace

std::string TemperatureFileBytes(const TemperatureTest& test) {
  TFastIniFile ini(std::string(), true);
  FillTprIni(test, ini);
  std::string bytes = ini.ToFileBytes();
  ForgetTprIni(ini);
  return bytes;
}

bool SaveTemperatureFile(const TemperatureTest& test, const std::string& path) {
  // A fresh file in place of the old one: no section of an earlier, longer
  // test survives, and a failed write leaves the old file as it was.
  return sys::WriteFileAtomically(path, TemperatureFileBytes(test));
}

namespace {

// A meter's number as the file writes it, "year-number" (a text without the
// dash: number 0); nothing when either part is no whole number of its range.
std::optional<BLOCK_ID> BlockIdText(const std::string& text) {
  const size_t dash = text.find('-');
  const auto year = foundation::ReadFieldInteger(text.substr(0, dash), 0, 255);
  if (!year) return std::nullopt;
  BLOCK_ID id;
  id.Year = static_cast<uint8_t>(*year);
  if (dash != std::string::npos) {
    const auto number = foundation::ReadFieldInteger(text.substr(dash + 1), 0, 65535);
    if (!number) return std::nullopt;
    id.Number = static_cast<uint16_t>(*number);
  }
  return id;
}

}  // namespace

bool ReadTemperatureFileBytes(TemperatureTest& test, std::string_view bytes, const std::string& path,
                              std::string* error) {
  TFastIniFile ini(std::string(), true);
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  // Read into a copy; the window's test changes only after the whole read
  // and only when every number of the file is whole.
  TemperatureTest read = test;
  read.accept_new_data = false;
  read.tests.clear();
  for (int i = 0;; ++i) {
    const std::string section = std::to_string(i);
    if (!ini.SectionExists(section)) break;
    const std::optional<BLOCK_ID> id = BlockIdText(ini.ReadString(section, "Id", "0-0"));
    if (!id) {
      check.RefuseIni(section, "Id");
      break;
    }
    RADIOINFO& r = read.FindOrAddTestMeter(id->Value());
    if (ini.ValueExists(section, "T")) {
      const auto t = check.IniDecimal(section, "T", ini.ReadString(section, "T", ""), -1e6, 1e6);
      if (!t) break;
      r.temperature = static_cast<float>(*t);
      r.has_temperature = true;
    }
    if (ini.ValueExists(section, "Time")) {
      try {
        const QTime time = ini.ReadTime(section, "Time", QTime(0, 0));
        r.time = time.msecsSinceStartOfDay() / 86400000.0;
        r.has_time = true;
      } catch (const EConvertError&) {
        // A time that reads as none leaves the mark cleared.
      }
    }
    if (ini.ValueExists(section, "V")) {
      const auto v = check.IniInteger(section, "V", ini.ReadString(section, "V", ""), INT32_MIN, INT32_MAX);
      if (!v) break;
      r.value = static_cast<int32_t>(*v);
      r.has_value = true;
    }
  }
  if (!check.ok()) {
    ForgetTprIni(ini);
    if (error) *error = check.error();
    return false;
  }
  read.start_text = ini.ReadString("DATA", "Start", "");
  read.end_text = ini.ReadString("DATA", "End", "");
  read.date_text = ini.ReadString("DATA", "Date", "");
  read.SetTemperatureText(ini.ReadString("DATA", "Temperature", ""));
  ForgetTprIni(ini);
  test = std::move(read);
  return true;
}

bool LoadTemperatureFile(TemperatureTest& test, const std::string& path, std::string* error) {
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error)) return false;
  return ReadTemperatureFileBytes(test, bytes, path, error);
}

}  // namespace gasverify
