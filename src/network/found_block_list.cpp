/*
 * Saves and reloads the list of found blocks, and works out the next entry of a serial list.
 * Saving writes a description file per usable row and then the list that names them; loading goes
 * the other way, from the row keys of the list to the files beside it. Both collect failures and
 * carry on with the remaining rows. The serial functions work on text in memory: the first
 * numbered line from the top gives the number, from which the MAC address and the new line are
 * built.
 */
#include "network/found_block_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "foundation/param_sets.h"
#include "foundation/typed_number.h"
#include "network/block_description.h"
#include "network/block_file_texts.h"
#include "platform/codepage.h"

namespace network {
namespace {

// Keeps the closing slash so that a file name can be appended directly: "a/b.find" gives "a/", and
// a path without a slash gives an empty prefix.
std::string FoundListFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Also limits the loader, which counts through every number up to the highest key: a stray key
// such as 2000000000 is ignored instead of making it count that far.
constexpr int64_t kMostRows = 99999;

// The highest row number among the keys of section "List" (rows without a
// block leave their numbers out).
int HighestRowKey(std::string_view bytes) {
  int highest = 0;
  for (const std::string& key : IniSectionKeys(bytes, kFindListSection)) {
    // Row numbers only (other keys are no rows); a grid holds far fewer rows
    // than the bound.
    const std::optional<int64_t> row = foundation::ReadFieldInteger(key, 1, kMostRows);
    if (row) highest = std::max(highest, static_cast<int>(*row));
  }
  return highest;
}

// n of the first 'N' in `line` followed (after spaces) by a non-zero
// decimal number; 0 when there is none.
long SerialNumberInLine(const std::string& line) {
  // An 'N' without a usable number, such as one inside a surname, does not end the search; the
  // next 'N' of the line is tried.
  for (size_t at = line.find('N'); at != std::string::npos; at = line.find('N', at + 1)) {
    size_t i = at + 1;
    while (i < line.size() && line[i] == ' ') ++i;
    long n = 0;
    size_t digits = 0;
    // The bound is tested before each digit is added, so n stays below 1000000000 and fits a
    // 32-bit long.
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && n < 100000000) {
      n = n * 10 + (line[i] - '0');
      ++i;
      ++digits;
    }
    if (digits && n != 0) return n;
  }
  return 0;
}

}  // namespace

bool SaveFoundBlockList(const std::string& find_path, const std::vector<FoundBlockRow>& rows, std::string* error) {
  const std::string folder = FoundListFolder(find_path);
  std::vector<std::string> failed;
  TSaveParamsINI ini(find_path, false);
  for (size_t r = 0; r < rows.size(); ++r) {
    // The row is skipped but its number is not reused: the key comes from the position r, so later
    // rows keep their numbers.
    if (rows[r].record.size() < kDrbfRecordSize) continue;
    const std::string file = DrbfDescriptionFileName(rows[r].Block());
    std::string why;
    if (!SaveBlockDescription(rows[r].Block(), folder + file, rows[r].by_ip, &why)) failed.push_back(why);
    // The row stays in the list: its earlier description, when there is one,
    // is still whole, and a missing one is named when the list is loaded.
    ini.WriteString(kFindListSection, std::to_string(r + 1), file);
  }
  std::string why;
  if (!WriteBlockFileNow(ini, &why)) failed.push_back(why);
  if (failed.empty()) return true;
  if (error) {
    // A full disk fails every file alike: the first few say enough.
    constexpr size_t kNamed = 10;
    error->clear();
    for (size_t i = 0; i < failed.size() && i < kNamed; ++i) *error += (i ? "\n" : "") + failed[i];
    // With 13 failures the text names ten and ends with a count of 3.
    if (failed.size() > kNamed) *error += "\n... и ещё " + std::to_string(failed.size() - kNamed);
  }
  return false;
}

std::vector<ListedBlock> LoadFoundBlockList(const std::string& find_path, std::vector<std::string>* problems) {
  std::vector<ListedBlock> out;
  auto problem = [&](const std::string& text) {
    if (problems) problems->push_back(text);
  };
  std::string bytes;
  std::string why;
  // The raw bytes are kept because the highest row key and the texts about bad values are taken
  // from them, while the values come through the store.
  if (!ReadBlockFile(find_path, bytes, &why)) {
    problem(why);
    return out;
  }
  const std::string folder = FoundListFolder(find_path);
  TSaveParamsINI ini(find_path, false);
  const int last = HighestRowKey(bytes);
  for (int n = 1; n <= last; ++n) {
    const std::string key = std::to_string(n);
    if (!ini.ValueExists(kFindListSection, key)) continue;
    const std::string file = ini.ReadString(kFindListSection, key, "");
    // Only a plain name beside the list: a path from the file never leads
    // elsewhere.
    if (file.empty() || file.find('/') != std::string::npos) {
      problem(BadValueText(find_path, bytes, kFindListSection, key));
      continue;
    }
    ListedBlock block;
    if (!LoadBlockDescription(folder + file, block.record, block.by_ip, &why)) {
      problem(why);
      continue;
    }
    block.file = file;
    out.push_back(block);
  }
  return out;
}

bool SerialListFilesOf(int family, SerialListFiles& files) {
  switch (family) {
    case 1:
      files = {"prochivki/ДРБФ-Е/DRBF-E.txt", "DRBF-E.txt", "DRBF-E.bak"};
      return true;
    case 2:
      files = {"prochivki/LBN-E/Lbn-E.txt", "Lbn-E.txt", "Lbn-E.bak"};
      return true;
    case 3:
      files = {"prochivki/ZDT2E/ЗДТ-2Е.TXT", "ЗДТ-2Е.TXT", "ЗДТ-2Е.bak"};
      return true;
    case kFnvMeSerialFamily:
      files = {"prochivki/FNV-ME/ФНВ-МЕ.txt", "ФНВ-МЕ.txt", "ФНВ-МЕ.bak"};
      return true;
    default:
      return false;
  }
}

std::string FactoryMacText(int family, int number) {
  // Family 1 has code 00 in the address; other families use their own number. Family 2 with number
  // 300 (0x012C) gives 00-04-A3-02-01-2C.
  const int code = family == 1 ? 0 : family;
  char mac[32];
  std::snprintf(mac, sizeof mac, "00-04-A3-%02X-%02X-%02X", code & 0xFF, (number >> 8) & 0xFF, number & 0xFF);
  return mac;
}

std::string SerialEntryLine(int family, const std::string& when, const std::string& surname, int number) {
  return when + " " + surname + "  N " + std::to_string(number) + " MAC: " + FactoryMacText(family, number) + " ORMIX";
}

std::string InsertNextSerial(const std::string& list, int family, const std::string& when, const std::string& surname,
                             int& number) {
  number = 0;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    // The end lies just past the line feed, so the next line starts there; a last line without one
    // ends with the text.
    end = end == std::string::npos ? list.size() : end + 1;
    const long n = SerialNumberInLine(list.substr(start, end - start));
    if (n != 0) {
      number = static_cast<int>(n + 1);
      // Converted before it is joined, since the list holds code page 1251 bytes and the entry is
      // built as UTF-8.
      const std::string entry = cp::Utf8ToCp1251(SerialEntryLine(family, when, surname, number)) + "\r\n";
      // Lines above the first numbered one, such as a heading, stay on top. If that line holds N
      // 41, entry 42 goes directly before it and is found first next time.
      return list.substr(0, start) + entry + list.substr(start);
    }
    start = end;
  }
  return list;
}

namespace {
// The range is checked on the 64-bit value, so the cast to int cannot cut it.
std::optional<int> TypedWithin(const std::string& text, int min, int max, std::string* refusal) {
  const std::optional<int64_t> n = foundation::ReadFieldInteger(text, min, max);
  if (!n) {
    if (refusal) *refusal = foundation::FieldRangeMessage(text, min, max);
    return std::nullopt;
  }
  return static_cast<int>(*n);
}
}  // namespace

std::optional<int> AttemptsFromText(const std::string& text, std::string* refusal) {
  return TypedWithin(text, kLeastAttempts, kMostAttempts, refusal);
}

std::optional<int> UdpTimeOutFromText(const std::string& text, std::string* refusal) {
  return TypedWithin(text, kShortestUdpTimeOutMs, kLongestUdpTimeOutMs, refusal);
}

}  // namespace network
