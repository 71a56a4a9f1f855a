#pragma once
// The channel tree of the monitoring server: the names of the groups of
// levels 1, 2 and 3 and the channel records of level 4, one process-wide
// table per level, kept in the files A1.DAT, A2.DAT, A3.DAT and A4_2.DAT.
//
// The records are at the same time the server's wire records: packed,
// little-endian, the first byte (structID) tells the record type. Names are
// kept in the records as the server and the files carry them (Windows
// Cyrillic, NUL-terminated within the field); RecordName and SetRecordName
// convert them at this boundary.
//
// Every table has its own lock, held by every operation for its whole
// duration; code that walks a table holds it with Lock. No code holds two
// table locks at once.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/channel_address.h"

#pragma pack(push, 1)
// Level-1 name (53 bytes).
struct SConfigA1 {
  uint8_t structID = 7;
  uint16_t A1 = 0;
  char name[50] = {};
};
// Level-2 name (55 bytes).
struct SConfigA2 {
  uint8_t structID = 8;
  uint16_t A1 = 0;
  uint16_t A2 = 0;
  char name[50] = {};
};
// Level-3 name (57 bytes).
struct SConfigA3 {
  uint8_t structID = 9;
  uint16_t A1 = 0;
  uint16_t A2 = 0;
  uint16_t A3 = 0;
  char name[50] = {};
};
// A channel (106 bytes).
struct SConfigA4 {
  uint8_t structID = 34;
  uint16_t A1 = 0;
  uint16_t A2 = 0;
  uint16_t A3 = 0;
  uint16_t A4 = 0;
  uint8_t DTYPE = 0;       // channel type
  int32_t subsystem = 0;   // 0 = not given
  int32_t paramType = 0;   // 0 = not given
  char name[81] = {};      // at most 79 characters in the records written here
  int32_t reserved = 0;    // 0 in records made here; kept as received
  uint8_t tail[3] = {};
};
#pragma pack(pop)

static_assert(sizeof(SConfigA1) == 53 && sizeof(SConfigA2) == 55 && sizeof(SConfigA3) == 57 &&
              sizeof(SConfigA4) == 106);

// Longest names the writers store (the field keeps room for the 0).
inline constexpr int kGroupNameMax = 49;
inline constexpr int kChannelNameMax = 79;

namespace channels {

// The address of a record (0 in the levels it does not have).
inline SData AddressOf(const SConfigA1& r) { return SData(r.A1, 0, 0, 0); }
inline SData AddressOf(const SConfigA2& r) { return SData(r.A1, r.A2, 0, 0); }
inline SData AddressOf(const SConfigA3& r) { return SData(r.A1, r.A2, r.A3, 0); }
inline SData AddressOf(const SConfigA4& r) { return SData(r.A1, r.A2, r.A3, r.A4); }

// The name field as UTF-8; a field without a terminating 0 ends at its end.
std::string FieldText(const char* field, size_t size);
template <class Record>
std::string RecordName(const Record& r) {
  return FieldText(r.name, sizeof r.name);
}
// Stores `utf8` in the field in the Windows Cyrillic code page, cut to
// `max_chars` characters, 0-terminated; the rest of the field is cleared.
void SetFieldText(char* field, size_t size, const std::string& utf8, int max_chars);
inline void SetRecordName(SConfigA1& r, const std::string& utf8) { SetFieldText(r.name, sizeof r.name, utf8, kGroupNameMax); }
inline void SetRecordName(SConfigA2& r, const std::string& utf8) { SetFieldText(r.name, sizeof r.name, utf8, kGroupNameMax); }
inline void SetRecordName(SConfigA3& r, const std::string& utf8) { SetFieldText(r.name, sizeof r.name, utf8, kGroupNameMax); }
inline void SetRecordName(SConfigA4& r, const std::string& utf8) { SetFieldText(r.name, sizeof r.name, utf8, kChannelNameMax); }

// The list position of a channel type and back: position 26 is 254,
// position 27 is 255, any other position p is p + 1.
int DtypeToListPosition(int dtype);
int ListPositionToDtype(int position);

// One table of the channel tree. `Level` is 1..4; the key of a record is its
// first `Level` numbers.
template <class Record, int Level>
class TChannelTable {
 public:
  TChannelTable();
  TChannelTable(const TChannelTable&) = delete;
  TChannelTable& operator=(const TChannelTable&) = delete;

  static const char* FileName();

  // Enters or leaves the table's lock (for callers that walk the table).
  void Lock(bool enter);
  // The lowest own number from 1 to 65535 free among the records whose
  // parent numbers are those of `parent`; 0 when every one is taken.
  uint16_t FindFreeNumber(const SData& parent);
  // Adds the record or replaces the one with the same key; an own number 0
  // is chosen first and written back into `record`. False (nothing changed)
  // when a parent number is 0 or the table cannot grow.
  bool Put(Record& record);
  // Removes every record whose address matches the mask (0 parts match
  // anything); true when one was removed.
  bool Delete(const SData& mask);
  void Clear();
  // Appends the records of the table's file in `folder` (ending in '/').
  // A file that is there but cannot be taken (unreadable, or not a whole
  // number of records) refuses the table: see Refused.
  bool LoadFromFile(const std::string& folder);
  // Writes the records that match the mask to the table's file. False when
  // nothing was written, with the reason in `reason` when given.
  bool SaveToFile(const std::string& folder, const SData& mask, std::string* reason = nullptr);

  // A table whose file was refused at its last load is read-only: Put,
  // Delete and EditAll change nothing and SaveToFile writes nothing, so the
  // file is never replaced by what the table holds without it. A load that
  // takes the file, or finds none, lifts the refusal; so does StartAnew.
  bool Refused();
  // The refused file (full name) and why it was refused (empty when the
  // table is not refused).
  std::string RefusedPath();
  std::string RefusalReason();
  // The operator's choice to start a refused level anew: the table is
  // emptied and may be edited; its next save first keeps the refused file
  // as its dated copy in "old/" (making the folder) and writes nothing when
  // that copy cannot be made.
  void StartAnew();
  // Lifts the refusal when the tables are to be filled from elsewhere (the
  // monitoring server), whose tables are not written to the files.
  void ForgetRefusal();
  void Sort();
  // The name (UTF-8) of the record with this key; "*" and false when absent.
  bool GetName(const SData& key, std::string* name);
  int Count();
  bool GetAt(int index, Record* out);
  bool Exists(const SData& key);
  bool Find(const SData& key, Record* out);
  // A copy of the record with the numbers of `address` (channels: all four).
  bool FindByAddress(const SData& address, Record* out) { return Find(address, out); }
  bool changed();
  void SetChanged(bool changed);
  // Runs `edit` on every record under the lock (edits in place); the table
  // is marked changed when `edit` returns true for a record.
  template <class Edit>
  int EditAll(Edit edit) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (!refused_path_.empty()) return 0;
    int edited = 0;
    for (Record& r : records_)
      if (edit(r)) ++edited;
    if (edited > 0) {
      changed_ = true;
      Reindex();  // an edit may renumber records
    }
    return edited;
  }

  // Test seam: the most records the table may hold (0 = no limit), to try
  // the refusal of a table that cannot grow.
  void SetCapacityLimitForTests(size_t limit) { limit_ = limit; }

 private:
  static bool KeyComplete(const Record& r);
  static uint64_t KeyOf(const SData& key);
  // Position of the record with a key (the first one when a file brought
  // the same key twice); -1 when absent.
  long IndexOf(const SData& key) const;
  void Reindex();
  std::recursive_mutex mutex_;
  std::vector<Record> records_;
  // Key -> position of its first record, so that a tree of many thousands
  // of channels arrives without a walk of the table per record.
  std::unordered_map<uint64_t, size_t> index_;
  bool changed_ = false;
  size_t limit_ = 0;
  // The file refused at the last load (empty: none) and why.
  std::string refused_path_;
  std::string refusal_reason_;
  // Started anew after a refusal: the next save keeps this file first.
  std::string keep_before_save_;
};

using TA1List = TChannelTable<SConfigA1, 1>;
using TA2List = TChannelTable<SConfigA2, 2>;
using TA3List = TChannelTable<SConfigA3, 3>;
using TA4List = TChannelTable<SConfigA4, 4>;

extern template class TChannelTable<SConfigA1, 1>;
extern template class TChannelTable<SConfigA2, 2>;
extern template class TChannelTable<SConfigA3, 3>;
extern template class TChannelTable<SConfigA4, 4>;

// The channel array grows in steps of this many records.
inline constexpr size_t kChannelGrowStep = 5000;

// Moves `path` into the sub-folder "old/" of its folder as
// "DD_MM_YY HH_MM <name>" (local time now). The folder is not made: without
// it the move fails. A file that cannot be renamed (another file system) is
// copied. True on success.
bool MoveToOldFolder(const std::string& path);
// The name MoveToOldFolder gives a file at the given local time.
std::string OldFolderName(const std::string& path, int day, int month, int year, int hour, int minute);
// Sets the four first-write flags again (a new run, for tests).
void ResetFirstWriteFlags();

// A table whose file was refused at its last load.
struct RefusedTable {
  int level = 0;         // 1..4
  std::string path;      // the file
  std::string reason;    // why it was refused
};
// The refused tables, level 1 first.
std::vector<RefusedTable> RefusedTables();

// A table whose file a save could not write.
struct TableSaveFailure {
  int level = 0;         // 1..4
  std::string path;      // the file
  std::string reason;    // why it was not written
};
// StartAnew of the table of `level` (1..4).
void StartTableAnew(int level);

}  // namespace channels

// The four process-wide tables (null before CreateChannelTreeLists and
// after FreeChannelTreeLists).
extern channels::TA1List* A1List;
extern channels::TA2List* A2List;
extern channels::TA3List* A3List;
extern channels::TA4List* A4List;

void CreateChannelTreeLists();
void FreeChannelTreeLists();
// With `clear` the tables are emptied first; every file is tried; true only
// when all four loaded. `folder` ends with '/'.
bool LoadChannelTreeLists(const std::string& folder, bool clear);
// Saves every changed table; true when every save tried succeeded. The
// tables that could not be written go into `failures` (when given), level 1
// first; they stay marked changed.
bool SaveChannelTreeLists(const std::string& folder, std::vector<channels::TableSaveFailure>* failures = nullptr);
// Empties the four tables to fill them from elsewhere: the refusals of an
// earlier load no longer hold (a load from the files judges them anew).
void ClearChannelTreeLists();
void SortChannelTreeLists();

// Dotted names of the levels in `mask` (1 = A1, 2 = A2, 4 = A3, 8 = A4);
// the address as two 32-bit values (low word A1, high A2; low A3, high A4).
// With `fallback` a missing name shows as "A2=9".
std::string BuildChannelName(uint32_t a12, uint32_t a34, int mask, bool fallback);
std::string BuildChannelName(const SData& address, int mask, bool fallback);
// The name shown for an address in site editors.
std::string GetChannelDisplayName(const SData& address);

// The process-wide "channel tree changed" mark that makes the tree window
// rebuild its view.
void MarkChannelTreeChanged();
bool ChannelTreeChangedMark();
void ClearChannelTreeChangedMark();
