#pragma once
// One section of a settings file with its keys looked up through an index:
// the position windows keep hundreds of receivers and thousands of devices
// as numbered keys of one section, and a lookup that walks the section for
// every key would make opening and closing a window take seconds. Reads and
// writes mean what the settings file's own reads and writes mean (the first
// entry of a key, ASCII letters of either case; writes replace that entry's
// value or append the key).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}
class TIniParam;
class TIniSection;

namespace radionet_positions {

class SectionIndex {
 public:
  // Reading: the section when the file has it (none: every read gives its
  // default).
  SectionIndex(const TFastIniFile& ini, const std::string& section);
  // Writing: the section, added when the file has none.
  SectionIndex(TFastIniFile& ini, const std::string& section, bool for_writing);

  int ReadInteger(const std::string& key, int default_value) const;
  double ReadFloat(const std::string& key, double default_value) const;
  std::string ReadString(const std::string& key, const std::string& default_value) const;
  // A number the file must hold whole within [min, max]: `fallback` when the
  // key is absent; a damaged one gives `fallback` too and is refused in
  // `check` (which names the file's line).
  int64_t CheckedInteger(foundation::SavedFileCheck& check, const std::string& key, int64_t fallback, int64_t min,
                         int64_t max) const;
  double CheckedDecimal(foundation::SavedFileCheck& check, const std::string& key, double fallback, double min,
                        double max) const;
  void WriteString(const std::string& key, const std::string& value);
  void WriteInteger(const std::string& key, int value);
  void WriteFloat(const std::string& key, double value);

 private:
  void Index();
  TIniParam* Find(const std::string& key) const;

  TFastIniFile* ini_ = nullptr;
  TIniSection* section_ = nullptr;
  std::unordered_map<std::string, TIniParam*> keys_;
};

}  // namespace radionet_positions
