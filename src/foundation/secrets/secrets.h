#pragma once
// The passwords the program remembers (logins of FTP servers, devices and
// monitoring servers) live in the desktop's keyring: the Secret Service of
// GNOME or KDE, reached through QtKeychain. None is written to the
// program's own files. Where no keyring runs (a bare session, a keyring the
// user declined to open), nothing is remembered and the caller asks the
// operator each time.
//
// Every call runs on the window thread and waits for the keyring's answer
// (the keyring may first ask the user to unlock it).

#include <string>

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

// The keyring service the program's entries are filed under ("ORMIX").
const char* SecretService();

// A password that older versions kept in a settings file as [section] key:
// read from the keyring under `name`. A value still in the file moves into
// the keyring and leaves the file (its key is emptied); where no keyring
// takes it, it is used as it is. `default_value` when neither holds one.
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
  if (kept.found == SecretFound::kYes) {
    if (!in_file.empty()) ini.WriteString(section, key, std::string());
    return kept.secret;
  }
  if (in_file.empty()) return default_value;
  if (kept.found == SecretFound::kNo && StoreSecret(name, in_file)) ini.WriteString(section, key, std::string());
  return in_file;
}

template <class Ini>
bool WriteSettingSecret(Ini& ini, const std::string& section, const std::string& key, const std::string& name,
                        const std::string& secret) {
  if (!ini.ReadString(section, key, std::string()).empty()) ini.WriteString(section, key, std::string());
  return StoreSecret(name, secret);
}

}  // namespace foundation
