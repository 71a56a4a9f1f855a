// The README's examples followed literally on a fresh data folder, with the
// core routines the main window calls (start-up settings, connect, table
// read), and the simulator's site once more added in the main window:
//   - the controller simulator: the command line and the "ormix.ini" lines
//     are taken from README.md itself, the simulator program from the build
//     tree;
//   - the demo data folder that "tools/ormix run" starts the program in.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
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
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "shell/ui/obj_cfg_form.h"
#include "shell/ui/progress_form.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/site_list.h"
#include "support/qt_app.h"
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

// The simulator started as the README shows, from this build tree: its
// process and the pseudo-terminal it printed, and the rows it serves.
struct ReadmeSimulator {
  pid_t pid = -1;
  std::string pty_path;
  int rows = 0;
};

ReadmeSimulator StartReadmeSimulator(const std::vector<std::string>& section, const TempDir& work) {
  ReadmeSimulator sim;
  const std::string command = ExampleLine(section, "build-test/tests/sim/controller_sim ");
  EXPECT_FALSE(command.empty());
  if (command.empty()) return sim;
  std::vector<std::string> argv = Words(command);
  const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
  EXPECT_NE(binary_dir, nullptr);
  if (binary_dir == nullptr) return sim;
  argv[0] = std::string(binary_dir) + "/" + argv[0].substr(std::string("build-test/").size());
  EXPECT_TRUE(sys::FileExists(argv[0])) << argv[0];
  for (size_t i = 1; i + 1 < argv.size(); ++i)
    if (argv[i] == "--rows") sim.rows = std::atoi(argv[i + 1].c_str());
  EXPECT_GT(sim.rows, 0);
  sim.pid = testsupport::SpawnProgram(argv, work.File("sim.out"));
  if (sim.pid <= 0) return sim;
  QElapsedTimer waited;
  waited.start();
  while (sim.pty_path.empty() && waited.elapsed() < 10000) {
    for (const std::string& line : Lines(ReadFileBytes(work.File("sim.out"))))
      if (line.rfind("/dev/pts/", 0) == 0) sim.pty_path = line;
    if (sim.pty_path.empty()) QThread::msleep(20);
  }
  return sim;
}

TEST(ReadmeExamples, ControllerSimulatorOnAPseudoTerminal) {
  const std::vector<std::string> section = ReadmeSection("A controller simulator on a pseudo-terminal");
  ASSERT_FALSE(section.empty());

  // 1. The simulator, started as the README shows, from this build tree.
  TempDir work;
  const ReadmeSimulator sim = StartReadmeSimulator(section, work);
  ASSERT_GT(sim.pid, 0);
  Spawned simulator(sim.pid);
  const std::string& pty_path = sim.pty_path;
  const int rows = sim.rows;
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

// The same example with the site added in the program: only the "[PORTS]"
// lines are written; the menu entry, the type and the port are the ones the
// README names.
TEST(ReadmeExamples, SimulatorSiteAddedInTheProgram) {
  testsupport::EnsureApp();
  const std::vector<std::string> section = ReadmeSection("A controller simulator on a pseudo-terminal");
  std::string text;
  for (const std::string& line : section) text += line + " ";
  for (const char* named : {"\"Конфигурация\" → \"Добавить", "объект...\"", "\"ФНВ-RS/ТП\"", "`COM7`",
                            "\"Последовательный порт\""}) {
    ASSERT_NE(text.find(named), std::string::npos) << named;
  }
  TempDir work;
  const ReadmeSimulator sim = StartReadmeSimulator(section, work);
  ASSERT_GT(sim.pid, 0);
  Spawned simulator(sim.pid);
  ASSERT_FALSE(sim.pty_path.empty()) << ReadFileBytes(work.File("sim.out"));

  ProgramState state;
  TempDir program_folder, xdg;
  testsupport::ScopedEnv data_home("XDG_DATA_HOME", xdg.path());
  // The README's captions are those of a Russian system.
  testsupport::ScopedEnv locale("LC_ALL", std::string("ru_RU.UTF-8"));
  const std::string example_path = ExampleLine(section, "/dev/pts/");
  const std::vector<std::string> ini_lines = ExampleBlock(section, "[PORTS]");
  ASSERT_GE(ini_lines.size(), 4u);
  std::string name;
  for (const std::string& line : ini_lines)
    if (line.rfind("NAME=", 0) == 0) name = line.substr(5);
  std::string ports = ini_lines[0] + "\r\n" + ini_lines[1] + "\r\n";
  ports.replace(ports.find(example_path), example_path.size(), sim.pty_path);
  sys::MakeFolders(xdg.path() + "ormix/");
  WriteFileBytes(xdg.path() + "ormix/ormix.ini", cp::Utf8ToCp1251(ports));

  TMainForm form(program_folder.path());
  TProgressForm progress(&form);
  form.Startup();
  ASSERT_EQ(DataFolder, xdg.path() + "ormix/");
  ASSERT_EQ(SiteCount, 0);
  QAction* add = nullptr;
  for (QAction* top : form.menuBar()->actions())
    if (top->text().remove('&') == "Конфигурация" && top->menu())
      for (QAction* action : top->menu()->actions())
        if (action->text() == "Добавить объект...") add = action;
  ASSERT_NE(add, nullptr);
  shell::SetModalRunner([&name](QDialog& dialog) {
    auto& site = dynamic_cast<TObjCfgForm&>(dialog);
    site.NameEdit->setText(QString::fromStdString(name));
    emit site.NameEdit->textEdited(site.NameEdit->text());
    EXPECT_EQ(site.FnvCB->currentText(), "ФНВ-RS/ТП");
    site.SerialPortCB->setCurrentText("COM7");
    site.OKButtonClick();
    return site.result();
  });
  add->trigger();
  shell::SetModalRunner(ModalRunner());
  ASSERT_EQ(SiteCount, 1);
  EXPECT_EQ(SiteRecords[0].Folder, DataFolder + name + "/");
  form.aConnectExecute();
  ASSERT_NE(CurrentConnection, nullptr) << form.StatusText().toStdString();
  form.aReadTableExecute();
  EXPECT_EQ(form.StatusText().toStdString(), "ОК (" + std::to_string(sim.rows) + " устройств)");
  EXPECT_EQ(RowsInFile(DataFolder + name + "/object.cfg"), sim.rows);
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
