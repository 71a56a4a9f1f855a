#pragma once
// The passwords the program remembers (logins of FTP servers, devices and
// monitoring servers) live in the desktop's keyring: the Secret Service of
// GNOME or KDE, which the program installs at start-up
// (foundation/secrets/keyring.h, through QtKeychain). None is written to
// the program's own files. Where no keyring runs (a bare session, a keyring
// the user declined to open, a program or test that installed none),
// nothing is remembered and the caller asks the operator each time.
//
// The keyring answers on the window thread, which waits for it (the
// keyring may first ask the user to unlock it); a call from another thread
// finds no keyring.

#include <memory>
#include <string>
#include <type_traits>

namespace foundation {

enum class SecretFound {
  kYes,        // `secret` holds it
  kNo,         // the keyring runs and holds none under that name
  kNoKeyring,  // no keyring could be asked; `why` says what it answered
};

struct SecretLookup {
  SecretFound found = SecretFound::kNo;
  std::string secret;
  std::string why;
};

// `name` tells the secret apart within the program's own entries of the
// keyring (e.g. "ftp/user@host:port").
SecretLookup ReadSecret(const std::string& name);
// False, with the keyring's text in `why`, when it could not be kept.
bool StoreSecret(const std::string& name, const std::string& secret, std::string* why = nullptr);
// True also when there was none to forget.
bool ForgetSecret(const std::string& name, std::string* why = nullptr);

// Where the secrets are kept: the desktop's keyring, installed once.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  virtual SecretLookup Read(const std::string& name) = 0;
  virtual bool Store(const std::string& name, const std::string& secret, std::string* why) = 0;
  virtual bool Forget(const std::string& name, std::string* why) = 0;
};

// Installs the keyring (null: none). Returns the one installed before.
std::unique_ptr<SecretBackend> SetSecretBackend(std::unique_ptr<SecretBackend> backend);

// A password that older versions kept in a settings file as [section] key:
// read from the keyring under `name`. A value still in the file moves into
// the keyring and leaves the file (its key is emptied; a reader given the
// file read-only leaves that to the next write); where no keyring takes it,
// it is used as it is. `default_value` when neither holds one.
template <class Ini>
std::string ReadSettingSecret(Ini& ini, const std::string& section, const std::string& key, const std::string& name,
                              const std::string& default_value = std::string());
// Keeps the password in the keyring and empties the file's key; false (the
// password not remembered) where no keyring takes it.
template <class Ini>
bool WriteSettingSecret(Ini& ini, const std::string& section, const std::string& key, const std::string& name,
                        const std::string& secret);

template <class Ini>
std::string ReadSettingSecret(Ini& ini, const std::string& section, const std::string& key, const std::string& name,
                              const std::string& default_value) {
  const std::string in_file = ini.ReadString(section, key, std::string());
  const SecretLookup kept = ReadSecret(name);
  constexpr bool kWritable = !std::is_const_v<Ini>;
  if (kept.found == SecretFound::kYes) {
    if constexpr (kWritable)
      if (!in_file.empty()) ini.WriteString(section, key, std::string());
    return kept.secret;
  }
  if (in_file.empty()) return default_value;
  if (kept.found == SecretFound::kNo && StoreSecret(name, in_file)) {
    if constexpr (kWritable) ini.WriteString(section, key, std::string());
  }
  return in_file;
}

template <class Ini>
bool WriteSettingSecret(Ini& ini, const std::string& section, const std::string& key, const std::string& name,
                        const std::string& secret) {
  if (!ini.ReadString(section, key, std::string()).empty()) ini.WriteString(section, key, std::string());
  return StoreSecret(name, secret);
}

}  // namespace foundation
