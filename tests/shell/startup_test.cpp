#include "shell/startup.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "support/data_folder.h"
#include "support/temp_dir.h"

TEST(Startup, MarkerBesideTheProgramMakesItTheDataFolder) {
  testsupport::ScopedDataFolder saved_folders;
  testsupport::TempDir prog;
  testsupport::WriteFileBytes(prog.File("ormix.iss"), "");
  shell::InitProgramFolders(prog.path());
  EXPECT_EQ(ProgramFolder, prog.path());
  EXPECT_EQ(DataFolder, prog.path());
  EXPECT_EQ(ProgramLogFileName, prog.path() + "ormix.log");
  EXPECT_EQ(PositionFileName, prog.path() + "position.ini");
}

TEST(Startup, WithoutMarkerTheXdgDataFolderIsCreated) {
  testsupport::ScopedDataFolder saved_folders;
  testsupport::TempDir prog;
  testsupport::TempDir xdg;
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", xdg.path().c_str(), 1);
  shell::InitProgramFolders(prog.path());
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DataFolder, xdg.path() + "ormix/");
  EXPECT_TRUE(sys::FolderExists(DataFolder));
  EXPECT_EQ(ProgramLogFileName, DataFolder + "ormix.log");
}

// A data folder deeper than the old 259-character limit, with Cyrillic
// names (two bytes a letter): the log keeps its whole name and is written
// there.
TEST(Startup, LongCyrillicDataFolderKeepsTheWholeLogName) {
  testsupport::ScopedDataFolder saved_folders;
  testsupport::TempDir base;
  std::string folder = base.path();
  for (int i = 0; i < 6; ++i) folder += "Папка данных объекта номер " + std::to_string(i) + "/";
  ASSERT_TRUE(sys::MakeFolders(folder));
  ASSERT_GT(folder.size(), 259u);
  testsupport::WriteFileBytes(folder + "ormix.iss", "");
  shell::InitProgramFolders(folder);
  EXPECT_EQ(ProgramLogFileName, folder + "ormix.log");
  WriteLog("INFO\tпроверка");
  EXPECT_NE(testsupport::ReadFileBytes(folder + "ormix.log").find("INFO\t"), std::string::npos);
}

namespace {

// Every file of a folder with its bytes and its change time, to see that a
// refused start wrote nothing.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    files[path] = testsupport::ReadFileBytes(path) + "|" +
                  std::to_string(std::filesystem::last_write_time(entry.path()).time_since_epoch().count());
  }
  return files;
}

}  // namespace

// Two programs on one data folder would each write back what they loaded
// at start. The second start, whoever holds the folder (this process
// through another open of the lock file, or another process), is refused
// with the holder's process id and the folder, before it writes a file;
// once the holder ends (a killed process too), the folder can be taken.
TEST(DataFolderLock, SecondStartOnAHeldFolderIsRefusedUntilTheHolderEnds) {
  struct Holder {
    const char* name;
    // Takes the lock on the lock file; returns the holder's process id and
    // the way to end it.
    std::function<pid_t(const std::string& lock_file, std::function<void()>& end)> take;
  };
  const Holder holders[] = {
      {"this process, another open of the lock file",
       [](const std::string& lock_file, std::function<void()>& end) -> pid_t {
         auto lock = std::make_shared<sys::FolderLock>();
         if (lock->Acquire(lock_file.c_str()) != sys::FolderLock::Result::kHeld) return -1;
         end = [lock] { lock->Release(); };
         return ::getpid();
       }},
      {"another process, killed",
       [](const std::string& lock_file, std::function<void()>& end) -> pid_t {
         int ready[2];
         if (::pipe(ready) != 0) return -1;
         const pid_t child = ::fork();
         if (child == 0) {
           ::close(ready[0]);
           sys::FolderLock lock;
           const char answer = lock.Acquire(lock_file.c_str()) == sys::FolderLock::Result::kHeld ? 'L' : 'F';
           if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
           for (;;) ::pause();
         }
         ::close(ready[1]);
         char answer = 0;
         const bool locked = child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'L';
         ::close(ready[0]);
         end = [child] {
           ::kill(child, SIGKILL);
           int status = 0;
           ::waitpid(child, &status, 0);
         };
         if (!locked) {
           if (child > 0) end();
           return -1;
         }
         return child;
       }},
  };
  for (const Holder& holder : holders) {
    SCOPED_TRACE(holder.name);
    testsupport::TempDir data;
    testsupport::WriteFileBytes(data.File("ormix.ini"), "[OBJECT1]\r\nName=Объект А\r\n");
    ASSERT_TRUE(sys::MakeFolders(data.File("obj1")));
    testsupport::WriteFileBytes(data.File("obj1/object.par"), "[OBJECT]\r\nName=Объект А\r\n");

    std::function<void()> end_holder;
    const pid_t holder_pid = holder.take(data.File("ormix.lock"), end_holder);
    ASSERT_GT(holder_pid, 0);
    const auto before = FolderSnapshot(data.path());

    sys::FolderLock second;
    std::string refusal;
    EXPECT_FALSE(shell::LockDataFolder(data.path(), second, &refusal));
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(refusal, shell::DataFolderBusyText(data.path(), holder_pid));
    EXPECT_NE(refusal.find("Папка данных " + data.path() + " уже открыта другой копией программы (процесс " +
                           std::to_string(holder_pid) + ")"),
              std::string::npos)
        << refusal;
    EXPECT_EQ(FolderSnapshot(data.path()), before);

    end_holder();
    refusal.clear();
    EXPECT_TRUE(shell::LockDataFolder(data.path(), second, &refusal));
    EXPECT_TRUE(second.Held());
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(testsupport::ReadFileBytes(data.File("ormix.lock")), std::to_string(::getpid()) + "\n");
    // And now this one is the holder a third start is refused by.
    sys::FolderLock third;
    EXPECT_FALSE(shell::LockDataFolder(data.path(), third, &refusal));
    EXPECT_EQ(refusal, shell::DataFolderBusyText(data.path(), ::getpid()));
  }
}

// A lock file that names nobody yet (its holder has just taken it and not
// written its id) still refuses, without a made-up process id.
TEST(DataFolderLock, HolderWithoutItsIdYetStillRefuses) {
  testsupport::TempDir data;
  sys::FolderLock first;
  ASSERT_EQ(first.Acquire(data.File("ormix.lock").c_str()), sys::FolderLock::Result::kHeld);
  std::filesystem::resize_file(data.File("ormix.lock"), 0);
  sys::FolderLock second;
  std::string refusal;
  EXPECT_FALSE(shell::LockDataFolder(data.path(), second, &refusal));
  EXPECT_EQ(refusal, shell::DataFolderBusyText(data.path(), 0));
  EXPECT_EQ(refusal.find("процесс"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("Папка данных " + data.path() + " уже открыта другой копией программы."), std::string::npos)
      << refusal;
  EXPECT_EQ(testsupport::ReadFileBytes(data.File("ormix.lock")), "");
}

TEST(StartupSwitches, SiteConnectAddressAndRefusedSwitches) {
  struct Case {
    std::vector<std::string> params;
    int site_index;
    bool connect;
    int address;
    std::vector<std::string> refused;
  };
  const std::vector<Case> cases = {
      {{}, -1, false, 0, {}},
      {{"obj2", "-connect"}, 1, true, 0, {}},
      {{"OBJ3", "-Connect", "-adr17"}, 2, true, 17, {}},
      // The radio block window's own switches of its desktop shortcuts: it
      // opens their windows when it is first shown.
      {{"obj3", "-connect", "-adr17", "-brel"}, 2, true, 17, {}},
      {{"obj1", "-connect", "-adr5", "-dm"}, 0, true, 5, {}},
      {{"obj2", "-connect", "-adr9", "-CNTS"}, 1, true, 9, {}},
      {{"obj2", "-connect", "-adr9", "-irbastemp"}, 1, true, 9, {}},
      {{"obj3", "-connect", "-adr17", "-radiopos"}, 2, true, 17, {}},
      {{"-cnts", "-brel", "-radiopos", "-irbastemp", "-dm", "-IRBASKAP"}, -1, false, 0, {}},
      {{"obj1", "-connect", "-adr6", "-irbaskap"}, 0, true, 6, {}},
      {{"-irbaspov", "-IIRBASPOV", "-kalib", "-ikalib"}, -1, false, 0, {}},
      {{"obj4", "-connect", "-adr3", "-ikalib"}, 3, true, 3, {}},
      // "rread" and "dcoll" go with "obj" and only keep the splash away;
      // "reg" is a Windows registry entry.
      {{"obj2", "rread"}, 1, false, 0, {}},
      {{"obj2", "DCOLL"}, 1, false, 0, {}},
      {{"reg"}, -1, false, 0, {"reg"}},
      {{"objx", "obj"}, -1, false, 0, {}},
      {{"obj1", "obj5"}, 0, false, 0, {}},
      {{"-vti"}, -1, false, 0, {}},
      {{"-tnz", "-par=17"}, -1, false, 0, {}},
      {{"-gdu31", "-par=5", "-modbus"}, -1, false, 0, {}},
      {{"stand.rmp"}, -1, false, 0, {}},
      {{"-connect", "x.rmp"}, -1, true, 0, {}},
      {{"-torvind", "-zbbus", "-bvdo2dih6di6", "-kvf", "-lrg", "-tnz", "-kaprium"}, -1, false, 0, {}},
  };
  for (const Case& c : cases) {
    const SStartupSwitches s = shell::ParseStartupSwitches(c.params);
    const std::string where = c.params.empty() ? std::string("(none)") : c.params.front();
    EXPECT_EQ(s.site_index, c.site_index) << where;
    EXPECT_EQ(s.connect, c.connect) << where;
    EXPECT_EQ(s.address, c.address) << where;
    EXPECT_EQ(s.refused, c.refused) << where;
  }
  EXPECT_EQ(shell::RefusedSwitchText("reg"),
            "Ключ \"reg\" не поддерживается: в этой системе нет реестра Windows");
}

namespace {

TEST(StartupSwitches, ToolSwitchesStartInInstrumentMode) {
  const struct {
    std::vector<std::string> params;
    bool instrument_mode;
  } cases[] = {
      {{}, false},           {{"obj2", "-connect"}, false}, {{"-vti"}, true},   {{"-GDU31", "-par=5"}, true},
      {{"-lrg", "-a=3"}, true}, {{"-tnz"}, true},           {{"-modbus"}, true}, {{"-kvf"}, true},
      {{"-TORVIND"}, true},     {{"-zbbus", "-par=4"}, true}, {{"-bvdo2dih6di6"}, true},
      {{"obj1", "-connect", "-dm"}, false}, {{"-kaprium"}, false},
  };
  for (const auto& c : cases) {
    const SStartupSwitches s = shell::ParseStartupSwitches(c.params);
    EXPECT_EQ(s.instrument_mode, c.instrument_mode) << (c.params.empty() ? std::string("(none)") : c.params.front());
  }
}

// The tools the instrument list opens at start, and the address a TNZ or
// ГДУ-31 shortcut gives with "-par=" (the first one; the text as written).
TEST(StartupSwitches, ToolsOfTheListAndTheirAddress) {
  const struct {
    std::vector<std::string> params;
    bool tnz, vti, modbus;
    bool has_parameter;
    std::string parameter;
    bool gdu31 = false;
  } cases[] = {
      {{"-tnz", "-par=17"}, true, false, false, true, "17"},
      {{"-TNZ", "-PAR=5", "-par=6"}, true, false, false, true, "5"},
      {{"-tnz", "-par="}, true, false, false, true, ""},
      {{"-tnz"}, true, false, false, false, ""},
      {{"-vti"}, false, true, false, false, ""},
      {{"-modbus"}, false, false, true, false, ""},
      {{"-vti", "-tnz", "-modbus"}, true, true, true, false, ""},
      {{"-gdu31", "-par=3"}, false, false, false, true, "3", true},
      {{"obj2", "-connect"}, false, false, false, false, ""},
  };
  for (const auto& c : cases) {
    const SStartupSwitches s = shell::ParseStartupSwitches(c.params);
    SCOPED_TRACE(c.params.front());
    EXPECT_EQ(s.tnz, c.tnz);
    EXPECT_EQ(s.vti, c.vti);
    EXPECT_EQ(s.modbus, c.modbus);
    EXPECT_EQ(s.has_parameter, c.has_parameter);
    EXPECT_EQ(s.parameter, c.parameter);
    EXPECT_EQ(s.gdu31, c.gdu31);
    EXPECT_TRUE(s.refused.empty());
  }
}

// The switches of the devices menu's tools that the instrument list opens:
// each marks its own tool only, and the ZB modules take "-par=".
TEST(StartupSwitches, DevicesMenuToolsOfTheList) {
  const struct {
    std::vector<std::string> params;
    bool kvf, torvind, zbbus, bvdo2dih6di6;
    bool has_parameter;
    std::string parameter;
  } cases[] = {
      {{"-kvf"}, true, false, false, false, false, ""},
      {{"-Torvind"}, false, true, false, false, false, ""},
      {{"-zbbus", "-par=12"}, false, false, true, false, true, "12"},
      {{"-ZBBUS"}, false, false, true, false, false, ""},
      {{"-bvdo2dih6di6", "-par=3"}, false, false, false, true, true, "3"},
      {{"-tnz", "-par=3"}, false, false, false, false, true, "3"},
      {{"obj1", "-connect", "-adr4", "-cnts"}, false, false, false, false, false, ""},
  };
  for (const auto& c : cases) {
    const SStartupSwitches s = shell::ParseStartupSwitches(c.params);
    SCOPED_TRACE(c.params.front());
    EXPECT_EQ(s.kvf, c.kvf);
    EXPECT_EQ(s.torvind, c.torvind);
    EXPECT_EQ(s.zbbus, c.zbbus);
    EXPECT_EQ(s.bvdo2dih6di6, c.bvdo2dih6di6);
    EXPECT_EQ(s.has_parameter, c.has_parameter);
    EXPECT_EQ(s.parameter, c.parameter);
    EXPECT_TRUE(s.refused.empty());
  }
}

// The LRG-DIN shortcut's "-lrg -a=5": the module window on that address.
TEST(StartupSwitches, LrgTakesItsAddressFromA) {
  const struct {
    std::vector<std::string> params;
    bool has_address;
    std::string address;
  } cases[] = {
      {{"-lrg", "-a=5"}, true, "5"},
      {{"-LRG", "-A=12", "-a=13"}, true, "12"},
      {{"-lrg"}, false, ""},
  };
  for (const auto& c : cases) {
    const SStartupSwitches s = shell::ParseStartupSwitches(c.params);
    SCOPED_TRACE(c.params.front());
    EXPECT_TRUE(s.lrg);
    EXPECT_TRUE(s.instrument_mode);
    EXPECT_EQ(s.has_lrg_address, c.has_address);
    EXPECT_EQ(s.lrg_address, c.address);
    EXPECT_TRUE(s.refused.empty());
  }
}

TEST(StartupSwitches, DrTakesTheFileThatFollowsIt) {
  const struct {
    std::vector<std::string> params;
    std::string recorder_file;
  } cases[] = {
      {{"dr", "/tmp/Device.ini"}, "/tmp/Device.ini"},
      // The word after "dr" is its file, even when it looks like a switch.
      {{"DR", "obj2"}, "obj2"},
      {{"dr", "a.ini", "dr", "b.ini"}, "a.ini"},
      {{"dr"}, ""},
      {{"drx", "a.ini"}, ""},
  };
  for (const auto& c : cases) {
    const SStartupSwitches s = shell::ParseStartupSwitches(c.params);
    EXPECT_EQ(s.recorder_file, c.recorder_file) << c.params.front();
    EXPECT_TRUE(s.refused.empty()) << c.params.front();
    EXPECT_EQ(s.site_index, -1) << c.params.front();
  }
}

}  // namespace
