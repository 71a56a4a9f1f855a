/*
 * Turns channel lines of the file into channel objects or editor rows, and editor rows back into
 * lines. Loading a list goes through ParseChannelLine, which takes the type code from the symbol
 * file and falls back to the built-in table. The editor path keeps cells as text, so unfinished
 * input can be held in the table and judged later by IsCellValid and Check. Table rows are
 * numbered from 1, while `rows` and the `duplicate` flags beside it are indexed from 0 and have to
 * stay aligned.
 */
#include "recorder/channel_lines.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"

namespace recorder {

namespace {

// Links a type name to its code. Codes may repeat, as 13 does for dtSmoke and dtDD, so a code does
// not lead back to one name.
struct TypeRow {
  const char* name;
  int32_t code;
};

// Built-in channel types, used when the symbol file gives no code.
constexpr TypeRow kChannelTypes[] = {
    {"dtBit", 1},    {"dtByte", 2},    {"dtShort", 3},   {"dtInt", 4},    {"dtLong", 5},   {"dtFloat", 6},
    {"dtString", 7}, {"dtDouble", 9},  {"dtTemperature", 10}, {"dtKD", 11}, {"dtOD", 12}, {"dtSmoke", 13},
    {"dtDD", 13},    {"dtFase", 14},   {"dtGas", 15},    {"dtPump", 16},  {"dtCooler", 17}, {"dtKey", 18},
    {"dtLift", 19},  {"dtFLZ", 20},    {"dtOTIS", 30},   {"dtTLK", 31},   {"dtQual", 22},  {"dtZFRT", 24},
    {"dtRZL", 25},   {"dtAOZ", 26}};

// Decides whether a type is already a number. Empty text, a sign or a space gives false and sends
// the type to the name lookup.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string Trimmed(std::string_view text) { return std::string(TrimText(text)); }

// "%16s": right-aligned in 16 characters, longer texts in full.
std::string Padded16(const std::string& bytes) {
  return bytes.size() >= 16 ? bytes : std::string(16 - bytes.size(), ' ') + bytes;
}

// Conversion comes before padding: in 1251 a Cyrillic letter is one byte, so Padded16 counts
// characters. In UTF-8 the same letter would count twice.
std::string FileText(const std::string& cell) { return cp::Utf8ToCp1251(Trimmed(cell)); }

}  // namespace

// A relative name, so the file is looked for in the process's current directory.
std::string SymbolFilePath() { return "defines.inc"; }

// A lenient reader: it returns true once the third separator has been followed by a level. "1.2.3"
// returns false but leaves 1, 2 and 3 in the first levels, and callers that ignore the result work
// with those values. ReadTypedAddress is the strict counterpart for operator input.
bool GKADRINFO::Parse(std::string_view text) {
  Clear();
  A1 = static_cast<uint16_t>(IntegerValue(text));
  uint16_t* levels[] = {&A2, &A3, &A4};
  int separators = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '.') {
      ++i;
      continue;
    }
    // A separator at the very end has no level after it, so the address is incomplete.
    if (i + 1 >= text.size()) return false;
    *levels[separators] = static_cast<uint16_t>(IntegerValue(text.substr(i + 1)));
    if (++separators == 3) return true;
    i += 2;  // the character right after a separator is never one itself
  }
  return false;
}

// Each level must be a whole number from 0 to kMaxAddressLevel. Fewer than four levels are
// accepted, and blank text gives the default address. On failure `refused`, when given, receives
// the offending part.
std::optional<GKADRINFO> ReadTypedAddress(std::string_view text, std::string* refused) {
  GKADRINFO address;
  if (TrimText(text).empty()) return address;
  uint16_t* levels[] = {&address.A1, &address.A2, &address.A3, &address.A4};
  size_t start = 0;
  for (size_t n = 0;; ++n) {
    const size_t dot = text.find('.', start);
    const std::string_view level = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // A fifth level is refused by giving it no value: "1.2.3.4.5.6" fails at n = 4 and reports
    // "5.6", the whole surplus, not one level.
    const std::optional<int64_t> value =
        n < 4 ? foundation::ReadFieldInteger(level, 0, kMaxAddressLevel) : std::nullopt;
    if (!value) {
      if (refused) *refused = std::string(n < 4 ? level : text.substr(start));
      return std::nullopt;
    }
    *levels[n] = static_cast<uint16_t>(*value);
    if (dot == std::string_view::npos) return address;
    start = dot + 1;
  }
}

std::string GKADRINFO::ToText() const {
  return std::to_string(A1) + std::string(".") + std::to_string(A2) + std::string(".") + std::to_string(A3) + std::string(".") + std::to_string(A4);
}

std::string GKADRINFO::ToMask() const {
  // Zero stands for any value in the mask, so levels 1, 2, 0, 0 give "1.2.*.*".
  const auto level = [](uint16_t value) { return value == 0 ? std::string("*") : std::to_string(value); };
  return level(A1) + "." + level(A2) + "." + level(A3) + "." + level(A4);
}

// The name is cut to kMaxComment bytes; a longer one loses its tail without an error.
GK_CHANNEL::GK_CHANNEL(const GKADRINFO& adr, int32_t type_code, std::string_view channel_name)
    : address(adr), type(type_code), name(channel_name.substr(0, kMaxComment)) {}

// The whole name must match, case ignored. An unknown name gives 0, which callers therefore read
// as no code.
int32_t FindChannelType(std::string_view name) {
  for (const TypeRow& row : kChannelTypes) {
    if (EqualsNoCase(row.name, name)) return row.code;
  }
  return 0;
}

// Reads the symbol file once so that many lookups can share it. A missing file is normal and
// leaves the built-in table in charge, while a file that exists but cannot be read makes Code
// return 0 for names.
SymbolCodes::SymbolCodes(const std::string& path) : check_(path, {}) {
  std::error_code error;
  exists_ = std::filesystem::exists(path, error);
  if (!exists_) return;
  std::string bytes;
  opened_ = foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, nullptr);
  // Rebuilt with the bytes just read, so that later checks refer to this content.
  check_ = foundation::SavedFileCheck(path, bytes);
  TextLines lines = TextLines::Borrow(bytes);
  std::string line;
  // The number counts skipped lines too, so a refusal points at the real line of the file.
  for (int number = 1; lines.Next(line); ++number) {
    const std::string_view trimmed = TrimText(line);
    if (trimmed.find('>') != std::string_view::npos) lines_.push_back({std::string(trimmed), number});
  }
}

int32_t SymbolCodes::Code(std::string_view type, std::string* refusal) const {
  if (AllDigits(type)) return IntegerValue(type);
  if (exists_ && !opened_) return 0;
  const SymbolLine* last = nullptr;
  for (const SymbolLine& line : lines_) {
    // There is no break, so the last line that begins with the type wins over earlier ones.
    if (StartsWithNoCase(line.text, type)) last = &line;
  }
  int32_t code = 0;
  if (last) {
    // "name <EQU> value ; comment": the value is one whole number of the
    // channel's type byte, never its leading digits or its low 8 bits.
    std::string_view value = std::string_view(last->text).substr(last->text.find('>') + 1);
    // For "dtGas <EQU> 15 ; x" the text after ">" is " 15 ; x", the cut leaves " 15 ", and
    // trimming gives 15.
    value = value.substr(0, value.find(';'));
    foundation::SavedFileCheck check = check_;  // this lookup's own refusal
    const std::optional<int64_t> read = check.LineInteger(last->number, TrimText(value), 0, kMaxChannelTypeCode);
    if (!read) {
      // The first refusal is kept; later ones do not overwrite it.
      if (refusal && refusal->empty()) *refusal = check.error();
      return 0;
    }
    code = static_cast<int32_t>(*read);
  }
  // A line with the value 0 counts as no code and falls back to the built-in table, as a missing
  // line does.
  return code != 0 ? code : FindChannelType(type);
}

// A numeric type is answered without touching the symbol file. A name reads the file on every
// call, so loops should hold one SymbolCodes instead. A refused value comes back as 0 with no
// message.
int32_t ChannelTypeCode(std::string_view type, const std::string& symbol_path) {
  if (AllDigits(type)) return IntegerValue(type);
  return SymbolCodes(symbol_path).Code(type);
}

// Returns null for a line without the "address:type," shape and for a refused type code; `refusal`
// tells the two apart and must be empty on entry. With `symbols` null the default symbol file is
// read for this one line. An unknown type still gives a channel, with code 0.
std::unique_ptr<GK_CHANNEL> ParseChannelLine(const DI_LINE& line, const SymbolCodes* symbols, std::string* refusal) {
  std::string_view text = line.text;
  std::string name;
  // The name is split off first, so a colon or comma inside it cannot be taken for a field
  // separator.
  const size_t semicolon = text.find(';');
  if (semicolon != std::string_view::npos) {
    name = std::string(text.substr(semicolon + 1));
    DosToWin(name);
    text = text.substr(0, semicolon);
  }
  const size_t colon = text.find(':');
  // A colon at position 0 leaves no room for the leading mark, and colon - 1 below would wrap
  // around.
  if (colon == std::string_view::npos || colon == 0) return nullptr;
  const std::string address = Trimmed(text.substr(1, colon - 1));
  const std::string_view after = text.substr(colon + 1);
  const size_t comma = after.find(',');
  if (comma == std::string_view::npos) return nullptr;
  const std::string type = Trimmed(after.substr(0, comma));
  if (type.empty()) return nullptr;
  GKADRINFO adr;
  // The result is ignored on purpose of the flow here: an incomplete address keeps the levels that
  // were read and the channel is still made.
  adr.Parse(address);
  const int32_t code = symbols ? symbols->Code(type, refusal) : SymbolCodes(SymbolFilePath()).Code(type, refusal);
  if (refusal && !refusal->empty()) return nullptr;
  return std::make_unique<GK_CHANNEL>(adr, code, name);
}

// Returns the number of channels. Zero can mean an empty list, no file or a refusal, and error_ is
// what distinguishes the refusal.
int GK_CHAN_List::LoadFromFile(const std::string& path, const std::string& symbol_path) {
  // A file refused keeps the channels read before.
  error_.clear();
  TextLines input;
  if (!input.OpenDeviceIni(path, &error_)) {
    if (error_.empty()) channels_.clear();  // no file: no channels, as before
    return 0;
  }
  const SymbolCodes symbols(symbol_path);
  std::vector<std::unique_ptr<GK_CHANNEL>> read;
  DI_LINE line;
  ResetDeviceIniLine(line);
  while (ReadDeviceIniLine(line, input)) {
    if (!line.is_channel) continue;
    // Channels gather in a local list and replace the old ones after the last line, so a refusal
    // halfway leaves the former list whole. A malformed line with no error is skipped.
    if (auto channel = ParseChannelLine(line, &symbols, &error_)) read.push_back(std::move(channel));
    // A damaged type code of the symbol file refuses the whole list.
    if (!error_.empty()) return 0;
  }
  channels_ = std::move(read);
  return static_cast<int>(channels_.size());
}

// Fills the row as far as the line can be read and returns the rest empty, so a damaged line still
// appears in the editor. The name's raw bytes are kept beside the shown text for
// ChannelLineFromRow.
ChannelRow RowFromChannelLine(std::string_view text) {
  ChannelRow row;
  const size_t semicolon = text.find(';');
  if (semicolon != std::string_view::npos) {
    row.stored_name = std::string(text.substr(semicolon + 1));
    row.name = CommentText(row.stored_name);
    text = text.substr(0, semicolon);
  }
  const auto cell = [](std::string_view bytes) { return cp::Cp1251ToUtf8(TrimText(bytes)); };
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return row;
  // Skips the leading mark; the minimum makes a colon at position 0 give an empty address instead
  // of a wrapped length.
  row.address = cell(text.substr(std::min<size_t>(1, colon), colon - std::min<size_t>(1, colon)));
  std::string_view rest = text.substr(colon + 1);
  const size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return row;
  row.type = cell(rest.substr(0, comma));
  rest = rest.substr(comma + 1);
  // The first comma or equals sign decides the form. "1,1=5" gives subtype 1, constant mode and
  // expression "=5"; "1=5" gives the same without the mode; "1" is a subtype alone.
  const size_t stop = rest.find_first_of(",=");
  if (stop == std::string_view::npos) {
    row.subtype = cell(rest);
  } else if (rest[stop] == ',') {
    row.subtype = cell(rest.substr(0, stop));
    const std::string_view after = rest.substr(stop + 1);
    row.mode = IntegerValue(after) != 0 ? kConstantMode : "";
    const size_t equals = after.find('=');
    if (equals != std::string_view::npos) row.expression = cell(after.substr(equals));
  } else {
    row.subtype = cell(rest.substr(0, stop));
    row.expression = cell(rest.substr(stop));
  }
  return row;
}

// Writes the fixed layout that RowFromChannelLine reads back. The expression cell carries its own
// equals sign; without it the text would be read back as part of the subtype.
std::string ChannelLineFromRow(const ChannelRow& row) {
  std::string line = std::string(">") + Padded16(FileText(row.address)) + std::string(":") + Padded16(FileText(row.type)) + "," +
                     Padded16(FileText(row.subtype));
  // Both forms take two characters, so the expression field begins after 53 characters
  // (1+16+1+16+1+16+2) when no cell exceeds 16.
  line += Trimmed(row.mode) == kConstantMode ? ",1" : "  ";
  const std::string expression = FileText(row.expression);
  if (!expression.empty()) line += Padded16(expression);
  std::string name;
  const std::string_view stored = row.stored_name;
  // An unchanged name is written with its stored bytes, which avoids converting it to another code
  // page. The next branch serves pasted rows, since Copy trims the shown name but not the stored
  // one.
  if (!stored.empty() && row.name == CommentText(stored)) {
    name = row.stored_name;
  } else if (!TrimText(stored).empty() && row.name == CommentText(TrimText(stored))) {
    name = std::string(TrimText(stored));  // the same name, only trimmed
  } else {
    name = FileText(row.name);
  }
  if (!name.empty()) line += ";" + name;
  return line;
}

// Rebuilds the flags from scratch and returns the number of equal pairs, so three rows with one
// address count as 3. Parse results are ignored, so several empty addresses are marked as
// duplicates of each other.
int ChannelTable::MarkDuplicateAddresses() {
  duplicate.assign(rows.size(), false);
  std::vector<GKADRINFO> addresses(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) addresses[i].Parse(rows[i].address);
  int pairs = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (addresses[i] == addresses[j]) {
        duplicate[i] = duplicate[j] = true;
        ++pairs;
      }
    }
  }
  return pairs;
}

bool ChannelTable::IsCellValid(int column, int row) const {
  if (column == 0 || row <= 0 || row > Count()) return true;
  const ChannelRow& r = Row(row);
  switch (column) {
    case 1: {
      // The flags are as old as the last marking and may be shorter than the rows, hence the size
      // test. After an address is edited they must be rebuilt.
      if (static_cast<size_t>(row - 1) < duplicate.size() && duplicate[static_cast<size_t>(row - 1)]) return false;
      GKADRINFO address;
      return address.Parse(r.address) && address.IsComplete();
    }
    case 2:
      return !r.type.empty();
    case 3:
      return !r.subtype.empty();
    case 6:
      return !r.name.empty();
    default:
      return true;
  }
}

// Reports the first failure in three passes: addresses, then duplicates, then missing cells. A
// duplicate address is therefore reported before an empty type in an earlier row. A default result
// means that nothing was found.
ChannelCheck ChannelTable::Check() {
  const auto failure = [](int row, const char* format, const std::string& cell) {
    ChannelCheck check;
    check.row = row;
    char text[512];
    // Each format must take the row number first and the cell text second; longer messages are cut
    // to fit the buffer.
    std::snprintf(text, sizeof text, format, row, cell.c_str());
    check.text = text;
    return check;
  };
  for (int n = 1; n <= Count(); ++n) {
    GKADRINFO address;
    if (!address.Parse(Row(n).address)) return failure(n, "Ошибочный адрес в строке %d...%s", Row(n).address);
    if (!address.IsComplete()) return failure(n, "Недопустимый адрес в строке %d...%s", Row(n).address);
  }
  for (int i = 1; i <= Count(); ++i) {
    for (int j = i + 1; j <= Count(); ++j) {
      GKADRINFO a;
      GKADRINFO b;
      a.Parse(Row(i).address);
      b.Parse(Row(j).address);
      if (a != b) continue;
      // Resizing keeps existing flags and makes both indexes valid.
      duplicate.resize(rows.size(), false);
      duplicate[static_cast<size_t>(i - 1)] = duplicate[static_cast<size_t>(j - 1)] = true;
      ChannelCheck check;
      check.row = i;
      check.other_row = j;
      check.text = std::string("Совпадение адресов в строках ") + std::to_string(i) + std::string(" и ") + std::to_string(j) + "...";
      return check;
    }
  }
  for (int n = 1; n <= Count(); ++n) {
    const ChannelRow& r = Row(n);
    if (r.type.empty()) return failure(n, "Не задан тип в строке %d...%s", r.type);
    if (r.subtype.empty()) return failure(n, "Не задан подтип в строке %d...%s", r.subtype);
    if (r.name.empty()) return failure(n, "Не задано название канала в строке %d...%s", r.name);
  }
  return ChannelCheck();
}

void ChannelTable::DeleteRows(int top, int bottom) {
  top = std::max(top, 1);
  bottom = std::min(bottom, Count());
  if (bottom < top) return;
  // The range is inclusive: rows 2 to 3 erase indexes 1 and 2. Marking again realigns the flags
  // and clears a row whose only twin was deleted.
  rows.erase(rows.begin() + (top - 1), rows.begin() + bottom);
  MarkDuplicateAddresses();
}

// Row 0 inserts at the top. Inserting after row 2 uses index 2 and returns 3, the new row's
// number.
int ChannelTable::InsertRowAfter(int row) {
  row = std::clamp(row, 0, Count());
  rows.insert(rows.begin() + row, ChannelRow());
  // The flag is inserted at the same place to keep later flags with their rows; the minimum covers
  // a flag list that is shorter.
  duplicate.insert(duplicate.begin() + std::min<size_t>(static_cast<size_t>(row), duplicate.size()), false);
  return row + 1;
}

void ChannelTable::Copy(int top, int bottom) {
  copied_.clear();
  top = std::max(top, 1);
  bottom = std::min(bottom, Count());
  for (int n = top; n <= bottom; ++n) {
    ChannelRow r = Row(n);
    for (std::string* cell : {&r.address, &r.type, &r.subtype, &r.mode, &r.expression, &r.name}) *cell = Trimmed(*cell);
    copied_.push_back(r);
  }
}

// Each row goes after the one before it, which keeps the copied order. Returns the last pasted
// row, or the given row when nothing was copied.
int ChannelTable::Paste(int row) {
  for (const ChannelRow& r : copied_) {
    row = InsertRowAfter(row);
    Row(row) = r;
  }
  MarkDuplicateAddresses();
  return row;
}

// Renumbers a range in one of two ways. With `keep_a4`, and every address in the range complete,
// the distances in A4 are kept; one incomplete address switches the whole range to consecutive
// numbering from `start`.
void ChannelTable::ChangeAddresses(int top, int bottom, const GKADRINFO& start, bool keep_a4) {
  top = std::max(top, 1);
  bottom = std::min(bottom, Count());
  if (bottom < top) return;
  bool relative = keep_a4;
  // The old addresses are saved first because the offsets refer to the first row, whose text is
  // overwritten at once.
  std::vector<GKADRINFO> old(static_cast<size_t>(bottom - top + 1));
  for (int n = top; n <= bottom; ++n) {
    GKADRINFO& address = old[static_cast<size_t>(n - top)];
    address.Parse(Row(n).address);
    relative = relative && address.IsComplete();
  }
  GKADRINFO running = start;
  for (int n = top; n <= bottom; ++n) {
    const GKADRINFO& previous = old[static_cast<size_t>(n - top)];
    if (relative) {
      GKADRINFO address = start;
      // With old A4 values 5, 7, 3 and a start of 10, the new ones are 10, 12 and 8.
      address.A4 = static_cast<uint16_t>(start.A4 + (previous.A4 - old.front().A4));
      Row(n).address = address.ToText();
    } else {
      // A row that already has the wanted address keeps its text as typed.
      if (previous != running) Row(n).address = running.ToText();
      running.NextA4();
    }
  }
  MarkDuplicateAddresses();
}

void ChannelTable::DropEmptyFirstRow() {
  // A single row stays even when empty, so the table is not left without rows.
  if (Count() < 2) return;
  const ChannelRow& r = Row(1);
  if (r.address.empty() && r.type.empty() && r.subtype.empty() && r.mode.empty() && r.expression.empty()) {
    rows.erase(rows.begin());
    if (!duplicate.empty()) duplicate.erase(duplicate.begin());
  }
}

}  // namespace recorder
