#pragma once
// The macro list of a site's program generator, "object.tml": each macro
// names a macro program file and the values of its "%" parameters (a zone,
// three device channels, a timer, two free values). Windows Cyrillic text
// with CR LF; three comment lines, then one line per macro. Texts are UTF-8
// in memory.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {
class SavedFileCheck;
}

struct TProgTemplate {
  static constexpr size_t kNameLimit = 50;
  std::string NAME = "Новый";
  unsigned ZONE = 0;
  std::string TAKTIKS;
  uint8_t DA = 255, DC = 0;
  uint8_t BA = 255, BC = 0;
  uint8_t LA = 255, LC = 0;
  uint8_t TIMER = 5;
  uint8_t USR1 = 0, USR2 = 0;

  // The file line (UTF-8, without its line end).
  std::string Format() const;
  // A stripped line (1251 bytes); false when shorter than 23 characters
  // (no macro line). The template starts all zero, not from the defaults.
  // ZONE and the nine numbers are whole numbers of 0..255; those after the
  // line's last ',' are absent and stay 0. A damaged one, or a line without
  // its NAME and TAKTIKS, is refused in `check` (line `line_number`) and the
  // template is unchanged.
  bool Parse(std::string_view line, foundation::SavedFileCheck* check = nullptr, int line_number = 0);
  bool operator==(const TProgTemplate&) const = default;
};

class TProgTemplateList {
 public:
  explicit TProgTemplateList(int capacity) : capacity_(capacity < 0 ? 0 : capacity) {}

  void Clear();
  bool Add(const TProgTemplate& t);
  void Delete(int index);
  void Exchange(int a, int b);
  bool SetAt(int index, const TProgTemplate& t);
  // A damaged macro line refuses the file: false, the macros as they were,
  // and the operator's text naming the file and the line in `error`. A file
  // that cannot be read empties the list (false, no text).
  bool LoadFromFile(const std::string& path, std::string* error = nullptr);
  bool LoadFromBytes(std::string_view bytes, foundation::SavedFileCheck& check);
  bool LoadFromBytes(std::string_view bytes);
  bool SaveToFile(const std::string& path);
  std::string FormatFile() const;  // 1251 bytes

  int capacity() const { return capacity_; }
  int count() const { return static_cast<int>(items_.size()); }
  const TProgTemplate& at(int index) const { return items_[static_cast<size_t>(index)]; }
  bool IsModified() const { return modified_; }

 private:
  int capacity_;
  std::vector<TProgTemplate> items_;
  bool modified_ = false;
};
