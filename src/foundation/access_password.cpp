/*
 * Reads the service code from the settings, or takes the default while ParamsIni is null, and
 * compares it with the caller's kept entry.
 */
#include "foundation/access_password.h"

#include "foundation/fast_ini_file.h"

namespace foundation {

std::string AccessCodeSetting(const std::string& key, std::string_view default_code) {
  const std::string fallback(default_code);
  return ParamsIni ? ParamsIni->ReadString("Access", key, fallback) : fallback;
}

std::string ServiceAccessCode() { return AccessCodeSetting("ServiceCode", kServiceAccessCode); }

std::string& ServiceAccessKept() {
  static std::string kept;
  return kept;
}

bool CheckAccessPassword(std::string& kept,
                         const std::function<std::optional<std::string>(const std::string&)>& ask) {
  const std::string code = ServiceAccessCode();
  if (kept == code) return true;
  const auto entered = ask ? ask(kept) : std::nullopt;
  if (!entered) return false;
  // A wrong answer is kept too and handed to the next ask; a cancelled one leaves kept unchanged.
  kept = *entered;
  return kept == code;
}

}  // namespace foundation
