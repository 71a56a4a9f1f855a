/*
 * Fills a radio map tile's receiver list from the server's "&"-separated statistics, words the
 * record as hint and info lines with a status colour, and saves and restores it as ini keys.
 * Writing goes through the Put helpers; reading runs one template over either a section in memory
 * or the raw entries of a file, most numbers passing through TileNumbers and its check. The key
 * names and text limits of WriteTileSection and ReadTileKeys must stay in step. The key tables
 * used for reading are shared per thread, so a reader must be finished before the next of its kind
 * is made.
 */
#include "radionet/map/map_model.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/convert_error.h"
#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/number_text.h"
#include "foundation/utf8_chars.h"
#include "radio/packet_format.h"

// ---- the records

double FK_RECEIVER::Level() const {
  // Several levels may stand in the text, separated by "/", and the last one counts: "-70/-82"
  // gives -82. Without a slash the whole text is used.
  const size_t slash = LevelText.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view(LevelText) : std::string_view(LevelText).substr(slash + 1);
  // The level text of the server's statistics: the number at its start.
  const std::string copy(last.substr(0, last.find('\0')));
  return foundation::CStrtod(copy.c_str(), nullptr);
}

std::string FK_RECEIVER::SourceText() const {
  // A retransmitter id goes before the master index; "?" is left for an entry that has neither.
  if (Retransmitter.Value() != 0) return radio::BlockIdToText(Retransmitter);
  if (MasterIndex != 0) return "ТДВ-Э " + std::to_string(MasterIndex);
  return "?";
}

namespace {

// "dd/mm/yyyy hh:nn:ss" of the settings files, turned round.
std::string TimeFirstText(const QDateTime& time) {
  const std::string text = TIniParam(time).AsString();
  const size_t blank = text.find(' ');
  // A text without a blank has no second part to swap and is returned as it is. Otherwise
  // "dd/mm/yyyy hh:nn:ss" becomes "hh:nn:ss dd/mm/yyyy".
  if (blank == std::string::npos) return text;
  return text.substr(blank + 1) + " " + text.substr(0, blank);
}

}  // namespace

std::string FK_RECEIVER::TimeText() const { return TimeFirstText(LastTime); }

std::string CS_INFO::StateName() const {
  static const char* const kNames[] = {"OK",         "Выключен",     "Не готов",    "Ошибка",
                                       "Неисправен", "Недостоверен", "Не подключен"};
  // The table has names for states 0 to 6 only, while a map file may hold any byte here; the test
  // keeps the index inside the table.
  return State <= 6 ? kNames[State] : "?";
}

int CS_INFO_LIST::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (entries_[static_cast<size_t>(i)].Name == name) return i;
  return -1;
}

// IndexOf's -1 for an unknown name goes straight into Get, so both forms rely on Get answering
// null for it. AddOrReplace and StatusColorState test the pointer for that.
CS_INFO* CS_INFO_LIST::Find(std::string_view name) { return Get(IndexOf(name)); }
const CS_INFO* CS_INFO_LIST::Find(std::string_view name) const { return Get(IndexOf(name)); }

// A channel whose name is already listed overwrites the old entry in its place, so the order of
// the list does not change; a new name goes through Add.
void CS_INFO_LIST::AddOrReplace(const CS_INFO& info) {
  if (CS_INFO* found = Find(info.Name))
    *found = info;
  else
    Add(info);
}

namespace radionet {

// In this byte order 0xB7B7FF is a light red and 0xFFC1C1 a light blue. A state outside the four
// named ones gets grey instead of an error.
uint32_t ColorOfState(uint8_t state) {
  // 0x00BBGGRR
  switch (state) {
    case kColorPlain: return 0xFFFFFF;
    case kColorGood: return 0xC1FFC1;
    case kColorBad: return 0xB7B7FF;
    case kColorSelected: return 0xFFC1C1;
    default: return 0xC0C0C0;
  }
}

std::string DeviceTypeName(uint8_t kind) {
  switch (kind) {
    case kKindIrbas: return "Ирбас-УВ";
    case kKindOtld: return "ОТЛД";
    case kKindTdvk: return "ТДВ-К";
    case kKindMercury230: return "Меркурий 230";
    case kKindRetransmitter: return "Ретранслятор";
    case kKindTdve: return "ТДВ-Э";
    default: return "Неизвестно";
  }
}

std::string CutText(std::string_view text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte that does not continue a UTF-8 character begins one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // The cut falls just before the first byte of the character that is one too many, so a UTF-8
      // character is not split: "Зона" cut to 2 gives "Зо", which is 4 bytes.
      if (chars == max_chars) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

namespace {

// sscanf's "%d": blanks, a sign, digits; false without digits.
bool ReadDecimal(std::string_view text, size_t& pos, int& value) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
    ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  const size_t first = pos;
  long long v = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Once v has reached 1000000000, further digits are passed over without being added. So v
    // cannot overflow however long the number is, and pos still ends behind its last digit.
    if (v < 1000000000) v = v * 10 + (text[pos] - '0');
    ++pos;
  }
  // Without digits `value` keeps what it had. The callers fill their arrays with zeros first, so a
  // missing number counts as 0.
  if (pos == first) return false;
  value = static_cast<int>(negative ? -v : v);
  return true;
}

}  // namespace

// The text gives day, month, hour, minute and second but no year, so the year is worked out from
// `now`. Reading stops at the first place without a number.
QDateTime ParseDoutTime(std::string_view text, const QDateTime& now) {
  int n[5] = {0, 0, 0, 0, 0};
  size_t pos = 0;
  for (int& value : n) {
    if (!ReadDecimal(text, pos, value)) break;
    // The separator may take several bytes in UTF-8, so one whole character is passed. Stepping a
    // single byte would leave pos inside it and end the reading early.
    if (pos < text.size()) pos += utf8::CharLength(text, pos);  // the separator
  }
  const auto make = [&](int year) {
    const QDate date(year, n[1], n[0]);
    const QTime time(n[2], n[3], n[4]);
    // Numbers that were missing are still 0 here: a missing day or month makes the date invalid
    // and raises EConvertError, while missing time parts simply mean 0, so a text with only day
    // and month is midnight.
    if (!date.isValid() || !time.isValid())
      throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
    return QDateTime(date, time);
  };
  const QDateTime result = make(now.date().year());
  // A time an hour or more ahead of `now` is taken as last year's. With `now` at 00:10 on 1
  // January, 23:50 on 31 December would lie almost a year ahead and so goes back a year, while
  // 00:40 on 1 January stays, which leaves room for clocks that differ a little.
  if (result >= now.addSecs(3600)) return make(now.date().year() - 1);
  return result;
}

QDateTime ParseDoutTime(std::string_view text) { return ParseDoutTime(text, QDateTime::currentDateTime()); }

namespace {

// Item n of an "&"-separated text (none when the text is empty or has
// fewer than n "&"), up to the next "&".
bool Item(std::string_view text, int n, std::string_view& item) {
  // An empty text has no items at all, but an empty item between two "&" is a real one: "a&&b" has
  // three. The false returned past the last item is what ends the loop in SetReceivers.
  if (text.empty()) return false;
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const size_t amp = text.find('&', start);
    if (amp == std::string_view::npos) return false;
    start = amp + 1;
  }
  const size_t end = text.find('&', start);
  item = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  return true;
}

std::string AfterLastSlash(std::string_view text) {
  const size_t slash = text.rfind('/');
  return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

}  // namespace

// The four texts run in parallel: item n of each belongs to receiver n, and receivers_text alone
// decides how many there are. An item missing from one of the other texts leaves that field at its
// default.
void SetReceivers(FK_RECEIVER_LIST& receivers, std::string_view receivers_text, std::string_view levels,
                  std::string_view times, std::string_view counts, const QDateTime& now) {
  receivers.Clear();
  std::string_view item;
  for (int n = 0; Item(receivers_text, n, item); ++n) {
    FK_RECEIVER entry;
    const std::string source = CutText(item, 31);
    // With "<-" in it the source names a retransmitter, whose id is taken from up to seven
    // characters after the last arrow. Without an arrow the number at its start is a master index.
    const size_t arrow = source.rfind("<-");
    if (arrow != std::string::npos) {
      // An arrow at the very end is no error: arrow + 2 then equals the length, for which substr
      // gives an empty text, and the id stays at its default.
      const std::string digits = source.substr(arrow + 2, 7);
      if (!digits.empty()) radio::ParseBlockIdDigits(entry.Retransmitter, digits.c_str());
    } else {
      entry.MasterIndex = static_cast<uint8_t>(foundation::LeadingLong(source.c_str()) & 0xFF);
      // Index 0 ends the filling altogether. Receivers already added stay, later items are not
      // looked at, and the second entry for a lone receiver is not made.
      if (entry.MasterIndex == 0) return;
    }
    std::string_view part;
    if (Item(levels, n, part)) entry.LevelText = CutText(part, 63);
    // A time that cannot be read, an empty item included, raises EConvertError out of this
    // function. The old list is gone by then, and only the receivers before this one are in it.
    if (Item(times, n, part)) entry.LastTime = ParseDoutTime(part, now);
    if (Item(counts, n, part)) entry.Packets = static_cast<uint32_t>(foundation::LeadingLong(std::string(part).c_str()));
    receivers.Add(entry);
  }
  // ReceiverLines shows entry 0 as the best receiver and lists the ones after it, so a lone
  // receiver is added a second time. The second entry keeps only the last level: from "-70/-80"
  // the first has the whole text and the second "-80".
  if (receivers.Count() == 1) {
    FK_RECEIVER copy = *receivers.Get(0);
    copy.LevelText = CutText(AfterLastSlash(levels), 63);
    receivers.Add(copy);
  }
}

namespace {

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::string_view(text).substr(0, prefix.size()) == prefix;
}

std::string One(float value) { return FormatFloat1(value); }
std::string Id(const BLOCK_ID& id) { return radio::BlockIdToText(id); }
std::string Num(long long value) { return std::to_string(value); }

void TdveLines(const RadioBlockRecord& r, std::vector<std::string>& lines) {
  lines.push_back("Версия ПО: " + Num(r.Version));
  lines.push_back("Адрес: " + Num(r.Adr));
  lines.push_back("Состояние: " + r.MasterState);
  lines.push_back("Напряжение питания: " + One(r.Vcc) + " В");
  lines.push_back("Принято пакетов: " + Num(r.PacketCnt));
  lines.push_back("Ошибок CRC: " + Num(r.ErrorCrcCnt));
  lines.push_back("Ошибок переполнения: " + Num(r.OverloadCnt));
  lines.push_back("Обменов: " + Num(r.ExchangeCnt));
  lines.push_back("Ошибок обмена: " + Num(r.ErrorExchangeCnt));
  lines.push_back("Уровень фона: " + One(r.Noise) + " дБ");
}

// `info` changes only the heading of the table: InfoLines gets a title, HintLines the number of
// entries. The rows follow in both cases, numbered from 1, and an empty table adds nothing.
void RetransmitterLines(const RadioBlockRecord& r, bool info, std::vector<std::string>& lines) {
  lines.push_back("Уровень фона: " + One(r.Noise) + " дБ");
  lines.push_back("Версия ПО: " + Num(r.Version));
  lines.push_back("Зона: " + Num(r.Zona));
  lines.push_back("Статус: " + r.RtrStatus);
  lines.push_back("Уровень: " + r.RtrLevelText + " дБ");
  lines.push_back("Последний в " + TimeFirstText(r.RtrLastTime));
  if (r.RtrTable.Empty()) return;
  lines.push_back(info ? std::string("Таблица ретрансляторов:")
                       : "Записей в таблице ретрансляторов " + Num(r.RtrTable.Count()));
  int i = 0;
  for (const FK_RTR_ENTRY& e : r.RtrTable)
    lines.push_back(Num(++i) + ":" + Id(e.Id) + " Зона=" + Num(e.Zona) + " Ур=" + One(e.Level));
}

// Entry 0 stands for the best receiver and is left out of the count, hence Count() - 1. The
// numbers shown for the others are their indexes in the list, so they start at 1.
void ReceiverLines(const RadioBlockRecord& r, const std::string& indent, std::vector<std::string>& lines) {
  if (r.Receivers.Empty()) return;
  const auto sub = [&](const FK_RECEIVER& e) {
    lines.push_back(indent + "Уровень: " + e.LevelText);
    lines.push_back(indent + "Пакетов: " + Num(e.Packets));
    lines.push_back(indent + "Последний в " + e.TimeText());
  };
  lines.push_back("Приёмников: " + Num(r.Receivers.Count() - 1));
  lines.push_back("Лучший: " + r.Receivers.Get(0)->SourceText());
  sub(*r.Receivers.Get(0));
  for (int i = 1; i < r.Receivers.Count(); ++i) {
    lines.push_back("Приёмник " + Num(i) + ": " + r.Receivers.Get(i)->SourceText());
    sub(*r.Receivers.Get(i));
  }
}

}  // namespace

// A retransmitter is judged by its status text, a kKindTdve device by its master state, and any
// other device by its channel "K1", where state 0 is good. No such channel means plain, not bad.
// Only the beginning of a text is compared, so more may follow it, but its letter case must match.
uint8_t StatusColorState(const RadioBlockRecord& r) {
  if (r.DeviceType == kKindRetransmitter) return StartsWith(r.RtrStatus, "Активен") ? kColorGood : kColorBad;
  if (r.DeviceType == kKindTdve) return StartsWith(r.MasterState, "Ok") ? kColorGood : kColorBad;
  const CS_INFO* k1 = r.Channels.Find("K1");
  if (!k1) return kColorPlain;
  return k1->State != 0 ? kColorBad : kColorGood;
}

// The short form, without the channels. A kKindTdve device returns early because it is identified
// by its master index and gets neither the signal-to-noise line nor the receivers.
std::vector<std::string> HintLines(const RadioBlockRecord& r) {
  std::vector<std::string> lines;
  lines.push_back("Тип: " + DeviceTypeName(r.DeviceType));
  if (r.DeviceType == kKindTdve) {
    lines.push_back("Идентификатор: " + Num(r.MasterIndex));
    TdveLines(r, lines);
    return lines;
  }
  lines.push_back("Идентификатор: " + Id(r.BlockId));
  lines.push_back("Сигнал/шум: " + One(r.Snr) + " дБ");
  if (r.DeviceType == kKindRetransmitter)
    RetransmitterLines(r, false, lines);
  else
    ReceiverLines(r, "        ", lines);
  return lines;
}

// The long form: the three kinds of device differ in their first lines, then the channels follow
// for each of them.
std::vector<std::string> InfoLines(const RadioBlockRecord& r) {
  std::vector<std::string> lines;
  if (r.DeviceType == kKindTdve) {
    lines.push_back("ТДВ-Э: " + Num(r.MasterIndex));
    TdveLines(r, lines);
  } else if (r.DeviceType == kKindRetransmitter) {
    lines.push_back("Ретранслятор: " + Id(r.BlockId));
    lines.push_back("Сигнал/шум: " + One(r.Snr) + " дБ");
    RetransmitterLines(r, true, lines);
  } else {
    lines.push_back("Радиоблок: " + Id(r.BlockId));
    lines.push_back("Тип: " + DeviceTypeName(r.DeviceType));
    lines.push_back("Сигнал/шум: " + One(r.Snr) + " дБ");
    ReceiverLines(r, "    ", lines);
  }
  lines.push_back("Количество каналов: " + Num(r.Channels.Count()));
  // An active channel "K1" with value "5" and state 0 reads "    K1:5 (Активен OK)"; an inactive
  // one shows the state name alone.
  for (const CS_INFO& c : r.Channels)
    lines.push_back("    " + c.Name + ":" + c.Value + " (" + (c.Active ? "Активен " : "") + c.StateName() + ")");
  return lines;
}

// ---- the tile's section of a map file

namespace {

// The other Put forms all end here. The name must be set before Add, since the entry is handed
// over to the section and the local pointer is empty afterwards.
void Put(TIniSection& section, const std::string& key, TIniParam value) {
  auto entry = std::make_unique<TIniParam>(std::move(value));
  entry->SetName(key);
  section.Add(std::move(entry));
}
// Byte fields such as the device type also come to this overload and are stored as decimal text.
void Put(TIniSection& s, const std::string& key, int value) { Put(s, key, TIniParam(std::to_string(value))); }
void Put(TIniSection& s, const std::string& key, const std::string& value) { Put(s, key, TIniParam(value)); }
void PutId(TIniSection& s, const std::string& key, const BLOCK_ID& id) { Put(s, key, TIniParam(Id(id))); }
void PutFloat(TIniSection& s, const std::string& key, float value) { Put(s, key, TIniParam(value)); }

std::string Indexed(const char* key, int i) { return key + std::to_string(i); }

// The section's entries by their key, the first of a key winning, as
// TIniSection::Find answers; names compare without the case of A-Z.
// Key lookup as TIniSection::Find answers it: names compare without the
// case of A-Z, the first entry of a name wins.
struct KeyHash {
  // Folds A-Z only; other bytes, those of Cyrillic letters included, must match exactly.
  static char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
  size_t operator()(std::string_view text) const {
    // The hash is taken over the folded bytes, so "Left" and "LEFT" fall into the same bucket. It
    // has to fold exactly as KeySame does: keys that compare equal but hash differently would not
    // be found.
    size_t h = 14695981039346656037ull;
    for (char c : text) h = (h ^ static_cast<unsigned char>(Fold(c))) * 1099511628211ull;
    return h;
  }
};
struct KeySame {
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (KeyHash::Fold(a[i]) != KeyHash::Fold(b[i])) return false;
    return true;
  }
};
// The keys are views and own no text, so the section or the file's bytes they point into must
// outlive the use of the table.
template <class Value>
using KeyTable = std::unordered_map<std::string_view, Value, KeyHash, KeySame>;

// One table for every section read on the thread, its buckets kept.
template <class Value>
KeyTable<Value>& ReusedTable() {
  // There is one table for each Value type on a thread, and each call empties it. A second
  // SectionKeys made while the first is in use would wipe the first one's keys; an EntryKeys does
  // not, as its Value type is different.
  static thread_local KeyTable<Value> table;
  table.clear();
  return table;
}

// The keys of a section in memory.
class SectionKeys {
 public:
  explicit SectionKeys(const TIniSection& section) : keys_(ReusedTable<const TIniParam*>()) {
    keys_.reserve(static_cast<size_t>(section.Count()));
    for (int i = 0; i < section.Count(); ++i) {
      const TIniParam* p = section.ParamAt(i);
      // emplace leaves a key alone that is already there, and this is what lets the first entry of
      // a name win. Assigning through [] would let the last one win.
      if (p && !p->Name().empty()) keys_.emplace(std::string_view(p->Name()), p);
    }
  }
  // The number of different keys, repeated names counted once. TileNumbers::Count uses it as its
  // upper limit.
  size_t size() const { return keys_.size(); }
  bool Has(std::string_view key) const { return keys_.find(key) != keys_.end(); }
  const TIniParam& operator[](std::string_view key) const {
    // One shared empty parameter stands for each missing key, so that a reference can be returned
    // without a test by the caller.
    static const TIniParam empty;
    const auto found = keys_.find(key);
    return found == keys_.end() ? empty : *found->second;
  }

 private:
  KeyTable<const TIniParam*>& keys_;
};

// The keys of a section straight from a file's bytes; a value is converted
// to UTF-8 when it is read.
class EntryKeys {
 public:
  EntryKeys(const std::vector<MapIniEntry>& entries, MapTextConverter convert)
      : keys_(ReusedTable<std::string_view>()), convert_(convert) {
    keys_.reserve(entries.size());
    for (const MapIniEntry& e : entries)
      if (!e.key.empty()) keys_.emplace(e.key, e.value);
  }
  size_t size() const { return keys_.size(); }
  bool Has(std::string_view key) const { return keys_.find(key) != keys_.end(); }
  // Returned by value, unlike in SectionKeys, because the parameter is made on the spot from the
  // file's bytes. Without a converter the bytes are taken over unchanged.
  TIniParam operator[](std::string_view key) const {
    const auto found = keys_.find(key);
    if (found == keys_.end()) return TIniParam();
    return TIniParam(convert_ ? convert_(found->second) : std::string(found->second));
  }

 private:
  KeyTable<std::string_view>& keys_;
  MapTextConverter convert_;
};

// A date-time of the settings files ("dd/mm/yyyy hh:nn:ss", any one
// character between the numbers) as TIniParam::AsDateTime reads it, kept as
// a map time; an empty value is the zero date-time. Raises EConvertError.
QDateTime ReadTime(const TIniParam& p) {
  const std::string text = p.AsString();
  if (text.empty()) return MapDateTime(QDate(1899, 12, 30), QTime(0, 0));
  int n[6] = {0, 0, 0, 0, 0, 0};
  size_t pos = 0;
  // The order is day, month, year, hour, minute, second. A text that ends after the date leaves
  // the time at midnight; one that ends before the year leaves n[2] at 0 and is refused below.
  for (int& value : n) {
    if (!ReadDecimal(text, pos, value)) break;
    if (pos >= text.size()) break;
    pos += utf8::CharLength(text, pos);
  }
  // The year has a test of its own because QDate also accepts negative years and years of more
  // than four digits.
  if (n[2] < 1 || n[2] > 9999 || !QDate::isValid(n[2], n[1], n[0]) || !QTime::isValid(n[3], n[4], n[5], 0))
    throw EConvertError("'" + text + "' is not a valid date and time");
  return MapDateTime(QDate(n[2], n[1], n[0]), QTime(n[3], n[4], n[5]));
}

BLOCK_ID ReadId(const TIniParam& p) {
  BLOCK_ID id;
  const std::string text = p.AsString();
  radio::ParseBlockId(id, text.c_str());
  return id;
}

// The numbers of one tile section, each taken whole within its field: a
// damaged one ("abc", empty, "7x", past the field) reads as 0 and is
// refused in the check, which names the file's line. A missing key is 0.
template <class Keys>
class TileNumbers {
 public:
  // Only references are kept, so the keys, the check and the section name must live as long as
  // this object. ReadTileKeys holds it as a local while its own arguments are alive.
  TileNumbers(const Keys& keys, foundation::SavedFileCheck& check, const std::string& section)
      : keys_(keys), check_(check), section_(section) {}
  int64_t Whole(const std::string& key, int64_t min, int64_t max) const {
    if (!keys_.Has(key)) return 0;
    return check_.IniInteger(section_, key, keys_[key].AsString(), min, max).value_or(0);
  }
  // The range passed to Whole makes the narrowing cast exact: 256 is refused and reads as 0, not
  // wrapped round. Integer does the same with the limits of 32 bits.
  uint8_t Byte(const std::string& key) const { return static_cast<uint8_t>(Whole(key, 0, UINT8_MAX)); }
  int32_t Integer(const std::string& key) const { return static_cast<int32_t>(Whole(key, INT32_MIN, INT32_MAX)); }
  float Float(const std::string& key) const {
    if (!keys_.Has(key)) return 0;
    return static_cast<float>(
        check_.IniDecimal(section_, key, keys_[key].AsString(), -FLT_MAX, FLT_MAX).value_or(0));
  }
  // A count of entries: each entry of a whole file has keys of its own, so a
  // count beyond the section's keys (a damaged file) is cut to their number.
  int Count(const std::string& key) const {
    // A count of 2000000000 in a section of 30 keys becomes 30, so a damaged file cannot make the
    // reading loops run for billions of rounds or fill the lists with empty entries.
    return static_cast<int>(std::min<int64_t>(Whole(key, 0, INT32_MAX), static_cast<int64_t>(keys_.size())));
  }

 private:
  const Keys& keys_;
  foundation::SavedFileCheck& check_;
  const std::string& section_;
};

}  // namespace

// Each list is written as its count and then numbered keys, so the first receiver has "RecId0",
// "RecMasterIndex0" and so on. The fields of a retransmitter and of a kKindTdve device are saved
// only for that kind, under the same conditions as ReadTileKeys reads them.
void WriteTileSection(TIniSection& s, const RadioBlockRecord& r, int left, int top) {
  Put(s, "Type", r.DeviceType);
  PutId(s, "Id", r.BlockId);
  Put(s, "MasterIndex", r.MasterIndex);
  Put(s, "ReceiversCount", r.Receivers.Count());
  int i = 0;
  for (const FK_RECEIVER& e : r.Receivers) {
    PutId(s, Indexed("RecId", i), e.Retransmitter);
    Put(s, Indexed("RecMasterIndex", i), e.MasterIndex);
    // The limit is the one ReadTileKeys applies to this key, as with the other texts here, so a
    // text that was saved is not shortened again when it is read.
    Put(s, Indexed("RecLevelText", i), CutText(e.LevelText, 63));
    Put(s, Indexed("RecTimeLast", i), TIniParam(e.LastTime));
    // Handed over as a TIniParam because the int overload would turn a count above 2147483647 into
    // a negative number.
    Put(s, Indexed("RecPacketsCnt", i), TIniParam(e.Packets));
    ++i;
  }
  PutFloat(s, "Snr", r.Snr);
  if (r.DeviceType == kKindRetransmitter) {
    Put(s, "Version", r.Version);
    Put(s, "Zona", r.Zona);
    PutFloat(s, "Noise", r.Noise);
    Put(s, "RtrStatus", CutText(r.RtrStatus, 63));
    Put(s, "RtrLevelText", CutText(r.RtrLevelText, 127));
    Put(s, "RtrLastTime", TIniParam(r.RtrLastTime));
    Put(s, "RtrCount", r.RtrTable.Count());
    i = 0;
    for (const FK_RTR_ENTRY& e : r.RtrTable) {
      PutId(s, Indexed("RtrId", i), e.Id);
      Put(s, Indexed("RtrZona", i), e.Zona);
      PutFloat(s, Indexed("RtrLevel", i), e.Level);
      ++i;
    }
  } else if (r.DeviceType == kKindTdve) {
    Put(s, "Adr", r.Adr);
    PutFloat(s, "Vcc", r.Vcc);
    Put(s, "PacketCnt", r.PacketCnt);
    Put(s, "ErrorCrcCnt", r.ErrorCrcCnt);
    Put(s, "OverloadCnt", r.OverloadCnt);
    Put(s, "ExchangeCnt", r.ExchangeCnt);
    Put(s, "ErrorExchangeCnt", r.ErrorExchangeCnt);
    Put(s, "MasterState", CutText(r.MasterState, 31));
  }
  Put(s, "CsiCount", r.Channels.Count());
  i = 0;
  for (const CS_INFO& c : r.Channels) {
    Put(s, Indexed("CsiName", i), CutText(c.Name, 31));
    Put(s, Indexed("CsiType", i), CutText(c.Type, 31));
    Put(s, Indexed("CsiVal", i), CutText(c.Value, 31));
    // A channel without a remark still has six keys, so the limit in TileNumbers::Count does not
    // cut the channel count of a whole file.
    if (!c.Remark.empty()) Put(s, Indexed("CsiRem", i), CutText(c.Remark, 63));
    Put(s, Indexed("CsiActive", i), c.Active);
    Put(s, Indexed("CsiState", i), c.State);
    Put(s, Indexed("CsiSc", i), c.Sc);
    ++i;
  }
  Put(s, "Left", left);
  Put(s, "Top", top);
}

namespace {

// A damaged number does not stop the reading: it becomes 0 and is noted in the check. A stored
// time that is no date does: the result is false, the record keeps what was read before it, and
// left and top, being read last, are not touched.
template <class Keys>
bool ReadTileKeys(const Keys& k, RadioBlockRecord& r, int& left, int& top, foundation::SavedFileCheck& check,
                  const std::string& section) {
  // Receivers, table entries and channels are added to the lists, so without this reset a record
  // used again would keep those of the tile before.
  r = RadioBlockRecord{};
  const TileNumbers<Keys> n(k, check, section);
  try {
    // The type has to be read first, since it decides below which group of keys is read.
    r.DeviceType = n.Byte("Type");
    r.BlockId = ReadId(k["Id"]);
    r.MasterIndex = n.Byte("MasterIndex");
    const int receivers = n.Count("ReceiversCount");
    for (int i = 0; i < receivers; ++i) {
      FK_RECEIVER e;
      e.Retransmitter = ReadId(k[Indexed("RecId", i)]);
      e.MasterIndex = n.Byte(Indexed("RecMasterIndex", i));
      e.LevelText = CutText(k[Indexed("RecLevelText", i)].AsString(), 63);
      e.LastTime = ReadTime(k[Indexed("RecTimeLast", i)]);
      e.Packets = static_cast<uint32_t>(k[Indexed("RecPacketsCnt", i)].WholeInteger().value_or(0));
      r.Receivers.Add(e);
    }
    r.Snr = n.Float("Snr");
    if (r.DeviceType == kKindRetransmitter) {
      r.Version = n.Byte("Version");
      r.Zona = n.Byte("Zona");
      r.Noise = n.Float("Noise");
      r.RtrStatus = CutText(k["RtrStatus"].AsString(), 63);
      r.RtrLevelText = CutText(k["RtrLevelText"].AsString(), 127);
      r.RtrLastTime = ReadTime(k["RtrLastTime"]);
      const int entries = n.Count("RtrCount");
      for (int i = 0; i < entries; ++i) {
        FK_RTR_ENTRY e;
        e.Id = ReadId(k[Indexed("RtrId", i)]);
        e.Zona = n.Byte(Indexed("RtrZona", i));
        e.Level = n.Float(Indexed("RtrLevel", i));
        r.RtrTable.Add(e);
      }
    } else if (r.DeviceType == kKindTdve) {
      r.Adr = n.Byte("Adr");
      r.Vcc = n.Float("Vcc");
      r.PacketCnt = n.Integer("PacketCnt");
      r.ErrorCrcCnt = n.Integer("ErrorCrcCnt");
      r.OverloadCnt = n.Integer("OverloadCnt");
      r.ExchangeCnt = n.Integer("ExchangeCnt");
      r.ErrorExchangeCnt = n.Integer("ErrorExchangeCnt");
      r.MasterState = CutText(k["MasterState"].AsString(), 31);
    }
    const int channels = n.Count("CsiCount");
    for (int i = 0; i < channels; ++i) {
      CS_INFO c;
      c.Name = CutText(k[Indexed("CsiName", i)].AsString(), 31);
      c.Type = CutText(k[Indexed("CsiType", i)].AsString(), 31);
      c.Value = CutText(k[Indexed("CsiVal", i)].AsString(), 31);
      c.Remark = CutText(k[Indexed("CsiRem", i)].AsString(), 63);
      c.Active = n.Byte(Indexed("CsiActive", i));
      c.State = n.Byte(Indexed("CsiState", i));
      c.Sc = n.Integer(Indexed("CsiSc", i));
      // A channel name that occurs twice in the section ends as one entry with the later values,
      // so the list can be shorter than "CsiCount".
      r.Channels.AddOrReplace(c);
    }
    left = n.Integer("Left");
    top = n.Integer("Top");
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

}  // namespace

bool ReadTileSection(const TIniSection& section, RadioBlockRecord& record, int& left, int& top,
                     foundation::SavedFileCheck* given) {
  // Stands in when the caller gives no check. What it refuses is dropped with it on return, so
  // damaged numbers then read as 0 without a word.
  foundation::SavedFileCheck own("", "");
  return ReadTileKeys(SectionKeys(section), record, left, top, given ? *given : own, section.Name());
}

bool ReadTileEntries(const std::vector<MapIniEntry>& entries, MapTextConverter convert, RadioBlockRecord& record,
                     int& left, int& top, foundation::SavedFileCheck* given, const std::string& section) {
  foundation::SavedFileCheck own("", "");
  // The temporary EntryKeys lives until the call has returned, so its table stays filled
  // throughout the reading. `section` serves only to name the place in the check.
  return ReadTileKeys(EntryKeys(entries, convert), record, left, top, given ? *given : own, section);
}

}  // namespace radionet
