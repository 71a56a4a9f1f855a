/*
 * Runs an automatic reading job: for each site with bits in its mask it connects, loads the site's
 * tables and carries out the steps the bits ask for. RunJob walks the sites, RunSite repeats the
 * attempts at one site, and each Step method does one exchange and reports it. The masks in copy_
 * are the shared state: a finished step clears its bit, so what remains is the work of the next
 * attempt or of a rest run. Hooks may replace connecting and saving. TimedStart decides when a
 * timed start is due, and MergeJournal joins a journal reading to its file.
 */
#include "autoread/auto_read_runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "devkit/device_write.h"
#include "foundation/message_log.h"
#include "link/controller_connection.h"
#include "platform/folders.h"
#include "platform/record_file.h"
#include "platform/safe_file.h"
#include "services/current_connection.h"
#include "siteio/equipment_table_read.h"
#include "siteio/site_connection.h"
#include "site/controller_identity.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/link_stats_file.h"
#include "site/site_list.h"

bool AvtoReadRunning = false;
bool AvtoReadStopRequest = false;

namespace {

DEVKIT_WRITE_ACTION(kClockWrite, "autoread", "auto_clock", "Автоматическое считывание",
                    "задание с записью времени ФНВ");

autoread::SiteHooks g_hooks;

std::string FormatV(const char* format, va_list args) { return foundation::FormatLimitedTextV(format, args); }

SObjectRecord& Site(int site_index) { return SiteRecords[static_cast<size_t>(site_index)]; }

void UpdateItem(int site) {
  if (g_hooks.update_item) g_hooks.update_item(site);
}

// The site record's change and its "object.par" (the default of the
// main-window hooks).
template <typename Change>
void SaveSiteRecord(int site, Change change) {
  change(Site(site));
  SaveObjectPar(Site(site));
  UpdateItem(site);
}

// The current connection, marked busy for one step's exchanges.
class StepUse {
 public:
  // Without a current connection use_ stays empty, and the && keeps Begin from being called on it,
  // so ok() is false. The steps hold this object in an inner block, so that it is gone before the
  // results are saved.
  StepUse() : connection_(CurrentConnection) {
    if (connection_) use_.emplace(*connection_);
    ok_ = connection_ && use_->Begin();
  }
  bool ok() const { return ok_; }
  TZVDConnection& operator*() const { return *connection_; }
  TZVDConnection* operator->() const { return connection_; }

 private:
  TZVDConnection* connection_;
  std::optional<link_layer::ConnectionUse> use_;
  bool ok_ = false;
};

std::string LastErrorText() { return CurrentConnection ? CurrentConnection->GetLastErrorText() : std::string(); }

}  // namespace

void autoread::SetSiteHooks(SiteHooks hooks) { g_hooks = std::move(hooks); }

void autoread::AutoReadRunner::Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  view_.AddLine(text);
}

void autoread::AutoReadRunner::Both(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatV(format, args);
  va_end(args);
  view_.AddLine(text);
  // The finished text is passed as an argument of %s, so a percent sign in an error text is not
  // read as a format.
  WriteLogLine("  %s", 0, text.c_str());
}

// The common failure of a step: the connection's last error text.
void autoread::AutoReadRunner::Exception() { Both("Ошибка: %s !", LastErrorText().c_str()); }

// Counts in the working copy, whose bits go as steps finish, not in the stored job.
int autoread::AutoReadRunner::RestCount() const { return CountZadanSites(copy_, SiteCount); }

// A running job or a bad index gives kIgnored and leaves the flags alone. A new run copies the
// stored job into copy_; a rest run keeps copy_ as the last run left it, so finished steps are not
// repeated and sites with an empty mask are passed over.
autoread::RunOutcome autoread::AutoReadRunner::RunJob(int job_index, bool rest) {
  if (AvtoReadRunning) return RunOutcome::kIgnored;
  if (job_index < 0 || job_index >= kZadanCount) return RunOutcome::kIgnored;
  AvtoReadRunning = true;
  AvtoReadStopRequest = false;
  RetryQuestionOff quiet;

  // Every way out after AvtoReadRunning is set must clear it again, or later calls would be
  // ignored. Bits already cleared in copy_ stay cleared, so a rest run can go on from the point of
  // the stop.
  auto abort = [&] {
    Line("<<<<< ЗАДАНИЕ ПРЕРВАНО ! >>>>>");
    AvtoReadStopRequest = false;
    if (g_hooks.disconnect) {
      g_hooks.disconnect();
    } else {
      siteio::DisconnectFromSite();
    }
    AvtoReadRunning = false;
    return RunOutcome::kAborted;
  };

  // This comes before copy_ is replaced, so a refusal here keeps the remainder of the previous
  // job.
  if (g_hooks.unload_phone_drivers && !g_hooks.unload_phone_drivers()) {
    Line("Телефон \"Вортан\" занят драйвером П9, подождите...");
    view_.Beep();
    return abort();
  }

  if (!rest) {
    view_.ClearLines();
    copy_ = ZadanJobs[static_cast<size_t>(job_index)];
    Line("<<<<< НАЧАЛО ВЫПОЛНЕНИЯ ЗАДАНИЯ \"%s\" >>>>>", ZadanName(copy_).c_str());
    WriteLogLine("       <<< НАЧАЛО ЗАДАНИЯ >>>", 0);
  } else {
    Line("<<<<< ДОЧИТЫВАНИЕ ЗАДАНИЯ \"%s\" >>>>>", ZadanName(copy_).c_str());
    WriteLogLine("       <<< ДОЧИТЫВАНИЕ ЗАДАНИЯ >>>", 0);
  }

  bool touched = false;
  const int sites = std::min(SiteCount, kZadanSites);
  for (int site = 0; site < sites; ++site) {
    if (copy_.masks[site] == 0) continue;
    // False means a stop request only. A site whose connection or steps failed still gives true,
    // so the job goes on to the next site and can end in kDone with bits left in copy_.
    if (!RunSite(site)) return abort();
    touched = true;
  }
  if (touched) {
    WriteLogLine("      <<< ОКОНЧАНИЕ ЗАДАНИЯ >>>", 0);
  } else {
    Line("В указанном задании ни один объект не выделен !");
  }
  Line("<<<<< ЗАДАНИЕ ВЫПОЛНЕНО >>>>>");
  AvtoReadRunning = false;
  return RunOutcome::kDone;
}

bool autoread::AutoReadRunner::RunSite(int site) {
  // A reference, not a copy: bits cleared below are what RestCount and a rest run see.
  uint32_t& mask = copy_.masks[site];
  const std::string name = Site(site).Name;
  // The bit is dropped rather than left to fail, so that the mask can still reach 0. The version
  // tested is the stored one, before StepVersion may renew it; 239 loses the step, 240 keeps it.
  if (GetControllerVersionNumber(Site(site).Version) < 240) mask &= ~kStepChecksums;
  if (mask & kStepTable) mask &= ~kStepDeviceStates;

  struct Step {
    uint32_t bit;
    bool (AutoReadRunner::*run)(int);
  };
  // The order matters: with the default saving, StepChecksums and StepJournal look at the version
  // record that StepVersion has just stored.
  static constexpr Step kSteps[] = {
      {kStepControllerVersion, &AutoReadRunner::StepVersion},  {kStepChecksums, &AutoReadRunner::StepChecksums},
      {kStepClock, &AutoReadRunner::StepClock},                {kStepJournal, &AutoReadRunner::StepJournal},
      {kStepLinkStatistics, &AutoReadRunner::StepStatistics}, {kStepDeviceStates, &AutoReadRunner::StepDeviceStates},
      {kStepTable, &AutoReadRunner::StepTable},                {kStepLineUnitVersion, &AutoReadRunner::StepLineUnitVersion},
  };

  const int attempts = std::max(1, view_.Attempts());
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    Line("*** Считывание с \"%s\" (попытка №%d) ***", name.c_str(), attempt);
    WriteLogLine("*** Считывание с \"%s\" (попытка №%d) ***", 1, name.c_str(), attempt);
    if (Stop()) return false;
    view_.ProcessMessages();
    if (Stop()) return false;
    Line("Подключение к ФНВ...");
    const bool connected = g_hooks.connect ? g_hooks.connect(site) : siteio::ConnectToSite(site).ok;
    if (!connected || CurrentConnection == nullptr) {
      Line("ОШИБКА подключения !");
      continue;
    }
    Line("ОК.");
    if (!siteio::LoadSiteTables(site)) {
      Line("Ошибка загрузки конфигурации !");
      WriteLogLine("  Ошибка загрузки конфигурации ! Закончим автосчитывание.", 0);
      // Ends the attempts at this site, not the job: RunSite still returns true after the closing
      // lines below.
      break;
    }
    for (const Step& step : kSteps) {
      if (!(mask & step.bit)) continue;
      if (Stop()) return false;
      // A failed step ends this pass, and its bit stays with those of the steps after it. If
      // clock, journal and table are asked for and the journal fails, the next attempt starts at
      // the journal and does not set the clock again.
      if (!(this->*step.run)(site)) break;
      mask &= ~step.bit;
    }
    if (mask == 0) break;
  }

  if (g_hooks.write_day_report) g_hooks.write_day_report(site);
  Line("*** Считывание с \"%s\" завершено ***", name.c_str());
  WriteLogLine("*** Считывание с \"%s\" завершено ***", 1, name.c_str());
  if (g_hooks.disconnect) {
    g_hooks.disconnect();
  } else {
    siteio::DisconnectFromSite();
  }
  return true;
}

bool autoread::AutoReadRunner::StepVersion(int site) {
  WriteLogLine("  Чтение версии ФНВ...", 0);
  Line("Чтение версии ФНВ...");
  SFnvVersion version;
  bool ok = false;
  {
    StepUse connection;
    ok = connection.ok() && connection->ReadId(reinterpret_cast<uint8_t*>(&version));
  }
  if (!ok) {
    Line("Ошибка чтения версии !");
    WriteLogLine("  Ошибка чтения версии ФНВ !", 0);
    return false;
  }
  if (g_hooks.save_version) {
    g_hooks.save_version(site, version, Site(site).ZoneCount);
  } else {
    SaveSiteRecord(site, [&](SObjectRecord& record) { record.Version = version; });
  }
  UpdateItem(site);
  Both("ОК.");
  return true;
}

bool autoread::AutoReadRunner::StepChecksums(int site) {
  WriteLogLine("  Чтение контрольных сумм ФНВ...", 0);
  Line("Чтение контрольных сумм ФНВ...");
  SFnvChecksums checksums;
  SFnvStamp zone_checksum;
  bool ok = false;
  {
    StepUse connection;
    ok = connection.ok() && connection->ReadChecksums(&checksums);
    const SFnvVersion& stored = Site(site).Version;
    // Version 249 of class 1 is asked for the zone checksum, 248 is not. The result of this call
    // does not decide the step; zone_checksum is passed on for saving either way.
    if (ok && GetControllerClass(stored) == 1 && GetControllerVersionNumber(stored) > 248)
      connection->ReadZoneChecksum(&zone_checksum);
  }
  if (!ok) {
    Line("Ошибка чтения контрольных сумм !");
    WriteLogLine("  Ошибка чтения контрольных сумм ФНВ !", 0);
    return false;
  }
  if (g_hooks.save_checksums) {
    g_hooks.save_checksums(site, checksums, zone_checksum);
  } else {
    SaveSiteRecord(site, [&](SObjectRecord& record) {
      record.Checksums = checksums;
      record.ZoneChecksum = zone_checksum;
    });
  }
  Both("ОК.");
  return true;
}

bool autoread::AutoReadRunner::StepClock(int) {
  WriteLogLine("  Запись времени...", 0);
  Line("Запись времени ФНВ...");
  bool ok = false;
  {
    StepUse connection;
    ok = connection.ok() && devkit::SendWrite(kClockWrite, [&] { return connection->SetClock(site::NowDateTime()); });
  }
  if (!ok) {
    Both("Ошибка записи времени !");
    return false;
  }
  Both("ОК.");
  return true;
}

bool autoread::AutoReadRunner::StepJournal(int site) {
  // The size comes from the stored version record, not from a question to the controller. With 0
  // no exchange is made, and the step succeeds as an empty journal.
  const unsigned capacity = Site(site).Version.journal_records;
  WriteLogLine("  Чтение всего журнала ФНВ...", 0);
  Line("Чтение журнала ФНВ - %u записей...", capacity);
  std::vector<SJurRecord> records(capacity);
  int32_t read = 0;
  {
    StepUse connection;
    if (!connection.ok()) {
      Exception();
      return false;
    }
    // The records read so far count, whatever the transfer's end.
    if (capacity > 0) connection->ReadJournal(0, static_cast<int32_t>(capacity), records.data(), &read, false);
    // Keeps the count within the vector, since MergeJournal takes that many records from it.
    read = std::clamp<int32_t>(read, 0, static_cast<int32_t>(capacity));
  }
  if (read == 0) {
    Line("ОК журнал пуст.");
  } else {
    Line("ОК cчитано %lu записей журнала.", static_cast<unsigned long>(read));
    // A failed merge fails the step, so its bit stays and the next attempt reads the journal
    // again.
    if (!MergeJournal(GetObjectFilePath(site, "zvd.jur"), records.data(), static_cast<size_t>(read))) {
      Line("Ошибка записи в файл журнала !");
      Exception();
      return false;
    }
    Line("ОК сохранено в файле %lu записей журнала.", static_cast<unsigned long>(read));
  }
  WriteLogLine("  ОК (%lu записей).", 0, static_cast<unsigned long>(read));
  return true;
}

bool autoread::AutoReadRunner::StepStatistics(int site) {
  const int32_t rows = CurrentZvdList->count();
  WriteLogLine("  Чтение статистики по качеству связи...", 0);
  Line("Чтение статистики по качеству связи: %u записей...", static_cast<unsigned>(rows));
  std::vector<SLinkStatRecord> entries(static_cast<size_t>(rows));
  int32_t read = 0;
  bool ok = false;
  {
    StepUse connection;
    ok = connection.ok() && connection->ReadLinkStatistics(entries.data(), rows, &read, false);
  }
  if (!ok) {
    Exception();
    return false;
  }
  // Unlike the journal, a partial reading is not kept: nothing is appended unless there is an
  // entry for each row.
  if (read < rows) {
    Both("Ошибка при чтении статистики !");
    return false;
  }
  // A failed append is not reported: the reading itself succeeded.
  const double time = rows > 0 ? entries[0].time : site::NowDateTime();
  site::AppendLinkStats(GetObjectFilePath(site, "zvd.dat"), entries.data(), rows, time);
  UpdateItem(site);
  Both("ОК.");
  return true;
}

bool autoread::AutoReadRunner::StepDeviceStates(int site) {
  const int32_t rows = CurrentZvdList->count();
  WriteLogLine("  Чтение состояния оборудования...", 0);
  Line("Чтение состояния оборудования...");
  std::vector<uint8_t> states(static_cast<size_t>(rows) * 3);
  int32_t read = 0;
  bool ok = false;
  {
    StepUse connection;
    ok = connection.ok() && connection->ReadDeviceStates(states.data(), 0, rows, &read, false);
  }
  if (!ok) {
    Both("Ошибка при чтении состояния оборудования !");
    return false;
  }
  if (read < rows) {
    Line("Ошибка: считано %d строк таблицы оборудования (всего %d строк) !", read, rows);
    WriteLogLine("  Ошибка: считано %d строк таблицы оборудования ФНВ (всего %d строк) !", 0, read, rows);
    return false;
  }
  for (int32_t i = 0; i < rows; ++i) {
    SZvdRow row;
    if (!CurrentZvdList->GetRow(i, &row)) continue;
    // Each row has three bytes, so row 2 takes bytes 6, 7 and 8. The middle one is signed: 0xF6
    // becomes -10. The row was fetched first so that its other fields survive the update.
    row.STATE = states[static_cast<size_t>(i) * 3];
    row.TEMP = static_cast<int8_t>(states[static_cast<size_t>(i) * 3 + 1]);
    row.ADD = states[static_cast<size_t>(i) * 3 + 2];
    CurrentZvdList->UpdateRow(i, row);
  }
  std::string reason;
  // A failed save is only logged; the rows in memory are already updated and the step counts as
  // done.
  if (!siteio::WriteSiteTableFile(GetObjectFilePath(site, std::string()), GetObjectFilePath(site, "object.cfg"),
                                  reason))
    WriteLogLine("  Ошибка сохранения файла таблицы оборудования ФНВ !", 0);
  Both("ОК (%lu устройств)", static_cast<unsigned long>(rows));
  return true;
}

bool autoread::AutoReadRunner::StepTable(int site) {
  const int32_t loaded = CurrentZvdList->count();
  WriteLogLine("  Чтение таблицы оборудования...", 0);
  Line("Чтение таблицы оборудования...");
  Line("Чтение кол-ва устройств...");
  // The same exchange as the main window's table read.
  const SControllerTableRead read =
      siteio::ReadControllerTable(*CurrentConnection, false, [&](int32_t count) {
        Line("ОК.");
        // A count below 1 refuses the read, which ends in a failure below. A count that differs
        // from the loaded table is reported, but the read goes on with the new one.
        if (count < 1) return false;
        if (count != loaded) Both("Ошибка: кол-во устройств изменилось [было %d стало %d] !", loaded, count);
        return true;
      });
  using Failure = SControllerTableRead::Failure;
  switch (read.failure) {
    case Failure::kNone:
      break;
    case Failure::kCount:
      Both("Ошибка при чтении кол-ва устройств ФНВ (%d устройств)!", read.count);
      Exception();
      return false;
    case Failure::kRows:
      Both("Ошибка при чтении таблицы оборудования !");
      Exception();
      return false;
    case Failure::kShort:
      Both("Ошибка при чтении таблицы оборудования (считано %d устройств) !", read.rows_read);
      Exception();
      return false;
    case Failure::kBusy:
    case Failure::kCountRefused:
      Exception();
      return false;
  }
  // Reached only with kNone, so a table read in part does not replace the loaded rows.
  siteio::StoreTableRows(read.rows, read.count);
  std::string reason;
  if (!siteio::WriteSiteTableFile(GetObjectFilePath(site, std::string()), GetObjectFilePath(site, "object.cfg"),
                                  reason))
    Both("Ошибка сохранения файла конфигурации !");
  Both("ОК (%lu устройств)", static_cast<unsigned long>(read.count));
  return true;
}

bool autoread::AutoReadRunner::StepLineUnitVersion(int site) {
  WriteLogLine("  Чтение версии ОМВР...", 0);
  Line("Чтение версии ОМВР...");
  SOmvrVersion version;
  // This reading has no default: without the hook the step fails and its bit stays set.
  if (!g_hooks.read_line_unit_version || !g_hooks.read_line_unit_version(&version)) {
    Both("Ошибка чтения версии ОМВР !");
    return false;
  }
  if (g_hooks.save_line_unit_version) {
    g_hooks.save_line_unit_version(site, version);
  } else {
    SaveSiteRecord(site, [&](SObjectRecord& record) { record.OmvrVersion = version; });
  }
  UpdateItem(site);
  Both("ОК.");
  return true;
}

bool autoread::TimedStart::Tick(int now_seconds, int set_seconds, bool toggle_down, bool job_selected) {
  // The first tick past the set time uses up armed_, whether or not it starts a job. With 3600
  // set, a tick at 3601 with the toggle up starts nothing, and neither does 3602 with it down; a
  // tick at 3600 or less must arm it again.
  const bool start = now_seconds > set_seconds && armed_ && toggle_down && job_selected;
  // A tick exactly at the set time keeps the start armed, so that the next
  // one (a second later) starts the job.
  armed_ = now_seconds <= set_seconds;
  return start;
}

// Finds where the new reading overlaps the file and writes from there, so records read twice are
// not stored twice. The first new record is sought in the last 30000 bytes at most: in a file of
// 10 records whose eighth equals it, position becomes 7 * kRecord. Without a match the records go
// after the last whole one.
bool autoread::MergeJournal(const std::string& path, const SJurRecord* records, size_t count) {
  if (count == 0) return true;
  constexpr size_t kRecord = sizeof(SJurRecord);
  // Only whole records are looked at: a partial one at the end (a write cut
  // short by an older program) is overwritten, so that no record after it
  // is ever read a few bytes off.
  uint64_t position = 0;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0;
    const uint64_t whole = ok ? sys::WholeRecordsSize(static_cast<uint64_t>(size), kRecord) : 0;
    const uint64_t tail = std::min<uint64_t>(whole, 30000);
    std::string bytes(static_cast<size_t>(tail), '\0');
    ok = ok && std::fseek(file, static_cast<long>(whole - tail), SEEK_SET) == 0 &&
         std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    // If the file cannot be searched, the overlap is unknown, so nothing is written.
    if (!ok) return false;
    position = whole;
    for (size_t at = 0; at + kRecord <= bytes.size(); at += kRecord) {
      if (std::memcmp(bytes.data() + at, &records[0], kRecord) == 0) {
        position = whole - tail + at;
        break;
      }
    }
  } else if (errno != ENOENT) {
    // Only a missing file counts as a new journal. For one that exists but cannot be opened,
    // position 0 would point at the records it already holds.
    return false;
  }
  // A failed write leaves the file with the whole records it had.
  return sys::AppendRecords(path, std::string_view(reinterpret_cast<const char*>(records), count * kRecord), kRecord,
                            sys::kArchiveFileLimit, position);
}

std::string autoread::ProgressLineText(double date_time, const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  site::DecodeDateTime(date_time, &year, &month, &day, &hour, &minute, &second);
  char stamp[16];
  // The hour is not padded: 9 h 5 min 7 s gives "9:05:07". The date parts are decoded but not
  // shown.
  std::snprintf(stamp, sizeof stamp, "%d:%02d:%02d", hour, minute, second);
  return std::string(stamp) + "   " + text;
}
