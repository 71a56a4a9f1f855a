#pragma once
// A keyring of the test program's own: a private session bus (dbus-daemon)
// and GNOME's keyring daemon on it, unlocked, with its files in a temporary
// folder. Started once for the whole test program and ended after its last
// test: a process that has used the session bus ends when that bus goes
// away, so the bus outlives every test. Only the keyring's own test program
// uses it; every other test program installs no keyring and so never
// reaches the desktop's own (foundation/secret_store.h).

#include <string>

namespace testsupport {

// Starts the keyring on first use (the bus address goes into this
// process's environment). Empty when it runs; otherwise what went wrong.
std::string PrivateKeyringProblem();

}  // namespace testsupport
