#include "site/trace_list.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <new>
#include <unordered_set>

#include "foundation/checksums.h"
#include "foundation/saved_file_check.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "site/record_array.h"
#include "site/site_text_fields.h"

namespace {
// Lines of "object.trs" are read in pieces of this many characters.
constexpr size_t kTracePiece = 199;
// The minutes of a link made from shared link ids.
constexpr uint8_t kSharedIdLinkLength = 15;
}  // namespace

TTraceList* CurrentTraceList = nullptr;

namespace {
struct TraceListStatic {
  TTraceList list{300};
  TraceListStatic() { CurrentTraceList = &list; }
  ~TraceListStatic() { CurrentTraceList = nullptr; }
} trace_list_static;
}  // namespace

std::string STrace::Format() const {
  char line[40];
  std::snprintf(line, sizeof line, "%3u,%3u,%3u,%3u,%3u", device1, channel1, device2, channel2, length);
  return line;
}

bool STrace::Parse(std::string_view line, foundation::SavedFileCheck* check, int line_number) {
  if (line.size() > kTracePiece) line = line.substr(0, kTracePiece);
  if (line.size() < 4) return false;
  foundation::SavedFileCheck own(std::string(), line);
  if (!check) {
    check = &own;
    line_number = 1;
  }
  // Device 1, channel 1, device 2, channel 2, length: each a whole number of
  // 0..255; the numbers after the last ',' are absent and read as 0.
  uint8_t v[5] = {};
  size_t at = 0;
  for (int i = 0; i < 5; ++i) {
    if (i > 0) {
      if (at >= line.size()) break;
      ++at;  // the ','
    }
    size_t end = line.find(',', at);
    if (end == std::string_view::npos) end = line.size();
    const std::optional<int64_t> n = check->LineInteger(line_number, line.substr(at, end - at), 0, 255);
    if (!n) return false;
    v[i] = static_cast<uint8_t>(*n);
    at = end;
  }
  device1 = v[0];
  channel1 = v[1];
  device2 = v[2];
  channel2 = v[3];
  length = v[4];
  return true;
}

TTraceList::TTraceList(int capacity)
    : capacity_(capacity > 0 ? capacity : 0), records_(new STrace[static_cast<size_t>(capacity_)]()) {}

TTraceList::~TTraceList() { delete[] records_; }

bool TTraceList::Grow() { return site::GrowRecords(records_, capacity_, count_, kTraceListGrowth); }

int TTraceList::Add(const STrace& link) {
  for (int i = 0; i < count_; ++i) {
    if (records_[i] == link) return 0;
  }
  if (count_ >= capacity_ && !Grow()) return 0;
  records_[count_++] = link;
  modified_ = 1;
  return 1;
}

int TTraceList::AddEmpty() {
  if (count_ > 0 && records_[count_ - 1].length == 0) return 0;
  return Add(STrace());
}

int TTraceList::FindByDeviceChannel(uint8_t device, uint8_t channel, STrace* out) const {
  int found = 0;
  for (int i = 0; i < count_; ++i) {
    const STrace& t = records_[i];
    const bool first = t.device1 == device && t.channel1 == channel;
    const bool second = t.device2 == device && t.channel2 == channel;
    if (!first && !second) continue;
    if (found == 0 && out) *out = t;
    ++found;
  }
  return found;
}

void TTraceList::Clear() {
  for (int i = 0; i < count_; ++i) records_[i] = STrace();
  count_ = 0;
  modified_ = 1;
}

std::string TTraceList::FormatFile() const {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(count_) * 21);
  for (int i = 0; i < count_; ++i) {
    bytes += records_[i].Format();
    bytes += "\r\n";
  }
  return bytes;
}

bool TTraceList::SaveToFile(const std::string& path) {
  if (!sys::WriteFileAtomically(path, FormatFile())) return false;
  modified_ = 0;
  return true;
}

bool TTraceList::LoadFromFile(const std::string& path, std::string* error) {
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
    Clear();
    return false;
  }
  return LoadFromBytes(bytes, error, path);
}

namespace {

// Each link line of the file's bytes: `take`(link) for a line that reads;
// false at the first damaged number (refused in `check`).
template <typename Take>
bool ReadTraceLines(std::string_view bytes, foundation::SavedFileCheck& check, Take take) {
  site::CutLineReader reader(bytes, kTracePiece, ';');
  std::string_view cut;
  while (reader.Next(&cut)) {
    const std::string line = site::StripUnquoted(cut);
    if (line.empty()) continue;
    STrace link;
    if (link.Parse(line, &check, reader.line())) take(link);
    if (!check.ok()) return false;
  }
  return true;
}

}  // namespace

bool TTraceList::LoadFromBytes(std::string_view bytes, std::string* error, const std::string& path) {
  if (error) error->clear();
  // Every line first: a damaged number refuses the file, and the list is
  // kept as it was (a length read as 0 would end the controller's checksum
  // at that link).
  foundation::SavedFileCheck check(path, bytes);
  if (!ReadTraceLines(bytes, check, [](const STrace&) {})) {
    if (error) *error = check.error();
    return false;
  }
  Clear();
  // The links read so far, by their five bytes: a repeated link is dropped
  // as Add drops it, without walking the whole list for every line.
  std::unordered_set<uint64_t> seen;
  ReadTraceLines(bytes, check, [&](const STrace& link) {
    uint64_t key = 0;
    std::memcpy(&key, link.bytes, 5);
    if (!seen.insert(key).second) return;
    if (count_ >= capacity_ && !Grow()) return;
    records_[count_++] = link;
  });
  stored_crc = Crc();
  modified_ = 0;
  return true;
}

uint16_t TTraceList::Sum() const {
  uint16_t sum = 0;
  for (int i = 0; i < count_ && records_[i].length != 0; ++i) {
    const STrace& t = records_[i];
    sum = static_cast<uint16_t>(sum + t.length + t.channel1 + t.device1 + t.channel2 + t.device2);
  }
  return sum;
}

uint16_t TTraceList::Crc() const {
  uint16_t crc = 0;
  for (int i = 0; i < count_ && records_[i].length != 0; ++i) {
    const STrace& t = records_[i];
    for (uint8_t b : {t.length, t.device1, t.device2, t.channel1, t.channel2}) crc = Crc16Step(b, crc);
  }
  return crc;
}

bool MakeTraces(const TChannelList& channels, TTraceList* links) {
  if (!links) return false;
  links->Clear();
  links->SetModified(true);
  for (int i = 0; i < channels.count(); ++i) {
    const SZvdChannel& a = channels.at(i);
    for (uint16_t id : a.links) {
      if (id == 0) continue;
      for (int j = i + 1; j < channels.count(); ++j) {
        const SZvdChannel& b = channels.at(j);
        bool shared = false;
        for (uint16_t other : b.links) shared = shared || other == id;
        if (!shared) continue;
        STrace link;
        link.length = kSharedIdLinkLength;
        // Read within 0..255 (SZvdChannel::Parse).
        link.channel1 = static_cast<uint8_t>(a.ChannelNum & 0xFF);
        link.device1 = a.row;
        link.channel2 = static_cast<uint8_t>(b.ChannelNum & 0xFF);
        link.device2 = b.row;
        if (links->Add(link) == 0) return false;
      }
    }
  }
  return true;
}

namespace site {

namespace {

size_t Utf8Length(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string PadRight(const std::string& text, size_t width) {
  const size_t length = Utf8Length(text);
  return length >= width ? text : text + std::string(width - length, ' ');
}

}  // namespace

namespace {

// The one character '0' + channel of the link line, a byte of the Windows
// code page (channel 100 and up, a switched-off end, gives a letter or a
// sign of its upper half), in UTF-8; "?" for what that page has no
// printable character for.
std::string ChannelCharacter(int channel) {
  const auto byte = static_cast<unsigned char>(('0' + channel) & 0xFF);
  if (byte < 0x20 || byte == 0x7F) return "?";
  const std::string text = cp::Cp1251ToUtf8(std::string(1, static_cast<char>(byte)));
  return text.empty() ? std::string("?") : text;
}

}  // namespace

std::vector<std::string> TraceLines(const TZVDList& table, const TLegendList& legends, const TTraceList& links,
                                    int device, int channel) {
  std::vector<std::string> lines;
  for (int i = 0; i < links.count(); ++i) {
    const STrace& link = links.at(i);
    int d2 = 0, c2 = 0;
    if (link.device1 == device && link.channel1 == channel) {
      d2 = link.device2;
      c2 = link.channel2;
    } else if (link.device2 == device && link.channel2 == channel) {
      d2 = link.device1;
      c2 = link.channel1;
    } else {
      continue;
    }
    // A far end with no row in the table is still a link of this channel:
    // it is listed with an empty row ("?" and no state letters).
    SZvdRow row;
    if (!table.GetRow(d2, &row)) row.Clear();
    // A switched-off end has channel 100 or more: ADD has no bit for it.
    const bool first = row.TYPE == 3 ? (c2 < 8 && ((row.ADD >> c2) & 1) != 0) : (row.STATE & kStateAlarm) != 0;
    std::string line = std::to_string(d2) + ". " + PadRight(GetEquipmentTypeName(row), 5) + "[" +
                       ChannelCharacter(c2) + "] " +
                       PadRight(legends.GetText(static_cast<uint8_t>(d2), static_cast<uint8_t>(c2)), 15) + " ";
    line += first ? "С" : " ";
    line += (row.STATE & kStateFaulty) ? "Н" : " ";
    line += (row.STATE & kStateOff) ? "В" : " ";
    line += (row.STATE & kStateGuard) ? "О" : " ";
    lines.push_back(line);
  }
  return lines;
}

std::vector<int> TraceChannelsOfRow(const SZvdRow& row) {
  if (row.TYPE != 3) return {0};
  std::vector<int> channels;
  for (int loop = 1; loop <= 8; ++loop)
    if ((row.LEFT >> (loop - 1)) & 1) channels.push_back(loop == 7 ? 0 : loop);
  return channels;
}

}  // namespace site
