#include "recorder/device_ini.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "foundation/dialog_seam.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "recorder/zfrt_block.h"

namespace recorder {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

void ClearLineFields(DI_LINE& line) {
  line.text.clear();
  line.dual_config = 0;
  line.name.clear();
  line.address = 0;
  line.is_block = line.is_channel = line.is_section = false;
  line.error = 0;
  line.comment.clear();
}

// Block line fields after the '#': number, name and address.
void ReadBlockFields(DI_LINE& line, std::string_view trimmed) {
  std::string_view rest = trimmed.substr(1);
  const size_t stop = rest.find_first_of(",:;");
  if (stop != std::string_view::npos && rest[stop] == ',') {
    line.dual_config = IntegerValue(rest);
    rest = rest.substr(stop + 1);
    if (rest.empty()) {
      line.error = 2;
      return;
    }
  }
  size_t i = 0;
  while (i < rest.size() && rest[i] == ' ') ++i;
  if (i == rest.size()) {
    line.error = 2;
    return;
  }
  line.address = -1;
  for (; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == ' ') continue;
    if (c == ':') {
      size_t a = i + 1;
      while (a < rest.size() && rest[a] == ' ') ++a;
      if (a < rest.size()) line.address = IntegerValue(rest.substr(a));
      return;
    }
    if (line.name.size() == kMaxBlockName) {
      line.error = 3;
      return;
    }
    line.name.push_back(c);
  }
}

}  // namespace

TextLines TextLines::Borrow(std::string_view bytes) {
  TextLines lines;
  lines.bytes_ = bytes;
  lines.open_ = true;
  return lines;
}

TextLines& TextLines::operator=(TextLines&& other) noexcept {
  if (this == &other) return *this;
  const bool owns = !other.bytes_.empty() && other.bytes_.data() == other.owned_.data();
  owned_ = std::move(other.owned_);
  bytes_ = owns ? std::string_view(owned_) : other.bytes_;
  pos_ = other.pos_;
  open_ = other.open_;
  other.bytes_ = std::string_view();
  other.pos_ = 0;
  other.open_ = false;
  return *this;
}

bool TextLines::Open(const std::string& path) {
  owned_.clear();
  bytes_ = std::string_view();
  pos_ = 0;
  open_ = sys::ReadWholeFile(path, sys::kSettingsFileLimit, owned_);
  bytes_ = owned_;
  return open_;
}

bool TextLines::OpenDeviceIni(const std::string& path, std::string* error) {
  owned_.clear();
  bytes_ = std::string_view();
  pos_ = 0;
  open_ = ReadCheckedDeviceIni(path, owned_, error);
  bytes_ = owned_;
  return open_;
}

bool TextLines::Next(std::string& line) {
  line.clear();
  if (!open_ || pos_ >= bytes_.size()) return false;
  const size_t end = bytes_.find('\n', pos_);
  const size_t stop = end == std::string_view::npos ? bytes_.size() : end;
  line.assign(bytes_.substr(pos_, stop - pos_));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  pos_ = end == std::string_view::npos ? bytes_.size() : end + 1;
  return true;
}

const char* TextLines::LineEndOf(std::string_view bytes) {
  const size_t end = bytes.find('\n');
  return end != std::string_view::npos && (end == 0 || bytes[end - 1] != '\r') ? "\n" : "\r\n";
}

namespace {

// The text between `from` and the first of `stops` (or the end), trimmed.
std::string_view FieldUpTo(std::string_view text, size_t from, std::string_view stops) {
  if (from > text.size()) return {};
  const size_t stop = text.find_first_of(stops, from);
  return TrimText(text.substr(from, stop == std::string_view::npos ? std::string_view::npos : stop - from));
}

// A block line as ReadBlockFields reads it: the DUALCONFIG number before a
// ',' that comes first, the address after the ':' that ends the name.
void CheckBlockNumbers(const DI_LINE& line, std::string_view trimmed, int number,
                       foundation::SavedFileCheck& check) {
  if (line.error != 0) return;
  std::string_view rest = trimmed.substr(1);
  const size_t stop = rest.find_first_of(",:;");
  if (stop != std::string_view::npos && rest[stop] == ',') {
    check.LineInteger(number, TrimText(rest.substr(0, stop)), 0, 65535);
    rest = rest.substr(stop + 1);
  }
  // A ':' with nothing after it is a block without an address too.
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos || TrimText(rest.substr(colon + 1)).empty()) return;
  check.LineInteger(number, FieldUpTo(rest, colon + 1, ";"), 0, 255);
}

// A channel line's address ">A1.A2.A3.A4 :": up to four levels, each a
// whole number 0..65535; an empty address is the zero address. A type
// written as digits is its code: one of a byte.
void CheckChannelNumbers(std::string_view text, int number, foundation::SavedFileCheck& check) {
  const size_t semicolon = text.find(';');
  if (semicolon != std::string_view::npos) text = text.substr(0, semicolon);
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return;  // no channel: the readers pass it over
  // (The readers take a type only before a ',').
  const size_t comma = text.find(',', colon + 1);
  const std::string_view type =
      comma == std::string_view::npos ? std::string_view() : TrimText(text.substr(colon + 1, comma - colon - 1));
  if (!type.empty() && type.find_first_not_of("0123456789") == std::string_view::npos &&
      !check.LineInteger(number, type, 0, kMaxChannelTypeCode))
    return;
  // ", subtype, mode =expression": the mode (a constant when not 0) is a
  // whole number; none given is 0.
  if (comma != std::string_view::npos) {
    const std::string_view rest = text.substr(comma + 1);
    const size_t stop = rest.find_first_of(",=");
    if (stop != std::string_view::npos && rest[stop] == ',') {
      const std::string_view after = rest.substr(stop + 1);
      const std::string_view mode = TrimText(after.substr(0, after.find('=')));
      if (!mode.empty() && !check.LineInteger(number, mode, INT32_MIN, INT32_MAX)) return;
    }
  }
  const std::string_view address = TrimText(text.substr(1, colon - 1));
  if (address.empty()) return;
  size_t start = 0;
  for (int level = 0;; ++level) {
    const size_t dot = address.find('.', start);
    const std::string_view part =
        address.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (level >= 4 || !check.LineInteger(number, TrimText(part), 0, 65535)) {
      check.RefuseLine(number);
      return;
    }
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

}  // namespace

bool CheckDeviceIniNumbers(std::string_view bytes, foundation::SavedFileCheck& check) {
  TextLines input = TextLines::Borrow(bytes);
  DI_LINE line;
  ResetDeviceIniLine(line);
  bool in_lift_block = false;
  for (int number = 1; ReadDeviceIniLine(line, input); ++number) {
    const std::string_view trimmed = TrimText(line.text);
    if (line.is_section) {
      in_lift_block = false;
    } else if (line.is_block) {
      CheckBlockNumbers(line, trimmed, number, check);
      in_lift_block = line.error == 0 && StartsWithNoCase(line.name, "ZFRT");
    } else if (line.is_channel) {
      CheckChannelNumbers(trimmed, number, check);
    } else if (in_lift_block && !trimmed.empty()) {
      std::string text(trimmed);
      DosToWin(text);
      if (!CheckZfrtLine(text)) check.RefuseLine(number);
    }
    if (!check.ok()) return false;
  }
  return true;
}

bool CheckDeviceIniBytes(const std::string& path, std::string_view bytes, std::string* error) {
  foundation::SavedFileCheck check(path, bytes);
  if (CheckDeviceIniNumbers(bytes, check)) return true;
  if (error) *error = check.error();
  return false;
}

bool ReadCheckedDeviceIni(const std::string& path, std::string& bytes, std::string* error) {
  std::string read;
  if (error) error->clear();
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, read, nullptr) ||
      !CheckDeviceIniBytes(path, read, error))
    return false;
  bytes = std::move(read);
  return true;
}

void ResetDeviceIniLine(DI_LINE& line) {
  ClearLineFields(line);
  line.section = "RUF";
  line.block_counter = 0;
  line.line_end = "\r\n";
}

bool ReadDeviceIniLine(DI_LINE& line, TextLines& input) {
  ClearLineFields(line);
  line.line_end = input.LineEnd();
  if (!input.Next(line.text)) return false;
  const std::string_view trimmed = TrimText(line.text);
  if (trimmed.empty()) return true;
  const size_t semicolon = trimmed.find(';');
  if (semicolon != std::string_view::npos) line.comment = std::string(trimmed.substr(semicolon + 1, kMaxComment));
  switch (trimmed.front()) {
    case '>':
      line.is_channel = true;
      return true;
    case '[': {
      line.is_section = true;
      line.section.clear();
      for (size_t i = 1; i < trimmed.size() && trimmed[i] != ']'; ++i) {
        if (trimmed[i] == ' ') continue;
        if (line.section.size() < kMaxSectionName) line.section.push_back(trimmed[i]);
      }
      return true;
    }
    case '#':
      line.is_block = true;
      ++line.block_counter;
      ReadBlockFields(line, trimmed);
      return true;
    default:
      return true;
  }
}

void WriteDeviceIniLine(const DI_LINE& line, std::string& output) {
  output += line.text;
  output += line.line_end;
}

bool IsCodeSection(const DI_LINE& line) { return StartsWithNoCase(line.section, "code"); }

std::string_view TrimText(std::string_view text) {
  while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Utf8Head(std::string_view text, size_t characters) {
  size_t at = 0;
  for (size_t taken = 0; at < text.size(); ++at) {
    // A byte of the form 10xxxxxx continues the character before it.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (taken++ == characters) break;
  }
  return text.substr(0, at);
}

int32_t IntegerValue(std::string_view text) {
  foundation::NumberRules rules;
  rules.blanks = " \t\n\v\f\r";
  rules.overflow = foundation::Overflow::Saturate;
  return static_cast<int32_t>(foundation::ParseTypedNumber(text, rules).value);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

std::optional<std::string_view> ValueAfterEquals(std::string_view text) {
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return text.substr(equals + 1);
}

std::optional<std::string_view> MatchKey(std::string_view key, std::string_view line) {
  if (!StartsWithNoCase(line, key)) return std::nullopt;
  return ValueAfterEquals(line.substr(key.size()));
}

bool MatchKeyInt(std::string_view key, std::string_view line, int32_t& value) {
  const auto text = MatchKey(key, line);
  if (!text) return false;
  value = IntegerValue(*text);
  return true;
}

namespace {

// How readily a Russian letter occurs in text, а..я by alphabet order: 7 for
// the most frequent (о), 0 for the rarest (ъ). Ё and ё count 1.
constexpr int kLetterWeight[32] = {
    // а б в г д е ж з и й к л м н о п
    6, 4, 5, 4, 5, 6, 3, 4, 6, 4, 5, 5, 5, 6, 7, 5,
    // р с т у ф х ц ч ш щ ъ ы ь э ю я
    6, 6, 6, 5, 2, 3, 2, 4, 3, 2, 0, 4, 4, 2, 3, 4};
constexpr int kYoWeight = 1;
// A byte that is no letter and no usual punctuation in the code page.
constexpr int kForeignByte = -4;
// Dashes, quotes, guillemets, №, the degree sign and the like.
constexpr int kPunctuation = 2;

// One high byte as a character of one code page.
struct HighChar {
  bool letter = false;
  bool upper = false;
  int index = -1;  // а..я as 0..31, -1 for Ё/ё and non-letters
  int weight = kForeignByte;
};

HighChar Cp866Char(unsigned char b) {
  HighChar c;
  if (b >= 128 && b <= 159) {
    c = {true, true, b - 128, 0};
  } else if (b >= 160 && b <= 175) {
    c = {true, false, b - 160, 0};
  } else if (b >= 224 && b <= 239) {
    c = {true, false, b - 224 + 16, 0};
  } else if (b == 240 || b == 241) {
    return {true, b == 240, -1, kYoWeight};
  } else if (b == 248 || b == 252 || b == 255) {  // °, №, no-break blank
    c.weight = kPunctuation;
    return c;
  } else {
    return c;  // box drawing and the rest
  }
  c.weight = kLetterWeight[c.index];
  return c;
}

HighChar Cp1251Char(unsigned char b) {
  if (b >= 192) {
    const int index = (b - 192) % 32;
    return {true, b < 224, index, kLetterWeight[index]};
  }
  if (b == 168 || b == 184) return {true, b == 168, -1, kYoWeight};
  switch (b) {
    case 130: case 132: case 133: case 139: case 145: case 146: case 147: case 148: case 149: case 150: case 151:
    case 155: case 160: case 171: case 176: case 183: case 185: case 187:
      return {false, false, -1, kPunctuation};
    default:
      return {};
  }
}

// The one-letter Russian words: а в и к о с у я.
bool IsOneLetterWord(int index) {
  return index == 0 || index == 2 || index == 8 || index == 10 || index == 14 || index == 17 || index == 19 ||
         index == 31;
}

bool IsHigh(std::string_view text, size_t i) { return i < text.size() && static_cast<unsigned char>(text[i]) >= 128; }
// A blank, a control character or the edge of the text.
bool IsSpaceAt(std::string_view text, size_t i) { return i >= text.size() || static_cast<unsigned char>(text[i]) <= ' '; }
bool IsLatinAt(std::string_view text, size_t i) {
  if (i >= text.size()) return false;
  const char c = text[i];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// How plausible the high bytes of a text are as Russian text of one code
// page: frequent letters score high, bytes that are no letter and no usual
// punctuation score low, and so do a lone letter that is no word (between
// blanks or glued to Latin letters; one glued to a digit, as in Т2, is
// fine), a capital right after a small letter, and in code page 1251 an
// opening quote before a blank or a closing one after a blank.
int RussianScore(std::string_view text, bool windows) {
  int score = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 128) continue;
    const HighChar c = windows ? Cp1251Char(b) : Cp866Char(b);
    int weight = c.weight;
    const size_t before = i - 1;  // wraps to npos at the start: never high, a blank
    const bool high_before = IsHigh(text, before);
    if (c.letter && !high_before && !IsHigh(text, i + 1) && !IsOneLetterWord(c.index)) {
      const bool between_blanks = IsSpaceAt(text, before) && IsSpaceAt(text, i + 1);
      if (between_blanks || IsLatinAt(text, before) || IsLatinAt(text, i + 1)) weight = kForeignByte;
    }
    if (c.letter && c.upper && high_before) {
      const auto p = static_cast<unsigned char>(text[before]);
      const HighChar previous = windows ? Cp1251Char(p) : Cp866Char(p);
      if (previous.letter && !previous.upper) weight = kForeignByte;
    }
    if (windows) {
      const bool opening = b == 171 || b == 132;             // « „
      const bool closing = b == 187 || b == 146 || b == 148;  // » ’ ”
      if (opening && IsSpaceAt(text, i + 1)) weight = kForeignByte;
      if (closing && IsSpaceAt(text, before)) weight = kForeignByte;
    }
    score += weight;
  }
  return score;
}

}  // namespace

bool LooksLikeDosText(std::string_view text) {
  // Only a byte of 128..174 (А..Я and а..о of code page 866, punctuation in
  // 1251) can make a text code page 866 text. Windows text uses that range
  // too, for dashes, quotes and guillemets, so the text is 866 only when it
  // reads at least as well as Russian text in 866 as in 1251.
  bool dos_range = false;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 128 && b <= 174) {
      dos_range = true;
      break;
    }
  }
  if (!dos_range) return false;
  return RussianScore(text, false) >= RussianScore(text, true);
}

void DosToWin(std::string& text) {
  if (!LooksLikeDosText(text)) return;
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 128 && b <= 175) {
      c = static_cast<char>(b + 64);
    } else if (b >= 224 && b <= 239) {
      c = static_cast<char>(b + 16);
    }
  }
}

void WinToDos(std::string& text) {
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 192 && b <= 239) {
      c = static_cast<char>(b - 64);
    } else if (b >= 240) {
      c = static_cast<char>(b - 16);
    }
  }
}

std::string WinToDosCopy(std::string_view text) {
  std::string copy(text.substr(0, 255));
  WinToDos(copy);
  return copy;
}

std::string CommentText(std::string_view bytes) {
  std::string text(bytes);
  DosToWin(text);
  return FileTextToUtf8(text);
}

std::string FileTextToUtf8(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return cp::Cp1251ToUtf8(bytes);
  }
  return std::string(bytes);  // ASCII is the same in both
}

std::string NewDeviceIniText(const std::string& created) {
  const std::string rule = ";" + std::string(77, '=');
  std::string text = rule + "\r\n" + ";" + cp::Utf8ToCp1251("Файл создан ") + cp::Utf8ToCp1251(created) + "\r\n";
  text += rule + "\r\n";
  text += "<INCLUDE defines.inc>\r\n";
  text += "\r\n";
  text += cp::Utf8ToCp1251("#FNV:0 ; Блок контроля датчиков") + "\r\n";
  return text;
}

std::string CreationTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
  return text;
}

std::string BackupPathOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".~in";
  return path.substr(0, dot) + ".~in";
}

bool ReplaceWithTemp(const std::string& path, const std::string& temp_path) {
  const auto rename_failed = [](const std::string& from, const std::string& to) {
    foundation::MessageBoxCaption("Не удается переименовать файл...", from + "\nв файл\n" + to, MB_OK | MB_ICONWARNING);
    return false;
  };
  const std::string backup = BackupPathOf(path);
  std::string previous;
  if (sys::ReadWholeFile(path, sys::kSettingsFileLimit, previous) && !sys::WriteFileAtomically(backup, previous))
    return rename_failed(path, backup);
  if (!sys::ReplaceWithFinishedFile(temp_path, path)) return rename_failed(temp_path, path);
  return true;
}

}  // namespace recorder
