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
[[nodiscard]] bool AppendRecords(const std::string& path, std::string_view bytes, size_t record_size,
                   uint64_t from = kAfterWholeRecords, int* error = nullptr);

// Test hook: when set, asked with the path of the file about to be written
// by AppendRecords. A result n >= 0 makes that write stop with ENOSPC after
// n bytes have gone into the file, as a full disk does half way; a negative
// result writes normally.
using AppendFaultHook = std::function<long(const std::string& path)>;
void SetAppendFaultHookForTests(AppendFaultHook hook);

}  // namespace sys
