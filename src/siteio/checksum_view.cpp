/*
 * Builds a table that sets a site's configuration checksums, computed from its files, beside those
 * of its controller, read now or taken from the site record. The controller's side comes first,
 * because its version decides which checksum form applies and whether the zones take part; the
 * site's files are then loaded into the shared current lists and summed in that form. A refused
 * version or a failed exchange returns before those lists are touched, while a file that fails to
 * load just adds an entry to the failures.
 */
#include "siteio/checksum_view.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "link/controller_connection.h"
#include "platform/folders.h"
#include "services/exchange_lock.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/ohr_zones.h"
#include "site/program_compiler.h"
#include "site/site_list.h"
#include "site/trace_list.h"

namespace {

// The names of the six checksums in the order of SFnvChecksums.
constexpr std::array<const char*, 6> kChecksumNames = {
    "Таблица оборудования (адреса, типы)", "Таблица оборудования (состояния, связи)", "Легенды",
    "Программа автоуправления",            "Связи",                                   "Параметры опроса",
};
constexpr const char* kZonesName = "Зоны";

// Reads the controller's version, checksums and zone stamp.
bool ReadControllerSide(TZVDConnection& connection, SFnvVersion* version, SChecksumView& view) {
  std::lock_guard<std::recursive_mutex> lock(ExchangeLock);
  link_layer::ConnectionUse use(connection);
  // The version record as the controller sends it (the layout of SFnvVersion).
  if (!use.Begin() || !connection.ReadId(reinterpret_cast<uint8_t*>(version))) return false;
  // The form is chosen before the checksums are read: a refused version returns true without
  // further exchange, since the exchange itself did not fail, and the caller then reports the
  // refusal.
  view.choice = site::ChooseChecksumForm(*version);
  if (view.choice.refused) return true;
  if (!connection.ReadChecksums(&view.checksums)) return false;
  return !view.choice.zones || connection.ReadZoneChecksum(&view.zone_stamp);
}

// Loads a site file with `load` when it exists; a failure is reported.
template <typename Load>
void LoadIfPresent(const std::string& path, SChecksumView& view, Load load) {
  // A missing file is no failure: the lists were cleared beforehand, so it counts as empty.
  if (path.empty() || !sys::FileExists(path)) return;
  if (!load(path)) view.failures.push_back("Ошибка загрузки файла \"" + path + "\"");
}

}  // namespace

SChecksumView siteio::BuildChecksumView(int site_index, TZVDConnection* connection) {
  SChecksumView view;
  if (site_index < 0 || site_index >= SiteCount) {
    view.status = "Выделите объект !";
    return view;
  }
  const SObjectRecord& record = SiteRecords[static_cast<size_t>(site_index)];
  SFnvVersion version = record.Version;
  if (connection) {
    if (!ReadControllerSide(*connection, &version, view)) {
      view.status = "Ошибка чтения контрольных сумм ФНВ: " + connection->GetLastErrorText() + " !";
      return view;
    }
    view.read_now = true;
  } else {
    view.checksums = record.Checksums;
    view.zone_stamp = record.ZoneChecksum;
  }
  // With a connection this repeats the choice made during the read; without one it is the first
  // choice, from the stored version.
  view.choice = site::ChooseChecksumForm(version);
  if (view.choice.refused) {
    view.status = kChecksumsRefusedText;
    return view;
  }

  // The site's files, each on its own.
  ClearObjectTables();
  // The lists are global, so links and zones of a previously loaded site would enter the sums when
  // this site lacks the file.
  CurrentTraceList->Clear();
  CurrentOhrZoneList->Clear();
  CurrentOhrZoneItemList->Clear();
  LoadIfPresent(GetObjectFilePath(site_index, "object.cfg"), view, [](const std::string& p) { return LoadObjectCfg(p); });
  LoadIfPresent(GetObjectFilePath(site_index, "object.leg"), view,
                [](const std::string& p) { return CurrentLegendList->LoadFromFile(p); });
  LoadIfPresent(GetObjectFilePath(site_index, "object.trs"), view,
                [](const std::string& p) { return CurrentTraceList->LoadFromFile(p); });
  if (view.choice.zones) {
    LoadIfPresent(GetObjectFilePath(site_index, "object.ohr"), view, [](const std::string& p) {
      return ReadObjectOhr(p, CurrentOhrZoneList, CurrentOhrZoneItemList);
    });
  }
  // The checksum sources keep a pointer into this buffer, so it must live until the sums are
  // computed.
  std::vector<SProgCommand> commands(kProgramCapacity);
  int count = 0;
  const std::string source = GetObjectFilePath(site_index, "object.src");
  const bool has_source = sys::FileExists(source);
  // No source file counts as a program of zero commands; a source that fails to compile gives a
  // null program instead, so the two cases stay apart.
  const bool compiled = !has_source || CompileObjectProgram(site_index, commands.data(), &count);
  if (!compiled) view.failures.push_back("Ошибка компиляции программы \"" + source + "\"");

  SChecksumSources sources = site::CurrentSiteChecksumSources(record);
  if (compiled) {
    sources.program = commands.data();
    sources.program_count = count;
  } else {
    sources.program = nullptr;
  }
  const SSiteChecksums site_sums = site::ComputeSiteChecksums(version, sources);
  for (size_t i = 0; i < kChecksumNames.size(); ++i) {
    SChecksumViewLine line;
    line.name = kChecksumNames[i];
    line.site = site_sums.values[i];
    // The records are packed: their fields are copied out byte-wise.
    uint16_t value = 0;
    // The six values lie one after another from the start of the block, two bytes each: i = 3, the
    // program, is read from offset 6.
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&view.checksums) + i * sizeof value, sizeof value);
    line.controller = value;
    // The change times are doubles in the same order, so with eight bytes each i = 3 lies 24 bytes
    // into their array.
    std::memcpy(&line.changed, reinterpret_cast<const uint8_t*>(&view.checksums) + offsetof(SFnvChecksums, changed) +
                                   i * sizeof line.changed,
                sizeof line.changed);
    view.lines.push_back(line);
  }
  if (view.choice.zones) {
    SChecksumViewLine line;
    line.name = kZonesName;
    line.site = site_sums.zones;
    uint16_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&view.zone_stamp) + offsetof(SFnvStamp, value), sizeof value);
    line.controller = value;
    std::memcpy(&line.changed, reinterpret_cast<const uint8_t*>(&view.zone_stamp) + offsetof(SFnvStamp, changed),
                sizeof line.changed);
    view.lines.push_back(line);
  }
  view.ok = true;
  return view;
}
