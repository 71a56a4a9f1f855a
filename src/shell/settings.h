#pragma once
// The program settings the shell keeps in the [SETUP] section of "ormix.ini"
// (data folder) and the serial port map of its [PORTS] section.
//
// [SETUP] keys read at start and written back by the settings writer:
//   TestOpros            attempts of line exchanges (default 2; below 1 reads as 2);
//                        the value a window sets for the rest of the run
//                        (link/link_settings.h) is not written back
//   DetectDRBF           identify line adapters further (default 1)
//   LocalNetInterface    local address of every socket (default "0.0.0.0")
//   TcpConnectionTimeout seconds a raw TCP port waits (default 5)
//   DebugRS232           serial exchange logs on (ComLogEnabled, default 0)
//   USECONFIGFILE        shared configuration file for network work: when
//                        it exists, the site list is read from and written
//                        to it instead of "ormix.ini" (default empty)
//   InstrumentMode       the program starts in instrument mode (default 0)
//   ProgramMode          interface mode; 2 lists and accepts only the
//                        ФНВ-[Т/М/МЕ/ПК] kinds (default 0)
//   IgnoredPorts         serial devices the port lists leave out, separated
//                        by ',', ';' or blanks ("ttyS0,/dev/ttyS1")
//   BroadcastInterface   the network adapter (interface name, "eth0") that
//                        limited broadcasts (255.255.255.255) leave
//                        through; empty: the system's choice. Applied once
//                        when read at start (an adapter that is not there
//                        leaves the system's choice; the key is kept), and
//                        by the settings dialog when the operator changes
//                        it. Written only when set or already in the file.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/my_ini_file.h"
#include "services/program_helpers.h"  // IgnoredPorts

inline constexpr const char* kSetupSection = "SETUP";
inline constexpr const char* kPortsSection = "PORTS";
// The most line-exchange attempts the settings window lets through.
inline constexpr int32_t kMostTestOpros = 255;

// The shell's own [SETUP] values (the connection layer's are in
// link/link_settings.h, ComLogEnabled in foundation/program_globals.h).
extern std::string UseConfigFile;
extern bool InstrumentMode;
extern int32_t ProgramMode;

namespace shell {

// DataFolder + "ormix.ini".
std::string ProgramSettingsFileName();

// The file that holds the site list: the file named by USECONFIGFILE when it
// exists, otherwise the program settings file.
std::string SiteListFileName();
bool UsesSharedConfigFile();

// Reads the [SETUP] keys into the program-wide values (defaults for the
// missing ones); a damaged number of ReadSetupNumbers is shown in a box.
void ReadSetupSection(TMYIniFile& ini);
// The numbers of [SETUP]: TestOpros (whole, at most kMostTestOpros; below 1
// reads as 2), the flags DetectDRBF, DebugRS232 (into ComLogEnabled) and
// InstrumentMode, and ProgramMode (a whole 32-bit number). A damaged one
// ("abc", empty, "7x", out of range, a flag other than 1/0/-1/True/False)
// keeps all five values in use; false with the text naming the file and the
// line in `refusal`.
bool ReadSetupNumbers(TMYIniFile& ini, std::string* refusal);
// Writes the program-wide values into [SETUP] (TestOpros as read or as the
// settings dialog last set it); other keys of the section and
// other sections stay as they are. USECONFIGFILE is written only when it is
// set or was in the file.
void WriteSetupSection(TMYIniFile& ini);

// The [PORTS] section: "COM<n>=<device path>" entries. Entries whose key is
// not "COM" and a number of 1 or more, or whose value is empty, are skipped.
std::map<int, std::string> ReadPortsSection(TMYIniFile& ini);

// Reads the settings at start: [SETUP] and [PORTS] of "ormix.ini" (the
// port map is installed for the serial ports), then the site list and the
// instrument registry (DeviceRegistry, replaced) from the file of
// SiteListFileName; switching to the shared file is logged.
void ReadProgramSettings();

// Writes [SETUP] of "ormix.ini" (the file is loaded first and written back
// whole), the site list and the instrument registry: into the shared configuration file when it
// exists, else into "ormix.ini". Every file written keeps a roll-back copy
// first, whatever `backup` says (the callers' flag: a save without it may
// rewrite the site list and the registry too). Sections whose contents did
// not change keep their bytes, blank lines and comments. False when a file
// could not be written (or its roll-back copy could not be made), with the
// reason in `reason` when given; that file is then unchanged.
bool SaveProgramSettings(bool backup, std::string* reason = nullptr);

// The bytes of `original` (a file in the program's ini form) with every
// section whose keys differ in `edited` replaced by its new contents and the
// sections new in `edited` appended; the other sections, blank lines and
// lines the ini reader skips stay byte for byte. A file in UTF-8 (typed in a
// UTF-8 editor) is taken as its CP1251 form, so the result is CP1251 whole.
std::string MergeChangedSections(const std::string& original, const TMYIniFile& edited);

}  // namespace shell

// ---- The settings dialog's values ----

// What the settings dialog edits.
struct SSetupValues {
  int32_t TestOpros = 2;
  bool DetectDRBF = true;
  std::string LocalNetInterface = "0.0.0.0";
  int32_t TcpConnectionTimeout = 5;
  bool DebugRS232 = false;  // ComLogEnabled
  std::string BroadcastInterface;  // adapter name; empty: the system's choice
};

namespace shell {

// The program-wide values as they are now.
SSetupValues CurrentSetupValues();
// Empty when the values may be taken, otherwise the message the dialog
// shows: attempts 1..255, a local address that is empty or a dotted IPv4
// address, a connect wait of 1..600 seconds.
std::string CheckSetupValues(const SSetupValues& values);
// Makes the values the program-wide ones (ComLogEnabled follows DebugRS232).
// The broadcast adapter is only kept as the setting: the settings dialog
// applies a new choice itself.
void ApplySetupValues(const SSetupValues& values);

}  // namespace shell
