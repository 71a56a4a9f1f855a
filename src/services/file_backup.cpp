/*
 * Keeps roll-back copies of a file in an OLD folder beside it and saves new contents over it. A
 * save first makes a dated copy, shifts the rotated generations up by one and copies the file into
 * generation 1; the new contents are written after that has worked. Restoring goes the other way:
 * it reads the chosen generation, makes a dated copy of the current file, writes the bytes over it
 * and moves the older generations down. Failures travel up as false, and SaveUserFile turns them
 * into a text for the operator.
 */
#include "services/file_backup.h"

#include <QString>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/folders.h"
#include "platform/safe_file.h"
#include "platform/win_errors.h"

namespace {

namespace fs = std::filesystem;

// Splits the file name of a path into the part before the extension's dot
// and the extension with its dot ("" when there is none). A dot that begins
// the name (".hidden") is no extension.
void SplitExtension(const std::string& name, std::string* stem, std::string* ext) {
  // The last dot counts: "a.tar.gz" splits into "a.tar" and ".gz".
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    *stem = name;
    ext->clear();
  } else {
    *stem = name.substr(0, dot);
    *ext = name.substr(dot);
  }
}

std::string FileNameOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string OldFolderOf(const std::string& path) {
  return services::JoinPath(services::FolderOfPath(path), "OLD") + "/";
}

bool CopyFileBytes(const std::string& from, const std::string& to) {
  std::string bytes;
  if (!sys::ReadWholeFile(from, sys::kSiteTableLimit, bytes)) return false;
  return sys::WriteFileAtomically(to, bytes);
}

// "<stem>_YYYYMMDD_HHMMSS<ext>" in OLD/, with "-2", "-3" ... when a copy of
// that second exists already.
std::string DatedCopyPath(const std::string& path) {
  std::string stem, ext;
  SplitExtension(FileNameOfPath(path), &stem, &ext);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "_%Y%m%d_%H%M%S", &local);
  const std::string base = OldFolderOf(path) + stem + stamp;
  std::string candidate = base + ext;
  // Counting starts at 2 because the first copy of a second has no number.
  for (int n = 2; sys::FileExists(candidate); ++n) candidate = base + "-" + std::to_string(n) + ext;
  return candidate;
}

// A missing file counts as success, since the error code stays clear then.
bool RemoveIfExists(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  return !ec;
}

bool MoveFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

}  // namespace

std::string services::JoinPath(const std::string& folder, const std::string& name) {
  // With an empty folder the name comes back as it is, leading '/' included.
  if (folder.empty()) return name;
  size_t start = 0;
  while (start < name.size() && name[start] == '/') ++start;
  std::string result = folder;
  if (result.back() != '/') result.push_back('/');
  return result + name.substr(start);
}

std::string services::FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string services::RollBackCopyPath(const std::string& path, int level) {
  if (level <= 0) return path;
  std::string stem, ext;
  SplitExtension(FileNameOfPath(path), &stem, &ext);
  return OldFolderOf(path) + stem + std::string(static_cast<size_t>(level), '_') + ext;
}

bool BackupFileToOld(const std::string& path, bool keep) {
  // Lets the first save of a new file go on, as there is nothing to keep yet.
  if (path.empty() || !sys::FileExists(path)) return true;
  if (!sys::MakeFolders(OldFolderOf(path))) return false;
  // The dated copy first: when it cannot be written nothing has moved yet.
  if (!CopyFileBytes(path, DatedCopyPath(path))) return false;
  RemoveIfExists(services::RollBackCopyPath(path, kRollBackGenerations));
  // From the oldest down, so that the target name is free: 2 moves to 3, then 1 to 2. The other
  // way round, 1 would replace 2 before it had moved.
  for (int level = kRollBackGenerations - 1; level >= 1; --level) {
    const std::string from = services::RollBackCopyPath(path, level);
    if (sys::FileExists(from) && !MoveFile(from, services::RollBackCopyPath(path, level + 1))) return false;
  }
  const std::string newest = services::RollBackCopyPath(path, 1);
  if (keep) return CopyFileBytes(path, newest);
  if (MoveFile(path, newest)) return true;
  // A rename across file systems (a mounted OLD) fails: copy, then remove.
  return CopyFileBytes(path, newest) && RemoveIfExists(path);
}

bool RestoreFileFromOld(const std::string& path, int generation, bool check) {
  if (generation < 1 || generation > kRollBackGenerations) return false;
  const std::string chosen = services::RollBackCopyPath(path, generation);
  if (check) return sys::FileExists(chosen);
  std::string bytes;
  // The chosen copy is read into memory first, because the shifting below removes or replaces it;
  // nothing has changed if the read fails.
  if (!sys::ReadWholeFile(chosen, sys::kSiteTableLimit, bytes)) return false;
  if (sys::FileExists(path) && !CopyFileBytes(path, DatedCopyPath(path))) return false;
  if (!sys::WriteFileAtomically(path, bytes)) return false;
  // Sources lie above their targets, so going upwards never overwrites a copy still to be moved.
  // With generation 2, copy 3 becomes 1, and the names 2 and 3 end up unused.
  for (int level = 1; level <= kRollBackGenerations; ++level) {
    const int source = level + generation;
    const std::string target = services::RollBackCopyPath(path, level);
    if (source <= kRollBackGenerations && sys::FileExists(services::RollBackCopyPath(path, source))) {
      if (!MoveFile(services::RollBackCopyPath(path, source), target)) return false;
    } else {
      RemoveIfExists(target);
    }
  }
  return true;
}

std::string services::ResolveFileNameCase(const std::string& path) {
  std::error_code ec;
  if (path.empty() || fs::exists(path, ec)) return path;
  const std::string folder = services::FolderOfPath(path);
  const QString wanted = QString::fromStdString(FileNameOfPath(path));
  try {
    // The error code covers opening the folder; stepping to the next entry can still throw, hence
    // the try. Case is ignored in the file name alone; the folder must be spelled exactly.
    for (const auto& entry : fs::directory_iterator(folder.empty() ? std::string(".") : folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (QString::fromStdString(name).compare(wanted, Qt::CaseInsensitive) == 0) return folder + name;
    }
  } catch (const fs::filesystem_error&) {
    // A folder that vanishes while it is listed: no other spelling found.
  }
  return path;
}

namespace {

// Empty for 0, so that callers leave out the reason; the bare number when the system has no text
// for it.
std::string ErrorText(int error) {
  const std::string text = error ? win::SystemMessageText(win::ErrnoToWin32(error)) : std::string();
  return text.empty() && error ? std::to_string(error) : text;
}

// The roll-back copy before a save; an empty text when it is made.
std::string KeepRollBackCopy(const std::string& path) {
  // Cleared so that a failure that sets no errno is not explained by a value left from an earlier
  // call.
  errno = 0;
  if (BackupFileToOld(path, true)) return std::string();
  const std::string why = ErrorText(errno);
  return "Не удалось сохранить копию файла \"" + path + "\" в папке OLD, файл не записан" +
         (why.empty() ? std::string() : ": " + why);
}

services::FileSave WriteFailure(const std::string& path, int error) {
  const std::string why = ErrorText(error);
  return {false, "Файл \"" + path + "\" не записан, прежний файл сохранен" + (why.empty() ? std::string() : ": " + why)};
}

}  // namespace

services::FileSave services::SaveUserFile(const std::string& path, std::string_view bytes) {
  // Nothing is written unless the roll-back copy was made or there was no file to copy.
  if (std::string reason = KeepRollBackCopy(path); !reason.empty()) return {false, std::move(reason)};
  int error = 0;
  if (!sys::WriteFileAtomically(path, bytes, &error)) return WriteFailure(path, error);
  return {true, std::string()};
}

services::FileSave services::SaveUserFile(const std::string& path,
                                          const std::function<bool(const std::string& path)>& write) {
  if (std::string reason = KeepRollBackCopy(path); !reason.empty()) return {false, std::move(reason)};
  // The writer has no error parameter, so the reason of its failure is taken from errno, which
  // must not hold an older value.
  errno = 0;
  if (!write(path)) return WriteFailure(path, errno);
  return {true, std::string()};
}
