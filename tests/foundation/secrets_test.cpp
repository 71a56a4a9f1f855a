// The program's remembered passwords where no keyring runs (a test program
// installs none): an older file's password is still used, nothing new is
// remembered, and no file gets one. The keyring itself: tests/keyring.

#include <gtest/gtest.h>

#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/secret_store.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace {

using foundation::ReadSecret;
using foundation::SecretFound;

TEST(Secrets, WithNoKeyringNothingIsRememberedAndNothingLost) {
  testsupport::EnsureApp();
  const auto lookup = ReadSecret("ftp/root@127.0.0.1:21");
  EXPECT_EQ(lookup.found, SecretFound::kNoKeyring);
  EXPECT_FALSE(lookup.why.empty());
  std::string why;
  EXPECT_FALSE(foundation::StoreSecret("ftp/root@127.0.0.1:21", "x", &why));
  EXPECT_FALSE(why.empty());
  testsupport::TempDir dir;
  const std::string path = dir.File("params.ini");
  testsupport::WriteFileBytes(path, "[FTP]\r\nPassword=old secret\r\n");
  {
    TFastIniFile ini(path);
    EXPECT_EQ(foundation::ReadSettingSecret(ini, "FTP", "Password", "test/ftp", "default"), "old secret");
    ASSERT_TRUE(ini.Save());
  }
  EXPECT_NE(testsupport::ReadFileBytes(path).find("old secret"), std::string::npos);
  {
    TFastIniFile ini(path);
    EXPECT_FALSE(foundation::WriteSettingSecret(ini, "FTP", "Password", "test/ftp", "typed"));
    ASSERT_TRUE(ini.Save());
  }
  const std::string bytes = testsupport::ReadFileBytes(path);
  EXPECT_EQ(bytes.find("secret"), std::string::npos);
  EXPECT_EQ(bytes.find("typed"), std::string::npos);
}

}  // namespace
