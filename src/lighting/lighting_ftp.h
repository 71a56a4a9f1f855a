#pragma once
// The FTP objects of lighting sites: the site records kept in
// "Fnvpkftp.ini" (sections OBJ0, OBJ1, ... keyed by address), the remote
// files of a site's scene folder "/mnt/flash/etc/scenes/" read from the
// server's machine-readable listing, and the listing, download and upload
// of one file with the texts the window shows. The password goes to the
// server only; it is never logged or shown.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDateTime>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace lighting {

inline constexpr const char* kLightingScenes = "/mnt/flash/etc/scenes/";
inline constexpr int kFnvpkNames = 32;

struct FTP_FNVPK {
  std::string Name;      // at most 127 characters
  std::string Address;   // at most 63
  std::string Login;     // at most 63
  std::string Password;  // at most 63
  int32_t CountDMX = 0;
  std::array<std::string, kFnvpkNames> NameDMX;  // at most 63 each
  int32_t CountFider = 0;
  std::array<std::string, kFnvpkNames> NameFider;

  void SetDefaults();
  void Clear() { *this = FTP_FNVPK(); }
  // False (the record cleared) when the section is missing. A count that is
  // not a whole number 0 or more counts no names and is refused in `check`,
  // which the file's loader then refuses whole.
  bool Load(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck& check);
  void Save(TFastIniFile& ini, const std::string& section) const;
  // The name the password is kept under in the keyring.
  std::string PasswordName() const { return "ftp/" + Login + "@" + Address; }
};

class FTP_FNVPK_LIST {
 public:
  // Replaces the site of the same address (exact text) or appends.
  void Put(const FTP_FNVPK& site);
  FTP_FNVPK* FindByAddress(const std::string& address);
  FTP_FNVPK* At(int index);
  void Delete(int index);
  void Clear() { sites_.clear(); }
  int Count() const { return static_cast<int>(sites_.size()); }
  // Sections OBJ0 on until the first missing one (no file: no sites). A
  // file that cannot be read or holds a damaged number leaves the list as
  // it was: false, `error` (when given) naming the file and its line.
  bool LoadFromFile(const std::string& path, std::string* error = nullptr);
  // The file replaced whole; false when it could not be written.
  bool SaveToFile(const std::string& path) const;

 private:
  std::vector<std::unique_ptr<FTP_FNVPK>> sites_;
};

struct FTP_FILE {
  QDateTime Time;
  std::string Name;
  int32_t Size = 0;
};

class FTP_FILE_LIST {
 public:
  void Put(const FTP_FILE& file);
  const FTP_FILE* FindByName(const std::string& name) const;
  const FTP_FILE* At(int index) const;
  void Delete(int index);
  void Clear() { files_.clear(); }
  int Count() const { return static_cast<int>(files_.size()); }

 private:
  std::vector<FTP_FILE> files_;
};

// One listing line (its first 255 characters) as facts "name=value;" and
// the file name; false for a line without ";" or without a name.
bool ParseFtpFactLine(const std::string& line, FTP_FILE* file);
// Every line of the listing; plain LIST lines add nothing.
void ParseFtpListing(const std::string& listing, FTP_FILE_LIST* files);
// "hh:nn:ss  dd/mm/yyyy".
std::string FtpFileTimeText(const QDateTime& time);

}  // namespace lighting
