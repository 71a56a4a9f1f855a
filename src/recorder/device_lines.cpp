/*
 * Checks, loads and rewrites the name=value lines inside a DEVICE.INI block, using the parameter
 * descriptions of that block's type. A ParamList carries the descriptions, the current values and
 * the written marks. CheckRecorderFile walks a whole file and judges the described blocks without
 * taking values, LoadParameterValues fills the list for one block, and RewriteParameterLines
 * returns the file with that block's body rebuilt from the list. A pass starts with
 * ResetDeviceIniLine at the first line, because DI_LINE counts blocks and remembers the section as
 * it goes.
 */
#include "recorder/device_lines.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>

#include "foundation/saved_file_check.h"
#include "recorder/block_rewrite.h"
#include "recorder/device_ini.h"

namespace recorder {

namespace {

bool IsParameterBlock(const DI_LINE& line, const ParameterBlock& block) {
  return IsTargetBlock(line, block.ordinal, block.address, block.name);
}

// to_chars ignores the locale, so the decimal sign is a point, as the recorder needs: 1.5 gives
// "1.50000000". The largest double takes 309 digits before the point, so 400 characters are
// enough.
std::string DeviceLinesFixed8(double value) {
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 8);
  if (result.ec != std::errc()) return "0.00000000";
  return std::string(text, result.ptr);
}

// Reads one trimmed body line (line `number` of the file) into the first
// parameter whose name it begins with. A number that is not whole, or an
// INT or FLOAT outside the MIN..MAX its description gives, refuses the line
// in `check` and is not taken; with `apply` false the line is only checked.
void LoadParameterLine(std::string_view text, ParamList& list, foundation::SavedFileCheck& check, int number,
                       bool apply) {
  for (auto& owned : list) {
    DI_PARAM& param = *owned;
    if (param.name.empty() || !StartsWithNoCase(text, param.name)) continue;
    const auto value = MatchKey(param.name, text);
    // A line that begins with the name but has no '=' is passed over without a refusal.
    if (!value) return;
    const std::string_view field = TrimText(*value);
    // The described range binds INT here and FLOAT below; BOOL, SELECT and BITS take any 32-bit
    // value.
    const bool bounded = param.has_range && param.kind == kParamInt;
    switch (param.kind) {
      case kParamFloat: {
        // The recorder reads a point only: "1,5" is no number it would read
        // as the editor shows it.
        if (field.find(',') != std::string_view::npos) {
          check.RefuseLine(number);
          break;
        }
        const double low = param.has_range ? param.real_min : -std::numeric_limits<double>::max();
        const double high = param.has_range ? param.real_max : std::numeric_limits<double>::max();
        const std::optional<double> read = check.LineDecimal(number, field, low, high);
        if (read && apply) param.real_value = *read;
        break;
      }
      case kParamString:
      case kParamTextSet:
        // Text is taken as it stands after the '=', so "Name= abc" gives " abc" with its leading
        // blank.
        if (apply) param.text = std::string(*value);
        break;
      case kParamBool:
      case kParamInt:
      case kParamSelect:
      case kParamBits: {
        const std::optional<int64_t> read =
            check.LineInteger(number, field, bounded ? param.int_min : std::numeric_limits<int32_t>::min(),
                              bounded ? param.int_max : std::numeric_limits<int32_t>::max());
        if (read && apply) param.int_value = static_cast<int32_t>(*read);
        break;
      }
      default:
        return;
    }
    if (apply) param.present_in_line = true;
    return;
  }
}

// The block's body lines, each with its line number: false when the block
// is not found before a code section.
bool ForEachParameterLine(const std::string& file_bytes, const ParameterBlock& block,
                          const std::function<void(std::string_view, int)>& take) {
  TextLines input = TextLines::Borrow(file_bytes);
  DI_LINE line;
  ResetDeviceIniLine(line);
  // Runs on through both loops, so a refusal names the line's place in the file and not in the
  // block.
  int number = 0;
  bool found = false;
  while (!found && ReadDeviceIniLine(line, input)) {
    ++number;
    if (line.is_section && IsCodeSection(line)) return false;
    found = IsParameterBlock(line, block);
  }
  if (!found) return false;
  // The body ends at the next block line or at a section line.
  while (ReadDeviceIniLine(line, input)) {
    ++number;
    if (line.is_block || line.is_section) break;
    const std::string_view text = TrimText(line.text);
    if (!text.empty()) take(text, number);
  }
  return true;
}

// Writes a parameter at most once per rewrite. take_value runs first, so the comparison with the
// default sees the new value. A parameter equal to its default gets no line but is still marked
// written, which keeps a later line with the same key from bringing it back.
void WriteParameterLine(DI_PARAM& param, const char* line_end, std::string& out,
                        const std::function<void(DI_PARAM&)>& take_value) {
  if (param.written) return;
  if (take_value) take_value(param);
  if (!(param.has_default && ValueEqualsDefault(param))) out += param.name + "=" + ParameterValueText(param) + line_end;
  param.written = true;
}

// The parameters of each block type DEVICE.TXT describes, read once.
class TypeDescriptions {
 public:
  explicit TypeDescriptions(std::string txt_path) : txt_path_(std::move(txt_path)) {}
  // None when the type is not described.
  ParamList* Of(const std::string& type) {
    // A type that is not described, or whose description cannot be read, is stored as an empty
    // list, so DEVICE.TXT is not searched again for the same name.
    auto found = lists_.find(type);
    if (found == lists_.end()) {
      // The type's section is found reading from the file's start.
      ParamList list;
      DI_TEXT reader;
      std::string refusal;
      if (!reader.Open(txt_path_) || !FindTypeSheets(reader, type) || !ReadDeviceParameters(reader, list, &refusal))
        list.clear();
      found = lists_.emplace(type, std::move(list)).first;
    }
    // The pointer stays valid while other types are added, since std::map does not move its
    // elements.
    return found->second.empty() ? nullptr : &found->second;
  }

 private:
  std::string txt_path_;
  std::map<std::string, ParamList> lists_;
};

}  // namespace

bool CheckRecorderFile(const std::string& path, std::string_view bytes, const std::string& txt_path,
                       std::string* error) {
  foundation::SavedFileCheck check(path, bytes);
  if (CheckDeviceIniNumbers(bytes, check)) {
    TypeDescriptions types(txt_path);
    TextLines input = TextLines::Borrow(bytes);
    DI_LINE line;
    ResetDeviceIniLine(line);
    ParamList* params = nullptr;  // the current block's, when described
    for (int number = 1; check.ok() && ReadDeviceIniLine(line, input); ++number) {
      if (line.is_section) {
        params = nullptr;
      } else if (line.is_block) {
        // The lift block's lines have a rule of their own (CheckDeviceIniNumbers).
        params = line.error == 0 && !StartsWithNoCase(line.name, "ZFRT") ? types.Of(line.name) : nullptr;
      } else if (params) {
        const std::string_view text = TrimText(line.text);
        // The list is shared by all blocks of the type, so the line is only checked and no value
        // is stored in it.
        if (!text.empty()) LoadParameterLine(text, *params, check, number, false);
      }
    }
  }
  if (check.ok()) return true;
  if (error) *error = check.error();
  return false;
}

ParameterLoad LoadParameterValues(const std::string& path, const std::string& file_bytes, const ParameterBlock& block,
                                  ParamList& list, std::string* error) {
  // Every number is checked before any value is taken.
  foundation::SavedFileCheck check(path, file_bytes);
  // This covers the whole file: a damaged number in another block refuses the load too.
  if (!CheckDeviceIniNumbers(file_bytes, check)) {
    if (error) *error = check.error();
    return ParameterLoad::kDamaged;
  }
  // First pass, checking only. Together with the second pass it makes the load all or nothing: a
  // bad last line leaves the values of the earlier ones untouched.
  const bool found = ForEachParameterLine(
      file_bytes, block, [&](std::string_view text, int number) { LoadParameterLine(text, list, check, number, false); });
  if (!found) return ParameterLoad::kNoBlock;
  if (!check.ok()) {
    if (error) *error = check.error();
    return ParameterLoad::kDamaged;
  }
  ForEachParameterLine(file_bytes, block,
                       [&](std::string_view text, int number) { LoadParameterLine(text, list, check, number, true); });
  return ParameterLoad::kLoaded;
}

bool ValueEqualsDefault(const DI_PARAM& param) {
  switch (param.kind) {
    case kParamBool:
      // Any nonzero value is true, so 2 equals a default of 1.
      return (param.int_value != 0) == (param.int_default != 0);
    case kParamInt:
    case kParamSelect:
    case kParamBits:
      return param.int_value == param.int_default;
    case kParamFloat:
      // The comparison is exact, so a value that differs from the default only beyond the eighth
      // decimal is still written.
      return param.real_value == param.real_default;
    case kParamString:
    case kParamTextSet:
      return param.text == param.default_text;
    default:
      return false;
  }
}

std::string ParameterValueText(const DI_PARAM& param) {
  switch (param.kind) {
    case kParamBool:
      return param.int_value != 0 ? "1" : "0";
    case kParamFloat:
      return DeviceLinesFixed8(param.real_value);
    case kParamString:
    case kParamTextSet:
      return param.text;
    default:
      return std::to_string(param.int_value);
  }
}

// Without a described range the limits are widened to hold the current value: limits 0..10 with a
// value of 25 give 0..25.
std::pair<int32_t, int32_t> IntegerRange(const DI_PARAM& param) {
  if (param.has_range) return {param.int_min, param.int_max};
  return {std::min(param.int_min, param.int_value), std::max(param.int_max, param.int_value)};
}

std::optional<std::string> RewriteParameterLines(const std::string& file_bytes, const ParameterBlock& block,
                                                 ParamList& list, const std::string& free_line,
                                                 const std::function<void(DI_PARAM&)>& take_value) {
  TextLines input = TextLines::Borrow(file_bytes);
  DI_LINE line;
  ResetDeviceIniLine(line);
  std::string out;
  out.reserve(file_bytes.size() + 4096);
  bool found = false;
  while (!found && ReadDeviceIniLine(line, input)) {
    WriteDeviceIniLine(line, out);
    found = IsParameterBlock(line, block);
  }
  if (!found) return std::nullopt;
  // Marks left by an earlier rewrite of the same list would suppress its lines.
  for (auto& param : list) param->written = false;
  bool ended = false;
  while (ReadDeviceIniLine(line, input)) {
    if (line.is_block || line.is_section) {
      // The line that ended the body stays in `line` and is written only after the remaining
      // parameters, so they land inside their own block.
      ended = true;
      break;
    }
    const std::string_view text = TrimText(line.text);
    // Blank lines are dropped here and a single one is added after the body, so repeated rewrites
    // do not pile them up.
    if (text.empty()) continue;
    if (text.front() == ';' || text.front() == '<' || text.front() == '>') {
      WriteDeviceIniLine(line, out);
      continue;
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = text.substr(0, equals);
    // The key ends at its first blank: "Delay time=5" gives "Delay". With no blank, find returns
    // npos and the key's own size is the smaller limit.
    key = key.substr(0, std::min({key.find(' '), key.size(), kMaxComment}));
    if (key.empty()) {
      WriteDeviceIniLine(line, out);
      continue;
    }
    const auto match = std::find_if(list.begin(), list.end(), [key](const std::unique_ptr<DI_PARAM>& param) {
      // The test runs the opposite way to loading: the parameter's name must begin with the line's
      // key, so the shortened key "Delay" still finds "Delay time".
      return !param->name.empty() && StartsWithNoCase(param->name, key);
    });
    if (match == list.end()) {
      WriteDeviceIniLine(line, out);
      continue;
    }
    // The new line takes the place of the old one, which is not copied. A parameter without a
    // control gets no line.
    if ((*match)->control != nullptr) WriteParameterLine(**match, input.LineEnd(), out, take_value);
  }
  // Parameters that had no line in the body follow in list order; those already handled are
  // skipped by their written mark.
  for (auto& param : list) {
    if (!param->name.empty() && param->control != nullptr) WriteParameterLine(*param, input.LineEnd(), out, take_value);
  }
  if (!free_line.empty()) out += free_line + input.LineEnd();
  out += input.LineEnd();
  if (ended) WriteDeviceIniLine(line, out);
  // Everything after the block is copied without parsing. Each line gets the file's line end, the
  // last one too even if it had none.
  std::string rest;
  while (input.Next(rest)) out += rest + input.LineEnd();
  return out;
}

}  // namespace recorder
