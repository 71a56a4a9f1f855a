#include "site/ohr_zones.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/checksums.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "site/legend_list.h"
#include "site/site_text_fields.h"

namespace {
// Lines of "object.ohr" are read in pieces of this many characters.
constexpr size_t kOhrPiece = 99;
constexpr const char* kNoName = "без имени";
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
  TOhrZoneList zones{256};
  TOhrZoneItemList members{1024};
  OhrZoneStatic() {
    CurrentOhrZoneList = &zones;
    CurrentOhrZoneItemList = &members;
  }
  ~OhrZoneStatic() {
    CurrentOhrZoneItemList = nullptr;
    CurrentOhrZoneList = nullptr;
  }
} ohr_zone_static;
}  // namespace

void SOhrZone::SetName(const std::string& utf8) {
  const std::string cp = cp::Utf8ToCp1251(utf8);
  std::memset(name, 0, sizeof name);
  std::memcpy(name, cp.data(), cp.size() < kNameSize - 1 ? cp.size() : kNameSize - 1);
}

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

bool TOhrZoneList::Get(uint8_t number, SOhrZone* out) const {
  const int i = IndexOf(number);
  if (i < 0) return false;
  if (out) *out = records_[i];
  return true;
}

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

void TOhrZoneList::Delete(uint8_t number) {
  int kept = 0;
  for (int i = 0; i < count_; ++i) {
    if (records_[i].number != number) records_[kept++] = records_[i];
  }
  for (int i = kept; i < count_; ++i) records_[i] = SOhrZone();
  count_ = kept;
  modified_ = 1;
}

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

int TOhrZoneItemList::GetZone(uint8_t device, uint8_t channel) const {
  for (int i = 0; i < count_; ++i) {
    if (records_[i].device == device && records_[i].channel == channel) return records_[i].zone;
  }
  return -1;
}

void TOhrZoneItemList::DeleteMembers(uint8_t zone, int device, int channel) {
  int kept = 0;
  for (int i = 0; i < count_; ++i) {
    const SOhrZoneItem& m = records_[i];
    const bool match = m.zone == zone && (device < 0 || m.device == device) && (channel < 0 || m.channel == channel);
    if (!match) records_[kept++] = m;
  }
  if (kept == count_) return;
  for (int i = kept; i < count_; ++i) records_[i] = SOhrZoneItem();
  count_ = kept;
  modified_ = 1;
}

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
    crc = Crc16Step(records_[i].device, crc);
    crc = Crc16Step(records_[i].channel, crc);
    crc = Crc16Step(records_[i].zone, crc);
  }
  return crc;
}

// ---- the file

namespace {

// "#number,state,name,flag,A1,A2,A3,A4" with blanks and quotes removed.
bool ParseZoneLine(std::string_view line, SOhrZone* zone) {
  if (line.size() < 4) return false;
  const std::string_view body = line.substr(1);
  uint32_t number = 0;
  if (!site::LeadingNumber(body, 255, &number)) return false;
  *zone = SOhrZone();
  zone->number = static_cast<uint8_t>(number);
  uint32_t value = 0;
  if (!site::OptionalNumber(site::AfterComma(body, 1), 255, &value)) return false;
  zone->state = static_cast<uint8_t>(value);
  std::string_view name = site::AfterComma(body, 2);
  name = name.substr(0, name.find(','));
  if (!name.empty()) std::memcpy(zone->name, name.data(), std::min(name.size(), SOhrZone::kNameSize - 1));
  if (!site::OptionalNumber(site::AfterComma(body, 3), 0xFFFFFFFFu, &value)) return false;
  zone->flag = value != 0 ? 1 : 0;
  uint16_t* address[] = {&zone->A1, &zone->A2, &zone->A3, &zone->A4};
  for (int k = 0; k < 4; ++k) {
    if (!site::OptionalNumber(site::AfterComma(body, 4 + k), 0xFFFF, &value)) return false;
    *address[k] = static_cast<uint16_t>(value);
  }
  return true;
}

bool ParseMemberLine(std::string_view line, uint8_t zone, SOhrZoneItem* item) {
  if (line.size() < 3) return false;
  uint32_t device = 0;
  uint32_t channel = 0;
  bool comma = false;
  const std::string_view rest = site::AfterComma(line, 1, &comma);
  if (!comma || !site::LeadingNumber(line, 255, &device) || !site::LeadingNumber(rest, 255, &channel)) {
    return false;
  }
  *item = SOhrZoneItem();
  item->device = static_cast<uint8_t>(device);
  item->channel = static_cast<uint8_t>(channel);
  item->zone = zone;
  return true;
}

}  // namespace

bool site::ReadObjectOhrBytes(std::string_view bytes, TOhrZoneList* zones, TOhrZoneItemList* members, int* line_number) {
  if (!zones) return false;
  zones->Clear();
  if (members) members->Clear();
  SOhrZone current;
  site::CutLineReader reader(bytes, kOhrPiece, ';');
  std::string_view cut;
  bool ok = true;
  while (reader.Next(&cut)) {
    const std::string text = site::StripUnquoted(cut);
    if (text.empty()) continue;
    if (text[0] == '#') {
      SOhrZone zone;
      if (!ParseZoneLine(text, &zone) || !zones->Add(zone, false)) {
        ok = false;
        break;
      }
      current = zone;
      continue;
    }
    if (!members) continue;
    SOhrZoneItem item;
    if (!ParseMemberLine(text, current.number, &item)) {
      ok = false;
      break;
    }
    members->Add(item, false);  // a repeated member or a full list drops it
  }
  if (line_number) *line_number = ok ? 0 : reader.line();
  if (!ok) return false;
  zones->SetModified(false);
  if (members) members->SetModified(false);
  return true;
}

bool ReadObjectOhr(const std::string& path, TOhrZoneList* zones, TOhrZoneItemList* members, int* line_number) {
  if (line_number) *line_number = 0;
  if (zones) zones->Clear();
  if (members) members->Clear();
  std::string bytes;
  if (!sys::ReadWholeFile(path, bytes)) return false;
  return site::ReadObjectOhrBytes(bytes, zones, members, line_number);
}

std::string site::FormatObjectOhr(const TOhrZoneList& zones, const TOhrZoneItemList& members, const TLegendList* legends) {
  std::string out;
  for (const char* header : kHeader) {
    out += cp::Utf8ToCp1251(header);
    out += "\r\n";
  }
  char line[200];
  for (int z = 0; z < zones.count(); ++z) {
    const SOhrZone& zone = zones.at(z);
    std::snprintf(line, sizeof line, "#%3u,%3u,\"%.*s\",%1u,%u,%u,%u,%u\r\n", zone.number, zone.state,
                  static_cast<int>(strnlen(zone.name, SOhrZone::kNameSize)), zone.name, zone.flag, zone.A1, zone.A2,
                  zone.A3, zone.A4);
    out += line;
    for (int i = 0; i < members.count(); ++i) {
      const SOhrZoneItem& m = members.at(i);
      if (m.zone != zone.number) continue;
      std::snprintf(line, sizeof line, "%3u,%3u\t;\t[", m.device, m.channel);
      out += line;
      if (legends) {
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
  if (!sys::WriteFileAtomically(path, site::FormatObjectOhr(*zones, *members, legends))) return false;
  zones->SetModified(false);
  members->SetModified(false);
  return true;
}
