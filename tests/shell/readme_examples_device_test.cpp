// The README's examples followed literally on a fresh data folder, with the
// core routines the main window calls (start-up settings, connect, table
// read), and the simulator's site once more added in the main window:
//   - the controller simulator: the command line and the "ormix.ini" lines
//     are taken from README.md itself; "tools/ormix sim NAME" stands for the
//     simulator program NAME of this build tree (the script's own test, in
//     tests/tools/, shows that it builds and starts that program);
//   - the demo data folder that "tools/ormix run" starts the program in;
//   - every simulator program named is one "tools/ormix sim" knows;
//   - the remote serial port's simulators and converters, the line-bus
//     simulator's blocks with their test windows, the ЛБН-64 and ЛБН-С
//     simulators' blocks with theirs, the meter simulator's
//     address and password, and the network search's simulator, each
//     started as its line shows.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "electricity/merc230_texts.h"
#include "foundation/https/ftp_transfer.h"
#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"
#include "devkit/ui/family_kit.h"
#include "lines/block_dispatch.h"
#include "lines/ui/block_windows.h"
#include "lines/ui/egz5_test_form.h"
#include "lines/ui/egz_test_form.h"
#include "lines/ui/aozr_test_form.h"
#include "lines/ui/lbn8_test_form.h"
#include "lines/ui/lbn_test_form.h"
#include "lines/ui/uo_test_form.h"
#include "lines/ui/zsf_test_form.h"
#include "link/controller_connection.h"
#include "multiline/ui/lbn64_test_form.h"
#include "multiline/ui/lbns_test_form.h"
#include "multiline/ui/register_multiline.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/serial_device.h"
#include "recorder/device_ini.h"
#include "recorder/device_txt.h"
#include "services/current_connection.h"
#include "services/file_backup.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "shell/ui/obj_cfg_form.h"
#include "shell/ui/progress_form.h"
#include "sim/mercury230_meter_sim.h"
#include "sim/sim_fault.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/controller_identity.h"
#include "site/found_device_list.h"
#include "site/site_list.h"
#include "siteio/equipment_table_read.h"
#include "siteio/site_connection.h"
#include "support/data_folder.h"
#include "support/net_namespaces.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/source_files.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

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
      : map_(sys::GetComPortMap()) {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) cwd_ = cwd;
  }
  ~ProgramState() {
    siteio::DeleteCurrentConnection();
    TempDir empty;
    TMYIniFile none(empty.File("none.ini"), true);
    site::LoadSiteList(none);
    sys::SetComPortMap(map_);
    if (!cwd_.empty()) EXPECT_EQ(::chdir(cwd_.c_str()), 0);
  }
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

 private:
  testsupport::ScopedDataFolder folders_;
  std::string cwd_;
  std::map<int, std::string> map_;
};

// The simulator started as the README shows, from this build tree: its
// process and the pseudo-terminal it printed, and the rows it serves.
struct ReadmeSimulator {
  testsupport::RunningProgram program;
  bool started = false;
  std::string pty_path;
  int rows = 0;
};

// The command that starts a simulator in a README line.
constexpr const char* kSimCommand = "tools/ormix sim ";

// The simulator program of a README line "tools/ormix sim NAME ..." (a
// trailing "# comment" left out) in this build tree, with its arguments.
std::vector<std::string> SimulatorCommand(const std::string& line) {
  const std::string prefix = kSimCommand;
  if (line.rfind(prefix, 0) != 0) return {};
  std::vector<std::string> argv = Words(line.substr(prefix.size(), line.find('#') - prefix.size()));
  const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
  EXPECT_NE(binary_dir, nullptr);
  if (argv.empty() || binary_dir == nullptr) return {};
  argv[0] = std::string(binary_dir) + "/tests/sim/" + argv[0];
  EXPECT_TRUE(sys::FileExists(argv[0])) << argv[0];
  return argv;
}

void StartReadmeSimulator(const std::vector<std::string>& section, const TempDir& work, ReadmeSimulator& sim) {
  const std::vector<std::string> argv =
      SimulatorCommand(ExampleLine(section, std::string(kSimCommand) + "controller_sim "));
  EXPECT_FALSE(argv.empty());
  if (argv.empty()) return;
  for (size_t i = 1; i + 1 < argv.size(); ++i)
    if (argv[i] == "--rows") sim.rows = std::atoi(argv[i + 1].c_str());
  EXPECT_GT(sim.rows, 0);
  sim.started = sim.program.Start(argv, work.File("sim.out"));
  if (!sim.started) return;
  sim.program.WaitForOutput(
      [&](const std::string& output) {
        for (const std::string& line : Lines(output))
          if (line.rfind("/dev/pts/", 0) == 0) sim.pty_path = line;
        return !sim.pty_path.empty();
      },
      testsupport::kHungTestMs);
}

TEST(ReadmeExamples, ControllerSimulatorOnAPseudoTerminal) {
  const std::vector<std::string> section = ReadmeSection("A controller simulator on a pseudo-terminal");
  ASSERT_FALSE(section.empty());

  // 1. The simulator, started as the README shows, from this build tree.
  TempDir work;
  ReadmeSimulator sim;
  StartReadmeSimulator(section, work, sim);
  ASSERT_TRUE(sim.started);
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
  const SConnectResult connected = siteio::ConnectToSite(0);
  ASSERT_TRUE(connected.ok) << connected.status;
  const STableReadResult read = siteio::ReadEquipmentTableOfSite(*CurrentConnection, 0);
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
  ReadmeSimulator sim;
  StartReadmeSimulator(section, work, sim);
  ASSERT_TRUE(sim.started);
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
  const SConnectResult connected = siteio::ConnectToSite(0);
  ASSERT_TRUE(connected.ok) << connected.status;
  const STableReadResult read = siteio::ReadEquipmentTableOfSite(*CurrentConnection, 0);
  EXPECT_TRUE(read.ok) << read.status;
  EXPECT_EQ(read.status, "ОК (20 устройств)");
  const std::string cfg = build_demo.File("site1/object.cfg");
  EXPECT_EQ(ReadFileBytes(cfg), ReadFileBytes(testsupport::SourceFile("tests/site/data/object.cfg")));
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(cfg, 1)),
            ReadFileBytes(testsupport::SourceFile("demo/site1/object.cfg")));
}

// The house recorder editor the README opens on the demo's "site1/Device.ini"
// reads the block catalogue "device.txt" beside the program: the demo ships
// one that names every block type of that file and gives each type's
// settings dialog its parameters.
TEST(ReadmeExamples, DemoShipsTheRecorderBlockCatalogue) {
  ProgramState state;
  TempDir build_demo;
  std::filesystem::copy(testsupport::SourceFile("demo"), build_demo.path(),
                        std::filesystem::copy_options::recursive);
  shell::InitProgramFolders(build_demo.path());
  recorder::ColorList colours;
  ASSERT_TRUE(recorder::ReadColorList(colours)) << recorder::DeviceTxtPath();
  recorder::TextLines input(ReadFileBytes(build_demo.File("site1/Device.ini")));
  recorder::DI_LINE line;
  std::set<std::string> types;
  while (recorder::ReadDeviceIniLine(line, input))
    if (line.is_block && line.error == 0) types.insert(line.name);
  ASSERT_FALSE(types.empty());
  for (const std::string& type : types) {
    EXPECT_FALSE(recorder::BlockTitle(type).empty()) << type;
    EXPECT_NE(recorder::BlockColor(colours, type), 0xFFFFFFu) << type;
    recorder::DI_TEXT reader;
    ASSERT_TRUE(reader.Open(recorder::DeviceTxtPath()));
    ASSERT_TRUE(recorder::FindTypeSheets(reader, type)) << type;
    recorder::ParamList params;
    EXPECT_TRUE(recorder::ReadDeviceParameters(reader, params)) << type;
  }
}

// The first output line of a started program that starts with `prefix`,
// waited for until the test is taken as hung.
std::string WaitForLine(const std::string& output, const std::string& prefix) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < testsupport::kHungTestMs) {
    for (const std::string& line : Lines(ReadFileBytes(output)))
      if (line.rfind(prefix, 0) == 0) return line;
    QThread::msleep(20);
  }
  return std::string();
}

// The README's ini block with the example path replaced, written as the data
// folder's "ormix.ini" in code page 1251, then read as at start-up.
void WriteIniAndStart(const std::vector<std::string>& block, const std::string& example_path,
                      const std::string& path) {
  std::string ini;
  for (std::string line : block) {
    const size_t at = example_path.empty() ? std::string::npos : line.find(example_path);
    if (at != std::string::npos) line.replace(at, example_path.size(), path);
    ini += line + "\r\n";
  }
  WriteFileBytes(DataFolder + "ormix.ini", cp::Utf8ToCp1251(ini));
  shell::ReadProgramSettings();
}

// Every simulator program the README names is one "tools/ormix sim" takes
// (a program of tests/sim/, built in this tree), and every example line that
// starts a simulator starts it through that command.
TEST(ReadmeExamples, SimCommandTakesEverySimulatorItNames) {
  const std::string readme = ReadFileBytes(testsupport::SourceFile("README.md"));
  std::set<std::string> named;
  const std::regex name("\\b([a-z0-9]+(?:_[a-z0-9]+)*_sim)\\b");
  for (std::sregex_iterator it(readme.begin(), readme.end(), name), end; it != end; ++it) named.insert((*it)[1]);
  ASSERT_GE(named.size(), 5u);
  const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
  ASSERT_NE(binary_dir, nullptr);
  for (const std::string& program : named) {
    SCOPED_TRACE(program);
    EXPECT_TRUE(sys::FileExists(testsupport::SourceFile("tests/sim/" + program + "_main.cpp")));
    EXPECT_TRUE(sys::FileExists(std::string(binary_dir) + "/tests/sim/" + program));
  }
  int started = 0;
  for (const std::string& line : Lines(readme)) {
    if (line.rfind("    ", 0) != 0) continue;
    const std::string example = line.substr(4);
    const std::vector<std::string> words = Words(example.substr(0, example.find('#')));
    if (words.empty()) continue;
    if (example.rfind(kSimCommand, 0) == 0) {
      ++started;
      EXPECT_FALSE(SimulatorCommand(example).empty()) << line;
    } else {
      EXPECT_FALSE(std::regex_match(std::filesystem::path(words[0]).filename().string(), name))
          << "a simulator started by its path: " << line;
    }
  }
  EXPECT_GE(started, 5);
}

// Every simulator program takes the one --fault switch: a word it does not
// play is refused with its usage line, which lists the common words it does.
TEST(ReadmeExamples, EverySimulatorProgramTakesTheFaultSwitch) {
  const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
  ASSERT_NE(binary_dir, nullptr);
  std::set<std::string> programs;
  for (const auto& entry : std::filesystem::directory_iterator(testsupport::SourceFile("tests/sim"))) {
    const std::string name = entry.path().filename().string();
    const std::string suffix = "_main.cpp";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      programs.insert(name.substr(0, name.size() - suffix.size()));
  }
  ASSERT_GE(programs.size(), 8u);
  TempDir work;
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    const std::string output = work.File(program + ".out");
    const pid_t pid =
        testsupport::SpawnProgram({std::string(binary_dir) + "/tests/sim/" + program, "--fault", "no-such"}, output);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    const std::string usage = ReadFileBytes(output);
    const size_t fault = usage.find("--fault ");
    ASSERT_NE(fault, std::string::npos) << usage;
    const std::string words = usage.substr(fault + 8, usage.find_first_of("]\n", fault) - fault - 8);
    int common = 0;
    for (const auto& [name, word] : sim::kFaultWords)
      common += std::regex_search(words, std::regex("(^|\\|)" + std::string(name) + "(\\||\\[|$)"));
    EXPECT_GE(common, 1) << words;
  }
}

// The converters' simulators and the network search's simulator run at once
// as the README starts them, each printing what its line says.
TEST(ReadmeExamples, RemotePortAndSearchSimulatorsRunTogether) {
  const std::vector<std::string> remote = ReadmeSection("The controller behind a remote serial port");
  const std::vector<std::string> by_hand = ReadmeSection("Line blocks, the meter and the network search by hand");
  // The search simulator binds the devices' own port (UDP 1031), as the
  // README starts it: in a network of the test's own, where nothing else on
  // the machine holds it.
  testsupport::OwnLoopbackNetwork network;
  if (!network.ok()) GTEST_SKIP() << network.why();
  TempDir work;
  std::vector<std::unique_ptr<testsupport::RunningProgram>> running;
  const struct {
    std::string line;
    std::string prints;
  } programs[] = {
      {ExampleLine(remote, std::string(kSimCommand) + "rs2udp_sim "), "rs2udp "},
      {ExampleLine(remote, std::string(kSimCommand) + "line_adapter_sim "), "zibudp "},
      {ExampleLine(by_hand, std::string(kSimCommand) + "netsearch_v2_sim"), "search v2 devices: "},
  };
  int n = 0;
  for (const auto& program : programs) {
    SCOPED_TRACE(program.line);
    const std::vector<std::string> argv = SimulatorCommand(program.line);
    ASSERT_FALSE(argv.empty());
    const std::string output = work.File("out" + std::to_string(n++));
    running.push_back(std::make_unique<testsupport::RunningProgram>());
    ASSERT_TRUE(running.back()->Start(argv, output));
    const std::string printed = WaitForLine(output, program.prints);
    EXPECT_FALSE(printed.empty()) << ReadFileBytes(output);
    // A comment that quotes the printed line quotes it exactly.
    const size_t quote = program.line.find("# prints \"");
    if (quote != std::string::npos && program.line.find("PORT") == std::string::npos) {
      const size_t from = quote + std::string("# prints \"").size();
      EXPECT_EQ(printed, program.line.substr(from, program.line.find('"', from) - from));
    }
  }
}

// The raw TCP converter of the README (socat with ",fork") and its site:
// the program connects, reads the table, disconnects and connects again.
TEST(ReadmeExamples, RawTcpConverterTakesTheProgramAgain) {
  const std::vector<std::string> section = ReadmeSection("The controller behind a remote serial port");
  const std::vector<std::string> pty_section = ReadmeSection("A controller simulator on a pseudo-terminal");
  const std::string example_path = ExampleLine(pty_section, "/dev/pts/");
  // socat listens on the README's literal TCP port: in a network of the
  // test's own, where nothing else on the machine holds it.
  testsupport::OwnLoopbackNetwork network;
  if (!network.ok()) GTEST_SKIP() << network.why();
  TempDir work;
  const std::vector<std::string> sim_argv =
      SimulatorCommand(ExampleLine(section, std::string(kSimCommand) + "controller_sim "));
  ASSERT_FALSE(sim_argv.empty());
  testsupport::RunningProgram simulator;
  ASSERT_TRUE(simulator.Start(sim_argv, work.File("sim.out")));
  const std::string pty_path = WaitForLine(work.File("sim.out"), "/dev/pts/");
  ASSERT_FALSE(pty_path.empty()) << ReadFileBytes(work.File("sim.out"));
  std::string socat_line = ExampleLine(section, "socat TCP-LISTEN:");
  ASSERT_NE(socat_line.find(",fork"), std::string::npos) << socat_line;
  socat_line.replace(socat_line.find(example_path), example_path.size(), pty_path);
  testsupport::RunningProgram converter;
  ASSERT_TRUE(converter.Start(Words(socat_line), work.File("socat.out")));

  ProgramState state;
  TempDir program_folder, xdg;
  testsupport::ScopedEnv data_home("XDG_DATA_HOME", xdg.path());
  shell::InitProgramFolders(program_folder.path());
  const std::vector<std::string> block = ExampleBlock(section, "[OBJECT1]");
  ASSERT_GE(block.size(), 6u);
  WriteIniAndStart(block, std::string(), std::string());
  ASSERT_EQ(SiteCount, 1);
  EXPECT_EQ(SiteRecords[0].RemoteComType, 3);
  // A try that meets the pseudo-terminal still held by the previous socat
  // child (or a slow start of socat on a loaded machine) may end in the
  // retry question: it is answered "no" and the loop tries again. Any other
  // box fails the test.
  const DialogHandler failing = foundation::SetDialogHandler([](const DialogRequest& request) {
    DialogAnswer answer;
    if (request.text.find("попыток обмена истекло") != std::string::npos) {
      answer.button = IDNO;
    } else {
      ADD_FAILURE() << "unexpected message box: " << request.text;
      answer.button = IDCANCEL;
    }
    return answer;
  });
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The first round waits for socat to listen, the second for the first
    // connection's socat to let go of the pseudo-terminal.
    SConnectResult connected;
    STableReadResult read;
    QElapsedTimer waited;
    waited.start();
    do {
      siteio::DeleteCurrentConnection();
      connected = siteio::ConnectToSite(0);
      if (connected.ok) read = siteio::ReadEquipmentTableOfSite(*CurrentConnection, 0);
      if (!read.ok) QThread::msleep(100);
    } while (!read.ok && waited.elapsed() < testsupport::kHungTestMs);
    ASSERT_TRUE(connected.ok) << connected.status;
    EXPECT_TRUE(read.ok) << read.status << " " << ReadFileBytes(work.File("socat.out"));
    siteio::DeleteCurrentConnection();
  }
  foundation::SetDialogHandler(failing);
}

// The line-bus simulator with its blocks: a site on its pseudo-terminal as
// for the controller simulator, the line search, and the test window of
// each block kind the README names.
TEST(ReadmeExamples, LineBlockWindowsThroughTheLineBusSimulator) {
  testsupport::EnsureApp();
  const std::vector<std::string> section = ReadmeSection("Line blocks, the meter and the network search by hand");
  const std::vector<std::string> pty_section = ReadmeSection("A controller simulator on a pseudo-terminal");
  std::string text;
  for (const std::string& line : section) text += line + " ";
  for (const char* named : {"УО", "ЕГЗ5", "ЕГЗ", "ЗСФ", "ЛБН8", "ЛБН of the thirties", "АОЗ-Р", "\"Тест...\""})
    EXPECT_NE(text.find(named), std::string::npos) << named;
  TempDir work;
  const std::vector<std::string> argv = SimulatorCommand(ExampleLine(section, std::string(kSimCommand) + "line_bus_sim"));
  ASSERT_FALSE(argv.empty());
  testsupport::RunningProgram simulator;
  ASSERT_TRUE(simulator.Start(argv, work.File("line.out")));
  const std::string pty_path = WaitForLine(work.File("line.out"), "/dev/pts/");
  ASSERT_FALSE(pty_path.empty()) << ReadFileBytes(work.File("line.out"));

  ProgramState state;
  TempDir program_folder, xdg;
  testsupport::ScopedEnv data_home("XDG_DATA_HOME", xdg.path());
  shell::InitProgramFolders(program_folder.path());
  WriteIniAndStart(ExampleBlock(pty_section, "[PORTS]"), ExampleLine(pty_section, "/dev/pts/"), pty_path);
  ASSERT_EQ(SiteCount, 1);
  const SConnectResult connected = siteio::ConnectToSite(0);
  ASSERT_TRUE(connected.ok) << connected.status;
  TRUFSearchList list(260);
  // As the search window does: no question when the tries of an exchange
  // run out (a loaded machine may miss an answer).
  const uint8_t saved_prompt = AskOnRetryExhausted;
  AskOnRetryExhausted = 0;
  ASSERT_TRUE(CurrentConnection->BeginUse());
  const int32_t found = CurrentConnection->SearchLineDevices(&list);
  CurrentConnection->EndUse();
  AskOnRetryExhausted = saved_prompt;
  ASSERT_GT(found, 0) << CurrentConnection->GetLastError();
  // One row per device on the line, as the README says: each block speaks
  // one form of the line protocol, so only one of the search's two passes
  // finds it.
  std::map<int, int> rows_of;
  for (int i = 0; i < list.count(); ++i) ++rows_of[list[i].address];
  for (const auto& [address, rows] : rows_of) EXPECT_EQ(rows, 1) << "address " << address;
  EXPECT_EQ(found, static_cast<int32_t>(rows_of.size()));
  EXPECT_NE(text.find("lists each of its " + std::to_string(found) + " devices once"), std::string::npos)
      << "the README names the rows the search lists (" << found << ")";
  // The window each block the README names opens, by address (the
  // simulator's other blocks belong to families with windows of their own).
  const std::map<int, std::string> expected = {{20, "УО"},   {21, "ЕГЗ5"}, {22, "ЕГЗ"},  {23, "ЗСФ"},
                                                {24, "ЛБН8"}, {35, "ЛБН"},  {36, "АОЗ-Р"}};
  std::map<int, std::string> windows;
  for (int i = 0; i < list.count(); ++i) {
    if (expected.count(list[i].address) == 0) continue;
    shell::SetModalRunner([&windows, address = list[i].address](QDialog& dialog) {
      const char* name = dynamic_cast<TUoTestForm*>(&dialog)      ? "УО"
                         : dynamic_cast<TEgz5TestForm*>(&dialog) ? "ЕГЗ5"
                         : dynamic_cast<TEgzTestForm*>(&dialog)  ? "ЕГЗ"
                         : dynamic_cast<TZSFTestForm*>(&dialog)  ? "ЗСФ"
                         : dynamic_cast<TLbn8TestForm*>(&dialog) ? "ЛБН8"
                         : dynamic_cast<TLbnTestForm*>(&dialog)  ? "ЛБН"
                         : dynamic_cast<TAozrTestForm*>(&dialog) ? "АОЗ-Р"
                                                                 : "?";
      windows[address] = name;
      return int(QDialog::Rejected);
    });
    lines::OpenBlockTestWindow(nullptr, -1, list[i]);
  }
  shell::SetModalRunner(ModalRunner());
  for (const auto& [address, window] : expected) EXPECT_EQ(windows[address], window) << address;
}

// A line simulator started as the README's line has it, a kind-0 site made
// from the README's [PORTS] example on its pseudo-terminal, connected, and
// its line searched: the block found at `address`, or null (with the
// failure recorded).
class ReadmeLineSearch {
 public:
  const SRufDevice* Find(const std::vector<std::string>& section, const std::string& simulator_name, int address) {
    const std::vector<std::string> pty_section = ReadmeSection("A controller simulator on a pseudo-terminal");
    const std::vector<std::string> argv = SimulatorCommand(ExampleLine(section, std::string(kSimCommand) + simulator_name));
    EXPECT_FALSE(argv.empty());
    if (argv.empty() || !simulator_.Start(argv, work_.File("sim.out"))) return nullptr;
    const std::string pty_path = WaitForLine(work_.File("sim.out"), "/dev/pts/");
    EXPECT_FALSE(pty_path.empty()) << ReadFileBytes(work_.File("sim.out"));
    if (pty_path.empty()) return nullptr;
    shell::InitProgramFolders(program_folder_.path());
    WriteIniAndStart(ExampleBlock(pty_section, "[PORTS]"), ExampleLine(pty_section, "/dev/pts/"), pty_path);
    EXPECT_EQ(SiteCount, 1);
    const SConnectResult connected = siteio::ConnectToSite(0);
    EXPECT_TRUE(connected.ok) << connected.status;
    if (!connected.ok) return nullptr;
    const uint8_t saved_prompt = AskOnRetryExhausted;
    AskOnRetryExhausted = 0;
    EXPECT_TRUE(CurrentConnection->BeginUse());
    CurrentConnection->SearchLineDevices(&list_);
    CurrentConnection->EndUse();
    AskOnRetryExhausted = saved_prompt;
    for (int i = 0; i < list_.count(); ++i)
      if (list_[i].address == address) return &list_[i];
    ADD_FAILURE() << "no block at line address " << address << ": " << CurrentConnection->GetLastError();
    return nullptr;
  }

 private:
  TempDir work_;
  testsupport::RunningProgram simulator_;
  ProgramState state_;
  TempDir program_folder_, xdg_;
  testsupport::ScopedEnv data_home_{"XDG_DATA_HOME", xdg_.path()};
  TRUFSearchList list_{260};
};

// The lift dispatch block simulator started as the README's line has it is
// found by the line search as a lift dispatch block, whose "Настройка..." is
// the commissioning window and "Тест..." the function chooser.
TEST(ReadmeExamples, LiftBlockSimulatorIsFoundAsALiftBlock) {
  const std::vector<std::string> section = ReadmeSection("Line blocks, the meter and the network search by hand");
  ReadmeLineSearch search;
  const SRufDevice* block = search.Find(section, "zfr_sim", 5);
  ASSERT_NE(block, nullptr);
  std::string text;
  for (const std::string& line : section) text += line + " ";
  EXPECT_NE(text.find("found block (kind " + std::to_string(block->kind) + ")"), std::string::npos) << block->kind;
  EXPECT_EQ(lines::SetupWindowClass(*block), "TPuskoNal");
  EXPECT_EQ(lines::TestWindowClass(*block, false), "TFSelZfr");
}

// The concentrator simulators started as the README's lines have them: the
// line search lists each block with the type and model the README names,
// and "Тест..." on it opens the concentrator's own window with the caption
// (and for the ЛБН-С the status line) the README quotes.
TEST(ReadmeExamples, ConcentratorSimulatorsOpenTheirTestWindows) {
  testsupport::EnsureApp();
  const std::vector<std::string> section = ReadmeSection("Line blocks, the meter and the network search by hand");
  std::string text;
  for (const std::string& line : section) text += line + " ";
  struct Case {
    const char* simulator;
    int address;
    int32_t kind;
    const char* window;  // the window's object name
  };
  const Case cases[] = {{"lbn64_sim", 30, 36, "TestLBN64"}, {"lbns_sim", 40, 40, "TestLbns"}};
  devkit::RegisterFamily("multiline", &multiline::RegisterMultiline);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.simulator);
    ReadmeLineSearch search;
    const SRufDevice* block = search.Find(section, c.simulator, c.address);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->kind, c.kind);
    const std::string listed = "type \"" + GetDeviceKindName(*block) + "\" as \"" + GetDeviceModelName(*block) + "\"";
    EXPECT_NE(text.find(listed), std::string::npos) << listed;

    std::string window, caption, status;
    shell::SetModalRunner([&](QDialog& dialog) {
      window = dialog.objectName().toStdString();
      caption = dialog.windowTitle().toStdString();
      if (auto* poll = dynamic_cast<devkit::TPollWindow*>(&dialog)) status = poll->PanelText(0);
      return int(QDialog::Rejected);
    });
    EXPECT_TRUE(lines::OpenBlockTestWindow(nullptr, -1, *block));
    shell::SetModalRunner(ModalRunner());
    EXPECT_EQ(window, c.window);
    EXPECT_NE(text.find("\"" + caption + "\""), std::string::npos) << caption;
    if (c.kind == 40) EXPECT_NE(text.find("\"" + status + "\" in its status line"), std::string::npos) << status;
  }
  devkit::ForgetFamily("multiline");
}

// The meter simulator's address and password, typed as the README shows.
TEST(ReadmeExamples, MeterSimulatorTakesTheTypedAddressAndPassword) {
  const std::vector<std::string> section = ReadmeSection("Line blocks, the meter and the network search by hand");
  TempDir work;
  const std::vector<std::string> argv =
      SimulatorCommand(ExampleLine(section, std::string(kSimCommand) + "mercury230_meter_sim"));
  ASSERT_FALSE(argv.empty());
  testsupport::RunningProgram simulator;
  ASSERT_TRUE(simulator.Start(argv, work.File("meter.out")));
  const sim::Mercury230Meter meter;
  const std::string printed = WaitForLine(work.File("meter.out"), "mercury230 ");
  EXPECT_NE(printed.find("address " + std::to_string(meter.address)), std::string::npos) << printed;
  const std::string typed = ExampleLine(section, std::to_string(meter.address) + ",");
  ASSERT_FALSE(typed.empty());
  const std::optional<electricity::SMerc230Address> parsed = electricity::ReadMerc230AddressText(typed);
  ASSERT_TRUE(parsed.has_value()) << typed;
  EXPECT_EQ(parsed->address, meter.address);
  EXPECT_TRUE(std::equal(meter.password.begin(), meter.password.end(), parsed->password));
  std::string text;
  for (const std::string& line : section) text += line + " ";
  EXPECT_NE(text.find("address " + std::to_string(meter.address)), std::string::npos);
  EXPECT_NE(text.find(Merc230PasswordToText(meter.password)), std::string::npos);
}

// The house recorder by hand: the README's lines, run from the top of the
// checkout with "/tmp/" standing for a test folder, copy a DEVICE.INI that
// the checkout ships under the FTP root and start the FTP peer in the
// background, which hands the file to the README's user and password at
// the recorder's path.
TEST(ReadmeExamples, HouseRecorderByHand) {
  const std::vector<std::string> section = ReadmeSection("The house recorder by hand");
  std::vector<std::string> commands;
  std::string text;
  for (const std::string& line : section) {
    if (line.rfind("    ", 0) == 0) commands.push_back(line.substr(4));
    text += line + " ";
  }
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_NE(text.find("user `root` and the password `secret`"), std::string::npos);
  TempDir work;
  // The command as a shell line run from the top of the checkout; `exec`:
  // the command takes the shell's place, so that stopping it stops it.
  const auto here = [&work](std::string command, bool exec = false) {
    for (size_t at = command.find("/tmp/"); at != std::string::npos;
         at = command.find("/tmp/", at + work.path().size()))
      command.replace(at, 5, work.path());
    return "cd '" + testsupport::SourceFile("") + "' && " + (exec ? "exec " : "") + command;
  };

  ASSERT_TRUE(testsupport::RunProgram({"/bin/sh", "-c", here(commands[0])}, work.File("copy.out")))
      << ReadFileBytes(work.File("copy.out"));
  const std::string shipped = ReadFileBytes(work.File("dr/mnt/dos/ini/device.ini"));
  // A DEVICE.INI whose blocks the editor reads.
  recorder::TextLines input(shipped);
  recorder::DI_LINE line;
  int blocks = 0;
  while (recorder::ReadDeviceIniLine(line, input)) blocks += line.is_block && line.error == 0;
  EXPECT_GE(blocks, 3);

  // The FTP peer, in the background as its line has it.
  std::string ftp = commands[1];
  ASSERT_GT(ftp.size(), 2u);
  ASSERT_EQ(ftp.substr(ftp.size() - 2), " &");
  ftp.resize(ftp.size() - 2);
  testsupport::RunningProgram peer;
  ASSERT_TRUE(peer.Start({"/bin/sh", "-c", here(ftp, true)}, work.File("ftp.out")));
  std::string port;
  peer.WaitUntil([&] { return !(port = ReadFileBytes(work.File("dr.port"))).empty(); }, testsupport::kHungTestMs);
  ASSERT_FALSE(port.empty()) << ReadFileBytes(work.File("ftp.out"));
  foundation::SFtpConnection connection;
  connection.host = "127.0.0.1:" + port;
  connection.user = "root";
  connection.password = "secret";
  connection.timeout_ms = 20000;
  std::string fetched;
  const foundation::SFtpResult got = foundation::FtpGetFile(connection, "/mnt/dos/ini/device.ini", 1 << 20, fetched);
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(fetched, shipped);
  // The README says the peer prints nothing: a session leaves no output.
  EXPECT_NE(text.find("prints nothing"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(work.File("ftp.out")), "");
}

}  // namespace
