#include "shell/equipment_table_read.h"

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

// Step 5, one try: the site folder when missing, the roll-back copy, the new
// file. False with the reason for the operator.
bool WriteTableFile(const std::string& folder, const std::string& path, std::string& reason) {
  if (!sys::FolderExists(folder) && !sys::MakeFolders(folder)) {
    reason = Printf("Неверная директория для файлов объекта: \"%s\"", folder.c_str());
    return false;
  }
  // The old file is copied rather than moved, so a write that fails leaves
  // the site with its previous file.
  if (!BackupFileToOld(path, true)) {
    reason = Printf("Не удалось сохранить копию файла в папке OLD (%s)", services::FolderOfPath(path).c_str());
    return false;
  }
  int error = 0;
  if (!WriteObjectCfg(path, *CurrentZvdList, *CurrentChannelList, CurrentLegendList, &error)) {
    reason = win::SystemMessageText(win::ErrnoToWin32(error));
    return false;
  }
  return true;
}

}  // namespace

STableReadResult shell::ReadEquipmentTableOfSite(TZVDConnection& connection, int site_index,
                                                 const TConfigLoadFailure& on_config_load_failure) {
  STableReadResult result;
  result.config_path = GetObjectFilePath(site_index, "object.cfg");
  if (result.config_path.empty()) {
    result.status = "Выделите объект !";
    return result;
  }
  const std::string site_name = SiteRecords[static_cast<size_t>(site_index)].Name;
  const std::string site_folder = GetObjectFilePath(site_index, std::string());

  // 1. The site's current files into the global lists; a site without them
  // starts from empty lists.
  ClearObjectTables();
  const std::string legend_path = GetObjectFilePath(site_index, "object.leg");
  if (sys::FileExists(legend_path)) CurrentLegendList->LoadFromFile(legend_path);
  const bool damaged_file = sys::FileExists(result.config_path) && !LoadObjectCfg(result.config_path);
  if (damaged_file && on_config_load_failure) on_config_load_failure(result.config_path);
  CurrentZvdList->Clear();

  // 2. The exchange, with the connection marked busy.
  std::vector<SZvdRow> rows;
  int32_t count = 0;
  int32_t rows_read = 0;
  std::string failure;
  {
    link_layer::ConnectionUse use(connection);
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
  const int32_t asked_count = count;
  if (!failure.empty()) {
    WriteLog("ERROR\tОшибка при чтении таблицы оборудования ФНВ: %s (%s)", site_name.c_str(), failure.c_str());
    LogOperator("Ошибка при чтении таблицы оборудования ФНВ: %s (%s)", site_name.c_str(), failure.c_str());
    rows_read = std::clamp(rows_read, 0, count);
    if (rows_read == 0 || !KeepPartialRows(failure, rows_read, count)) {
      result.status = failure;
      return result;
    }
    count = rows_read;
  }

  // 3. The rows become the global table.
  for (int32_t i = 0; i < count; ++i) CurrentZvdList->SetRow(rows[static_cast<size_t>(i)]);
  result.rows = count;

  // 4. A site file that did not read to its end is kept unless the operator
  // agrees: the channel lines it could not read would be lost.
  if (damaged_file && !OverwriteDamagedFile(result.config_path)) {
    result.status = Printf("Файл конфигурации не перезаписан. Таблица (%d устройств) не записана", count);
    LogOperator("Чтение таблицы оборудования ФНВ [%d]: %s (файл конфигурации не перезаписан)", count,
                site_name.c_str());
    return result;
  }

  // 5. The file, again as often as the operator asks after a failure.
  for (;;) {
    std::string reason;
    if (WriteTableFile(site_folder, result.config_path, reason)) break;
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
    result.status = Printf("%s Записано %d устройств из %d", failure.c_str(), count, asked_count);
    LogOperator("Чтение таблицы оборудования ФНВ [%d из %d]: %s", count, asked_count, site_name.c_str());
    return result;
  }
  result.ok = true;
  result.status = Printf("ОК (%d устройств)", count);
  LogOperator("Чтение таблицы оборудования ФНВ [%d]: %s", count, site_name.c_str());
  return result;
}
