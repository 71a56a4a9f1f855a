/*
 * Turns the text of an update list into a version and a download address, compares that version
 * with the installed one number by number, and words the notice for the engineer. ParseUpdateList
 * must accept the text before NewerVersionText is given its result. TUpdateSchedule stands apart
 * and decides when the automatic check may begin, from a time its caller passes in.
 */
#include "shell/update_check.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/ini_text.h"

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<long> VersionParts(const std::string& text) {
  std::vector<long> parts;
  std::istringstream in(text);
  std::string part;
  // The update server's version text: each part's leading digits (at most
  // nine, so a part always fits), 0 when it has none.
  while (std::getline(in, part, '.')) {
    const std::string digits = part.substr(0, 9);
    long value = 0;
    const char* begin = digits.data();
    while (begin < digits.data() + digits.size() && (*begin == ' ' || *begin == '\t')) ++begin;
    // from_chars skips no blanks and leaves value alone when it finds no digit, so " 3rc" gives 3
    // and "beta" keeps the 0.
    std::from_chars(begin, digits.data() + digits.size(), value);
    parts.push_back(value);
  }
  return parts;
}

}  // namespace

bool shell::ParseUpdateList(const std::string& text, SUpdateInfo& info) {
  info = SUpdateInfo();
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // The first '=' splits, so further ones stay in a download address.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    // The first non-empty value wins; later duplicates are ignored.
    if (initext::SameTextAscii(key, "Version") && info.version.empty()) info.version = value;
    if (initext::SameTextAscii(key, "Download") && info.download.empty()) info.download = value;
  }
  const std::string& v = info.version;
  // A false result can leave the refused version in info.
  if (v.empty() || v.size() > 40 || v.front() == '.' || v.back() == '.') return false;
  for (char c : v)
    if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
  return v.find("..") == std::string::npos;
}

int shell::CompareVersionTexts(const std::string& a, const std::string& b) {
  const std::vector<long> pa = VersionParts(a), pb = VersionParts(b);
  // Parts compare as numbers: 1.10 is newer than 1.9, and 1.2 equals 1.2.0.
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    const long x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool TUpdateSchedule::Due(int64_t ms_since_start) {
  // An early call does not use up the single start.
  if (!automatic_ || started_ || ms_since_start < kUpdateDelayMs) return false;
  started_ = true;
  return true;
}

std::string shell::NewerVersionText(const SUpdateInfo& info, const std::string& installed) {
  if (shell::CompareVersionTexts(info.version, installed) <= 0) return std::string();
  std::string text = "Доступна новая версия программы " + info.version + " (установлена " + installed + ").";
  if (!info.download.empty()) text += "\nЗагрузить ее можно здесь:\n" + info.download;
  return text;
}
