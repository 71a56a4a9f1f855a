/*
 * Compiles a site's control program and sends the commands to the controller as raw records.
 * Compilation and the check for an empty program come first, so neither failure touches the
 * connection. The exchange then runs under ExchangeLock with the connection marked as in use, and
 * its outcome goes to the operator log and the returned status.
 */
#include "shell/program_write.h"

#include <mutex>
#include <string>
#include <vector>

#include "devkit/device_write.h"
#include "foundation/message_log.h"
#include "link/controller_connection.h"
#include "services/exchange_lock.h"
#include "services/operator_log.h"
#include "site/program_compiler.h"
#include "site/site_list.h"

namespace {

const char* const kWriteFailed = "Ошибка записи программы автоуправления в ФНВ: %s !";

DEVKIT_WRITE_ACTION(kProgramWrite, "shell", "program_write", "Редактор программ",
                    "выход с изменениями (запись программы автоуправления в ФНВ)");

}  // namespace

SProgramWriteResult shell::WriteSiteProgram(TZVDConnection& connection, int site_index) {
  SProgramWriteResult result;
  const std::string site_name = site_index >= 0 && site_index < SiteCount ? SiteRecords[static_cast<size_t>(site_index)].Name : std::string();

  // The compiler receives a pointer without a length, so the buffer has the full program capacity.
  std::vector<SProgCommand> commands(kProgramCapacity);
  int count = 0;
  if (!CompileObjectProgram(site_index, commands.data(), &count)) {
    result.status = "Программа автоуправления не записана: ошибка компиляции";
    return result;
  }
  if (count <= 0) {
    result.status = "Программа автоуправления не записана: нет команд";
    return result;
  }

  // Lock and use mark last until the function returns, so the error text below is read before
  // another holder of the lock can start an exchange.
  std::lock_guard<std::recursive_mutex> lock(ExchangeLock);
  link_layer::ConnectionUse use(connection);
  int32_t written = 0;
  // When Begin fails, the write is skipped and written stays 0.
  const bool ok = use.Begin() && devkit::SendWrite(kProgramWrite, [&] {
                    return connection.WriteLinkRecords(0, count, reinterpret_cast<const uint8_t*>(commands.data()),
                                                       &written, false, true);
                  });
  // Stored before the result is tested, so a failed write also reports its count.
  result.written = written;
  if (!ok) {
    const std::string reason = connection.GetLastErrorText();
    ShowErrorMessage(kWriteFailed, reason.c_str());
    WriteLog("ERROR\tОшибка записи программы автоуправления: %s (%s)", site_name.c_str(), reason.c_str());
    LogOperator("Ошибка записи программы автоуправления [%d из %d]: %s (%s)", written, count, site_name.c_str(),
                reason.c_str());
    result.status = reason;
    return result;
  }
  LogOperator("Запись программы автоуправления [%d]: %s", count, site_name.c_str());
  result.ok = true;
  result.status = "Программа автоуправления записана в ФНВ";
  return result;
}
