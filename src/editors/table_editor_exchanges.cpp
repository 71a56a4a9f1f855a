/*
 * Carries out the table editor's exchanges with the controller: reading device states and link
 * quality, reading and writing rows, and sending device commands. RunEditorExchange is the frame
 * that opens and closes the use of the connection; the read, write and command functions expect to
 * run inside such a use. Their results go into the editor's table only after the controller has
 * answered in full, so a failed exchange leaves the rows as they were. Before a row is written or
 * a command is sent, the controller's own row is read again. The tick pair kept by ReadAllStates
 * feeds AutoRefreshDue, which spaces the automatic refreshes.
 */
#include "editors/table_editor_exchanges.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "devkit/device_write.h"
#include "foundation/message_log.h"
#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "platform/ticks.h"
#include "services/exchange_lock.h"
#include "services/operator_log.h"
#include "services/progress_seam.h"
#include "site/link_stats_file.h"

namespace editors {

namespace {

int g_in_flight = 0;
int g_most_in_flight = 0;

DEVKIT_WRITE_ACTION(kRowWrite, "editors", "table_row", "Редактор конфигурации",
                    "Прошить строку конфигурации в ФНВ (и заглушить АОЗ у ЛБН)");
DEVKIT_WRITE_ACTION(kRowCommand, "editors", "table_device_command", "Редактор конфигурации",
                    "Включить опрос устройства (и другие команды устройству)");
DEVKIT_WRITE_ACTION(kDeviceCountWrite, "editors", "table_device_count", "Редактор конфигурации",
                    "Установить количество устройств в ФНВ");

}  // namespace

int ExchangesInFlight() { return g_in_flight; }
int MostExchangesInFlight() { return g_most_in_flight; }
// The peak restarts from the present count, not from zero, so an exchange still running is
// counted.
void ResetExchangeCounters() { g_most_in_flight = g_in_flight; }

bool RunEditorExchange(TZVDConnection& connection, bool take_lock, const BusyHook& set_busy,
                       const std::function<bool()>& body) {
  // The lock is recursive, so a thread that already holds it can take it again. With take_lock
  // false, locking is left to the caller.
  std::unique_lock<std::recursive_mutex> lock(ExchangeLock, std::defer_lock);
  if (take_lock) lock.lock();
  ++g_in_flight;
  g_most_in_flight = std::max(g_most_in_flight, g_in_flight);
  if (set_busy) set_busy(true);
  // The body runs only on an opened connection, but the busy hook is reset and EndUse called in
  // either case, so each start has its end. The status line gets the connection's last error text
  // after a success as well.
  bool ok = connection.BeginUse();
  if (ok) ok = body();
  if (set_busy) set_busy(false);
  connection.EndUse();
  --g_in_flight;
  ShowStatus("%s", connection.GetLastErrorText().c_str());
  return ok;
}

// Bit n - 1 of ADD says whether loop n has a value to read: ADD 0x05 reads loops 1 and 3 and skips
// loop 2. The old entry is erased first, so a skipped or failed loop shows no stale value. The two
// bytes join as high * 256 + low, so high 2 and low 10 give 522.
void ReadLoopDetails(TableEditorData& data, TZVDConnection& connection, int row_number, uint8_t type, uint8_t add) {
  const int loops = LoopCountOfType(type);
  for (int n = 1; n <= loops; ++n) {
    const std::string key = LoopDetailKey(row_number, n);
    data.LoopDetails.erase(key);
    if (!((add >> (n - 1)) & 1)) continue;
    uint8_t low = 0, high = 0;
    if (connection.ReadChannelValue(static_cast<uint8_t>(row_number), static_cast<uint8_t>(n), &low, &high))
      data.LoopDetails[key] = high * 256 + low;
  }
}

namespace {

// The row is a copy that takes the three state bytes and then replaces the one in the table. TEMP
// is signed: a byte of 0xF6 is stored as -10.
void StoreStates(TableEditorData& data, TZVDConnection& connection, SZvdRow row, const uint8_t* states) {
  row.STATE = states[0];
  row.TEMP = static_cast<int8_t>(states[1]);
  row.ADD = states[2];
  data.Table.UpdateRow(row.number, row);
  ReadLoopDetails(data, connection, row.number, row.TYPE, row.ADD);
}

}  // namespace

bool ReadRowState(TableEditorData& data, TZVDConnection& connection, int row_number) {
  SZvdRow row;
  if (!data.Table.GetRow(row_number, &row)) return false;
  uint8_t states[3] = {};
  int32_t read = 0;
  if (!connection.ReadDeviceStates(states, row_number, 1, &read, false) || read != 1) return false;
  StoreStates(data, connection, row, states);
  LogOperator("Запрос состояния датчика №%u ФНВ: %s", static_cast<unsigned>(row_number), data.SiteName().c_str());
  return true;
}

// Reads all rows in one request and stores nothing unless every row came back. Link quality
// follows only on a connection that is not a telephone line.
bool ReadAllStates(TableEditorData& data, TZVDConnection& connection, const RowHook& row_changed,
                   uint32_t (*ticks)()) {
  if (!ticks) ticks = &sys::GetTickCount;
  data.RegenStartTick = ticks();
  const int count = data.Table.count();
  // At least one row of space keeps the buffer valid for an empty table.
  std::vector<uint8_t> states(static_cast<size_t>(std::max(count, 1)) * 3);
  int32_t read = 0;
  bool ok = connection.ReadDeviceStates(states.data(), 0, count, &read, false) && read == count;
  if (ok) {
    for (int i = 0; i < count; ++i) {
      SZvdRow row;
      if (!data.Table.GetRow(i, &row)) continue;
      StoreStates(data, connection, row, &states[static_cast<size_t>(i) * 3]);
      if (row_changed) row_changed(i);
    }
    LogOperator("Получено состояние всех датчиков ФНВ: %s", data.SiteName().c_str());
    if (!link_layer::IsTelephoneLineKind(connection.kind())) {
      ReadLinkQuality(data, connection);
      // The second round of row_changed is needed because the link statistics were reloaded after
      // the rows were first reported.
      if (row_changed)
        for (int i = 0; i < count; ++i) row_changed(i);
    }
  }
  // Set after a failure too, so that the refresh pause is counted from the end of this attempt.
  data.RegenEndTick = ticks();
  return ok;
}

void ReadLinkQuality(TableEditorData& data, TZVDConnection& connection) {
  const int count = std::min(data.Table.count(), kLinkStatRecords);
  std::vector<SLinkStatRecord> entries(static_cast<size_t>(std::max(count, 1)));
  int32_t read = 0;
  // Only a complete set is added to the statistics file, under the time of its first record. The
  // reload after it shows the last stored set if this read failed.
  if (connection.ReadLinkStatistics(entries.data(), count, &read, false) && read == count)
    site::AppendLinkStats(data.SitePath("zvd.dat"), entries.data(), count, entries[0].time);
  data.LoadLinkStats();
  LogOperator("Получено качество связи с датчиками ФНВ: %s", data.SiteName().c_str());
}

bool ReadRowFromController(TableEditorData& data, TZVDConnection& connection, int row_number) {
  SZvdRow row;
  int32_t read = 0;
  if (!connection.ReadTable(&row, row_number, 1, &read, false) || read != 1) return false;
  // The whole row is replaced, so edits of it that were not yet written are lost.
  data.Table.UpdateRow(row_number, row);
  LogOperator("Чтение строки №%u из таблицы оборудования ФНВ: %s", static_cast<unsigned>(row_number),
              data.SiteName().c_str());
  return true;
}

// Configuration comes from the editor, live state from the controller. With ADD 0x35 in the
// controller, a TYPE 3 row goes out with 0x25 and other types with 0x35.
SZvdRow RowForController(const SZvdRow& edited, const SZvdRow& present) {
  SZvdRow row = edited;
  row.STATE = present.STATE;
  row.TEMP = present.TEMP;
  row.ADD = present.ADD;
  // Silences the call unit of a contact hub.
  if (row.TYPE == 3) row.ADD &= static_cast<uint8_t>(~0x10);
  return row;
}

RowWrite WriteRowToController(TableEditorData& data, TZVDConnection& connection, int row_number) {
  SZvdRow edited;
  // A refused file gives no row to write.
  if (!data.cfg_refusal().empty() || !data.Table.GetRow(row_number, &edited)) return RowWrite::kFailed;
  // The controller takes all 8 bytes of a row: its live bytes are read just
  // before, so that they go back as they are.
  SZvdRow present;
  int32_t read = 0;
  if (!connection.ReadTable(&present, row_number, 1, &read, false) || read != 1) return RowWrite::kNotRead;
  const SZvdRow row = RowForController(edited, present);
  int32_t written = 0;
  if (!devkit::SendWrite(kRowWrite, [&] { return connection.WriteTable(&row, 1, &written, false); }) ||
      written != 1)
    return RowWrite::kFailed;
  // The table takes the row as sent, live bytes included, so that it matches the controller.
  data.Table.UpdateRow(row_number, row);
  LogOperator("Запись строки №%u в таблицу оборудования ФНВ: %s", static_cast<unsigned>(row_number),
              data.SiteName().c_str());
  return RowWrite::kWritten;
}

// The exchange frame returns only true or false, so the exact result is kept outside the body. The
// box for an unread row appears after the connection's use has ended.
bool WriteRowFramed(TableEditorData& data, TZVDConnection& connection, int row_number, const BusyHook& set_busy) {
  RowWrite result = RowWrite::kFailed;
  RunEditorExchange(connection, false, set_busy, [&] {
    result = WriteRowToController(data, connection, row_number);
    return result == RowWrite::kWritten;
  });
  if (result == RowWrite::kNotRead)
    ShowErrorMessage("Не удалось прочитать строку №%d из ФНВ перед записью.\nНичего не записано.", row_number);
  return result == RowWrite::kWritten;
}

// Only TYPE and ADDR identify the device, since the state bytes change by themselves. A failed
// read counts as a different device, so nothing is sent on a guess.
bool ControllerRowIsDevice(TZVDConnection& connection, const SZvdRow& row) {
  SZvdRow present;
  int32_t read = 0;
  if (!connection.ReadTable(&present, row.number, 1, &read, false) || read != 1) return false;
  return present.TYPE == row.TYPE && present.ADDR == row.ADDR;
}

bool SendRowCommand(TableEditorData& data, TZVDConnection& connection, int row_number, uint8_t command) {
  SZvdRow row;
  if (!data.cfg_refusal().empty() || !data.Table.GetRow(row_number, &row)) return false;
  // The device at the row now: the editor's row may come from the site's
  // file or an old poll, and the controller's row may have been given to
  // another device since.
  if (!ControllerRowIsDevice(connection, row)) return false;
  if (command == 48 && row.TYPE == kTypeOmvr && link_layer::IsTelephoneLineKind(connection.kind())) return false;
  if (!devkit::SendWrite(kRowCommand,
                         [&] { return connection.SendDeviceCommand(static_cast<uint8_t>(row_number), command); }))
    return false;
  // The command's effect is entered into the editor's copy of STATE without another read. Codes
  // outside these four leave the row unchanged and write no log line.
  const char* log = nullptr;
  switch (command) {
    case 32:
      row.STATE &= static_cast<uint8_t>(~kStateOff);
      log = "Включение опроса датчика №%u ФНВ: %s";
      break;
    case 48:
      row.STATE |= kStateOff;
      log = "Выключение опроса датчика №%u ФНВ: %s";
      break;
    case 144:
      row.STATE |= kStateGuard;
      log = "Поставить на охрану датчик №%u ФНВ: %s";
      break;
    case 160:
      row.STATE &= static_cast<uint8_t>(~kStateGuard);
      log = "Снять с охраны датчик №%u ФНВ: %s";
      break;
    default: break;
  }
  if (log) LogOperator(log, static_cast<unsigned>(row_number), data.SiteName().c_str());
  data.Table.UpdateRow(row_number, row);
  return true;
}

bool WriteDeviceCount(TZVDConnection& connection, uint8_t count) {
  return devkit::SendWrite(kDeviceCountWrite, [&] { return connection.WriteDeviceCount(count); });
}

// Changes the editor's table only; nothing is sent to the controller here. The hook gets the row's
// number, not its index in the list.
void ZeroAllHandles(TableEditorData& data, const RowHook& row_changed) {
  for (int i = 0; i < data.Table.count(); ++i) {
    SZvdRow row = data.Table.at(i);
    if (row.TYPE != 3) continue;
    row.ADD &= static_cast<uint8_t>(~0x10);
    data.Table.UpdateRow(row.number, row);
    if (row_changed) row_changed(row.number);
  }
  data.Table.SetModified(true);
}

// The pause is as long as the last refresh took, but at least 2000 ms. A refresh from tick 1000 to
// 6000 is due again after 11000; one from 1000 to 1500, after 3500. Unsigned subtraction keeps
// this right when the tick counter wraps.
bool AutoRefreshDue(uint32_t start_tick, uint32_t end_tick, uint32_t now) {
  const uint32_t d = end_tick - start_tick;
  const uint32_t pause = d <= 2000 ? 2000 : d;
  return now - end_tick > pause;
}

// Channels count from 1 and only four bits are used: base 0x40 gives 0x42 for n = 3, and n = 17
// comes back to 0x40.
uint8_t ChannelCommand(uint8_t base, int n) { return static_cast<uint8_t>(base + ((n - 1) & 0x0F)); }

}  // namespace editors

namespace editors {

namespace {
std::atomic<bool> g_break_request{false};
}

void RequestBreak() { g_break_request = true; }
// Reading and clearing are one atomic step, so a request is taken once even if it is set from
// another thread.
bool TakeBreakRequest() { return g_break_request.exchange(false); }

}  // namespace editors
