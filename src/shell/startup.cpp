/*
 * Fixes the program and data folders, takes the data folder's lock, and turns the command line
 * into SStartupSwitches. InitProgramFolders fills the global paths by plain joining, and
 * LockDataFolder joins its file name the same way, so a folder must end in '/'.
 * ParseStartupSwitches only records what was asked and opens nothing; switches it cannot serve are
 * collected for RefusedSwitchText.
 */
#include "shell/startup.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "foundation/ini_text.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/win_errors.h"

void shell::InitProgramFolders(const std::string& program_folder) {
  ProgramFolder = program_folder.empty() ? sys::ExecutableFolder() : program_folder;
  // Names are appended directly from here on: without the slash, "/opt/ormix" would give
  // "/opt/ormixormix.iss".
  if (ProgramFolder.back() != '/') ProgramFolder.push_back('/');
  if (sys::FileExists(ProgramFolder + "ormix.iss")) {
    DataFolder = ProgramFolder;
  } else {
    // No slash is added here, so XdgDataFolder has to return one at the end.
    DataFolder = sys::XdgDataFolder();
    sys::MakeFolders(DataFolder);
  }
  // These are finished strings, so they must be built after DataFolder is settled and do not
  // follow a later change of it.
  ProgramLogFileName = DataFolder + "ormix.log";
  OperatorLogFileName = DataFolder + "operator.log";
  PositionFileName = DataFolder + "position.ini";
  LastDevFileName = DataFolder + "lastdev.ini";
}

bool shell::LockDataFolder(const std::string& data_folder, sys::FolderLock& lock, std::string* refusal) {
  const std::string lock_file = data_folder + "ormix.lock";
  switch (lock.Acquire(lock_file.c_str())) {
    case sys::FolderLock::Result::kHeld:
      return true;
    case sys::FolderLock::Result::kHeldByOther:
      // The caller may pass null when it does not need the text.
      if (refusal != nullptr) *refusal = DataFolderBusyText(data_folder, lock.HolderPid());
      return false;
    case sys::FolderLock::Result::kNotLockable:
      // Leaves the switch for the warning below, as this case does not stop the start.
      break;
  }
  // The temporary message text lives until the whole call ends, so its c_str() stays valid while
  // the line is written.
  WriteLog("WARNING\tПапка данных %s не заблокирована от второй копии программы: %s", data_folder.c_str(),
           win::SystemMessageText(win::ErrnoToWin32(lock.LastError())).c_str());
  // True here means "go on", not "locked"; only the log tells the two apart.
  return true;
}

std::string shell::DataFolderBusyText(const std::string& data_folder, long pid) {
  // A pid of 0 or less leaves the process number out of the sentence.
  const std::string holder =
      pid > 0 ? "другой копией программы (процесс " + std::to_string(pid) + ")" : "другой копией программы";
  return "Папка данных " + data_folder + " уже открыта " + holder +
         ".\nДве копии на одной папке затирали бы изменения друг друга, поэтому эта копия "
         "завершает работу, ничего не записав.\nРаботайте в уже запущенной копии или закройте её и "
         "запустите программу снова.";
}

namespace {

// Matching only the start lets a value follow the switch, as in "-adr7".
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return text.size() >= n && initext::SameTextAscii(text.substr(0, n), prefix);
}

bool EqualsNoCase(const std::string& text, const char* word) { return initext::SameTextAscii(text, word); }

// Switches whose parts the program does not have: "reg" writes the
// program's folder into the Windows registry, which this system has not.
// The radio block window's own switches ("-cnts", "-brel", "-radiopos",
// "-irbastemp", "-dm", "-irbaskap" for the calibration stand, and
// "-irbaspov", "-iirbaspov", "-kalib", "-ikalib" for the verification
// window), which a desktop shortcut gives together with "-connect", are its
// to act on when it is first shown; "rread" and "dcoll" only keep the
// splash away.
const char* const kNotBuiltSwitches[] = {"reg"};

// Switches whose tools open from the instrument list.
const char* const kInstrumentModeSwitches[] = {"-gdu31", "-lrg",   "-vti",          "-tnz",
                                               "-kvf",   "-torvind", "-zbbus", "-bvdo2dih6di6",
                                               "-modbus"};

}  // namespace

// The parameters must not include the program's own name, because the ".rmp" test looks at index
// 0. A parameter that matches nothing is skipped silently.
SStartupSwitches shell::ParseStartupSwitches(const std::vector<std::string>& params) {
  SStartupSwitches switches;
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& param = params[i];
    // Requiring digits alone lets a first argument like "object.rmp" go on to the ".rmp" test.
    if (StartsWithNoCase(param, "obj") && param.size() > 3 &&
        std::all_of(param.begin() + 3, param.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      const std::optional<int64_t> site = foundation::ReadFieldInteger(param.substr(3), 1, INT32_MAX);
      // The first valid number wins: "obj3" stores index 2. "obj0" is out of range and leaves the
      // place open for a later one. The index is not compared with the site list here.
      if (switches.site_index < 0 && site) switches.site_index = static_cast<int>(*site - 1);
    } else if (EqualsNoCase(param, "dr")) {
      // The increment consumes the path, so it is not read as a switch itself. A "dr" at the very
      // end has no path and is ignored.
      if (i + 1 < params.size() && switches.recorder_file.empty()) switches.recorder_file = params[++i];
    } else if (StartsWithNoCase(param, "-connect")) {
      switches.connect = true;
    } else if (StartsWithNoCase(param, "-adr")) {
      // "-adr7x" names no address.
      const std::optional<int64_t> address = foundation::ReadFieldInteger(param.substr(4), INT32_MIN, INT32_MAX);
      // 0 doubles as "not set", so "-adr0" does not keep a later "-adr5" from counting.
      if (switches.address == 0 && address) switches.address = static_cast<int>(*address);
    } else if (i == 0 && param.size() > 4 && StartsWithNoCase(param.substr(param.size() - 4), ".rmp")) {
      switches.stand_file = param;
    } else {
      // These tests are independent, not a chain. A tool's switch must be in
      // kInstrumentModeSwitches for the mode and also have its own line below for its flag.
      if (StartsWithNoCase(param, "-kaprium")) switches.kaprium = true;
      for (const char* name : kInstrumentModeSwitches)
        if (StartsWithNoCase(param, name)) switches.instrument_mode = true;
      if (StartsWithNoCase(param, "-tnz")) switches.tnz = true;
      if (StartsWithNoCase(param, "-gdu31")) switches.gdu31 = true;
      if (StartsWithNoCase(param, "-lrg")) switches.lrg = true;
      // The flag, not the text, marks the first one as taken, so an empty "-a=" also shuts out
      // later ones.
      if (StartsWithNoCase(param, "-a=") && !switches.has_lrg_address) {
        switches.lrg_address = param.substr(3);
        switches.has_lrg_address = true;
      }
      if (StartsWithNoCase(param, "-vti")) switches.vti = true;
      if (StartsWithNoCase(param, "-kvf")) switches.kvf = true;
      if (StartsWithNoCase(param, "-torvind")) switches.torvind = true;
      if (StartsWithNoCase(param, "-zbbus")) switches.zbbus = true;
      if (StartsWithNoCase(param, "-bvdo2dih6di6")) switches.bvdo2dih6di6 = true;
      if (StartsWithNoCase(param, "-modbus")) switches.modbus = true;
      if (StartsWithNoCase(param, "-par=") && !switches.has_parameter) {
        // Skips the five characters of the prefix: "-par=12" gives "12".
        switches.parameter = param.substr(5);
        switches.has_parameter = true;
      }
      for (const char* name : kNotBuiltSwitches) {
        if (StartsWithNoCase(param, name)) {
          switches.refused.push_back(param);
          // One parameter is reported once, even if several names in the list match it.
          break;
        }
      }
    }
  }
  return switches;
}

// The wording speaks of the registry, so it suits "reg" alone; another entry in kNotBuiltSwitches
// would need its own text.
std::string shell::RefusedSwitchText(const std::string& param) {
  return "Ключ \"" + param + "\" не поддерживается: в этой системе нет реестра Windows";
}
