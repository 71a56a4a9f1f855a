#pragma once
// The service access check shared by the windows that hide service
// commands behind the fixed access code: the code once entered is kept by
// the caller, so the operator is asked only until it matched.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// The access code of the service menus when params.ini names none.
inline constexpr std::string_view kServiceAccessCode = "53170482";

// An access code kept as a setting: key `key` of the [Access] section of
// params.ini, `default_code` when the key (or the file) is missing.
std::string AccessCodeSetting(const std::string& key, std::string_view default_code);
// The service menus' code: AccessCodeSetting("ServiceCode", kServiceAccessCode).
std::string ServiceAccessCode();

// The operator's last entry at the service access check, one for the whole
// program: the windows that ask for the code load it from their "KalibPass"
// setting when they open and save it when they close, so a correct entry is
// not asked for again, in this run or the next. The setting is kept in the
// keyring (foundation/secret_store.h) under kServiceAccessName.
std::string& ServiceAccessKept();
inline constexpr const char* kServiceAccessName = "service-access";

// True when `kept` already equals the service code; otherwise asks (null or no
// answer: cancel), keeps the answer and grants access when it equals the
// code.
bool CheckAccessPassword(std::string& kept, const std::function<std::optional<std::string>(const std::string&)>& ask);

}  // namespace foundation
