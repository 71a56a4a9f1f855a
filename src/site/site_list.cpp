#include "site/site_list.h"

#include <dirent.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/ini_text.h"
#include "foundation/message_log.h"
#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "foundation/saved_file_check.h"
#include "foundation/text_buffer.h"
#include "foundation/text_hex.h"
#include "foundation/typed_number.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "services/file_backup.h"
#include "site/controller_identity.h"
#include "site/equipment_table.h"

std::array<SObjectRecord, kMaxObjects> SiteRecords;
int SiteCount = 0;

namespace {

// Number of "OBJECT<n>" sections, from the first, that hold the list as it
// was last loaded or saved. Sections behind them are not the list's.
int g_listed_count = 0;
// Sites removed from the list since it was last loaded or saved, in order
// (each index as the list stood when it was removed).
std::vector<int> g_removed;

// Sections and keys.
const char kSetup[] = "SETUP";
const char kConnection[] = "CONNECTION";
const char kDriver[] = "DRIVER";
const char kCfgPath[] = "CfgPath";
const char kObjectParName[] = "object.par";

// Defaults of the texts in both files.
const char kDefaultRs232[] = "1";
const char kDefaultRuf47[] = "1,1";
const char kDefaultV2000[] = "1,123-45-67,0,600,240";
const char kDefaultUdp[] = "192.168.1.1";
const char kDefaultHost[] = "127.0.0.1";
const char kDefaultChannel[] = "0.0.0.0";

std::string SectionName(int i) { return "OBJECT" + std::to_string(static_cast<unsigned>(i) + 1u); }

std::string CutText(const std::string& text) { return foundation::CutToBufferSize(text, kObjectTextSize); }
std::string CutHost(const std::string& text) { return foundation::CutToBufferSize(text, kObjectHostSize); }

uint8_t Flag(int value) { return value != 0 ? 1 : 0; }

// The numbers of one file of a site, each taken whole within its field's
// range: a damaged one ("abc", empty, "7x", out of range) is never read as
// 0 or as its leading digits. The first one is kept with the text that
// names the file and its line; the caller then takes nothing of the file.
class SiteNumbers {
 public:
  explicit SiteNumbers(TMYIniFile& file) : file_(file) {}

  // `fallback` when the key is absent.
  int32_t Whole(const std::string& section, const char* key, int32_t fallback, int64_t min, int64_t max) {
    if (!file_.ValueExists(section, key)) return fallback;
    const auto value = foundation::ReadFieldInteger(file_.ReadString(section, key, std::string()), min, max);
    if (!value) Refuse(section, key);
    return static_cast<int32_t>(value.value_or(fallback));
  }
  // A flag as the file writes it ("1"/"0", "True"/"False", "-1").
  uint8_t Flag(const std::string& section, const char* key) {
    if (!file_.ValueExists(section, key)) return 0;
    foundation::SavedFileCheck probe("", "");
    const auto flag = probe.IniFlag(section, key, file_.ReadString(section, key, std::string()));
    if (!flag) Refuse(section, key);
    return flag.value_or(false) ? 1 : 0;
  }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  void Refuse(const std::string& section, const char* key) {
    if (!error_.empty()) return;
    // The lines as the file holds them; a list not on disk as it would be written.
    std::string bytes;
    if (!foundation::ReadSavedFile(file_.FileName(), sys::kSettingsFileLimit, bytes, nullptr))
      bytes = file_.ToFileBytes();
    error_ = foundation::BadValueText(file_.FileName(), bytes, section, key);
  }

  TMYIniFile& file_;
  std::string error_;
};

// A folder as read from a settings file: Windows separators become ours, a
// relative folder lies in the data folder, and it ends with a separator. An
// empty folder stays empty (it names no site).
std::string NormalizeFolder(std::string folder) {
  if (folder.empty()) return folder;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (!IsFullPath(folder)) folder = DataFolder + folder;
  AddTrailingBackslash(folder);
  return folder;
}

// Hexadecimal value of a binary field: the bytes are taken only when the
// text holds all of them, so a short or broken value leaves the field as it
// was.
void ReadHexField(TMYIniFile& file, const char* section, const char* key, void* field, size_t size) {
  const std::string text = file.ReadString(section, key, std::string());
  std::vector<uint8_t> bytes(size);
  if (HexToBytes(text, bytes.data(), size) == 1) std::memcpy(field, bytes.data(), size);
}

void WriteHexField(TMYIniFile& file, const char* section, const char* key, const void* field, size_t size) {
  file.WriteString(section, key, BytesToHex(static_cast<const uint8_t*>(field), size));
}

// The controller keys, shared by "SETUP" of "object.par" and the older
// "OBJECT<n>" format.
void ReadControllerKeys(SObjectRecord& record, TMYIniFile& file, const char* section, SiteNumbers& numbers) {
  record.PollParam = static_cast<uint16_t>(numbers.Whole(section, "OPROSPARAM", 0, 0, 65535));
  record.Threshold = numbers.Whole(section, "POROG", 0, 0, 255);
  ReadHexField(file, section, "OMVRVERSION", &record.OmvrVersion, sizeof record.OmvrVersion);
  ReadHexField(file, section, "OMVRPARAM", record.OmvrParam.data(), sizeof record.OmvrParam);
  ReadHexField(file, section, "OMVRNABORPARAM", record.OmvrDialParams.data(), sizeof record.OmvrDialParams);
  ReadHexField(file, section, "VERSION", &record.Version, sizeof record.Version);
  record.ZoneCount = static_cast<uint16_t>(numbers.Whole(section, "OHRZONECOUNT", 0, 0, 65535));
  ReadHexField(file, section, "ZVDKS", &record.Checksums, sizeof record.Checksums);
  ReadHexField(file, section, "OHRZONEKS", &record.ZoneChecksum, sizeof record.ZoneChecksum);
}

void ReadConnectionTexts(SObjectRecord& record, TMYIniFile& file, const std::string& section) {
  record.SerialText = CutText(file.ReadString(section, "RS232", kDefaultRs232));
  record.LineText = CutText(file.ReadString(section, "RUF47", kDefaultRuf47));
  record.PhoneText = CutText(file.ReadString(section, "V2000", kDefaultV2000));
  record.NetworkText = CutText(file.ReadString(section, "UDP", kDefaultUdp));
}

// The remote port: its kind up to 4 (one below 0, as a hand-edited file may
// hold, is no remote port) and a port the site dialog takes (0 when there
// is no remote port).
void ReadRemotePort(SObjectRecord& record, TMYIniFile& file, const std::string& section, SiteNumbers& numbers) {
  record.RemoteComType = numbers.Whole(section, "RemoteCOMType", 0, INT32_MIN, kMaxRemoteComType);
  record.RemoteComAddr = CutHost(file.ReadString(section, "RemoteCOMAddr", kDefaultHost));
  record.RemoteComPort = numbers.Whole(section, "RemoteCOMPort", 2000, 0, 65535);
}

void ReadMonitoringKeys(SObjectRecord& record, TMYIniFile& file, const std::string& section, SiteNumbers& numbers) {
  record.GKClearLog = numbers.Flag(section, "GKClearLog");
  // Whatever whole number of milliseconds the site dialog lets through: a
  // damaged one is refused with the file; absent, the default.
  record.GKPeriod = numbers.Whole(section, "GKPeriod", 500, 0, INT32_MAX);
  record.GKPCQual = SData();
  record.GKPCQual.Parse(file.ReadString(section, "GKPCQual", kDefaultChannel));
  record.GKDevQual = SData();
  record.GKDevQual.Parse(file.ReadString(section, "GKDevQual", kDefaultChannel));
  record.GKWriteLog = numbers.Flag(section, "GKWriteLog");
  record.GKWriteTraffic = numbers.Flag(section, "GKWriteTraffic");
  record.GKDisableNoiseProof = numbers.Flag(section, "GKDisableNoiseProof");
}

// Files of a site folder written on Windows may differ in letter case: the
// exact name first, then a name equal but for the case of A-Z.
std::string FindFileAnyCase(const std::string& path) {
  if (sys::FileExists(path)) return path;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      if (initext::SameTextAscii(entry->d_name, name)) {
        found = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + entry->d_name;
        if (sys::FileExists(found)) break;
        found.clear();
      }
    }
    ::closedir(dir);
  }
  return found.empty() ? path : found;
}

// ---- Sections "OBJECT<n>" of the whole file, for the list writer ----

// n of a section named "OBJECT<n>" (A-Z case folded, decimal without leading
// zeros, as the lookup by name finds it); 0 for any other section.
int ObjectSectionNumber(const std::string& name) {
  if (name.size() < 7 || name.size() > 13 || !initext::SameTextAscii(name.substr(0, 6), "OBJECT")) return 0;
  if (name[6] == '0') return 0;
  long value = 0;
  for (size_t i = 6; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    value = value * 10 + (name[i] - '0');
  }
  return value > 1000000 ? 0 : static_cast<int>(value);
}

int HighestObjectSection(const TMYIniFile& file) {
  int highest = 0;
  for (const auto& section : file.Sections()) highest = std::max(highest, ObjectSectionNumber(section.Name));
  return highest;
}

// The keys of a section as the lookup sees them: the first of each name.
std::vector<std::pair<std::string, std::string>> SectionKeys(const TMYIniFile& file, const std::string& name) {
  std::vector<std::pair<std::string, std::string>> keys;
  for (const auto& section : file.Sections()) {
    if (!initext::SameTextLocale(section.Name, name)) continue;
    for (const auto& key : section.Keys) {
      const bool seen = std::any_of(keys.begin(), keys.end(),
                                    [&](const auto& k) { return initext::SameTextLocale(k.first, key.Name); });
      if (!seen) keys.emplace_back(key.Name, key.Value.Text);
    }
    break;
  }
  return keys;
}

}  // namespace

void ResetObjectSetup(SObjectRecord& record) { record = SObjectRecord(); }

bool LoadObjectFromIni(SObjectRecord& record, TMYIniFile& file, int i, bool folder_only, std::string* refusal) {
  const std::string section = SectionName(i);
  if (folder_only) {
    record.FolderText = file.ReadString(section, kCfgPath, std::string());
    record.Folder = NormalizeFolder(record.FolderText);
    return !record.Folder.empty();
  }
  // Read into a copy: a damaged number leaves the record as it was.
  SiteNumbers numbers(file);
  SObjectRecord next = record;
  next.Name = CutText(file.ReadString(section, "NAME", std::string()));
  ReadConnectionTexts(next, file, section);
  next.ConnectionKind = numbers.Whole(section, "CONNECTION", 0, 0, kMaxObjectType);
  next.FolderText = file.ReadString(section, kCfgPath, std::string());
  next.Folder = NormalizeFolder(next.FolderText);
  next.Address = numbers.Whole(section, "DN", 255, INT32_MIN, INT32_MAX);
  ReadRemotePort(next, file, section, numbers);
  ReadMonitoringKeys(next, file, section, numbers);
  if (!numbers.ok()) {
    if (refusal) *refusal = numbers.error();
    return false;
  }
  record = std::move(next);
  return !record.Name.empty();
}

bool LoadObjectSetupFromIni(SObjectRecord& record, TMYIniFile& file, int i, std::string* refusal) {
  SiteNumbers numbers(file);
  SObjectRecord next = record;
  ReadControllerKeys(next, file, SectionName(i).c_str(), numbers);
  if (!numbers.ok()) {
    if (refusal) *refusal = numbers.error();
    return false;
  }
  record = std::move(next);
  return true;
}

void SaveObjectCfgPath(const SObjectRecord& record, TMYIniFile& file, int i) {
  const bool as_read = !record.FolderText.empty() && NormalizeFolder(record.FolderText) == record.Folder;
  file.WriteString(SectionName(i), kCfgPath, as_read ? record.FolderText : record.Folder);
}

std::string SiteFolderOfText(const std::string& text) { return NormalizeFolder(text); }

std::string ObjectParFileName(const SObjectRecord& record) { return record.Folder + kObjectParName; }

int LoadObjectPar(SObjectRecord& record, const std::string& path, std::string* refusal) {
  const std::string name = FindFileAnyCase(path.empty() ? ObjectParFileName(record) : path);
  if (!sys::FileExists(name)) return kObjectParMissing;
  TMYIniFile file(name);
  return site::ReadObjectPar(record, file, refusal);
}

int site::ReadObjectPar(SObjectRecord& record, TMYIniFile& file, std::string* refusal) {
  // Read into a copy: a damaged number leaves the record as it was.
  SiteNumbers numbers(file);
  SObjectRecord next = record;
  next.Name = CutText(file.ReadString(kSetup, "NAME", std::string()));
  next.Address = numbers.Whole(kSetup, "DN", 255, INT32_MIN, INT32_MAX);
  ReadControllerKeys(next, file, kSetup, numbers);
  ReadHexField(file, kSetup, "PARAMEX", &next.PollParams, sizeof next.PollParams);
  const bool connection = file.SectionExists(kConnection);
  if (connection) {
    next.ConnectionKind = numbers.Whole(kConnection, "CONNECTION", 0, 0, kMaxObjectType);
    ReadConnectionTexts(next, file, kConnection);
    ReadRemotePort(next, file, kConnection, numbers);
    ReadMonitoringKeys(next, file, kDriver, numbers);
  }
  if (!numbers.ok()) {
    if (refusal) *refusal = numbers.error();
    return kObjectParDamaged;
  }
  record = std::move(next);
  return connection ? kObjectParComplete : kObjectParNoConnection;
}

bool SaveObjectPar(const SObjectRecord& record, const std::string& path, std::string* reason) {
  const std::string name = path.empty() ? ObjectParFileName(record) : path;
  // A site whose file was refused is not written over with what was not
  // read from it.
  if (!record.LoadRefusal.empty()) {
    if (reason) *reason = record.LoadRefusal;
    return false;
  }
  try {
    TMYIniFile file(name);
    file.WriteString(kSetup, "NAME", CutText(record.Name));
    file.WriteInteger(kSetup, "DN", record.Address);
    file.WriteInteger(kSetup, "OPROSPARAM", record.PollParam);
    file.WriteInteger(kSetup, "POROG", record.Threshold);
    WriteHexField(file, kSetup, "OMVRVERSION", &record.OmvrVersion, sizeof record.OmvrVersion);
    WriteHexField(file, kSetup, "OMVRPARAM", record.OmvrParam.data(), sizeof record.OmvrParam);
    WriteHexField(file, kSetup, "OMVRNABORPARAM", record.OmvrDialParams.data(), sizeof record.OmvrDialParams);
    WriteHexField(file, kSetup, "VERSION", &record.Version, sizeof record.Version);
    file.WriteInteger(kSetup, "OHRZONECOUNT", record.ZoneCount);
    WriteHexField(file, kSetup, "ZVDKS", &record.Checksums, sizeof record.Checksums);
    WriteHexField(file, kSetup, "OHRZONEKS", &record.ZoneChecksum, sizeof record.ZoneChecksum);
    WriteHexField(file, kSetup, "PARAMEX", &record.PollParams, sizeof record.PollParams);

    file.WriteInteger(kConnection, "CONNECTION", record.ConnectionKind);
    file.WriteString(kConnection, "RS232", CutText(record.SerialText));
    file.WriteString(kConnection, "RUF47", CutText(record.LineText));
    file.WriteString(kConnection, "V2000", CutText(record.PhoneText));
    file.WriteString(kConnection, "UDP", CutText(record.NetworkText));
    file.WriteInteger(kConnection, "RemoteCOMType", record.RemoteComType);
    file.WriteString(kConnection, "RemoteCOMAddr", CutHost(record.RemoteComAddr));
    file.WriteInteger(kConnection, "RemoteCOMPort", record.RemoteComPort);

    file.WriteBool(kDriver, "GKClearLog", record.GKClearLog != 0);
    file.WriteInteger(kDriver, "GKPeriod", record.GKPeriod);
    file.WriteString(kDriver, "GKPCQual", record.GKPCQual.ToText());
    file.WriteString(kDriver, "GKDevQual", record.GKDevQual.ToText());
    file.WriteBool(kDriver, "GKWriteLog", record.GKWriteLog != 0);
    file.WriteBool(kDriver, "GKWriteTraffic", record.GKWriteTraffic != 0);
    file.WriteBool(kDriver, "GKDisableNoiseProof", record.GKDisableNoiseProof != 0);
    // The safe save keeps the roll-back copy (copied, not moved) and leaves
    // the current file when the write fails; the object then writes nothing.
    const services::FileSave saved = services::SaveUserFile(name, file.ToFileBytes());
    file.ClearModified();
    if (!saved.ok && reason) *reason = saved.reason;
    return saved.ok;
  } catch (...) {
    return false;
  }
}

void CopyObjectSettings(SObjectRecord& record, const SObjectDialogValues& values) {
  record.RemoteComType = values.RemoteComType;
  record.RemoteComAddr = CutHost(values.RemoteComAddr);
  record.RemoteComPort = values.RemoteComPort;
  record.Address = values.Address;
  record.GKClearLog = Flag(values.GKClearLog);
  record.GKPeriod = values.GKPeriod;
  record.GKWriteLog = Flag(values.GKWriteLog);
  record.GKWriteTraffic = Flag(values.GKWriteTraffic);
  record.GKDisableNoiseProof = Flag(values.GKDisableNoiseProof);
}

bool EnsureObjectLogFolder(const SObjectRecord& record) {
  std::string folder = record.Folder;
  AddTrailingBackslash(folder);
  if (!record.Folder.empty() && sys::MakeFolders(folder + "LOG/")) return true;
  ShowErrorMessage("Неверная директория для файлов объекта:\n\"%s\"", record.Folder.c_str());
  return false;
}

std::string RemoteComTypePrefix(const SObjectRecord& record) {
  switch (record.RemoteComType) {
    case 1:
      return "RS2UDP:";
    case 2:
      return "UDP:";
    case 3:
      return "TCP:";
    case 4:
      return "ZIBUDP:";
    default:
      return std::string();
  }
}

uint16_t PollParamsSum(const SObjectRecord& record) {
  const uint32_t sum = (record.PollParam & 0x7Fu) + (record.PollParam >> 8) + static_cast<uint32_t>(record.Threshold);
  return static_cast<uint16_t>(sum & 0xFFFFu);
}

uint16_t PollParamsChecksum(const SObjectRecord& record) {
  // Line-bus controllers from version 339 on keep their poll parameters as
  // one block with its own CRC.
  constexpr int kParamBlockAbove = 338;
  if (IsLineBusController(record.Version) && GetControllerVersionNumber(record.Version) > kParamBlockAbove) {
    return record.PollParams.Crc();
  }
  uint16_t crc = 0;
  crc = Crc16Step(static_cast<uint8_t>(record.PollParam & 0x7F), crc);
  crc = Crc16Step(static_cast<uint8_t>(record.PollParam >> 8), crc);
  crc = Crc16Step(static_cast<uint8_t>(record.Threshold & 0xFF), crc);
  return crc;
}

void site::LoadSiteList(TMYIniFile& file) {
  int count = 0;
  for (int i = 0; i < kMaxObjects; ++i) {
    SObjectRecord& record = SiteRecords[static_cast<size_t>(i)];
    ResetObjectSetup(record);
    if (!LoadObjectFromIni(record, file, i, true)) {
      ResetObjectSetup(record);
      break;
    }
    std::string refusal;
    switch (LoadObjectPar(record, std::string(), &refusal)) {
      case kObjectParComplete:
        break;
      case kObjectParMissing:
        // An old list: the whole record is in the section; carry it over.
        LoadObjectFromIni(record, file, i, false, &refusal);
        if (refusal.empty() && LoadObjectSetupFromIni(record, file, i, &refusal)) SaveObjectPar(record, std::string());
        break;
      case kObjectParDamaged:
        break;
      default: {
        // A file without its connection part: take the older format when the
        // section has it. Read into a copy, so that a section without it
        // does not wipe the name and keys just read from the file.
        SObjectRecord old = record;
        if (LoadObjectFromIni(old, file, i, false, &refusal)) {
          record = std::move(old);
          SaveObjectPar(record, std::string());
        }
        break;
      }
    }
    // A damaged number: the site stays listed under its folder, marked, and
    // its files are not written until the number is mended by hand.
    if (!refusal.empty()) {
      record.LoadRefusal = refusal;
      ShowErrorMessage("%s", refusal.c_str());
    }
    ++count;
  }
  for (int i = count; i < kMaxObjects; ++i) ResetObjectSetup(SiteRecords[static_cast<size_t>(i)]);
  SiteCount = count;
  g_listed_count = count;
  g_removed.clear();
}

void site::NoteSiteRemoved(int index) { g_removed.push_back(index); }

void site::SaveSiteList(TMYIniFile& file) {
  // A removed site's section goes, and every later one moves up whole.
  for (const int removed : std::exchange(g_removed, {})) {
    if (removed < 0 || removed >= g_listed_count) continue;
    for (int i = removed; i + 1 < g_listed_count; ++i) {
      const auto keys = SectionKeys(file, SectionName(i + 1));
      file.EraseSection(SectionName(i));
      for (const auto& key : keys) file.WriteString(SectionName(i), key.first, key.second);
    }
    file.EraseSection(SectionName(g_listed_count - 1));
    --g_listed_count;
  }
  const int count = std::clamp(SiteCount, 0, kMaxObjects);
  for (int i = 0; i < count; ++i) {
    if (i >= g_listed_count) {
      // A section beyond the list as loaded belongs to a site hidden behind
      // a gap of the file: move it up instead of writing over it.
      const std::string section = SectionName(i);
      if (!file.ReadString(section, kCfgPath, std::string()).empty()) {
        const auto keys = SectionKeys(file, section);
        const std::string target = SectionName(std::max(HighestObjectSection(file), count));
        for (const auto& key : keys) file.WriteString(target, key.first, key.second);
        // The new site gets the section empty: none of the hidden site's
        // keys may turn up in its record.
        file.EraseSection(section);
      }
    }
    SaveObjectCfgPath(SiteRecords[static_cast<size_t>(i)], file, i);
  }
  // Sites that left the list: end the list there, so they do not come back.
  for (int i = count; i < g_listed_count; ++i) {
    const std::string section = SectionName(i);
    if (file.ValueExists(section, kCfgPath)) file.WriteString(section, kCfgPath, std::string());
  }
  g_listed_count = count;
}

std::string GetObjectFilePath(int site_index, const std::string& file_name, int level) {
  if (site_index < 0 || site_index >= SiteCount || site_index >= kMaxObjects) return std::string();
  const std::string& folder = SiteRecords[static_cast<size_t>(site_index)].Folder;
  if (file_name.empty()) return folder;
  const std::string current = services::ResolveFileNameCase(services::JoinPath(folder, file_name));
  if (level <= 0) return current;
  return services::ResolveFileNameCase(services::RollBackCopyPath(current, level));
}
