#include "shell/equipment_table_read.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "foundation/message_log.h"
#include "link/controller_connection.h"
#include "platform/folders.h"
#include "services/file_backup.h"
#include "services/operator_log.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/site_list.h"

namespace {

std::string Printf(const char* format, ...) ORMIX_PRINTF_FORMAT(1, 2);
std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatLimitedTextV(format, args);
  va_end(args);
  return text;
}

// Ends the busy state of the exchange whatever way the read leaves.
class UseGuard {
 public:
  explicit UseGuard(TZVDConnection& c) : c_(c) {}
  ~UseGuard() {
    if (active_) c_.EndUse();
  }
  bool Begin() { return active_ = c_.BeginUse(); }
  UseGuard(const UseGuard&) = delete;
  UseGuard& operator=(const UseGuard&) = delete;

 private:
  TZVDConnection& c_;
  bool active_ = false;
};

}  // namespace

STableReadResult ReadEquipmentTableOfSite(TZVDConnection& connection, int site_index,
                                          const TConfigLoadFailure& on_config_load_failure) {
  STableReadResult result;
  result.config_path = GetObjectFilePath(site_index, "object.cfg");
  if (result.config_path.empty()) {
    result.status = "Выделите объект !";
    return result;
  }
  const std::string site_name = SiteRecords[static_cast<size_t>(site_index)].Name;

  // 1. The site's current files into the global lists; a site without them
  // starts from empty lists.
  ClearObjectTables();
  const std::string legend_path = GetObjectFilePath(site_index, "object.leg");
  if (sys::FileExists(legend_path)) CurrentLegendList->LoadFromFile(legend_path);
  if (sys::FileExists(result.config_path) && !LoadObjectCfg(result.config_path) && on_config_load_failure)
    on_config_load_failure(result.config_path);
  CurrentZvdList->Clear();

  // 2. The exchange, with the connection marked busy.
  std::vector<SZvdRow> rows;
  int32_t count = 0;
  int32_t rows_read = 0;
  std::string failure;
  {
    UseGuard use(connection);
    if (!use.Begin() || !connection.ReadDeviceCount(&count)) {
      failure = Printf("Ошибка: %s !", connection.GetLastErrorText().c_str());
    } else {
      if (count < 0) count = 0;
      if (count > CurrentZvdList->capacity()) count = CurrentZvdList->capacity();
      rows.resize(static_cast<size_t>(count));
      const bool ok = count == 0 || connection.ReadTable(rows.data(), 0, count, &rows_read, true);
      if (!ok) {
        failure = Printf("Ошибка: %s !", connection.GetLastErrorText().c_str());
      } else if (rows_read < count) {
        failure = Printf("Ошибка при чтении таблицы оборудования (считано %d устройств) !", rows_read);
      }
    }
  }
  if (!failure.empty()) {
    result.status = failure;
    WriteLog("ERROR\tОшибка при чтении таблицы оборудования ФНВ: %s (%s)", site_name.c_str(), failure.c_str());
    LogOperator("Ошибка при чтении таблицы оборудования ФНВ: %s (%s)", site_name.c_str(), failure.c_str());
    return result;
  }

  // 3. The rows become the global table.
  for (int32_t i = 0; i < count; ++i) CurrentZvdList->SetRow(rows[static_cast<size_t>(i)]);
  result.rows = count;

  // 4. Roll-back copy, then the new file. The old file is copied rather than
  // moved, so a write that fails leaves the site with its previous file.
  if (!BackupFileToOld(result.config_path, true) ||
      !WriteObjectCfg(result.config_path, *CurrentZvdList, *CurrentChannelList, CurrentLegendList)) {
    result.status = Printf("Ошибка записи конфигурации в файл: %s !", result.config_path.c_str());
    WriteLog("ERROR\t%s", result.status.c_str());
    LogOperator("Ошибка при чтении таблицы оборудования ФНВ: %s (%s)", site_name.c_str(), result.status.c_str());
    return result;
  }

  // 5. Success.
  result.ok = true;
  result.status = Printf("ОК (%d устройств)", count);
  LogOperator("Чтение таблицы оборудования ФНВ [%d]: %s", count, site_name.c_str());
  return result;
}
