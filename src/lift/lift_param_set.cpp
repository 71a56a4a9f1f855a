/*
 * Turns a parameter set file into a LiftParamSet and back. Loading reads the file twice, once as
 * raw bytes so that refusals can quote a line and once as a key store, gathers the values in a
 * local set and hands it over when every key present has passed. Saving writes the same keys
 * through a callback that the file service runs on a path of its choosing. The checksum test and
 * the default name stand apart and work on plain values.
 */
#include "lift/lift_param_set.h"

#include <cstdint>
#include <exception>
#include <optional>

#include "foundation/param_sets.h"
#include "foundation/saved_file_check.h"
#include "platform/folders.h"
#include "platform/safe_file.h"

namespace {

constexpr const char* kPoint = "Point";
constexpr const char* kParams = "Params";

// The first 127 bytes of a UTF-8 text, not cutting a character in two.
std::string CutName(std::string text) {
  if (text.size() <= 127) return text;
  // text[127] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut
  // moves back to the start of that character. With 64 two-byte Cyrillic letters (128 bytes), byte
  // 127 is the second half of the last letter, so n becomes 126 and 63 letters stay.
  size_t n = 127;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
  return text;
}

// A key's stored text ("" when it cannot be read).
std::string StoredText(TSaveParams& store, const char* key) {
  try {
    return store.ReadString(kParams, key, "");
  } catch (const std::exception&) {
    return std::string();
  }
}

uint8_t OnOff(bool on) { return on ? 90 : 255; }

}  // namespace

bool LoadLiftParamSet(LiftParamSet& set, const std::string& file_name, std::string* refusal) {
  if (!sys::FileExists(file_name)) return false;
  // The file's lines name a damaged value in the refusal.
  std::string bytes;
  if (!foundation::ReadSavedFile(file_name, sys::kSettingsFileLimit, bytes, refusal)) return false;
  foundation::SavedFileCheck check(file_name, bytes);
  TSaveParamsINI store(file_name, false);
  LiftParamSet s;
  // A name that cannot be read does not refuse the file; the set just keeps its default name.
  try {
    s.Name = CutName(store.ReadString(kPoint, "Name", ""));
  } catch (const std::exception&) {
  }
  // A byte a device would get: a whole number 0..255, never cut to its low
  // byte (300 would be 44) nor read as 0; a missing key keeps its default.
  auto byte = [&](const char* key, uint8_t default_value) -> uint8_t {
    if (!store.ValueExists(kParams, key)) return default_value;
    const std::optional<int64_t> value = check.IniInteger(kParams, key, StoredText(store, key), 0, 255);
    // The 0 after a refusal is a filler: the refusal stays in `check`, and the test of check.ok()
    // below throws the whole set away.
    return value ? static_cast<uint8_t>(*value) : 0;
  };
  // A flag as the store writes it ("True"/"False", "1"/"0"): "maybe" is no
  // "off" that the controller would get as 255.
  auto flag = [&](const char* key, bool default_value) -> bool {
    if (!store.ValueExists(kParams, key)) return default_value;
    return check.IniFlag(kParams, key, StoredText(store, key)).value_or(false);
  };
  s.EnableFaza = OnOff(flag("EnableFaza", false));
  s.EnableIfgz = OnOff(flag("EnableIFGZ", false));
  s.EnableIg = OnOff(flag("EnableIG", false));
  s.IgStop = OnOff(flag("IGStop", true));
  s.PorogR0 = byte("PorogR0", 240);
  s.PorogR4L = byte("PorogR4L", 71);
  s.PorogR4H = byte("PorogR4H", 54);
  s.PorogIg = byte("PorogIG", 5);
  s.ANormMask = byte("ANormMask", 0);
  s.ATimeMask = byte("ATimeMask", 0);
  s.ATime = byte("ATime", 0);
  s.ULine = byte("ULine", 0);
  s.OhrMask = byte("OhrMask", 248);
  s.RazgonBs = byte("RazgonBS", 20);
  s.MinMs = byte("MinMS", 9);
  s.MaxMs = byte("MaxMS", 62);
  s.MinBs = byte("MinBS", 18);
  s.MaxBs = byte("MaxBS", 125);
  s.IfgzKs = byte("IfgzKS", 0);
  s.LiftType = byte("LiftType", 0);
  s.UseOpen = flag("UseOpen", false) ? 1 : 0;
  s.UseUkl = flag("UseUKL", false) ? 1 : 0;
  // Tested once after all keys, so one bad key refuses the file however many good ones surround
  // it. The caller's set is assigned after this point, which keeps it untouched on failure.
  if (!check.ok()) {
    if (refusal) *refusal = check.error();
    return false;
  }
  set = s;
  return true;
}

services::FileSave SaveLiftParamSet(const LiftParamSet& set, const std::string& file_name) {
  return services::SaveUserFile(file_name, [&](const std::string& path) {
    // Opens the path handed to the callback, not file_name: writing to file_name directly would
    // bypass the temporary file and lose the old settings on a failed save.
    TSaveParamsINI store(path, true);
    store.WriteString(kPoint, "Name", CutName(set.Name));
    // 90 is the one value that counts as on. Anything else, 0 or 1 included, is stored as off and
    // comes back from loading as 255.
    store.WriteBool(kParams, "EnableFaza", set.EnableFaza == 90);
    store.WriteBool(kParams, "EnableIFGZ", set.EnableIfgz == 90);
    store.WriteBool(kParams, "EnableIG", set.EnableIg == 90);
    store.WriteBool(kParams, "IGStop", set.IgStop == 90);
    // The keys must match those in LoadLiftParamSet letter for letter, and some differ in case
    // from their fields (PorogIG, RazgonBS). A key spelt differently would load as its default
    // without a refusal.
    const std::pair<const char*, uint8_t> numbers[] = {
        {"PorogR0", set.PorogR0},   {"PorogR4L", set.PorogR4L}, {"PorogR4H", set.PorogR4H}, {"PorogIG", set.PorogIg},
        {"ANormMask", set.ANormMask}, {"ATimeMask", set.ATimeMask}, {"ATime", set.ATime},     {"ULine", set.ULine},
        {"OhrMask", set.OhrMask},   {"RazgonBS", set.RazgonBs}, {"MinMS", set.MinMs},       {"MaxMS", set.MaxMs},
        {"MinBS", set.MinBs},       {"MaxBS", set.MaxBs},       {"IfgzKS", set.IfgzKs},     {"LiftType", set.LiftType}};
    for (const auto& [key, value] : numbers) store.WriteInteger(kParams, key, value);
    store.WriteBool(kParams, "UseOpen", set.UseOpen != 0);
    store.WriteBool(kParams, "UseUKL", set.UseUkl != 0);
    return store.Flush();
  });
}

bool IsIfgzChecksumValid(const LiftParamSet& set) {
  // The sum is formed as int and cut to its low byte: 100 + 100 + 50 + 50 = 300 gives 44. The
  // default bounds give 9 + 62 + 18 + 125 = 214. Loading does not make this test; a caller has to
  // ask for it.
  return static_cast<uint8_t>(set.MinMs + set.MaxMs + set.MinBs + set.MaxBs) == set.IfgzKs;
}

std::string DefaultParamSetName(uint8_t line_address) { return "Адрес" + std::to_string(line_address) + ".LCF"; }
