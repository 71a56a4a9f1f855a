// tools/check_safe_writes on a small tree of its own with one planted
// violation at a time (and look-alikes it must leave alone), its allow-list
// rules, and the project's own tree with tools/safe_write_allow.txt.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tools/planted_tree.h"

namespace {

using SafeWriteFiles = std::map<std::string, std::string>;

// Calls that look like writes but are none, a checked safe write, and one
// allowed log appender.
const char kSafeWriteLookAlikes[] =
    "#include <fstream>\n"
    "#include \"platform/safe_file.h\"\n"
    "// std::rename(a, b) and unlink(p) in a comment; /* std::ofstream */\n"
    "class Ini {\n"
    " public:\n"
    "  bool UpdateFile();\n"
    "};\n"
    "bool Save(const std::string& p, const std::string& b, std::vector<int>& v, QString& caption, Ini& ini) {\n"
    "  v.erase(std::remove(v.begin(), v.end(), 3), v.end());\n"
    "  caption.remove('&');\n"
    "  std::ifstream in(p);\n"
    "  std::FILE* f = std::fopen(p.c_str(), \"rb\");\n"
    "  const char* text = \"std::remove(x) fopen(p, \\\"w\\\") O_TRUNC\";\n"
    "  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);\n"
    "  buffer.open(QIODevice::ReadOnly);\n"
    "  painter.save();\n"
    "  QImage picture(4, 4, QImage::Format_RGB32);\n"
    "  picture.save(&buffer, \"PNG\");\n"
    "  QFile source(p);\n"
    "  source.open(QIODevice::ReadOnly);\n"
    "  rows.remove(3);\n"
    "  QProcess child;\n"
    "  child.setProgram(p);\n"
    "  const bool ok = sys::WriteFileAtomically(p, b);\n"
    "  if (!sys::WriteFileAtomically(p, b)) return false;\n"
    "  Show(sys::AppendRecords(p, b, 4));\n"
    "  return ok && ini.UpdateFile();\n"
    "}\n";

const char kSafeWriteLog[] =
    "void AppendLog(const std::string& path, const std::string& line) {\n"
    "  if (std::FILE* f = std::fopen(path.c_str(), \"ab\")) {\n"
    "    std::fwrite(line.data(), 1, line.size(), f);\n"
    "    std::fclose(f);\n"
    "  }\n"
    "}\n";

const char kSafeWriteAllow[] =
    "# file | rule | place | reason\n"
    "src/core/log.cpp | fopen | in AppendLog | a log that grows by a line, appended\n";

SafeWriteFiles SafeWriteCleanTree() {
  return {
      {"src/core/save.cpp", kSafeWriteLookAlikes},
      {"src/core/log.cpp", kSafeWriteLog},
      {"allow.txt", kSafeWriteAllow},
  };
}

using SafeWriteCheck = plantedtree::CheckResult;

SafeWriteCheck CheckSafeWriteTree(const SafeWriteFiles& files, const std::vector<std::string>& extra = {}) {
  return plantedtree::CheckWithAllowList("check_safe_writes", files, extra);
}

TEST(CheckSafeWrites, CleanTreePasses) {
  const SafeWriteCheck r = CheckSafeWriteTree(SafeWriteCleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
}

struct PlantedWrite {
  const char* what;
  const char* body;      // the second line of src/core/bad.cpp, inside a function
  const char* reported;  // its report: file:line: rule
};

TEST(CheckSafeWrites, EachPlantedWriteFailsWithItsPlaceAndRule) {
  const PlantedWrite cases[] = {
      {"a file stream", "  std::ofstream out(path);", "src/core/bad.cpp:2: ofstream"},
      {"fopen for writing", "  FILE* f = std::fopen(path.c_str(), \"w\");", "src/core/bad.cpp:2: fopen"},
      {"fopen for update", "  FILE* f = fopen(path, \"r+b\");", "src/core/bad.cpp:2: fopen"},
      {"fopen with a mode in a variable", "  FILE* f = fopen(path, mode);", "src/core/bad.cpp:2: fopen"},
      {"a Qt file opened to write", "  file.open(QIODevice::WriteOnly | QIODevice::Truncate);",
       "src/core/bad.cpp:2: qt-open"},
      {"Qt's own save file", "  QSaveFile file(name);", "src/core/bad.cpp:2: qt-open"},
      {"open(2) flags", "  const int fd = ::open(p, O_WRONLY | O_CREAT | O_TRUNC, 0644);",
       "src/core/bad.cpp:2: open-flags"},
      {"a TFile for writing", "  TFile f(p, GENERIC_WRITE, 0, CREATE_ALWAYS, 0);", "src/core/bad.cpp:2: tfile"},
      {"an appending TFile", "  TAppendFile log(p);", "src/core/bad.cpp:2: tfile"},
      {"std::remove of a path", "  std::remove(path.c_str());", "src/core/bad.cpp:2: remove"},
      {"::remove", "  ::remove(path);", "src/core/bad.cpp:2: remove"},
      {"filesystem remove", "  std::filesystem::remove(path, ec);", "src/core/bad.cpp:2: remove"},
      {"QFile::remove", "  QFile::remove(name);", "src/core/bad.cpp:2: remove"},
      {"unlink", "  if (unlink(p) != 0) return;", "src/core/bad.cpp:2: unlink"},
      {"rename", "  std::rename(temp.c_str(), path.c_str());", "src/core/bad.cpp:2: rename"},
      {"QFile::rename", "  QFile::rename(a, b);", "src/core/bad.cpp:2: rename"},
      {"truncate", "  ::ftruncate(fd, 0);", "src/core/bad.cpp:2: truncate"},
      {"a temporary file", "  const int fd = mkstemp(name);", "src/core/bad.cpp:2: temp-file"},
      {"a copy", "  std::filesystem::copy_file(a, b);", "src/core/bad.cpp:2: copy"},
      {"a library that writes", "  lxw_workbook* book = workbook_new(name);", "src/core/bad.cpp:2: library"},
      {"a QFile's own remove", "  QFile f(path); f.remove();", "src/core/bad.cpp:2: remove"},
      {"a QFile's own copy", "  QFile f(path); f.copy(other);", "src/core/bad.cpp:2: copy"},
      {"a QFile cut to nothing", "  QFile* f = Find(path); f->resize(0);", "src/core/bad.cpp:2: truncate"},
      {"a QFile made in place removed", "  QFile(path).remove();", "src/core/bad.cpp:2: remove"},
      {"a QFile opened with a mode in a variable", "  QFile f(path); f.open(mode);", "src/core/bad.cpp:2: qt-open"},
      {"a QFile made with make_unique", "  auto f = std::make_unique<QFile>(path); f->copy(other);",
       "src/core/bad.cpp:2: copy"},
      {"a folder removed through QDir", "  QDir d(path); d.rmdir(name);", "src/core/bad.cpp:2: unlink"},
      {"a picture saved into a file", "  QImage image(8, 8, QImage::Format_RGB32); image.save(path);",
       "src/core/bad.cpp:2: member"},
      {"a widget's picture saved", "  window->grab().save(path);", "src/core/bad.cpp:2: member"},
      {"a process writing a file", "  QProcess p; p.setStandardOutputFile(path);", "src/core/bad.cpp:2: member"},
      {"a safe write thrown away", "  sys::WriteFileAtomically(path, bytes);", "src/core/bad.cpp:2: unchecked"},
      {"cast to void", "  (void)sys::WriteFileAtomically(path, bytes);", "src/core/bad.cpp:2: unchecked"},
      {"after an if", "  if (changed) sys::WriteFileAtomically(\n      path, bytes);",
       "src/core/bad.cpp:2: unchecked"},
      {"an ini saved unchecked", "  ini.UpdateFile();", "src/core/bad.cpp:2: unchecked"},
      {"a user file saved unchecked", "  services::SaveUserFile(path, bytes);", "src/core/bad.cpp:2: unchecked"},
  };
  for (const PlantedWrite& c : cases) {
    SCOPED_TRACE(c.what);
    SafeWriteFiles files = SafeWriteCleanTree();
    files["src/core/bad.cpp"] = std::string("void Write(const std::string& path) {\n") + c.body + "\n}\n";
    const SafeWriteCheck r = CheckSafeWriteTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n1 safe-write violation:"), std::string::npos) << r.output;
  }
}

// An allowed place is one function of one file: the same call in another
// function, or another file, is reported.
TEST(CheckSafeWrites, AnEntryAllowsItsFunctionOnly) {
  SafeWriteFiles files = SafeWriteCleanTree();
  files["src/core/log.cpp"] = std::string(kSafeWriteLog) +
                              "void SaveReport(const std::string& path) {\n"
                              "  FILE* f = std::fopen(path.c_str(), \"wb\");\n"
                              "}\n";
  files["src/other/log.cpp"] = kSafeWriteLog;
  const SafeWriteCheck r = CheckSafeWriteTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/core/log.cpp:8: fopen: fopen writes with mode \"wb\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("src/other/log.cpp:2: fopen"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("src/core/log.cpp:2:"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n2 safe-write violations:"), std::string::npos) << r.output;
}

struct BadEntry {
  const char* what;
  const char* line;
  const char* reported;
};

TEST(CheckSafeWrites, AllowListEntriesNeedAReasonAndAPlaceThatIsThere) {
  const BadEntry cases[] = {
      {"no reason", "src/core/log.cpp | fopen | in AppendLog | \n", "allow.txt:3: the entry for src/core/log.cpp gives no reason"},
      {"a bare to-mend mark", "src/core/log.cpp | fopen | in AppendLog | to mend:\n", "gives no reason"},
      {"a file that is not there", "src/core/gone.cpp | fopen | in AppendLog | a log appended at its end\n",
       "allow.txt:3: src/core/gone.cpp is not there"},
      {"a place that matches nothing", "src/core/save.cpp | rename | in Save | an old rename, mended since\n",
       "allow.txt:3: the entry for src/core/save.cpp (rename, \"in Save\") matches nothing"},
      {"an unknown rule", "src/core/log.cpp | write | in AppendLog | a log appended at its end\n",
       "allow.txt:3: unknown rule write"},
      {"missing fields", "src/core/log.cpp | fopen\n", "allow.txt:3: an entry is: file | rule | text on the line | reason"},
  };
  for (const BadEntry& c : cases) {
    SCOPED_TRACE(c.what);
    SafeWriteFiles files = SafeWriteCleanTree();
    files["allow.txt"] += c.line;
    const SafeWriteCheck r = CheckSafeWriteTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
}

TEST(CheckSafeWrites, PlacesLeftToMendAreListed) {
  SafeWriteFiles files = SafeWriteCleanTree();
  files["src/core/list.cpp"] = "void SaveList() {\n  sys::WriteFileAtomically(\"list.csv\", Text());\n}\n";
  files["allow.txt"] += "src/core/list.cpp | unchecked | in SaveList | to mend: saved where no box can be shown\n";
  const SafeWriteCheck r = CheckSafeWriteTree(files, {"--list-to-mend"});
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "src/core/list.cpp | unchecked | in SaveList | to mend: saved where no box can be shown\n");
}

TEST(CheckSafeWrites, ProjectTreePasses) {
  const SafeWriteCheck r = plantedtree::CheckProjectTree("check_safe_writes", "safe_write_allow.txt");
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
}

}  // namespace
