/*
 * Holds the four levels of the channel tree in memory, each table a vector of packed records with
 * a hash index from key to position, and moves them to and from files of back-to-back records.
 * Records come in through Put or LoadFromFile, are found through the index, and go out through
 * SaveToFile, which rewrites the file whole. Because the index stores positions, removing or
 * reordering records has to rebuild it. A file that is present but cannot be taken blocks Put,
 * Delete and saving for its table until a later load, StartAnew or ForgetRefusal lifts the
 * refusal. The free functions at the end work on the four global tables, which
 * CreateChannelTreeLists must make first.
 */
#include "channels/channel_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>

#include "platform/codepage.h"
#include "platform/safe_file.h"

channels::TA1List* A1List = nullptr;
channels::TA2List* A2List = nullptr;
channels::TA3List* A3List = nullptr;
channels::TA4List* A4List = nullptr;

namespace {

std::atomic<bool> tree_changed{false};
// One first-write flag per file (A1, A2, A3, A4_2): the first save of a file
// in a run keeps the old file in "old/".
std::atomic<bool> first_write[4] = {true, true, true, true};

// Spreads the address into an array so that code written for any level can loop over the first
// Level numbers; levels the record type lacks come out as 0.
template <class Record>
void NumbersOf(const Record& r, uint16_t out[4]) {
  const SData a = channels::AddressOf(r);
  out[0] = a.A1;
  out[1] = a.A2;
  out[2] = a.A3;
  out[3] = a.A4;
}

// The slash stays with the folder, so FolderOf plus NameOf gives the path back. Without a slash
// the folder is empty and the result is relative to the current directory.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string OldFolderNameNow(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // localtime_r counts months from 0 and years from 1900, so March 2024 arrives as 2 and 124 and
  // is passed on as 3 and 2024.
  return channels::OldFolderName(path, local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour,
                                 local.tm_min);
}

// Keeps the current file as its dated copy in "old/" before it is rewritten;
// the folder is made when it is missing. The file stays where it is until
// the new contents replace it whole, so a failed save loses nothing. True
// when the copy is there (or there is no file to keep); otherwise false with
// the reason in `reason`.
bool KeepInOldFolder(const std::string& path, std::string* reason) {
  std::string bytes;
  int error = 0;
  if (!sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes, &error)) {
    // With no file there is nothing to lose, so the first save into an empty folder may go on.
    if (error == ENOENT) return true;
    *reason =
        "прежний файл не прочитан для копии в папке old: " + sys::WholeFileReadReason(sys::kSiteTableLimit, error);
    return false;
  }
  const std::string target = OldFolderNameNow(path);
  const std::string folder_path = FolderOf(target);
  // The code is passed by value because building the message could change errno before strerror
  // reads it.
  const auto fail = [&](int code) {
    *reason = "копия прежнего файла в папке old не сохранена: " + target + " (" + std::strerror(code) + ")";
    return false;
  };
  // EEXIST is the usual case after the first copy, but it is also reported when a plain file has
  // the name "old"; the stat and S_ISDIR checks below tell the two apart.
  if (::mkdir(folder_path.c_str(), 0777) != 0 && errno != EEXIST) return fail(errno);
  struct stat folder {};
  if (::stat(folder_path.c_str(), &folder) != 0) return fail(errno);
  if (!S_ISDIR(folder.st_mode)) return fail(ENOTDIR);
  if (!sys::WriteFileAtomically(target, bytes, &error)) return fail(error);
  return true;
}

std::string SizeRefusal(size_t size, size_t record) {
  char text[160];
  std::snprintf(text, sizeof text, "размер %zu байт не кратен длине записи %zu байт", size, record);
  return text;
}

}  // namespace

namespace channels {

// The search for the 0 is bounded by the field size, so a 50-byte name filled to its last byte
// yields 50 characters and never reads into the next field.
std::string FieldText(const char* field, size_t size) {
  const void* end = std::memchr(field, 0, size);
  const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : size;
  return cp::Cp1251ToUtf8(std::string_view(field, length));
}

void SetFieldText(char* field, size_t size, const std::string& utf8, int max_chars) {
  std::memset(field, 0, size);
  std::string bytes = cp::Utf8ToCp1251(utf8);
  // The smaller bound wins and always leaves a byte for the terminator: a 50-byte field with 49
  // allowed keeps 49, the 81-byte channel name with 79 allowed keeps 79. The cut is made after the
  // conversion, where a character is one byte, so none is split. `size` must be at least 1.
  const size_t limit = std::min(static_cast<size_t>(max_chars), size - 1);
  if (bytes.size() > limit) bytes.resize(limit);
  std::memcpy(field, bytes.data(), bytes.size());
}

// Types 1..26 take positions 0..25, and 254 and 255 follow directly as 26 and 27. The way there
// and back holds for these values only: 27 would also land on 26 and come back as 254.
int DtypeToListPosition(int dtype) {
  if (dtype == 254) return 26;
  if (dtype == 255) return 27;
  return dtype - 1;
}

int ListPositionToDtype(int position) {
  if (position == 26) return 254;
  if (position == 27) return 255;
  return position + 1;
}

template <class Record, int Level>
TChannelTable<Record, Level>::TChannelTable() {
  // Room reserved up front spares small trees any reallocation; it is no upper limit, since Put
  // and LoadFromFile reserve more when needed.
  if constexpr (Level == 4) {
    records_.reserve(kChannelGrowStep);
  } else {
    records_.reserve(Level == 1 ? 100 : Level == 2 ? 200 : 500);
  }
}

template <class Record, int Level>
const char* TChannelTable<Record, Level>::FileName() {
  static const char* const names[4] = {"A1.DAT", "A2.DAT", "A3.DAT", "A4_2.DAT"};
  return names[Level - 1];
}

template <class Record, int Level>
void TChannelTable<Record, Level>::Lock(bool enter) {
  // The mutex is recursive, so a thread that walks the table may call Count, GetAt or Put while
  // holding it. Each Lock(true) needs its Lock(false) on the same thread.
  if (enter)
    mutex_.lock();
  else
    mutex_.unlock();
}

// A 0 stands for "no number" in an address and for "anything" in a mask, so a record with a 0
// among its key numbers could not be addressed. LoadFromFile drops such records.
template <class Record, int Level>
bool TChannelTable<Record, Level>::KeyComplete(const Record& r) {
  uint16_t n[4];
  NumbersOf(r, n);
  for (int i = 0; i < Level; ++i)
    if (n[i] == 0) return false;
  return true;
}

// Packs 16 bits per level with level 1 highest: at level 2 the address 1.5 becomes 1 * 65536 + 5 =
// 65541. Four levels fill the 64 bits exactly, so different keys never share a value. Numbers
// below the table's level are ignored, which lets a full channel address find its group.
template <class Record, int Level>
uint64_t TChannelTable<Record, Level>::KeyOf(const SData& key) {
  const uint16_t k[4] = {key.A1, key.A2, key.A3, key.A4};
  uint64_t packed = 0;
  for (int i = 0; i < Level; ++i) packed = (packed << 16) | k[i];
  return packed;
}

// The caller must hold the lock, as for Reindex.
template <class Record, int Level>
long TChannelTable<Record, Level>::IndexOf(const SData& key) const {
  const auto it = index_.find(KeyOf(key));
  return it == index_.end() ? -1 : static_cast<long>(it->second);
}

template <class Record, int Level>
void TChannelTable<Record, Level>::Reindex() {
  index_.clear();
  // emplace does not overwrite an existing key, so walking from the front leaves each key pointing
  // at its first record.
  for (size_t i = 0; i < records_.size(); ++i) index_.emplace(KeyOf(AddressOf(records_[i])), i);
}

template <class Record, int Level>
uint16_t TChannelTable<Record, Level>::FindFreeNumber(const SData& parent) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // One bit per possible number: 8192 bytes hold 65536 bits. Number 13 is byte 1, bit 5. One pass
  // marks the numbers taken under the parent, in whatever order the records stand; with 1, 2 and 4
  // taken the search below returns 3.
  std::vector<uint8_t> used(8192, 0);
  const uint16_t p[4] = {parent.A1, parent.A2, parent.A3, parent.A4};
  for (const Record& r : records_) {
    uint16_t n[4];
    NumbersOf(r, n);
    bool same_parent = true;
    for (int i = 0; i < Level - 1; ++i)
      if (n[i] != p[i]) same_parent = false;
    if (!same_parent) continue;
    const uint16_t own = n[Level - 1];
    used[own >> 3] |= static_cast<uint8_t>(1u << (own & 7));
  }
  // The counter is wider than the numbers on purpose: a 16-bit one would wrap from 65535 to 0 and
  // the loop would not end when every number is taken.
  for (uint32_t number = 1; number <= 65535; ++number)
    if (!(used[number >> 3] & (1u << (number & 7)))) return static_cast<uint16_t>(number);
  return 0;
}

template <class Record, int Level>
bool TChannelTable<Record, Level>::Put(Record& record) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (!refused_path_.empty()) return false;
  uint16_t n[4];
  NumbersOf(record, n);
  // Only the parent numbers must be given; whether the parent group itself exists in its own table
  // is not checked here.
  for (int i = 0; i < Level - 1; ++i)
    if (n[i] == 0) return false;
  // The lock is held from this choice to the insertion, so no other thread can take the same
  // number in between. The number goes into the caller's record, which is how the caller learns
  // it.
  if (n[Level - 1] == 0) {
    const uint16_t free_number = FindFreeNumber(AddressOf(record));
    if (free_number == 0) return false;
    if constexpr (Level == 1) record.A1 = free_number;
    if constexpr (Level == 2) record.A2 = free_number;
    if constexpr (Level == 3) record.A3 = free_number;
    if constexpr (Level == 4) record.A4 = free_number;
  }
  const SData key = AddressOf(record);
  // A replacement keeps its position, so the index stays valid. It comes before the limit check,
  // so a full table still accepts updates of its records.
  if (const long at = IndexOf(key); at >= 0) {
    records_[static_cast<size_t>(at)] = record;
    changed_ = true;
    return true;
  }
  if (limit_ != 0 && records_.size() >= limit_) return false;
  bool pushed = false;
  try {
    // Channels grow by a fixed step, the group tables to twice their capacity plus one: 100
    // becomes 201.
    if (records_.size() == records_.capacity()) {
      records_.reserve(records_.capacity() + (Level == 4 ? kChannelGrowStep : records_.capacity() + 1));
    }
    records_.push_back(record);
    pushed = true;
    index_.emplace(KeyOf(key), records_.size() - 1);
  } catch (const std::bad_alloc&) {
    // The record went in but its index entry did not; taking it out again keeps the vector and the
    // index in step.
    if (pushed) records_.pop_back();
    return false;
  }
  changed_ = true;
  return true;
}

template <class Record, int Level>
bool TChannelTable<Record, Level>::Delete(const SData& mask) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (!refused_path_.empty()) return false;
  const size_t before = records_.size();
  records_.erase(std::remove_if(records_.begin(), records_.end(),
                                [&](const Record& r) { return AddressOf(r).Matches(mask); }),
                 records_.end());
  // Nothing matched: the positions still hold and the table is not marked changed.
  if (records_.size() == before) return false;
  Reindex();
  changed_ = true;
  return true;
}

// Also empties a refused table, but does not lift the refusal, so SaveToFile still declines. The
// changed mark means that the next save of a table not refused writes an empty file.
template <class Record, int Level>
void TChannelTable<Record, Level>::Clear() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  records_.clear();
  index_.clear();
  changed_ = true;
}

template <class Record, int Level>
bool TChannelTable<Record, Level>::LoadFromFile(const std::string& folder) {
  const std::string path = folder + FileName();
  std::string bytes;
  int error = 0;
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // Only a file that is there and cannot be taken refuses the table: a
  // missing file holds nothing that a save could lose.
  auto refuse = [&](std::string reason) {
    refused_path_ = path;
    refusal_reason_ = std::move(reason);
    return false;
  };
  // Each load judges the file afresh. Lifting the old refusal before the read means that a missing
  // file returns false yet leaves the table open for editing.
  refused_path_.clear();
  refusal_reason_.clear();
  if (!sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes, &error)) {
    if (error == ENOENT) return false;
    return refuse("ошибка чтения: " + sys::WholeFileReadReason(sys::kSiteTableLimit, error));
  }
  // A level-1 record is 53 bytes, so 106 bytes are two records and 107 are refused as a whole,
  // before any record is added. A size of 0 passes as no records.
  if (bytes.size() % sizeof(Record) != 0) return refuse(SizeRefusal(bytes.size(), sizeof(Record)));
  try {
    records_.reserve(records_.size() + bytes.size() / sizeof(Record));
    for (size_t at = 0; at + sizeof(Record) <= bytes.size(); at += sizeof(Record)) {
      Record r;
      std::memcpy(&r, bytes.data() + at, sizeof r);
      if (KeyComplete(r)) {
        records_.push_back(r);
        // When the file brings a key twice, both records stay in the vector, but the index keeps
        // the first and lookups return that one.
        index_.emplace(KeyOf(AddressOf(r)), records_.size() - 1);
      }
    }
  } catch (const std::bad_alloc&) {
    // Records taken before the memory ran out stay in the table, and the last may lack its index
    // entry, hence the rebuild. The refusal then keeps this partial table from replacing the file.
    Reindex();
    return refuse("не хватает памяти для записей файла");
  }
  changed_ = false;
  return true;
}

template <class Record, int Level>
bool TChannelTable<Record, Level>::SaveToFile(const std::string& folder, const SData& mask, std::string* reason) {
  const std::string path = folder + FileName();
  std::string why;
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  const auto fail = [&](std::string text) {
    if (reason) *reason = std::move(text);
    return false;
  };
  // A refused file is never replaced by what the table holds without it.
  if (!refused_path_.empty())
    return fail("файл не прочитан (" + refusal_reason_ + "), уровень открыт только для чтения");
  // exchange reads and clears the flag in one step, so only one save per level and run sees true.
  // The flag is used up even if this save fails later, and it belongs to the level, not to the
  // folder.
  const bool first = first_write[Level - 1].exchange(false);
  // The full names are compared, so saving to another folder does not use up the copy still owed
  // to the refused file.
  if (keep_before_save_ == path) {
    // The file the operator chose to start anew: without its copy in "old/"
    // nothing is written.
    if (!KeepInOldFolder(path, &why)) return fail(why);
    // Cleared only once the copy exists; after a failed copy the next save tries again.
    keep_before_save_.clear();
  } else if (first) {
    // The result is ignored here: failing to make the routine copy does not stop the save.
    KeepInOldFolder(path, &why);
  }
  std::string bytes;
  bytes.reserve(records_.size() * sizeof(Record));
  // Records go out as their raw bytes in table order, so the packed structs define the file format
  // and Sort decides the order on disk.
  for (const Record& r : records_)
    if (AddressOf(r).Matches(mask)) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  int error = 0;
  // On failure the changed mark stays set, so SaveChannelTreeLists tries this table again next
  // time.
  if (!sys::WriteFileAtomically(path, bytes, &error)) return fail(std::string("ошибка записи: ") + std::strerror(error));
  changed_ = false;
  return true;
}

template <class Record, int Level>
bool TChannelTable<Record, Level>::Refused() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return !refused_path_.empty();
}

template <class Record, int Level>
std::string TChannelTable<Record, Level>::RefusedPath() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // A copy made under the lock, so a later load cannot change the string in the caller's hands.
  return refused_path_;
}

template <class Record, int Level>
std::string TChannelTable<Record, Level>::RefusalReason() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return refusal_reason_;
}

template <class Record, int Level>
void TChannelTable<Record, Level>::StartAnew() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (refused_path_.empty()) return;
  // The name must be taken over before it is cleared below: it tells SaveToFile which file to copy
  // first. Clear locks again, which the recursive mutex allows.
  keep_before_save_ = refused_path_;
  refused_path_.clear();
  refusal_reason_.clear();
  Clear();
}

// Unlike StartAnew, this keeps the records and asks for no copy of the refused file.
template <class Record, int Level>
void TChannelTable<Record, Level>::ForgetRefusal() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  refused_path_.clear();
  refusal_reason_.clear();
}

// Orders by number, level by level, so 1.9 comes before 1.10. Channels that share an address are
// ordered by DTYPE, and the stable sort leaves full ties as they stood. As Reindex keeps the first
// of equal keys, a lookup of a doubled channel finds the lowest DTYPE afterwards.
template <class Record, int Level>
void TChannelTable<Record, Level>::Sort() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  std::stable_sort(records_.begin(), records_.end(), [](const Record& a, const Record& b) {
    uint16_t x[4], y[4];
    NumbersOf(a, x);
    NumbersOf(b, y);
    for (int i = 0; i < Level; ++i)
      if (x[i] != y[i]) return x[i] < y[i];
    if constexpr (Level == 4) return a.DTYPE < b.DTYPE;
    return false;
  });
  Reindex();
}

template <class Record, int Level>
bool TChannelTable<Record, Level>::GetName(const SData& key, std::string* name) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (const long at = IndexOf(key); at >= 0) {
    if (name) *name = RecordName(records_[static_cast<size_t>(at)]);
    return true;
  }
  if (name) *name = "*";
  return false;
}

template <class Record, int Level>
int TChannelTable<Record, Level>::Count() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return static_cast<int>(records_.size());
}

// An index is good only while the table stands still: Delete and Sort move records, so a walk
// should hold Lock from Count to its last GetAt. A null `out` just tests the index.
template <class Record, int Level>
bool TChannelTable<Record, Level>::GetAt(int index, Record* out) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (index < 0 || static_cast<size_t>(index) >= records_.size()) return false;
  if (out) *out = records_[static_cast<size_t>(index)];
  return true;
}

template <class Record, int Level>
bool TChannelTable<Record, Level>::Exists(const SData& key) {
  return Find(key, nullptr);
}

template <class Record, int Level>
bool TChannelTable<Record, Level>::Find(const SData& key, Record* out) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  const long at = IndexOf(key);
  if (at < 0) return false;
  if (out) *out = records_[static_cast<size_t>(at)];
  return true;
}

template <class Record, int Level>
bool TChannelTable<Record, Level>::changed() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return changed_;
}

template <class Record, int Level>
void TChannelTable<Record, Level>::SetChanged(bool changed) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  changed_ = changed;
}

// The member bodies live in this source file and the header declares these instantiations extern,
// so a table for another record type or level needs its own line here or it will not link.
template class TChannelTable<SConfigA1, 1>;
template class TChannelTable<SConfigA2, 2>;
template class TChannelTable<SConfigA3, 3>;
template class TChannelTable<SConfigA4, 4>;

std::string OldFolderName(const std::string& path, int day, int month, int year, int hour, int minute) {
  char stamp[40];
  // For "data/A1.DAT" on 5 March 2024 at 09:07 the result is "data/old/05_03_24 09_07 A1.DAT". The
  // stamp stops at minutes, so two copies made within one minute get the same name.
  std::snprintf(stamp, sizeof stamp, "%02u_%02u_%02u %02u_%02u ", static_cast<unsigned>(day),
                static_cast<unsigned>(month), static_cast<unsigned>(year % 100), static_cast<unsigned>(hour),
                static_cast<unsigned>(minute));
  return FolderOf(path) + "old/" + stamp + NameOf(path);
}

bool MoveToOldFolder(const std::string& path) {
  const std::string target = OldFolderNameNow(path);
  // rename also fails when "old/" is missing; that case falls through to the copy and is turned
  // down by the folder check below.
  if (std::rename(path.c_str(), target.c_str()) == 0) return true;
  // Another file system: copy, then remove the original.
  std::string bytes;
  if (!sys::ReadWholeFile(path, sys::kSiteTableLimit, bytes)) return false;
  struct stat folder {};
  if (::stat(FolderOf(target).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return false;
  // The original is removed only after the copy is written, so a failed write leaves it in place.
  if (!sys::WriteFileAtomically(target, bytes)) return false;
  std::remove(path.c_str());
  return true;
}

void ResetFirstWriteFlags() {
  for (auto& flag : first_write) flag = true;
}

std::vector<RefusedTable> RefusedTables() {
  std::vector<RefusedTable> refused;
  // A generic lambda, because the four tables are different types without a common base.
  auto note = [&refused](int level, auto* table) {
    if (table && table->Refused()) refused.push_back({level, table->RefusedPath(), table->RefusalReason()});
  };
  note(1, A1List);
  note(2, A2List);
  note(3, A3List);
  note(4, A4List);
  return refused;
}

// A level outside 1..4, or one whose table has not been created, is ignored.
void StartTableAnew(int level) {
  switch (level) {
    case 1: if (A1List) A1List->StartAnew(); break;
    case 2: if (A2List) A2List->StartAnew(); break;
    case 3: if (A3List) A3List->StartAnew(); break;
    case 4: if (A4List) A4List->StartAnew(); break;
    default: break;
  }
}

}  // namespace channels

// Tables that already exist are kept with their records, so a repeated call does no harm.
void CreateChannelTreeLists() {
  if (!A1List) A1List = new channels::TA1List;
  if (!A2List) A2List = new channels::TA2List;
  if (!A3List) A3List = new channels::TA3List;
  if (!A4List) A4List = new channels::TA4List;
}

void FreeChannelTreeLists() {
  delete A1List;
  delete A2List;
  delete A3List;
  delete A4List;
  // The null pointers make a second call harmless and let the functions below see that the tables
  // are gone. No other thread may still be using a table at this point.
  A1List = nullptr;
  A2List = nullptr;
  A3List = nullptr;
  A4List = nullptr;
}

void ClearChannelTreeLists() {
  // The comma joins both calls into one statement, so both depend on the null check.
  if (A1List) A1List->Clear(), A1List->ForgetRefusal();
  if (A2List) A2List->Clear(), A2List->ForgetRefusal();
  if (A3List) A3List->Clear(), A3List->ForgetRefusal();
  if (A4List) A4List->Clear(), A4List->ForgetRefusal();
}

bool LoadChannelTreeLists(const std::string& folder, bool clear) {
  if (!A1List || !A2List || !A3List || !A4List) return false;
  if (clear) {
    ClearChannelTreeLists();
    // Emptied to take the files: no edit of the operator's. A file that then
    // fails to load is not overwritten by its empty table at the next save.
    A1List->SetChanged(false);
    A2List->SetChanged(false);
    A3List->SetChanged(false);
    A4List->SetChanged(false);
  }
  bool ok = A1List->LoadFromFile(folder);
  // The load stands before `&& ok` so that it runs even after an earlier failure; the other way
  // round, short-circuiting would skip the remaining files. A missing file also makes the result
  // false.
  ok = A2List->LoadFromFile(folder) && ok;
  ok = A3List->LoadFromFile(folder) && ok;
  ok = A4List->LoadFromFile(folder) && ok;
  return ok;
}

bool SaveChannelTreeLists(const std::string& folder, std::vector<channels::TableSaveFailure>* failures) {
  if (!A1List || !A2List || !A3List || !A4List) return false;
  bool ok = true;
  const SData all;
  auto save = [&](int level, auto* table) {
    // A table without changes is passed over, so a refused one is reported as a failure only when
    // it is marked changed.
    if (!table->changed()) return;
    std::string reason;
    if (table->SaveToFile(folder, all, &reason)) return;
    ok = false;
    if (failures) failures->push_back({level, folder + table->FileName(), reason});
  };
  save(1, A1List);
  save(2, A2List);
  save(3, A3List);
  save(4, A4List);
  return ok;
}

void SortChannelTreeLists() {
  if (A1List) A1List->Sort();
  if (A2List) A2List->Sort();
  if (A3List) A3List->Sort();
  if (A4List) A4List->Sort();
}

std::string BuildChannelName(uint32_t a12, uint32_t a34, int mask, bool fallback) {
  // For example a12 = 0x00020001 gives A1 = 1 and A2 = 2.
  return BuildChannelName(SData(static_cast<uint16_t>(a12 & 0xFFFF), static_cast<uint16_t>(a12 >> 16),
                                static_cast<uint16_t>(a34 & 0xFFFF), static_cast<uint16_t>(a34 >> 16)),
                          mask, fallback);
}

std::string BuildChannelName(const SData& address, int mask, bool fallback) {
  std::string text;
  if (!A1List || !A2List || !A3List || !A4List) return text;
  bool at_start = true;
  const uint16_t numbers[4] = {address.A1, address.A2, address.A3, address.A4};
  for (int level = 1; level <= 4; ++level) {
    // Bit 0 is level 1, so mask 12 (4 + 8) takes the names of levels 3 and 4 only.
    if (!(mask & (1 << (level - 1)))) continue;
    std::string name;
    bool found = false;
    switch (level) {
      // Each level is asked for with the numbers down to its own. GetName puts "*" into `name`
      // when it finds nothing, but the text is used only when `found` is true.
      case 1: found = A1List->GetName(SData(address.A1, 0, 0, 0), &name); break;
      case 2: found = A2List->GetName(SData(address.A1, address.A2, 0, 0), &name); break;
      case 3: found = A3List->GetName(SData(address.A1, address.A2, address.A3, 0), &name); break;
      default: found = A4List->GetName(address, &name); break;
    }
    if (found) {
      if (!at_start) text += '.';
      text += name;
      at_start = false;
    } else if (fallback) {
      if (!at_start) text += '.';
      text += "A" + std::to_string(level) + "=" + std::to_string(static_cast<unsigned>(numbers[level - 1]));
      at_start = false;
    } else if (level < 4) {
      at_start = true;
    }
  }
  return text;
}

std::string GetChannelDisplayName(const SData& a) {
  int mask = 12;
  if (a.A1 && a.A2 && a.A3 && a.A4 == 0)
    mask = 14;
  else if (a.A1 && a.A2 && a.A3 == 0 && a.A4 == 0)
    mask = 15;
  return BuildChannelName(a, mask, true);
}

// This mark is separate from the tables' own changed flags: setting or clearing it has no effect
// on what SaveChannelTreeLists writes.
void MarkChannelTreeChanged() { tree_changed = true; }
bool ChannelTreeChangedMark() { return tree_changed.load(); }
void ClearChannelTreeChangedMark() { tree_changed = false; }
