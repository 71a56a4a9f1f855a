/*
 * Holds the fire (01) and guard (02) sensor tables of the УВЛ panels and the message list their
 * rows refer to. Each sensor row is a packed byte record; the Decode and Encode pairs turn it into
 * plain numbers and back, and the Make functions build one from a sensor's properties. An import
 * first puts the sensor's name in the message list, then stores the returned index as the row's
 * message number, so the tables and the list belong together. Tables are saved as raw records and
 * messages as OEM text lines, and the Format and Parse functions give all three an editable text
 * form.
 */
#include "site/panel_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "foundation/typed_number.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "site/legend_list.h"
#include "site/site_text_fields.h"
#include "site/site_text_lines.h"

namespace {
constexpr size_t kMessLineLimit = 99;
// Characters in one half of a message. Names and file lines are cut by it, counted in single-byte
// 1251 characters and not in UTF-8.
constexpr size_t kMessChars = 16;

// Channel 3 gives 0x08. A channel from 8 up has no bit in a one-byte mask and gives 0, so it
// leaves the mask as it was when OR-ed in.
uint8_t Bit(uint8_t channel) { return channel < 8 ? static_cast<uint8_t>(1u << channel) : 0; }
// Exactly one type bit must be set: a sensor has a single type, and only MergeUvlFireSensor builds
// combinations by OR-ing several sensors into one row.
bool ValidFireType(uint8_t type) { return type == 1 || type == 2 || type == 4 || type == 8; }
}  // namespace

// ---- records

SUvlFireValues site::DecodeUvlFire(const SUvlFireRecord& r) {
  const uint8_t* b = r.bytes;
  SUvlFireValues v;
  v.type = b[0] & 0x1F;
  v.address = b[1];
  v.heat_mask = b[2];
  // The upper five bits hold the maximum in steps of 4: 0x7C gives 0x78 >> 1 = 60 here, and 0x7C &
  // 7 = 4 for dt.
  v.t_max = (b[6] & 0xF8) >> 1;
  v.dt = b[6] & 7;
  v.fragment = b[3] & 0x1F;
  // The picket has ten bits. Bits 8 and 9 travel in bits 5 and 6 of the fragment byte: 700 is
  // stored as 0x40 there and 188 in the next byte, and reads back as 512 + 188.
  v.picket = ((b[3] & 0x60) << 3) + b[4];
  v.g = (b[3] & 0x80) ? 1 : 0;
  // The message number has nine bits, the ninth in bit 7 of byte 0: 300 is stored as 0x80 in byte
  // 0 and 44 here. Numbers from 512 up do not fit.
  v.message = b[5] + ((b[0] & 0x80) ? 256 : 0);
  return v;
}

// The inverse of DecodeUvlFire. Each value is masked to its field, so an excess is cut without
// notice and a caller that needs exact values must check the ranges first, as ScanNumbers does
// with kFireRanges.
SUvlFireRecord site::EncodeUvlFire(const SUvlFireValues& v) {
  SUvlFireRecord r;
  uint8_t* b = r.bytes;
  b[0] = static_cast<uint8_t>((v.type & 0x1F) | (v.message >= 256 ? 0x80 : 0));
  b[1] = static_cast<uint8_t>(v.address);
  b[2] = static_cast<uint8_t>(v.heat_mask);
  b[3] = static_cast<uint8_t>((v.fragment & 0x1F) | ((v.picket >> 3) & 0x60) | (v.g ? 0x80 : 0));
  b[4] = static_cast<uint8_t>(v.picket & 0xFF);
  b[5] = static_cast<uint8_t>(v.message & 0xFF);
  // The two lowest bits of the maximum are dropped, so 62 is stored as 60; dt takes the low three
  // bits of the same byte.
  b[6] = static_cast<uint8_t>(((v.t_max & 0x7C) << 1) | (v.dt & 7));
  return r;
}

// Like the fire layout, but with separate direction and contacts bytes, so the fragment byte moves
// to 4, the picket's low byte to 5 and the message's to 6. The type has three bits here, not five.
SUvlGuardValues site::DecodeUvlGuard(const SUvlGuardRecord& r) {
  const uint8_t* b = r.bytes;
  SUvlGuardValues v;
  v.type = b[0] & 7;
  v.address = b[1];
  v.direction = b[2];
  v.contacts = b[3];
  v.fragment = b[4] & 0x1F;
  v.picket = ((b[4] & 0x60) << 3) + b[5];
  // Kept as the masked bit, so g is 0 or 128 here while the fire decoder gives 0 or 1.
  // EncodeUvlGuard takes any non-zero value as set, so both forms survive a round trip.
  v.g = b[4] & 0x80;
  v.message = b[6] + ((b[0] & 0x80) ? 256 : 0);
  return v;
}

SUvlGuardRecord site::EncodeUvlGuard(const SUvlGuardValues& v) {
  SUvlGuardRecord r;
  uint8_t* b = r.bytes;
  b[0] = static_cast<uint8_t>((v.type & 7) | (v.message >= 256 ? 0x80 : 0));
  b[1] = static_cast<uint8_t>(v.address);
  b[2] = static_cast<uint8_t>(v.direction);
  b[3] = static_cast<uint8_t>(v.contacts);
  b[4] = static_cast<uint8_t>((v.fragment & 0x1F) | ((v.picket >> 3) & 0x60) | (v.g ? 0x80 : 0));
  b[5] = static_cast<uint8_t>(v.picket & 0xFF);
  b[6] = static_cast<uint8_t>(v.message & 0xFF);
  return r;
}

namespace {
// Byte 0 with bit 8 of the message, then fragment, picket and G packed as
// the two layouts share them.
uint8_t FragmentByte(uint8_t fragment, uint16_t picket, bool g) {
  return static_cast<uint8_t>((fragment & 0x1F) | ((picket >> 3) & 0x60) | (g ? 0x80 : 0));
}
}  // namespace

SUvlFireRecord MakeUvlFireRecord(uint8_t type, uint8_t address, uint8_t channel, uint8_t fragment, uint16_t picket,
                                 bool g, uint16_t message) {
  SUvlFireRecord r;
  r.bytes[0] = static_cast<uint8_t>(type | ((message & 0x100) ? 0x80 : 0));
  r.bytes[1] = address;
  // Only type 8 uses the channel, as one bit of the mask; for the other types the channel is not
  // stored in the row at all.
  r.bytes[2] = (type & 8) ? Bit(channel) : 0;
  r.bytes[3] = FragmentByte(fragment, picket, g);
  r.bytes[4] = static_cast<uint8_t>(picket & 0xFF);
  r.bytes[5] = static_cast<uint8_t>(message & 0xFF);
  r.bytes[6] = 0x7C;  // T maximum 60, dT/dt maximum 4
  return r;
}

SUvlGuardRecord MakeUvlGuardRecord(uint8_t type, uint8_t address, uint8_t channel, uint8_t fragment,
                                   uint16_t picket, bool g, uint16_t message) {
  SUvlGuardRecord r;
  r.bytes[0] = static_cast<uint8_t>(type | ((message & 0x100) ? 0x80 : 0));
  r.bytes[1] = address;
  // The channel argument has two meanings: type 1 stores it as a plain number in the direction
  // byte, type 2 as one bit of the contacts byte. The byte of the other type stays 0.
  r.bytes[2] = (type & 1) ? channel : 0;
  r.bytes[3] = (type & 2) ? Bit(channel) : 0;
  r.bytes[4] = FragmentByte(fragment, picket, g);
  r.bytes[5] = static_cast<uint8_t>(picket & 0xFF);
  r.bytes[6] = static_cast<uint8_t>(message & 0xFF);
  return r;
}

// ---- rows

template <class Record>
bool TUvlRows<Record>::Add(const Record& record) {
  if (count_ >= capacity_) return false;
  records_[static_cast<size_t>(count_++)] = record;
  modified_ = 1;
  return true;
}

template <class Record>
void TUvlRows<Record>::Clear() {
  // The used rows must be blanked and not just uncounted, because Image writes the rows past
  // count_ as well and would bring old ones back into the file.
  std::fill(records_.begin(), records_.begin() + count_, Record());
  count_ = 0;
}

template <class Record>
bool TUvlRows<Record>::InsertEmpty(int32_t index) {
  if (count_ >= capacity_ || index < 0 || index >= count_) return false;
  // The ranges overlap and the rows move towards the end, so they must be copied from the back; a
  // forward copy would overwrite rows before they are moved.
  std::copy_backward(records_.begin() + index, records_.begin() + count_ - 1, records_.begin() + count_);
  records_[static_cast<size_t>(index)] = Record();
  modified_ = 1;
  return true;
}

template <class Record>
void TUvlRows<Record>::Delete(int32_t index) {
  if (index < 0 || index >= count_) return;
  // The rows below move up by one and the freed last row is blanked. count_ stays the same, so the
  // table keeps its length with an empty row at the end.
  std::copy(records_.begin() + index + 1, records_.begin() + count_, records_.begin() + index);
  records_[static_cast<size_t>(count_ - 1)] = Record();
  modified_ = 1;
}

// The member templates are defined in this source file, so each record type used elsewhere needs
// its instantiation here; without it the program does not link.
template class TUvlRows<SUvlFireRecord>;
template class TUvlRows<SUvlGuardRecord>;
template class TUvlRows<SUvlMessRecord>;

// ---- record tables

template <class Record>
std::string TUvlTable<Record>::Image() const {
  // The image has the full capacity whatever count_ is. LoadFromBytes relies on that, since it
  // reports success only when it finds a record for every row.
  std::string out(static_cast<size_t>(this->capacity_) * sizeof(Record), '\0');
  if (!out.empty()) std::memcpy(out.data(), this->records_.data(), out.size());
  return out;
}

template <class Record>
bool TUvlTable<Record>::SaveToFile(const std::string& path) {
  if (!sys::WriteFileAtomically(path, Image())) return false;
  // The mark is dropped only after the write succeeded, so a failed save still shows the table as
  // changed.
  this->modified_ = 0;
  return true;
}

template <class Record>
bool TUvlTable<Record>::LoadFromFile(const std::string& path) {
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes, &code)) {
    // A file refused unread (past its bound, a folder, a device) leaves
    // the table loaded; a missing or unreadable one empties it.
    if (!sys::IsWholeFileRefusal(code)) this->Clear();
    return false;
  }
  return LoadFromBytes(bytes);
}

template <class Record>
bool TUvlTable<Record>::LoadFromBytes(std::string_view bytes) {
  this->Clear();
  size_t at = 0;
  while (this->count_ < this->capacity_) {
    // The subtraction cannot wrap: `at` moves forward only after a whole record was found, so it
    // never passes the size. Surplus bytes after the last row are ignored.
    if (bytes.size() - at < sizeof(Record)) return false;  // short: the rows read stay
    Record record;
    std::memcpy(record.bytes, bytes.data() + at, sizeof(Record));
    at += sizeof(Record);
    this->records_[static_cast<size_t>(this->count_++)] = record;
  }
  // After a whole load count_ equals capacity_, with blank rows counted too, so Add finds no room
  // until the table is cleared.
  this->modified_ = 0;
  return true;
}

template class TUvlTable<SUvlFireRecord>;
template class TUvlTable<SUvlGuardRecord>;

bool TUVL01List::AddSensor(uint8_t type, uint8_t address, uint8_t channel, uint8_t fragment, uint16_t picket, bool g,
                           uint16_t message) {
  return Add(MakeUvlFireRecord(type, address, channel, fragment, picket, g, message));
}

bool TUVL02List::AddMicrowave(uint8_t address, uint8_t direction, uint8_t fragment, uint16_t picket, bool g,
                              uint16_t message) {
  return Add(MakeUvlGuardRecord(1, address, direction, fragment, picket, g, message));
}

bool TUVL02List::AddContact(uint8_t address, uint8_t contact, uint8_t fragment, uint16_t picket, bool g,
                            uint16_t message) {
  return Add(MakeUvlGuardRecord(2, address, contact, fragment, picket, g, message));
}

// ---- messages

void SUvlMessRecord::Set(std::string_view a, std::string_view b) {
  // Both halves are zeroed first, so a shorter text leaves no tail of the previous one; the
  // readers find a text's end by its first zero byte.
  std::memset(line1, 0, sizeof line1);
  std::memset(line2, 0, sizeof line2);
  // An empty view may have no data at all.
  if (!a.empty()) std::memcpy(line1, a.data(), std::min(a.size(), kMessChars));
  if (!b.empty()) std::memcpy(line2, b.data(), std::min(b.size(), kMessChars));
}

namespace {
// Lower case of a 1251 byte: ASCII, А..Я and Ё.
uint8_t Lower1251(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDF) return static_cast<uint8_t>(c + 32);
  // Ё lies outside the А..Я run, so the shift by 32 does not apply to it.
  if (c == 0xA8) return 0xB8;
  return c;
}

bool SameText(const char* a, const char* b, size_t size) {
  const size_t na = strnlen(a, size);
  // Only the text before the first zero byte counts; whatever follows it does not make two
  // messages different.
  if (na != strnlen(b, size)) return false;
  for (size_t i = 0; i < na; ++i) {
    if (Lower1251(static_cast<uint8_t>(a[i])) != Lower1251(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}

std::string_view Line(const char* line) { return std::string_view(line, strnlen(line, SUvlMessRecord::kLine)); }
}  // namespace

bool SameUvlMessage(const SUvlMessRecord& a, const SUvlMessRecord& b) {
  return SameText(a.line1, b.line1, SUvlMessRecord::kLine) && SameText(a.line2, b.line2, SUvlMessRecord::kLine);
}

// Returns the row's index, which serves as the message number in the sensor tables. The search
// comes before the capacity test, so a message already present is found even in a full list; -1
// means it is new and there is no room.
int TUVLMessList::AddUnique(const SUvlMessRecord& record) {
  for (int32_t i = 0; i < count_; ++i) {
    if (SameUvlMessage(records_[static_cast<size_t>(i)], record)) return i;
  }
  if (count_ >= capacity_) return -1;
  records_[static_cast<size_t>(count_)] = record;
  modified_ = 1;
  return count_++;
}

bool TUVLMessList::AddName(const std::string& utf8_name, uint16_t* number) {
  // Converted before the cut, so that 16 bytes are 16 characters. A 40-character name gives
  // characters 1 to 16 and 17 to 32 and loses the rest, so names that differ only after the 32nd
  // character share one message.
  const std::string name = cp::Utf8ToCp1251(utf8_name);
  const std::string_view view(name);
  SUvlMessRecord record;
  // The size test is needed because substr throws when the start lies past the end of a short
  // name.
  record.Set(view.substr(0, kMessChars), view.size() > kMessChars ? view.substr(kMessChars) : std::string_view());
  const int index = AddUnique(record);
  if (index < 0) return false;
  if (number) *number = static_cast<uint16_t>(index);
  return true;
}

bool TUVLMessList::GetText(int32_t index, int part, size_t max_length, std::string* text) const {
  if (!text) return false;
  if (index < 0 || index >= count_) {
    *text = "?";
    return false;
  }
  const SUvlMessRecord& r = records_[static_cast<size_t>(index)];
  std::string cp1251;
  switch (part) {
    case 0: cp1251 = std::string(Line(r.line1)) + "|" + std::string(Line(r.line2)); break;
    case 1: cp1251 = std::string(Line(r.line1)); break;
    case 2: cp1251 = std::string(Line(r.line2)); break;
    // An unknown part is no error: the result is true and `text` keeps what it held.
    default: return true;
  }
  // max_length counts a terminating zero, so 17 leaves 16 characters. The cut is made in 1251,
  // before the conversion, and so cannot split a UTF-8 character.
  if (max_length == 0) cp1251.clear();
  else if (cp1251.size() > max_length - 1) cp1251.resize(max_length - 1);
  *text = cp::Cp1251ToUtf8(cp1251);
  return true;
}

std::string TUVLMessList::Image() const {
  std::string out;
  out.reserve(static_cast<size_t>(capacity_) * 8);
  // Goes through the whole storage, not just the first count_ rows, so unused rows are written as
  // a bare "|" and the line position remains the message number.
  for (const SUvlMessRecord& r : records_) {
    out += site::LegendTextToOem(std::string(Line(r.line1)) + "|" + std::string(Line(r.line2)));
    out += "\r\n";
  }
  return out;
}

bool TUVLMessList::SaveToFile(const std::string& path) {
  if (!sys::WriteFileAtomically(path, Image())) return false;
  modified_ = 0;
  return true;
}

bool TUVLMessList::LoadFromFile(const std::string& path) {
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes, &code)) {
    // A file refused unread (past its bound, a folder, a device) leaves
    // the table loaded; a missing or unreadable one empties it.
    if (!sys::IsWholeFileRefusal(code)) Clear();
    return false;
  }
  return LoadFromBytes(bytes);
}

bool TUVLMessList::LoadFromBytes(std::string_view bytes) {
  Clear();
  TSiteLineReader reader(bytes, kMessLineLimit);
  std::string_view piece;
  // Each piece read becomes a row, an empty one too; skipping it would shift the numbers of all
  // later messages against the sensor rows.
  while (count_ < capacity_ && reader.Next(&piece)) {
    const std::string line = site::LegendTextFromOem(piece);
    size_t i = 0;
    auto stops = [&](bool at_bar) {
      const char c = line[i];
      // A bar ends the first half only. In the second half it is ordinary text, so "AB|CD|E" gives
      // "AB" and "CD|E".
      return c == '\0' || c == '\r' || c == '\n' || (at_bar && c == '|');
    };
    size_t start = i;
    while (i < line.size() && i - start < kMessChars && !stops(true)) ++i;
    const std::string_view first = std::string_view(line).substr(start, i - start);
    // The bar is optional: with 20 characters and no bar, the first 16 fill the first half and the
    // other 4 go to the second.
    if (i < line.size() && line[i] == '|') ++i;
    start = i;
    while (i < line.size() && i - start < kMessChars && !stops(false)) ++i;
    SUvlMessRecord record;
    record.Set(first, std::string_view(line).substr(start, i - start));
    records_[static_cast<size_t>(count_++)] = record;
  }
  modified_ = 0;
  return true;
}

// ---- import

namespace {

std::string Tail(uint8_t address, const std::string& name) {
  return std::to_string(address) + " (" + name + ")";
}

// Fragment and picket ranges; false with the out text.
bool CheckRanges(const char* table, unsigned fragment, unsigned picket, uint8_t address, uint8_t channel,
                 const std::string& name, std::string* text) {
  char line[400];
  // Checked after the same narrowing that the importers apply before storing, so the number tested
  // and named in the text is the one that would go into the row. The picket is handled likewise
  // with 16 bits.
  const unsigned f = fragment & 0xFF;
  if (f < 1 || f > 32) {
    std::snprintf(line, sizeof line, "Неверный номер фрагмента %u для устройства №%u канал %u (%s) для %s УВЛ !", f,
                  address, channel, name.c_str(), table);
    *text = line;
    return false;
  }
  const unsigned p = picket & 0xFFFF;
  if (p > 999) {
    std::snprintf(line, sizeof line, "Неверный номер пикета %u для устройства №%u канал %u (%s) для %s УВЛ !", p,
                  address, channel, name.c_str(), table);
    *text = line;
    return false;
  }
  return true;
}

bool AddMessage(TUVLMessList* messages, uint8_t address, const std::string& name, uint16_t* number,
                std::string* text) {
  // A missing list is refused with the same text as a full one.
  if (messages && messages->AddName(name, number)) return true;
  *text = "Слишком много сообщений УВЛ, устройство №" + Tail(address, name);
  return false;
}

}  // namespace

bool ImportUvlFireSensor(TUVL01List* table, TUVLMessList* messages, uint8_t type, uint8_t address, uint8_t channel,
                         unsigned fragment, unsigned picket, bool g, const std::string& name, std::string* text) {
  std::string scratch;
  // With a stand-by string the code below can write its text without testing for null each time.
  if (!text) text = &scratch;
  text->clear();
  if (!CheckRanges("01", fragment, picket, address, channel, name, text)) return false;
  // The message goes in first because the row needs its index. If the type or the row is refused
  // afterwards, the message stays in the list, and a repeated import finds it again through
  // AddUnique.
  uint16_t message = 0;
  if (!AddMessage(messages, address, name, &message, text)) return false;
  if (!ValidFireType(type)) {
    *text = "Неверный тип устройства для 01 УВЛ для устройства №" + Tail(address, name);
    return false;
  }
  if (!table || !table->AddSensor(type, address, channel, static_cast<uint8_t>(fragment), static_cast<uint16_t>(picket),
                                  g, message)) {
    *text = "Слишком много строк 01 УВЛ для устройства №" + Tail(address, name);
    return false;
  }
  return true;
}

bool MergeUvlFireSensor(TUVL01List* table, TUVLMessList*, uint8_t type, uint8_t address, uint8_t channel, unsigned,
                        unsigned, bool, const std::string&, std::string* text) {
  std::string scratch;
  if (!text) text = &scratch;
  text->clear();
  if (!ValidFireType(type)) {
    *text = "Неверный тип устройства для 01 УВЛ для устройства №" + std::to_string(address);
    return false;
  }
  // Searched from the end, so the row added last for the address takes the sensor. Without a table
  // the loop does not run and the device is reported as not found.
  for (int32_t i = table ? table->count() - 1 : -1; i >= 0; --i) {
    SUvlFireRecord& row = table->at(i);
    if (row.bytes[1] != address) continue;
    // Type bits add up: a row of type 1 joined by type 8 on channel 3 gets type 9 and mask bit
    // 0x08. The row keeps its own fragment, picket and message; those arguments are not used.
    row.bytes[0] |= type;
    if (type == 8) row.bytes[2] |= Bit(channel);
    return true;
  }
  *text = "Устройство с адресом " + std::to_string(address) + " не найдено в панели 01 УВЛ !";
  return false;
}

bool ImportUvlGuardSensor(TUVL02List* table, TUVLMessList* messages, uint8_t type, uint8_t address,
                          uint8_t channel, unsigned fragment, unsigned picket, bool g, const std::string& name,
                          std::string* text) {
  std::string scratch;
  if (!text) text = &scratch;
  text->clear();
  if (!CheckRanges("02", fragment, picket, address, channel, name, text)) return false;
  uint16_t message = 0;
  if (!AddMessage(messages, address, name, &message, text)) return false;
  if (type != 1 && type != 2) {
    *text = "Неверный тип устройства для 02 УВЛ для устройства №" + Tail(address, name);
    return false;
  }
  const uint8_t f = static_cast<uint8_t>(fragment);
  const uint16_t p = static_cast<uint16_t>(picket);
  // The same channel argument is the direction for type 1 and the contact for type 2. A missing
  // table counts as one without room.
  const bool added = table && (type == 1 ? table->AddMicrowave(address, channel, f, p, g, message)
                                         : table->AddContact(address, channel, f, p, g, message));
  if (!added) {
    *text = "Слишком много строк 02 УВЛ для устройства №" + Tail(address, name);
    return false;
  }
  return true;
}

// ---- text forms

namespace {

// Exactly `n` whole numbers separated by blanks, each within its range;
// false for a damaged line (a number's leading digits, a number out of its
// field, too few or too many numbers).
bool ScanNumbers(std::string_view line, int* values, const std::pair<int, int>* ranges, int n) {
  int read = 0;
  size_t at = 0;
  while (true) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r' || line[at] == '\n')) ++at;
    if (at == line.size()) break;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '\n')
      ++end;
    // Must come before ranges[read]: with n numbers already taken there is no range left to look
    // up, and the surplus number makes the line damaged.
    if (read == n) return false;
    const auto& [min, max] = ranges[read];
    const std::optional<int64_t> value = foundation::ReadFieldInteger(line.substr(at, end - at), min, max);
    if (!value) return false;
    values[read++] = static_cast<int>(*value);
    at = end;
  }
  // An empty or blank line reads no numbers and so fails too. On false `values` may be partly
  // filled, and callers must not use it.
  return read == n;
}

// The fields' ranges as the records hold them.
constexpr std::pair<int, int> kFireRanges[9] = {{0, 31}, {0, 255}, {0, 255}, {0, 124}, {0, 7},
                                                {0, 31}, {0, 1023}, {0, 1}, {0, 511}};
// The order is that of the text columns and of the indexes in GuardFromNumbers. The seventh range
// reaches 128 because DecodeUvlGuard gives G as 0 or 128 and the formatted text carries that
// number.
constexpr std::pair<int, int> kGuardRanges[8] = {{0, 7}, {0, 255}, {0, 255}, {0, 255}, {0, 31}, {0, 1023}, {0, 128}, {0, 511}};

template <int N>
bool CheckNumbers(std::string_view line, const std::pair<int, int> (&ranges)[N]) {
  int values[N] = {};
  return ScanNumbers(line, values, ranges, N);
}

// Replaces the whole table with the text, one row per line up to the capacity; further lines are
// ignored. A damaged line still takes up its row, so the rows after it keep their places.
template <class Table, class Record, class Values, int N>
void ParseRows(std::string_view text, Table* table, Values (*to_values)(const int*), Record (*encode)(const Values&),
               const std::pair<int, int> (&ranges)[N]) {
  if (!table) return;
  table->Clear();
  for (const std::string& line : site::SplitLines(text)) {
    if (table->count() >= table->capacity()) break;
    int values[N] = {};
    // A damaged line is an unused row: none of its numbers is taken.
    const bool whole = ScanNumbers(line, values, ranges, N);
    Values v = whole ? to_values(values) : Values{};
    table->Add(encode(v));
  }
}

SUvlFireValues FireFromNumbers(const int* n) {
  SUvlFireValues v;
  v.type = n[0], v.address = n[1], v.heat_mask = n[2], v.t_max = n[3], v.dt = n[4];
  v.fragment = n[5], v.picket = n[6], v.g = n[7], v.message = n[8];
  return v;
}

SUvlGuardValues GuardFromNumbers(const int* n) {
  SUvlGuardValues v;
  v.type = n[0], v.address = n[1], v.direction = n[2], v.contacts = n[3];
  v.fragment = n[4], v.picket = n[5], v.g = n[6], v.message = n[7];
  return v;
}

}  // namespace

// Writes a line for every row up to the capacity, with blank records past count_. Decoded values
// always lie within kFireRanges and are separated by blanks, so ParseUvlFireText accepts each line
// as whole.
std::string site::FormatUvlFireText(const TUVL01List& table) {
  std::string out;
  char line[160];
  for (int32_t i = 0; i < table.capacity(); ++i) {
    const SUvlFireValues v = site::DecodeUvlFire(i < table.count() ? table.at(i) : SUvlFireRecord());
    std::snprintf(line, sizeof line, "% 3d % 6d % 14d % 5d % 5d % 8d % 5d %1d % 9d\r\n", v.type, v.address,
                  v.heat_mask, v.t_max, v.dt, v.fragment, v.picket, v.g, v.message);
    out += line;
  }
  return out;
}

void site::ParseUvlFireText(std::string_view text, TUVL01List* table) {
  ParseRows<TUVL01List, SUvlFireRecord, SUvlFireValues, 9>(text, table, FireFromNumbers, site::EncodeUvlFire,
                                                           kFireRanges);
}

std::string site::FormatUvlGuardText(const TUVL02List& table) {
  std::string out;
  char line[160];
  for (int32_t i = 0; i < table.capacity(); ++i) {
    const SUvlGuardValues v = site::DecodeUvlGuard(i < table.count() ? table.at(i) : SUvlGuardRecord());
    std::snprintf(line, sizeof line, "% 3d % 6d % 11d % 8d % 8d % 5d %1d % 9d\r\n", v.type, v.address, v.direction,
                  v.contacts, v.fragment, v.picket, v.g, v.message);
    out += line;
  }
  return out;
}

void site::ParseUvlGuardText(std::string_view text, TUVL02List* table) {
  ParseRows<TUVL02List, SUvlGuardRecord, SUvlGuardValues, 8>(text, table, GuardFromNumbers, site::EncodeUvlGuard,
                                                            kGuardRanges);
}

bool site::IsWholeUvlFireLine(std::string_view line) { return CheckNumbers(line, kFireRanges); }
bool site::IsWholeUvlGuardLine(std::string_view line) { return CheckNumbers(line, kGuardRanges); }

std::string site::FormatUvlMessText(const TUVLMessList& list) {
  std::string out;
  // The line position is the message number, so unused rows are written as well, as a bare "|".
  for (int32_t i = 0; i < list.capacity(); ++i) {
    const SUvlMessRecord r = i < list.count() ? list.at(i) : SUvlMessRecord();
    out += std::string(Line(r.line1)) + "|" + std::string(Line(r.line2)) + "\r\n";
  }
  return out;
}

void site::ParseUvlMessText(std::string_view text, TUVLMessList* list) {
  if (!list) return;
  list->Clear();
  for (std::string line : site::SplitLines(text)) {
    if (list->count() >= list->capacity()) break;
    // A message holds no line end and no 0: a stray CR or 0 ends the line.
    const size_t end = line.find_first_of(std::string_view("\r\0", 2));
    if (end != std::string::npos) line.resize(end);
    SUvlMessRecord record;
    std::string_view line1, line2;
    // The two views point into `line`, and Set copies them before it goes away. A line without a
    // bar leaves the record blank, but it is still added, by Add and not AddUnique, so that equal
    // messages keep their separate numbers.
    if (site::SplitUvlMessTextLine(line, &line1, &line2)) record.Set(line1, line2);
    list->Add(record);
  }
}

// The results are views into the caller's text and last no longer than it does. Without a bar both
// are empty and the result is false.
bool site::SplitUvlMessTextLine(std::string_view line, std::string_view* line1, std::string_view* line2) {
  *line1 = *line2 = std::string_view();
  const size_t end = line.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string_view::npos) line = line.substr(0, end);
  // The leftmost match of "([^|]{0,16})\|([^|]{0,15})": at most 16
  // characters before the first "|", at most 15 after it.
  const size_t bar = line.find('|');
  if (bar == std::string_view::npos) return false;
  // A long first part keeps its end, not its beginning: with the bar at position 20 the first half
  // is characters 4 to 19.
  const size_t start = bar > kMessChars ? bar - kMessChars : 0;
  const size_t after = line.find('|', bar + 1);
  // The second half ends at the next bar, at 15 characters or at the end of the line, whichever
  // comes first, so "AB|CD|E" gives "AB" and "CD".
  const size_t second =
      std::min(after == std::string_view::npos ? line.size() - bar - 1 : after - bar - 1, kMessChars - 1);
  *line1 = line.substr(start, bar - start);
  *line2 = line.substr(bar + 1, second);
  return true;
}
