#include "lift/lift_param_set.h"

#include <exception>
#include <optional>

#include "foundation/param_sets.h"
#include "foundation/typed_number.h"
#include "platform/folders.h"

namespace {

constexpr const char* kPoint = "Point";
constexpr const char* kParams = "Params";

// The first 127 bytes of a UTF-8 text, not cutting a character in two.
std::string CutName(std::string text) {
  if (text.size() <= 127) return text;
  size_t n = 127;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
  return text;
}

// A key's byte, its default when the key is missing, or nullopt when its
// text is not a whole number 0..255 (a byte that a device would get).
std::optional<uint8_t> ReadByte(TSaveParams& store, const char* key, uint8_t default_value) {
  if (!store.ValueExists(kParams, key)) return default_value;
  std::string text;
  try {
    text = store.ReadString(kParams, key, "");
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const auto value = foundation::ReadFieldInteger(text, 0, 255);
  if (!value) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

bool ReadFlag(TSaveParams& store, const char* key, bool default_value) {
  try {
    return store.ReadBool(kParams, key, default_value);
  } catch (const std::exception&) {
    return false;
  }
}

uint8_t OnOff(bool on) { return on ? 90 : 255; }

}  // namespace

bool LoadLiftParamSet(LiftParamSet& set, const std::string& file_name, std::string* refusal) {
  if (!sys::FileExists(file_name)) return false;
  TSaveParamsINI store(file_name, false);
  LiftParamSet s;
  try {
    s.Name = CutName(store.ReadString(kPoint, "Name", ""));
  } catch (const std::exception&) {
  }
  std::string refused;
  auto byte = [&](const char* key, uint8_t default_value) -> uint8_t {
    const auto value = ReadByte(store, key, default_value);
    if (value) return *value;
    if (refused.empty()) {
      std::string text;
      try {
        text = store.ReadString(kParams, key, "");
      } catch (const std::exception&) {
      }
      refused = "Файл \"" + file_name + "\" не прочитан: значение «" + text + "» ключа " + key +
                " не является числом от 0 до 255";
    }
    return 0;
  };
  s.EnableFaza = OnOff(ReadFlag(store, "EnableFaza", false));
  s.EnableIfgz = OnOff(ReadFlag(store, "EnableIFGZ", false));
  s.EnableIg = OnOff(ReadFlag(store, "EnableIG", false));
  s.IgStop = OnOff(ReadFlag(store, "IGStop", true));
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
  s.UseOpen = ReadFlag(store, "UseOpen", false) ? 1 : 0;
  s.UseUkl = ReadFlag(store, "UseUKL", false) ? 1 : 0;
  if (!refused.empty()) {
    if (refusal) *refusal = refused;
    return false;
  }
  set = s;
  return true;
}

services::FileSave SaveLiftParamSet(const LiftParamSet& set, const std::string& file_name) {
  return services::SaveUserFile(file_name, [&](const std::string& path) {
    TSaveParamsINI store(path, true);
    store.WriteString(kPoint, "Name", CutName(set.Name));
    store.WriteBool(kParams, "EnableFaza", set.EnableFaza == 90);
    store.WriteBool(kParams, "EnableIFGZ", set.EnableIfgz == 90);
    store.WriteBool(kParams, "EnableIG", set.EnableIg == 90);
    store.WriteBool(kParams, "IGStop", set.IgStop == 90);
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
  return static_cast<uint8_t>(set.MinMs + set.MaxMs + set.MinBs + set.MaxBs) == set.IfgzKs;
}

std::string DefaultParamSetName(uint8_t line_address) { return "Адрес" + std::to_string(line_address) + ".LCF"; }
