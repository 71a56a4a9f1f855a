#pragma once
// TFastIniFile: a whole ini-style file kept in memory as an ordered list of
// sections (TIniSection), each an ordered list of entries (TIniParam). Typed
// reads and writes are answered from memory; the whole file is rewritten
// when the object is destroyed after any change (or on Save). The program-
// wide instance ParamsIni on "params.ini" keeps the windows' placement,
// column widths, fonts and options.
//
// Rules of this format (they differ on purpose from TMYIniFile's):
// - a key keeps its inner blanks; only trailing blanks are removed;
// - names compare without regard to the case of A-Z only; Cyrillic and all
//   other letters must match exactly;
// - an empty section name stands for the section "NONAMED";
// - lines are read in pieces of at most 511 characters.
// On disk: ANSI Cyrillic (code page 1251), CR LF line ends (CR, LF or CR LF
// accepted). In memory every text is UTF-8.
//
// The window, grid and font operations on Qt widgets are in
// foundation/ui/fast_ini_widgets.h; the file work they do is in the core
// operations StoreBounds, LoadBounds, StoreColumnWidths, LoadColumnWidths,
// SaveRows, LoadRows, WriteFontInfo and ReadFontInfo.

#include <QDateTime>
#include <QTime>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/string_list.h"

class TFastIniFile;

// One entry: a key and its value text. Both are "no text" when empty; an
// entry without a name never matches a lookup.
class TIniParam {
 public:
  TIniParam() = default;
  explicit TIniParam(const std::string& text) : value_(text) {}
  explicit TIniParam(const char* text) : value_(text ? text : "") {}
  explicit TIniParam(uint8_t value);
  // Stored as the unsigned 16-bit value: -1 is "65535".
  explicit TIniParam(int16_t value);
  explicit TIniParam(int32_t value);
  // Stored as "$" and upper-case hexadecimal.
  explicit TIniParam(uint32_t value);
  explicit TIniParam(bool value);
  explicit TIniParam(double value);
  explicit TIniParam(float value);
  // "dd/mm/yyyy hh:nn:ss" with the system's date and time separators.
  explicit TIniParam(const QDateTime& value);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  bool HasValue() const { return !value_.empty(); }
  void SetValue(std::string value) { value_ = std::move(value); }

  std::string AsString() const { return value_; }
  // The whole text as a 32-bit decimal or "$" hexadecimal number (blanks
  // before it allowed); none when it is not one ("7x", "abc", empty, a
  // decimal beyond 32 bits). A stored number is never read as its leading
  // digits, as 0 for junk or cut to a byte: the caller says what a damaged
  // value means (foundation/saved_file_check.h, foundation/stored_choice.h).
  std::optional<int> WholeInteger() const;
  // The whole text (blanks around it allowed) as a finite decimal number
  // with a point; none otherwise.
  std::optional<double> WholeDecimal() const;
  // Day, month, year, hour, minute, second, each followed by one separator
  // character of any kind. An empty value gives the zero date-time
  // (30.12.1899 00:00); an impossible date or time raises EConvertError.
  QDateTime AsDateTime() const;

 private:
  std::string name_;
  std::string value_;
};

namespace foundation {

// The zero date-time of the platform: 30 December 1899, midnight.
QDateTime ZeroDateTime();

}  // namespace foundation

// A section: its name and its entries in file order. Keys are not unique;
// every lookup takes the first matching entry.
class TIniSection {
 public:
  explicit TIniSection(std::string name, TFastIniFile* owner = nullptr)
      : name_(std::move(name)), owner_(owner) {}
  TIniSection(const TIniSection&) = delete;
  TIniSection& operator=(const TIniSection&) = delete;

  const std::string& Name() const { return name_; }
  int Count() const { return static_cast<int>(params_.size()); }

  TIniParam* Find(const std::string& key) const;
  TIniParam* ParamAt(int index) const;
  bool HasKey(const std::string& key) const { return Find(key) != nullptr; }

  std::string ReadString(const std::string& key, const std::string& default_value) const;
  // The key's whole number (TIniParam::WholeInteger); `default_value` when
  // the key is missing or its value is damaged, never its leading digits.
  int ReadInteger(const std::string& key, int default_value) const;
  // A whole number, not 0 for true; `default_value` when missing or damaged.
  bool ReadBool(const std::string& key, bool default_value) const;
  // The key's whole decimal (TIniParam::WholeDecimal); `default_value` when
  // missing or damaged.
  double ReadFloat(const std::string& key, double default_value) const;
  void WriteString(const std::string& key, const std::string& value);
  void WriteInteger(const std::string& key, int value);
  void WriteBool(const std::string& key, bool value);
  void WriteFloat(const std::string& key, double value);

  // Appends an entry (even when its key is present already).
  TIniParam* Add(std::unique_ptr<TIniParam> entry);

 private:
  friend class TFastIniFile;
  void Touch();

  std::string name_;
  std::vector<std::unique_ptr<TIniParam>> params_;
  TFastIniFile* owner_;
};

// Cell access for saving and loading the rows of a string grid; the Qt
// table adapter lives in the ui library, tests use an in-memory grid.
class TGridCells {
 public:
  virtual ~TGridCells() = default;
  virtual int ColCount() const = 0;
  virtual int RowCount() const = 0;
  virtual void SetRowCount(int rows) = 0;
  virtual std::string Cell(int col, int row) const = 0;
  virtual void SetCell(int col, int row, const std::string& text) = 0;
};

// What a font store keeps. Size as the platform gives it: positive points,
// negative pixel height. Color 0x00BBGGRR.
struct TFontInfo {
  std::string Name;
  int Charset = 1;
  int Size = 0;
  int Color = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};

// The colour that a font read takes for a missing key; it is never applied.
inline constexpr int kFontColorMissing = 12345678;

class TFastIniFile {
 public:
  // Reads the file unless `no_load` is set; a missing file is created empty.
  explicit TFastIniFile(const std::string& file_name, bool no_load = false);
  // Saves when the modified flag is set; errors are not reported.
  ~TFastIniFile();
  TFastIniFile(const TFastIniFile&) = delete;
  TFastIniFile& operator=(const TFastIniFile&) = delete;

  // Writes the whole file through a temporary file and a rename. False when
  // it cannot be written; the old file, the content in memory and the
  // modified flag then stay as they were.
  bool Save();

  // Sections. An empty name stands for "NONAMED".
  int SectionCount() const { return static_cast<int>(sections_.size()); }
  TIniSection* SectionAt(int index) const;
  TIniSection* FindSection(const std::string& name) const;
  TIniSection* AddSection(const std::string& name);
  bool SectionExists(const std::string& name) const { return FindSection(name) != nullptr; }
  bool ValueExists(const std::string& section, const std::string& key) const;
  void EraseSection(const std::string& name);
  int ReadSections(TStringList& list) const;

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& default_value) const;
  // As TIniSection reads them: a damaged value gives the default.
  int ReadInteger(const std::string& section, const std::string& key, int default_value) const;
  bool ReadBool(const std::string& section, const std::string& key, bool default_value) const;
  double ReadFloat(const std::string& section, const std::string& key,
                   double default_value) const;
  // Raise EConvertError for a stored text that is no date-time / time.
  QDateTime ReadDateTime(const std::string& section, const std::string& key,
                         const QDateTime& default_value) const;
  QTime ReadTime(const std::string& section, const std::string& key,
                 const QTime& default_value) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteFloat(const std::string& section, const std::string& key, double value);
  void WriteDateTime(const std::string& section, const std::string& key, const QDateTime& value);
  void WriteTime(const std::string& section, const std::string& key, const QTime& value);

  // Typed values in ValueSection.
  std::string ValueSection;
  void WriteValue(const std::string& key, const TIniParam& value);
  // Fills the shared value object (no text when the key is absent) and
  // returns it; the next call overwrites it.
  TIniParam& ReadValue(const std::string& key);
  // The C-text form returns a copy of the shared object.
  TIniParam ReadValue(const char* key);
  bool ValueExists(const std::string& key) const { return ValueExists(ValueSection, key); }

  // File work of the window, grid and font operations.
  void StoreBounds(const std::string& section, int left, int top, int width, int height);
  // Only when "Left" is present: reads the four values (the given ones as
  // defaults) and returns true.
  bool LoadBounds(const std::string& section, int& left, int& top, int& width, int& height) const;
  // Keys "<name>_col<n>", n from 1.
  void StoreColumnWidths(const std::string& section, const std::string& name,
                         const std::vector<int>& widths);
  // Nothing (false) when the section is absent; current widths as defaults.
  bool LoadColumnWidths(const std::string& section, const std::string& name,
                        std::vector<int>& widths) const;
  // One key per row (the row number) from `first_row` to the last row; the
  // value is every cell followed by ";".
  void SaveRows(const std::string& section, const TGridCells& grid, int first_row);
  // Rows from `first_row` up while their key is present (see the .cpp).
  void LoadRows(const std::string& section, TGridCells& grid, int first_row) const;
  // Erases the section, then writes prefix_Name, _Charset, _Size, _Color and
  // "1" for each style the font has.
  void WriteFontInfo(const std::string& section, const std::string& prefix, const TFontInfo& font);
  // Only when the section exists: applies the stored values that are set.
  bool ReadFontInfo(const std::string& section, const std::string& prefix, TFontInfo& font) const;

  // Replaces the content with the parse of `bytes` (file bytes, code page
  // 1251, or UTF-8 when they are valid UTF-8 with non-ASCII letters) and
  // clears the modified flag. The constructor loads through it.
  void LoadFromBytes(std::string_view bytes);
  // The file bytes that Save writes.
  std::string ToFileBytes() const;

  const std::string& FileName() const { return file_name_; }
  bool Modified() const { return modified_; }
  void SetModified() { modified_ = true; }

 private:
  void Load();
  // Every section name, key and value through the converter.
  void ConvertTexts(std::string (*convert)(std::string_view));
  TIniSection* FindOrAddSection(const std::string& name);

  std::vector<std::unique_ptr<TIniSection>> sections_;
  bool modified_ = false;
  // Set when a read failed part-way: the destructor then does not write the
  // partial content over the file.
  bool load_incomplete_ = false;
  std::string file_name_;
  TIniParam value_;
};

// The program-wide settings of the windows on "params.ini"; created by the
// main window's constructor, destroyed (and so saved) by its destructor,
// null before and after.
extern TFastIniFile* ParamsIni;
