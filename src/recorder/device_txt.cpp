/*
 * Reads the DEVICE.TXT catalogue line by line and builds parameter records and small lookup lists
 * from it. DI_TEXT::NextLine classifies each line through its flags, `buffer` and `section`, and
 * the lookups are loops over it that watch for section changes. To load a type's parameters, a
 * caller opens a reader, positions it with FindTypeSheets and hands the same reader to
 * ReadDeviceParameters. Damaged numbers are only noted while lines are read and refused
 * afterwards, once the parameter's kind is known.
 */
#include "recorder/device_txt.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "foundation/program_globals.h"
#include "foundation/saved_file_check.h"
#include "foundation/text_hex.h"
#include "foundation/typed_number.h"
#include "platform/safe_file.h"

namespace recorder {

namespace {

// Each search reads the file again from its start; the limit also ends a chain of references that
// leads back to itself.
constexpr int kMaxReferenceSearches = 51;
constexpr double kLowestReal = -std::numeric_limits<double>::max();
constexpr double kHighestReal = std::numeric_limits<double>::max();
constexpr size_t kMaxTypeName = 31;

// The text after the opening character, trimmed again when it begins with a
// blank, cut at `close`; false when `close` is missing.
bool Enclosed(std::string_view trimmed, char close, std::string& out) {
  std::string_view rest = trimmed.substr(1);
  if (!rest.empty() && rest.front() == ' ') rest = TrimText(rest);
  const size_t end = rest.find(close);
  out = std::string(rest.substr(0, end));
  return end != std::string_view::npos;
}

struct KindWord {
  const char* word;
  size_t length;
  int32_t kind;
};
// Matched by their first letters, so INTEGER also gives INT. No word begins with another, so the
// order is free.
constexpr KindWord kKindWords[] = {{"BOOL", 4, kParamBool},     {"INT", 3, kParamInt},         {"FLOAT", 5, kParamFloat},
                                   {"STRING", 6, kParamString}, {"SELECT", 6, kParamSelect},   {"BITS", 4, kParamBits},
                                   {"TEXTSET", 7, kParamTextSet}};

// A whole number of an attribute line (the blanks around it ignored); a
// damaged one ("abc", empty, "7x") gives none and marks its line, which the
// parameter's check refuses.
std::optional<int32_t> WholeAttribute(DI_PARAM& param, std::string_view text, int line) {
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, INT32_MIN, INT32_MAX);
  if (!value) {
    // Lines count from 1, so 0 means none yet; the first damaged line is the one kept.
    if (param.damaged_line == 0) param.damaged_line = line;
    return std::nullopt;
  }
  return static_cast<int32_t>(*value);
}

// The integer of a bound or default: a whole number, or the whole part of
// a decimal one ("1.5" gives 1, the decimal 1.5 going to the real value).
// None for a text that is no number at all.
std::optional<int32_t> IntegerPart(std::string_view text) {
  if (const auto whole = foundation::ReadFieldInteger(text, INT32_MIN, INT32_MAX)) return static_cast<int32_t>(*whole);
  // The 32-bit limits are applied before the cast, so the truncated value fits. Truncation goes
  // towards zero: "-1.5" gives -1.
  if (const auto real = foundation::ReadFieldDecimal(text, INT32_MIN, INT32_MAX))
    return static_cast<int32_t>(std::trunc(*real));
  return std::nullopt;
}

// A leading digit or sign makes TYPE a number: "4" is SELECT, "4x" marks the line. An unknown word
// or a whole number outside 0..6 changes nothing and marks nothing.
void ApplyType(DI_PARAM& param, std::string_view value, int line) {
  if (!value.empty() && ((value.front() >= '0' && value.front() <= '9') || value.front() == '-' ||
                         value.front() == '+')) {
    if (const auto kind = WholeAttribute(param, value, line)) SetKind(param, *kind);
    return;
  }
  for (const KindWord& word : kKindWords) {
    if (StartsWithNoCase(value, std::string_view(word.word, word.length))) {
      SetKind(param, word.kind);
      return;
    }
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string DeviceTxtPath() { return ProgramFolder + "device.txt"; }

std::string DeviceTxtMissingText(const std::string& said, const std::string& path) {
  const size_t slash = path.rfind('/');
  return said + "\nПапка: " + (slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1));
}

bool DI_TEXT::Open(const std::string& path) {
  path_ = path;
  section.clear();
  line_ = 0;
  std::string bytes;
  const bool read = foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, nullptr);
  // The check takes the bytes before the next statement moves them into the line reader, so this
  // order must stay. After a failed read NextLine finds no lines.
  check_ = foundation::SavedFileCheck(path, bytes);
  input_ = read ? TextLines(std::move(bytes)) : TextLines();
  return read;
}

// The flags describe the current line only. Blank lines return true and are counted, which keeps
// Line equal to the file's line number. A "[" line without its "]" sets no flag and leaves
// `section` as it was.
bool DI_TEXT::NextLine() {
  is_section = is_sheets = is_parameter = false;
  std::string line;
  if (!input_.Next(line)) return false;
  ++line_;
  const std::string_view trimmed = TrimText(line);
  buffer = std::string(trimmed);
  if (trimmed.empty()) return true;
  if (trimmed.front() == '[') {
    if (Enclosed(trimmed, ']', buffer)) {
      is_section = true;
      section = buffer.substr(0, kMaxTypeName);
    }
  } else if (trimmed.front() == '<') {
    is_parameter = Enclosed(trimmed, '>', buffer);
  } else if (StartsWithNoCase(trimmed, "SHEETS")) {
    if (const auto value = ValueAfterEquals(trimmed)) {
      buffer = std::string(*value);
      is_sheets = true;
    }
  }
  return true;
}

int CommaCount(std::string_view text) {
  int count = 0;
  for (const char c : text) count += c == ',';
  return count;
}

// Drops n fields, then cuts at the next comma: n = 1 turns "A,B,C" into "B,C" and gives "B". Too
// few fields give an empty text.
std::string CommaField(std::string_view text, int n) {
  for (int i = 0; i < n; ++i) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::string();
    text.remove_prefix(comma + 1);
  }
  return std::string(text.substr(0, std::min(text.find(','), kMaxComment)));
}

void SetItemText(DI_PARAM& param, int n, std::string_view text) {
  if (n < 0 || n > 99) return;
  if (param.items.size() <= static_cast<size_t>(n)) param.items.resize(static_cast<size_t>(n) + 1);
  param.items[static_cast<size_t>(n)] = std::string(text);
}

bool SetKind(DI_PARAM& param, int32_t kind) {
  if (kind < kParamBool || kind > kParamTextSet) return false;
  param.kind = kind;
  return true;
}

// An unknown key changes nothing, and a repeated key replaces the earlier value. A damaged SHEET,
// ICON or HIDE number leaves its field as it was.
void ApplyParameterLine(DI_PARAM& param, const DI_TEXT& reader) {
  const std::string_view line = reader.buffer;
  const int number = reader.Line();
  if (const auto v = MatchKey("SHEET", line)) {
    if (const auto sheet = WholeAttribute(param, *v, number)) param.sheet = *sheet;
  } else if (const auto v = MatchKey("TYPE", line)) {
    ApplyType(param, *v, number);
  } else if (StartsWithNoCase(line, "TEXT") && line.size() > 4 && IsDigit(line[4])) {
    // "TEXTn=item": n up to the '=' (none: no item).
    const size_t equals = line.find('=');
    // For "TEXT12=High" the '=' is at 6, so two characters from position 4 give 12. Without '='
    // the number is still checked, but no item is set.
    const auto n = WholeAttribute(param, line.substr(4, equals == std::string_view::npos ? equals : equals - 4), number);
    const auto value = ValueAfterEquals(line);
    if (n && value && !value->empty() && *n <= 99) SetItemText(param, *n, *value);
  } else if (const auto v = MatchKey("TEXT", line)) {
    param.label = std::string(*v);
  } else if (const auto v = MatchKey("MIN", line)) {
    // Read whole here; which of the two counts (and must be whole) depends
    // on the kind, which a later line may give: CheckParameterNumbers.
    param.has_range = true;
    // A bound of "1.5" sets int_min to 1 and real_min to 1.5; for an INT, CheckParameterNumbers
    // later refuses the kept text.
    if (const auto whole = IntegerPart(*v)) param.int_min = *whole;
    if (const auto real = foundation::ReadFieldDecimal(*v, kLowestReal, kHighestReal)) param.real_min = *real;
    param.min_text = std::string(*v);
    param.min_line = number;
  } else if (const auto v = MatchKey("MAX", line)) {
    param.has_range = true;
    if (const auto whole = IntegerPart(*v)) param.int_max = *whole;
    if (const auto real = foundation::ReadFieldDecimal(*v, kLowestReal, kHighestReal)) param.real_max = *real;
    param.max_text = std::string(*v);
    param.max_line = number;
  } else if (const auto v = MatchKey("DEFAULT", line)) {
    param.has_default = true;
    param.default_line = number;
    // The default also becomes the current value, in text, integer and real form, because the kind
    // may still be unknown.
    param.default_text = param.text = std::string(*v);
    if (const auto whole = IntegerPart(*v)) param.int_default = param.int_value = *whole;
    if (const auto real = foundation::ReadFieldDecimal(*v, kLowestReal, kHighestReal))
      param.real_default = param.real_value = *real;
  } else if (const auto v = MatchKey("ICON", line)) {
    if (const auto icon = WholeAttribute(param, *v, number)) param.icon = *icon;
  } else if (const auto v = MatchKey("HINT", line)) {
    param.hint = std::string(*v);
  } else if (const auto v = MatchKey("HIDE", line)) {
    if (const auto hide = WholeAttribute(param, *v, number)) param.hide = *hide != 0;
  }
}

// Blanks around the colon are skipped: "ABC : GAIN" gives ABC and GAIN. The outputs are written
// even when the result is false.
bool ParseReference(const DI_TEXT& reader, std::string& type_name, std::string& param_name) {
  const std::string_view text = reader.buffer;
  size_t i = 0;
  while (i < text.size() && (text[i] == '<' || text[i] == ' ')) ++i;
  size_t start = i;
  while (i < text.size() && text[i] != ':' && text[i] != ' ') ++i;
  type_name = std::string(text.substr(start, i - start));
  while (i < text.size() && (text[i] == ':' || text[i] == ' ')) ++i;
  start = i;
  while (i < text.size() && text[i] != '>' && text[i] != ' ') ++i;
  param_name = std::string(text.substr(start, i - start));
  const auto fits = [](const std::string& name) { return !name.empty() && name.size() <= kMaxTypeName; };
  return fits(type_name) && fits(param_name);
}

// Uses a reader of its own, so the caller's position stays. If B:GAIN leads to a reference C:GAIN
// in section B, the second pass looks in section C, and `searches` is 2 when the entry is found
// there. Only the type changes along the chain; the parameter name must stay the same.
std::unique_ptr<DI_PARAM> ResolveReference(const DI_TEXT& reader, int* searches) {
  if (searches) *searches = 0;
  std::string type_name;
  std::string param_name;
  if (!ParseReference(reader, type_name, param_name)) return nullptr;
  for (int search = 0; search < kMaxReferenceSearches; ++search) {
    if (searches) *searches = search + 1;
    DI_TEXT lookup;
    if (!lookup.Open(reader.Path())) return nullptr;
    bool in_section = false;
    bool follow = false;
    while (!follow && lookup.NextLine()) {
      if (!in_section) {
        in_section = lookup.is_section && EqualsNoCase(lookup.section, type_name);
        continue;
      }
      if (lookup.is_section) return nullptr;
      if (!lookup.is_parameter) continue;
      if (lookup.IsReference()) {
        std::string next_type;
        std::string next_param;
        if (ParseReference(lookup, next_type, next_param) && EqualsNoCase(next_param, param_name)) {
          type_name = next_type;
          follow = true;
        }
        continue;
      }
      if (!EqualsNoCase(lookup.buffer, param_name)) continue;
      auto param = std::make_unique<DI_PARAM>();
      // The lines up to the next parameter or section are the attributes. `lookup` counts lines of
      // the same file, so a refusal names the line inside the entry itself.
      param->name = lookup.buffer;
      while (lookup.NextLine() && !lookup.is_parameter && !lookup.is_section) ApplyParameterLine(*param, lookup);
      return param;
    }
    if (!follow) return nullptr;
  }
  return nullptr;
}

// Must run after all attribute lines are applied, because TYPE may follow MIN, MAX or DEFAULT.
// "DEFAULT=abc" passes for a STRING and is refused for an INT. An earlier refusal in `check` also
// gives false.
bool CheckParameterNumbers(const DI_PARAM& param, foundation::SavedFileCheck& check) {
  const auto whole = [&](int line, const std::string& text) {
    if (line > 0) check.LineInteger(line, TrimText(text), INT32_MIN, INT32_MAX);
  };
  const auto decimal = [&](int line, const std::string& text) {
    if (line > 0) check.LineDecimal(line, TrimText(text), -std::numeric_limits<double>::max(),
                                    std::numeric_limits<double>::max());
  };
  // A page, icon, hide flag, item number or type that is no whole number.
  if (param.damaged_line > 0) check.RefuseLine(param.damaged_line);
  switch (param.kind) {
    case kParamInt:
      whole(param.min_line, param.min_text);
      whole(param.max_line, param.max_text);
      whole(param.default_line, param.default_text);
      break;
    case kParamFloat:
      decimal(param.min_line, param.min_text);
      decimal(param.max_line, param.max_text);
      decimal(param.default_line, param.default_text);
      break;
    case kParamBool:
    case kParamSelect:
    case kParamBits:
      whole(param.default_line, param.default_text);
      break;
    default:
      break;
  }
  return check.ok();
}

// Collects into `read` first, so a refusal leaves `list` untouched. False without a refusal means
// the list is empty, and `refusal` is then not written.
bool ReadDeviceParameters(DI_TEXT& reader, ParamList& list, std::string* refusal) {
  // Every parameter's numbers are checked before one is appended.
  foundation::SavedFileCheck check = reader.Check();
  ParamList read;
  std::unique_ptr<DI_PARAM> pending;
  const auto append_pending = [&] {
    if (!pending) return;
    CheckParameterNumbers(*pending, check);
    read.push_back(std::move(pending));
  };
  while (reader.NextLine()) {
    if (reader.is_sheets) continue;
    if (reader.is_section) break;
    if (reader.is_parameter) {
      append_pending();
      if (reader.IsReference()) {
        // An unresolved reference gives null, so the attribute lines after it are dropped and
        // nothing is appended. After a resolved one they override the entry's own attributes.
        pending = ResolveReference(reader);
      } else {
        pending = std::make_unique<DI_PARAM>();
        pending->name = reader.buffer;
      }
      continue;
    }
    if (pending) ApplyParameterLine(*pending, reader);
  }
  append_pending();
  if (!check.ok()) {
    if (refusal) *refusal = check.error();
    return false;
  }
  for (auto& param : read) list.push_back(std::move(param));
  return !list.empty();
}

std::string BlockTitle(std::string_view type_name, const std::string& path) {
  DI_TEXT reader;
  if (!reader.Open(path)) return std::string();
  bool in_section = false;
  while (reader.NextLine()) {
    if (reader.is_section) {
      if (in_section) return std::string();
      in_section = EqualsNoCase(reader.section, type_name);
      continue;
    }
    if (!in_section) continue;
    if (const auto value = MatchKey("BLOCK", reader.buffer)) return std::string(*value);
  }
  return std::string();
}

// Appends without clearing `types`. `titled` lets one BLOCK line through per section, so a type
// with two such sections is listed twice.
bool ReadBlockTypes(BlockTypeList& types, const std::string& path) {
  DI_TEXT reader;
  if (!reader.Open(path)) return false;
  bool titled = true;  // nothing before the first section line counts
  while (reader.NextLine()) {
    if (reader.is_section) {
      titled = false;
      continue;
    }
    if (titled) continue;
    if (const auto value = MatchKey("BLOCK", reader.buffer)) {
      types.emplace_back(reader.section, std::string(*value));
      titled = true;
    }
  }
  return true;
}

// Hexadecimal reading stops at the first other character: "0x1F" gives 1 * 16 + 15 = 31, and "0x"
// alone gives 0.
uint32_t ColorValue(std::string_view value) {
  if (value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    uint32_t color = 0;
    for (size_t i = 2; i < value.size() && value[i] != ' '; ++i) {
      if (!IsHexDigit(value[i])) break;
      color = color * 16 + HexCharToNibble(value[i]);
    }
    return color;
  }
  if (value.empty() || !IsDigit(value.front())) return 0;
  return static_cast<uint32_t>(IntegerValue(value));
}

bool ReadColorList(ColorList& list, const std::string& path) {
  list.clear();
  DI_TEXT reader;
  if (!reader.Open(path)) return false;
  while (reader.NextLine()) {
    if (reader.is_section || reader.is_parameter || reader.is_sheets) continue;
    const auto value = MatchKey("COLOR", reader.buffer);
    if (!value) continue;
    const uint32_t color = ColorValue(*value);
    // 0 is also the result for an unreadable value, so it gets no entry; a type without one is
    // white in BlockColor.
    if (color != 0) list.emplace_back(reader.section.substr(0, 15), color);
  }
  return true;
}

uint32_t BlockColor(const ColorList& list, std::string_view type_name) {
  for (const auto& [name, color] : list) {
    if (EqualsNoCase(name, type_name)) return color;
  }
  return 0xFFFFFF;
}

bool ReadParameterNames(std::vector<std::string>& names, const std::string& path) {
  names.clear();
  DI_TEXT reader;
  if (!reader.Open(path)) return false;
  while (reader.NextLine()) {
    if (!reader.is_parameter) continue;
    std::string text = reader.buffer;
    std::string type_name;
    std::string param_name;
    // References are rebuilt from their two names, so "ABC : GAIN" and "ABC:GAIN" count as one.
    // One that cannot be parsed keeps its text as read.
    if (reader.IsReference() && ParseReference(reader, type_name, param_name)) text = type_name + ":" + param_name;
    bool seen = false;
    for (const std::string& name : names) seen = seen || name == text;
    if (!seen) names.push_back(text);
  }
  return true;
}

// Searches from the reader's current position, so open the reader anew before looking for another
// type. On success it stands just after the SHEETS line, with the page list in `buffer` until the
// next NextLine.
bool FindTypeSheets(DI_TEXT& reader, std::string_view type_name) {
  bool in_section = false;
  while (reader.NextLine()) {
    if (reader.is_section) {
      if (in_section) return false;
      in_section = reader.section == type_name;
      continue;
    }
    if (in_section && reader.is_sheets) return !reader.buffer.empty();
  }
  return false;
}

}  // namespace recorder
