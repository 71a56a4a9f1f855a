// The program's remembered passwords against a real keyring: GNOME's
// keyring daemon on a private session bus, one for this test program.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>

#include <memory>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/secret_store.h"
#include "foundation/secrets/keyring.h"
#include "private_keyring.h"
#include "recorder/ui/recorder_ftp_form.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace {

using foundation::ReadSecret;
using foundation::SecretFound;

class Keyring : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    foundation::InstallDesktopKeyring();
  }
};

TEST_F(Keyring, AKeyringKeepsReplacesAndForgetsAPassword) {
  ASSERT_EQ(testsupport::PrivateKeyringProblem(), "");
  EXPECT_EQ(ReadSecret("ftp/root@127.0.0.1:21").found, SecretFound::kNo);
  std::string why;
  ASSERT_TRUE(foundation::StoreSecret("ftp/root@127.0.0.1:21", "пароль, 1", &why)) << why;
  ASSERT_TRUE(foundation::StoreSecret("ftp/admin@127.0.0.1:21", "other", &why)) << why;
  auto kept = ReadSecret("ftp/root@127.0.0.1:21");
  EXPECT_EQ(kept.found, SecretFound::kYes) << kept.why;
  EXPECT_EQ(kept.secret, "пароль, 1");
  ASSERT_TRUE(foundation::StoreSecret("ftp/root@127.0.0.1:21", "second", &why)) << why;
  EXPECT_EQ(ReadSecret("ftp/root@127.0.0.1:21").secret, "second");
  EXPECT_EQ(ReadSecret("ftp/admin@127.0.0.1:21").secret, "other");
  ASSERT_TRUE(foundation::ForgetSecret("ftp/root@127.0.0.1:21", &why)) << why;
  EXPECT_EQ(ReadSecret("ftp/root@127.0.0.1:21").found, SecretFound::kNo);
  EXPECT_TRUE(foundation::ForgetSecret("ftp/root@127.0.0.1:21", &why)) << why;
}

// A password an older version wrote into a settings file moves into the
// keyring at the first read, and the file keeps no copy; a new one is never
// written to the file.
TEST_F(Keyring, ASettingsFilesPasswordMovesIntoTheKeyring) {
  ASSERT_EQ(testsupport::PrivateKeyringProblem(), "");
  testsupport::TempDir dir;
  const std::string path = dir.File("params.ini");
  testsupport::WriteFileBytes(path, "[FTP]\r\nHost=h\r\nPassword=old secret\r\n");
  {
    TFastIniFile ini(path);
    EXPECT_EQ(foundation::ReadSettingSecret(ini, "FTP", "Password", "test/ftp"), "old secret");
    ASSERT_TRUE(ini.Save());
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path).find("old secret"), std::string::npos);
  EXPECT_EQ(ReadSecret("test/ftp").secret, "old secret");
  {
    TFastIniFile ini(path);
    EXPECT_EQ(foundation::ReadSettingSecret(ini, "FTP", "Password", "test/ftp"), "old secret");
    EXPECT_TRUE(foundation::WriteSettingSecret(ini, "FTP", "Password", "test/ftp", "new secret"));
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(foundation::ReadSettingSecret(ini, "FTP", "Password", "test/ftp", "default"), "new secret");
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path).find("secret"), std::string::npos);
  EXPECT_EQ(foundation::ReadSettingSecret(*std::make_unique<TFastIniFile>(path), "FTP", "Password", "test/none",
                                          "default"),
            "default");
}

// The recorder's remembered connections ("DrAdr.txt"): the passwords of an
// older version's file move into the keyring when the window opens, the
// list never shows one, and a connection remembered now leaves its
// password in the keyring only.
TEST_F(Keyring, TheRecordersRememberedConnectionsKeepTheirPasswordsInTheKeyring) {
  ASSERT_EQ(testsupport::PrivateKeyringProblem(), "");
  testsupport::TempDir dir;
  const std::string list = dir.File("DrAdr.txt");
  testsupport::WriteFileBytes(list, "10.0.0.7:21,root,old pass,5\r\n10.0.0.8,admin,other,7\r\n");
  {
    recorder::TFDiFTP form(nullptr, false, list);
    EXPECT_EQ(testsupport::ReadFileBytes(list), "10.0.0.7:21,root,,5\r\n10.0.0.8,admin,,7\r\n");
    auto* shown = form.findChild<QComboBox*>("ComboBoxList");
    ASSERT_EQ(shown->count(), 2);
    EXPECT_EQ(shown->itemText(0).toStdString(), "10.0.0.7:21,root,,5");
    EXPECT_EQ(shown->itemText(1).toStdString(), "10.0.0.8,admin,,7");
    EXPECT_EQ(form.Password(), "old pass");
    shown->activated(1);
    EXPECT_EQ(form.Password(), "other");
    form.findChild<QLineEdit*>("EditHost")->setText("10.0.0.9:2121");
    form.findChild<QLineEdit*>("EditUser")->setText("op");
    form.findChild<QLineEdit*>("EditPassword")->setText("typed, new");
    form.findChild<QLineEdit*>("EditTimeOut")->setText("9");
    form.findChild<QCheckBox*>("CheckBoxRemember")->setChecked(true);
    form.ButtonOKClick();
  }
  EXPECT_EQ(testsupport::ReadFileBytes(list), "10.0.0.9:2121,op,,9\r\n10.0.0.7:21,root,,5\r\n10.0.0.8,admin,,7\r\n");
  EXPECT_EQ(ReadSecret("ftp/op@10.0.0.9:2121").secret, "typed, new");
  recorder::TFDiFTP again(nullptr, false, list);
  EXPECT_EQ(again.Host(), "10.0.0.9:2121");
  EXPECT_EQ(again.Password(), "typed, new");
}

}  // namespace
