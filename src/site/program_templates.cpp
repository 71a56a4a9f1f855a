#include "site/program_templates.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "foundation/saved_file_check.h"
#include "foundation/text_hex.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "site/site_text_lines.h"

namespace {
constexpr size_t kLinePiece = 349;
constexpr size_t kLineUsed = 299;
constexpr size_t kShortest = 23;
constexpr const char* kTemplatesHeader[] = {
    "; Это список макросов для генерации программы автоуправления ФНВ",
    "; Каждая строка файла имеет следующие поля:",
    "; NUMBER, NAME, ZONE, TAKTIKS, DA, DC, BA, BC, LA, LC, TIMER, USR1, USR2",
};

// The field from `at` up to the next ',' (or the end).
std::string_view FieldAt(std::string_view s, size_t at) {
  if (at >= s.size()) return {};
  const std::string_view rest = s.substr(at);
  return rest.substr(0, rest.find(','));
}

// Position after the next ',' from `at`, or npos.
size_t AfterNextComma(std::string_view s, size_t at) {
  const size_t comma = at < s.size() ? s.find(',', at) : std::string_view::npos;
  return comma == std::string_view::npos ? comma : comma + 1;
}

// A quoted text at `at`: an opening quote skipped, then up to the next
// quote or the end; `at` ends on the closing quote.
std::string_view Quoted(std::string_view s, size_t* at, size_t limit) {
  if (*at < s.size() && s[*at] == '"') ++*at;
  const size_t start = *at;
  while (*at < s.size() && s[*at] != '"') ++*at;
  std::string_view text = s.substr(start, *at - start);
  return text.substr(0, std::min(text.size(), limit));
}
}  // namespace

std::string TProgTemplate::Format() const {
  char numbers[80];
  std::snprintf(numbers, sizeof numbers, "%3u,%3u,%3u,%3u,%3u,%3u,%3u,%3u,%3u", DA, DC, BA, BC, LA, LC, TIMER, USR1,
                USR2);
  char zone[16];
  std::snprintf(zone, sizeof zone, "%3u", ZONE);
  return std::string("  0,\"") + NAME + "\"," + zone + ",\"" + TAKTIKS + "\"," + numbers;
}

bool TProgTemplate::Parse(std::string_view s, foundation::SavedFileCheck* check, int line_number) {
  if (s.size() > kLineUsed) s = s.substr(0, kLineUsed);
  if (s.size() < kShortest) return false;
  foundation::SavedFileCheck own(std::string(), s);
  if (!check) {
    check = &own;
    line_number = 1;
  }
  TProgTemplate t;
  t.NAME.clear();
  t.DA = t.BA = t.LA = 0;
  t.TIMER = 0;
  // A number taken whole within 0..255.
  auto number = [&](size_t at) -> uint8_t {
    const std::optional<int64_t> n = check->LineInteger(line_number, FieldAt(s, at), 0, 255);
    return static_cast<uint8_t>(n.value_or(0));
  };
  size_t at = AfterNextComma(s, 0);  // NUMBER is skipped
  if (at == std::string_view::npos) {
    check->RefuseLine(line_number);
    return false;
  }
  t.NAME = cp::Cp1251ToUtf8(Quoted(s, &at, kNameLimit));
  at += 2;  // the closing quote and the comma
  t.ZONE = number(at);
  at = AfterNextComma(s, at);
  if (at == std::string_view::npos) {
    check->RefuseLine(line_number);
    return false;
  }
  t.TAKTIKS = cp::Cp1251ToUtf8(Quoted(s, &at, s.size()));
  at += 2;
  // The numbers after the line's last ',' are absent and read as 0.
  if (at < s.size()) t.DA = number(at);
  uint8_t* rest[] = {&t.DC, &t.BA, &t.BC, &t.LA, &t.LC, &t.TIMER, &t.USR1, &t.USR2};
  for (uint8_t* field : rest) {
    at = AfterNextComma(s, at);
    if (at == std::string_view::npos) break;
    *field = number(at);
  }
  if (!check->ok()) return false;
  *this = std::move(t);
  return true;
}

void TProgTemplateList::Clear() {
  if (items_.empty()) return;
  items_.clear();
  modified_ = true;
}

bool TProgTemplateList::Add(const TProgTemplate& t) {
  if (count() >= capacity_) return false;
  items_.push_back(t);
  modified_ = true;
  return true;
}

void TProgTemplateList::Delete(int index) {
  if (index < 0 || index >= count()) return;
  items_.erase(items_.begin() + index);
  modified_ = true;
}

void TProgTemplateList::Exchange(int a, int b) {
  if (a == b || a < 0 || b < 0 || a >= count() || b >= count()) return;
  std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
  modified_ = true;
}

bool TProgTemplateList::SetAt(int index, const TProgTemplate& t) {
  if (index < 0 || index >= count()) return false;
  items_[static_cast<size_t>(index)] = t;
  modified_ = true;
  return true;
}

namespace {

// Each macro line of the file's bytes: `take`(macro) for a line that reads
// (a line shorter than a macro line is no macro and is passed over); false
// at the first damaged one (refused in `check`).
template <typename Take>
bool ReadTemplateLines(std::string_view bytes, foundation::SavedFileCheck& check, Take take) {
  TSiteLineReader reader(bytes, kLinePiece);
  std::string_view piece;
  int line_number = 0;
  while (reader.Next(&piece)) {
    if (!reader.continuation()) ++line_number;
    std::string line(piece);
    StripBlanksOutsideQuotes(line, ';');
    TProgTemplate t;
    if (t.Parse(line, &check, line_number)) take(t);
    if (!check.ok()) return false;
  }
  return true;
}

}  // namespace

bool TProgTemplateList::LoadFromBytes(std::string_view bytes, foundation::SavedFileCheck& check) {
  // Every line first: a damaged number refuses the file and the macros
  // shown stay (a zone or device read from "7x" would go into the program).
  if (!ReadTemplateLines(bytes, check, [](const TProgTemplate&) {})) return false;
  items_.clear();
  ReadTemplateLines(bytes, check, [this](const TProgTemplate& t) { Add(t); });  // past the capacity: dropped
  modified_ = false;
  return true;
}

bool TProgTemplateList::LoadFromBytes(std::string_view bytes) {
  foundation::SavedFileCheck check(std::string(), bytes);
  return LoadFromBytes(bytes, check);
}

bool TProgTemplateList::LoadFromFile(const std::string& path, std::string* error) {
  if (error) error->clear();
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path, sys::kSettingsFileLimit, bytes, &code)) {
    // A file refused unread (past its bound, a folder, a device) leaves
    // what is loaded; a missing or unreadable one empties it.
    if (sys::IsWholeFileRefusal(code)) {
      if (error) *error = sys::WholeFileReadText(path, sys::kSettingsFileLimit, code);
      return false;
    }
    items_.clear();
    return false;
  }
  foundation::SavedFileCheck check(path, bytes);
  if (LoadFromBytes(bytes, check)) return true;
  if (error) *error = check.error();
  return false;
}

std::string TProgTemplateList::FormatFile() const {
  std::string text;
  for (const char* line : kTemplatesHeader) text += std::string(line) + "\r\n";
  for (const TProgTemplate& t : items_) text += t.Format() + "\r\n";
  return cp::Utf8ToCp1251(text);
}

bool TProgTemplateList::SaveToFile(const std::string& path) {
  if (!sys::WriteFileAtomically(path, FormatFile())) return false;
  modified_ = false;
  return true;
}
