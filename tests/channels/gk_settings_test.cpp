// The monitoring server's settings as "ormix.ini" holds them: the password
// is asked of the keyring only for a client that connects, or to move an
// older version's password out of the file; a channel tree read from files
// (the default) needs none, so a start does not wait for the keyring.

#include <gtest/gtest.h>

#include <string>

#include "channels/gk_settings.h"
#include "foundation/my_ini_file.h"
#include "support/memory_keyring.h"
#include "support/temp_dir.h"

namespace {

TEST(GKSettingsPassword, AskedOfTheKeyringOnlyForAClientThatConnectsOrToMoveAnOldOne) {
  struct Case {
    const char* name;
    const char* setup;         // the [SETUP] keys of the file
    bool kept_in_keyring;      // the keyring holds "kept" for operator@10.0.0.5
    const char* password;      // what the settings hold afterwards
    const char* in_keyring;    // what the keyring holds afterwards ("" none)
  };
  const Case cases[] = {
      {"tree from files, keyring holds one", "GKConfigFromFiles=1\r\n", true, "", "kept"},
      {"tree from files by default", "", true, "", "kept"},
      {"client connects", "GKConfigFromFiles=0\r\n", true, "kept", "kept"},
      {"client connects, keyring holds none", "GKConfigFromFiles=0\r\n", false, "", ""},
      {"tree from files, older file's password", "GKConfigFromFiles=1\r\nGKPassword=old\r\n", false, "old", "old"},
      {"client connects, older file's password", "GKConfigFromFiles=0\r\nGKPassword=old\r\n", false, "old", "old"},
  };
  const SGKSettings saved = channels::GKSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::MemoryKeyring keyring;
    const std::string name = channels::GKPasswordName("operator", "10.0.0.5");
    if (c.kept_in_keyring) ASSERT_TRUE(foundation::StoreSecret(name, "kept"));
    testsupport::TempDir dir;
    const std::string path = dir.File("ormix.ini");
    testsupport::WriteFileBytes(path, std::string("[SETUP]\r\nGKHost=10.0.0.5\r\nGKName=operator\r\n") + c.setup);
    TMYIniFile ini(path);
    std::string refusal;
    ASSERT_TRUE(channels::ReadGKSettings(ini, "SETUP", &refusal)) << refusal;
    const SGKSettings read = channels::GKSettings();
    EXPECT_EQ(read.GKHost, "10.0.0.5");
    EXPECT_EQ(read.GKName, "operator");
    EXPECT_EQ(read.GKPassword, c.password);
    const auto held = keyring.Secrets().find(name);
    EXPECT_EQ(held == keyring.Secrets().end() ? std::string() : held->second, c.in_keyring);
    // An older file's password has left the file.
    EXPECT_EQ(ini.ReadString("SETUP", "GKPassword", ""), "");
    ini.ClearModified();
  }
  channels::SetGKSettings(saved);
}

}  // namespace
