#pragma once
// The site list. A site ("object" in the program's words) is one building or
// group of buildings served by a main controller; the program keeps at most
// 38 of them. Each site has a record in memory, a folder of its own, a
// section "OBJECT<n>" (n = position + 1) in the program settings file
// "ormix.ini" that names the folder (key CfgPath), and the settings file
// "object.par" in that folder with the rest of the record.
//
// An older format kept the whole record in the "OBJECT<n>" section; the list
// loader still reads it and carries such a site over into a new "object.par".
//
// Value forms in both files: integers in decimal, flags "0"/"1", channel
// addresses "%u.%u.%u.%u", the binary records as upper-case hexadecimal
// (two digits a byte, record byte order). A binary value shorter than its
// record leaves the field unchanged.
//
// The list and its functions belong to the main thread. What depends on a
// record's connection kind (names, text field, descriptions, the factory) is
// in link/connection_kinds.h.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/channel_address.h"
#include "foundation/my_ini_file.h"
#include "site/controller_records.h"

inline constexpr int kMaxObjects = 38;
// Connection kinds of a site record, 0..11; their names, text fields and
// flags are rows of the connection kinds table (link/connection_kinds.h).
inline constexpr int32_t kMaxObjectType = 11;
// Remote port kinds: 0 none, 1..4.
inline constexpr int32_t kMaxRemoteComType = 4;

// Text fields are held as UTF-8 and cut to what their original buffers held
// (39 characters for the 40-character fields, 99 for the host).
inline constexpr size_t kObjectTextSize = 40;
inline constexpr size_t kObjectHostSize = 100;

// One site record; the initialisers are the record defaults.
struct SObjectRecord {
  std::string Name;                       // shown in the site list
  // Set when a number of the site's file was damaged at loading: the text
  // naming the file and the line. Such a site's file is not written.
  std::string LoadRefusal;
  std::string Folder;                     // the site's folder, ending with '/'
  // CfgPath as it was read or typed ("site1", "D:\\Objects\\site1"). It is
  // written back while it still names Folder, so a folder named relative
  // to the data folder stays relative; otherwise Folder is written.
  std::string FolderText;
  int32_t Address = 255;                  // controller address (DN)
  int32_t ConnectionKind = 0;             // 0..11 (CONNECTION)
  std::string SerialText;                 // kinds 0, 4, 5, 9 (RS232)
  std::string LineText;                   // kinds 1, 6 (RUF47)
  std::string PhoneText;                  // kind 2; the file path of kind 7 (V2000)
  std::string NetworkText;                // kinds 3, 8, 10, 11 (UDP)
  int32_t RemoteComType = 0;              // 0 none, 1..4 remote port kind (RemoteCOMType)
  std::string RemoteComAddr = "127.0.0.1";  // (RemoteCOMAddr)
  int32_t RemoteComPort = 2000;           // (RemoteCOMPort)
  uint8_t GKClearLog = 0;
  int32_t GKPeriod = 500;
  SData GKPCQual;                         // computer's link-quality channel
  SData GKDevQual;                        // devices' link-quality channel
  uint8_t GKWriteLog = 0;
  uint8_t GKWriteTraffic = 0;
  uint8_t GKDisableNoiseProof = 0;
  // The number of line devices of the site's equipment table, as the table
  // editor last saved it (kept in memory; the table file holds the rows).
  int32_t DeviceCount = 0;
  // Kept in memory only, for the application shell.
  int32_t ShellField1 = 255;
  int32_t ShellField2 = 0;
  std::array<uint8_t, 8> ShellField3{};
  uint8_t ShellField4 = 0;
  uint16_t PollParam = 2633;              // poll-parameter word (OPROSPARAM)
  int32_t Threshold = 128;                // line threshold (POROG)
  SOmvrVersion OmvrVersion;               // (OMVRVERSION)
  std::array<uint8_t, 10> OmvrParam{47, 5, 112, 4, 20, 15, 4, 4, 0, 164};  // (OMVRPARAM)
  std::array<uint16_t, 3> OmvrDialParams{1000, 80, 60};                    // (OMVRNABORPARAM)
  SFnvVersion Version;                    // controller identification (VERSION)
  uint16_t ZoneCount = 0;                 // (OHRZONECOUNT)
  SFnvChecksums Checksums;                // (ZVDKS)
  SFnvStamp ZoneChecksum;                 // (OHRZONEKS)
  SFnvParams PollParams;                  // (PARAMEX)
};

// The values of the shell's site dialog that CopyObjectSettings takes over.
struct SObjectDialogValues {
  int32_t RemoteComType = 0;
  std::string RemoteComAddr;
  int32_t RemoteComPort = 0;
  int32_t Address = 255;
  uint8_t GKClearLog = 0;
  int32_t GKPeriod = 500;
  uint8_t GKWriteLog = 0;
  uint8_t GKWriteTraffic = 0;
  uint8_t GKDisableNoiseProof = 0;
};

// The program-wide list: the 38 records and the number in use.
extern std::array<SObjectRecord, kMaxObjects> SiteRecords;
extern int SiteCount;

// Puts every field to its record default, name and folder included.
void ResetObjectSetup(SObjectRecord& record);

// Reads section "OBJECT<i + 1>". With `folder_only` only CfgPath into the
// folder, false when it is empty; otherwise the connection and monitoring
// keys of the older format with CfgPath, true when the name is not empty. A
// relative folder is taken relative to DataFolder; '\' separators of a
// folder written on Windows become '/'; a trailing '/' is added.
// A number that is not whole within its field's range (CONNECTION 0..11,
// DN any 32-bit number, RemoteCOMType up to 4 (below 0: none), RemoteCOMPort 0..65535, GKPeriod
// 0..2147483647, the GK flags 0/1) leaves the record as it was: false, with
// the text naming the file and the line in `refusal`.
bool LoadObjectFromIni(SObjectRecord& record, TMYIniFile& file, int i, bool folder_only,
                       std::string* refusal = nullptr);
// Reads the nine controller keys of the older format from the same section
// (OPROSPARAM 0..65535, POROG 0..255, OHRZONECOUNT 0..65535; a damaged one
// as above).
bool LoadObjectSetupFromIni(SObjectRecord& record, TMYIniFile& file, int i, std::string* refusal = nullptr);
// Writes CfgPath into section "OBJECT<i + 1>": the text read or typed while
// it still names the record's folder, the folder otherwise.
void SaveObjectCfgPath(const SObjectRecord& record, TMYIniFile& file, int i);

// The folder a CfgPath text names: '\' becomes '/', a relative folder lies
// in DataFolder, a trailing '/' is added; an empty text stays empty.
std::string SiteFolderOfText(const std::string& text);

// The folder followed by "object.par".
std::string ObjectParFileName(const SObjectRecord& record);

// Result codes of LoadObjectPar.
inline constexpr int kObjectParComplete = 0;
inline constexpr int kObjectParNoConnection = 1;
inline constexpr int kObjectParMissing = 3;
// A number of the file is damaged (see LoadObjectFromIni): the record is
// left as it was.
inline constexpr int kObjectParDamaged = 4;

// Reads "object.par" (`path` empty: ObjectParFileName). 3 when the file does
// not exist; otherwise reads "SETUP", then 1 when there is no section
// "CONNECTION", else reads "CONNECTION" and "DRIVER" and gives 0. A file
// named with other letter case (written on Windows) is found as well.
int LoadObjectPar(SObjectRecord& record, const std::string& path = std::string(), std::string* refusal = nullptr);
namespace site {

// The reading part of LoadObjectPar on a loaded file: 1 or 0 as there.
int ReadObjectPar(SObjectRecord& record, TMYIniFile& file, std::string* refusal = nullptr);

}  // namespace site
// Writes the three sections (other sections and keys of the file are kept)
// through the safe save, which keeps a roll-back copy first (the file is
// copied, not moved). False when the copy cannot be made or the file cannot
// be written (the reason in `reason` when given); the old file is then intact.
bool SaveObjectPar(const SObjectRecord& record, const std::string& path = std::string(),
                   std::string* reason = nullptr);

// Takes the site dialog's remote port, controller address and monitoring
// values into the record.
void CopyObjectSettings(SObjectRecord& record, const SObjectDialogValues& values);

// Creates the folder followed by "LOG/" with its parents; on failure shows
// "Неверная директория для файлов объекта:" and the folder, false.
bool EnsureObjectLogFolder(const SObjectRecord& record);

// "RS2UDP:", "UDP:", "TCP:", "ZIBUDP:" for remote port kinds 1..4; else "".
std::string RemoteComTypePrefix(const SObjectRecord& record);

// (poll parameter & 0x7F) + (poll parameter >> 8) + threshold, mod 65536.
uint16_t PollParamsSum(const SObjectRecord& record);
// CRC of the stored SFnvParams block for a line-bus controller above version
// 338; otherwise CRC-16 (0x1021, start 0) over the three poll bytes.
uint16_t PollParamsChecksum(const SObjectRecord& record);

namespace site {

// Loads the list from the program settings file (or the shared
// configuration file): one site per "OBJECT<n>" section with a folder, the
// list ending at the first section without one. A site folder without
// "object.par" gets one made from the older format in the section.
void LoadSiteList(TMYIniFile& file);
// Writes the folder of every site into its section. Sections of sites no
// longer in the list are ended (empty CfgPath), so a deleted site does not
// come back; a section that lay hidden behind a gap of the file when it was
// loaded is moved further up rather than overwritten when the list grows,
// and the new site takes the section over empty.
void SaveSiteList(TMYIniFile& file);
// The site at `index` left the list (its later sites moved up one place):
// the next SaveSiteList moves each later site's section up whole, so that
// the name, ports and other keys a site keeps in its section (a site whose
// folder has no "object.par" yet) stay with its folder.
void NoteSiteRemoved(int index);

}  // namespace site

// Full path of a file in the folder of site `site_index` (0..37, a site of
// the list): level 0 the file itself, level 1..3 its roll-back copy in
// "OLD/"; an empty name gives the folder itself (with its trailing '/'). An
// index outside the list gives "". A file missing under its exact name is
// looked up with other letter case.
std::string GetObjectFilePath(int site_index, const std::string& file_name, int level = 0);
