#pragma once
// A keyring held in memory for tests of the windows and settings that
// remember passwords: installed while the object lives (the one before is
// put back after). The desktop's keyring itself is tested in tests/keyring.

#include <map>
#include <memory>
#include <string>

#include "foundation/secret_store.h"

namespace testsupport {

class MemoryKeyring {
 public:
  MemoryKeyring();
  ~MemoryKeyring();
  MemoryKeyring(const MemoryKeyring&) = delete;
  MemoryKeyring& operator=(const MemoryKeyring&) = delete;

  // What the keyring holds, by name.
  const std::map<std::string, std::string>& Secrets() const { return *secrets_; }

 private:
  std::shared_ptr<std::map<std::string, std::string>> secrets_;
  std::unique_ptr<foundation::SecretBackend> before_;
};

}  // namespace testsupport
