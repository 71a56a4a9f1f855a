/*
 * Carries out journal and parameter exchanges with a controller. Each function takes the exchange
 * lock, begins a use of the connection and gives up before any transfer if that fails.
 */
#include "controllers/controller_journal.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "devkit/device_write.h"
#include "link/controller_connection.h"
#include "services/exchange_lock.h"

bool controllers::ReadWholeJournal(TZVDConnection& connection, std::vector<SJurRecord>& records) {
  std::lock_guard<std::recursive_mutex> lock(ExchangeLock);
  records.clear();
  link_layer::ConnectionUse use(connection);
  if (!use.Begin()) return false;
  uint8_t id[12];
  if (!connection.ReadId(id)) return false;
  SFnvVersion version;
  // The reply's 12 bytes are copied over the version record, whose journal_records then sizes the
  // buffer.
  std::memcpy(&version, id, sizeof id);
  records.resize(version.journal_records);
  int32_t stored = 0;
  // With a journal size of 0 no read is sent, and the result is an empty list and true.
  if (!records.empty() &&
      !connection.ReadJournal(0, static_cast<int32_t>(records.size()), records.data(), &stored, true)) {
    records.clear();
    return false;
  }
  // The read may store fewer records than there is room for; a negative count is taken as 0.
  records.resize(static_cast<size_t>(std::max(0, stored)));
  return true;
}

bool controllers::ReadControllerParams(TZVDConnection& connection, SFnvParams& params) {
  std::lock_guard<std::recursive_mutex> lock(ExchangeLock);
  link_layer::ConnectionUse use(connection);
  return use.Begin() && connection.ReadPollParams(&params);
}

namespace {
DEVKIT_WRITE_ACTION(kPollParamsWrite, "controllers", "poll_params", "Параметры опроса", "OK");
}  // namespace

bool controllers::WriteControllerParams(TZVDConnection& connection, const SFnvParams& params) {
  std::lock_guard<std::recursive_mutex> lock(ExchangeLock);
  link_layer::ConnectionUse use(connection);
  return use.Begin() &&
         devkit::SendWrite(kPollParamsWrite, [&] { return connection.WritePollParams(params); });
}
