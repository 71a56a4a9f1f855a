/*
 * Holds the records of the line tools in memory and moves them to and from text files. A load
 * reads the whole file, cuts it into lines, parses each into a record and appends it; the record's
 * own ParseLine does the parsing, except for identity records, which are taken apart in
 * ReadIdLines. Loading walks the bytes twice, first only to check and then to fill, so a damaged
 * line is met before the list in memory is touched. One SavedFileCheck carries the refusal text
 * from the field parsers up to the file loader. Found devices can also be turned into
 * equipment-table rows, and two of the lists live as globals reached through the Current pointers.
 */
#include "site/found_device_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "foundation/saved_file_check.h"
#include "foundation/text_hex.h"
#include "platform/safe_file.h"
#include "site/controller_identity.h"
#include "site/equipment_table.h"
#include "site/site_text_fields.h"

namespace {
// Used twice: as the piece size of the line reader and as the cut inside SRufDevice::ParseLine, so
// a line from a file and one passed in directly are held to the same length.
constexpr size_t kFoundLineLimit = 99;
constexpr size_t kInfoPiece = 99;
constexpr size_t kIdPiece = 499;

// The fields of `line` between ';'.
std::vector<std::string_view> SplitFields(std::string_view line, char separator) {
  // The fields are views into `line`, so its characters must outlive the result. There is always
  // at least one field: an empty line gives one empty field, and "1;2;" gives three, the last one
  // empty. Callers can therefore judge a line by its field count.
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t at = line.find(separator, start);
    if (at == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, at - start));
    start = at + 1;
  }
}

// A whole field as a decimal number of 0..`limit` (refused in `check`).
bool FieldNumber(std::string_view field, uint32_t limit, uint32_t* out, foundation::SavedFileCheck& check,
                 int line_number) {
  // `out` is written only on success. The accepted range 0..`limit` fits 32 bits, so the narrowing
  // below loses nothing.
  const std::optional<int64_t> value = check.LineInteger(line_number, field, 0, limit);
  if (!value) return false;
  *out = static_cast<uint32_t>(*value);
  return true;
}

// A serial number as the list writes it: "- --" (none read) or
// "prefix-number", both whole (0..255, 0..65535); the check byte is made.
bool SerialField(std::string_view field, uint8_t* serial, foundation::SavedFileCheck& check, int line_number) {
  // Has to be tested before the split: the text starts with a dash, so splitting it would give an
  // empty prefix.
  if (field == "- --") {
    std::memset(serial, 0, 4);
    return true;
  }
  const size_t dash = field.find('-');
  uint32_t prefix = 0;
  uint32_t number = 0;
  if (dash == std::string_view::npos) {
    check.RefuseLine(line_number);
    return false;
  }
  // The two numbers serve only as a range check; "12-345" passes as 12 and 345. The bytes
  // themselves are made from the text by ParseSerialNumber afterwards.
  if (!FieldNumber(field.substr(0, dash), 255, &prefix, check, line_number) ||
      !FieldNumber(field.substr(dash + 1), 0xFFFF, &number, check, line_number))
    return false;
  // The copy is needed for its terminating 0: `field` is a view into a longer line, and its data
  // would run on into the next fields.
  ParseSerialNumber(serial, std::string(field).c_str());
  return true;
}

// One or two hex digits, either length accepted. A failure is only returned, not recorded in a
// check, so the caller has to refuse the line itself.
bool HexByte(std::string_view field, uint8_t* out) {
  if (field.size() != 2 && field.size() != 1) return false;
  unsigned value = 0;
  for (char c : field) {
    if (!IsHexDigit(c)) return false;
    // Each digit moves the earlier one up four bits: "1F" gives 1, then 1 x 16 + 15 = 31.
    value = value << 4 | HexCharToNibble(c);
  }
  *out = static_cast<uint8_t>(value);
  return true;
}

}  // namespace

// Both pointers are null until the static object below is constructed and again once it is
// destroyed, so code running in other static constructors or destructors can't count on them.
TRUFSearchList* CurrentRufSearchList = nullptr;
TDatchikInfoList* CurrentDatchikInfoList = nullptr;

namespace {
// Members are constructed before the constructor body and destroyed after the destructor body, so
// the global pointers refer to complete lists for as long as they are set.
struct FoundDeviceStatic {
  TRUFSearchList found{260};
  TDatchikInfoList info{300};
  FoundDeviceStatic() {
    CurrentRufSearchList = &found;
    CurrentDatchikInfoList = &info;
  }
  ~FoundDeviceStatic() {
    CurrentDatchikInfoList = nullptr;
    CurrentRufSearchList = nullptr;
  }
} found_device_static;
}  // namespace

// ---- found devices

std::string SRufDevice::FormatLine() const {
  // Apart from the serial text the line needs at most 30 characters: seven separators, six numbers
  // of up to 3 digits and the version of up to 5. snprintf bounds the rest to the buffer.
  char line[120];
  std::snprintf(line, sizeof line, "%u;%u;%u;%u;%u;%s;%u;%u", id, address, kind, version, search_mode,
                FormatSerialNumber(serial).c_str(), sub_variant1, sub_variant2);
  return line;
}

bool SRufDevice::ParseLine(std::string_view line, foundation::SavedFileCheck* check, int line_number) {
  if (line.size() > kFoundLineLimit) line = line.substr(0, kFoundLineLimit);
  line = site::CutLine(line, '\n');
  // Stands in when the caller gives no check, so the code below can refuse through `check` without
  // testing for null. It is declared out here because the pointer must stay valid until the
  // function returns.
  foundation::SavedFileCheck own(std::string(), line);
  if (!check) {
    check = &own;
    line_number = 1;
  }
  const std::vector<std::string_view> f = SplitFields(line, ';');
  if (line.size() <= 8 || (f.size() != 6 && f.size() != 8)) {
    check->RefuseLine(line_number);
    return false;
  }
  uint32_t v[5] = {};
  // In the order id, address, kind, version, search mode. Each limit is the largest value of the
  // member it ends up in, which makes the casts further down lossless.
  const uint32_t limits[5] = {255, 255, 255, 0xFFFF, 255};
  for (int i = 0; i < 5; ++i) {
    if (!FieldNumber(f[static_cast<size_t>(i)], limits[i], &v[i], *check, line_number)) return false;
  }
  uint32_t sub1 = 0;
  uint32_t sub2 = 0;
  // The field count is tested first, so a six-field line never reaches f[6] or f[7] and keeps both
  // sub-variants at 0.
  if (f.size() == 8 && (!FieldNumber(f[6], 255, &sub1, *check, line_number) ||
                        !FieldNumber(f[7], 255, &sub2, *check, line_number)))
    return false;
  // Filled apart and assigned whole at the end; this is what keeps the record unchanged when a
  // later field is refused.
  SRufDevice parsed;
  if (!SerialField(f[5], parsed.serial, *check, line_number)) return false;
  parsed.id = static_cast<uint8_t>(v[0]);
  parsed.address = static_cast<uint8_t>(v[1]);
  parsed.kind = static_cast<uint8_t>(v[2]);
  parsed.version = static_cast<uint16_t>(v[3]);
  parsed.search_mode = static_cast<uint8_t>(v[4]);
  parsed.sub_variant1 = static_cast<uint8_t>(sub1);
  parsed.sub_variant2 = static_cast<uint8_t>(sub2);
  *this = parsed;
  return true;
}

// A negative capacity becomes 0. `capacity_` must stay declared before `records_` in the class, as
// the vector is sized from it.
TRUFSearchList::TRUFSearchList(int32_t capacity)
    : capacity_(capacity < 0 ? 0 : capacity), records_(static_cast<size_t>(capacity_)) {}

TRUFSearchList::~TRUFSearchList() = default;

// Never grows and doesn't look for duplicates, so the same address can be held more than once.
bool TRUFSearchList::Add(const SRufDevice& device) {
  if (count_ >= capacity_) return false;
  records_[static_cast<size_t>(count_++)] = device;
  return true;
}

// Ignores the search mode: for an address found by both passes the earlier record wins. `out` may
// be null to ask only whether the address is there, and it is left alone when nothing matches.
bool TRUFSearchList::FindByAddress(uint8_t address, SRufDevice* out) const {
  for (int32_t i = 0; i < count_; ++i) {
    if (records_[static_cast<size_t>(i)].address != address) continue;
    if (out) *out = records_[static_cast<size_t>(i)];
    return true;
  }
  return false;
}

int32_t site::FindFoundDevice(const TRUFSearchList& list, uint8_t address, uint8_t search_mode) {
  for (int32_t i = 0; i < list.count(); ++i)
    if (list[i].address == address && list[i].search_mode == search_mode) return i;
  return -1;
}

namespace {
// The row TYPE a found device's kind becomes; -1 for a controller found on
// the line, which makes no row.
int RowTypeOfKind(uint8_t kind) {
  // These kinds carry over with the same number. 18 is left out and falls to the default below.
  if (kind <= 17 || kind == 19) return kind;
  switch (kind) {
    case 29: return 22;
    case 31: return 21;
    case 30: return 23;
    case 32: return 24;
    case 40: return 29;
    case 34: return 30;
    case 39: return 32;
    case 26:
    case 33: return -1;
    // An unlisted kind still makes a row, of TYPE 0; only -1 suppresses one.
    default: return 0;
  }
}
}  // namespace

bool TRUFSearchList::MakeTable(TZVDList* table) const {
  if (!table) return false;
  // The old contents go even if no device makes a row, so a false result for a given table comes
  // with the table already cleared.
  table->Clear();
  int skipped = 0;
  for (int32_t i = 0; i < count_; ++i) {
    const SRufDevice& device = records_[static_cast<size_t>(i)];
    const int type = RowTypeOfKind(device.kind);
    if (type < 0) {
      ++skipped;
      continue;
    }
    SZvdRow row;
    // Subtracting the skipped controllers closes the gaps they would leave: for kinds 5, 26, 7 the
    // rows are numbered 0 and 1.
    row.number = static_cast<uint8_t>(i - skipped);
    row.ADDR = device.address;
    row.TYPE = static_cast<uint8_t>(type);
    row.STATE = 0x10;
    row.TEMP = 0;
    row.ADD = 0;
    row.LEFT = type == 2 ? 64 : 0;
    row.RIGHT = type == 2 ? 64 : 0;
    table->SetRow(row);
  }
  return table->count() > 0;
}

std::string site::FormatFoundDevices(const TRUFSearchList& list) {
  std::string out;
  for (int32_t i = 0; i < list.count(); ++i) {
    out += list[i].FormatLine();
    out += "\r\n";
  }
  return out;
}

namespace {

// Each device line of the file's bytes: `take`(device); false at the first
// damaged line (refused in `check`).
template <typename Take>
bool ReadFoundLines(std::string_view bytes, foundation::SavedFileCheck& check, Take take) {
  site::CutLineReader reader(bytes, kFoundLineLimit, '\0');
  std::string_view line;
  while (reader.Next(&line)) {
    // A blank line is passed over here because ParseLine would refuse it as too short and with it
    // the whole file.
    if (line.empty()) continue;
    SRufDevice device;
    if (!device.ParseLine(line, &check, reader.line())) return false;
    // Called as soon as a line is read, so devices ahead of a damaged line have already been
    // handed over. Callers that must not act on half a file run a pass with an empty `take` first.
    take(device);
  }
  return true;
}

}  // namespace

bool site::ParseFoundDevices(std::string_view bytes, TRUFSearchList* list, foundation::SavedFileCheck& check) {
  if (!list) return false;
  // Every line first: a damaged line refuses the file and the list shown
  // stays (a device's address or serial read from "7x" would be the one a
  // later command goes to).
  if (!ReadFoundLines(bytes, check, [](const SRufDevice&) {})) return false;
  list->Clear();
  // The result needs no test: the same bytes have just passed the first reading.
  ReadFoundLines(bytes, check, [list](const SRufDevice& device) { list->Add(device); });  // a full list drops the rest
  return true;
}

bool site::SaveFoundDevices(const std::string& path, const TRUFSearchList& list) {
  return sys::WriteFileAtomically(path, site::FormatFoundDevices(list));
}

bool site::LoadFoundDevices(const std::string& path, TRUFSearchList* list, std::string* error) {
  if (error) error->clear();
  std::string bytes;
  if (!list) return false;
  int code = 0;
  if (!sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes, &code)) {
    if (error)
      *error =
          code == ENOENT ? foundation::MissingFileText(path) : sys::WholeFileReadText(path, sys::kSiteTableLimit, code);
    // A file refused unread (past its bound, a folder, a device) leaves
    // the list loaded; a missing or unreadable one empties it.
    if (!sys::IsWholeFileRefusal(code)) list->Clear();
    return false;
  }
  foundation::SavedFileCheck check(path, bytes);
  if (site::ParseFoundDevices(bytes, list, check)) return true;
  if (error) *error = check.error();
  return false;
}

// ---- additional parameters

std::string SDatchikInfo::FormatLine() const {
  // The line always takes 37 characters: the widths pad the numbers, and none of them can exceed
  // its width.
  char line[80];
  std::snprintf(line, sizeof line, "%3u;%3u;%02X.%02X.%02X.%02X.%02X.%02X.%02X.%02X;%5u", row, status, flags[0],
                flags[1], flags[2], flags[3], flags[4], flags[5], flags[6], flags[7], value);
  return line;
}

bool SDatchikInfo::ParseLine(std::string_view line, foundation::SavedFileCheck* check, int line_number) {
  foundation::SavedFileCheck own(std::string(), line);
  if (!check) {
    check = &own;
    line_number = 1;
  }
  const std::vector<std::string_view> f = SplitFields(line, ';');
  // A wrong field count yields an empty vector, so the one size test below catches both a line
  // without four fields and a flag group without eight bytes.
  const std::vector<std::string_view> bytes = f.size() == 4 ? SplitFields(f[2], '.') : std::vector<std::string_view>();
  if (bytes.size() != 8) {
    check->RefuseLine(line_number);
    return false;
  }
  uint32_t r = 0;
  uint32_t s = 0;
  uint32_t v = 0;
  if (!FieldNumber(f[0], 255, &r, *check, line_number) || !FieldNumber(f[1], 255, &s, *check, line_number) ||
      !FieldNumber(f[3], 0xFFFF, &v, *check, line_number))
    return false;
  SDatchikInfo parsed;
  for (size_t i = 0; i < 8; ++i) {
    if (!HexByte(bytes[i], &parsed.flags[i])) {
      // HexByte records nothing, so the refusal is made here; FieldNumber has already made its
      // own.
      check->RefuseLine(line_number);
      return false;
    }
  }
  parsed.row = static_cast<uint8_t>(r);
  parsed.status = static_cast<uint8_t>(s);
  parsed.value = static_cast<uint16_t>(v);
  *this = parsed;
  return true;
}

TDatchikInfoList::TDatchikInfoList(int32_t capacity)
    : capacity_(capacity < 0 ? 0 : capacity), records_(static_cast<size_t>(capacity_)) {}
TDatchikInfoList::~TDatchikInfoList() = default;

// The capacity is raised only after the resize succeeded, which keeps it equal to the vector's
// size. Growth may move the records, so references taken from at() don't survive it.
bool TDatchikInfoList::Grow() {
  try {
    records_.resize(records_.size() + kDatchikInfoGrowth);
  } catch (const std::bad_alloc&) {
    return false;
  }
  capacity_ += kDatchikInfoGrowth;
  return true;
}

bool TDatchikInfoList::Add(const SDatchikInfo& record) {
  // Growth happens only when the next record has no place: a list of 300 takes the 301st by going
  // to 600.
  if (count_ >= capacity_ && !Grow()) return false;
  records_[static_cast<size_t>(count_++)] = record;
  modified_ = 1;
  return true;
}

std::string TDatchikInfoList::FormatFile() const {
  std::string out;
  for (int32_t i = 0; i < count_; ++i) {
    out += records_[static_cast<size_t>(i)].FormatLine();
    out += "\r\n";
  }
  return out;
}

bool TDatchikInfoList::SaveToFile(const std::string& path) {
  if (!sys::WriteFileAtomically(path, FormatFile())) return false;
  // Cleared only after the write succeeded, so a failed save leaves the list marked as changed.
  modified_ = 0;
  return true;
}

bool TDatchikInfoList::LoadFromFile(const std::string& path, std::string* error) {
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
    // `error` stays empty on this path, unlike a refused or damaged file, which gives a text.
    Clear();
    return false;
  }
  foundation::SavedFileCheck check(path, bytes);
  if (LoadFromBytes(bytes, check)) return true;
  if (error) *error = check.error();
  return false;
}

namespace {

// Each record line (longer than 28 characters; shorter ones are no
// records) of the file's bytes: `take`(record); false at the first damaged
// one (refused in `check`).
template <typename Take>
bool ReadInfoLines(std::string_view bytes, foundation::SavedFileCheck& check, Take take) {
  site::CutLineReader reader(bytes, kInfoPiece, '#');
  std::string_view cut;
  while (reader.Next(&cut)) {
    const std::string line = site::StripUnquoted(cut);
    // The shortest complete record without blanks, "0;0;00.00.00.00.00.00.00.00;0", has 29
    // characters, so this limit drops none.
    if (line.size() <= 28) continue;
    SDatchikInfo record;
    if (!record.ParseLine(line, &check, reader.line())) return false;
    take(record);
  }
  return true;
}

}  // namespace

bool TDatchikInfoList::LoadFromBytes(std::string_view bytes, foundation::SavedFileCheck& check) {
  if (!ReadInfoLines(bytes, check, [](const SDatchikInfo&) {})) return false;
  Clear();
  ReadInfoLines(bytes, check, [this](const SDatchikInfo& record) { Add(record); });
  return true;
}

bool TDatchikInfoList::LoadFromBytes(std::string_view bytes) {
  // The check is local, so its text is lost: the caller learns only whether the bytes were
  // accepted.
  foundation::SavedFileCheck check(std::string(), bytes);
  return LoadFromBytes(bytes, check);
}

// ---- identity records

namespace {
// strnlen stops at the field's size, since a completely filled field has no 0 to end it.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
}  // namespace

std::string SRuf47Id::Text1() const { return FieldText(text1, kText1Size); }
std::string SRuf47Id::Text2() const { return FieldText(text2, kText2Size); }

TRUF47IDList::TRUF47IDList(int32_t capacity)
    : capacity_(capacity < 0 ? 0 : capacity), records_(static_cast<size_t>(capacity_)) {}
TRUF47IDList::~TRUF47IDList() = default;

// Fixed capacity, unlike the additional parameters. The false of a full list is also what ends the
// second reading in LoadFromBytes.
bool TRUF47IDList::Add(const SRuf47Id& record) {
  if (count_ >= capacity_) return false;
  records_[static_cast<size_t>(count_++)] = record;
  modified_ = 1;
  return true;
}

bool TRUF47IDList::LoadFromFile(const std::string& path, std::string* error) {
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
    count_ = 0;
    return false;
  }
  foundation::SavedFileCheck check(path, bytes);
  if (LoadFromBytes(bytes, check)) return true;
  if (error) *error = check.error();
  return false;
}

namespace {

// Each record line (13 characters or more; shorter ones are no records) of
// the file's bytes: `take`(record) while it returns true; false at the
// first damaged one (refused in `check`). The four numbers are whole
// numbers of 0..255; those after the line's last ',' are absent and read
// as 0.
template <typename Take>
bool ReadIdLines(std::string_view bytes, foundation::SavedFileCheck& check, Take take) {
  site::CutLineReader reader(bytes, kIdPiece, ';');
  std::string_view cut;
  while (reader.Next(&cut)) {
    const std::string line = site::StripUnquoted(cut);
    if (line.size() < 13) continue;
    SRuf47Id record;
    for (int i = 0; i < 4; ++i) {
      bool found = true;
      // Number 0 starts the line and number i follows the i-th comma. "1,2,3,4,AB,CD", just 13
      // characters long, gives the numbers 1 to 4, then "AB" after the fourth comma and "CD" after
      // the fifth.
      std::string_view field = i == 0 ? std::string_view(line) : site::AfterComma(line, i, &found);
      if (!found) break;
      // Without a further comma find gives npos, and substr then keeps the field to the line's
      // end.
      field = field.substr(0, field.find(','));
      const std::optional<int64_t> value = check.LineInteger(reader.line(), field, 0, 255);
      if (!value) return false;
      record.numbers[i] = static_cast<uint8_t>(*value);
    }
    std::string_view first = site::AfterComma(line, 4);
    first = first.substr(0, first.find(','));
    if (!first.empty()) {
      // Text past the field's size is cut. A shorter one is ended by the zeros the record starts
      // with.
      std::memcpy(record.text1, first.data(), std::min(first.size(), SRuf47Id::kText1Size));
    }
    std::string_view second = site::AfterComma(line, 5);
    second = second.substr(0, second.find(','));
    if (!second.empty()) {
      std::memcpy(record.text2, second.data(), std::min(second.size(), SRuf47Id::kText2Size));
    }
    // Stopping here is no error: the function still returns true, as the lines read so far were
    // good.
    if (!take(record)) break;
  }
  return true;
}

}  // namespace

bool TRUF47IDList::LoadFromBytes(std::string_view bytes, foundation::SavedFileCheck& check) {
  // This `take` always returns true, so every line is checked, including those a full list will
  // not hold.
  if (!ReadIdLines(bytes, check, [](const SRuf47Id&) { return true; })) return false;
  count_ = 0;
  ReadIdLines(bytes, check, [this](const SRuf47Id& record) { return Add(record); });  // a full list drops the rest
  // Add has set the mark for each record; a freshly loaded list counts as unchanged.
  modified_ = 0;
  return true;
}

bool TRUF47IDList::LoadFromBytes(std::string_view bytes) {
  foundation::SavedFileCheck check(std::string(), bytes);
  return LoadFromBytes(bytes, check);
}
