#pragma once
// DEVICE.TXT, the catalogue of block types: its line reader, the parameter
// record of one block type's parameter and the lookups built on them
// (titles, grid colours, parameter names, a type's parameter list). The file
// is only read; every lookup reads it anew, so a changed file is followed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/saved_file_check.h"
#include "recorder/device_ini.h"

namespace recorder {

// ProgramFolder + "device.txt".
std::string DeviceTxtPath();
// The box's text for a "device.txt" that could not be read at `path`:
// `said` and the folder the file was looked for in.
std::string DeviceTxtMissingText(const std::string& said, const std::string& path = DeviceTxtPath());

class DI_TEXT {
 public:
  std::string buffer;   // the current line after the handling of NextLine
  std::string section;  // the last section line's name (at most 31 characters)
  bool is_section = false;
  bool is_sheets = false;
  bool is_parameter = false;

  // Default: DeviceTxtPath(). False when the file cannot be read.
  bool Open(const std::string& path = DeviceTxtPath());
  void Close() { input_ = TextLines(); }
  const std::string& Path() const { return path_; }
  bool NextLine();
  bool IsReference() const { return is_parameter && buffer.find(':') != std::string::npos; }
  // The file's line (from 1) NextLine read last.
  int Line() const { return line_; }
  // The check of the file's numbers (its refusal names the file's line).
  foundation::SavedFileCheck& Check() { return check_; }

 private:
  TextLines input_;
  std::string path_;
  int line_ = 0;
  foundation::SavedFileCheck check_{"", ""};
};

// Comma-separated fields (the SHEETS pages): the number of commas and the
// n-th field, untrimmed, at most 79 characters.
int CommaCount(std::string_view text);
std::string CommaField(std::string_view text, int n);

enum : int32_t { kParamNone = -1, kParamBool = 0, kParamInt, kParamFloat, kParamString, kParamSelect, kParamBits,
                 kParamTextSet };

struct DI_PARAM {
  int32_t kind = kParamNone;
  int32_t int_min = 0;
  int32_t int_max = 255;
  int32_t int_default = 0;
  int32_t int_value = 0;
  double real_min = 0;
  double real_max = 255.0;
  double real_default = 0;
  double real_value = 0;
  std::string default_text;
  std::string text;
  int32_t sheet = 0;
  int32_t icon = -1;
  bool has_default = false;
  bool has_range = false;  // a MIN or MAX line was given
  bool present_in_line = false;
  bool written = false;
  void* control = nullptr;  // the line editor's control of the parameter
  bool hide = false;
  std::vector<std::string> items;
  std::string name;
  std::string label;
  std::string hint;
  // The texts of the MIN and MAX lines and the file's lines of MIN, MAX and
  // DEFAULT (0: none), for CheckParameterNumbers.
  std::string min_text;
  std::string max_text;
  int min_line = 0;
  int max_line = 0;
  int default_line = 0;
  // The first line whose SHEET, ICON, HIDE, TEXTn number or TYPE number is
  // no whole number (0: none), refused by CheckParameterNumbers.
  int damaged_line = 0;
};

using ParamList = std::vector<std::unique_ptr<DI_PARAM>>;

void ApplyParameterLine(DI_PARAM& param, const DI_TEXT& reader);
void SetItemText(DI_PARAM& param, int n, std::string_view text);
bool SetKind(DI_PARAM& param, int32_t kind);
bool ParseReference(const DI_TEXT& reader, std::string& type_name, std::string& param_name);
// The parameter a reference line names, with the attribute lines of its own
// entry applied; null when it cannot be found within 51 searches. `searches`
// receives the number of sections searched.
std::unique_ptr<DI_PARAM> ResolveReference(const DI_TEXT& reader, int* searches = nullptr);
// The numbers of a parameter that bound or become the values written to the
// recorder, each whole within its field: an INT's MIN, MAX and DEFAULT
// (32-bit integers), a FLOAT's (decimals), the DEFAULT of a BOOL, SELECT or
// BITS (a 32-bit integer: a value equal to it is left out of DEVICE.INI),
// and for every kind its SHEET, ICON, HIDE, TEXTn and TYPE numbers. False,
// with the refusal in `check` naming the line, when one is damaged ("abc",
// empty, "7x"), never its leading digits.
bool CheckParameterNumbers(const DI_PARAM& param, foundation::SavedFileCheck& check);
// From the line after a type's SHEETS line: appends the type's parameters;
// true when the list then holds one. A parameter whose numbers are damaged
// (CheckParameterNumbers) appends none: false, with the refusal naming the
// file and the line in `refusal`.
bool ReadDeviceParameters(DI_TEXT& reader, ParamList& list, std::string* refusal = nullptr);

// The first BLOCK value of the type's section; "" when missing.
std::string BlockTitle(std::string_view type_name, const std::string& path = DeviceTxtPath());

// Every type that has a BLOCK line: (type name, its first title), in file
// order. False when the file cannot be read.
using BlockTypeList = std::vector<std::pair<std::string, std::string>>;
bool ReadBlockTypes(BlockTypeList& types, const std::string& path = DeviceTxtPath());

// (type name cut to 15 characters, colour 0x00BBGGRR) of every COLOR line.
using ColorList = std::vector<std::pair<std::string, uint32_t>>;
// False when the file cannot be read.
bool ReadColorList(ColorList& list, const std::string& path = DeviceTxtPath());
// The colour of a COLOR value: decimal, or "0x" and hexadecimal digits; 0
// when a blank (or anything else) comes first.
uint32_t ColorValue(std::string_view value);
// The list's first colour of the type, else white.
uint32_t BlockColor(const ColorList& list, std::string_view type_name);

// Every parameter line's text once (a reference as type:name), in file
// order. False when the file cannot be read.
bool ReadParameterNames(std::vector<std::string>& names, const std::string& path = DeviceTxtPath());

// Positions the reader on the first SHEETS line of the type's section (exact
// name); false when there is none before the next section or its value is
// empty.
bool FindTypeSheets(DI_TEXT& reader, std::string_view type_name);

}  // namespace recorder
