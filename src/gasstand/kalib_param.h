#pragma once
// KALIBPARAM: the calibration table of one sensor of the stand controller,
// turning its raw 16-bit converter code into a physical value (degrees,
// pressure): points (code, value) kept sorted by code, linear interpolation
// between neighbours, 0 outside the table or with fewer than two points.
//
// Text form, one line a point: "1000=12,500" (the code, "=", the value with
// three decimals and the user's decimal separator). Ini form: keys "Adc<n>"
// (the code) and "Val<n>" (the value) for n = 0, 1, ... in code order up to
// the first missing "Adc<n>"; in a file of its own the section is
// "KALIBDATA", in "params.ini" the stand's "PressureData", "Temp1Data" and
// "Temp2Data".

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/string_list.h"

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace gasstand {

struct KALIBPOINT {
  uint16_t Code = 0;
  float Value = 0.0f;
};

class KALIBPARAM {
 public:
  static constexpr const char* kFileSection = "KALIBDATA";

  // Replaces the value of a point with the same code, or adds the point
  // and sorts the table again.
  void SetPoint(KALIBPOINT point);
  void Clear() { points_.clear(); }
  int Count() const { return static_cast<int>(points_.size()); }
  const std::vector<KALIBPOINT>& Points() const { return points_; }

  double Interpolate(uint16_t code) const;

  // One line a point in code order (the list emptied first); the count.
  int ToStrings(TStringList& strings) const;
  // The table from edited lines "code=value": the code a whole number
  // 0..65535, the value a number typed with ',' or '.'; a line whose code
  // and value are both blank is skipped. Any other line that is no such
  // point refuses the whole list: the answer names its line (from 1), its
  // column and the range, and the table stays as it was. Empty when taken.
  std::string FromStrings(const TStringList& strings);

  // A file of its own (section "KALIBDATA"), written whole through the
  // safe save: false when it could not be written (the old file stays).
  bool SaveToFile(const std::string& path) const;
  // Reads the file's "KALIBDATA" (a missing file or section gives an empty
  // table). A code that is no whole number 0..65535 or a value that is no
  // number refuses the file: false, the table untouched, `error` naming
  // the file and the line. A file past kLargestFile, a folder or a pipe is
  // refused the same way, unread, `error` naming the file and the reason.
  bool LoadFromFile(const std::string& path, std::string* error = nullptr);
  // The same from the file's bytes (`path` for the refusal's text).
  bool LoadFromFileBytes(std::string_view bytes, std::string* error = nullptr, const std::string& path = {});
  // A larger file is no calibration file of the stand: it is refused unread.
  static constexpr size_t kLargestFile = 4 * 1024 * 1024;

  // The section of `file` replaced by the points (its old keys removed).
  void WriteToIni(TFastIniFile& file, const std::string& section) const;
  // The table from the section when it exists; unchanged when it does not.
  // A damaged number leaves the table unchanged: false, the refusal in
  // `check` (when given).
  bool ReadFromIni(const TFastIniFile& file, const std::string& section, foundation::SavedFileCheck* check = nullptr);
  // "params.ini": as WriteToIni; ReadFromSettings gives an empty table for
  // a missing section.
  void WriteToSettings(TFastIniFile& settings, const std::string& section) const {
    WriteToIni(settings, section);
  }
  bool ReadFromSettings(const TFastIniFile& settings, const std::string& section,
                        foundation::SavedFileCheck* check = nullptr);

 private:
  bool ReadSection(const TFastIniFile& file, const std::string& section, foundation::SavedFileCheck* check);
  std::vector<KALIBPOINT> points_;
};

}  // namespace gasstand
