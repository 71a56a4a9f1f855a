/*
 * Implements the secret backend on top of a keyring module that is opened at the first request.
 * Each request first passes KeyringReady, which checks the thread and loads the module; loading
 * fills the shared function table, so the table must not be called through before that. The module
 * answers with a code and hands text back through the TakeText callback.
 */
#include "foundation/secrets/keyring.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <memory>

#include "foundation/secret_store.h"
#include "foundation/secrets/late_keyring.h"
#include "platform/late_library.h"

namespace foundation {

namespace {

const char* kServiceName = "ORMIX";

// The pointers stay null until the callback in Library binds them.
struct LateKeyringApi {
  KeyringReadFunction read = nullptr;
  KeyringStoreFunction store = nullptr;
  KeyringForgetFunction forget = nullptr;
};

LateKeyringApi& Functions() {
  static LateKeyringApi api;
  return api;
}

std::atomic<bool>& Opened() {
  static std::atomic<bool> opened{false};
  return opened;
}

// Beside the program (build folder and install alike); test programs, which
// run from folders of their own, find it where the build puts it.
sys::LateLibrary& Library() {
  static sys::LateLibrary library(sys::ProgramModuleFiles(kLateKeyringModule, ORMIX_LATE_MODULE_FOLDER),
                                  [](sys::LateLibrary& l) {
                                    LateKeyringApi& api = Functions();
                                    // The && stops at the first entry that cannot be bound. Opened
                                    // becomes true only when all three are there, so a partly
                                    // filled table is reported as a failed load.
                                    const bool bound = l.Bind(kKeyringReadEntry, api.read) &&
                                                       l.Bind(kKeyringStoreEntry, api.store) &&
                                                       l.Bind(kKeyringForgetEntry, api.forget);
                                    Opened() = bound;
                                    return bound;
                                  });
  return library;
}

// Whether the keyring may be asked now: on the window thread of a running
// application, with the module open. Otherwise false with `why`; a call
// from another thread opens nothing.
bool KeyringReady(std::string* why) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    if (why) *why = "keyring asked outside the window thread";
    return false;
  }
  if (!Library().Load()) {
    if (why) *why = "the keyring module could not be opened: " + Library().Error();
    return false;
  }
  return true;
}

// `context` must be the std::string passed beside this function. The text is copied with its given
// size, so it may hold zero bytes.
void TakeText(void* context, const char* text, size_t size) { static_cast<std::string*>(context)->assign(text, size); }

SecretLookup ReadFromKeyring(const std::string& name) {
  SecretLookup lookup;
  if (!KeyringReady(&lookup.why)) {
    lookup.found = SecretFound::kNoKeyring;
    return lookup;
  }
  std::string text;
  // The one buffer receives the secret on success and the reason on failure; only the answer code
  // tells which. Any code other than the two named counts as no keyring.
  switch (Functions().read(kServiceName, name.c_str(), TakeText, &text)) {
    case kLateKeyringDone:
      lookup.found = SecretFound::kYes;
      lookup.secret = std::move(text);
      break;
    case kLateKeyringNotFound:
      lookup.found = SecretFound::kNo;
      break;
    default:
      lookup.found = SecretFound::kNoKeyring;
      lookup.why = std::move(text);
      break;
  }
  return lookup;
}

// The text of a failed call goes to `why` when asked for.
bool Answered(int answer, const std::string& text, std::string* why) {
  if (answer == kLateKeyringDone) return true;
  if (why) *why = text;
  return false;
}

bool StoreInKeyring(const std::string& name, const std::string& secret, std::string* why) {
  if (!KeyringReady(why)) return false;
  std::string text;
  // Answered takes `text` by reference, so it sees what the call wrote whichever argument is
  // evaluated first. The secret goes with its size and may hold zero bytes, while the name ends at
  // its first one.
  return Answered(Functions().store(kServiceName, name.c_str(), secret.data(), secret.size(), TakeText, &text), text,
                  why);
}

bool ForgetInKeyring(const std::string& name, std::string* why) {
  if (!KeyringReady(why)) return false;
  std::string text;
  return Answered(Functions().forget(kServiceName, name.c_str(), TakeText, &text), text, why);
}

class DesktopKeyring : public SecretBackend {
 public:
  SecretLookup Read(const std::string& name) override { return ReadFromKeyring(name); }
  bool Store(const std::string& name, const std::string& secret, std::string* why) override {
    return StoreInKeyring(name, secret, why);
  }
  bool Forget(const std::string& name, std::string* why) override { return ForgetInKeyring(name, why); }
};

}  // namespace

const char* KeyringService() { return kServiceName; }

// Only registers the backend; the module is not opened here. A backend installed earlier is
// returned by the call and destroyed at once.
void InstallDesktopKeyring() { SetSecretBackend(std::make_unique<DesktopKeyring>()); }

// Reports the state without trying to load, so it stays false until a request has opened the
// module.
bool LateKeyringLoaded() { return Opened(); }

}  // namespace foundation
