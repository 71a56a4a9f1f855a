#include "gas/kio_protocol.h"

#include <filesystem>
#include <system_error>

#include "foundation/fast_ini_file.h"

namespace gas {

bool SaveKioProtocol(const std::string& path, const KioProtocolTexts& texts) {
  TFastIniFile ini(path, true);
  for (int i = 0; i < kKioProtocolFields; ++i)
    ini.WriteString("Data", kKioProtocolKeys[static_cast<size_t>(i)], texts[static_cast<size_t>(i)]);
  return ini.Save();
}

bool LoadKioProtocol(const std::string& path, KioProtocolTexts& texts) {
  texts = {};
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const TFastIniFile ini(path);
  for (int i = 0; i < kKioProtocolFields; ++i)
    texts[static_cast<size_t>(i)] = ini.ReadString("Data", kKioProtocolKeys[static_cast<size_t>(i)], "");
  return true;
}

}  // namespace gas
