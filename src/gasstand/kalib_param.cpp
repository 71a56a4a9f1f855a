/*
 * Keeps one sensor's calibration points in memory and moves them between edit lines, ini sections
 * and a file of their own. The readers fill a scratch table through SetPoint and replace points_
 * only once the whole input is accepted, so a refused input leaves the old table in place. Because
 * points enter through SetPoint, codes are unique and ascending, which Interpolate relies on.
 */
#include "gasstand/kalib_param.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/safe_file.h"

namespace gasstand {

namespace {
// WriteToIni and ReadSection both take their key names from here; n counts from 0, so the first
// pair is Adc0 and Val0.
std::string AdcKey(int n) { return "Adc" + std::to_string(n); }
std::string ValKey(int n) { return "Val" + std::to_string(n); }
// A float a file or an editor may hold: anything a float can carry.
constexpr double kValueLimit = 3.0e38;
}  // namespace

// A repeated code overwrites the earlier value, so in a file or an edited list the last duplicate
// wins.
void KALIBPARAM::SetPoint(KALIBPOINT point) {
  for (KALIBPOINT& p : points_) {
    if (p.Code == point.Code) {
      p.Value = point.Value;
      return;
    }
  }
  points_.push_back(point);
  std::stable_sort(points_.begin(), points_.end(),
                   [](const KALIBPOINT& a, const KALIBPOINT& b) { return a.Code < b.Code; });
}

// Takes the first pair of neighbours that encloses the code, both ends included. With points
// 1000=10 and 2000=30, code 1500 gives 10 + 20 * 500 / 1000 = 20. The divisor cannot be zero,
// since no two points share a code.
double KALIBPARAM::Interpolate(uint16_t code) const {
  if (points_.size() < 2) return 0.0;
  for (size_t i = 0; i + 1 < points_.size(); ++i) {
    const KALIBPOINT& p = points_[i];
    const KALIBPOINT& q = points_[i + 1];
    if (p.Code <= code && code <= q.Code) {
      const double pv = p.Value, qv = q.Value;
      return pv + (qv - pv) * (static_cast<double>(code) - p.Code) / (static_cast<double>(q.Code) - p.Code);
    }
  }
  return 0.0;
}

int KALIBPARAM::ToStrings(TStringList& strings) const {
  strings.Clear();
  for (const KALIBPOINT& p : points_) strings.Add(std::to_string(p.Code) + "=" + FormatFloat3(p.Value));
  return Count();
}

std::string KALIBPARAM::FromStrings(const TStringList& strings) {
  KALIBPARAM read;
  for (int i = 0; i < strings.Count(); ++i) {
    const std::string& line = strings.Strings(i);
    const size_t eq = line.find('=');
    // Without '=' eq is npos, so substr takes the whole line as the code and the value stays
    // empty.
    const std::string code_text = line.substr(0, eq);
    const std::string value_text = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (foundation::TrimField(code_text).empty() && foundation::TrimField(value_text).empty()) continue;
    // Skipped blank lines still count, so the number matches the line in the list.
    const std::string row = "Строка " + std::to_string(i + 1);
    const std::optional<int64_t> code = foundation::ReadFieldInteger(code_text, 0, 65535);
    if (!code) return row + ", Код: " + foundation::FieldRangeMessage(code_text, 0, 65535);
    const std::optional<double> value = foundation::ReadFieldDecimal(value_text, -kValueLimit, kValueLimit);
    if (!value)
      return row + ", Значение: Значение «" + std::string(foundation::TrimField(value_text)) +
             "» не принято: введите число";
    // Both casts fit: the code was held to 0..65535, and kValueLimit lies below the largest float,
    // about 3.4e38.
    read.SetPoint({static_cast<uint16_t>(*code), static_cast<float>(*value)});
  }
  points_ = std::move(read.points_);
  return std::string();
}

// Callers test first that the section exists. Keys are read from n = 0 up to the first gap: with
// Adc0, Adc1 and Adc3 present, Adc3 is ignored.
bool KALIBPARAM::ReadSection(const TFastIniFile& file, const std::string& section, foundation::SavedFileCheck* given) {
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  KALIBPARAM read;
  for (int n = 0;; ++n) {
    if (!file.ValueExists(section, AdcKey(n))) break;
    // A code is one of the converter's 16-bit codes; a value any float.
    const auto code = check.IniInteger(section, AdcKey(n), file.ReadString(section, AdcKey(n), ""), 0, 65535);
    const auto value =
        check.IniDecimal(section, ValKey(n), file.ReadString(section, ValKey(n), ""), -kValueLimit, kValueLimit);
    // A refused number ends the loop early; check.ok() below then rejects the points already read
    // as well.
    if (!code || !value) break;
    read.SetPoint({static_cast<uint16_t>(*code), static_cast<float>(*value)});
  }
  if (!check.ok()) return false;
  // A section without Adc0 gets here with no points and so empties the table.
  points_ = read.points_;
  return true;
}

void KALIBPARAM::WriteToIni(TFastIniFile& file, const std::string& section) const {
  // Erasing first matters when the table shrank: going from five points to three, a leftover Adc3
  // would be read back as a fourth point.
  file.EraseSection(section);
  file.AddSection(section);
  for (int n = 0; n < Count(); ++n) {
    file.WriteInteger(section, AdcKey(n), points_[static_cast<size_t>(n)].Code);
    file.WriteFloat(section, ValKey(n), points_[static_cast<size_t>(n)].Value);
  }
}

bool KALIBPARAM::ReadFromIni(const TFastIniFile& file, const std::string& section, foundation::SavedFileCheck* check) {
  if (!file.SectionExists(section)) return true;
  return ReadSection(file, section, check);
}

bool KALIBPARAM::ReadFromSettings(const TFastIniFile& settings, const std::string& section,
                                  foundation::SavedFileCheck* check) {
  if (!settings.SectionExists(section)) {
    Clear();
    return true;
  }
  return ReadSection(settings, section, check);
}

bool KALIBPARAM::SaveToFile(const std::string& path) const {
  TFastIniFile file(path, true);
  WriteToIni(file, kFileSection);
  const bool saved = file.Save();
  // Nothing is left for the destructor to write again.
  if (!saved) file.LoadFromBytes({});
  return saved;
}

bool KALIBPARAM::LoadFromFile(const std::string& path, std::string* error) {
  // Read as it is: a missing file is not created.
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path, kLargestFile, bytes, &code)) {
    if (code == ENOENT) {
      Clear();
      return true;
    }
    // A file past the largest table, a folder or a device: refused, the
    // table shown stays.
    if (error) *error = sys::WholeFileReadText(path, kLargestFile, code);
    return false;
  }
  return LoadFromFileBytes(bytes, error, path);
}

bool KALIBPARAM::LoadFromFileBytes(std::string_view bytes, std::string* error, const std::string& path) {
  TFastIniFile file("", true);
  file.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  if (!file.SectionExists(kFileSection)) {
    Clear();
    return true;
  }
  const bool read = ReadSection(file, kFileSection, &check);
  file.LoadFromBytes("");
  if (!read && error) *error = check.error();
  return read;
}

}  // namespace gasstand
