/*
 * Passes each request for a secret to one replaceable backend shared by the whole process, holding
 * the lock for the full length of the backend's call. With no backend installed a read answers
 * kNoKeyring, while storing and forgetting return false with the same text.
 */
#include "foundation/secret_store.h"

#include <mutex>
#include <utility>

namespace foundation {

namespace {

// Recursive: the keyring's wait runs the event loop, whose timers may ask
// again.
std::recursive_mutex backend_lock;
// Built at first use, so it is ready even for a call made while other static objects are being set
// up.
std::unique_ptr<SecretBackend>& Backend() {
  static std::unique_ptr<SecretBackend> backend;
  return backend;
}

constexpr const char* kNoKeyring = "no keyring is installed";

}  // namespace

std::unique_ptr<SecretBackend> SetSecretBackend(std::unique_ptr<SecretBackend> backend) {
  std::lock_guard<std::recursive_mutex> hold(backend_lock);
  // The parameter now owns the previous backend; a caller that ignores the result destroys it
  // after the lock is released.
  std::swap(Backend(), backend);
  return backend;
}

SecretLookup ReadSecret(const std::string& name) {
  std::lock_guard<std::recursive_mutex> hold(backend_lock);
  if (!Backend()) return {SecretFound::kNoKeyring, std::string(), kNoKeyring};
  return Backend()->Read(name);
}

bool StoreSecret(const std::string& name, const std::string& secret, std::string* why) {
  std::lock_guard<std::recursive_mutex> hold(backend_lock);
  if (!Backend()) {
    if (why) *why = kNoKeyring;
    return false;
  }
  return Backend()->Store(name, secret, why);
}

bool ForgetSecret(const std::string& name, std::string* why) {
  std::lock_guard<std::recursive_mutex> hold(backend_lock);
  if (!Backend()) {
    if (why) *why = kNoKeyring;
    return false;
  }
  return Backend()->Forget(name, why);
}

}  // namespace foundation
