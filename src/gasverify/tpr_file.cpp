#include "gasverify/tpr_file.h"

#include <QTime>

#include <cmath>

#include "foundation/convert_error.h"
#include "foundation/fast_ini_file.h"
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

void ReadTemperatureFileBytes(TemperatureTest& test, std::string_view bytes) {
  TFastIniFile ini(std::string(), true);
  ini.LoadFromBytes(bytes);
  // Read into a copy; the window's test changes only after the whole read.
  TemperatureTest read = test;
  read.accept_new_data = false;
  read.tests.clear();
  for (int i = 0;; ++i) {
    const std::string section = std::to_string(i);
    if (!ini.SectionExists(section)) break;
    BLOCK_ID id;
    const std::string id_text = ini.ReadString(section, "Id", "0-0");
    radio::ParseBlockId(id, id_text.c_str());
    RADIOINFO& r = read.FindOrAddTestMeter(id.Value());
    if (ini.ValueExists(section, "T")) {
      try {
        const double t = ini.ReadFloat(section, "T", 0);
        r.temperature = std::isfinite(t) && std::fabs(t) < 1e6 ? static_cast<float>(t) : 0.0f;
        r.has_temperature = true;
      } catch (const EConvertError&) {
      }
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
      try {
        r.value = ini.ReadInteger(section, "V", 0);
        r.has_value = true;
      } catch (const EConvertError&) {
      }
    }
  }
  read.start_text = ini.ReadString("DATA", "Start", "");
  read.end_text = ini.ReadString("DATA", "End", "");
  read.date_text = ini.ReadString("DATA", "Date", "");
  read.SetTemperatureText(ini.ReadString("DATA", "Temperature", ""));
  ForgetTprIni(ini);
  test = std::move(read);
}

bool LoadTemperatureFile(TemperatureTest& test, const std::string& path) {
  if (!sys::FileExists(path)) return false;
  std::string bytes;
  if (!sys::ReadWholeFile(path, bytes)) return false;
  ReadTemperatureFileBytes(test, bytes);
  return true;
}

}  // namespace gasverify
