/*
 * Puts a backend over a plain map in place of the installed one, which the constructor keeps and
 * the destructor hands back. The backend and MemoryKeyring share the map, so a test sees what was
 * stored through the backend.
 */
#include "support/memory_keyring.h"

#include <utility>

namespace testsupport {

namespace {

class MemoryBackend : public foundation::SecretBackend {
 public:
  explicit MemoryBackend(std::shared_ptr<std::map<std::string, std::string>> secrets) : secrets_(std::move(secrets)) {}
  foundation::SecretLookup Read(const std::string& name) override {
    const auto found = secrets_->find(name);
    // A missing name answers kNo, which sets it apart from a stored empty secret, answered with
    // kYes.
    if (found == secrets_->end()) return {foundation::SecretFound::kNo, std::string(), std::string()};
    return {foundation::SecretFound::kYes, found->second, std::string()};
  }
  bool Store(const std::string& name, const std::string& secret, std::string*) override {
    (*secrets_)[name] = secret;
    return true;
  }
  bool Forget(const std::string& name, std::string*) override {
    secrets_->erase(name);
    return true;
  }

 private:
  std::shared_ptr<std::map<std::string, std::string>> secrets_;
};

}  // namespace

MemoryKeyring::MemoryKeyring() : secrets_(std::make_shared<std::map<std::string, std::string>>()) {
  before_ = foundation::SetSecretBackend(std::make_unique<MemoryBackend>(secrets_));
}

MemoryKeyring::~MemoryKeyring() { foundation::SetSecretBackend(std::move(before_)); }

}  // namespace testsupport
