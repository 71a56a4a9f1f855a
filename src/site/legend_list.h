#pragma once
// The legends of a site: the human names of its devices (channel 0) and of
// their channels, keyed by equipment-table row number and channel. They live
// in the site's "object.leg" and in the controller's legend memory; this list
// converts between the file, the controller block and the checksum forms.
//
// Text forms:
//   - record (SLegend::text) and file: Windows Cyrillic (1251) bytes, the
//     OEM pseudo-graphic characters 176..215 kept as "$nnn" escapes;
//   - controller block: OEM Cyrillic (866) bytes with the escapes undone;
//   - the std::string texts of GetText/GetTextOr/Add: UTF-8.
//
// "object.leg": CR LF lines "%u,%u,%s" (row, channel, text), no header;
// everything from the first ';' of a line is a comment, so a legend text
// cannot hold ';'.
//
// Operations report by their result only and show no message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "site/legend_record.h"

// Number of records by which a full list grows.
inline constexpr int kLegendListGrowth = 300;

namespace site {

// The 1251 text of a legend record in the OEM (866) code page; characters
// the OEM page lacks become '?'. Bytes below 128 are kept.
std::string LegendTextToOem(std::string_view cp1251);
// The OEM (866) bytes in the Windows (1251) code page; the pseudo-graphic
// characters the Windows page lacks become '?'.
std::string LegendTextFromOem(std::string_view oem);

}  // namespace site

class TLegendList {
 public:
  explicit TLegendList(int capacity);
  ~TLegendList();
  TLegendList(const TLegendList&) = delete;
  TLegendList& operator=(const TLegendList&) = delete;

  // Enlarges the array by kLegendListGrowth zero-filled records; false (list
  // unchanged) when the larger array cannot be had.
  bool Grow();
  // Overwrites the record with the same row and channel, or appends;
  // modified set; false only when growth fails.
  bool SetLegend(const SLegend& legend);
  // Appends without looking for an equal key; the UTF-8 text is converted to
  // 1251 and cut to 149 characters; modified set.
  bool Add(uint8_t row, uint8_t channel, const std::string& utf8_text);
  // Removes every record with that row and channel.
  void Delete(uint8_t row, uint8_t channel);
  // Removes the record at the index, order kept; outside the list nothing.
  void DeleteAt(int index);
  // Overwrites the record at the index (its key may change); modified set.
  // False outside the list.
  bool ReplaceAt(int index, const SLegend& legend);
  // Every record with row >= `row` gets row + 1; true when any changed.
  bool InsertRowNumber(uint8_t row);
  // Removes the records of the row, then moves every record of a greater row
  // one down; true when a record was removed.
  bool DeleteRow(uint8_t row);

  // The text in UTF-8; empty when there is none.
  std::string GetText(uint8_t row, uint8_t channel) const;
  std::string GetTextString(uint8_t row, uint8_t channel) const { return GetText(row, channel); }
  std::string GetTextOr(uint8_t row, uint8_t channel, const std::string& default_text) const;
  // The record's own (1251) text; nullptr when there is none.
  const char* RecordText(uint8_t row, uint8_t channel) const;
  // Copies at most size-1 bytes of the record's (1251) text and a 0 byte;
  // false when there is none (or no room at all).
  bool CopyText(uint8_t row, uint8_t channel, size_t size, char* buffer) const;
  bool Exists(uint8_t row, uint8_t channel) const;
  void Clear();

  // The file "object.leg".
  bool SaveToFile(const std::string& path);
  // A line whose row or channel is damaged ("7x", "abc", empty, above 255)
  // refuses the file with the list as it was and `error` naming the file
  // and the line; a line without its two ',' is no legend and is left out.
  // A file that cannot be read empties the list.
  bool LoadFromFile(const std::string& path, std::string* error = nullptr);
  // LoadFromFile on the file's bytes (`path` names the file in `error`).
  bool LoadFromBytes(std::string_view bytes, std::string* error = nullptr, const std::string& path = std::string());
  // The controller block: records row, channel, text, 0; then 0xFF. The list
  // is not cleared; records replace by key. Returns the count afterwards.
  int LoadFromBlock(const uint8_t* block, int length, bool oem);
  // Writes at most `budget` bytes; returns the bytes written.
  int SaveToBlock(uint8_t* out, int budget, bool oem) const;
  // Sum of SLegend::PackedSize plus the end byte.
  int PackedSize(bool oem) const;

  // The legend checksum, additive and CRC form. With the OEM flag (always
  // for the additive form) they are computed over the controller block of
  // SaveToBlock: the sum of its bytes and their CRC-16/XMODEM, what the
  // controller computes over its legend memory. The "$nnn" escapes count as
  // the one byte the controller holds.
  uint16_t Sum() const;
  uint16_t Crc(bool oem) const;

  int capacity() const { return capacity_; }
  int count() const { return count_; }
  const SLegend& at(int index) const { return records_[index]; }
  bool IsModified() const { return modified_ != 0; }
  void SetModified(bool modified) { modified_ = modified ? 1 : 0; }

  // Crc(true) when the list was last read from its file.
  uint16_t stored_crc = 0;

 private:
  int IndexOf(uint8_t row, uint8_t channel) const;
  bool Append(const SLegend& legend);

  int capacity_;
  SLegend* records_;
  int count_ = 0;
  uint8_t modified_ = 0;
};

// The legends of the current site (capacity 300, grows).
extern TLegendList* CurrentLegendList;
