/*
 * Reads links, the control program, legends and link statistics from a controller and keeps each
 * in the site's own file. The four reads share one path: the target file and folder are settled
 * first, the transfer then runs under the exchange lock into local buffers, and the file is
 * written after the lock is released. Each finishes through shared helpers that fill the status
 * and the operator's log. The control program differs in having two files to keep in step, and the
 * statistics in being appended instead of replacing a file.
 */
#include "siteio/controller_reads.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/message_log.h"
#include "link/controller_connection.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "services/exchange_lock.h"
#include "services/file_backup.h"
#include "services/operator_log.h"
#include "site/controller_records.h"
#include "site/legend_list.h"
#include "site/link_stats_file.h"
#include "site/program_compiler.h"
#include "site/site_list.h"

namespace {

// The 1 and 2 are the positions of the format and of its first argument. Arguments pass through C
// varargs, so strings must be given as c_str().
std::string ReadText(const char* format, ...) ORMIX_PRINTF_FORMAT(1, 2);
std::string ReadText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = foundation::FormatLimitedTextV(format, args);
  va_end(args);
  return text;
}

// Rows of the link statistics the file's block can hold.
constexpr int32_t kLinkStatRows = 255;

// What one read of a site needs before the exchange: the site's name and
// the path of its file, with the site's folder made when missing.
struct ReadTarget {
  bool ok = false;
  std::string name;
  std::string path;
};

// Fills `result.path` as soon as the index is valid, so the caller can show the file even when its
// folder cannot be made. The target's `ok` stays false on both early returns, with the reason in
// the status.
ReadTarget ReadTargetOf(int site_index, const char* file_name, SControllerReadResult& result) {
  ReadTarget target;
  if (site_index < 0 || site_index >= SiteCount) {
    result.status = "Выделите объект !";
    return target;
  }
  target.name = SiteRecords[static_cast<size_t>(site_index)].Name;
  target.path = GetObjectFilePath(site_index, file_name);
  result.path = target.path;
  // An empty file name gives the site's folder itself.
  const std::string folder = GetObjectFilePath(site_index, std::string());
  if (target.path.empty() || (!sys::FolderExists(folder) && !sys::MakeFolders(folder))) {
    result.status = ReadText("Неверная директория для файлов объекта: \"%s\"", folder.c_str());
    return target;
  }
  target.ok = true;
  return target;
}

// A failed read or save: status, both logs.
SControllerReadResult& ReadFailed(SControllerReadResult& result, const char* what, const std::string& site_name,
                              const std::string& reason) {
  // The log line below prints `result.count`, so a caller that wants the number of records
  // received in it must set the count before calling this.
  result.ok = false;
  result.status = ReadText("Ошибка при чтении %s: %s !", what, reason.c_str());
  WriteLog("ERROR\tОшибка при чтении %s: %s (%s)", what, site_name.c_str(), reason.c_str());
  LogOperator("Ошибка при чтении %s [%d]: %s (%s)", what, result.count, site_name.c_str(), reason.c_str());
  return result;
}

// A read saved whole: its status and the operator's log line.
SControllerReadResult& ReadDone(SControllerReadResult& result, const std::string& status, const char* what,
                                const std::string& site_name) {
  result.ok = true;
  result.status = status;
  LogOperator("Чтение %s ФНВ [%d]: %s", what, result.count, site_name.c_str());
  return result;
}

// Runs `transfer` under ExchangeLock with the connection busy, after the
// version record; false with the connection's error text in `reason`.
template <typename Transfer>
bool ReadWithVersion(TZVDConnection& connection, std::string& reason, Transfer transfer) {
  // The lock is declared before the connection's use, and locals are destroyed in reverse order,
  // so the use ends while the lock is still held.
  std::lock_guard<std::recursive_mutex> lock(ExchangeLock);
  link_layer::ConnectionUse use(connection);
  // The version record as the controller sends it (the layout of SFnvVersion).
  SFnvVersion version;
  // The steps stop at the first failure, so `transfer` runs only with a version record that was
  // read. The error text is taken while the lock is held, before another exchange can replace it.
  if (!use.Begin() || !connection.ReadId(reinterpret_cast<uint8_t*>(&version)) || !transfer(version)) {
    reason = connection.GetLastErrorText();
    return false;
  }
  return true;
}

// Saves `bytes` as the site's file with its roll-back copy.
bool SaveReadFile(const std::string& path, const std::string& bytes, std::string& reason) {
  const services::FileSave saved = services::SaveUserFile(path, bytes);
  reason = saved.reason;
  return saved.ok;
}

}  // namespace

// Links lie right after the program area, so the read starts at record `program_length` and is
// bounded by `link_count`. With capacities of 1000 and 300 it starts at record 1000 and the buffer
// holds 301 records.
SControllerReadResult siteio::ReadLinksOfSite(TZVDConnection& connection, int site_index) {
  SControllerReadResult result;
  const ReadTarget site = ReadTargetOf(site_index, "object.trs", result);
  if (!site.ok) return result;
  std::vector<STrace> links;
  int32_t read = 0;
  std::string reason;
  const bool ok = ReadWithVersion(connection, reason, [&](const SFnvVersion& version) {
    // Room for every link and the empty one that ends them.
    links.resize(static_cast<size_t>(version.link_count) + 1);
    return connection.ReadLinkRecords(version.program_length, version.link_count,
                                      reinterpret_cast<uint8_t*>(links.data()), &read, true, true);
  });
  // The count bounds the loop over the buffer below, so it is held within the buffer's size. It is
  // set before the failure check so that the log shows how many records came.
  result.count = std::clamp<int32_t>(read, 0, static_cast<int32_t>(links.size()));
  if (!ok) return ReadFailed(result, "связей", site.name, reason);
  // The links as the controller holds them, the empty link that ends them
  // included.
  std::string bytes;
  for (int32_t i = 0; i < result.count; ++i) bytes += links[static_cast<size_t>(i)].Format() + "\r\n";
  // Written even when no link was read: 12 links give 13 lines, none gives one line.
  bytes += STrace().Format() + "\r\n";
  if (!SaveReadFile(site.path, bytes, reason)) return ReadFailed(result, "связей", site.name, reason);
  return ReadDone(result, ReadText("ОК (%d связей)", result.count), "связей", site.name);
}

// Replaces two files that must describe the same program. Both are backed up before either is
// written, the binary file goes first, and the text is converted from the binary as read back from
// disk. A failure of the second step puts the old binary back.
SControllerReadResult siteio::ReadProgramOfSite(TZVDConnection& connection, int site_index) {
  SControllerReadResult result;
  const ReadTarget site = ReadTargetOf(site_index, "object.prg", result);
  if (!site.ok) return result;
  const std::string src_path = GetObjectFilePath(site_index, "object.src");
  std::vector<SProgCommand> commands;
  int32_t read = 0;
  std::string reason;
  const bool ok = ReadWithVersion(connection, reason, [&](const SFnvVersion& version) {
    // The smaller of the two capacities is used, so a controller reporting more commands than the
    // program here can hold does not enlarge the read.
    const int32_t count = std::min<int32_t>(version.program_length, kProgramCapacity);
    // Room for the end record after a full program.
    commands.resize(static_cast<size_t>(count) + 1);
    return connection.ReadLinkRecords(0, count, reinterpret_cast<uint8_t*>(commands.data()), &read, false, true);
  });
  result.count = std::clamp<int32_t>(read, 0, static_cast<int32_t>(commands.size()));
  if (!ok) return ReadFailed(result, "программы автоуправления", site.name, reason);

  // The program came whole. The current files go into their roll-back
  // copies (copied: they stay until the new ones replace them).
  const std::string prg = site::FormatProgramFile(commands.data(), result.count);
  // If either copy fails, the read ends with both current files still unchanged.
  if (!BackupFileToOld(site.path, true) || !BackupFileToOld(src_path, true)) {
    return ReadFailed(result, "программы автоуправления", site.name, "не удалось сохранить копии файлов в папке OLD");
  }
  std::string old_prg;
  // The old bytes are kept in memory for the restore further down. When the file was absent or
  // could not be read, `had_prg` is false and no restore is tried.
  const bool had_prg = sys::FileExists(site.path) && sys::ReadWholeFile(site.path, sys::kSiteTableLimit, old_prg);
  int error = 0;
  if (!sys::WriteFileAtomically(site.path, prg, &error)) {
    return ReadFailed(result, "программы автоуправления", site.name,
                  ReadText("Ошибка записи файла \"%s\"", site.path.c_str()));
  }
  // The text from the program file just written.
  std::string written;
  // The comparison with `prg` proves that the disk holds what was formatted before the source text
  // is touched. The text is written last, so a failed comparison leaves the old one in place.
  const bool converted = sys::ReadWholeFile(site.path, sys::kSiteTableLimit, written) && written == prg &&
                         sys::WriteFileAtomically(src_path, site::ProgramSourceFromBinary(written));
  if (!converted) {
    // The site's two files stay a pair: the old program goes back.
    if (had_prg && !sys::WriteFileAtomically(site.path, old_prg)) {
      WriteLog("ERROR\tНе удалось восстановить файл \"%s\" (копия в папке OLD)", site.path.c_str());
    }
    // This failure has its own status wording, so it sets the result and both logs here instead of
    // going through ReadFailed.
    result.ok = false;
    result.status = ReadText("Ошибка декомпиляции программы \"%s\" !", src_path.c_str());
    WriteLog("ERROR\t%s", result.status.c_str());
    LogOperator("Ошибка при чтении программы автоуправления [%d]: %s (%s)", result.count, site.name.c_str(),
                result.status.c_str());
    return result;
  }
  return ReadDone(result, ReadText("ОК (%d команд)", result.count), "программы автоуправления", site.name);
}

SControllerReadResult siteio::ReadLegendsOfSite(TZVDConnection& connection, int site_index) {
  SControllerReadResult result;
  const ReadTarget site = ReadTargetOf(site_index, "object.leg", result);
  if (!site.ok) return result;
  std::vector<uint8_t> block;
  int32_t length = 0;
  std::string reason;
  const bool radio = connection.GetModel() == 2;
  const bool ok = ReadWithVersion(connection, reason, [&](const SFnvVersion& version) {
    // The R read gets the vector itself, while the classic one gets a plain pointer and needs the
    // block sized beforehand.
    if (radio) return connection.ReadLegendsR(0, version.legend_bytes, &block, &length);
    // One spare byte of 0xFF follows the legend memory, so the image has its end mark even when
    // the memory is full: 2048 legend bytes make a block of 2049, whose last byte stays 0xFF.
    block.assign(static_cast<size_t>(version.legend_bytes) + 1, 0xFF);
    return connection.ReadLegends(0, version.legend_bytes, block.data(), &length);
  });
  if (!ok) return ReadFailed(result, "легенд", site.name, reason);
  length = std::clamp<int32_t>(length, 0, static_cast<int32_t>(block.size()));
  // The legends up to the end mark (the byte after the bytes read).
  TLegendList read_list(300);
  // One byte more than was read is passed, to include the end mark, but never more than the block
  // holds: 2048 bytes read from a block of 2049 pass 2049, while a block of exactly the length
  // read passes just that length.
  read_list.LoadFromBlock(block.data(), std::min<int32_t>(length + 1, static_cast<int32_t>(block.size())), true);
  TLegendList legends(300);
  for (int i = 0; i < read_list.count(); ++i) {
    const SLegend& legend = read_list.at(i);
    // Rows without text are dropped before counting, so the reported number matches what is saved,
    // not the rows received.
    if (radio && legend.TextLength() == 0) continue;
    legends.SetLegend(legend);
  }
  result.count = legends.count();
  const services::FileSave saved =
      services::SaveUserFile(site.path, [&legends](const std::string& p) { return legends.SaveToFile(p); });
  if (!saved.ok) return ReadFailed(result, "легенд", site.name, saved.reason);
  return ReadDone(result, ReadText("ОК (%d легенд)", result.count), "легенд", site.name);
}

SControllerReadResult siteio::ReadLinkStatsOfSite(TZVDConnection& connection, int site_index) {
  SControllerReadResult result;
  const ReadTarget site = ReadTargetOf(site_index, "zvd.dat", result);
  if (!site.ok) return result;
  std::vector<SLinkStatRecord> entries;
  int32_t rows = 0;
  int32_t read = 0;
  std::string reason;
  const bool ok = ReadWithVersion(connection, reason, [&](const SFnvVersion&) {
    if (!connection.ReadDeviceCount(&rows)) return false;
    rows = std::clamp<int32_t>(rows, 0, kLinkStatRows);
    // At least one entry is kept so that `data()` points to real storage even for zero rows, when
    // the transfer is skipped but the append still gets the pointer.
    entries.resize(static_cast<size_t>(std::max<int32_t>(rows, 1)));
    return rows == 0 || connection.ReadLinkStatistics(entries.data(), rows, &read, true);
  });
  result.count = std::clamp<int32_t>(read, 0, rows);
  if (!ok) return ReadFailed(result, "статистики", site.name, reason);
  // A transfer that reports success with fewer rows than counted is refused as well, since the
  // append below writes `rows` entries and the rest would be blanks.
  if (result.count < rows) return ReadFailed(result, "статистики", site.name, ReadText("считано %d из %d", result.count, rows));
  // The block is stamped with the time of its first row; without rows the current time stands in.
  const double time = rows > 0 ? entries[0].time : site::NowDateTime();
  if (!site::AppendLinkStats(site.path, entries.data(), rows, time)) {
    return ReadFailed(result, "статистики", site.name, ReadText("Ошибка записи файла \"%s\"", site.path.c_str()));
  }
  return ReadDone(result, ReadText("ОК (статистика %d устройств)", result.count), "статистики по качеству связи", site.name);
}
