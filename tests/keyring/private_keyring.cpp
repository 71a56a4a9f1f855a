#include "private_keyring.h"

// GIO names a member "signals", a word Qt's precompiled header defines.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "support/event_pump.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace testsupport {

namespace {

class Keyring : public ::testing::Environment {
 public:
  std::string Start() {
    if (!bus_.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                     "--address=unix:dir=" + home_.path()}))
      return "dbus-daemon did not start";
    std::string address;
    if (!bus_.WaitForOutput(
            [&](const std::string& out) {
              const size_t start = out.find("unix:");
              const size_t end = out.find('\n', start);
              if (start == std::string::npos || end == std::string::npos) return false;
              address = out.substr(start, end - start);
              return true;
            },
            kHungTestMs))
      return "dbus-daemon gave no address: " + bus_.Output();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // The keyring library shares this process's one connection to the
    // session bus, which by default ends the process when the bus goes:
    // the bus ends after the last test, before the program does.
    GError* error = nullptr;
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection_) {
      const std::string why = error ? error->message : "no connection";
      g_clear_error(&error);
      return "no connection to the private bus: " + why;
    }
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
    // The daemon keeps its files under the home and runtime folders it is
    // given and reads the login keyring's password from its input; the
    // variables are this process's only while it starts.
    const std::string runtime = home_.File("run");
    ::mkdir(runtime.c_str(), 0700);
    testsupport::WriteFileBytes(home_.File("password"), "test");
    {
      Variable home("HOME", home_.path());
      Variable data("XDG_DATA_HOME", home_.File("data"));
      Variable run("XDG_RUNTIME_DIR", runtime);
      if (!daemon_.Start({"sh", "-c",
                          "exec gnome-keyring-daemon --foreground --unlock --components=secrets < \"$HOME/password\""}))
        return "gnome-keyring-daemon did not start";
    }
    // Ready when it owns the Secret Service's name on the bus.
    const std::string reply = home_.File("reply");
    if (!daemon_.WaitUntil(
            [&] {
              std::remove(reply.c_str());
              return RunProgram({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                 "string:org.freedesktop.secrets"},
                                reply) &&
                     ReadFileBytes(reply).find("boolean true") != std::string::npos;
            },
            kHungTestMs))
      return "gnome-keyring-daemon did not take the Secret Service: " + daemon_.Output();
    return std::string();
  }

 private:
  // Sets a variable and puts the old value back when it goes.
  class Variable {
   public:
    Variable(const char* name, const std::string& value) : name_(name) {
      const char* was = std::getenv(name);
      had_ = was != nullptr;
      if (had_) old_ = was;
      ::setenv(name, value.c_str(), 1);
    }
    ~Variable() {
      if (had_)
        ::setenv(name_, old_.c_str(), 1);
      else
        ::unsetenv(name_);
    }

   private:
    const char* name_;
    bool had_ = false;
    std::string old_;
  };

  TempDir home_;
  GDBusConnection* connection_ = nullptr;
  // Declared after the bus so that it ends first.
  RunningProgram bus_;
  RunningProgram daemon_;
};

}  // namespace

std::string PrivateKeyringProblem() {
  static const std::string problem = [] {
    // gtest owns the environment and ends it after the last test.
    auto* keyring = new Keyring;
    ::testing::AddGlobalTestEnvironment(keyring);
    return keyring->Start();
  }();
  return problem;
}

}  // namespace testsupport
