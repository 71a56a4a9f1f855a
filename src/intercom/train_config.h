#pragma once
// The train's list of talk units as the dispatch server's operating mode
// keeps it in a talk-unit controller: for each unit its kind (controller or
// passenger panel), its car's position in the train, the train's and the
// car's factory numbers, its identifier within the car and its serial
// number. The list's checks before a write, its reversal, the standard
// train templates and its ".srv" file (ini sections "[0]", "[1]", ... with
// the keys IsVti, WagonPP, Train, Wagon, IdPu, Year, Number).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace intercom {

struct VTI_TRAIN_PU {
  uint8_t IsVti = 0;
  int32_t WagonPP = 0;
  int32_t Train = 0;
  int32_t Wagon = 0;
  int32_t IdPu = 0;
  uint8_t Year = 0;     // serial number: bits 0..6 the year part, bit 7 a flag
  uint16_t Number = 0;  // serial number: the number part

  bool SerialIsSet() const { return (Year & 0x7F) != 0; }
  bool IsComplete() const { return SerialIsSet() && WagonPP != 0 && Train != 0 && Wagon != 0 && IdPu != 0; }
  bool operator==(const VTI_TRAIN_PU&) const = default;
};

// The largest list the controller keeps.
inline constexpr size_t kVtiTrainListMax = 53;

// The outcome of a check: `ok`, or the index of the entry that fails it
// (-1 when the list is too short to name one).
struct VtiTrainCheck {
  bool ok = true;
  int index = -1;
};

class VTI_TRAIN_PU_LIST {
 public:
  size_t Count() const { return entries_.size(); }
  void Add(const VTI_TRAIN_PU& entry);
  void Insert(int index, const VTI_TRAIN_PU& entry);
  // Null for an index outside the list.
  VTI_TRAIN_PU* Get(int index);
  const VTI_TRAIN_PU* Get(int index) const;
  void Delete(int index);
  void Clear();
  void Swap(int a, int b);
  void Move(int from, int to);

  // Writes the list through a safe save; false (with `error`) when the file
  // could not be written whole.
  bool SaveToFile(const std::string& name, std::string* error = nullptr) const;
  // Replaces the list with the file's; false with the list as it was when
  // the file is missing, cannot be read or holds a damaged number, with the
  // operator's text in `error` (naming the file and the line).
  bool LoadFromFile(const std::string& name, std::string* error = nullptr);
  // The file's text and its reading (the file's bytes as they stand), the
  // list unchanged when it is refused; `path` is the file named in `error`.
  std::string FileText() const;
  bool LoadFromText(const std::string& text, const std::string& path = std::string(), std::string* error = nullptr);

  VtiTrainCheck FindIncomplete() const;
  VtiTrainCheck CheckVtiPlacement() const;
  VtiTrainCheck FindDuplicateSerial() const;
  VtiTrainCheck CheckCarNumbering() const;
  void Reverse();

  // A new entry after the last one: the same car, the next identifier; an
  // empty controller after a closing controller of a longer list.
  VTI_TRAIN_PU NextEntry() const;
  // Appends a standard train of 5 or 7 cars or the "Премиум" train; false
  // when the list would exceed kVtiTrainListMax entries (nothing added).
  enum class Template { kStandard5, kStandard7, kPremium };
  bool AddTemplate(Template kind);

 private:
  std::vector<std::unique_ptr<VTI_TRAIN_PU>> entries_;
};

// The texts of the four checks as the list window shows them.
extern const char* const kVtiTrainIncompleteText;
extern const char* const kVtiTrainPlacementText;
extern const char* const kVtiTrainDuplicateText;
extern const char* const kVtiTrainNumberingText;

// The numbers of grid columns 2..5 (`WagonPP`, `Train`, `Wagon`, `IdPu`)
// as the controller keeps them: one byte each, the train's number two. A
// value outside 0..VtiTrainFieldMax(column) would reach the controller
// cut to its low bits, so it is refused. The largest value of a column
// (0 for a column that is none of these), and the refusal of `value` in
// that column of entry `index`, naming the entry, the field and the range.
int32_t VtiTrainFieldMax(int column);
std::string VtiTrainRangeText(int index, int column, const std::string& value);

// The checks in the order of a write (every field within its range first); `column` the grid column to show
// (-1 keeps it). The first failure, or ok.
struct VtiTrainValidation {
  bool ok = true;
  int index = -1;
  int column = -1;
  std::string text;
};
VtiTrainValidation ValidateTrainList(const VTI_TRAIN_PU_LIST& list);

}  // namespace intercom
