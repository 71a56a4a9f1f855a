/*
 * Walks the raw bytes of an ini file to find sections, keys and line numbers, and builds the
 * operator's text for a value that does not read. ScanSection is the one walk; the key, key-list
 * and section lookups differ only in the visitor and the header flag they give it. The Ini and
 * Line checks parse a field and, on failure, hand its key or line number to RefuseIni or
 * RefuseLine. These look the line up in the object's own bytes and fill error_ only while it is
 * empty.
 */
#include "foundation/saved_file_check.h"

#include <unistd.h>

#include <cctype>

#include "foundation/typed_number.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "platform/win_errors.h"

namespace foundation {
namespace {

// Folds byte by byte. The casts keep bytes above 127 from reaching tolower as negative values,
// which it does not accept.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Takes blanks off the front but only line ends off the back, so "  Adr=5 \r" becomes "Adr=5 "
// with its last blank kept.
std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (Blank(line.front()))) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

// The line with that number (1-based), without its line end.
std::string_view LineAt(std::string_view bytes, int number) {
  size_t start = 0;
  // Each pass steps over one '\n'. For "a\nb", number 2 moves start from 0 to 2 and yields "b";
  // number 3 finds no further '\n' and yields an empty text.
  for (int n = 1; n < number && start < bytes.size(); ++n) {
    const size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
  if (start >= bytes.size()) return {};
  const size_t end = bytes.find('\n', start);
  std::string_view line = bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Names are compared in UTF-8; a file in code page 1251 has its names
// converted.
std::string AsUtf8(std::string_view text) {
  return cp::IsValidUtf8(text) ? std::string(text) : cp::Cp1251ToUtf8(text);
}

// Calls `visit`(key) for every key of the first section of that name until
// it returns true; the line number it stopped at, 0 when none. With
// `header` the section's own line is the answer.
template <typename Visit>
int ScanSection(std::string_view bytes, const std::string& section, bool header, Visit visit) {
  const std::string wanted = AsUtf8(section);
  bool in_section = false;
  bool section_seen = false;
  int number = 0;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    const std::string_view raw =
        bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A last line without '\n' moves start to the size, which ends the loop after that line is
    // handled.
    start = end == std::string_view::npos ? bytes.size() : end + 1;
    // Counted before any line is skipped, so blank and malformed lines count too and the number
    // agrees with LineAt.
    ++number;
    const std::string_view line = Trimmed(raw);
    if (line.empty()) continue;
    if (line.front() == '[') {
      const size_t close = line.find(']', 1);
      // "[abc" and "[]" are not taken as headers: the line is passed over and the current section
      // goes on. Text after the ']' is ignored, so "[A] x" names section "A".
      if (close == std::string_view::npos || close == 1) continue;
      // Lookups take the first section of a name; its later twins are not read.
      if (in_section) return 0;
      in_section = !section_seen && SameAscii(AsUtf8(line.substr(1, close - 1)), wanted);
      section_seen = section_seen || in_section;
      if (in_section && header) return number;
      continue;
    }
    if (!in_section) continue;
    // The first '=' ends the key, so a value may hold more of them: "Adr=a=b" has the key "Adr". A
    // line without '=' or starting with it holds no key.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string name;
    for (char c : line.substr(0, eq))
      if (!Blank(c)) name.push_back(c);
    if (!name.empty() && visit(AsUtf8(name))) return number;
  }
  return 0;
}

// The tail of a message, with its own ": " in front, or nothing for error 0. The errno is mapped
// to a Windows code to fetch its text; when there is no text the bare errno is shown.
std::string Reason(int error) {
  if (error == 0) return std::string();
  const std::string text = win::SystemMessageText(win::ErrnoToWin32(error));
  return ": " + (text.empty() ? std::to_string(error) : text);
}

std::string NotLoaded(const std::string& path) { return "Файл " + path + " не загружен: неверное значение"; }

}  // namespace

bool ReadSavedFile(const std::string& path, size_t limit, std::string& bytes, std::string* error) {
  // F_OK asks only whether the path can be found, so a file that exists but may not be read goes
  // on to the read below and gets that call's text instead.
  if (::access(path.c_str(), F_OK) != 0) {
    if (error) *error = MissingFileText(path);
    return false;
  }
  int code = 0;
  if (sys::ReadWholeFile(path, limit, bytes, &code)) return true;
  if (error) *error = sys::WholeFileReadText(path, limit, code);
  return false;
}

std::string UnreadableFileText(const std::string& path, int error) {
  return "Не удалось прочитать файл " + path + Reason(error);
}

std::string MissingFileText(const std::string& path) { return "Не найден файл: " + path; }

// The names from the file arrive without blanks and tabs while `key` is only converted to UTF-8,
// so a `key` that holds a blank matches nothing.
int IniKeyLine(std::string_view bytes, const std::string& section, const std::string& key) {
  const std::string wanted = AsUtf8(key);
  return ScanSection(bytes, section, false, [&](const std::string& name) { return SameAscii(name, wanted); });
}

std::vector<std::string> IniSectionKeys(std::string_view bytes, const std::string& section) {
  std::vector<std::string> keys;
  ScanSection(bytes, section, false, [&](const std::string& name) {
    keys.push_back(name);
    // False keeps the scan going to the section's end; a key written twice is therefore listed
    // twice.
    return false;
  });
  return keys;
}

int IniSectionLine(std::string_view bytes, const std::string& section) {
  // The visitor is only there to fill the parameter: with `header` set the scan returns at the
  // section's line, before it reaches a key.
  return ScanSection(bytes, section, true, [](const std::string&) { return false; });
}

std::string BadLineText(const std::string& path, std::string_view bytes, int line) {
  // The files are written in code page 1251 or UTF-8; one edited by hand may
  // be either.
  const std::string_view shown = LineAt(bytes, line);
  // The encoding is judged on this one line, not on the whole file, so one line in code page 1251
  // does not affect how the others are shown.
  return NotLoaded(path) + " в строке " + std::to_string(line) + ": " +
         (cp::IsValidUtf8(shown) ? std::string(shown) : cp::Cp1251ToUtf8(shown));
}

std::string BadValueText(const std::string& path, std::string_view bytes, const std::string& section,
                         const std::string& key) {
  const int line = IniKeyLine(bytes, section, key);
  if (line > 0) return BadLineText(path, bytes, line);
  return NotLoaded(path) + " [" + section + "] " + key;
}

// `text` is the value the caller already read; the bytes are searched for the key only when it is
// refused.
std::optional<int64_t> SavedFileCheck::IniInteger(const std::string& section, const std::string& key,
                                                  std::string_view text, int64_t min, int64_t max) {
  const std::optional<int64_t> value = ReadFieldInteger(text, min, max);
  if (!value) RefuseIni(section, key);
  return value;
}

std::optional<double> SavedFileCheck::IniDecimal(const std::string& section, const std::string& key,
                                                 std::string_view text, double min, double max) {
  const std::optional<double> value = ReadFieldDecimal(text, min, max);
  if (!value) RefuseIni(section, key);
  return value;
}

// Blanks at both ends and a trailing '\r' are dropped first, so " true\r" reads as true. An empty
// field or a number such as "2" matches neither list and is refused.
std::optional<bool> SavedFileCheck::IniFlag(const std::string& section, const std::string& key,
                                            std::string_view text) {
  std::string_view field = text;
  while (!field.empty() && Blank(field.front())) field.remove_prefix(1);
  while (!field.empty() && (Blank(field.back()) || field.back() == '\r')) field.remove_suffix(1);
  if (field == "1" || field == "-1" || SameAscii(field, "True")) return true;
  if (field == "0" || SameAscii(field, "False")) return false;
  RefuseIni(section, key);
  return std::nullopt;
}

void SavedFileCheck::RefuseIni(const std::string& section, const std::string& key) {
  // The first refusal stays until Reset; later ones still give their caller nullopt but leave the
  // text alone.
  if (error_.empty()) error_ = BadValueText(path_, bytes_, section, key);
}

// `line` serves only the refusal text: the number is read from `text`, and the two are not
// compared.
std::optional<int64_t> SavedFileCheck::LineInteger(int line, std::string_view text, int64_t min, int64_t max) {
  const std::optional<int64_t> value = ReadFieldInteger(text, min, max);
  if (!value) RefuseLine(line);
  return value;
}

std::optional<double> SavedFileCheck::LineDecimal(int line, std::string_view text, double min, double max) {
  const std::optional<double> value = ReadFieldDecimal(text, min, max);
  if (!value) RefuseLine(line);
  return value;
}

void SavedFileCheck::RefuseLine(int line) {
  if (error_.empty()) error_ = BadLineText(path_, bytes_, line);
}

}  // namespace foundation
