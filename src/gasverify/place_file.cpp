#include "gasverify/place_file.h"

#include <filesystem>
#include <system_error>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "platform/safe_file.h"

namespace gasverify {

namespace {

constexpr const char* kTimeKeys[3] = {"TimeQmax", "Time02Qmax", "TimeQmin"};

}  // namespace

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

BenchPlaceErrors& ProgramPlaceErrors() {
  static BenchPlaceErrors errors = DefaultPlaceErrors();
  return errors;
}

std::string PlaceErrorText(float value) { return FormatFloat2(value); }

std::string PlaceKey(FlowPoint flow, int place) {
  static constexpr const char* kPrefix[3] = {"QMax", "QMid", "QMin"};
  return kPrefix[flow] + std::to_string(place);
}

void ApplyPlaceFile(const TFastIniFile& ini, PlaceSetup& setup) {
  for (int place = 1; place <= kBenchPlaces; ++place) {
    for (FlowPoint flow : {kQmax, kMid, kQmin}) {
      float& value = setup.errors.values[flow][place];
      // The current value as "0.00" is the default: a missing key leaves it
      // rounded to what the file would have held.
      const std::string text = ini.ReadString(kPlaceSection, PlaceKey(flow, place), PlaceErrorText(value));
      if (const auto read = foundation::ReadFieldDecimal(text, -kPlaceErrorLimit, kPlaceErrorLimit))
        value = static_cast<float>(*read);
    }
  }
  for (int i = 0; i < 3; ++i) {
    const std::string text = ini.ReadString(kPlaceSection, kTimeKeys[i], std::to_string(setup.durations[i]));
    if (const auto read = foundation::ReadFieldInteger(text, 1, kMaxRunSeconds, false))
      setup.durations[i] = static_cast<int>(*read);
  }
  setup.rampa = ini.ReadString(kPlaceSection, "Rampa", setup.rampa);
}

void WritePlaceFile(TFastIniFile& ini, const PlaceSetup& setup) {
  for (int place = 1; place <= kBenchPlaces; ++place)
    for (FlowPoint flow : {kQmax, kMid, kQmin})
      ini.WriteString(kPlaceSection, PlaceKey(flow, place), PlaceErrorText(setup.errors.values[flow][place]));
  for (int i = 0; i < 3; ++i) ini.WriteInteger(kPlaceSection, kTimeKeys[i], setup.durations[i]);
  ini.WriteString(kPlaceSection, "Rampa", setup.rampa);
}

bool LoadPlaceFileBytes(std::string_view bytes, PlaceSetup& setup) {
  if (bytes.size() > kMaxPlaceFileBytes) return false;
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  ApplyPlaceFile(ini, setup);
  return true;
}

namespace {

// The bytes of an existing file of at most a place file's size; false when
// it exists but cannot be read whole or is larger.
bool ReadPlaceBytes(const std::string& path, std::string& bytes, bool& exists) {
  std::error_code ec;
  exists = std::filesystem::exists(path, ec);
  if (ec) return false;
  if (!exists) return true;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxPlaceFileBytes) return false;
  if (!sys::ReadWholeFile(path, bytes)) return false;
  return bytes.size() <= kMaxPlaceFileBytes;
}

}  // namespace

bool LoadPlaceFile(const std::string& path, PlaceSetup& setup) {
  std::string bytes;
  bool exists = false;
  if (!ReadPlaceBytes(path, bytes, exists) || !exists) return false;
  return LoadPlaceFileBytes(bytes, setup);
}

bool SavePlaceFile(const std::string& path, const PlaceSetup& setup) {
  std::string bytes;
  bool exists = false;
  // An existing file that cannot be read is not written over: its other
  // sections would be lost.
  if (!ReadPlaceBytes(path, bytes, exists)) return false;
  TFastIniFile ini(path, true);
  if (exists) ini.LoadFromBytes(bytes);
  WritePlaceFile(ini, setup);
  return ini.Save();
}

}  // namespace gasverify
