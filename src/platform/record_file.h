#pragma once
// Files of fixed-size records that grow at their end (the radio packet
// store, a controller's journal). Such a file is not rewritten whole: new
// records are written into it in place. A record either gets into the file
// whole or not at all: when a write comes back short or fails (a full disk),
// the file is cut back to the whole records it had, so no later record is
// ever read a few bytes off.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sys {

// `from` value of AppendRecords: after the file's last whole record.
inline constexpr uint64_t kAfterWholeRecords = UINT64_MAX;

// The length of the whole records in a file of `size` bytes (a trailing
// partial record, left by a crash or an older program, does not count).
inline uint64_t WholeRecordsSize(uint64_t size, size_t record_size) {
  return record_size == 0 ? size : size - size % record_size;
}

// Writes `bytes` (whole records of `record_size` bytes) into the file at
// `path` from byte `from`, a record boundary not beyond the file's whole
// records (kAfterWholeRecords: after the last one); the file is created when
// missing. A trailing partial record is overwritten or, when the new records
// end before it, dropped. On a short or failed write the file is cut back
// to the whole records it had, `error` (when given) and errno receive the
// reason and false is returned. A `from` that is no record boundary inside
// the whole records, or bytes that are no whole records, are refused
// (EINVAL) without touching the file.
//
// `limit` is the store's bound, named for what it holds: records that would
// take the file past it are refused (EFBIG) without touching the file, so a
// peer that never stops sending cannot fill the disk, and the store stays
// within what its readers read whole. RecordStoreFullText gives the
// operator's text for that refusal.
[[nodiscard]] bool AppendRecords(const std::string& path, std::string_view bytes, size_t record_size,
                                 uint64_t limit, uint64_t from = kAfterWholeRecords, int* error = nullptr);

// "Файл <path> достиг предела <bound>: ..." for a store refused at its bound.
std::string RecordStoreFullText(const std::string& path, uint64_t limit);

// Test hook: when set, asked with the path of the file about to be written
// by AppendRecords. A result n >= 0 makes that write stop with ENOSPC after
// n bytes have gone into the file, as a full disk does half way; a negative
// result writes normally.
using AppendFaultHook = std::function<long(const std::string& path)>;
void SetAppendFaultHookForTests(AppendFaultHook hook);

// --- Logs -------------------------------------------------------------------
// Every log the program keeps (the program log, the exchange journals, the
// features' protocols) grows through LogFile or AppendToLog and never past
// its bound: when a write would take the file past it, the file is renamed
// to "<name>.1" (an older "<name>.1" is removed) and a new file is begun. The
// newest lines and up to one bound of the lines before them are kept; a line
// driven by a peer that never stops cannot fill the disk. A write either gets
// into the file whole or not at all (cut back on a short write, as above).

// The bound of a log when its owner names none.
inline constexpr uint64_t kLogFileLimit = 64ull << 20;

// The name the log at `path` takes when its bound is reached.
std::string RotatedLogName(const std::string& path);

// A log held open while its owner writes line after line (an exchange
// journal). Not for use from two threads at once.
class LogFile {
 public:
  explicit LogFile(std::string path = {}, uint64_t limit = kLogFileLimit);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Names the file (closing the one open).
  void SetPath(std::string path);
  const std::string& path() const { return path_; }
  // Opens the file, created when missing, to write at its end; false (errno
  // set) when it cannot be opened.
  bool Open();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Writes `bytes` at the log's end (opening it when closed), turning the
  // file over first when they would take it past its bound; a text longer
  // than the bound is cut to it. False (errno set) when the bytes could not
  // be written whole; nothing of them stays in the file then.
  bool Append(std::string_view bytes);

 private:
  bool TurnOver();

  std::string path_;
  uint64_t limit_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Opens the log at `path`, appends `bytes` as LogFile::Append does and
// closes it. `heading` goes first into a file that is new (missing, empty or
// just turned over), e.g. a table's column titles.
[[nodiscard]] bool AppendToLog(const std::string& path, std::string_view bytes, uint64_t limit = kLogFileLimit,
                               std::string_view heading = {});

}  // namespace sys
