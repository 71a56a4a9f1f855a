#pragma once
// The tables of the fire and guard operator panel (УВЛ) as a site keeps them:
// the fire table "object.01", the guard table "object.02" (the record arrays
// themselves, 8 bytes a row, no header) and the message list "object.msg"
// (866 text, CR LF, "line 1|line 2" a row), with the import operations that
// fill them from a site's source-table sensors.
//
// Message lines are kept in the Windows (1251) code page in the records;
// names and out texts of the operations are UTF-8. Operations report by
// their result only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SUvlFireRecord {
  uint8_t bytes[8] = {};
};
struct SUvlGuardRecord {
  uint8_t bytes[8] = {};
};
static_assert(sizeof(SUvlFireRecord) == 8 && sizeof(SUvlGuardRecord) == 8);

// The records as whole numbers.
struct SUvlFireValues {
  int type = 0, address = 0, heat_mask = 0, t_max = 0, dt = 0, fragment = 0, picket = 0, g = 0, message = 0;
};
struct SUvlGuardValues {
  int type = 0, address = 0, direction = 0, contacts = 0, fragment = 0, picket = 0, g = 0, message = 0;
};
namespace site {

SUvlFireValues DecodeUvlFire(const SUvlFireRecord& r);
SUvlFireRecord EncodeUvlFire(const SUvlFireValues& v);
SUvlGuardValues DecodeUvlGuard(const SUvlGuardRecord& r);
SUvlGuardRecord EncodeUvlGuard(const SUvlGuardValues& v);

}  // namespace site

SUvlFireRecord MakeUvlFireRecord(uint8_t type, uint8_t address, uint8_t channel, uint8_t fragment, uint16_t picket,
                                 bool g, uint16_t message);
SUvlGuardRecord MakeUvlGuardRecord(uint8_t type, uint8_t address, uint8_t channel, uint8_t fragment,
                                   uint16_t picket, bool g, uint16_t message);

// Rows of one record type with a fixed capacity, addressed by index
// 0 .. count-1; every change sets the modified flag.
template <class Record>
class TUvlRows {
 public:
  explicit TUvlRows(int32_t capacity)
      : capacity_(capacity < 0 ? 0 : capacity), records_(static_cast<size_t>(capacity_)) {}

  bool Add(const Record& record);
  // Zeroes the used rows, count 0; the modified flag is left alone.
  void Clear();
  // Opens an empty row at `index`; the last row drops out; count unchanged.
  bool InsertEmpty(int32_t index);
  // Removes the row, the rows behind move up, the last row is cleared.
  void Delete(int32_t index);

  int32_t capacity() const { return capacity_; }
  int32_t count() const { return count_; }
  const Record& at(int32_t i) const { return records_[static_cast<size_t>(i)]; }
  Record& at(int32_t i) { return records_[static_cast<size_t>(i)]; }
  bool IsModified() const { return modified_ != 0; }

 protected:
  int32_t capacity_;
  std::vector<Record> records_;
  int32_t count_ = 0;
  uint8_t modified_ = 0;
};

// A table of 8-byte rows whose file is all capacity rows.
template <class Record>
class TUvlTable : public TUvlRows<Record> {
 public:
  using TUvlRows<Record>::TUvlRows;
  // Every capacity row: capacity x 8 bytes.
  std::string Image() const;
  bool SaveToFile(const std::string& path);
  // False, with the rows read so far kept, when the file is shorter than the
  // table; false with an empty table when it cannot be read.
  bool LoadFromFile(const std::string& path);
  bool LoadFromBytes(std::string_view bytes);
};

class TUVL01List : public TUvlTable<SUvlFireRecord> {
 public:
  using TUvlTable::TUvlTable;
  bool AddSensor(uint8_t type, uint8_t address, uint8_t channel, uint8_t fragment, uint16_t picket, bool g,
                 uint16_t message);
};

class TUVL02List : public TUvlTable<SUvlGuardRecord> {
 public:
  using TUvlTable::TUvlTable;
  bool AddMicrowave(uint8_t address, uint8_t direction, uint8_t fragment, uint16_t picket, bool g, uint16_t message);
  bool AddContact(uint8_t address, uint8_t contact, uint8_t fragment, uint16_t picket, bool g, uint16_t message);
};

struct SUvlMessRecord {
  static constexpr size_t kLine = 17;  // 16 characters and a 0
  char line1[kLine] = {};
  char line2[kLine] = {};
  void Set(std::string_view cp1251_line1, std::string_view cp1251_line2);
};
static_assert(sizeof(SUvlMessRecord) == 34);

class TUVLMessList : public TUvlRows<SUvlMessRecord> {
 public:
  using TUvlRows::TUvlRows;

  // Index of an equal message (letter case ignored), or of the appended one;
  // -1 when the list is full.
  int AddUnique(const SUvlMessRecord& record);
  // Characters 1-16 and 17-32 of the UTF-8 name as the two lines.
  bool AddName(const std::string& utf8_name, uint16_t* number);
  // Part 0: "line 1|line 2", 1: line 1, 2: line 2 (UTF-8), cut to
  // max_length - 1 characters; "?" and false outside the list.
  bool GetText(int32_t index, int part, size_t max_length, std::string* text) const;
  // Every capacity line "line 1|line 2" in code page 866 with CR LF.
  std::string Image() const;
  bool SaveToFile(const std::string& path);
  bool LoadFromFile(const std::string& path);
  bool LoadFromBytes(std::string_view bytes);
};

namespace site {

// The text forms of the tables (the panel window's "*.01t", "*.02t" and
// "*.msgt"), CR LF lines, one a row for every capacity row:
//   fire   the nine decoded values "% 3d % 6d % 14d % 5d % 5d % 8d % 5d %1d % 9d";
//   guard  the eight decoded values "% 3d % 6d % 11d % 8d % 8d % 5d %1d % 9d"
//          (G as 0 or 128);
//   messages "line 1|line 2" in 1251; read back as up to 16 characters
//          before the first "|" and up to 15 after it.
// Reading replaces the table: a line that is not all its numbers, each a
// whole number within its field (type 0..31 / 0..7, address, heat mask,
// direction, contacts 0..255, T max 0..124, dT 0..7, fragment 0..31, picket
// 0..1023, G 0..1 / 0..128, message 0..511), gives an empty row (type 0);
// a message line without "|" an empty message.
std::string FormatUvlFireText(const TUVL01List& table);
void ParseUvlFireText(std::string_view text, TUVL01List* table);
std::string FormatUvlGuardText(const TUVL02List& table);
void ParseUvlGuardText(std::string_view text, TUVL02List* table);
// Whether one line of the fire / guard text form is whole in that sense.
bool IsWholeUvlFireLine(std::string_view line);
bool IsWholeUvlGuardLine(std::string_view line);
std::string FormatUvlMessText(const TUVLMessList& list);
void ParseUvlMessText(std::string_view text, TUVLMessList* list);
// One line of the message text form (1251 bytes) as its reader takes it: the
// leftmost match of "([^|]{0,16})\|([^|]{0,15})", so an over-long first
// part keeps its last 16 characters and the second its first 15. A CR or a
// 0 byte ends the line. False, both parts empty, without "|".
bool SplitUvlMessTextLine(std::string_view line, std::string_view* line1, std::string_view* line2);

}  // namespace site

// Two messages equal but for letter case (1251 letters).
bool SameUvlMessage(const SUvlMessRecord& a, const SUvlMessRecord& b);

bool ImportUvlFireSensor(TUVL01List* table, TUVLMessList* messages, uint8_t type, uint8_t address, uint8_t channel,
                         unsigned fragment, unsigned picket, bool g, const std::string& name, std::string* text);
bool MergeUvlFireSensor(TUVL01List* table, TUVLMessList* messages, uint8_t type, uint8_t address, uint8_t channel,
                        unsigned fragment, unsigned picket, bool g, const std::string& name, std::string* text);
bool ImportUvlGuardSensor(TUVL02List* table, TUVLMessList* messages, uint8_t type, uint8_t address,
                          uint8_t channel, unsigned fragment, unsigned picket, bool g, const std::string& name,
                          std::string* text);
