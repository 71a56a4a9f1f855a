#pragma once
// TMYIniFile: the program's own ini file. The whole file is held in memory
// as a list of sections, each a list of keys with one value; it is written
// back when the object is destroyed after a change. It serves "ormix.ini",
// "position.ini", "object.par" and the named parameter sets. Callers make an
// instance for one job and destroy it at once.
//
// Rules of this format (they differ on purpose from TFastIniFile's, because
// files written by older versions depend on them):
// - every blank and tab in a key is removed ("my key" is the key "mykey");
// - section and key names compare without regard to case as the user's
//   locale does it, Cyrillic letters included;
// - no comment syntax; lines outside a section or without "=" are ignored;
// - duplicate sections and keys are kept; every lookup takes the first.
// On disk the file is ANSI Cyrillic (code page 1251) with CR LF line ends;
// in memory every text is UTF-8.

#include <string>
#include <string_view>
#include <vector>

// One value text, owned by the key list that holds it.
class TStrValue {
 public:
  explicit TStrValue(std::string text) : Text(std::move(text)) {}
  std::string Text;
};

// Multi-line values are kept on one line: every CR LF pair becomes a
// backslash (followed by a blank when another CR LF, or a backslash of the
// text, follows at once) and a backslash is doubled. A lone CR or LF is
// copied (a file entry holds it as a blank); a text from a Qt widget gets its
// CR LF line ends at the widget (WidgetTextToCrLf).
std::string EscapeLineBreaks(std::string_view text);
// The reverse: "\\" gives a backslash, a backslash before anything else (or
// at the end) gives CR LF, and the following character is copied as usual.
std::string UnescapeLineBreaks(std::string_view text);

class TMYIniFile {
 public:
  struct TKeyEntry {
    std::string Name;
    TStrValue Value;
  };
  using TKeyList = std::vector<TKeyEntry>;
  struct TSectionEntry {
    std::string Name;
    TKeyList Keys;
  };

  // Reads the file unless `dont_load` is set. A missing or unreadable file
  // leaves the object empty without an error.
  explicit TMYIniFile(const std::string& file_name, bool dont_load = false);
  // Writes the file back when it was changed; failures are swallowed.
  ~TMYIniFile();
  TMYIniFile(const TMYIniFile&) = delete;
  TMYIniFile& operator=(const TMYIniFile&) = delete;

  // Writes the whole file (through a temporary file and a rename, so the old
  // file stays intact when writing fails). False and error code 1 on failure.
  [[nodiscard]] bool UpdateFile();

  // Positions of the section and key (-1 when absent) and the section's key
  // list (null when the section is absent). Uses and updates the lookup
  // memory of the last section and key found.
  TKeyList* FindEntry(const std::string& section, const std::string& key, int& section_pos,
                      int& key_pos);

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& default_value);
  std::string ReadMultiLineString(const std::string& section, const std::string& key,
                                  const std::string& default_value);
  // The value's whole number (decimal or "$" hexadecimal, 32 bits),
  // decimal or flag; `default_value` when the key is missing or its value
  // is damaged ("7x", "abc", empty): never its leading digits or 0.
  int ReadInteger(const std::string& section, const std::string& key, int default_value);
  bool ReadBool(const std::string& section, const std::string& key, bool default_value);
  double ReadFloat(const std::string& section, const std::string& key, double default_value);

  void WriteString(const std::string& section, const std::string& key, const std::string& text);
  void WriteMultiLineString(const std::string& section, const std::string& key,
                            const std::string& text);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteFloat(const std::string& section, const std::string& key, double value);

  bool SectionExists(const std::string& section);
  // Removes every section of that name with all its keys.
  void EraseSection(const std::string& section);
  bool ValueExists(const std::string& section, const std::string& key);

  // Replaces the content with the parse of `bytes` (file bytes, code page
  // 1251, or UTF-8 when they are valid UTF-8 with non-ASCII letters). The
  // constructor loads through it; tests and fuzzing feed it.
  void LoadFromBytes(std::string_view bytes);
  // The file bytes that UpdateFile writes.
  std::string ToFileBytes() const;

  const std::string& FileName() const { return file_name_; }
  int ErrorCode() const { return error_code_; }
  bool Modified() const { return modified_; }
  // Forgets the changes for the destructor: a caller that writes the file
  // its own way (keeping untouched sections byte for byte) calls it after.
  void ClearModified() { modified_ = false; }
  const std::vector<TSectionEntry>& Sections() const { return sections_; }

 private:
  void Load();

  std::string file_name_;
  std::vector<TSectionEntry> sections_;
  bool modified_ = false;
  int error_code_ = 0;
  // Set when loading stopped part-way: the destructor then does not write
  // the partial content over the file.
  bool load_incomplete_ = false;
  // Lookup memory.
  std::string last_section_name_;
  int last_section_pos_ = -1;
  std::string last_key_name_;
  int last_key_pos_ = -1;
};
