#include "foundation/access_password.h"

namespace foundation {

bool CheckAccessPassword(std::string& kept,
                         const std::function<std::optional<std::string>(const std::string&)>& ask) {
  if (kept == kServiceAccessCode) return true;
  const auto entered = ask ? ask(kept) : std::nullopt;
  if (!entered) return false;
  kept = *entered;
  return kept == kServiceAccessCode;
}

}  // namespace foundation
