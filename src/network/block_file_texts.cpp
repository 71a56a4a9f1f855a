#include "network/block_file_texts.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "foundation/param_sets.h"
#include "platform/safe_file.h"

#include "platform/codepage.h"
#include "platform/win_errors.h"

namespace network {
namespace {

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (Blank(line.front()))) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

// The line with that number (1-based), without its line end.
std::string_view LineAt(std::string_view bytes, int number) {
  size_t start = 0;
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

std::string Reason(int error) {
  if (error == 0) return std::string();
  const std::string text = win::SystemMessageText(win::ErrnoToWin32(error));
  return ": " + (text.empty() ? std::to_string(error) : text);
}

}  // namespace

bool ReadBlockFile(const std::string& path, std::string& bytes, std::string* error) {
  if (::access(path.c_str(), F_OK) != 0) {
    if (error) *error = MissingFileText(path);
    return false;
  }
  int code = 0;
  if (sys::ReadWholeFile(path, bytes, &code)) return true;
  if (error) *error = UnreadableFileText(path, code);
  return false;
}

bool WriteBlockFileNow(TSaveParamsINI& ini, std::string* error) {
  errno = 0;
  if (ini.Flush()) return true;
  if (error) *error = FileNotWrittenText(ini.File(), errno);
  return false;
}

namespace {

// Calls `visit`(line number, key) for every key of the first section of that
// name, until it returns true; the line number it stopped at, 0 when none.
template <typename Visit>
int ScanSection(std::string_view bytes, const std::string& section, Visit visit) {
  bool in_section = false;
  bool section_seen = false;
  int number = 0;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    const std::string_view raw =
        bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? bytes.size() : end + 1;
    ++number;
    const std::string_view line = Trimmed(raw);
    if (line.empty()) continue;
    if (line.front() == '[') {
      const size_t close = line.find(']', 1);
      if (close == std::string_view::npos || close == 1) continue;
      // Lookups take the first section of a name; its later twins are not read.
      if (in_section) return 0;
      in_section = !section_seen && SameAscii(line.substr(1, close - 1), section);
      section_seen = section_seen || in_section;
      continue;
    }
    if (!in_section) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string name;
    for (char c : line.substr(0, eq))
      if (!Blank(c)) name.push_back(c);
    if (!name.empty() && visit(name)) return number;
  }
  return 0;
}

}  // namespace

int IniKeyLine(std::string_view bytes, const std::string& section, const std::string& key) {
  return ScanSection(bytes, section, [&](const std::string& name) { return SameAscii(name, key); });
}

std::vector<std::string> IniSectionKeys(std::string_view bytes, const std::string& section) {
  std::vector<std::string> keys;
  ScanSection(bytes, section, [&](const std::string& name) {
    keys.push_back(name);
    return false;
  });
  return keys;
}

std::string BadValueText(const std::string& path, std::string_view bytes, const std::string& section,
                         const std::string& key) {
  const int line = IniKeyLine(bytes, section, key);
  std::string text = "Файл " + path + " не загружен: неверное значение";
  if (line > 0) {
    // The files are written in code page 1251; one edited by hand may be UTF-8.
    const std::string_view shown = LineAt(bytes, line);
    text += " в строке " + std::to_string(line) + ": " +
            (cp::IsValidUtf8(shown) ? std::string(shown) : cp::Cp1251ToUtf8(shown));
  } else {
    text += " [" + section + "] " + key;
  }
  return text;
}

std::string UnreadableFileText(const std::string& path, int error) {
  return "Не удалось прочитать файл " + path + Reason(error);
}

std::string MissingFileText(const std::string& path) { return "Не найден файл: " + path; }

std::string FileNotWrittenText(const std::string& path, int error) {
  return "Файл \"" + path + "\" не записан, прежний файл сохранен" + Reason(error);
}

}  // namespace network
