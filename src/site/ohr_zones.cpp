/*
 * Keeps the guard zones and their member channels in two fixed-capacity lists and moves both to
 * and from "object.ohr". Members refer to their zone by number only, so the lists are changed
 * separately and a caller that deletes a zone also has to remove its members. Loading runs the
 * same line reader twice, first to check the bytes and then to fill the lists, so a refused file
 * changes nothing. Saving groups the members under their zone lines, and both directions reset the
 * modified flags once they succeed.
 */
#include "site/ohr_zones.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "foundation/checksums.h"
#include "foundation/message_log.h"
#include "foundation/saved_file_check.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "site/legend_list.h"
#include "site/site_text_fields.h"

namespace {
// Lines of "object.ohr" are read in pieces of this many characters.
constexpr size_t kOhrPiece = 99;
constexpr const char* kNoName = "без имени";
// The lines are blank or open with ';', the comment character ReadOhrLines hands to its line
// reader. They are UTF-8 here and become 1251 in FormatObjectOhr.
constexpr const char* kHeader[] = {
    "; Это файл описания зон ФНВ для ORMIX",
    ";#ZONE_NUMBER, ZONE_STATE, \"ZONE_NAME\", A1, A2, A3, A4 ; описание охраной зоны",
    ";  LADDR, CHANNEL ; датчики, относящиеся к вышеописанной охранной зоне",
    "",
};
}  // namespace

TOhrZoneList* CurrentOhrZoneList = nullptr;
TOhrZoneItemList* CurrentOhrZoneItemList = nullptr;

namespace {
// The zones are made before the members and go after them.
struct OhrZoneStatic {
  // Zone numbers are one byte, so 256 places hold one zone for each possible number.
  TOhrZoneList zones{256};
  TOhrZoneItemList members{1024};
  OhrZoneStatic() {
    CurrentOhrZoneList = &zones;
    CurrentOhrZoneItemList = &members;
  }
  // The destructor body runs before the members are destroyed, so the global pointers are null by
  // the time the lists go.
  ~OhrZoneStatic() {
    CurrentOhrZoneItemList = nullptr;
    CurrentOhrZoneList = nullptr;
  }
} ohr_zone_static;
}  // namespace

void SOhrZone::SetName(const std::string& utf8) {
  const std::string cp = cp::Utf8ToCp1251(utf8);
  // Zeroing the whole field first gives the terminator, since at most kNameSize - 1 bytes are
  // copied over it.
  std::memset(name, 0, sizeof name);
  std::memcpy(name, cp.data(), cp.size() < kNameSize - 1 ? cp.size() : kNameSize - 1);
}

// The length is bounded by the field, so a name without a zero byte is still read only to its end.
std::string SOhrZone::Name() const { return cp::Cp1251ToUtf8(std::string_view(name, strnlen(name, kNameSize))); }

// ---- zones

TOhrZoneList::TOhrZoneList(int capacity)
    : capacity_(capacity > 0 ? capacity : 0), records_(new SOhrZone[static_cast<size_t>(capacity_)]()) {}
TOhrZoneList::~TOhrZoneList() { delete[] records_; }

int TOhrZoneList::IndexOf(uint8_t number) const {
  for (int i = 0; i < count_; ++i) {
    if (records_[i].number == number) return i;
  }
  return -1;
}

// The zone number is the key. An equal number is overwritten in place or, without `replace`,
// refused; a new number is refused when the list is full, as the array does not grow.
bool TOhrZoneList::Add(const SOhrZone& zone, bool replace) {
  const int i = IndexOf(zone.number);
  if (i >= 0) {
    if (!replace) return false;
    records_[i] = zone;
  } else {
    if (count_ >= capacity_) return false;
    records_[count_++] = zone;
  }
  modified_ = 1;
  return true;
}

// A null `out` turns the call into a test for the zone's presence.
bool TOhrZoneList::Get(uint8_t number, SOhrZone* out) const {
  const int i = IndexOf(number);
  if (i < 0) return false;
  if (out) *out = records_[i];
  return true;
}

// The whole record is overwritten, number included, so the zone at this place can be renumbered;
// its members are not touched.
bool TOhrZoneList::Update(uint8_t number, const SOhrZone& zone) {
  const int i = IndexOf(number);
  if (i < 0) return false;
  records_[i] = zone;
  modified_ = 1;
  return true;
}

std::string TOhrZoneList::GetName(uint8_t number) const {
  const int i = IndexOf(number);
  return i < 0 ? std::string(kNoName) : records_[i].Name();
}

// Compacts in place, keeping the order: deleting 2 from 1, 2, 3 moves 3 to index 1, resets index 2
// and leaves a count of 2.
void TOhrZoneList::Delete(uint8_t number) {
  int kept = 0;
  for (int i = 0; i < count_; ++i) {
    if (records_[i].number != number) records_[kept++] = records_[i];
  }
  for (int i = kept; i < count_; ++i) records_[i] = SOhrZone();
  count_ = kept;
  modified_ = 1;
}

// An unknown zone gives 0, which cannot be told from a zone whose state is 0; use Get where that
// matters.
uint8_t TOhrZoneList::GetState(uint8_t number) const {
  const int i = IndexOf(number);
  return i < 0 ? 0 : records_[i].state;
}

void TOhrZoneList::SetState(uint8_t number, uint8_t state) {
  for (int i = 0; i < count_; ++i) {
    if (records_[i].number == number) records_[i].state = state;
  }
  modified_ = 1;
}

void TOhrZoneList::Clear() {
  for (int i = 0; i < count_; ++i) records_[i] = SOhrZone();
  count_ = 0;
  modified_ = 1;
}

// ---- members

TOhrZoneItemList::TOhrZoneItemList(int capacity)
    : capacity_(capacity > 0 ? capacity : 0), records_(new SOhrZoneItem[static_cast<size_t>(capacity_)]()) {}
TOhrZoneItemList::~TOhrZoneItemList() { delete[] records_; }

void TOhrZoneItemList::Clear() {
  for (int i = 0; i < count_; ++i) records_[i] = SOhrZoneItem();
  count_ = 0;
  modified_ = 1;
}

// Device, channel and zone together form the key, so one channel may be a member of several zones.
// Returns 1 when the item was added or replaced, 0 for a refused duplicate or a full list.
int TOhrZoneItemList::Add(const SOhrZoneItem& item, bool replace) {
  for (int i = 0; i < count_; ++i) {
    SOhrZoneItem& m = records_[i];
    if (m.device == item.device && m.channel == item.channel && m.zone == item.zone) {
      if (!replace) return 0;
      m = item;
      return 1;
    }
  }
  if (count_ >= capacity_) return 0;
  records_[count_++] = item;
  modified_ = 1;
  return 1;
}

// The first match in list order wins when a channel is in several zones. -1 lies outside the byte
// range, so it cannot be mistaken for zone 0.
int TOhrZoneItemList::GetZone(uint8_t device, uint8_t channel) const {
  for (int i = 0; i < count_; ++i) {
    if (records_[i].device == device && records_[i].channel == channel) return records_[i].zone;
  }
  return -1;
}

// A negative device or channel matches any value: (3, -1, -1) empties zone 3, and (3, 7, -1)
// removes all channels of device 7 from it.
void TOhrZoneItemList::DeleteMembers(uint8_t zone, int device, int channel) {
  int kept = 0;
  for (int i = 0; i < count_; ++i) {
    const SOhrZoneItem& m = records_[i];
    const bool match = m.zone == zone && (device < 0 || m.device == device) && (channel < 0 || m.channel == channel);
    if (!match) records_[kept++] = m;
  }
  // Nothing matched, so the modified flag keeps its value.
  if (kept == count_) return;
  for (int i = kept; i < count_; ++i) records_[i] = SOhrZoneItem();
  count_ = kept;
  modified_ = 1;
}

// Wraps at 16 bits and stops at the first record whose device is kZoneEndDevice, leaving out that
// record and those after it. Members 1,2,3 and 4,0,3 give 6 + 7 = 13.
uint16_t TOhrZoneItemList::Sum() const {
  uint16_t sum = 0;
  for (int i = 0; i < count_ && records_[i].device != kZoneEndDevice; ++i) {
    sum = static_cast<uint16_t>(sum + records_[i].device + records_[i].channel + records_[i].zone);
  }
  return sum;
}

uint16_t TOhrZoneItemList::Crc() const {
  uint16_t crc = 0;
  for (int i = 0; i < count_ && records_[i].device != kZoneEndDevice; ++i) {
    // The CRC depends on byte order: device, channel, zone, in list order. Unlike Sum, it changes
    // when members are reordered.
    crc = Crc16Step(records_[i].device, crc);
    crc = Crc16Step(records_[i].channel, crc);
    crc = Crc16Step(records_[i].zone, crc);
  }
  return crc;
}

// ---- the file

namespace {

// The field after the n-th ',' of `s` (n from 0: the first field) up to the
// next ','; nullopt when the line has fewer commas (the field is absent).
std::optional<std::string_view> CommaField(std::string_view s, int n) {
  // Stays true for n = 0, where no comma is looked for, so the first field is present even in an
  // empty line. For "7," field 1 is present but empty, while field 2 is absent.
  bool found = true;
  std::string_view rest = n == 0 ? s : site::AfterComma(s, n, &found);
  if (!found) return std::nullopt;
  // Without a further comma, find gives npos and substr takes the rest of the line.
  return rest.substr(0, rest.find(','));
}

// "#number,state,name,flag,A1,A2,A3,A4" with blanks and quotes removed.
// Every number is taken whole within its field; the fields after the last
// ',' are absent and read as 0. False (refused in `check`) otherwise.
bool ParseZoneLine(std::string_view line, SOhrZone* zone, foundation::SavedFileCheck& check, int line_number) {
  if (line.size() < 4) {
    check.RefuseLine(line_number);
    return false;
  }
  const std::string_view body = line.substr(1);
  // A field's number, 0 when the field is absent.
  auto number = [&](int n, int64_t max) -> std::optional<int64_t> {
    const std::optional<std::string_view> field = CommaField(body, n);
    // Only an absent field defaults to 0; one that is present goes through the check, even when
    // empty.
    if (!field) return 0;
    return check.LineInteger(line_number, *field, 0, max);
  };
  SOhrZone read;
  const std::optional<int64_t> number_of_zone = check.LineInteger(line_number, *CommaField(body, 0), 0, 255);
  const std::optional<int64_t> state = number(1, 255);
  // Accepts a full 32-bit value, which is reduced to 0 or 1 below.
  const std::optional<int64_t> flag = number(3, 0xFFFFFFFF);
  std::optional<int64_t> address[4];
  for (int k = 0; k < 4; ++k) address[k] = number(4 + k, 0xFFFF);
  // Refusals collect in `check`, so this one test covers all the optionals dereferenced below.
  // `*zone` is assigned only after it.
  if (!check.ok()) return false;
  read.number = static_cast<uint8_t>(*number_of_zone);
  read.state = static_cast<uint8_t>(*state);
  const std::string_view name = CommaField(body, 2).value_or(std::string_view());
  // The name is copied as the file's 1251 bytes; SOhrZone::Name converts it when it is asked for.
  if (!name.empty()) std::memcpy(read.name, name.data(), std::min(name.size(), SOhrZone::kNameSize - 1));
  read.flag = *flag != 0 ? 1 : 0;
  read.A1 = static_cast<uint16_t>(*address[0]);
  read.A2 = static_cast<uint16_t>(*address[1]);
  read.A3 = static_cast<uint16_t>(*address[2]);
  read.A4 = static_cast<uint16_t>(*address[3]);
  *zone = read;
  return true;
}

// "device,channel": both whole numbers of 0..255.
bool ParseMemberLine(std::string_view line, uint8_t zone, SOhrZoneItem* item, foundation::SavedFileCheck& check,
                     int line_number) {
  // A member line needs its comma: "7,2" is device 7, channel 2, while "7" alone is refused.
  const std::optional<std::string_view> channel_text = CommaField(line, 1);
  if (line.size() < 3 || !channel_text) {
    check.RefuseLine(line_number);
    return false;
  }
  const std::optional<int64_t> device = check.LineInteger(line_number, *CommaField(line, 0), 0, 255);
  const std::optional<int64_t> channel = check.LineInteger(line_number, *channel_text, 0, 255);
  if (!device || !channel) return false;
  *item = SOhrZoneItem();
  item->device = static_cast<uint8_t>(*device);
  item->channel = static_cast<uint8_t>(*channel);
  item->zone = zone;
  return true;
}

// Each zone and member line of the file's bytes: `zone`(zone) and
// `member`(item); false at the first line refused in `check` (its number
// in `stopped`): a damaged number or a zone past the list's capacity. A
// zone number met again is no damaged number: the first zone stays, the
// repeated one and its members are passed over, and `repeated`(zone
// number, line) tells of it.
template <typename TakeZone, typename TakeMember, typename Repeated>
bool ReadOhrLines(std::string_view bytes, int zone_capacity, foundation::SavedFileCheck& check, int* stopped,
                  TakeZone take_zone, TakeMember take_member, Repeated repeated) {
  // Indexed by the one-byte zone number, so 256 entries cover every index.
  bool seen[256] = {};
  int zones = 0;
  SOhrZone current;
  bool skipping = false;  // the members of a repeated zone
  site::CutLineReader reader(bytes, kOhrPiece, ';');
  std::string_view cut;
  while (reader.Next(&cut)) {
    const std::string text = site::StripUnquoted(cut);
    if (text.empty()) continue;
    *stopped = reader.line();
    if (text[0] == '#') {
      SOhrZone zone;
      if (!ParseZoneLine(text, &zone, check, reader.line())) return false;
      // Set anew by each zone line and kept for the member lines after it. With zones 5, 6, 5 the
      // second 5 and its members are passed over until the next '#' line.
      skipping = seen[zone.number];
      if (skipping) {
        repeated(zone.number, reader.line());
        continue;
      }
      // Repeated zones have been passed over by now and do not use up capacity. Refusing here
      // means the filling pass has room for each zone it takes.
      if (zones >= zone_capacity) {
        check.RefuseLine(reader.line());
        return false;
      }
      seen[zone.number] = true;
      ++zones;
      take_zone(zone);
      current = zone;
      continue;
    }
    SOhrZoneItem item;
    // Members of a repeated zone are parsed too, so a damaged number among them still refuses the
    // file.
    if (!ParseMemberLine(text, current.number, &item, check, reader.line())) return false;
    if (!skipping) take_member(item);
  }
  *stopped = 0;
  return true;
}

}  // namespace

bool site::ReadObjectOhrBytes(std::string_view bytes, TOhrZoneList* zones, TOhrZoneItemList* members,
                              foundation::SavedFileCheck& check, int* line_number) {
  if (line_number) *line_number = 0;
  if (!zones) return false;
  // Every line first: a damaged line refuses the file and the lists stay as
  // they were (a member read from "7x" would arm another device's channel).
  int stopped = 0;
  // The checking pass takes nothing and stays silent about repeated zones, so their warning is
  // logged once, by the second pass.
  if (!ReadOhrLines(bytes, zones->capacity(), check, &stopped, [](const SOhrZone&) {}, [](const SOhrZoneItem&) {},
                    [](int, int) {})) {
    if (line_number) *line_number = stopped;
    return false;
  }
  zones->Clear();
  if (members) members->Clear();
  // The same bytes and capacity passed a moment ago, so this pass takes the same path and its
  // result is not tested.
  ReadOhrLines(
      bytes, zones->capacity(), check, &stopped, [zones](const SOhrZone& zone) { zones->Add(zone, false); },
      [members](const SOhrZoneItem& item) {
        if (members) members->Add(item, false);  // a repeated member or a full list drops it
      },
      [&check](int zone, int line) {
        // The overload without a `check` parameter makes one with an empty path, hence the
        // fallback name.
        const std::string file = check.path().empty() ? std::string("object.ohr") : check.path();
        WriteLog("WARNING\tЗона %d повторяется в строке %d файла %s: оставлена первая зона %d, повторная и её "
                 "члены не загружены",
                 zone, line, file.c_str(), zone);
      });
  // Clear and Add have set the flags, but the lists now equal the file.
  zones->SetModified(false);
  if (members) members->SetModified(false);
  return true;
}

bool site::ReadObjectOhrBytes(std::string_view bytes, TOhrZoneList* zones, TOhrZoneItemList* members, int* line_number) {
  foundation::SavedFileCheck check(std::string(), bytes);
  return ReadObjectOhrBytes(bytes, zones, members, check, line_number);
}

// True only when the file was read and accepted. `line_number` stays 0 when the failure is not
// tied to a line, and `error` stays empty for a missing file, which clears both lists.
bool ReadObjectOhr(const std::string& path, TOhrZoneList* zones, TOhrZoneItemList* members, int* line_number,
                   std::string* error) {
  if (line_number) *line_number = 0;
  if (error) error->clear();
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes, &code)) {
    // A file refused unread (past its bound, a folder, a device) leaves
    // the zones loaded.
    if (sys::IsWholeFileRefusal(code)) {
      if (error) *error = sys::WholeFileReadText(path, sys::kSiteTableLimit, code);
      return false;
    }
    // No file: the site has no zones.
    if (zones) zones->Clear();
    if (members) members->Clear();
    return false;
  }
  foundation::SavedFileCheck check(path, bytes);
  if (site::ReadObjectOhrBytes(bytes, zones, members, check, line_number)) return true;
  if (error) *error = check.error();
  return false;
}

// A member line does not carry its zone number, so the members are scanned once per zone and
// written right below it; the reader assigns them to the last '#' line.
std::string site::FormatObjectOhr(const TOhrZoneList& zones, const TOhrZoneItemList& members, const TLegendList* legends) {
  std::string out;
  for (const char* header : kHeader) {
    out += cp::Utf8ToCp1251(header);
    out += "\r\n";
  }
  char line[200];
  for (int z = 0; z < zones.count(); ++z) {
    const SOhrZone& zone = zones.at(z);
    // The precision bounds the name by its field, so no zero byte is needed. Zone 5 in state 1
    // begins "#  5,  1,".
    std::snprintf(line, sizeof line, "#%3u,%3u,\"%.*s\",%1u,%u,%u,%u,%u\r\n", zone.number, zone.state,
                  static_cast<int>(strnlen(zone.name, SOhrZone::kNameSize)), zone.name, zone.flag, zone.A1, zone.A2,
                  zone.A3, zone.A4);
    out += line;
    for (int i = 0; i < members.count(); ++i) {
      const SOhrZoneItem& m = members.at(i);
      if (m.zone != zone.number) continue;
      // The legend goes behind ';' as a help for people reading the file; loading takes only the
      // two numbers.
      std::snprintf(line, sizeof line, "%3u,%3u\t;\t[", m.device, m.channel);
      out += line;
      if (legends) {
        // RecordText is 1251 already, like the rest of the output, so it is appended without
        // conversion.
        if (const char* text = legends->RecordText(m.device, m.channel)) out += text;
      }
      out += "]\r\n";
    }
  }
  return out;
}

bool WriteObjectOhr(const std::string& path, TOhrZoneList* zones, TOhrZoneItemList* members,
                    const TLegendList* legends) {
  if (!zones || !members) return false;
  // The flags are reset only after the write succeeds, so a failed save leaves the lists marked as
  // they were.
  if (!sys::WriteFileAtomically(path, site::FormatObjectOhr(*zones, *members, legends))) return false;
  zones->SetModified(false);
  members->SetModified(false);
  return true;
}
