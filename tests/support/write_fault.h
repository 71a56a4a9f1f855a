#pragma once
// A full disk for one file: while the object lives, every write of that file
// through the safe writer stops with ENOSPC after `after_bytes` bytes. Other
// files (the roll-back copies in "OLD/" among them) are written normally.

#include <string>

#include "platform/record_file.h"
#include "platform/safe_file.h"

namespace testsupport {

class ScopedWriteFault {
 public:
  ScopedWriteFault(std::string path, long after_bytes) {
    sys::SetWriteFaultHookForTests([path = std::move(path), after_bytes](const std::string& target) {
      return target == path ? after_bytes : -1L;
    });
  }
  ~ScopedWriteFault() { sys::SetWriteFaultHookForTests(nullptr); }
  ScopedWriteFault(const ScopedWriteFault&) = delete;
  ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};

// A full disk for the records appended to one file: while the object lives,
// every AppendRecords of that file stops with ENOSPC after `after_bytes`
// bytes have gone into it.
class ScopedAppendFault {
 public:
  ScopedAppendFault(std::string path, long after_bytes) {
    sys::SetAppendFaultHookForTests([path = std::move(path), after_bytes](const std::string& target) {
      return target == path ? after_bytes : -1L;
    });
  }
  ~ScopedAppendFault() { sys::SetAppendFaultHookForTests(nullptr); }
  ScopedAppendFault(const ScopedAppendFault&) = delete;
  ScopedAppendFault& operator=(const ScopedAppendFault&) = delete;
};

}  // namespace testsupport
