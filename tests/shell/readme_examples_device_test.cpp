// The README's examples followed literally on a fresh data folder, with the
// core routines the main window calls (start-up settings, connect, table
// read):
//   - the controller simulator: the command line and the "ormix.ini" lines
//     are taken from README.md itself, the simulator program from the build
//     tree;
//   - the demo data folder that "tools/ormix run" starts the program in.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include "foundation/program_globals.h"
#include "link/controller_connection.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/serial_device.h"
#include "services/current_connection.h"
#include "services/file_backup.h"
#include "shell/equipment_table_read.h"
#include "shell/settings.h"
#include "shell/site_connection.h"
#include "shell/startup.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/site_list.h"
#include "support/run_program.h"
#include "support/source_files.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of README.md's section with this heading, up to the next one.
std::vector<std::string> ReadmeSection(const std::string& heading) {
  const std::vector<std::string> all = Lines(ReadFileBytes(testsupport::SourceFile("README.md")));
  std::vector<std::string> section;
  bool inside = false;
  for (const std::string& line : all) {
    if (line.rfind("## ", 0) == 0) {
      if (inside) break;
      inside = line == "## " + heading;
      continue;
    }
    if (inside) section.push_back(line);
  }
  return section;
}

// The indented example block that starts with `first` (without the indent).
std::vector<std::string> ExampleBlock(const std::vector<std::string>& section, const std::string& first) {
  std::vector<std::string> block;
  for (const std::string& line : section) {
    const bool indented = line.rfind("    ", 0) == 0;
    if (block.empty()) {
      if (indented && line.substr(4) == first) block.push_back(first);
    } else if (indented) {
      block.push_back(line.substr(4));
    } else {
      break;
    }
  }
  return block;
}

// The example line of the section that starts with `prefix`.
std::string ExampleLine(const std::vector<std::string>& section, const std::string& prefix) {
  for (const std::string& line : section)
    if (line.rfind("    " + prefix, 0) == 0) return line.substr(4);
  return std::string();
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

int RowsInFile(const std::string& path) {
  TZVDList table(256);
  TChannelList channels(300);
  return ReadObjectCfg(path, &table, &channels) ? table.count() : -1;
}

// The program-wide folders, file names, port map and site list of a test.
class ProgramState {
 public:
  ProgramState()
      : program_(ProgramFolder),
        data_(DataFolder),
        log_(ProgramLogFileName),
        operator_log_(OperatorLogFileName),
        position_(PositionFileName),
        last_dev_(LastDevFileName),
        map_(sys::GetComPortMap()) {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) cwd_ = cwd;
  }
  ~ProgramState() {
    shell::DeleteCurrentConnection();
    TempDir empty;
    TMYIniFile none(empty.File("none.ini"), true);
    site::LoadSiteList(none);
    sys::SetComPortMap(map_);
    ProgramFolder = program_;
    DataFolder = data_;
    ProgramLogFileName = log_;
    OperatorLogFileName = operator_log_;
    PositionFileName = position_;
    LastDevFileName = last_dev_;
    if (!cwd_.empty()) EXPECT_EQ(::chdir(cwd_.c_str()), 0);
  }
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

 private:
  std::string program_, data_, log_, operator_log_, position_, last_dev_, cwd_;
  std::map<int, std::string> map_;
};

// A program started for the test, stopped at the end.
class Spawned {
 public:
  explicit Spawned(pid_t pid) : pid_(pid) {}
  ~Spawned() { testsupport::StopProgram(pid_); }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

 private:
  pid_t pid_;
};

TEST(ReadmeExamples, ControllerSimulatorOnAPseudoTerminal) {
  const std::vector<std::string> section = ReadmeSection("A controller simulator on a pseudo-terminal");
  ASSERT_FALSE(section.empty());

  // 1. The simulator, started as the README shows, from this build tree.
  const std::string command = ExampleLine(section, "build-test/tests/sim/controller_sim ");
  ASSERT_FALSE(command.empty());
  std::vector<std::string> argv = Words(command);
  const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
  ASSERT_NE(binary_dir, nullptr);
  argv[0] = std::string(binary_dir) + "/" + argv[0].substr(std::string("build-test/").size());
  ASSERT_TRUE(sys::FileExists(argv[0])) << argv[0];
  int rows = 0;
  for (size_t i = 1; i + 1 < argv.size(); ++i)
    if (argv[i] == "--rows") rows = std::atoi(argv[i + 1].c_str());
  ASSERT_GT(rows, 0);
  TempDir work;
  const pid_t pid = testsupport::SpawnProgram(argv, work.File("sim.out"));
  ASSERT_GT(pid, 0);
  Spawned simulator(pid);
  std::string pty_path;
  QElapsedTimer waited;
  waited.start();
  while (pty_path.empty() && waited.elapsed() < 10000) {
    for (const std::string& line : Lines(ReadFileBytes(work.File("sim.out"))))
      if (line.rfind("/dev/pts/", 0) == 0) pty_path = line;
    if (pty_path.empty()) QThread::msleep(20);
  }
  ASSERT_FALSE(pty_path.empty()) << ReadFileBytes(work.File("sim.out"));

  // 2. A fresh data folder: the program's folder has no marker, so it is
  // the XDG data folder.
  ProgramState state;
  TempDir program_folder, xdg;
  testsupport::ScopedEnv data_home("XDG_DATA_HOME", xdg.path());
  shell::InitProgramFolders(program_folder.path());
  ASSERT_EQ(DataFolder, xdg.path() + "ormix/");

  // 3. "ormix.ini" as the README shows it, with the path the simulator
  // printed (the README's example output stands for it), in code page 1251.
  const std::string example_path = ExampleLine(section, "/dev/pts/");
  ASSERT_FALSE(example_path.empty());
  const std::vector<std::string> ini_lines = ExampleBlock(section, "[PORTS]");
  ASSERT_GE(ini_lines.size(), 3u);
  std::string ini;
  std::string site_name;
  std::string cfg_path;
  for (std::string line : ini_lines) {
    const size_t at = line.find(example_path);
    if (at != std::string::npos) line.replace(at, example_path.size(), pty_path);
    if (line.rfind("NAME=", 0) == 0) site_name = line.substr(5);
    if (line.rfind("CfgPath=", 0) == 0) cfg_path = line.substr(8);
    ini += line + "\r\n";
  }
  ASSERT_FALSE(cfg_path.empty());
  WriteFileBytes(DataFolder + "ormix.ini", cp::Utf8ToCp1251(ini));

  // 4. The start-up reads the settings and the site list; connect to the
  // site and read the table. No box may appear on the way.
  shell::ReadProgramSettings();
  ASSERT_EQ(SiteCount, 1) << ini;
  EXPECT_EQ(SiteRecords[0].Name, site_name);
  const SConnectResult connected = shell::ConnectToSite(0);
  ASSERT_TRUE(connected.ok) << connected.status;
  const STableReadResult read = shell::ReadEquipmentTableOfSite(*CurrentConnection, 0);
  EXPECT_TRUE(read.ok) << read.status;
  EXPECT_EQ(read.status, "ОК (" + std::to_string(rows) + " устройств)");

  // 5. The site's folder in the data folder holds the table.
  EXPECT_EQ(read.config_path, DataFolder + cfg_path + "/object.cfg");
  EXPECT_EQ(RowsInFile(DataFolder + cfg_path + "/object.cfg"), rows);
}

// "tools/ormix run": a copy of demo/ with its marker is the data folder, and
// the program starts in it.
TEST(ReadmeExamples, DemoDataFolder) {
  const std::vector<std::string> section = ReadmeSection("Two commands (fresh Debian 12)");
  std::string text;
  for (const std::string& line : section) text += line + " ";
  // The site the README names, and the file it says the read rewrites.
  const std::string named = "\"Демонстрационный объект\"";
  ASSERT_NE(text.find(named), std::string::npos);
  ASSERT_NE(text.find("`build/demo/site1/object.cfg`"), std::string::npos);

  ProgramState state;
  TempDir build_demo;
  std::filesystem::copy(testsupport::SourceFile("demo"), build_demo.path(),
                        std::filesystem::copy_options::recursive);
  shell::InitProgramFolders(build_demo.path());
  ASSERT_EQ(DataFolder, build_demo.path());
  ASSERT_EQ(::chdir(build_demo.path().c_str()), 0);

  shell::ReadProgramSettings();
  ASSERT_EQ(SiteCount, 1);
  EXPECT_EQ("\"" + SiteRecords[0].Name + "\"", named);
  EXPECT_EQ(SiteRecords[0].ConnectionKind, 7);
  const SConnectResult connected = shell::ConnectToSite(0);
  ASSERT_TRUE(connected.ok) << connected.status;
  const STableReadResult read = shell::ReadEquipmentTableOfSite(*CurrentConnection, 0);
  EXPECT_TRUE(read.ok) << read.status;
  EXPECT_EQ(read.status, "ОК (20 устройств)");
  const std::string cfg = build_demo.File("site1/object.cfg");
  EXPECT_EQ(ReadFileBytes(cfg), ReadFileBytes(testsupport::SourceFile("tests/site/data/object.cfg")));
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(cfg, 1)),
            ReadFileBytes(testsupport::SourceFile("demo/site1/object.cfg")));
}

}  // namespace
