/*
 * Reads a controller's equipment table into the global lists and writes it to the site's
 * configuration file. The site's existing files are loaded first, because the file is written from
 * the rows, channels and legends together and the controller read here supplies just the rows. The
 * exchange fills a local buffer, and the global table takes the rows after the operator has
 * accepted any shortfall. The helpers for reading, storing, loading and writing can also be called
 * separately.
 */
#include "siteio/equipment_table_read.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "link/controller_connection.h"
#include "platform/folders.h"
#include "platform/win_errors.h"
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
  std::string text = foundation::FormatLimitedTextV(format, args);
  va_end(args);
  return text;
}

// Step 2: the rows failed after `rows_read` of `count`; true when the
// operator keeps the rows read so far.
bool KeepPartialRows(const std::string& failure, int32_t rows_read, int32_t count) {
  // The text gives both numbers, for example 40 of 100, so the operator can judge what would be
  // lost.
  const std::string question =
      Printf("%s\nСчитано устройств: %d из %d.\nСохранить считанные строки таблицы оборудования ?", failure.c_str(),
             rows_read, count);
  return foundation::MessageBoxText(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Step 4: true when the operator lets a site file that did not read to its
// end be overwritten. The default answer keeps the file.
bool OverwriteDamagedFile(const std::string& path) {
  const std::string question = Printf(
      "Файл конфигурации прочитан с ошибкой:\n%s\nСтроки, которые не удалось прочитать, будут потеряны "
      "(прежний файл останется в папке OLD).\nПерезаписать файл ?",
      path.c_str());
  return foundation::MessageBoxText(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

}  // namespace

// Writes whatever the global lists hold at the time of the call, so they must be filled first. On
// failure `reason` tells whether the folder or the save was at fault.
bool siteio::WriteSiteTableFile(const std::string& folder, const std::string& path, std::string& reason) {
  if (!sys::FolderExists(folder) && !sys::MakeFolders(folder)) {
    reason = Printf("Неверная директория для файлов объекта: \"%s\"", folder.c_str());
    return false;
  }
  // The writer uses the path handed to it, not the outer `path`, so the save routine decides where
  // the bytes go.
  const services::FileSave saved = services::SaveUserFile(path, [](const std::string& p) {
    return WriteObjectCfg(p, *CurrentZvdList, *CurrentChannelList, CurrentLegendList);
  });
  reason = saved.reason;
  return saved.ok;
}

// Leaves the global table alone and uses just its capacity as a limit. The failure kind tells
// where the read stopped, and rows received before a failure stay in the result for the caller to
// keep or drop.
SControllerTableRead siteio::ReadControllerTable(TZVDConnection& connection, bool progress,
                                                 const TTableCountCheck& check_count) {
  using Failure = SControllerTableRead::Failure;
  SControllerTableRead read;
  link_layer::ConnectionUse use(connection);
  if (!use.Begin()) {
    read.failure = Failure::kBusy;
    return read;
  }
  if (!connection.ReadDeviceCount(&read.count)) {
    read.failure = Failure::kCount;
    return read;
  }
  // The optional check sees the count as the controller gave it, before it is limited below, so it
  // can refuse a number that would otherwise be cut silently.
  if (check_count && !check_count(read.count)) {
    read.failure = Failure::kCountRefused;
    return read;
  }
  // The count sizes the row buffer, so a negative one becomes 0 and one above the table's capacity
  // is cut to it.
  read.count = std::clamp(read.count, 0, CurrentZvdList->capacity());
  read.rows.resize(static_cast<size_t>(read.count));
  // An empty table is a success and needs no row transfer.
  if (read.count == 0) return read;
  const bool ok = connection.ReadTable(read.rows.data(), 0, read.count, &read.rows_read, progress);
  // Limited on failure too, because the caller may keep this many rows of a broken read.
  read.rows_read = std::clamp(read.rows_read, 0, read.count);
  if (!ok) {
    read.failure = Failure::kRows;
  } else if (read.rows_read < read.count) {
    read.failure = Failure::kShort;
  }
  return read;
}

// Returns false both for a missing configuration file and for one that fails to load; `exists`
// tells the two apart. The lists are emptied first, so a site without files ends with empty ones.
bool siteio::LoadSiteTables(int site_index, bool* exists) {
  ClearObjectTables();
  const std::string legend_path = GetObjectFilePath(site_index, "object.leg");
  if (sys::FileExists(legend_path)) CurrentLegendList->LoadFromFile(legend_path);
  const std::string config_path = GetObjectFilePath(site_index, "object.cfg");
  const bool present = !config_path.empty() && sys::FileExists(config_path);
  if (exists) *exists = present;
  return present && LoadObjectCfg(config_path);
}

// Both bounds matter: `count` may be smaller than the buffer after a partial read, as when 40 of
// 100 rows came, and must not run past its end when larger.
void siteio::StoreTableRows(const std::vector<SZvdRow>& rows, int32_t count) {
  CurrentZvdList->Clear();
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(rows.size()); ++i)
    CurrentZvdList->SetRow(rows[static_cast<size_t>(i)]);
}

STableReadResult siteio::ReadEquipmentTableOfSite(TZVDConnection& connection, int site_index,
                                                  const TConfigLoadFailure& on_config_load_failure) {
  STableReadResult result;
  result.config_path = GetObjectFilePath(site_index, "object.cfg");
  // An empty path stands for no selected site, and returning here keeps the index from being used
  // on the site records below.
  if (result.config_path.empty()) {
    result.status = "Выделите объект !";
    return result;
  }
  const std::string site_name = SiteRecords[static_cast<size_t>(site_index)].Name;
  const std::string site_folder = GetObjectFilePath(site_index, std::string());

  // 1. The site's current files into the global lists; a site without them
  // starts from empty lists.
  bool exists = false;
  // The load runs before `exists` is tested, as && evaluates from left to right, so the flag is
  // already set. A missing file is therefore not taken for a damaged one.
  const bool damaged_file = !LoadSiteTables(site_index, &exists) && exists;
  if (damaged_file && on_config_load_failure) on_config_load_failure(result.config_path);
  // Just the rows are dropped; the channels and legends loaded from the site's files stay and are
  // written back with the new rows.
  CurrentZvdList->Clear();

  // 2. The exchange, with the connection marked busy.
  const SControllerTableRead read = ReadControllerTable(connection, true);
  int32_t count = read.count;
  int32_t rows_read = read.rows_read;
  std::string failure;
  // A short read gets its own message with the number of rows; the other failures use the
  // connection's error text.
  if (read.failure == SControllerTableRead::Failure::kShort) {
    failure = Printf("Ошибка при чтении таблицы оборудования (считано %d устройств) !", rows_read);
  } else if (!read.ok()) {
    failure = Printf("Ошибка: %s !", connection.GetLastErrorText().c_str());
  }
  // Kept because `count` drops to the rows read when a partial table is accepted, and the final
  // status names both.
  const int32_t asked_count = count;
  if (!failure.empty()) {
    WriteLog("ERROR\tОшибка при чтении таблицы оборудования ФНВ: %s (%s)", site_name.c_str(), failure.c_str());
    LogOperator("Ошибка при чтении таблицы оборудования ФНВ: %s (%s)", site_name.c_str(), failure.c_str());
    // With no rows there is nothing to offer, so the question is skipped. Either way out leaves
    // the site's file untouched.
    if (rows_read == 0 || !KeepPartialRows(failure, rows_read, count)) {
      result.status = failure;
      return result;
    }
    count = rows_read;
  }

  // 3. The rows become the global table.
  StoreTableRows(read.rows, count);
  result.rows = count;

  // 4. A site file that did not read to its end is kept unless the operator
  // agrees: the channel lines it could not read would be lost.
  if (damaged_file && !OverwriteDamagedFile(result.config_path)) {
    // The rows stay in the global table here, with `rows` set but `saved` false.
    result.status = Printf("Файл конфигурации не перезаписан. Таблица (%d устройств) не записана", count);
    LogOperator("Чтение таблицы оборудования ФНВ [%d]: %s (файл конфигурации не перезаписан)", count,
                site_name.c_str());
    return result;
  }

  // 5. The file, again as often as the operator asks after a failure.
  for (;;) {
    std::string reason;
    if (WriteSiteTableFile(site_folder, result.config_path, reason)) break;
    const std::string error = Printf("Ошибка записи конфигурации в файл: %s !", result.config_path.c_str());
    WriteLog("ERROR\t%s (%s)", error.c_str(), reason.c_str());
    const std::string question =
        Printf("%s\n%s\nСчитанная таблица оборудования (%d устройств) остаётся в памяти программы.\n"
               "Повторить запись ?",
               error.c_str(), reason.c_str(), count);
    if (foundation::MessageBoxText(question, MB_RETRYCANCEL | MB_ICONERROR) != IDRETRY) {
      result.status = Printf("%s Таблица (%d устройств) не записана", error.c_str(), count);
      LogOperator("Ошибка при чтении таблицы оборудования ФНВ: %s (%s)", site_name.c_str(), error.c_str());
      return result;
    }
  }
  result.saved = true;

  // 6. Done.
  if (!failure.empty()) {
    // A partial table that was written leaves `saved` true and `ok` false, so a caller must not
    // take `ok` alone as the sign that the file changed.
    result.status = Printf("%s Записано %d устройств из %d", failure.c_str(), count, asked_count);
    LogOperator("Чтение таблицы оборудования ФНВ [%d из %d]: %s", count, asked_count, site_name.c_str());
    return result;
  }
  result.ok = true;
  result.status = Printf("ОК (%d устройств)", count);
  LogOperator("Чтение таблицы оборудования ФНВ [%d]: %s", count, site_name.c_str());
  return result;
}
