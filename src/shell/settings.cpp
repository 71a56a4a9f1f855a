#include "shell/settings.h"

#include <QString>

#include <cstdlib>
#include <vector>

#include "channels/gk_settings.h"
#include "foundation/ini_file_bytes.h"
#include "foundation/message_log.h"
#include "foundation/network_adapters.h"
#include "foundation/program_globals.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_number.h"
#include "instruments/device_registry.h"
#include "link/link_settings.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "platform/serial_device.h"
#include "services/file_backup.h"
#include "shell/site_editing.h"
#include "site/site_list.h"

std::string UseConfigFile;
bool InstrumentMode = false;
int32_t ProgramMode = 0;

namespace {

// The engineer's TestOpros: read from the file and set by the settings
// dialog. TestOpros itself is the value of this run, which a window may
// change until the program ends; only this one is saved.
int32_t g_saved_test_opros = 2;
// The BroadcastInterface setting as read or as the settings dialog last set
// it (kept even when its adapter was not there to apply it).
std::string g_broadcast_interface;

}  // namespace

std::string shell::ProgramSettingsFileName() { return DataFolder + "ormix.ini"; }

bool shell::UsesSharedConfigFile() { return !UseConfigFile.empty() && sys::FileExists(UseConfigFile); }

std::string shell::SiteListFileName() {
  return shell::UsesSharedConfigFile() ? UseConfigFile : shell::ProgramSettingsFileName();
}

bool shell::ReadSetupNumbers(TMYIniFile& ini, std::string* refusal) {
  const std::string bytes = ini.ToFileBytes();
  foundation::SavedFileCheck check(ini.FileName(), bytes);
  // Each number is checked before any is taken; a missing key reads as its
  // default.
  int64_t test_opros = 2;
  if (ini.ValueExists(kSetupSection, "TestOpros"))
    test_opros = check.IniInteger(kSetupSection, "TestOpros", ini.ReadString(kSetupSection, "TestOpros", ""),
                                  INT32_MIN, kMostTestOpros)
                     .value_or(2);
  bool detect_drbf = true;
  if (ini.ValueExists(kSetupSection, "DetectDRBF"))
    detect_drbf = check.IniFlag(kSetupSection, "DetectDRBF", ini.ReadString(kSetupSection, "DetectDRBF", ""))
                      .value_or(true);
  // The flags as the settings writer stores them ("1"/"0"; the other forms
  // of a flag the stores write are taken too).
  bool debug_rs232 = false;
  if (ini.ValueExists(kSetupSection, "DebugRS232"))
    debug_rs232 = check.IniFlag(kSetupSection, "DebugRS232", ini.ReadString(kSetupSection, "DebugRS232", ""))
                      .value_or(false);
  bool instrument_mode = false;
  if (ini.ValueExists(kSetupSection, "InstrumentMode"))
    instrument_mode =
        check.IniFlag(kSetupSection, "InstrumentMode", ini.ReadString(kSetupSection, "InstrumentMode", ""))
            .value_or(false);
  int64_t program_mode = 0;
  if (ini.ValueExists(kSetupSection, "ProgramMode"))
    program_mode = check.IniInteger(kSetupSection, "ProgramMode", ini.ReadString(kSetupSection, "ProgramMode", ""),
                                    INT32_MIN, INT32_MAX)
                       .value_or(0);
  if (!check.ok()) {
    if (refusal) *refusal = check.error();
    return false;
  }
  // Stored values below 1 mean the default.
  TestOpros = test_opros < 1 ? 2 : static_cast<int32_t>(test_opros);
  g_saved_test_opros = TestOpros;
  DetectDRBF = detect_drbf ? 1 : 0;
  ProgramMode = static_cast<int32_t>(program_mode);
  ComLogEnabled = debug_rs232;
  InstrumentMode = instrument_mode;
  return true;
}

void shell::ReadSetupSection(TMYIniFile& ini) {
  std::string refusal;
  if (!shell::ReadSetupNumbers(ini, &refusal)) ShowErrorMessage("%s", refusal.c_str());
  LocalNetInterface = ini.ReadString(kSetupSection, "LocalNetInterface", "0.0.0.0");
  // Within the settings window's box (1...600 s).
  TcpConnectionTimeout = foundation::ReadStoredBounded(ini, kSetupSection, "TcpConnectionTimeout", 5, 1, 600);
  UseConfigFile = ini.ReadString(kSetupSection, "USECONFIGFILE", "");
  IgnoredPorts = ini.ReadString(kSetupSection, "IgnoredPorts", "");
  g_broadcast_interface = ini.ReadString(kSetupSection, "BroadcastInterface", "");
  // Once at start; a failure (the adapter is not there) leaves the system's
  // choice.
  if (!g_broadcast_interface.empty()) SetBroadcastRouteInterface(g_broadcast_interface, nullptr);
  refusal.clear();
  if (!channels::ReadGKSettings(ini, kSetupSection, &refusal)) ShowErrorMessage("%s", refusal.c_str());
}

void shell::WriteSetupSection(TMYIniFile& ini) {
  ini.WriteInteger(kSetupSection, "TestOpros", g_saved_test_opros);
  ini.WriteInteger(kSetupSection, "DetectDRBF", DetectDRBF);
  ini.WriteString(kSetupSection, "LocalNetInterface", LocalNetInterface);
  ini.WriteInteger(kSetupSection, "TcpConnectionTimeout", TcpConnectionTimeout);
  ini.WriteBool(kSetupSection, "DebugRS232", ComLogEnabled.load());
  if (!UseConfigFile.empty() || ini.ValueExists(kSetupSection, "USECONFIGFILE"))
    ini.WriteString(kSetupSection, "USECONFIGFILE", UseConfigFile);
  ini.WriteBool(kSetupSection, "InstrumentMode", InstrumentMode);
  ini.WriteInteger(kSetupSection, "ProgramMode", ProgramMode);
  ini.WriteString(kSetupSection, "IgnoredPorts", IgnoredPorts);
  if (!g_broadcast_interface.empty() || ini.ValueExists(kSetupSection, "BroadcastInterface"))
    ini.WriteString(kSetupSection, "BroadcastInterface", g_broadcast_interface);
  channels::WriteGKSettings(ini, kSetupSection);
}

std::map<int, std::string> shell::ReadPortsSection(TMYIniFile& ini) {
  std::map<int, std::string> map;
  for (const auto& section : ini.Sections()) {
    if (QString::fromStdString(section.Name).compare(kPortsSection, Qt::CaseInsensitive) != 0) continue;
    for (const auto& key : section.Keys) {
      const QString name = QString::fromStdString(key.Name);
      if (!name.startsWith("COM", Qt::CaseInsensitive)) continue;
      bool ok = false;
      const int number = name.mid(3).toInt(&ok);
      if (!ok || number < 1 || key.Value.Text.empty()) continue;
      map.emplace(number, key.Value.Text);  // the first entry of a number wins
    }
    break;  // like every lookup of the file, the first section of the name
  }
  return map;
}

namespace {

bool SameSectionName(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

const TMYIniFile::TSectionEntry* FirstSection(const TMYIniFile& ini, const std::string& name) {
  for (const auto& section : ini.Sections())
    if (SameSectionName(section.Name, name)) return &section;
  return nullptr;
}

bool SameKeys(const TMYIniFile::TSectionEntry& a, const TMYIniFile::TSectionEntry& b) {
  if (a.Keys.size() != b.Keys.size()) return false;
  for (size_t i = 0; i < a.Keys.size(); ++i) {
    if (a.Keys[i].Name != b.Keys[i].Name || a.Keys[i].Value.Text != b.Keys[i].Value.Text) return false;
  }
  return true;
}

std::string OneLineText(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// The file form of one section: header and entries, CP1251, CR LF.
std::string RenderSection(const TMYIniFile::TSectionEntry& section) {
  std::string text = "[" + OneLineText(section.Name) + "]\r\n";
  for (const auto& key : section.Keys) text += OneLineText(key.Name) + "=" + OneLineText(key.Value.Text) + "\r\n";
  return cp::Utf8ToCp1251(text);
}

// One section of the file as it lies on disk: its name (UTF-8; empty for
// the lines before the first header) and its bytes, header included.
struct RawBlock {
  std::string name;
  bool is_section = false;
  std::string bytes;
};

// Splits file bytes at the section headers the ini reader recognises: a
// line that, after leading blanks and tabs, begins with '[' and holds ']'
// after at least one character.
std::vector<RawBlock> SplitIntoBlocks(const std::string& bytes) {
  std::vector<RawBlock> blocks(1);
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    end = end == std::string::npos ? bytes.size() : end + 1;
    const std::string line = bytes.substr(pos, end - pos);
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t close = std::string::npos;
    if (i < line.size() && line[i] == '[') close = line.find(']', i + 1);
    if (close != std::string::npos && close > i + 1) {
      RawBlock block;
      block.is_section = true;
      block.name = cp::Cp1251ToUtf8(line.substr(i + 1, close - i - 1));
      blocks.push_back(std::move(block));
    }
    blocks.back().bytes += line;
    pos = end;
  }
  return blocks;
}

// The blank lines at the end of a block (kept after a replaced section).
std::string TrailingBlankLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    end = end == std::string::npos ? bytes.size() : end + 1;
    lines.push_back(bytes.substr(pos, end - pos));
    pos = end;
  }
  std::string tail;
  // The first line is the header: never part of the tail.
  for (size_t i = lines.size(); i > 1; --i) {
    if (lines[i - 1].find_first_not_of(" \t\r\n") != std::string::npos) break;
    tail.insert(0, lines[i - 1]);
  }
  return tail;
}

}  // namespace

std::string shell::MergeChangedSections(const std::string& typed_original, const TMYIniFile& edited) {
  // A file saved from a UTF-8 editor is written back in CP1251 as a whole,
  // so the sections kept as they are share the code page of the new ones.
  const std::string original = initext::AsCp1251FileBytes(typed_original);
  TMYIniFile before("", true);
  before.LoadFromBytes(original);
  std::vector<RawBlock> blocks = SplitIntoBlocks(original);
  std::vector<bool> written(edited.Sections().size(), false);
  std::string out;
  for (const RawBlock& block : blocks) {
    if (!block.is_section) {
      out += block.bytes;
      continue;
    }
    // Only the first section of a name counts: later ones stay as they are.
    const auto& sections = edited.Sections();
    size_t index = sections.size();
    for (size_t i = 0; i < sections.size(); ++i) {
      if (SameSectionName(sections[i].Name, block.name)) {
        index = i;
        break;
      }
    }
    const TMYIniFile::TSectionEntry* old_section = FirstSection(before, block.name);
    // A section the edit removed (the instrument list drops the sections
    // beyond its last instrument) leaves the file with its lines.
    if (index == sections.size() && old_section != nullptr) continue;
    const bool first_of_name = index < sections.size() && !written[index] && old_section != nullptr;
    if (!first_of_name) {
      out += block.bytes;
      continue;
    }
    written[index] = true;
    if (SameKeys(*old_section, sections[index])) {
      out += block.bytes;
    } else {
      out += RenderSection(sections[index]);
      out += TrailingBlankLines(block.bytes);
    }
  }
  for (size_t i = 0; i < edited.Sections().size(); ++i) {
    if (written[i]) continue;
    const auto& section = edited.Sections()[i];
    if (FirstSection(before, section.Name) != nullptr) continue;  // a later duplicate
    bool earlier_same_name = false;
    for (size_t k = 0; k < i; ++k) earlier_same_name |= SameSectionName(edited.Sections()[k].Name, section.Name);
    if (earlier_same_name) continue;
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    out += RenderSection(section);
  }
  return out;
}

namespace {

// The registry's sections end at the first one without a name or of an
// unknown type; a section of that name that is there was not read, which
// the program log tells (the next save keeps a roll-back copy of the file).
void LoadDeviceRegistry(TMYIniFile& file) {
  std::string refusal;
  DeviceRegistry.load(file, &refusal);
  if (!refusal.empty()) ShowErrorMessage("%s", refusal.c_str());
  const std::string stop = instruments::DeviceSectionName(static_cast<unsigned>(DeviceRegistry.devices.size()) + 1);
  if (file.SectionExists(stop))
    WriteLog("WARNING\tСписок приборов прочитан до секции [%s] файла \"%s\": тип прибора неизвестен или не задано "
             "название; эта секция и следующие не прочитаны и сохраняются без изменений",
             stop.c_str(), file.FileName().c_str());
}

}  // namespace

void shell::ReadProgramSettings() {
  TMYIniFile ini(shell::ProgramSettingsFileName());
  shell::ReadSetupSection(ini);
  sys::SetComPortMap(shell::ReadPortsSection(ini));
  DeviceRegistry.devices.clear();
  if (shell::UsesSharedConfigFile()) {
    WriteLog("INFO\tПереключение на сетевую работу. Чтение файла настроек \"%s\"...", UseConfigFile.c_str());
    TMYIniFile shared(UseConfigFile);
    site::LoadSiteList(shared);
    LoadDeviceRegistry(shared);
  } else {
    site::LoadSiteList(ini);
    LoadDeviceRegistry(ini);
  }
}

namespace {

// Loads a file for a rewrite that keeps its untouched sections: the edits
// go into `ini` and WriteMerged puts them into the file (the object itself
// never writes: its changes are cleared after).
bool LoadForRewrite(const std::string& path, std::string* original, TMYIniFile& ini) {
  original->clear();
  if (sys::FileExists(path) && !sys::ReadWholeFile(path, sys::kSettingsFileLimit, *original)) return false;
  ini.LoadFromBytes(*original);
  return true;
}

// The settings files go through the safe save: a roll-back copy on every
// save (a save may rewrite the site list and the instrument registry, not
// only [SETUP]), then a temporary file and a rename.
bool WriteMerged(const std::string& path, const std::string& original, TMYIniFile& ini, std::string* reason) {
  const services::FileSave saved = services::SaveUserFile(path, shell::MergeChangedSections(original, ini));
  ini.ClearModified();
  if (!saved.ok && reason) *reason = saved.reason;
  return saved.ok;
}

}  // namespace

bool shell::SaveProgramSettings(bool /*backup*/, std::string* reason) {
  const std::string path = shell::ProgramSettingsFileName();
  std::string original;
  TMYIniFile ini(path, true);
  if (!LoadForRewrite(path, &original, ini)) {
    if (reason) *reason = "Не удалось прочитать файл \"" + path + "\"";
    return false;
  }
  shell::WriteSetupSection(ini);
  if (shell::UsesSharedConfigFile()) {
    std::string shared_original;
    TMYIniFile shared(UseConfigFile, true);
    if (!LoadForRewrite(UseConfigFile, &shared_original, shared)) {
      if (reason) *reason = "Не удалось прочитать файл \"" + UseConfigFile + "\"";
      return false;
    }
    site::SaveSiteList(shared);
    DeviceRegistry.save(shared);
    if (!WriteMerged(UseConfigFile, shared_original, shared, reason)) {
      ini.ClearModified();
      return false;
    }
  } else {
    site::SaveSiteList(ini);
    DeviceRegistry.save(ini);
  }
  return WriteMerged(path, original, ini, reason);
}

SSetupValues shell::CurrentSetupValues() {
  SSetupValues values;
  values.TestOpros = g_saved_test_opros;
  values.DetectDRBF = DetectDRBF != 0;
  values.LocalNetInterface = LocalNetInterface;
  values.TcpConnectionTimeout = TcpConnectionTimeout;
  values.DebugRS232 = ComLogEnabled.load();
  values.BroadcastInterface = g_broadcast_interface;
  return values;
}

std::string shell::CheckSetupValues(const SSetupValues& values) {
  if (values.TestOpros < 1 || values.TestOpros > 255) return "Число попыток обмена должно быть от 1 до 255";
  if (!values.LocalNetInterface.empty() && !siteedit::IsIpv4Text(values.LocalNetInterface))
    return "Неверный IP адрес: \"" + values.LocalNetInterface + "\"";
  if (values.TcpConnectionTimeout < 1 || values.TcpConnectionTimeout > 600)
    return "Таймаут подключения TCP должен быть от 1 до 600 секунд";
  return std::string();
}

void shell::ApplySetupValues(const SSetupValues& values) {
  TestOpros = values.TestOpros;
  g_saved_test_opros = values.TestOpros;
  DetectDRBF = values.DetectDRBF ? 1 : 0;
  LocalNetInterface = values.LocalNetInterface;
  TcpConnectionTimeout = values.TcpConnectionTimeout;
  ComLogEnabled = values.DebugRS232;
  g_broadcast_interface = values.BroadcastInterface;
}
