#pragma once
// The controller's equipment table: one 8-byte row per device on its line,
// at most 256, numbered from 0 without gaps. The same 8 bytes are kept in
// memory, in the controller's table and, as numbers, in the site file.
//
// The CRC forms of the table checksums use Crc16Step (foundation/checksums.h),
// the step behind every CRC form of the configuration checksums.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/checksums.h"

namespace foundation {
class SavedFileCheck;
}

#pragma pack(push, 1)
struct SZvdRow {
  uint8_t number;  // row number
  uint8_t ADDR;    // line address
  uint8_t TYPE;    // device type; 255 = empty row
  uint8_t STATE;   // flag byte (kState*)
  int8_t TEMP;     // temperature, or the line interface unit's state index
  uint8_t ADD;     // input states, channel n = bit n-1
  uint8_t LEFT;    // first setting byte of the type
  uint8_t RIGHT;   // second setting byte of the type

  SZvdRow() { Clear(); }
  // All zero except TYPE 255.
  void Clear();

  // Letters of the set STATE bits in the order 0x80, 0x40, 0x20, 0x10, 0x08,
  // 0x02 ("С", "Н", "В", "О", "М", "К").
  std::string StateLetters() const;
  // TYPE 1, 2, 3, 4, 7, 13, 14, 18, 19, 20, 29, 31, 32 carry a temperature.
  bool HasTemperature() const;
  // Kind of one channel: 0 none/unused, 1 guard, 2 fire, 3 smoke, 4 matching
  // (output).
  int ChannelKind(int channel) const;

  // The row line of the site file without its comment:
  // "#%3u,%3u,%3u,%3u,%3d,%3u,%3u,%3u" (equipment_table_file.cpp).
  std::string Format() const;
  // Reads a row line (at most 199 characters looked at, at least 14, '#'
  // first); eight numbers after '#' and each ',': the bytes 0..255, TEMP
  // -128..127; the fields after the last ',' are absent and read as 0. A
  // damaged number ("7x", "abc", empty, out of range) is refused on line
  // `line_number` in `check` (when given) and the row is left unchanged.
  bool Parse(std::string_view line, foundation::SavedFileCheck* check = nullptr, int line_number = 0);

  // The 8 bytes as they travel.
  const uint8_t* Bytes() const { return &number; }
  uint8_t* Bytes() { return &number; }
  bool operator==(const SZvdRow& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SZvdRow) == 8);

// STATE bits.
inline constexpr uint8_t kStateAlarm = 0x80;    // С
inline constexpr uint8_t kStateFaulty = 0x40;   // Н
inline constexpr uint8_t kStateOff = 0x20;      // В: polling switched off
inline constexpr uint8_t kStateGuard = 0x10;    // О: on guard

// TYPE codes used by the table's own algorithms.
inline constexpr uint8_t kTypeNotPolled = 0;
inline constexpr uint8_t kTypeController = 8;   // sub-line controller, LEFT rows follow
inline constexpr uint8_t kTypeOmvr = 9;         // line interface unit
inline constexpr uint8_t kTypeEmpty = 255;

// Short name of a row's TYPE; "?" for TYPE 34 and above.
std::string GetEquipmentTypeName(const SZvdRow& row);

class TZVDList {
 public:
  explicit TZVDList(int capacity);
  ~TZVDList();
  TZVDList(const TZVDList&) = delete;
  TZVDList& operator=(const TZVDList&) = delete;

  // Overwrites the row with the same number (modified only when a byte
  // differs) or appends it; false when the table is full and the number new.
  bool SetRow(const SZvdRow& row);
  // Appends a row numbered by its index with STATE 0x10, TEMP 0, ADD 0.
  bool AddDevice(uint8_t type, uint8_t address, uint8_t left, uint8_t right, int* row_number = nullptr);
  bool GetRow(int row_number, SZvdRow* row) const;
  // Overwrites the row with that number; false when there is none.
  bool UpdateRow(int row_number, const SZvdRow& row);
  // Highest row number + 1; 0 for an empty table.
  int NextRowNumber() const;
  // Removes the row, closes the gap and renumbers the rows behind it.
  bool DeleteRow(int row_number);
  // Opens a row at number k (its former bytes with TYPE 0); the index, or -1
  // when the table is empty, holds 255 rows or more, or k >= count.
  int InsertRowBefore(int row_number);
  void Clear();
  bool IsModified() const { return modified_ != 0; }
  void SetModified(bool modified) { modified_ = modified ? 1 : 0; }

  // The two table checksums in their additive and CRC forms.
  uint16_t SumAddrType() const;
  uint16_t SumStateLinks() const;
  uint16_t CrcAddrType() const;
  uint16_t CrcStateLinks() const;

  // LEFT and RIGHT of the first TYPE 9 row.
  bool FindOmvrRow(int* station, int* site) const;

  // Text of a device's legend (row, channel) for the duplicate report; an
  // empty function or text leaves the column empty.
  using LegendLookup = std::function<std::string(uint8_t row, uint8_t channel)>;
  // Appends the report of rows with equal ADDR among indexes first ..
  // first+n-1 to `out`; true when a duplicate was found. Devices behind a
  // TYPE 8 row are compared only among themselves.
  bool ReportDuplicateAddresses(int first, int n, std::string* out, const LegendLookup& legend) const;

  int capacity() const { return capacity_; }
  int count() const { return count_; }
  // Row by index (0 .. count-1).
  const SZvdRow& at(int index) const { return rows_[index]; }
  SZvdRow* rows() { return rows_; }

  uint16_t stored_addr_type_crc = 0;
  uint16_t stored_state_links_crc = 0;

 private:
  int IndexOf(int row_number) const;

  int capacity_;
  SZvdRow* rows_;
  int count_ = 0;
  uint8_t modified_ = 0;
};

// The global lists of the current site that belong to this unit.
extern TZVDList* CurrentZvdList;
