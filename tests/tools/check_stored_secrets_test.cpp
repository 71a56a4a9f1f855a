// tools/check_stored_secrets on a small tree of its own: a password key
// read or written in a settings file past the keyring door fails the check
// with its place; a file format that carries one needs its allow entry; and
// the project's own tree with tools/stored_secret_allow.txt.

#include <gtest/gtest.h>

#include <string>

#include "tools/planted_tree.h"

namespace {

// Passwords through the door, other keys, mentions in strings and comments,
// and one export file with its entry.
const char kSecretFile[] =
    "// ini.WriteString(\"FTP\", \"Password\", p);\n"
    "void Keep(TFastIniFile& ini, const std::string& p) {\n"
    "  const char* hint = \"ini.ReadString(\\\"FTP\\\", \\\"Password\\\", \\\"\\\")\";\n"
    "  foundation::WriteSettingSecret(ini, \"FTP\", \"Password\", \"ftp/u@h\", p);\n"
    "  ini.WriteString(\"FTP\", \"User\", \"u\");\n"
    "  ini.WriteString(\"Password\", \"User\", \"u\");\n"
    "}\n"
    "void Export(TFastIniFile& file, const std::string& p) {\n"
    "  file.WriteString(\"DATA\", \"Password\", p);\n"
    "}\n";

// Each entry has three fields parted by bars: file, key and reason. This one covers the write of
// "Password" in Export, the only line of keep.cpp that needs an entry. The text must end in a
// newline, because the allow-list test appends a further entry straight after it.
const char kSecretAllow[] =
    "# file | key | reason\n"
    "src/x/keep.cpp | Password | the settings file carried to another stand, whose import needs it\n";

// Returned by value, so a test can add or replace files by path without touching the tree of the
// next case.
plantedtree::Files SecretCleanTree() {
  return {{"src/x/keep.cpp", kSecretFile}, {"allow.txt", kSecretAllow}};
}

// The fixture holds the near misses: "Password" as a section name rather than a key, the key
// inside a comment and a string literal, and the key given to WriteSettingSecret. None of them may
// be reported, and Export passes only through its entry.
TEST(CheckStoredSecrets, CleanTreePasses) {
  const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_stored_secrets", SecretCleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  // A pass must also be silent, so a warning about a permitted line or a used entry would fail
  // here.
  EXPECT_EQ(r.output, "");
}

TEST(CheckStoredSecrets, EachPlantedPasswordInAFileFailsWithItsPlace) {
  const struct {
    const char* what;
    const char* text;      // src/x/bad.cpp
    const char* reported;  // its report
  } cases[] = {
      {"a password read", "std::string P(TFastIniFile& ini) {\n  return ini.ReadString(\"FTP\", \"Password\", \"\");\n}\n",
       "src/x/bad.cpp:2: file: P: the password key \"Password\""},
      {"a password written", "void P(TFastIniFile& ini) {\n  ini.WriteString(\"S\", \"Pass\", p);\n}\n",
       "src/x/bad.cpp:2: file: P: the password key \"Pass\""},
      {"a numbered key", "void P(TFastIniFile& ini, int n) {\n  ini.WriteString(\"S\", \"Pass\" + std::to_string(n), p);\n}\n",
       "src/x/bad.cpp:2: file: P: the password key \"Pass\""},
      {"a number", "void P(TFastIniFile& ini) {\n  ini->WriteInteger(\"Cnts\", \"LobusPassword\", 5);\n}\n",
       "src/x/bad.cpp:2: file: P: the password key \"LobusPassword\""},
      {"another spelling", "int P(TMYIniFile& ini) {\n  return ini.ReadInteger(\"S\", \"Parol\", 0);\n}\n",
       "src/x/bad.cpp:2: file: P: the password key \"Parol\""},
      {"QSettings", "QString P(QSettings& s) {\n  return s.value(QStringLiteral(\"Pwd\")).toString();\n}\n",
       "src/x/bad.cpp:2: file: P: the password key \"Pwd\""},
      {"a key in a named constant",
       "namespace {\nconstexpr const char* kKeyName = \"RadioPass\";\n}\nvoid P(TFastIniFile& ini) {\n"
       "  ini.WriteString(\"S\", kKeyName, p);\n}\n",
       "src/x/bad.cpp:5: file: P: the password key \"RadioPass\""},
      {"the same key in another file than its entry's",
       "void Export(TFastIniFile& file) {\n  file.WriteString(\"DATA\", \"Password\", p);\n}\n",
       "src/x/bad.cpp:2: file: Export: the password key \"Password\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plantedtree::Files files = SecretCleanTree();
    // The clean files stay in the tree and pass by themselves, so the planted file is the only
    // cause of failure.
    files["src/x/bad.cpp"] = c.text;
    const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_stored_secrets", files);
    EXPECT_FALSE(r.passed);
    // A substring search, so the tool may print more around the expected report.
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
}

// A permitted place is not enough: the entry itself is checked. "ok" does not count as a reason,
// the named file must exist, and the key must be found in it.
TEST(CheckStoredSecrets, AllowListEntriesNeedAReasonAPlaceAndAUse) {
  const struct {
    const char* entry;
    const char* reported;
  } cases[] = {
      {"src/x/keep.cpp | Password | ok", "gives no reason"},
      {"src/x/gone.cpp | Password | the settings file carried to another stand", "src/x/gone.cpp is not there"},
      {"src/x/keep.cpp | Secret | a key nothing in the file reads or writes", "matches nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    plantedtree::Files files = SecretCleanTree();
    // The valid entry stays in front, so Export remains permitted and the failure can come only
    // from the added line.
    files["allow.txt"] = std::string(kSecretAllow) + c.entry + "\n";
    const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_stored_secrets", files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
  // The export without its entry fails: nothing is allowed by default.
  plantedtree::Files files = SecretCleanTree();
  // The list is still present but holds only a comment, so the failure comes from the lost entry
  // and not from an absent file.
  files["allow.txt"] = "# none\n";
  const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_stored_secrets", files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/x/keep.cpp:9: file: Export:"), std::string::npos) << r.output;
}

TEST(CheckStoredSecrets, ProjectTreePasses) {
  const plantedtree::CheckResult r = plantedtree::CheckProjectTree("check_stored_secrets", "stored_secret_allow.txt");
  EXPECT_TRUE(r.passed) << r.output;
}

}  // namespace
