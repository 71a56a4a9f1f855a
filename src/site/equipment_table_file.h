#pragma once
// "object.cfg": the site's equipment table as text, with the monitoring-
// server channels of each device under its row. Windows Cyrillic (1251),
// CR LF. The writer produces
//
//   ; Это файл таблицы оборудования ФНВ для программы ORMIX
//   ;#№ ФНВ, ADDR, TYPE, STATE, TEMP, ADD, LEFT, RIGHT  ; строка таблицы оборудования ФНВ
//   ;  ChannelNum, A1.A2.A3.A4, DTYPE, "ПК №n", Param ; описание канала GorKev
//   (empty line)
//   #  0,  1,  3, 16, 21,  0, 15,  0	; [ЛБН]  legend of row 0
//     12,1.2.3.4,15,"name",0
//   ...
//
// one row line for each row number 0 .. count-1 followed by the channels of
// that row. Everything after ';' is for people: the reader ignores it.
//
// The reader reads lines in pieces of 149 characters, cuts each at ';', CR
// or LF and drops blanks and tabs outside double quotes; the first line that
// does not parse ends the read with false, what was read before it stays.
// The pieces after the comment of an over-long line (a row line whose legend
// comment runs past the piece) are comment too and are skipped.
//
// The record's name field holds 1251 bytes as the file does; Name()/SetName()
// give and take UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/string_list.h"
#include "site/equipment_table.h"

class TLegendList;

struct SZvdChannel {
  static constexpr size_t kNameSize = 50;
  static constexpr size_t kMaxName = kNameSize - 1;
  static constexpr int kLinkSlots = 10;
  // The highest channel number of a device the program writes (a file's
  // larger or negative one is refused).
  static constexpr int32_t kHighestChannelNum = 255;

  int32_t ChannelNum;   // the channel's number within the device, 0..255
  uint16_t A1;          // monitoring-server address, four levels
  uint16_t A2;
  uint16_t A3;
  uint16_t A4;
  uint8_t DTYPE;        // signal type
  char name[kNameSize]; // zero-terminated, 1251 bytes
  uint32_t Param;
  uint8_t row;          // equipment-table row the channel belongs to (not in the file)
  uint16_t links[kLinkSlots];  // link ids, 0 = free slot

  // Every field zero.
  SZvdChannel();

  // The channel line (two leading blanks):
  // "  %d,%u.%u.%u.%u,%u,\"%s\",%lu".
  std::string Format() const;
  // Reads a channel line (at most 199 characters looked at, at least 14).
  // The link slots are left as they were. A part whose separator is absent
  // reads as 0; a number that is there is read whole within its field's
  // range, and a damaged one is refused on line `line_number` in `check`
  // (when given) with the record left unchanged.
  bool Parse(std::string_view line, foundation::SavedFileCheck* check = nullptr, int line_number = 0);

  void ClearLinks();
  // Puts a non-zero id into the first free slot; false for 0 or when full.
  bool AddLink(uint16_t link_id);
  // True when the non-zero id is in a slot.
  bool HasLink(uint16_t link_id) const;

  std::string Name() const;
  // Converts to 1251 and keeps at most 49 characters.
  void SetName(const std::string& utf8_name);
  bool SameAddress(uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4) const {
    return A1 == a1 && A2 == a2 && A3 == a3 && A4 == a4;
  }
};

// Number of records by which a full channel list grows.
inline constexpr int kChannelListGrowth = 300;

class TChannelList {
 public:
  explicit TChannelList(int capacity);
  ~TChannelList();
  TChannelList(const TChannelList&) = delete;
  TChannelList& operator=(const TChannelList&) = delete;

  // Enlarges the array by kChannelListGrowth zero-filled records; false (list
  // unchanged) when the larger array cannot be had.
  bool Grow();
  // Overwrites the record with the same address or appends; modified set;
  // false only when growth fails.
  bool SetChannel(const SZvdChannel& channel);
  // Appends a record from its fields without looking for an equal address.
  // The UTF-8 name is kept up to 49 characters; `link_text` holds link ids
  // 0..65535 separated by ',', ';' or blanks (0 and empty parts add no link).
  // False, nothing appended, when a part is no whole number in that range.
  bool AddChannel(int32_t channel_num, uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4, uint8_t dtype,
                  uint8_t row, const std::string& name, const std::string& link_text);
  bool FindByRowAndNumber(uint8_t row, int32_t channel_num, SZvdChannel* out) const;
  bool FindByAddress(uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4, SZvdChannel* out) const;
  // The last record takes the deleted one's place. False only for an empty
  // list; an absent address gives true with nothing changed.
  bool DeleteByAddress(uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4);
  // Row fields >= `row` grow by one; true when any record changed.
  bool InsertRowNumber(uint8_t row);
  // Removes the records of the row, then moves the records of greater rows
  // one down; true when a record was removed.
  bool DeleteRow(uint8_t row);
  void Clear();

  int capacity() const { return capacity_; }
  int count() const { return count_; }
  const SZvdChannel& at(int index) const { return records_[index]; }
  bool IsModified() const { return modified_ != 0; }
  void SetModified(bool modified) { modified_ = modified ? 1 : 0; }

 private:
  int IndexOfAddress(uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4) const;
  bool Append(const SZvdChannel& channel);
  void RemoveAt(int index);

  int capacity_;
  SZvdChannel* records_;
  int count_ = 0;
  uint8_t modified_ = 0;
};

// The channels of the current site (capacity 300, grows).
extern TChannelList* CurrentChannelList;

// True when the first character after blanks and tabs is '#'.
bool IsCfgRowLine(std::string_view line);

namespace site {

// The bytes of "object.cfg" for the table, channels and legends (the legends
// give the comment texts only).
std::string FormatObjectCfg(const TZVDList& table, const TChannelList& channels, const TLegendList* legends);
// Reads the bytes of an "object.cfg" into the lists (either may be null: its
// lines are parsed and dropped). Every number is checked first: a damaged
// one ("7x", "abc", empty, out of its field's range) refuses the file with
// the lists as they were, `bad_line` its line and `error` (when given)
// "Файл <path> не загружен: неверное значение в строке <n>: <line>".
// Otherwise the lists are cleared and filled; reading stops at the first
// line too short to be a row or channel (false): what was read before it
// stays, and `bad_line` (when given) gets that line's number from 1 (0 when
// every line was read), `error` empty.
bool ParseObjectCfg(std::string_view bytes, TZVDList* table, TChannelList* channels, int* bad_line = nullptr,
                    std::string* error = nullptr, const std::string& path = std::string());

}  // namespace site

// Writes the file (through a temporary file and a rename, so a failed write
// leaves the previous file whole) and clears the table's modified flag;
// false when it cannot be written, with the system's errno in `error` when
// given. The caller keeps the roll-back copy of the previous file first.
bool WriteObjectCfg(const std::string& path, TZVDList& table, const TChannelList& channels,
                    const TLegendList* legends, int* error = nullptr);
// Reads the file; false when it cannot be opened (the lists are then empty)
// or a line does not parse (`bad_line` and `error` as for ParseObjectCfg; 0
// when the file cannot be opened).
bool ReadObjectCfg(const std::string& path, TZVDList* table, TChannelList* channels, int* bad_line = nullptr,
                   std::string* error = nullptr);
// ReadObjectCfg into CurrentZvdList and CurrentChannelList.
bool LoadObjectCfg(const std::string& path);
// The same for a site the operator turns to, whose table replaces what the
// shared lists hold (another site's table, perhaps): a file that is missing
// or refused empties them, so that no window goes on with the other site's
// rows, and a refusal's text (naming the file and the line) goes to
// `error`, empty when the file is only missing.
bool LoadSiteObjectCfg(const std::string& path, std::string* error);
// Clears CurrentZvdList, CurrentChannelList and CurrentLegendList.
void ClearObjectTables();

// The variants of a channel's first parameter for signal types 14..17;
// appended in order, nothing for other types.
void FillSignalTypeList(int dtype, TStringList& list);
