#pragma once
// The small record lists of the line tools:
//   TRUFSearchList   the devices a line search found ("find.csv" in the
//                    site folder, one SRufDevice::FormatLine per line);
//   TDatchikInfoList per-device additional parameters ("object.id");
//   TRUF47IDList     device identity records ("id.dat" of the program).
// All files are CR LF text. Operations report by their result only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "site/found_device.h"

class TZVDList;

class TRUFSearchList {
 public:
  explicit TRUFSearchList(int32_t capacity);
  ~TRUFSearchList();
  TRUFSearchList(const TRUFSearchList&) = delete;
  TRUFSearchList& operator=(const TRUFSearchList&) = delete;

  // Appends a copy of the device; false when the list is full.
  bool Add(const SRufDevice& device);
  // Copies the first record with that address; false when none.
  bool FindByAddress(uint8_t address, SRufDevice* out) const;
  // A fresh equipment table from the found devices (controllers on the line
  // make no row); false without a table or when it ends up empty.
  bool MakeTable(TZVDList* table) const;
  void Clear() { count_ = 0; }

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  // Record i of 0 .. count() - 1.
  const SRufDevice& operator[](int32_t i) const { return records_[static_cast<size_t>(i)]; }
  SRufDevice& operator[](int32_t i) { return records_[static_cast<size_t>(i)]; }

 private:
  int32_t capacity_;
  std::vector<SRufDevice> records_;  // capacity_ zero-filled records
  int32_t count_ = 0;
};

namespace site {

// The index of the first record with that address found by that search
// pass (`search_mode` 1: the CRC-protocol search, 0: the classic one), -1
// when none. A controller with both searches lists a device that answers
// both protocols twice, once per pass, and each row stands for its own
// record.
int32_t FindFoundDevice(const TRUFSearchList& list, uint8_t address, uint8_t search_mode);

// "find.csv": every record's line and CR LF. A damaged line refuses the
// file: false, the list as it was, and in `check` (in `error` for the file)
// the operator's text naming the file and the line. A file that cannot be
// read empties the list and gives false with the text that says why.
std::string FormatFoundDevices(const TRUFSearchList& list);
bool ParseFoundDevices(std::string_view bytes, TRUFSearchList* list, foundation::SavedFileCheck& check);
bool SaveFoundDevices(const std::string& path, const TRUFSearchList& list);
bool LoadFoundDevices(const std::string& path, TRUFSearchList* list, std::string* error = nullptr);

}  // namespace site

#pragma pack(push, 1)
struct SDatchikInfo {
  uint8_t row = 0;        // equipment-table row number
  uint8_t status = 0;
  uint8_t flags[8] = {};  // 64 flag bits
  uint16_t value = 0;

  // "%3u;%3u;%02X.%02X.%02X.%02X.%02X.%02X.%02X.%02X;%5u"
  std::string FormatLine() const;
  // All eleven fields of the line form (blanks already removed), each
  // number whole within its place; otherwise refused in `check` (line
  // `line_number`) and the record is unchanged.
  bool ParseLine(std::string_view line, foundation::SavedFileCheck* check = nullptr, int line_number = 0);
};
#pragma pack(pop)

inline constexpr int kDatchikInfoGrowth = 300;

class TDatchikInfoList {
 public:
  explicit TDatchikInfoList(int32_t capacity);
  ~TDatchikInfoList();
  TDatchikInfoList(const TDatchikInfoList&) = delete;
  TDatchikInfoList& operator=(const TDatchikInfoList&) = delete;

  bool Grow();
  void Clear() { count_ = 0; }
  bool Add(const SDatchikInfo& record);
  bool SaveToFile(const std::string& path);
  // Lines of 28 characters or fewer are no records; a longer line that does
  // not read refuses the file: false, the list as it was, the operator's
  // text naming the file and the line in `error`.
  bool LoadFromFile(const std::string& path, std::string* error = nullptr);
  bool LoadFromBytes(std::string_view bytes, foundation::SavedFileCheck& check);
  bool LoadFromBytes(std::string_view bytes);
  std::string FormatFile() const;

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  const SDatchikInfo& at(int32_t i) const { return records_[static_cast<size_t>(i)]; }
  bool IsModified() const { return modified_ != 0; }

 private:
  int32_t capacity_;
  std::vector<SDatchikInfo> records_;
  int32_t count_ = 0;
  uint8_t modified_ = 0;
};

struct SRuf47Id {
  static constexpr size_t kText1Size = 100;
  static constexpr size_t kText2Size = 300;
  uint8_t numbers[4] = {};
  char text1[kText1Size] = {};  // no terminating 0 when full
  char text2[kText2Size] = {};
  std::string Text1() const;
  std::string Text2() const;
};

class TRUF47IDList {
 public:
  explicit TRUF47IDList(int32_t capacity);
  ~TRUF47IDList();
  TRUF47IDList(const TRUF47IDList&) = delete;
  TRUF47IDList& operator=(const TRUF47IDList&) = delete;

  bool Add(const SRuf47Id& record);
  // "n1,n2,n3,n4,text1,text2" a line (lines under 13 characters are no
  // records): each number whole within 0..255 (absent after the line's last
  // ',': 0); a damaged one refuses the file as LoadFromFile of the
  // additional parameters does.
  bool LoadFromFile(const std::string& path, std::string* error = nullptr);
  bool LoadFromBytes(std::string_view bytes, foundation::SavedFileCheck& check);
  bool LoadFromBytes(std::string_view bytes);

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  const SRuf47Id& at(int32_t i) const { return records_[static_cast<size_t>(i)]; }

 private:
  int32_t capacity_;
  std::vector<SRuf47Id> records_;
  int32_t count_ = 0;
  uint8_t modified_ = 0;
};

// The globals of the current site: found devices (260) and additional
// parameters (300, growing).
extern TRUFSearchList* CurrentRufSearchList;
extern TDatchikInfoList* CurrentDatchikInfoList;
