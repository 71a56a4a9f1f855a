#pragma once
// The seven places of the verification bench: each has its own known error
// at Qmax, the middle flow and Qmin (percent; added to a meter's error at
// Qmax and the middle flow, subtracted at Qmin). A bench's place errors,
// its run durations and its name are kept in a place file (.rmp, settings
// form, section "SETUP") so that an operator moving to another bench loads
// that bench's file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace gasverify {

inline constexpr int kBenchPlaces = 7;
enum FlowPoint : int { kQmax = 0, kMid = 1, kQmin = 2 };
inline constexpr char kPlaceSection[] = "SETUP";
// A place file is a few hundred bytes; anything larger is not one.
inline constexpr size_t kMaxPlaceFileBytes = 64 * 1024;
// The range of a place error and of a run duration that a file or the
// operator may give.
inline constexpr double kPlaceErrorLimit = 100.0;
inline constexpr int kMaxRunSeconds = 24 * 3600;

struct BenchPlaceErrors {
  // [flow point][place 1..7]; index 0 unused.
  std::array<std::array<float, kBenchPlaces + 1>, 3> values{};
  float At(FlowPoint flow, int place) const;
};
BenchPlaceErrors DefaultPlaceErrors();
// The place errors of the program (kept while it runs, also with no
// verification window open).
BenchPlaceErrors& ProgramPlaceErrors();

struct PlaceSetup {
  BenchPlaceErrors errors = DefaultPlaceErrors();
  std::array<int, 3> durations{60, 300, 900};  // Qmax, middle flow, Qmin, s
  std::string rampa = "A";
};

// "0.00" in the system's decimal separator.
std::string PlaceErrorText(float value);
// The keys "QMax<n>", "QMid<n>", "QMin<n>".
std::string PlaceKey(FlowPoint flow, int place);

// Applies the section of a settings-form file: each key present replaces
// its value; a missing key leaves its value as it stood, a place error
// rounded to two decimals. A value that is not a whole number of its range
// (a place error -100..100, a duration 1..86400 s) refuses the section:
// false, `setup` untouched, the refusal in `check` (when given).
bool ApplyPlaceFile(const TFastIniFile& ini, PlaceSetup& setup, foundation::SavedFileCheck* check = nullptr);
// The same keys in another section of a settings file (the verification
// window keeps them in "params.ini"), the place errors only when
// `place_errors`.
bool ApplyPlaceSection(const TFastIniFile& ini, const char* section, bool place_errors, PlaceSetup& setup,
                       foundation::SavedFileCheck* check = nullptr);

// The bench's numbers the verification window keeps beside its settings
// ("params.ini", section "Kalib"): the poles of each place "Polus<n>"
// (1..6), the meter model's Qmax "QmaxValue" (m3/h, 0.001..1000) and the key
// fob "BrelokNum" (0: none, up to 0xFFFFFF). A missing key keeps its value;
// a damaged one refuses them all: false, `numbers` untouched, the refusal
// naming the file's line in `check` (when given).
inline constexpr int kMostPoles = 6;
inline constexpr int64_t kMostKeyFob = 0xFFFFFF;
struct BenchNumbers {
  std::array<int, kBenchPlaces + 1> poles{};  // [1..kBenchPlaces]
  double qmax_value = 6.0;
  uint32_t key_fob = 0;
};
bool ReadBenchNumbers(const TFastIniFile& ini, const char* section, BenchNumbers& numbers,
                      foundation::SavedFileCheck* check = nullptr);

// Writes the section: places 1..7 (Qmax, middle, Qmin each), then
// "TimeQmax", "Time02Qmax", "TimeQmin", "Rampa".
void WritePlaceFile(TFastIniFile& ini, const PlaceSetup& setup);

// Reads a place file; false (and `setup` untouched) when it cannot be read,
// is larger than a place file can be or holds a damaged number (then
// `error` names the file and the line).
bool LoadPlaceFile(const std::string& path, PlaceSetup& setup, std::string* error = nullptr);
// Applies file bytes as LoadPlaceFile does after reading them.
bool LoadPlaceFileBytes(std::string_view bytes, PlaceSetup& setup, std::string* error = nullptr,
                        const std::string& path = {});
// Writes the section into the file (other sections and keys of an existing
// file stay) through a whole-file replace; false when it could not be
// written (the old file then stays as it was).
bool SavePlaceFile(const std::string& path, const PlaceSetup& setup);

}  // namespace gasverify
