#include "site/equipment_table_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string_view>

#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "site/record_array.h"
#include "site/legend_list.h"
#include "site/site_text_lines.h"

namespace {

// Lines of "object.cfg" are read in pieces of this many characters.
constexpr size_t kCfgPiece = 149;
// Row and channel lines are looked at up to this many characters.
constexpr size_t kCfgLineLimit = 199;
// Shorter row and channel lines do not parse.
constexpr size_t kCfgMinLine = 14;

const char* const kHeaderLines[] = {
    "; Это файл таблицы оборудования ФНВ для программы ORMIX",
    ";#№ ФНВ, ADDR, TYPE, STATE, TEMP, ADD, LEFT, RIGHT  ; строка таблицы оборудования ФНВ",
    ";  ChannelNum, A1.A2.A3.A4, DTYPE, \"ПК №n\", Param ; описание канала GorKev",
};

// The text of one field: from `i` up to the next `separator` (or the end);
// `i` then stands on that separator (or at the end).
std::string_view FieldAt(std::string_view s, size_t* i, char separator) {
  const size_t start = *i;
  size_t end = s.find(separator, start);
  if (end == std::string_view::npos) end = s.size();
  *i = end;
  return s.substr(start, end - start);
}

// One number of a row or channel line, read whole within its range: a
// damaged one ("7x", "abc", empty, out of range) is refused on its line,
// never taken as its leading digits, as 0 or wrapped.
template <typename T>
bool FieldNumber(std::string_view text, int64_t min, int64_t max, foundation::SavedFileCheck& check, int line,
                 T* out) {
  const std::optional<int64_t> value = check.LineInteger(line, text, min, max);
  if (!value) return false;
  *out = static_cast<T>(*value);
  return true;
}

std::string_view LimitLine(std::string_view line) {
  if (line.size() > kCfgLineLimit) line = line.substr(0, kCfgLineLimit);
  const size_t nul = line.find('\0');
  if (nul != std::string_view::npos) line = line.substr(0, nul);
  return line;
}

// Blanks and tabs outside double quotes removed.
std::string StripBlanks(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ' ' || c == '\t')) continue;
    out.push_back(c);
  }
  return out;
}

// The writer's fixed texts and the type names in the file's code page,
// converted once.
const std::string& HeaderLine(size_t i) {
  static const std::array<std::string, 3> lines = {cp::Utf8ToCp1251(kHeaderLines[0]), cp::Utf8ToCp1251(kHeaderLines[1]),
                                                   cp::Utf8ToCp1251(kHeaderLines[2])};
  return lines[i];
}

const std::string& OffMarker() {
  static const std::string marker = cp::Utf8ToCp1251(" выкл]  ");
  return marker;
}

const std::string& TypeNameCp1251(uint8_t type) {
  static const std::array<std::string, 256> names = [] {
    std::array<std::string, 256> n;
    for (int t = 0; t < 256; ++t) {
      SZvdRow row;
      row.TYPE = static_cast<uint8_t>(t);
      n[static_cast<size_t>(t)] = cp::Utf8ToCp1251(GetEquipmentTypeName(row));
    }
    return n;
  }();
  return names[type];
}

}  // namespace

TChannelList* CurrentChannelList = nullptr;

namespace {
// The channel unit's global list lives from program start to program end.
struct ChannelListStatic {
  TChannelList list{300};
  ChannelListStatic() { CurrentChannelList = &list; }
  ~ChannelListStatic() { CurrentChannelList = nullptr; }
} channel_list_static;
}  // namespace

// ---------------------------------------------------------------------------
// SZvdRow line form

std::string SZvdRow::Format() const {
  char line[64];
  std::snprintf(line, sizeof line, "#%3u,%3u,%3u,%3u,%3d,%3u,%3u,%3u", static_cast<unsigned>(number),
                static_cast<unsigned>(ADDR), static_cast<unsigned>(TYPE), static_cast<unsigned>(STATE),
                static_cast<int>(TEMP), static_cast<unsigned>(ADD), static_cast<unsigned>(LEFT),
                static_cast<unsigned>(RIGHT));
  return line;
}

bool SZvdRow::Parse(std::string_view line, foundation::SavedFileCheck* check, int line_number) {
  foundation::SavedFileCheck own(std::string(), line);
  if (!check) {
    check = &own;
    line_number = 1;
  }
  line = LimitLine(line);
  if (line.size() < kCfgMinLine || line[0] != '#') return false;
  // number, ADDR, TYPE, STATE as bytes, TEMP signed, ADD, LEFT, RIGHT; the
  // fields after the last ',' are absent and read as 0.
  static constexpr int64_t kMin[8] = {0, 0, 0, 0, INT8_MIN, 0, 0, 0};
  static constexpr int64_t kMax[8] = {255, 255, 255, 255, INT8_MAX, 255, 255, 255};
  uint8_t fields[8] = {};
  size_t i = 1;
  for (int f = 0; f < 8; ++f) {
    if (f > 0) {
      if (i >= line.size()) break;
      ++i;  // the ','
    }
    const std::string_view text = FieldAt(line, &i, ',');
    if (f == 4) {
      int8_t temp = 0;
      if (!FieldNumber(text, kMin[f], kMax[f], *check, line_number, &temp)) return false;
      fields[f] = static_cast<uint8_t>(temp);
    } else if (!FieldNumber(text, kMin[f], kMax[f], *check, line_number, &fields[f])) {
      return false;
    }
  }
  std::memcpy(Bytes(), fields, sizeof fields);
  return true;
}

// ---------------------------------------------------------------------------
// SZvdChannel

SZvdChannel::SZvdChannel() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

std::string SZvdChannel::Format() const {
  char line[160];
  std::snprintf(line, sizeof line, "  %d,%u.%u.%u.%u,%u,\"%.*s\",%lu", static_cast<int>(ChannelNum),
                static_cast<unsigned>(A1), static_cast<unsigned>(A2), static_cast<unsigned>(A3),
                static_cast<unsigned>(A4), static_cast<unsigned>(DTYPE), static_cast<int>(kMaxName), name,
                static_cast<unsigned long>(Param));
  return line;
}

bool SZvdChannel::Parse(std::string_view line, foundation::SavedFileCheck* check, int line_number) {
  foundation::SavedFileCheck own(std::string(), line);
  if (!check) {
    check = &own;
    line_number = 1;
  }
  line = LimitLine(line);
  if (line.size() < kCfgMinLine) return false;
  // ChannelNum,A1.A2.A3.A4,DTYPE,"name",Param: a part whose separator is
  // absent reads as 0; a part that is there is a whole number in range.
  int32_t number = 0;
  uint16_t address[4] = {};
  uint8_t dtype = 0;
  size_t i = 0;
  // A channel of a device, 0..255 as the program writes it: links are made
  // to its number, so -1, 300 or 70000 are refused, never cut to a byte.
  if (!FieldNumber(FieldAt(line, &i, ','), 0, kHighestChannelNum, *check, line_number, &number)) return false;
  const char separators[4] = {',', '.', '.', '.'};
  bool present = true;
  for (int a = 0; a < 4 && present; ++a) {
    present = i < line.size() && line[i] == separators[a];
    if (!present) break;
    ++i;
    if (!FieldNumber(FieldAt(line, &i, a < 3 ? '.' : ','), 0, UINT16_MAX, *check, line_number, &address[a]))
      return false;
  }
  if (present && i < line.size() && line[i] == ',') {
    ++i;
    if (!FieldNumber(FieldAt(line, &i, ','), 0, UINT8_MAX, *check, line_number, &dtype)) return false;
  }
  ChannelNum = number;
  A1 = address[0];
  A2 = address[1];
  A3 = address[2];
  A4 = address[3];
  DTYPE = dtype;
  std::memset(name, 0, sizeof name);
  Param = 0;
  if (i >= line.size() || line[i] != ',') return true;
  ++i;
  // The name: the text between the quotes (or the bare text), at most 49
  // characters; the quotes themselves are not copied. A longer name is cut,
  // and Param still follows its closing quote.
  size_t copied = 0;
  int quotes = 0;
  while (i < line.size()) {
    const char c = line[i++];
    if (c == '"') {
      if (++quotes == 2) break;
      continue;
    }
    if (copied < kMaxName) {
      name[copied++] = c;
    } else if (quotes != 1) {
      --i;  // a bare name of 49 characters ends here
      break;
    }
  }
  // Param follows the character after the name (the ',' after the quote).
  if (i < line.size()) {
    ++i;
    uint32_t param = 0;
    if (!FieldNumber(line.substr(i), 0, UINT32_MAX, *check, line_number, &param)) return false;
    Param = param;
  }
  return true;
}

void SZvdChannel::ClearLinks() {
  for (auto& l : links) l = 0;
}

bool SZvdChannel::AddLink(uint16_t link_id) {
  if (link_id == 0) return false;
  for (auto& l : links) {
    if (l == 0) {
      l = link_id;
      return true;
    }
  }
  return false;
}

bool SZvdChannel::HasLink(uint16_t link_id) const {
  if (link_id == 0) return false;
  for (auto l : links)
    if (l == link_id) return true;
  return false;
}

std::string SZvdChannel::Name() const { return cp::Cp1251ToUtf8(std::string_view(name, strnlen(name, kNameSize))); }

void SZvdChannel::SetName(const std::string& utf8_name) {
  const std::string bytes = cp::Utf8ToCp1251(utf8_name);
  std::memset(name, 0, sizeof name);
  std::memcpy(name, bytes.data(), bytes.size() < kMaxName ? bytes.size() : kMaxName);
}

// ---------------------------------------------------------------------------
// TChannelList

TChannelList::TChannelList(int capacity) : capacity_(capacity > 0 ? capacity : 0) {
  records_ = new SZvdChannel[capacity_ > 0 ? capacity_ : 1]();
}

TChannelList::~TChannelList() { delete[] records_; }

bool TChannelList::Grow() { return site::GrowRecords(records_, capacity_, count_, kChannelListGrowth); }

int TChannelList::IndexOfAddress(uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4) const {
  for (int i = 0; i < count_; ++i)
    if (records_[i].SameAddress(a1, a2, a3, a4)) return i;
  return -1;
}

bool TChannelList::Append(const SZvdChannel& channel) {
  if (count_ >= capacity_ && !Grow()) return false;
  records_[count_] = channel;
  records_[count_].name[SZvdChannel::kMaxName] = 0;
  ++count_;
  modified_ = 1;
  return true;
}

void TChannelList::RemoveAt(int index) {
  records_[index] = records_[count_ - 1];
  records_[count_ - 1] = SZvdChannel();
  --count_;
  modified_ = 1;
}

bool TChannelList::SetChannel(const SZvdChannel& channel) {
  const int i = IndexOfAddress(channel.A1, channel.A2, channel.A3, channel.A4);
  if (i < 0) return Append(channel);
  records_[i] = channel;
  records_[i].name[SZvdChannel::kMaxName] = 0;
  modified_ = 1;
  return true;
}

namespace {
constexpr std::string_view kLinkSeparators(",; \t", 4);
}  // namespace

bool TChannelList::AddChannel(int32_t channel_num, uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4,
                              uint8_t dtype, uint8_t row, const std::string& name, const std::string& link_text) {
  SZvdChannel c;
  c.ChannelNum = channel_num;
  c.A1 = a1;
  c.A2 = a2;
  c.A3 = a3;
  c.A4 = a4;
  c.DTYPE = dtype;
  c.row = row;
  c.SetName(name);
  // Link ids separated by ',', ';' or blanks, each whole: "7x" is no link 7,
  // "70000" no link 4464. A damaged one refuses the channel.
  const std::string_view text(link_text);
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = std::min(text.find_first_of(kLinkSeparators, at), text.size());
    const std::string_view part = text.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    const std::optional<int64_t> link = foundation::ReadFieldInteger(part, 0, 0xFFFF);
    if (!link) return false;
    c.AddLink(static_cast<uint16_t>(*link));
  }
  return Append(c);
}

bool TChannelList::FindByRowAndNumber(uint8_t row, int32_t channel_num, SZvdChannel* out) const {
  for (int i = 0; i < count_; ++i) {
    if (records_[i].row == row && records_[i].ChannelNum == channel_num) {
      if (out) *out = records_[i];
      return true;
    }
  }
  return false;
}

bool TChannelList::FindByAddress(uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4, SZvdChannel* out) const {
  const int i = IndexOfAddress(a1, a2, a3, a4);
  if (i < 0) return false;
  if (out) *out = records_[i];
  return true;
}

bool TChannelList::DeleteByAddress(uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4) {
  if (count_ == 0) return false;
  const int i = IndexOfAddress(a1, a2, a3, a4);
  if (i >= 0) RemoveAt(i);
  return true;
}

bool TChannelList::InsertRowNumber(uint8_t row) {
  const bool changed = site::ShiftRowsDown(records_, count_, row);
  modified_ = 1;
  return changed;
}

bool TChannelList::DeleteRow(uint8_t row) {
  bool removed = false;
  for (int i = 0; i < count_;) {
    if (records_[i].row == row) {
      RemoveAt(i);  // the last record moved here: look at this index again
      removed = true;
    } else {
      ++i;
    }
  }
  for (int i = 0; i < count_; ++i) {
    if (records_[i].row > row) {
      --records_[i].row;
      modified_ = 1;
    }
  }
  return removed;
}

void TChannelList::Clear() {
  for (int i = 0; i < count_; ++i) records_[i] = SZvdChannel();
  count_ = 0;
  modified_ = 1;
}

// ---------------------------------------------------------------------------
// The file

bool IsCfgRowLine(std::string_view line) {
  for (char c : line) {
    if (c == ' ' || c == '\t') continue;
    return c == '#';
  }
  return false;
}

std::string site::FormatObjectCfg(const TZVDList& table, const TChannelList& channels, const TLegendList* legends) {
  std::string out;
  out.reserve(200 + static_cast<size_t>(table.count()) * 80 + static_cast<size_t>(channels.count()) * 60);
  for (size_t i = 0; i < std::size(kHeaderLines); ++i) {
    out += HeaderLine(i);
    out += "\r\n";
  }
  out += "\r\n";
  for (int i = 0; i < table.count(); ++i) {
    SZvdRow row;
    if (!table.GetRow(i, &row)) {
      // A gap in the numbering is written as an empty row of that number.
      row.Clear();
      row.number = static_cast<uint8_t>(i);
    }
    out += row.Format();
    out += "\t; [";
    out += TypeNameCp1251(row.TYPE);
    out += (row.STATE & kStateOff) ? OffMarker() : std::string("]  ");
    if (legends) {
      if (const char* legend = legends->RecordText(row.number, 0)) out += legend;
    }
    out += "\r\n";
    for (int c = 0; c < channels.count(); ++c) {
      const SZvdChannel& channel = channels.at(c);
      if (channel.row != row.number) continue;
      out += channel.Format();
      out += "\r\n";
    }
  }
  return out;
}

namespace {

// One reading of the file's lines into the lists (either may be null).
// False at a line that does not parse: `check` tells whether a number was
// damaged.
bool ReadCfgLines(std::string_view bytes, TZVDList* table, TChannelList* channels, int* line_number,
                  foundation::SavedFileCheck& check) {
  *line_number = 0;
  SZvdRow current;
  current.Clear();
  SZvdChannel channel;
  TSiteLineReader reader(bytes, kCfgPiece);
  std::string_view piece;
  bool rest_is_comment = false;
  while (reader.Next(&piece)) {
    if (!reader.continuation()) {
      ++*line_number;
      rest_is_comment = false;
    } else if (rest_is_comment) {
      continue;  // the tail of a comment that ran past the piece
    }
    const size_t cut = piece.find_first_of(std::string_view(";\r\n", 3));
    if (cut != std::string_view::npos) {
      rest_is_comment = true;
      piece = piece.substr(0, cut);
    }
    const std::string line = StripBlanks(piece);
    if (line.empty()) continue;
    if (line[0] == '#') {
      if (!current.Parse(line, &check, *line_number)) return false;
      if (table) table->SetRow(current);
    } else {
      if (!channel.Parse(line, &check, *line_number)) return false;
      channel.row = current.number;
      if (channels && !channels->SetChannel(channel)) return false;
    }
  }
  return true;
}

}  // namespace

bool site::ParseObjectCfg(std::string_view bytes, TZVDList* table, TChannelList* channels, int* bad_line,
                          std::string* error, const std::string& path) {
  if (bad_line) *bad_line = 0;
  if (error) error->clear();
  int line_number = 0;
  // Every number first, nothing changed: a damaged one refuses the file.
  foundation::SavedFileCheck check(path, bytes);
  if (!ReadCfgLines(bytes, nullptr, nullptr, &line_number, check) && !check.ok()) {
    if (bad_line) *bad_line = line_number;
    if (error) *error = check.error();
    return false;
  }
  if (table) table->Clear();
  if (channels) channels->Clear();
  if (!ReadCfgLines(bytes, table, channels, &line_number, check)) {
    if (bad_line) *bad_line = line_number;
    return false;
  }
  if (table) {
    table->stored_addr_type_crc = table->CrcAddrType();
    table->stored_state_links_crc = table->CrcStateLinks();
    table->SetModified(false);
  }
  if (channels) channels->SetModified(false);
  return true;
}

bool WriteObjectCfg(const std::string& path, TZVDList& table, const TChannelList& channels,
                    const TLegendList* legends, int* error) {
  if (!sys::WriteFileAtomically(path, site::FormatObjectCfg(table, channels, legends), error)) return false;
  table.SetModified(false);
  return true;
}

bool ReadObjectCfg(const std::string& path, TZVDList* table, TChannelList* channels, int* bad_line,
                   std::string* error) {
  if (bad_line) *bad_line = 0;
  if (error) error->clear();
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes, &code)) {
    // A file refused unread (past its bound, a folder, a device) leaves
    // what is loaded; a missing or unreadable one empties it.
    if (sys::IsWholeFileRefusal(code)) {
      if (error) *error = sys::WholeFileReadText(path, sys::kSiteTableLimit, code);
      return false;
    }
    if (table) table->Clear();
    if (channels) channels->Clear();
    return false;
  }
  return site::ParseObjectCfg(bytes, table, channels, bad_line, error, path);
}

bool LoadObjectCfg(const std::string& path) { return ReadObjectCfg(path, CurrentZvdList, CurrentChannelList); }

bool LoadSiteObjectCfg(const std::string& path, std::string* error) {
  if (ReadObjectCfg(path, CurrentZvdList, CurrentChannelList, nullptr, error)) return true;
  CurrentZvdList->Clear();
  CurrentChannelList->Clear();
  return false;
}

void ClearObjectTables() {
  CurrentZvdList->Clear();
  CurrentChannelList->Clear();
  CurrentLegendList->Clear();
}

void FillSignalTypeList(int dtype, TStringList& list) {
  static const char* const k14[] = {"Контроль фазы"};
  static const char* const k15[] = {
      "1 сигнальный Г",     "1 сигнальный /Г",    "2 сигнальный Г/П",    "2 сигнальный /Г/П",
      "2 сигнальный ГП",    "2 сигнальный /ГП",   "2 сигнальный /ПГ",    "2 сигнальный /П/Г",
      "2 сигнальный ПГ",    "2 сигнальный П/Г",   "3 сигнальный Г/П/П",  "3 сигнальный /Г/П/П",
      "3 сигнальный /П/ПГ", "3 сигнальный /П/П/Г", "3 сигнальный ППГ",   "3 сигнальный ПП/Г",
  };
  static const char* const k16[] = {
      "1 сигнальный Р",     "1 сигнальный /Р",    "2 сигнальный Р/П",    "2 сигнальный /Р/П",
      "2 сигнальный РП",    "2 сигнальный /РП",   "2 сигнальный /ПР",    "2 сигнальный /П/Р",
      "2 сигнальный ПР",    "2 сигнальный П/Р",   "3 сигнальный Р/П/П",  "3 сигнальный П/АР",
      "3 сигнальный /РАП",  "3 сигнальный /Р/А/П", "3 сигнальный /РА/П", "3 сигнальный /Р/АП",
      "3 сигнальный РАП",   "3 сигнальный Р/А/П", "3 сигнальный РА/П",
  };
  static const char* const k17[] = {"Вентилятор"};
  auto add = [&list](const char* const* texts, size_t n) {
    for (size_t i = 0; i < n; ++i) list.Add(texts[i]);
  };
  switch (dtype) {
    case 14: add(k14, std::size(k14)); break;
    case 15: add(k15, std::size(k15)); break;
    case 16: add(k16, std::size(k16)); break;
    case 17: add(k17, std::size(k17)); break;
    default: break;
  }
}
