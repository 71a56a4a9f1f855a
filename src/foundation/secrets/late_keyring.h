#pragma once
// The desktop's keyring comes from the program's module of the late keyring
// (ormix_late_keyring.so, beside the program), opened with the first
// password read, kept or forgotten: QtKeychain and what it loads at its
// first job (the Secret Service's client library) are not needed by the
// first window, which most starts show without a password. The module
// exports the functions named below (C linkage); each runs its keyring job
// to the end on the window thread, which waits for it.

#include <cstddef>

namespace foundation {

// How a keyring call ended.
enum LateKeyringAnswer : int {
  kLateKeyringDone = 0,      // read: `text` was given the secret
  kLateKeyringNotFound = 1,  // read: the keyring holds none under the name
  kLateKeyringFailed = 2,    // no keyring answered: `text` was given why
};

// Receives a text of the call (the secret, or why it failed), UTF-8, with
// its size: valid for the call only.
using KeyringTextFunction = void (*)(void* context, const char* text, size_t size);
// `service` files the entries of the program ("ORMIX"), `name` tells them
// apart. Forgetting one the keyring does not hold is done.
using KeyringReadFunction = int (*)(const char* service, const char* name, KeyringTextFunction text, void* context);
using KeyringStoreFunction = int (*)(const char* service, const char* name, const char* secret, size_t secret_size,
                                     KeyringTextFunction why, void* context);
using KeyringForgetFunction = int (*)(const char* service, const char* name, KeyringTextFunction why, void* context);

inline constexpr const char* kKeyringReadEntry = "ormix_keyring_read";
inline constexpr const char* kKeyringStoreEntry = "ormix_keyring_store";
inline constexpr const char* kKeyringForgetEntry = "ormix_keyring_forget";
inline constexpr const char* kLateKeyringModule = "ormix_late_keyring.so";

// Whether the module has been opened (for the checks of what the start maps).
bool LateKeyringLoaded();

}  // namespace foundation
