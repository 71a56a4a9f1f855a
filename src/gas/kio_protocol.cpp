/*
 * Keeps the verification report texts and the mixture percentage in ini files. The report
 * functions pair each key with the text at the same index, so both arrays must keep one order. The
 * mixture functions work on an ini object the caller holds and do not save it themselves.
 */
#include "gas/kio_protocol.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "foundation/fast_ini_file.h"
#include "foundation/ini_text.h"
#include "foundation/my_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"

namespace gas {

bool SaveKioProtocol(const std::string& path, const KioProtocolTexts& texts) {
  TFastIniFile ini(path, true);
  for (int i = 0; i < kKioProtocolFields; ++i)
    ini.WriteString("Data", kKioProtocolKeys[static_cast<size_t>(i)], texts[static_cast<size_t>(i)]);
  return ini.Save();
}

// The texts are cleared before the file is looked for, so a missing file cannot leave an earlier
// report in them.
bool LoadKioProtocol(const std::string& path, KioProtocolTexts& texts) {
  texts = {};
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const TFastIniFile ini(path);
  for (int i = 0; i < kKioProtocolFields; ++i)
    texts[static_cast<size_t>(i)] = ini.ReadString("Data", kKioProtocolKeys[static_cast<size_t>(i)], "");
  return true;
}

double KioStoredMixValue(TMYIniFile& ini, const std::string& section, foundation::SavedFileCheck* check) {
  if (!ini.ValueExists(section, "MixValue")) return kKioDefaultMix;
  const std::string text = ini.ReadString(section, "MixValue", "");
  // Both readers get the same range; only the one with a check can also record the refusal.
  const std::optional<double> value = check ? check->IniDecimal(section, "MixValue", text, kKioMixMin, kKioMixMax)
                                            : foundation::ReadFieldDecimal(text, kKioMixMin, kKioMixMax);
  return value ? *value : kKioDefaultMix;
}

void StoreKioMixValue(TMYIniFile& ini, const std::string& section, double value) {
  // Fixed notation: the reader takes no exponent.
  ini.WriteString(section, "MixValue", initext::FormatF(value));
}

}  // namespace gas
