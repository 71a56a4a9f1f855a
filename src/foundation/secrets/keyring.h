#pragma once
// The desktop's keyring (the Secret Service of GNOME or KDE, through
// QtKeychain) as the place of the program's remembered passwords
// (foundation/secret_store.h). The program installs it at start-up, which
// opens nothing: QtKeychain is in the module of the late keyring
// (foundation/secrets/late_keyring.h), opened with the first password asked
// for on the window thread. A test program installs it only to test it,
// against a keyring of its own.

namespace foundation {

// The keyring service the program's entries are filed under ("ORMIX").
const char* KeyringService();

void InstallDesktopKeyring();

}  // namespace foundation
