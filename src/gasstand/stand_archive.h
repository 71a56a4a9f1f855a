#pragma once
// The stand's archive of calibration files (".rmp"): the files of a folder,
// and of its sub-folders when asked, each with the serials of its run's
// meters, the cells holding a searched serial marked; and the report
// program's input made from one file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gasstand {

struct ArchiveRow {
  // The file's path from the listed folder ("15/3.rmp" for a file of a day
  // folder below it).
  std::string relative;
  // Run meters 1..8 (0 where the run had none).
  std::array<uint32_t, 8> serials{};
  // True where the serial is the searched one.
  std::array<bool, 8> marked{};
  // A BlockId that is no serial ("7x-5", "300-5", empty): marked, its text
  // as the file holds it shown as it is and never found by a search (its
  // serial is 0); `damaged` the refusal naming the file and the line of the
  // first one.
  std::array<std::optional<std::string>, 8> damaged_text{};
  std::string damaged;
  bool Matches() const;
};

// Lists the calibration files of `folder` in name order (a sub-folder,
// when `recurse`, where its name falls among the files); with
// `only_matching` only the files holding `searched` (a search for 0 holds
// nothing). A file that cannot be read lists with no serials.
void ListCalibrationFolder(const std::string& folder, bool recurse, uint32_t searched, bool only_matching,
                           std::vector<ArchiveRow>& rows);
// The serials of one calibration file into the row (its damaged ones
// marked); false when it cannot be read.
bool ReadCalibrationSerials(const std::string& path, ArchiveRow& row);
// The serials of a calibration file's bytes, read line by line as the ini
// file reads them but without keeping the rest (the packets): the same
// serials as the file's run read whole, in a fraction of the time. A
// BlockId that is no "year-number" (year 0..255, number 0..65535, each a
// whole number; no dash: number 0) reads as 0, its text in `damaged_text`.
std::array<uint32_t, 8> CalibrationSerialsFromBytes(
    std::string_view bytes, std::array<std::optional<std::string>, 8>* damaged_text = nullptr);

// The name of the search field in its refusal.
inline constexpr const char* kSearchField = "Поиск в подкаталогах";
// The search text read as a serial (year, "-", number, each whole); empty,
// with the operator's message in `refusal`, when it is no block name.
std::optional<uint32_t> SearchSerial(const std::string& text, std::string* refusal);

// The report program's input made from the calibration file `path`
// (archive variant); false, with the reason, when the file cannot be read
// or the input cannot be written.
bool WriteArchiveReport(const std::string& path, const std::string& input_path, std::string& error);

}  // namespace gasstand
