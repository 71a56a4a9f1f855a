/*
 * Keeps the lists of FTP sites and of remote files, and parses the server's listing. Sites travel
 * between memory and the ini sections OBJ0, OBJ1 and so on, while a password goes through the
 * secret store under a name made of login and address. Both lists hold one entry per key, the
 * address or the file name: Put overwrites a match and appends otherwise. ParseFtpListing cuts a
 * listing into lines, ParseFtpFactLine turns a line into an FTP_FILE, and Put collects the
 * results.
 */
#include "lighting/lighting_ftp.h"

#include <algorithm>
#include <cctype>

#include "foundation/secret_store.h"
#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/safe_file.h"

namespace lighting {

namespace {

// The file keeps its texts in code page 1251: a field's width counts
// characters there, and a Russian letter is never cut in half.
std::string Cut(const std::string& text, size_t width) { return cp::CutToCp1251Width(text, width); }

// The casts matter for Russian text: isspace is undefined for a negative char other than EOF.
std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

void FTP_FNVPK::SetDefaults() {
  // Clears first, so the password, counts and names of an earlier site do not stay in the new one.
  Clear();
  Name = "Новый";
  Address = "192.168.1.1";
  Login = "root";
}

bool FTP_FNVPK::Load(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck& check) {
  Clear();
  if (!ini.SectionExists(section)) return false;
  // The counts of names, kept as read even beyond the names kept: a damaged
  // one ("abc", "7x", below 0) is named with the file's line by the check,
  // which refuses the whole file.
  auto count = [&](const char* key) -> int32_t {
    // An absent count is simply 0; one that is present but damaged also counts as 0, yet leaves
    // its mark in the check.
    if (!ini.ValueExists(section, key)) return 0;
    const std::string text = ini.ReadString(section, key, "");
    return static_cast<int32_t>(check.IniInteger(section, key, text, 0, INT32_MAX).value_or(0));
  };
  Name = Cut(ini.ReadString(section, "Name", ""), 127);
  Address = Cut(ini.ReadString(section, "Adr", ""), 63);
  // Address and Login must be filled before the password is read, because PasswordName() builds
  // the keyring name from both.
  Login = Cut(ini.ReadString(section, "Login", ""), 63);
  // The password lives in the keyring; a file of an older version still
  // lends its own.
  Password = Cut(foundation::ReadSettingSecret(ini, section, "Password", PasswordName()), 63);
  // The count is kept as read while the loop stops at the array's end: with 40 in the file, 32
  // names are loaded and CountDMX stays 40.
  CountDMX = count("CountDMX");
  for (int i = 0; i < std::min(CountDMX, kFnvpkNames); ++i)
    NameDMX[static_cast<size_t>(i)] = Cut(ini.ReadString(section, "NameDMX" + std::to_string(i), ""), 63);
  CountFider = count("CountFIDER");
  for (int i = 0; i < std::min(CountFider, kFnvpkNames); ++i)
    NameFider[static_cast<size_t>(i)] = Cut(ini.ReadString(section, "NameFIDER" + std::to_string(i), ""), 63);
  // True says only that the section exists. A damaged count also ends here, so the caller has to
  // ask the check.
  return true;
}

void FTP_FNVPK::Save(TFastIniFile& ini, const std::string& section) const {
  // Without this, a site that now has fewer names would leave its old higher-numbered keys behind.
  ini.EraseSection(section);
  ini.WriteString(section, "Name", Name);
  ini.WriteString(section, "Adr", Address);
  ini.WriteString(section, "Login", Login);
  // Kept in the keyring only, never in the file.
  if (!Password.empty()) foundation::WriteSettingSecret(ini, section, "Password", PasswordName(), Password);
  // The count is written in full, but the loop stops at 100000 keys, so an absurd count cannot
  // swell the file without limit.
  ini.WriteInteger(section, "CountDMX", CountDMX);
  // Counts beyond the stored names are kept as read; their names are empty.
  for (int i = 0; i < CountDMX && i < 100000; ++i)
    ini.WriteString(section, "NameDMX" + std::to_string(i), i < kFnvpkNames ? NameDMX[static_cast<size_t>(i)] : "");
  ini.WriteInteger(section, "CountFIDER", CountFider);
  for (int i = 0; i < CountFider && i < 100000; ++i)
    ini.WriteString(section, "NameFIDER" + std::to_string(i),
                    i < kFnvpkNames ? NameFider[static_cast<size_t>(i)] : "");
}

void FTP_FNVPK_LIST::Put(const FTP_FNVPK& site) {
  // Overwriting in place keeps the site's position, and pointers to the record stay good.
  if (FTP_FNVPK* same = FindByAddress(site.Address)) {
    *same = site;
    return;
  }
  // Each record has its own allocation, so pointers from At and FindByAddress outlive growth of
  // the vector. They end with Delete, Clear or a successful load.
  sites_.push_back(std::make_unique<FTP_FNVPK>(site));
}

FTP_FNVPK* FTP_FNVPK_LIST::FindByAddress(const std::string& address) {
  for (auto& s : sites_)
    if (s->Address == address) return s.get();
  return nullptr;
}

FTP_FNVPK* FTP_FNVPK_LIST::At(int index) {
  return index >= 0 && index < Count() ? sites_[static_cast<size_t>(index)].get() : nullptr;
}

void FTP_FNVPK_LIST::Delete(int index) {
  if (index >= 0 && index < Count()) sites_.erase(sites_.begin() + index);
}

bool FTP_FNVPK_LIST::LoadFromFile(const std::string& path, std::string* error) {
  if (!sys::FileExists(path)) {
    Clear();
    return true;
  }
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, error)) return false;
  TFastIniFile ini(path, true);
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  // Into a new list: a damaged number leaves the sites shown.
  FTP_FNVPK_LIST read;
  FTP_FNVPK site;
  // One record serves all sections, as Load clears it first. Two sections with the same address
  // merge into the later one at the earlier place, so fewer sites than sections may result. The
  // check is asked after the loop because a damaged count does not stop it.
  for (int i = 0; site.Load(ini, "OBJ" + std::to_string(i), check); ++i) read.Put(site);
  if (!check.ok()) {
    if (error) *error = check.error();
    return false;
  }
  sites_ = std::move(read.sites_);
  return true;
}

bool FTP_FNVPK_LIST::SaveToFile(const std::string& path) const {
  TFastIniFile ini(path, true);
  // Numbers the sections from 0 without gaps, which the loader needs: it stops at the first number
  // missing.
  for (int i = 0; i < Count(); ++i) sites_[static_cast<size_t>(i)]->Save(ini, "OBJ" + std::to_string(i));
  return ini.Save();
}

void FTP_FILE_LIST::Put(const FTP_FILE& file) {
  for (FTP_FILE& f : files_)
    if (f.Name == file.Name) {
      f = file;
      return;
    }
  // Files are held by value, so an append may move them: a pointer from At or FindByName must not
  // be kept across Put.
  files_.push_back(file);
}

const FTP_FILE* FTP_FILE_LIST::FindByName(const std::string& name) const {
  for (const FTP_FILE& f : files_)
    if (f.Name == name) return &f;
  return nullptr;
}

const FTP_FILE* FTP_FILE_LIST::At(int index) const {
  return index >= 0 && index < Count() ? &files_[static_cast<size_t>(index)] : nullptr;
}

void FTP_FILE_LIST::Delete(int index) {
  if (index >= 0 && index < Count()) files_.erase(files_.begin() + index);
}

// Works on a local record and copies it out at the end, so a refused line leaves `file` untouched.
// "size=1200; a.dst" gives Size 1200 and Name "a.dst".
bool ParseFtpFactLine(const std::string& whole, FTP_FILE* file) {
  const std::string line = whole.substr(0, std::min<size_t>(whole.size(), 255));
  const size_t last = line.rfind(';');
  if (last == std::string::npos) return false;
  FTP_FILE out;
  size_t start = 0;
  while (start < last) {
    // Always finds a separator, since `start` is below `last` and `last` is itself a ';'.
    const size_t end = line.find(';', start);
    const std::string fact = line.substr(start, end - start);
    start = end + 1;
    const size_t eq = fact.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = Trimmed(fact.substr(0, eq));
    const std::string value = fact.substr(eq + 1);
    if (name == "size") {
      int64_t size = 0;
      for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        // Clamped at each digit, so the 64-bit product cannot overflow however long the number is:
        // 5000000000 ends as 2147483647.
        size = std::min<int64_t>(size * 10 + (c - '0'), INT32_MAX);
      }
      out.Size = static_cast<int32_t>(size);
    } else if (name == "modify" && value.size() >= 14 &&
               std::all_of(value.begin(), value.begin() + 14, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      // Fourteen digits checked above, taken as they stand.
      const auto num = [&value](size_t at, size_t n) {
        int v = 0;
        for (size_t k = at; k < at + n; ++k) v = v * 10 + (value[k] - '0');
        return v;
      };
      // Digits alone do not make a date: month 13 gives an invalid QDateTime, which
      // FtpFileTimeText shows as empty text.
      out.Time = QDateTime(QDate(num(0, 4), num(4, 2), num(6, 2)), QTime(num(8, 2), num(10, 2), num(12, 2)));
    }
  }
  std::string name = line.substr(last + 1);
  const size_t slash = name.rfind('/');
  // A path is reduced to its last part; one that ends in '/' leaves nothing and is refused below.
  if (slash != std::string::npos) name = name.substr(slash + 1);
  name = Trimmed(name);
  if (name.empty()) return false;
  out.Name = name;
  *file = out;
  return true;
}

void ParseFtpListing(const std::string& listing, FTP_FILE_LIST* files) {
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    // A last line without a line feed is still parsed; `start` then passes the end and stops the
    // loop.
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    FTP_FILE file;
    if (ParseFtpFactLine(line, &file)) files->Put(file);
    start = end + 1;
  }
}

std::string FtpFileTimeText(const QDateTime& time) {
  return time.isValid() ? time.toString("hh:mm:ss  dd/MM/yyyy").toStdString() : std::string();
}

}  // namespace lighting
