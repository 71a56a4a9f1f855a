#pragma once
// Reading back a file the program or its operator saved: a number that is
// damaged ("abc", empty, "7x", out of its field's range) is never taken as 0
// or as its leading digits. The loader checks every number before it changes
// anything; the first bad one refuses the file (or, where a loader keeps the
// other rows, marks its row) with a text that names the file and the line:
//
//   foundation::SavedFileCheck check(path, bytes);
//   const auto address = check.IniInteger(section, "Adr", ini.ReadString(section, "Adr", ""), 1, 247);
//   ...
//   if (!check.ok()) { *error = check.error(); return false; }  // nothing changed yet

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

// The 1-based line of `key` in `section` of an ini file's bytes, found the
// way the ini stores find it: the first section of that name, its first key
// of that name, blanks and tabs in the key ignored, Latin letters in either
// case. 0 when there is no such key.
int IniKeyLine(std::string_view bytes, const std::string& section, const std::string& key);
// The keys of that section in file order (blanks and tabs removed).
std::vector<std::string> IniSectionKeys(std::string_view bytes, const std::string& section);
// The 1-based line of the first line of `section` ("[name]"), 0 when none.
int IniSectionLine(std::string_view bytes, const std::string& section);

// "Файл <path> не загружен: неверное значение в строке <n>: <line>" for the
// key's line (the line text without its line end; a line in code page 1251
// is shown converted).
std::string BadValueText(const std::string& path, std::string_view bytes, const std::string& section,
                         const std::string& key);
// The same for line `line` (1-based) of any text file.
std::string BadLineText(const std::string& path, std::string_view bytes, int line);

// Reads a whole saved file of at most `limit` bytes (one of the bounds of
// platform/safe_file.h) for its loader. False with the operator's text in
// `error` (when given): "Не найден файл: <path>" when it is missing,
// "Не удалось прочитать файл <path>: <reason>" otherwise (a file past its
// bound, a folder or a device named, the system's reason).
bool ReadSavedFile(const std::string& path, size_t limit, std::string& bytes, std::string* error);
std::string UnreadableFileText(const std::string& path, int error);
std::string MissingFileText(const std::string& path);

// Collects the refusals of one file's numbers; the first one is the text
// the operator sees.
class SavedFileCheck {
 public:
  // Keeps its own copy of the bytes (the lines of a refusal come from it).
  SavedFileCheck(std::string path, std::string_view bytes) : path_(std::move(path)), bytes_(bytes) {}

  // The whole decimal number `text` of key `key` in `section`, within
  // [min, max]; nullopt (and the refusal) otherwise.
  std::optional<int64_t> IniInteger(const std::string& section, const std::string& key, std::string_view text,
                                    int64_t min, int64_t max);
  // A decimal number with '.' or ',' within [min, max].
  std::optional<double> IniDecimal(const std::string& section, const std::string& key, std::string_view text,
                                   double min, double max);
  // A flag as the stores write it ("1"/"0", "True"/"False", "-1").
  std::optional<bool> IniFlag(const std::string& section, const std::string& key, std::string_view text);
  // Refuses the key's value for a reason the caller checked itself.
  void RefuseIni(const std::string& section, const std::string& key);

  // The same for a number on line `line` of a text file.
  std::optional<int64_t> LineInteger(int line, std::string_view text, int64_t min, int64_t max);
  std::optional<double> LineDecimal(int line, std::string_view text, double min, double max);
  void RefuseLine(int line);

  bool ok() const { return error_.empty(); }
  // The first refusal's text (empty when none).
  const std::string& error() const { return error_; }
  // Forgets the refusals (a loader that marks rows checks the next row).
  void Reset() { error_.clear(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string bytes_;
  std::string error_;
};

}  // namespace foundation
