// Fuzz target: any bytes as the site sections of "ormix.ini" (and as an
// "object.par"): the record readers, the descriptions and the connection
// factory on what they read, and the list writer over the same file. Nothing
// here touches the disk: site folders named by the input are never opened.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "controllers/controller_kinds.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "link/connection_kinds.h"
#include "site/site_list.h"

namespace {

void ExerciseRecord(const SObjectRecord& record) {
  std::string text;
  DescribeObjectConnection(record, text);
  (void)GetObjectConnectionString(record, record.ConnectionKind);
  (void)ObjectNetworkAddress(record);
  (void)PollParamsSum(record);
  (void)PollParamsChecksum(record);
  (void)link_layer::ObjectTypeName(record.ConnectionKind);
  // The factory builds without opening anything; a remote port gets a
  // loopback host so that no name is looked up.
  SObjectRecord local = record;
  local.RemoteComAddr = "127.0.0.1";
  (void)CreateObjectConnection(local);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every kind of the program, as at start-up.
  static const bool registered = (controllers::RegisterControllerConnectionKinds(), true);
  (void)registered;
  DataFolder = "/nonexistent-ormix-fuzz/";
  TMYIniFile ini("", true);
  ini.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));

  int count = 0;
  for (int i = 0; i < kMaxObjects; ++i) {
    SObjectRecord& record = SiteRecords[static_cast<size_t>(i)];
    ResetObjectSetup(record);
    const bool has_folder = LoadObjectFromIni(record, ini, i, true);
    if (has_folder && !record.Folder.empty() && record.Folder.back() != '/') std::abort();
    if (!ini.SectionExists("OBJECT" + std::to_string(i + 1))) continue;
    (void)LoadObjectFromIni(record, ini, i, false);
    (void)LoadObjectSetupFromIni(record, ini, i);
    if (record.Name.size() > 39 * 4 || record.RemoteComAddr.size() > 99 * 4) std::abort();
    ExerciseRecord(record);
    if (has_folder && count == i) ++count;
  }

  SObjectRecord par;
  const int result = site::ReadObjectPar(par, ini);
  if (result != kObjectParComplete && result != kObjectParNoConnection && result != kObjectParDamaged) std::abort();
  ExerciseRecord(par);

  // The list writer: afterwards every listed site's section names its
  // folder (the text read, relative to the data folder, while it still
  // names that folder).
  SiteCount = count;
  site::SaveSiteList(ini);
  for (int i = 0; i < count; ++i) {
    const std::string section = "OBJECT" + std::to_string(i + 1);
    if (SiteFolderOfText(ini.ReadString(section, "CfgPath", "")) != SiteRecords[static_cast<size_t>(i)].Folder)
      std::abort();
  }
  return 0;
}
