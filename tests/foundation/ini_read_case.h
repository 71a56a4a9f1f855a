#pragma once
// The table-driven read test both ini dialects share: a file, the section
// and key asked for, and the value the dialect must find there.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/codepage.h"
#include "support/temp_dir.h"

namespace initest {

// Fixture files are written as UTF-8 here and stored in code page 1251, as
// the program's files are.
inline std::string Cp(const std::string& utf8) { return cp::Utf8ToCp1251(utf8); }

struct ReadCase {
  const char* name;
  std::string file;  // UTF-8, converted to 1251 on disk
  std::string section;
  std::string key;
  std::optional<std::string> expected;  // nullopt: the key is absent
};

// Stores the case's file in `dir` as `file_name`; returns its path.
inline std::string WriteCaseFile(const testsupport::TempDir& dir, const std::string& file_name, const ReadCase& c) {
  const std::string path = dir.File(file_name);
  testsupport::WriteFileBytes(path, Cp(c.file));
  return path;
}

// The ini object finds the case's value, or finds none where the case
// expects the key to be absent.
template <class Ini>
void ExpectCaseValue(Ini& ini, const ReadCase& c) {
  EXPECT_EQ(ini.ValueExists(c.section, c.key), c.expected.has_value());
  EXPECT_EQ(ini.ReadString(c.section, c.key, "<absent>"), c.expected.value_or("<absent>"));
}

// A file a person typed in a UTF-8 editor reads as the same texts as the
// program's own CP1251 file; a file that is not valid UTF-8 is CP1251, and a
// write-back stores CP1251 whatever the file was.
template <class Ini>
void ExpectEitherEncodingReadsTheSameNames(const std::string& file_name) {
  const std::string text = "[OBJECT1]\r\nNAME=Котельная №1 «Север»\r\nCfgPath=Котельная\r\nRS232=7\r\n";
  struct Encoding {
    const char* name;
    std::string bytes;
  };
  const Encoding encodings[] = {
      {"cp1251", Cp(text)},
      {"utf-8", text},
      {"utf-8 with byte order mark", "\xEF\xBB\xBF" + text},
  };
  for (const Encoding& e : encodings) {
    SCOPED_TRACE(e.name);
    testsupport::TempDir dir;
    const std::string path = dir.File(file_name);
    testsupport::WriteFileBytes(path, e.bytes);
    {
      Ini ini(path);
      EXPECT_EQ(ini.ReadString("OBJECT1", "NAME", ""), "Котельная №1 «Север»");
      EXPECT_EQ(ini.ReadString("OBJECT1", "CfgPath", ""), "Котельная");
      EXPECT_EQ(ini.ReadString("OBJECT1", "RS232", ""), "7");
      ini.WriteString("OBJECT1", "RS232", "8");
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), Cp("[OBJECT1]\r\nNAME=Котельная №1 «Север»\r\nCfgPath=Котельная\r\nRS232=8\r\n"));
  }
  // CP1251 letters that happen to form valid UTF-8 nowhere else: bytes
  // C2 AB are "В«" in CP1251; with the other letters the file is no UTF-8.
  testsupport::TempDir dir;
  const std::string path = dir.File(file_name);
  testsupport::WriteFileBytes(path, "[A]\r\nK=\xC2\xAB \xEF\xF0\xE8\r\n");
  {
    Ini ini(path);
    EXPECT_EQ(ini.ReadString("A", "K", ""), "В« при");
  }
  // CP1251 bytes that are valid UTF-8 as a whole but hold characters code
  // page 1251 lacks (D1 B8 is "Сё" in CP1251 and U+0478 in UTF-8; EF BB BF
  // inside a line is "п»ї", not a byte order mark) are CP1251, so a file the
  // program wrote reads back as it was written.
  const struct {
    std::string bytes;
    const char* value;
  } cp1251_cases[] = {
      {"[A]\r\nK=\xD1\xB8\r\n", "Сё"},
      {"[A]\r\nK=t\xEF\xBB\xBF,\r\n", "tп»ї,"},
  };
  for (const auto& c : cp1251_cases) {
    SCOPED_TRACE(c.value);
    testsupport::WriteFileBytes(path, c.bytes);
    Ini ini(path);
    EXPECT_EQ(ini.ReadString("A", "K", ""), c.value);
  }
}

// Test names from the cases' names.
inline std::string CaseName(const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; }

}  // namespace initest
