#pragma once
// Rewriting a user's file: the new contents go to a temporary file in the
// same folder, are flushed to disk and then renamed over the old file, so a
// crash or a full disk never leaves the file empty or half-written.

#include <functional>
#include <string>
#include <string_view>

namespace sys {

// Writes `bytes` to `path` through a temporary file and a rename. On failure
// the previous file is untouched, the temporary file is removed, `error`
// (when given) and errno receive the reason and false is returned.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view bytes, int* error = nullptr);

// Puts a finished file in place of `path`, for contents that are not at hand
// as bytes: `finished` is a temporary file in the same folder that something
// else has written whole (a workbook that an outside library must write
// itself, a working copy an editor wrote through WriteFileAtomically). It is
// flushed to disk, given the permissions of the file it replaces and renamed
// over `path`. On failure `path` is untouched, `finished` is removed,
// `error` (when given) and errno receive the reason and false is returned.
[[nodiscard]] bool ReplaceWithFinishedFile(const std::string& finished, const std::string& path, int* error = nullptr);

// Removes a temporary file that will not be put in place (the library that
// wrote it failed); a missing file is no error.
bool DiscardTemporaryFile(const std::string& temporary);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes, int* error = nullptr);
// The same for a file another program or a peer wrote: a file longer than
// `limit` bytes is refused (false, error EFBIG, `bytes` empty) after
// reading at most limit + 1 bytes of it.
bool ReadBoundedFile(const std::string& path, size_t limit, std::string& bytes, int* error = nullptr);

// Test hook: when set, called in place of rename(2); return 0 or -1 with errno.
using RenameHook = std::function<int(const char* from, const char* to)>;
void SetRenameHookForTests(RenameHook hook);

// Test hook: when set, asked with the path of the file about to be written
// by WriteFileAtomically. A result n >= 0 makes that write stop with ENOSPC
// after n bytes have gone into the temporary file, as a full disk does half
// way; a negative result writes normally. ReplaceWithFinishedFile asks it
// with the path to be replaced: a result >= 0 fails the flush of the
// finished file with ENOSPC, before the rename.
using WriteFaultHook = std::function<long(const std::string& path)>;
void SetWriteFaultHookForTests(WriteFaultHook hook);

}  // namespace sys
