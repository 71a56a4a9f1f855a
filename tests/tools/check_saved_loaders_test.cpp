// tools/check_saved_loaders on a small tree of its own: a reader planted
// outside the refusing readers, or a loader no row of the loader table
// reaches, fails the check with its place; the allow-list's rules; and the
// project's own tree with tools/saved_loader_allow.txt and its loader table.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/source_files.h"
#include "support/temp_dir.h"
#include "tools/planted_tree.h"

namespace {

using LoaderFiles = std::map<std::string, std::string>;

// A loader behind the door (it builds the check), a reader that hands its
// bytes to a parser of its file that is behind the door, a window that hands
// its check to the loader, and a saver that writes only.
const char kLoaderFile[] =
    "#include \"foundation/saved_file_check.h\"\n"
    "// sys::ReadWholeFile(path, bytes) in a comment\n"
    "bool ParseList(std::string_view bytes, List* list, std::string* error) {\n"
    "  foundation::SavedFileCheck check(\"\", bytes);\n"
    "  const auto n = check.LineInteger(1, bytes, 0, 255);\n"
    "  if (!check.ok()) { *error = check.error(); return false; }\n"
    "  list->n = *n;\n"
    "  return true;\n"
    "}\n"
    "bool LoadList(const std::string& path, List* list, std::string* error) {\n"
    "  std::string bytes;\n"
    "  if (!sys::ReadWholeFile(path, bytes)) return false;\n"
    "  return ParseList(bytes, list, error);\n"
    "}\n"
    "bool LoadSettings(const TFastIniFile& ini, foundation::SavedFileCheck* check) {\n"
    "  return check->IniInteger(\"S\", \"N\", ini.ReadString(\"S\", \"N\", \"\"), 0, 9).has_value();\n"
    "}\n";

const char kWindowFile[] =
    "void TForm::Restore(const std::string& path) {\n"
    "  TFastIniFile ini(path);\n"
    "  foundation::SavedFileCheck check(path, Bytes(path));\n"
    "  LoadSettings(ini, &check);\n"
    "  const char* hint = \"std::ifstream in(path)\";\n"
    "}\n";

const char kLoaderTable[] =
    "Loader List() { return {\"x\", \"list\", LoadList}; }\n"
    "Loader Settings() { return {\"x\", \"settings\", LoadSettings}; }\n";

const char kLoaderAllow[] =
    "# file | function | rule | reason\n"
    "src/x/copy.cpp | CopyBytes | outside | a backup copy: the bytes are copied, no number is read\n";

const char kCopyFile[] =
    "bool CopyBytes(const std::string& from, const std::string& to) {\n"
    "  std::string bytes;\n"
    "  return sys::ReadWholeFile(from, bytes) && sys::WriteFileAtomically(to, bytes);\n"
    "}\n";

// Readers of another file that hand what they read (the bytes, the ini
// object, the file's path) to a loader behind the door of a name only it
// bears.
const char kHandingFile[] =
    "bool LoadListAgain(const std::string& path, List* list, std::string* error) {\n"
    "  std::string bytes;\n"
    "  if (!sys::ReadWholeFile(path, bytes)) return false;\n"
    "  return ParseList(bytes, list, error);\n"
    "}\n"
    "bool ReloadList(const std::string& path, List* list, std::string* error) {\n"
    "  TFastIniFile ini(path);\n"
    "  return LoadList(path, list, error);\n"
    "}\n";

LoaderFiles LoaderCleanTree() {
  return {{"src/x/list_file.cpp", kLoaderFile},
          {"src/y/handing.cpp", kHandingFile},
          {"src/x/ui/form.cpp", kWindowFile},
          {"src/x/copy.cpp", kCopyFile},
          {"table.cpp", kLoaderTable},
          {"allow.txt", kLoaderAllow}};
}

plantedtree::CheckResult CheckLoaderTree(const LoaderFiles& files) {
  testsupport::TempDir dir;
  plantedtree::WriteTree(dir, files);
  return plantedtree::RunTool("check_saved_loaders", {"--src", dir.File("src"), "--allow", dir.File("allow.txt"),
                                                       "--loaders", dir.File("table.cpp")});
}

TEST(CheckSavedLoaders, CleanTreePasses) {
  const plantedtree::CheckResult r = CheckLoaderTree(LoaderCleanTree());
  EXPECT_TRUE(r.passed) << r.output;
  EXPECT_EQ(r.output, "");
}

struct PlantedLoaderReader {
  const char* what;
  const char* text;      // a file of its own: src/x/bad.cpp
  const char* reported;  // its report
};

TEST(CheckSavedLoaders, EachPlantedReaderOutsideTheDoorFailsWithItsPlace) {
  const PlantedLoaderReader cases[] = {
      {"the whole file's bytes read into leading digits",
       "int LoadPort(const std::string& path) {\n  std::string bytes;\n  sys::ReadWholeFile(path, bytes);\n"
       "  return std::atoi(bytes.c_str());\n}\n",
       "src/x/bad.cpp:3: outside: LoadPort: ReadWholeFile"},
      {"an ini file opened by a window",
       "void TForm::LoadCom() {\n  TFastIniFile ini(path_);\n  com_ = ini.ReadInteger(\"S\", \"Com\", 1);\n}\n",
       "src/x/bad.cpp:2: outside: TForm::LoadCom: ini file"},
      {"an ini file made on the heap",
       "void Load() {\n  auto ini = std::make_unique<TMYIniFile>(path);\n  n = ini->ReadInteger(\"S\", \"N\", 0);\n}\n",
       "src/x/bad.cpp:2: outside: Load: ini file"},
      {"a stream of the file",
       "void LbnsTest::LoadKeyFile(const std::string& path) {\n  std::ifstream in(path);\n  in >> key_;\n}\n",
       "src/x/bad.cpp:2: outside: LbnsTest::LoadKeyFile: ifstream"},
      {"fopen for reading",
       "void LoadFound() {\n  FILE* f = fopen(path, \"rb\");\n  fscanf(f, \"%d\", &n);\n}\n",
       "src/x/bad.cpp:2: outside: LoadFound: fopen"},
      {"a Qt file opened for reading",
       "void LoadTrip() {\n  QFile f(path);\n  f.open(QIODevice::ReadOnly);\n}\n",
       "src/x/bad.cpp:3: outside: LoadTrip: ReadOnly"},
      {"QSettings", "void LoadQ() {\n  QSettings s(path, QSettings::IniFormat);\n}\n",
       "src/x/bad.cpp:2: outside: LoadQ: ini file"},
      {"a reader whose helper of another file only shares a common name",
       "bool ParseList(int);\nbool LoadOther(const std::string& path) {\n  std::string bytes;\n"
       "  sys::ReadWholeFile(path, bytes);\n  return ParseList(7);\n}\nbool ParseList(int n) { return n > 0; }\n",
       "src/x/bad.cpp:4: outside: LoadOther: ReadWholeFile"},
      // A reader that calls a loader behind the door (of a name only it
      // bears) for something else: its own read stays outside the door.
      {"a reader that calls a loader of a unique name without handing it what it read",
       "int LoadPortAndList(const std::string& path, List* list, std::string* error) {\n  std::string bytes;\n"
       "  sys::ReadWholeFile(path, bytes);\n  LoadList(other_path, list, error);\n"
       "  return std::atoi(bytes.c_str());\n}\n",
       "src/x/bad.cpp:3: outside: LoadPortAndList: ReadWholeFile"},
      {"an ini file opened by a window that calls a loader of a unique name for another file",
       "void TForm::LoadCom() {\n  TFastIniFile ini(path_);\n  LoadList(list_path_, &list_, &error_);\n"
       "  com_ = ini.ReadInteger(\"S\", \"Com\", 1);\n}\n",
       "src/x/bad.cpp:2: outside: TForm::LoadCom: ini file"},
  };
  for (const PlantedLoaderReader& c : cases) {
    SCOPED_TRACE(c.what);
    LoaderFiles files = LoaderCleanTree();
    files["src/x/bad.cpp"] = c.text;
    const plantedtree::CheckResult r = CheckLoaderTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
}

TEST(CheckSavedLoaders, ALoaderNoTableRowReachesFails) {
  LoaderFiles files = LoaderCleanTree();
  files["src/x/other.cpp"] =
      "bool LoadKeys(const std::string& path, Keys* keys, std::string* error) {\n"
      "  std::string bytes;\n"
      "  if (!foundation::ReadSavedFile(path, bytes, error)) return false;\n"
      "  foundation::SavedFileCheck check(path, bytes);\n"
      "  return check.ok();\n"
      "}\n";
  plantedtree::CheckResult r = CheckLoaderTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/x/other.cpp:4: unreached: LoadKeys: a loader no row of the loader table reaches"),
            std::string::npos)
      << r.output;
  // A row that names it reaches it.
  files["table.cpp"] += "Loader Keys() { return {\"x\", \"keys\", LoadKeys}; }\n";
  r = CheckLoaderTree(files);
  EXPECT_TRUE(r.passed) << r.output;
  // A row taken out of the table leaves its loader unreached.
  files["table.cpp"] = "Loader Settings() { return {\"x\", \"settings\", LoadSettings}; }\n";
  r = CheckLoaderTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/x/list_file.cpp:4: unreached: ParseList"), std::string::npos) << r.output;
}

TEST(CheckSavedLoaders, AllowListEntriesNeedAReasonAPlaceAndAUse) {
  const struct {
    const char* entry;
    const char* reported;
  } cases[] = {
      {"src/x/copy.cpp | CopyBytes | outside | ok", "gives no reason"},
      {"src/x/gone.cpp | CopyBytes | outside | a backup copy of the bytes", "src/x/gone.cpp is not there"},
      {"src/x/copy.cpp | CopyBytes | elsewhere | a backup copy of the bytes", "the rule is outside or unreached"},
      {"src/x/list_file.cpp | LoadList | outside | behind the door already, so this matches nothing",
       "matches nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    LoaderFiles files = LoaderCleanTree();
    files["allow.txt"] = std::string(kLoaderAllow) + c.entry + "\n";
    const plantedtree::CheckResult r = CheckLoaderTree(files);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.output.find(c.reported), std::string::npos) << r.output;
  }
  // The copy without its entry fails.
  LoaderFiles files = LoaderCleanTree();
  files["allow.txt"] = "# none\n";
  const plantedtree::CheckResult r = CheckLoaderTree(files);
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.output.find("src/x/copy.cpp:3: outside: CopyBytes: ReadWholeFile"), std::string::npos) << r.output;
}

TEST(CheckSavedLoaders, ProjectTreePasses) {
  const plantedtree::CheckResult r = plantedtree::RunTool(
      "check_saved_loaders", {"--src", testsupport::SourceFile("src"), "--allow",
                              testsupport::SourceFile("tools/saved_loader_allow.txt"), "--loaders",
                              testsupport::SourceFile("tests/loaders/saved_file_loaders_test.cpp")});
  EXPECT_TRUE(r.passed) << r.output;
}

}  // namespace
