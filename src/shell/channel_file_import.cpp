/*
 * Reads the controller's name and line address from the first record of a channel file, and
 * answers requests to import an equipment table with a refusal. The reader fills the caller's
 * structure only after the record has passed its checks; on failure it sets the reason instead.
 */
#include "shell/channel_file_import.h"

#include <cstdint>
#include <span>
#include <string>

#include "channels/poller_map_records.h"
#include "foundation/message_log.h"
#include "platform/safe_file.h"
#include "services/operator_log.h"
#include "site/site_list.h"

namespace {

constexpr int32_t kTrControllerKind = 0;
constexpr int32_t kTrControllerType = 6;

}  // namespace

bool shell::ReadChannelFileController(const std::string& path, SChannelFileController* controller,
                                      std::string* reason) {
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes, &code)) {
    *reason = sys::IsWholeFileRefusal(code) ? sys::WholeFileReadReason(sys::kSiteTableLimit, code) : "файл не читается";
    return false;
  }
  std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  STrRecord record;
  // A record that parses may still describe something other than a controller, so both kind and
  // type must match.
  if (!ReadTrRecord(record, rest) || record.kind != kTrControllerKind || record.type != kTrControllerType) {
    *reason = "в файле нет записи контроллера";
    return false;
  }
  controller->name = TrRecordName(record);
  controller->address = record.data[0];
  return true;
}

bool ImportConfigFile(int site_number, const std::string& path) {
  // An index outside the site list gives an empty name, so the refusal is still shown and logged.
  const std::string site_name =
      site_number >= 0 && site_number < SiteCount ? SiteRecords[static_cast<size_t>(site_number)].Name : std::string();
  ShowInfoMessage(
      "Перенос таблицы оборудования из файла \"%s\" в object.cfg не поддерживается: формат таблицы оборудования в "
      "этом файле программе не известен.\nКонфигурация объекта не изменена.",
      path.c_str());
  LogOperator("Импорт таблицы оборудования не выполнен (формат файла не известен): %s (%s)", site_name.c_str(),
              path.c_str());
  return false;
}
