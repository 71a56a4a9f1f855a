/*
 * Keeps a fixed set of job records in one global array and moves each to and from its own file as
 * a raw image of the packed struct, so the struct's layout is the file format. Names stay in the
 * Windows code page inside the record and are converted only in ZadanName and SetZadanName.
 */
#include "autoread/zadan.h"

#include <cstring>
#include <string_view>

#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"

std::array<SZadan, kZadanCount> ZadanJobs;

const std::array<const char*, kZadanSteps> kZadanStepCaptions = {
    "Кс", "Время", "сост. Датч.", "Статистика", "вер. Фнв", "вер. Омвр", "Журнал", "Таблица"};

SZadan::SZadan() { std::memset(this, 0, sizeof *this); }

bool LoadZadan(SZadan& record, const std::string& path) {
  std::string bytes;
  // A longer file is accepted; the bytes past the record are ignored.
  if (!sys::ReadWholeFile(path, sys::kSettingsFileLimit, bytes) || bytes.size() < sizeof(SZadan)) return false;
  SZadan loaded;
  std::memcpy(&loaded, bytes.data(), sizeof loaded);
  // A name without its terminator ends at the field's last character.
  loaded.name[kZadanNameSize - 1] = 0;
  record = loaded;
  return true;
}

bool SaveZadan(const SZadan& record, const std::string& path) {
  return sys::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
}

void LoadAllZadans() {
  for (int n = 1; n <= kZadanCount; ++n) {
    // The reset must come first: LoadZadan leaves the record alone on failure, so an earlier job
    // would survive a missing file.
    ZadanJobs[static_cast<size_t>(n - 1)] = SZadan();
    LoadZadan(ZadanJobs[static_cast<size_t>(n - 1)], autoread::ZadanFilePath(n));
  }
}

int CountZadanSites(const SZadan& record, int site_count) {
  int count = 0;
  for (int i = 0; i < site_count && i < kZadanSites; ++i)
    if (record.masks[i] != 0) ++count;
  return count;
}

std::string autoread::ZadanFilePath(int job_number) {
  std::string folder = DataFolder;
  // Both "data" and "data/" give "data/ZADAN3.DAT" for job 3.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "ZADAN" + std::to_string(job_number) + ".DAT";
}

std::string autoread::ZadanName(const SZadan& record) {
  return cp::Cp1251ToUtf8(std::string_view(record.name, strnlen(record.name, kZadanNameSize)));
}

void autoread::SetZadanName(SZadan& record, const std::string& utf8_name) {
  std::string bytes = cp::Utf8ToCp1251(utf8_name);
  // Cut after the conversion, where one character is one byte; the last byte keeps the 0 from the
  // memset.
  if (bytes.size() > kZadanNameSize - 1) bytes.resize(kZadanNameSize - 1);
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, bytes.data(), bytes.size());
}
