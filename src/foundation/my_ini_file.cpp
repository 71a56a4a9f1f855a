#include "foundation/my_ini_file.h"

#include <cmath>

#include <fcntl.h>
#include <unistd.h>

#include <new>

#include "foundation/ini_file_bytes.h"
#include "foundation/ini_text.h"
#include "foundation/text_file_functions.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"

namespace {

// The reader takes at most this many characters of a line at a time; the
// rest of a longer line is read as a further line.
constexpr size_t kMaxLineChars = 65533;

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// A line break inside a name or value cannot be stored in a line-based file;
// written as is it would split the line and the rest could pose as further
// entries. It is written as a blank.
std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '\n') c = ' ';
  return out;
}

}  // namespace

std::string EscapeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  // Only a CR LF pair is a line break; a lone CR or LF is copied (widgets
  // hand their LF line ends over as CR LF, see foundation/ui/widget_functions.h).
  auto break_at = [&](size_t i) {
    return i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n';
  };
  size_t i = 0;
  while (i < text.size()) {
    if (break_at(i)) {
      out.push_back('\\');
      i += 2;
      // A further line break right after would make two backslashes in a
      // row, which read back as one backslash; so would a backslash of the
      // text. A blank between keeps them apart.
      if (break_at(i) || (i < text.size() && text[i] == '\\')) out.push_back(' ');
      continue;
    }
    if (text[i] == '\\') out += "\\\\";
    else out.push_back(text[i]);
    ++i;
  }
  return out;
}

std::string UnescapeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\\') {
      if (i + 1 < text.size() && text[i + 1] == '\\') {
        out.push_back('\\');
        i += 2;
      } else {
        out += "\r\n";
        i += 1;
      }
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

TMYIniFile::TMYIniFile(const std::string& file_name, bool dont_load) : file_name_(file_name) {
  if (!dont_load) Load();
}

TMYIniFile::~TMYIniFile() {
  if (!modified_ || load_incomplete_) return;
  try {
    // A destructor has nobody to tell; callers that must know save with
    // UpdateFile themselves before letting go.
    if (!UpdateFile()) error_code_ = 1;
  } catch (...) {
    error_code_ = 1;
  }
}

void TMYIniFile::Load() {
  std::string bytes;
  const initext::IniRead read = initext::ReadIniFileBytes(file_name_, bytes);
  if (read == initext::IniRead::kNone) return;  // missing or unreadable: an empty object, no error
  bool read_failed = read == initext::IniRead::kRefused;
  try {
    LoadFromBytes(bytes);
  } catch (const std::bad_alloc&) {
    read_failed = true;
  }
  if (read_failed) {
    error_code_ = 1;
    load_incomplete_ = true;
  }
}

void TMYIniFile::LoadFromBytes(std::string_view raw) {
  sections_.clear();
  last_section_name_.clear();
  last_section_pos_ = -1;
  last_key_name_.clear();
  last_key_pos_ = -1;

  const initext::TextConverter convert = initext::FileTextConverter(raw);
  if (!convert) raw = initext::WithoutByteOrderMark(raw);

  // Text-mode reading: CR LF pairs become a line feed; a lone CR stays.
  const std::string text = foundation::CrLfToLf(raw);

  size_t pos = 0;
  while (pos < text.size()) {
    // One read of the line reader: up to and including the line feed, at
    // most kMaxLineChars characters.
    size_t len = 0;
    while (pos + len < text.size() && len < kMaxLineChars) {
      if (text[pos + len++] == '\n') break;
    }
    std::string_view line(text.data() + pos, len);
    pos += len;
    line = line.substr(0, line.find('\0'));  // the buffer is a C text
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);

    size_t i = 0;
    while (i < line.size() && IsBlankOrTab(line[i])) ++i;
    line.remove_prefix(i);
    if (line.empty()) continue;

    if (line[0] == '[') {
      const size_t close = line.find(']', 1);
      if (close == std::string_view::npos || close == 1) continue;
      sections_.push_back(TSectionEntry{std::string(line.substr(1, close - 1)), {}});
      continue;
    }
    if (sections_.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string key;
    for (char c : line.substr(0, eq))
      if (!IsBlankOrTab(c)) key.push_back(c);
    if (key.empty()) continue;
    std::string_view value = line.substr(eq + 1);
    size_t v = 0;
    while (v < value.size() && IsBlankOrTab(value[v])) ++v;
    sections_.back().Keys.push_back(
        TKeyEntry{std::move(key), TStrValue(std::string(value.substr(v)))});
  }

  std::vector<std::string*> texts;
  for (auto& s : sections_) {
    texts.push_back(&s.Name);
    for (auto& k : s.Keys) {
      texts.push_back(&k.Name);
      texts.push_back(&k.Value.Text);
    }
  }
  if (convert) initext::ConvertEach(texts, convert);
}

std::string TMYIniFile::ToFileBytes() const {
  std::string text;
  for (const auto& s : sections_) {
    text += '[';
    text += OneLine(s.Name);
    text += "]\n";
    for (const auto& k : s.Keys) {
      text += OneLine(k.Name);
      text += '=';
      text += OneLine(k.Value.Text);
      text += '\n';
    }
  }
  return initext::ToIniFileBytes(text);
}

bool TMYIniFile::UpdateFile() {
  std::string bytes;
  try {
    bytes = ToFileBytes();
  } catch (const std::bad_alloc&) {
    error_code_ = 1;
    return false;
  }
  if (!sys::WriteFileAtomically(file_name_, bytes)) {
    error_code_ = 1;
    return false;
  }
  error_code_ = 0;
  modified_ = false;
  load_incomplete_ = false;
  return true;
}

TMYIniFile::TKeyList* TMYIniFile::FindEntry(const std::string& section, const std::string& key,
                                            int& section_pos, int& key_pos) {
  section_pos = -1;
  key_pos = -1;
  if (section.empty()) return nullptr;
  if (last_section_pos_ >= 0 && initext::SameTextLocale(section, last_section_name_)) {
    section_pos = last_section_pos_;
  } else {
    for (size_t i = 0; i < sections_.size(); ++i) {
      if (initext::SameTextLocale(sections_[i].Name, section)) {
        section_pos = static_cast<int>(i);
        break;
      }
    }
    if (section_pos < 0) return nullptr;
    last_section_name_ = section;
    last_section_pos_ = section_pos;
    last_key_name_.clear();
    last_key_pos_ = -1;
  }
  TKeyList& keys = sections_[static_cast<size_t>(section_pos)].Keys;
  if (key.empty()) return &keys;
  if (last_key_pos_ >= 0 && initext::SameTextLocale(key, last_key_name_)) {
    key_pos = last_key_pos_;
    return &keys;
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    if (initext::SameTextLocale(keys[i].Name, key)) {
      key_pos = static_cast<int>(i);
      last_key_name_ = key;
      last_key_pos_ = key_pos;
      break;
    }
  }
  return &keys;
}

std::string TMYIniFile::ReadString(const std::string& section, const std::string& key,
                                   const std::string& default_value) {
  int sp, kp;
  TKeyList* keys = FindEntry(section, key, sp, kp);
  if (!keys || kp < 0) return default_value;
  return (*keys)[static_cast<size_t>(kp)].Value.Text;
}

std::string TMYIniFile::ReadMultiLineString(const std::string& section, const std::string& key,
                                            const std::string& default_value) {
  return UnescapeLineBreaks(ReadString(section, key, default_value));
}

int TMYIniFile::ReadInteger(const std::string& section, const std::string& key,
                            int default_value) {
  int sp, kp;
  TKeyList* keys = FindEntry(section, key, sp, kp);
  if (!keys || kp < 0) return default_value;
  int value = 0;
  return initext::TryParseInt((*keys)[static_cast<size_t>(kp)].Value.Text, value) ? value : default_value;
}

bool TMYIniFile::ReadBool(const std::string& section, const std::string& key, bool default_value) {
  int sp, kp;
  TKeyList* keys = FindEntry(section, key, sp, kp);
  if (!keys || kp < 0) return default_value;
  int value = 0;
  return initext::TryParseInt((*keys)[static_cast<size_t>(kp)].Value.Text, value) ? value != 0 : default_value;
}

double TMYIniFile::ReadFloat(const std::string& section, const std::string& key,
                             double default_value) {
  int sp, kp;
  TKeyList* keys = FindEntry(section, key, sp, kp);
  if (!keys || kp < 0) return default_value;
  double value = 0;
  const std::string& text = (*keys)[static_cast<size_t>(kp)].Value.Text;
  return initext::TryParseFloat(text, value) && std::isfinite(value) ? value : default_value;
}

void TMYIniFile::WriteString(const std::string& section, const std::string& key,
                             const std::string& text) {
  if (section.empty() || key.empty()) return;
  int sp, kp;
  TKeyList* keys = FindEntry(section, key, sp, kp);
  if (!keys) {
    sections_.push_back(TSectionEntry{section, {}});
    keys = &sections_.back().Keys;
  }
  if (kp >= 0) {
    (*keys)[static_cast<size_t>(kp)].Value.Text = text;
  } else {
    keys->push_back(TKeyEntry{key, TStrValue(text)});
  }
  modified_ = true;
}

void TMYIniFile::WriteMultiLineString(const std::string& section, const std::string& key,
                                      const std::string& text) {
  WriteString(section, key, EscapeLineBreaks(text));
}

void TMYIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TMYIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TMYIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  WriteString(section, key, initext::FormatG(value));
}

bool TMYIniFile::SectionExists(const std::string& section) {
  int sp, kp;
  return FindEntry(section, std::string(), sp, kp) != nullptr;
}

void TMYIniFile::EraseSection(const std::string& section) {
  const size_t before = sections_.size();
  std::erase_if(sections_, [&](const TSectionEntry& entry) { return initext::SameTextLocale(entry.Name, section); });
  if (sections_.size() == before) return;
  // Positions after the removed sections have moved.
  last_section_name_.clear();
  last_section_pos_ = -1;
  last_key_name_.clear();
  last_key_pos_ = -1;
  modified_ = true;
}

bool TMYIniFile::ValueExists(const std::string& section, const std::string& key) {
  int sp, kp;
  FindEntry(section, key, sp, kp);
  return kp >= 0;
}
