/*
 * Keeps the radio map's settings in one shared record and moves them between that record and the
 * "Setup" section of an ini file. ReadMapSetup and WriteMapSetup work on an ini object already in
 * memory, while LoadMapIni and SaveMapIni wrap them with the reading and writing of a file on
 * disk. Loading returns its result and leaves the shared record of MapSetup alone, so the caller
 * decides what to assign.
 */
#include "radionet/map/map_setup.h"

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/saved_file_check.h"
#include "platform/safe_file.h"

namespace radionet {

// Built with default values on the first call. Callers get a reference, so a change made through
// it is seen by every later caller.
MAPSETUP& MapSetup() {
  static MAPSETUP setup;
  return setup;
}

MAPSETUP ReadMapSetup(const TFastIniFile& ini, foundation::SavedFileCheck* given) {
  // Stands in when the caller gave no checker, so the number reading below has one code path; its
  // refusals are then dropped.
  foundation::SavedFileCheck own("", "");
  foundation::SavedFileCheck& check = given ? *given : own;
  MAPSETUP s;
  const TIniSection* section = ini.FindSection(kMapSetupSection);
  // Without the section nothing is refused: the defaults count as a valid result.
  if (!section) return s;
  s.Picture = section->ReadString("Picture", "");
  s.ShowPicture = section->ReadBool("ShowPicture", false) ? 1 : 0;
  s.LinksVisible = section->ReadBool("LinksVisible", false) ? 1 : 0;
  s.LinksBold = section->ReadBool("LinksBold", false) ? 1 : 0;
  // A missing key gives 0 without a refusal. A present one must lie in 0..255: "3" gives 3, while
  // "300" gives 0 and leaves a refusal in the checker.
  auto byte = [&](const char* key) -> uint8_t {
    const TIniParam* p = section->Find(key);
    if (!p) return 0;
    return static_cast<uint8_t>(check.IniInteger(section->Name(), p->Name(), p->AsString(), 0, 255).value_or(0));
  };
  s.LinkType = byte("LinkType");
  s.BlockSize = byte("BlockSize");
  return s;
}

void WriteMapSetup(TFastIniFile& ini, const MAPSETUP& setup) {
  TIniSection* section = ini.FindSection(kMapSetupSection);
  if (!section) section = ini.AddSection(kMapSetupSection);
  section->WriteString("Picture", setup.Picture);
  section->WriteBool("ShowPicture", setup.ShowPicture != 0);
  section->WriteBool("LinksVisible", setup.LinksVisible != 0);
  section->WriteBool("LinksBold", setup.LinksBold != 0);
  section->WriteInteger("LinkType", setup.LinkType);
  section->WriteInteger("BlockSize", setup.BlockSize);
  // The keys were written through the section, so the file object is told of the change here.
  ini.SetModified();
}

std::string MapIniPath() { return DataFolder + kMapIniName; }

MAPSETUP LoadMapIni(const std::string& path, const MAPSETUP& shown, std::string* error) {
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path, sys::kSettingsFileLimit, bytes, &code)) {
    // A file refused unread (past its bound, a folder, a device) leaves the
    // setup shown; a missing one gives the defaults.
    if (!sys::IsWholeFileRefusal(code)) return {};
    if (error) *error = sys::WholeFileReadText(path, sys::kSettingsFileLimit, code);
    return shown;
  }
  TFastIniFile ini(path, true);
  // Parser and checker get the same bytes, read once above, so a refusal names a line of exactly
  // what was parsed.
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  const MAPSETUP setup = ReadMapSetup(ini, &check);
  // One refused number rejects the whole file: the values that did read well are dropped with it,
  // so no mixed setup results.
  if (check.ok()) return setup;
  if (error) *error = check.error();
  return shown;
}

bool SaveMapIni(const std::string& path, const MAPSETUP& setup) {
  TFastIniFile ini(path, true);
  WriteMapSetup(ini, setup);
  const bool saved = ini.Save();
  // A failed save must not be retried silently by the destructor.
  if (!saved) ini.LoadFromBytes({});
  return saved;
}

}  // namespace radionet
