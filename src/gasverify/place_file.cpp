/*
 * Reads and writes a bench's place errors, run times and name as one section of a settings file,
 * and reads its pole, flow and key fob numbers in the same manner. Loading goes from a
 * size-limited file through its bytes to ApplyPlaceSection, which fills a copy and hands it over
 * once the values present have passed, so a damaged file changes nothing. Saving merges into what
 * the file already holds. ProgramPlaceErrors stands apart: loading and saving here do not touch
 * that shared table.
 */
#include "gasverify/place_file.h"

#include <filesystem>
#include <system_error>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "gasverify/verify_result_file.h"
#include "platform/safe_file.h"

namespace gasverify {

namespace {

// In FlowPoint order, because the same index picks the duration: Time02Qmax belongs to the middle
// flow.
constexpr const char* kTimeKeys[3] = {"TimeQmax", "Time02Qmax", "TimeQmin"};

}  // namespace

// A place outside 1..7 gives 0; flow is not checked and must be one of the three points.
float BenchPlaceErrors::At(FlowPoint flow, int place) const {
  if (place < 1 || place > kBenchPlaces) return 0.0f;
  return values[flow][place];
}

BenchPlaceErrors DefaultPlaceErrors() {
  BenchPlaceErrors e;
  e.values[kQmax] = {0.0f, -0.1f, -0.2f, -0.3f, -0.4f, -0.5f, -0.6f, -0.7f};
  e.values[kMid] = {0.0f, 0.0f, 0.0f, -0.1f, -0.1f, -0.2f, -0.2f, -0.3f};
  e.values[kQmin] = {0.0f, 0.0f, 0.0f, -0.1f, -0.1f, -0.1f, -0.2f, -0.2f};
  return e;
}

// Filled with the defaults on the first call; later calls return the same object, so a change made
// through the reference is seen by the next caller.
BenchPlaceErrors& ProgramPlaceErrors() {
  static BenchPlaceErrors errors = DefaultPlaceErrors();
  return errors;
}

std::string PlaceErrorText(float value) { return FormatFloat2(value); }

std::string PlaceKey(FlowPoint flow, int place) {
  static constexpr const char* kPrefix[3] = {"QMax", "QMid", "QMin"};
  return kPrefix[flow] + std::to_string(place);
}

bool ApplyPlaceFile(const TFastIniFile& ini, PlaceSetup& setup, foundation::SavedFileCheck* given) {
  return ApplyPlaceSection(ini, kPlaceSection, true, setup, given);
}

bool ApplyPlaceSection(const TFastIniFile& ini, const char* section, bool place_errors, PlaceSetup& setup,
                       foundation::SavedFileCheck* given) {
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  // A bad value is noted in check and the reading goes on in this copy; setup is assigned after
  // the final test, so a section cannot end up half applied.
  PlaceSetup next = setup;
  for (int place = 1; place <= kBenchPlaces && place_errors; ++place) {
    for (FlowPoint flow : {kQmax, kMid, kQmin}) {
      const std::string key = PlaceKey(flow, place);
      if (!ini.ValueExists(section, key)) {
        // A missing key leaves the value rounded to what the file would
        // have held.
        const auto shown = foundation::ReadFieldDecimal(PlaceErrorText(next.errors.values[flow][place]),
                                                        -kPlaceErrorLimit, kPlaceErrorLimit);
        // For example 0.126 becomes 0.13. A value beyond the limit of 100 reads back as nothing
        // and stays unrounded.
        if (shown) next.errors.values[flow][place] = static_cast<float>(*shown);
        continue;
      }
      if (const auto read =
              check.IniDecimal(section, key, ini.ReadString(section, key, ""), -kPlaceErrorLimit,
                               kPlaceErrorLimit))
        next.errors.values[flow][place] = static_cast<float>(*read);
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (!ini.ValueExists(section, kTimeKeys[i])) continue;
    if (const auto read =
            check.IniInteger(section, kTimeKeys[i], ini.ReadString(section, kTimeKeys[i], ""), 1,
                             kMaxRunSeconds))
      next.durations[i] = static_cast<int>(*read);
  }
  next.rampa = ini.ReadString(section, "Rampa", next.rampa);
  if (!check.ok()) return false;
  setup = next;
  return true;
}

bool ReadBenchNumbers(const TFastIniFile& ini, const char* section, BenchNumbers& shown,
                      foundation::SavedFileCheck* given) {
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  BenchNumbers next = shown;
  auto text = [&](const std::string& key) { return ini.ReadString(section, key, ""); };
  for (int place = 1; place <= kBenchPlaces; ++place) {
    const std::string key = "Polus" + std::to_string(place);
    // Tested first because a missing key would read as an empty text and go to the check as if the
    // file held it.
    if (!ini.ValueExists(section, key)) continue;
    if (const auto poles = check.IniInteger(section, key, text(key), 1, kMostPoles))
      next.poles[static_cast<size_t>(place)] = static_cast<int>(*poles);
  }
  if (ini.ValueExists(section, "QmaxValue"))
    if (const auto qmax = check.IniDecimal(section, "QmaxValue", text("QmaxValue"), kMinQmaxValue, kMaxQmaxValue))
      next.qmax_value = *qmax;
  if (ini.ValueExists(section, "BrelokNum"))
    if (const auto fob = check.IniInteger(section, "BrelokNum", text("BrelokNum"), 0, kMostKeyFob))
      next.key_fob = static_cast<uint32_t>(*fob);
  if (!check.ok()) return false;
  shown = next;
  return true;
}

void WritePlaceFile(TFastIniFile& ini, const PlaceSetup& setup) {
  // Two decimals are written, so 0.126 comes back as 0.13 after a reload. This fills the ini
  // object; the file itself changes when the caller saves it.
  for (int place = 1; place <= kBenchPlaces; ++place)
    for (FlowPoint flow : {kQmax, kMid, kQmin})
      ini.WriteString(kPlaceSection, PlaceKey(flow, place), PlaceErrorText(setup.errors.values[flow][place]));
  for (int i = 0; i < 3; ++i) ini.WriteInteger(kPlaceSection, kTimeKeys[i], setup.durations[i]);
  ini.WriteString(kPlaceSection, "Rampa", setup.rampa);
}

bool LoadPlaceFileBytes(std::string_view bytes, PlaceSetup& setup, std::string* error, const std::string& path) {
  // This exit leaves error unset; a text is given just for a section that the check refused.
  if (bytes.size() > kMaxPlaceFileBytes) return false;
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  const bool applied = ApplyPlaceFile(ini, setup, &check);
  ini.LoadFromBytes("");
  if (!applied && error) *error = check.error();
  return applied;
}

namespace {

// The bytes of an existing file of at most a place file's size; false when
// it exists but cannot be read whole or is larger.
bool ReadPlaceBytes(const std::string& path, std::string& bytes, bool& exists) {
  std::error_code ec;
  exists = std::filesystem::exists(path, ec);
  if (ec) return false;
  // A missing file is a success with exists false: LoadPlaceFile turns that into a failure,
  // SavePlaceFile starts a new file.
  if (!exists) return true;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxPlaceFileBytes) return false;
  if (!sys::ReadWholeFile(path, kMaxPlaceFileBytes, bytes)) return false;
  // Tested again after the reading, since the file can grow once its size has been taken.
  return bytes.size() <= kMaxPlaceFileBytes;
}

}  // namespace

bool LoadPlaceFile(const std::string& path, PlaceSetup& setup, std::string* error) {
  std::string bytes;
  bool exists = false;
  if (!ReadPlaceBytes(path, bytes, exists) || !exists) return false;
  return LoadPlaceFileBytes(bytes, setup, error, path);
}

bool SavePlaceFile(const std::string& path, const PlaceSetup& setup) {
  std::string bytes;
  bool exists = false;
  // An existing file that cannot be read is not written over: its other
  // sections would be lost.
  if (!ReadPlaceBytes(path, bytes, exists)) return false;
  TFastIniFile ini(path, true);
  // The old contents go in first, so that the keys written next replace their old values and the
  // other sections survive the save.
  if (exists) ini.LoadFromBytes(bytes);
  WritePlaceFile(ini, setup);
  return ini.Save();
}

}  // namespace gasverify
