#pragma once
// Rewriting a user's file: the new contents go to a temporary file in the
// same folder, are flushed to disk and then renamed over the old file, so a
// crash or a full disk never leaves the file empty or half-written.

#include <cstddef>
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

// The largest files the program reads whole, one bound per kind of file:
// the largest such file the program writes or a device gives, with ample
// room. A file past its bound is refused before it is read, so a file picked
// by mistake (a disk image, a film) or a stream that never ends takes no
// memory. A caller whose format fixes a smaller size passes its own.
//
// Settings and lists: ini files, device and site lists, templates, profiles,
// logs of a few lines (the largest the program writes is well under 1 MB).
inline constexpr size_t kSettingsFileLimit = size_t{16} << 20;
// A site's tables and programs: equipment and channel tables, channel trees,
// program sources and compiled programs, zone and legend lists (a few MB for
// the largest sites).
inline constexpr size_t kSiteTableLimit = size_t{64} << 20;
// Archives, records and exports: what a device's archive or a packet store
// holds, a test's results, a recorder's or a lift's signal records.
inline constexpr size_t kArchiveFileLimit = size_t{256} << 20;
// Firmware and memory images sent to a device or read from it (the largest
// device memory is a few MB).
inline constexpr size_t kFirmwareFileLimit = size_t{16} << 20;
// Sound recordings: hours of 8 kHz sound from a talk or an SD card.
inline constexpr size_t kSoundFileLimit = size_t{256} << 20;

// Reads a whole regular file of at most `limit` bytes: the one way the
// program reads a file whole. False, with `bytes` empty and the reason in
// `error` (when given) and errno:
//   EFBIG   the file is longer than `limit` (told by its size before any
//           byte is read; a file that grows meanwhile is refused after
//           limit + 1 bytes);
//   EISDIR  the name is a folder;
//   ENODEV  the name is no regular file (a pipe, a device, a socket): it is
//           refused without being read, since it may never end;
//   any other errno of open(2) or read(2).
// WholeFileReadText gives the operator's text for the refusal.
[[nodiscard]] bool ReadWholeFile(const std::string& path, size_t limit, std::string& bytes, int* error = nullptr);

// "Не удалось прочитать файл <path>: <reason>" for a failed ReadWholeFile
// with that limit and error: the bound for a file too large, "это папка"
// for a folder, "это не файл ..." for a pipe or a device, the system's
// text otherwise.
std::string WholeFileReadText(const std::string& path, size_t limit, int error);
// The reason alone: "файл больше 16 МБ", "это папка, а не файл", ...
std::string WholeFileReadReason(size_t limit, int error);
// True for the refusals of ReadWholeFile itself (past its bound, a folder,
// no regular file), as against a file that is missing or cannot be opened
// or read. A loader keeps what it holds on a refusal: the file is there,
// and nothing may be saved over it as if it were empty.
bool IsWholeFileRefusal(int error);
// The bound as the operator reads it: "16 МБ", "64 КБ" or "100 байт".
std::string FileSizeText(size_t bytes);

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
