#include "gasstand/stand_archive.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "foundation/fast_ini_file.h"
#include "foundation/ini_file_bytes.h"
#include "foundation/ini_text.h"
#include "gasstand/calib_file.h"
#include "gasstand/serial_range.h"
#include "gasstand/stand_reports.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/safe_file.h"
#include "radio/packet_format.h"

namespace gasstand {

namespace {

bool IsCalibrationFile(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".rmp";
}

void ListInto(const std::string& folder, const std::string& prefix, bool recurse, uint32_t searched,
              bool only_matching, std::vector<ArchiveRow>& rows, int depth) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // A folder linked into itself ends the descent.
      if (recurse && depth < 32) ListInto(path, prefix + name + "/", recurse, searched, only_matching, rows, depth + 1);
      continue;
    }
    if (!IsCalibrationFile(name)) continue;
    ArchiveRow row;
    row.relative = prefix + name;
    ReadCalibrationSerials(path, row);
    for (size_t n = 0; n < row.serials.size(); ++n) row.marked[n] = searched != 0 && row.serials[n] == searched;
    if (!only_matching || row.Matches()) rows.push_back(std::move(row));
  }
}

}  // namespace

bool ArchiveRow::Matches() const { return std::find(marked.begin(), marked.end(), true) != marked.end(); }

void ListCalibrationFolder(const std::string& folder, bool recurse, uint32_t searched, bool only_matching,
                           std::vector<ArchiveRow>& rows) {
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  ListInto(root, {}, recurse, searched, only_matching, rows, 0);
}

bool ReadCalibrationSerials(const std::string& path, ArchiveRow& row) {
  row.serials = {};
  row.damaged_text = {};
  row.damaged.clear();
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, nullptr)) return false;
  row.serials = CalibrationSerialsFromBytes(bytes, &row.damaged_text);
  foundation::SavedFileCheck check(path, bytes);
  for (size_t n = 0; n < row.damaged_text.size(); ++n)
    if (row.damaged_text[n]) check.RefuseIni("Counter" + std::to_string(n), "BlockId");
  row.damaged = check.error();
  return true;
}

namespace {

// "year-number" as the calibration file's reader takes it.
std::optional<uint32_t> ArchiveSerial(std::string_view text) {
  const size_t dash = text.find('-');
  const std::optional<int64_t> year = foundation::ReadFieldInteger(text.substr(0, dash), 0, 255);
  const std::optional<int64_t> number =
      dash == std::string_view::npos ? std::optional<int64_t>(0) : foundation::ReadFieldInteger(text.substr(dash + 1), 0, 65535);
  if (!year || !number) return std::nullopt;
  return static_cast<uint32_t>(*year) << 16 | static_cast<uint32_t>(*number);
}

}  // namespace

std::array<uint32_t, 8> CalibrationSerialsFromBytes(std::string_view bytes,
                                                     std::array<std::optional<std::string>, 8>* damaged_text) {
  // The ini file's own reading: pieces of at most 511 bytes ending at a
  // line break, a leading UTF-8 byte order mark dropped from a UTF-8 text;
  // the first section of a name and its first key of a name count (names
  // compared without regard to A-Z case). The names sought are ASCII, which
  // the code page conversion leaves as they are.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF" && !initext::FileTextConverter(bytes))
    bytes = initext::WithoutByteOrderMark(bytes);
  std::array<uint32_t, 8> serials{};
  std::array<bool, 8> seen_section{}, seen_key{};
  int current = -1;  // the run meter of the section being read; -1 another
  size_t pos = 0;
  initext::IniLine line;
  while (initext::NextIniLine(bytes, pos, line)) {
    if (line.section) {
      const std::string_view name = line.name;
      current = -1;
      // "Counter0".."Counter7": the run meter's place.
      const std::optional<int64_t> place =
          name.size() == 8 && initext::SameTextAscii(name.substr(0, 7), "Counter") && name[7] >= '0' && name[7] <= '9'
              ? foundation::ReadFieldInteger(name.substr(7), 0, 7)
              : std::nullopt;
      // A later section of the same name is never looked up.
      if (place && !seen_section[static_cast<size_t>(*place)]) {
        seen_section[static_cast<size_t>(*place)] = true;
        current = static_cast<int>(*place);
      }
      continue;
    }
    if (current < 0 || seen_key[static_cast<size_t>(current)]) continue;
    if (!initext::SameTextAscii(line.name, "BlockId")) continue;
    seen_key[static_cast<size_t>(current)] = true;
    const std::optional<uint32_t> serial = ArchiveSerial(line.value);
    if (serial) serials[static_cast<size_t>(current)] = *serial;
    else if (damaged_text) (*damaged_text)[static_cast<size_t>(current)] = std::string(line.value);
  }
  return serials;
}

std::optional<uint32_t> SearchSerial(const std::string& text, std::string* refusal) {
  return ReadSerialField(kSearchField, text, refusal);
}

bool WriteArchiveReport(const std::string& path, const std::string& input_path, std::string& error) {
  TFastIniFile file(path, true);
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, nullptr)) {
    error = "Не удалось прочитать файл " + path;
    return false;
  }
  // No protocol from a damaged number (never read as 0 or as its leading
  // digits): the refusal names the file and the line.
  if (!CheckCalibrationFile(path, &error)) return false;
  file.LoadFromBytes(bytes);
  if (!SaveReportInput(input_path, RunFromCalibrationFile(file), true)) {
    error = "Не удалось записать файл " + input_path;
    return false;
  }
  return true;
}

}  // namespace gasstand
