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

// Test names from the cases' names.
inline std::string CaseName(const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; }

}  // namespace initest
