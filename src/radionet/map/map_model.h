#pragma once
// What a tile of the radio map knows about one radio device, without the
// widget: its kind and identifier, the receivers that heard it with their
// levels, a retransmitter's table, a TDV-E's counters and the device's
// channel records; the colour state, hint and information lines made of
// them; and the tile's section of a map file (".rmap").
//
// Texts are UTF-8 and cut to the number of characters the device records
// allow (31, 63 or 127).

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "radio/block_id.h"

class TIniSection;
namespace foundation {
class SavedFileCheck;
}

// One receiver that heard a device: a TDV-E directly (master index, zero
// retransmitter) or a retransmitter.
struct FK_RECEIVER {
  BLOCK_ID Retransmitter;
  uint8_t MasterIndex = 0;
  // The platform's zero date-time until a time is known. Times of the map
  // are wall-clock values without a zone (see MapDateTime).
  QDateTime LastTime = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
  uint32_t Packets = 0;
  // Values separated by "/", e.g. "MAX/AVG/MIN/LAST"; at most 63 characters.
  std::string LevelText;

  // The number after the last "/" of the level text (the whole text when it
  // has none); 0 when that does not start with a number.
  double Level() const;
  // The retransmitter's identifier text, else "ТДВ-Э " + master index, else "?".
  std::string SourceText() const;
  // The last time as "hh:nn:ss dd/mm/yyyy".
  std::string TimeText() const;
};

// One channel record; the name is the key of the list.
struct CS_INFO {
  std::string Name;    // 31 characters
  std::string Type;    // 31
  std::string Value;   // 31
  std::string Remark;  // 63
  uint8_t Active = 0;
  uint8_t State = 0;
  int32_t Sc = 0;

  // "OK", "Выключен", "Не готов", "Ошибка", "Неисправен", "Недостоверен",
  // "Не подключен"; "?" above 6.
  std::string StateName() const;
};

// One entry of a retransmitter's table: a device it reported (zero: the
// TDV-E), its zone and level.
struct FK_RTR_ENTRY {
  BLOCK_ID Id;
  uint8_t Zona = 0;
  float Level = 0;
};

// A list owning copies of its entries.
template <class Entry>
class MapEntryList {
 public:
  int Count() const { return static_cast<int>(entries_.size()); }
  void Add(const Entry& entry) { entries_.push_back(entry); }
  // Null outside 0..Count()-1.
  Entry* Get(int index) { return index >= 0 && index < Count() ? &entries_[static_cast<size_t>(index)] : nullptr; }
  const Entry* Get(int index) const {
    return index >= 0 && index < Count() ? &entries_[static_cast<size_t>(index)] : nullptr;
  }
  void Delete(int index) {
    if (index >= 0 && index < Count()) entries_.erase(entries_.begin() + index);
  }
  void Clear() { entries_.clear(); }
  bool Empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 protected:
  std::vector<Entry> entries_;
};

using FK_RECEIVER_LIST = MapEntryList<FK_RECEIVER>;
using FK_RTR_TABLE = MapEntryList<FK_RTR_ENTRY>;

class CS_INFO_LIST : public MapEntryList<CS_INFO> {
 public:
  // By name, exact comparison; -1 when absent.
  int IndexOf(std::string_view name) const;
  CS_INFO* Find(std::string_view name);
  const CS_INFO* Find(std::string_view name) const;
  // Overwrites the record of the same name or appends a copy.
  void AddOrReplace(const CS_INFO& info);
};

namespace radionet {

// Kind codes of a tile (`Type` in a map file).
enum TileKind : uint8_t {
  kKindIrbas = 1,
  kKindOtld = 2,
  kKindTdvk = 3,
  kKindMercury230 = 4,
  kKindRetransmitter = 5,
  kKindTdve = 6,
};

// Colour states of a tile's background.
enum TileColorState : uint8_t {
  kColorNone = 0,      // grey: no status yet
  kColorPlain = 1,     // white: ordinary tile without a "K1" channel
  kColorGood = 2,      // light green
  kColorBad = 4,       // light red
  kColorSelected = 5,  // light blue
};
// The colour of a state as 0x00BBGGRR (grey for an unknown state).
uint32_t ColorOfState(uint8_t state);

// "Ирбас-УВ", "ОТЛД", "ТДВ-К", "Меркурий 230", "Ретранслятор", "ТДВ-Э";
// "Неизвестно" for 0 and any other code.
std::string DeviceTypeName(uint8_t kind);
// An ordinary tile: any kind but the retransmitter and the TDV-E.
inline bool IsOrdinaryKind(uint8_t kind) { return kind != kKindRetransmitter && kind != kKindTdve; }

// A time read from a map file: its date and time kept without a time zone
// (the local zone's rules are not looked up for each of the thousands of
// times a map file holds). The map reads only the date and time of its
// times, whatever their zone.
inline QDateTime MapDateTime(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

// The text cut to at most `max_chars` UTF-8 characters (never inside one).
std::string CutText(std::string_view text, size_t max_chars);

// A statistics time: day, month, hour, minute and second, each a decimal
// number followed by one separator character; the year is the current one
// of `now`, or the previous one when the result would not be earlier than
// one hour after `now`. Raises EConvertError for no valid date or time.
QDateTime ParseDoutTime(std::string_view text, const QDateTime& now);
QDateTime ParseDoutTime(std::string_view text);

// The plain data of a tile.
struct RadioBlockRecord {
  uint8_t DeviceType = 0;
  BLOCK_ID BlockId;
  uint8_t MasterIndex = 0;
  uint8_t Zona = 0;
  float Snr = 0;
  uint8_t Version = 0;
  float Noise = 0;
  QDateTime RtrLastTime = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
  std::string RtrStatus;     // 63 characters
  std::string RtrLevelText;  // 127
  std::string MasterState;   // 31
  uint8_t Adr = 0;
  float Vcc = 0;
  int32_t PacketCnt = 0;
  int32_t ErrorCrcCnt = 0;
  int32_t OverloadCnt = 0;
  int32_t ExchangeCnt = 0;
  int32_t ErrorExchangeCnt = 0;
  FK_RECEIVER_LIST Receivers;
  CS_INFO_LIST Channels;
  FK_RTR_TABLE RtrTable;
};

// Rebuilds `receivers` from the statistics' four "&"-separated texts: an
// item with "<-" names the retransmitter by the seven digits after the last
// "<-"; otherwise its leading number (mod 256) is the TDV-E, and 0 stops
// the reading at once. A list of exactly one entry gets a second: a copy
// whose level text is the part of the whole levels text after its last "/".
// Time items go through ParseDoutTime (its error passes to the caller).
void SetReceivers(FK_RECEIVER_LIST& receivers, std::string_view receivers_text, std::string_view levels,
                  std::string_view times, std::string_view counts, const QDateTime& now);

// The colour state a record's status gives: an ordinary tile by its "K1"
// channel (state 0 good, else bad; plain without one), a retransmitter by
// its status beginning with "Активен", a TDV-E by its state beginning "Ok".
uint8_t StatusColorState(const RadioBlockRecord& record);

// The tile's hint lines (the tile joins them with a line feed) and the
// lines of the information window.
std::vector<std::string> HintLines(const RadioBlockRecord& record);
std::vector<std::string> InfoLines(const RadioBlockRecord& record);

// The keys of a tile's section, written in their order; Left and Top last.
void WriteTileSection(TIniSection& section, const RadioBlockRecord& record, int left, int top);
// Reads them back into a cleared record. False when a stored time is no
// date: the keys after it are then not read (`left` and `top` stay as they
// were unless read before).
// Each number is taken whole within its field: a damaged one ("abc", "7x",
// past the field) reads as 0 and is refused in `check` (when given), which
// names the file's line.
bool ReadTileSection(const TIniSection& section, RadioBlockRecord& record, int& left, int& top,
                     foundation::SavedFileCheck* check = nullptr);

// The same from a section's key and value texts as they lie in a file's
// bytes, the values converted by `convert` (null: UTF-8 already) when read.
struct MapIniEntry {
  std::string_view key;
  std::string_view value;
};
using MapTextConverter = std::string (*)(std::string_view);
// `section` names the section in a refusal.
bool ReadTileEntries(const std::vector<MapIniEntry>& entries, MapTextConverter convert, RadioBlockRecord& record,
                     int& left, int& top, foundation::SavedFileCheck* check = nullptr,
                     const std::string& section = {});

}  // namespace radionet
