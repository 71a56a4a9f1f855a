#pragma once
// Start-up of the program's folders and logs: fixes the program folder and
// the data folder and the names of the files kept in it.

#include <string>
#include <vector>

namespace sys {
class FolderLock;
}

namespace shell {

// Sets ProgramFolder from the executable's folder and DataFolder from the
// marker rule (program folder when "ormix.iss" lies beside the executable,
// otherwise $XDG_DATA_HOME/ormix/, created when missing), then the names of
// the program log, operator log, position file and last-documents file.
// `program_folder` overrides the executable's folder (tests).
void InitProgramFolders(const std::string& program_folder = std::string());

// The data folder belongs to one running program at a time: two copies on
// one folder would each write back the site files they loaded at start and
// undo the other's changes. Takes the lock file "ormix.lock" of `data_folder`
// into `lock` (held until `lock` goes; the kernel drops it when the program
// ends in any way). False, with the operator's text in `refusal`, when
// another program holds it: that start must end before it writes anything.
// A folder whose lock file cannot be made (a read-only folder, a file
// system without locks) is not refused: the start goes on unlocked and the
// program log says so.
bool LockDataFolder(const std::string& data_folder, sys::FolderLock& lock, std::string* refusal);
// "Папка данных ... уже открыта другой копией программы (процесс N). ...";
// pid 0 when the holder's id could not be read.
std::string DataFolderBusyText(const std::string& data_folder, long pid);

}  // namespace shell

// What the start-up switches of the command line ask for.
//   "obj<n>"    select site n (1-based) of the list
//   "-connect"  connect to the selected site at the first showing
//   "-adr<n>"   the device address the line search starts at
// The switches of parts that the program does not have are listed in
// `refused`, each to be reported to the engineer. The radio block window's
// switches ("-cnts", "-brel", "-radiopos", "-irbastemp", "-dm",
// "-irbaskap", "-irbaspov", "-iirbaspov", "-kalib", "-ikalib") are not read
// here: that window acts on them when it is first shown.
struct SStartupSwitches {
  int site_index = -1;  // -1: none asked
  bool connect = false;
  int address = 0;
  // "-gdu31", "-lrg", "-vti", "-tnz", "-kvf", "-torvind", "-zbbus",
  // "-bvdo2dih6di6" and "-modbus" start in instrument mode.
  bool instrument_mode = false;
  // The tools the instrument list opens when it is first shown, in this
  // order: "-tnz" the TNZ controller window, "-gdu31" the ГДУ-31 alarms
  // window, "-lrg" the LRG-DIN module, "-vti" the talk-unit window, "-kvf"
  // the ЕЗМ-GSM logger window, "-torvind" the ТОРВИН-Д sensors window,
  // "-zbbus" the ZB-БУС module and "-bvdo2dih6di6" the ZB-DO3-DIH6-DI6
  // module (after any of them the program ends with the window), "-modbus"
  // the Modbus tool.
  bool tnz = false;
  bool gdu31 = false;
  // "-lrg": the LRG-DIN module window, on the address after "-a=" (the
  // first one, the text as written) when one is given.
  bool lrg = false;
  std::string lrg_address;
  bool has_lrg_address = false;
  bool vti = false;
  bool kvf = false;
  bool torvind = false;
  bool zbbus = false;
  bool bvdo2dih6di6 = false;
  bool modbus = false;
  // The text after "-par=" (the instrument's address a desktop shortcut
  // gives with "-tnz", "-gdu31", "-zbbus" or "-bvdo2dih6di6"); empty when
  // none was given.
  std::string parameter;
  bool has_parameter = false;
  // "dr" followed by a file path: only the house recorder editor on that
  // file, and the program ends when it closes; empty otherwise.
  std::string recorder_file;
  // A stand calibration file (".rmp") as the first argument, or "-kaprium":
  // the calibration stand opens when the main window is first shown.
  std::string stand_file;
  bool kaprium = false;
  std::vector<std::string> refused;
};
namespace shell {

SStartupSwitches ParseStartupSwitches(const std::vector<std::string>& params);
// "Ключ \"reg\" не поддерживается: в этой системе нет реестра Windows".
std::string RefusedSwitchText(const std::string& param);

}  // namespace shell
