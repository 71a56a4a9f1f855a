#pragma once
// Roll-back copies of site and settings files. Before a file is rewritten
// its previous contents go into the sub-folder "OLD/" of its folder:
//   - a dated copy "<name>_YYYYMMDD_HHMMSS<.ext>" (a second copy within the
//     same second gets "-2", "-3" ... after the time), never removed here;
//   - three rotated generations, named with one to three "_" before the
//     extension's dot: "object_.cfg" (the newest), "object__.cfg",
//     "object___.cfg" (the oldest kept).
// A name without an extension gets the "_" at its end.

#include <functional>
#include <string>
#include <string_view>

// Number of rotated generations kept in "OLD/".
inline constexpr int kRollBackGenerations = 3;

namespace services {

// Joins a folder and a name with exactly one '/' between them.
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder part of a path with its trailing '/' ("" for a bare name).
std::string FolderOfPath(const std::string& path);

// Path of roll-back generation `level` of `path`: level 0 is the path
// itself; level n > 0 is "OLD/" in the file's folder with n "_" inserted
// before the extension's dot.
std::string RollBackCopyPath(const std::string& path, int level);

}  // namespace services

// Keeps the current contents of `path` as its newest roll-back copy: makes
// the dated copy, shifts generations 1 and 2 to 2 and 3 (the old 3 is
// dropped) and puts the file into generation 1. With `keep` the file is
// copied and stays; without it the file is moved and no longer exists
// afterwards. A missing file is no error (true, nothing changes). False when
// "OLD/" cannot be made or a copy cannot be written; the file itself is then
// left where it was.
bool BackupFileToOld(const std::string& path, bool keep);

// With `check` set: true when roll-back generation `generation` (1..3) of
// the file exists. Otherwise rolls the file back that many generations: the
// chosen copy becomes the current file and the older copies move up (the
// copy `generation` + k becomes generation k; generations without a source
// are removed). The current file is kept as a dated copy first, so a roll
// back loses nothing. False when the generation is out of range or missing
// or the file cannot be written.
bool RestoreFileFromOld(const std::string& path, int generation, bool check);

namespace services {

// Looks a file up by its exact name first and, when that is missing, by a
// name in the same folder that differs only in the case of its letters
// (folders made on Windows mix "ZA1.TXT" and "za1.txt"). Returns the path of
// the file found, or `path` unchanged when neither exists.
std::string ResolveFileNameCase(const std::string& path);

}  // namespace services

namespace services {

// How a save of a user's file ended: `ok`, or `reason`, a text for the
// operator that says why the file was not written.
struct FileSave {
  bool ok = false;
  std::string reason;
  explicit operator bool() const { return ok; }
};

// Saves a user's file (site files, settings, panel pages, program source):
// keeps the current contents as the newest roll-back copy in "OLD/" first
// (and stops, writing nothing, when that copy cannot be made), then writes
// the new contents to a temporary file beside the file and renames it over.
// A failed save leaves the current file as it was.
[[nodiscard]] FileSave SaveUserFile(const std::string& path, std::string_view bytes);

// The same with a writer of the file's own type, which must write `path`
// through sys::WriteFileAtomically (its errno gives the reason of a failure).
[[nodiscard]] FileSave SaveUserFile(const std::string& path, const std::function<bool(const std::string& path)>& write);

}  // namespace services
