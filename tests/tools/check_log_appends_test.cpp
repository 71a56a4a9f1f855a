// tools/check_log_appends on a small tree of its own: a file written at its
// end past the bounded log door fails the check with its place; a record
// store needs its allow entry and a named bound; and the project's own tree with
// tools/log_append_allow.txt.

#include <gtest/gtest.h>

#include <string>

#include "tools/planted_tree.h"

namespace {

// Logs through the door, a declaration of it, string and comment mentions,
// a file written whole, and one record store with its entry.
const char kLogAppendFile[] =
    "bool AppendToLog(const std::string& path, std::string_view bytes);\n"
    "// std::fopen(path, \"ab\"); O_APPEND; std::ios::app; FILE_END\n"
    "void Note(const std::string& path, const std::string& line) {\n"
    "  const char* hint = \"fopen(path, \\\"a\\\") with O_APPEND\";\n"
    "  sys::AppendToLog(path, line);\n"
    "  sys::LogFile journal(path);\n"
    "  journal.Append(line);\n"
    "  FILE* out = std::fopen(path.c_str(), \"wb\");\n"
    "}\n"
    "bool Store(const std::string& path, std::string_view record) {\n"
    "  return sys::AppendRecords(path, record, 16, kPacketStoreLimit, sys::kAfterWholeRecords);\n"
    "}\n";

// The fields are file, function, rule and reason, in this order, and the line with # is skipped.
// The entry covers the AppendRecords call in Store and nothing else in the file; Note needs none
// because its writes go through the door.
const char kLogAppendAllow[] =
    "# file | function | rule | reason\n"
    "src/x/log.cpp | Store | records | a packet store of fixed records the window reads back and empties\n";

// Every call returns a new map, so a test may add or overwrite files without touching another
// test's tree. The allow list lies beside src, not in it, under the name allow.txt that the tests
// below write to again.
plantedtree::Files LogAppendCleanTree() {
  return {{"src/x/log.cpp", kLogAppendFile}, {"allow.txt", kLogAppendAllow}};
}

TEST(CheckLogAppends, CleanTreePasses) {
  const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_log_appends", LogAppendCleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
}

TEST(CheckLogAppends, EachPlantedWriteAtAFilesEndFailsWithItsPlace) {
  const struct {
    const char* what;
    const char* text;      // src/x/bad.cpp
    const char* reported;  // its report
  } cases[] = {
      {"fopen to append", "void Log() {\n  FILE* f = std::fopen(path, \"ab\");\n}\n",
       "src/x/bad.cpp:2: append: Log: mode \"ab\""},
      {"fopen to append and read", "void Log() {\n  FILE* f = fopen(path, \"a+\");\n}\n",
       "src/x/bad.cpp:2: append: Log: mode \"a+\""},
      {"fdopen with a mode in a variable", "void Log(const char* mode) {\n  FILE* f = ::fdopen(fd, mode);\n}\n",
       "src/x/bad.cpp:2: append: Log: a mode not written out"},
      {"open(2) with O_APPEND", "int Log() {\n  return ::open(path, O_WRONLY | O_APPEND | O_CREAT, 0666);\n}\n",
       "src/x/bad.cpp:2: append: Log: open(2) with O_APPEND"},
      {"a stream at its end", "void Log() {\n  std::ofstream out(path, std::ios::out | std::ios::app);\n}\n",
       "src/x/bad.cpp:2: append: Log: a stream opened at its end"},
      {"a stream from its end", "void Log() {\n  std::ofstream out(path, std::ios_base::ate);\n}\n",
       "src/x/bad.cpp:2: append: Log: a stream opened at its end"},
      {"a Qt file to append", "void Log() {\n  QFile f(path);\n  f.open(QIODevice::WriteOnly | QIODevice::Append);\n}\n",
       "src/x/bad.cpp:3: append: Log: a Qt file opened to append"},
      {"the file layer's append file", "void Log() {\n  TAppendFile f(path);\n}\n",
       "src/x/bad.cpp:2: append: Log: TAppendFile"},
      {"the file layer's end", "void Log(TFile& f) {\n  f.Seek(0, FILE_END);\n}\n",
       "src/x/bad.cpp:2: end: Log: a position at the file's end (FILE_END)"},
      {"lseek to the end", "void Log(int fd) {\n  ::lseek(fd, 0, SEEK_END);\n}\n",
       "src/x/bad.cpp:2: end: Log: a position at the file's end (SEEK_END)"},
      {"records with no entry",
       "bool Keep(std::string_view r) {\n  return sys::AppendRecords(path, r, 1, sys::kArchiveFileLimit);\n}\n",
       "src/x/bad.cpp:2: records: Keep: a record store"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plantedtree::Files files = LogAppendCleanTree();
    // The clean log.cpp stays beside the planted file and its entry stays in use, so the allow
    // list itself gives no cause to fail.
    files["src/x/bad.cpp"] = c.text;
    const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_log_appends", files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
}

// A record store with its entry still needs a bound named for what it
// holds: one written out, a variable, the largest size there is or none at
// all fails.
TEST(CheckLogAppends, ARecordStoreWithoutANamedBoundFailsDespiteItsEntry) {
  // Here call takes the place of the whole AppendRecords expression, and reported is only the part
  // that tells what was found as the bound. For the numeric_limits case the start of the
  // expression is enough.
  const struct {
    const char* call;
    const char* reported;
  } cases[] = {
      {"sys::AppendRecords(path, record, 16)", "bounded by nothing"},
      {"sys::AppendRecords(path, record, 16, 1 << 20)", "bounded by 1 << 20"},
      {"sys::AppendRecords(path, record, 16, limit, 0, &error)", "bounded by limit"},
      {"sys::AppendRecords(path, record, 16, UINT64_MAX)", "bounded by UINT64_MAX"},
      {"sys::AppendRecords(path, record, 16, std::numeric_limits<uint64_t>::max())", "bounded by std::numeric"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    plantedtree::Files files = LogAppendCleanTree();
    std::string text = kLogAppendFile;
    const std::string good = "sys::AppendRecords(path, record, 16, kPacketStoreLimit, sys::kAfterWholeRecords)";
    // The text in good must match the call in kLogAppendFile letter for letter. If the two drift
    // apart, find() gives npos and replace() throws std::out_of_range, so the test stops instead
    // of checking an unchanged file.
    text.replace(text.find(good), good.size(), c.call);
    files["src/x/log.cpp"] = text;
    const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_log_appends", files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(std::string("src/x/log.cpp:11: records: Store: a record store ") + c.reported),
              std::string::npos)
        << r.output;
  }
}

TEST(CheckLogAppends, AllowListEntriesNeedAReasonAPlaceAndAUse) {
  // The word "ok" does not count as a reason. The entry for Note has a sound form but covers
  // nothing, since Note logs through the door; an entry that has lost its use must fail, or it
  // would quietly allow a later write in that function.
  const struct {
    const char* entry;
    const char* reported;
  } cases[] = {
      {"src/x/log.cpp | Store | records | ok", "gives no reason"},
      {"src/x/gone.cpp | Store | records | a packet store the window reads back", "src/x/gone.cpp is not there"},
      {"src/x/log.cpp | Store | logs | a packet store the window reads back", "the rule is one of"},
      {"src/x/log.cpp | Note | append | a log that is behind the door already", "matches nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    plantedtree::Files files = LogAppendCleanTree();
    // The bad entry comes after the good one, which keeps the store in log.cpp allowed and leaves
    // the added line as the fault.
    files["allow.txt"] = std::string(kLogAppendAllow) + c.entry + "\n";
    const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_log_appends", files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
  // The record store without its entry fails: nothing is allowed by default.
  plantedtree::Files files = LogAppendCleanTree();
  // A list with a comment alone is a valid list without entries, so the store in log.cpp is
  // reported as if it had never been listed.
  files["allow.txt"] = "# none\n";
  const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_log_appends", files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/x/log.cpp:11: records: Store:"), std::string::npos) << r.output;
}

TEST(CheckLogAppends, ProjectTreePasses) {
  // This runs on the real sources with the real list, so it also fails when an entry there no
  // longer matches anything.
  const plantedtree::CheckResult r = plantedtree::CheckProjectTree("check_log_appends", "log_append_allow.txt");
  EXPECT_TRUE(r.passed) << r.output;
}

}  // namespace
