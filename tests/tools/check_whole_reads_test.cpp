// tools/check_whole_reads on a small tree of its own: a file read past the
// bounded door, or a door read without a named bound, fails the check with
// its place; the allow-list's rules; and the project's own tree with
// tools/whole_read_allow.txt.

#include <gtest/gtest.h>

#include <string>

#include "tools/planted_tree.h"

namespace {

// Reads through the door with named bounds, a declaration of the door, a
// writer, string and comment mentions, and one allowed part read.
const char kWholeReadFile[] =
    "#include <fstream>\n"
    "bool ReadWholeFile(const std::string& path, size_t limit, std::string& bytes, int* error);\n"
    "// std::ifstream in(path); fopen(path, \"rb\"); file.readAll();\n"
    "bool LoadList(const std::string& path, std::string* error) {\n"
    "  std::string bytes;\n"
    "  if (!sys::ReadWholeFile(path, sys::kSettingsFileLimit, bytes)) return false;\n"
    "  if (!foundation::ReadSavedFile(path, kMaxListBytes * 4, bytes, error)) return false;\n"
    "  const char* hint = \"std::ifstream in(path); in.rdbuf()\";\n"
    "  FILE* log = std::fopen(path.c_str(), \"ab\");\n"
    "  return true;\n"
    "}\n"
    "QImage Drawn(const QByteArray& bytes, int w, int h) {\n"
    "  QImage blank(w, h, QImage::Format_RGB32);\n"
    "  QPixmap mark(\":/icons/mark.png\");\n"
    "  QIcon icon(mark);\n"
    "  QTranslator translator;\n"
    "  translator.load(QStringLiteral(\"qtbase_ru\"));\n"
    "  QImage image;\n"
    "  image.loadFromData(bytes);\n"
    "  return image;\n"
    "}\n"
    "bool ReadTail(const std::string& path) {\n"
    "  FILE* f = std::fopen(path.c_str(), \"rb\");\n"
    "  return f != nullptr;\n"
    "}\n";

// An entry here names the function and the rule besides the file, so permitting fopen in ReadTail
// permits neither another function of list.cpp nor another kind of read in ReadTail.
const char kWholeReadAllow[] =
    "# file | function | rule | reason\n"
    "src/x/list.cpp | ReadTail | fopen | reads at most the last 4 KB of the file\n";

// The source and its list belong together: ReadTail opens a file with "rb" and passes only with
// the entry beside it.
plantedtree::Files WholeReadCleanTree() {
  return {{"src/x/list.cpp", kWholeReadFile}, {"allow.txt", kWholeReadAllow}};
}

// Shows where the rules stop. Opening with "ab" is a write, a picture named ":/icons/mark.png" is
// a Qt resource, loadFromData takes bytes already in memory, and QTranslator::load is not a
// picture load. A bound may be a named constant or an expression on one, such as kMaxListBytes *
// 4. The declaration of ReadWholeFile has a parameter called limit, which must not be taken for a
// bound in a variable.
TEST(CheckWholeReads, CleanTreePasses) {
  const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_whole_reads", WholeReadCleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  // The permitted fopen must not be mentioned either, so the output is compared with the empty
  // string and not only the result.
  EXPECT_EQ(r.output, "");
}

// A report reads path:line: rule: function: detail, with "-" for the function at file scope, as
// for g_in. The limit cases call the right functions and still fail, because 1 << 20,
// numeric_limits max, a parameter n and max_size() are not named constants. For pictures the type
// of the object decides: background.load and p->plan_.load are reported because the names were
// declared as QPixmap and QImage, the second as a struct member reached through a pointer.
TEST(CheckWholeReads, EachPlantedReadPastTheDoorFailsWithItsPlace) {
  const struct {
    const char* what;
    const char* text;      // src/x/bad.cpp
    const char* reported;  // its report
  } cases[] = {
      {"a stream poured out whole",
       "bool ReadText(const std::string& path, std::string* text) {\n  std::ifstream in(path);\n"
       "  std::ostringstream s;\n  s << in.rdbuf();\n  return true;\n}\n",
       "src/x/bad.cpp:2: stream: ReadText: a stream of a file"},
      {"rdbuf()", "void Copy(std::istream& in, std::ostream& out) {\n  out << in.rdbuf();\n}\n",
       "src/x/bad.cpp:2: slurp: Copy: rdbuf()"},
      {"istreambuf_iterator",
       "std::string All(std::istream& in) {\n  return {std::istreambuf_iterator<char>(in), {}};\n}\n",
       "src/x/bad.cpp:2: slurp: All: istreambuf_iterator"},
      {"fopen for reading", "void Load() {\n  FILE* f = fopen(path, \"rb\");\n}\n",
       "src/x/bad.cpp:2: fopen: Load: mode \"rb\""},
      {"fopen for update", "void Load() {\n  FILE* f = std::fopen(path, \"r+b\");\n}\n",
       "src/x/bad.cpp:2: fopen: Load: mode \"r+b\""},
      {"fopen with a mode in a variable", "void Load(const char* mode) {\n  FILE* f = ::fopen(path, mode);\n}\n",
       "src/x/bad.cpp:2: fopen: Load: a mode not written out"},
      {"open(2) for reading", "int Open() {\n  return ::open(path, O_RDONLY | O_CLOEXEC);\n}\n",
       "src/x/bad.cpp:2: open: Open: open(2) for reading"},
      {"a Qt file read whole",
       "QByteArray Load() {\n  QFile f(path);\n  f.open(QIODevice::ReadOnly);\n  return f.readAll();\n}\n",
       "src/x/bad.cpp:4: qt-read: Load: readAll()"},
      {"a Qt file opened for reading", "void Load() {\n  QFile f(path);\n  f.open(QFile::ReadOnly);\n}\n",
       "src/x/bad.cpp:3: qt-read: Load: a Qt file opened for reading"},
      {"a mapped file", "void* Map(int fd, size_t n) {\n  return ::mmap(nullptr, n, 1, 1, fd, 0);\n}\n",
       "src/x/bad.cpp:2: mmap: Map: mmap"},
      {"a bound written out", "void Load() {\n  sys::ReadWholeFile(path, 1 << 20, bytes);\n}\n",
       "src/x/bad.cpp:2: limit: Load: ReadWholeFile bound 1 << 20"},
      {"the largest size there is",
       "void Load() {\n  sys::ReadWholeFile(path, std::numeric_limits<size_t>::max(), bytes);\n}\n",
       "src/x/bad.cpp:2: limit: Load: ReadWholeFile bound std::numeric_limits<size_t>::max()"},
      {"a bound in a variable", "void Load(size_t n) {\n  foundation::ReadSavedFile(path, n, bytes, nullptr);\n}\n",
       "src/x/bad.cpp:2: limit: Load: ReadSavedFile bound n"},
      {"max_size()", "void Load() {\n  sys::ReadWholeFile(path, bytes.max_size(), bytes);\n}\n",
       "src/x/bad.cpp:2: limit: Load: ReadWholeFile bound bytes.max_size()"},
      {"a stream at file scope", "std::ifstream g_in(\"x.txt\");\n", "src/x/bad.cpp:1: stream: -: a stream of a file"},
      {"a picture read by the image reader",
       "QImage Plan(const QString& name) {\n  QImageReader reader(name);\n  return reader.read();\n}\n",
       "src/x/bad.cpp:2: picture: Plan: QImageReader"},
      {"a picture made from a file name",
       "void Show(QLabel* l, const std::string& path) {\n  l->setPixmap(QPixmap(QString::fromStdString(path)));\n}\n",
       "src/x/bad.cpp:2: picture: Show: a picture made from the file QString::fromStdString(path)"},
      {"an image made from a literal name",
       "QImage Logo() {\n  return QImage(\"BMP/logo.bmp\", \"BMP\");\n}\n",
       "src/x/bad.cpp:2: picture: Logo: a picture made from the file \"BMP/logo.bmp\""},
      {"an icon made from a path", "QIcon Mark(const QString& iconPath) {\n  return QIcon(iconPath);\n}\n",
       "src/x/bad.cpp:2: picture: Mark: a picture made from the file iconPath"},
      {"a picture object loading its file",
       "void Open(const QString& name) {\n  QPixmap background;\n  background.load(name);\n}\n",
       "src/x/bad.cpp:3: picture: Open: background.load(): a picture read from its file"},
      {"a picture member loading its file through a pointer",
       "struct Plan {\n  QImage plan_;\n  void Open(Plan* p, const QString& n) {\n    p->plan_.load(n);\n  }\n};\n",
       "src/x/bad.cpp:4: picture: Open: plan_.load(): a picture read from its file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plantedtree::Files files = WholeReadCleanTree();
    // The path differs from the one in the allow list, so no entry can cover the planted read.
    files["src/x/bad.cpp"] = c.text;
    const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_whole_reads", files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
}

// Besides the reason and the file, the rule name is checked: "writes" is refused as unknown and
// not merely as unused. The last entry names a real function and a real rule, but the only
// ifstream in LoadList is inside a string literal, so there is nothing for it to permit.
TEST(CheckWholeReads, AllowListEntriesNeedAReasonAPlaceAndAUse) {
  const struct {
    const char* entry;
    const char* reported;
  } cases[] = {
      {"src/x/list.cpp | ReadTail | fopen | ok", "gives no reason"},
      {"src/x/gone.cpp | ReadTail | fopen | reads at most the last 4 KB", "src/x/gone.cpp is not there"},
      {"src/x/list.cpp | ReadTail | writes | reads at most the last 4 KB", "the rule is one of"},
      {"src/x/list.cpp | LoadList | stream | a reader that is behind the door already", "matches nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    plantedtree::Files files = WholeReadCleanTree();
    // The entry for ReadTail is kept, so the tail read is not what fails. The added line ends in a
    // newline like the ones before it.
    files["allow.txt"] = std::string(kWholeReadAllow) + c.entry + "\n";
    const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_whole_reads", files);
    EXPECT_FALSE(r.passed);
    // The expected message differs from case to case, which proves that the entry was refused for
    // its own fault and not for another.
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
  // The tail read without its entry fails: nothing is allowed by default.
  plantedtree::Files files = WholeReadCleanTree();
  files["allow.txt"] = "# none\n";
  const plantedtree::CheckResult r = plantedtree::CheckWithAllowList("check_whole_reads", files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/x/list.cpp:23: fopen: ReadTail: mode \"rb\""), std::string::npos) << r.output;
}

// Runs on the real sources with the list kept in tools/. A new direct read in the project fails
// here until it goes through the bounded functions or gets an entry, and so does an entry whose
// read has been removed.
TEST(CheckWholeReads, ProjectTreePasses) {
  const plantedtree::CheckResult r = plantedtree::CheckProjectTree("check_whole_reads", "whole_read_allow.txt");
  EXPECT_TRUE(r.passed) << r.output;
}

}  // namespace
