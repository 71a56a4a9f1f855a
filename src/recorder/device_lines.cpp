#include "recorder/device_lines.h"

#include <algorithm>
#include <charconv>

#include "recorder/block_rewrite.h"
#include "recorder/device_ini.h"

namespace recorder {

namespace {

bool IsParameterBlock(const DI_LINE& line, const ParameterBlock& block) {
  return IsTargetBlock(line, block.ordinal, block.address, block.name);
}

std::string DeviceLinesFixed8(double value) {
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 8);
  if (result.ec != std::errc()) return "0.00000000";
  return std::string(text, result.ptr);
}

// Reads one trimmed body line into the first parameter whose name it begins
// with.
void LoadParameterLine(std::string_view text, ParamList& list) {
  for (auto& owned : list) {
    DI_PARAM& param = *owned;
    if (param.name.empty() || !StartsWithNoCase(text, param.name)) continue;
    const auto value = MatchKey(param.name, text);
    switch (param.kind) {
      case kParamFloat:
        if (value) param.real_value = FractionValue(*value);
        break;
      case kParamString:
      case kParamTextSet:
        if (value) param.text = std::string(*value);
        break;
      case kParamBool:
      case kParamInt:
      case kParamSelect:
      case kParamBits:
        if (value) param.int_value = IntegerValue(*value);
        break;
      default:
        return;
    }
    if (value) param.present_in_line = true;
    return;
  }
}

void WriteParameterLine(DI_PARAM& param, const char* line_end, std::string& out,
                        const std::function<void(DI_PARAM&)>& take_value) {
  if (param.written) return;
  if (take_value) take_value(param);
  if (!(param.has_default && ValueEqualsDefault(param))) out += param.name + "=" + ParameterValueText(param) + line_end;
  param.written = true;
}

}  // namespace

bool LoadParameterValues(const std::string& file_bytes, const ParameterBlock& block, ParamList& list) {
  TextLines input = TextLines::Borrow(file_bytes);
  DI_LINE line;
  ResetDeviceIniLine(line);
  bool found = false;
  while (!found && ReadDeviceIniLine(line, input)) {
    if (line.is_section && IsCodeSection(line)) return false;
    found = IsParameterBlock(line, block);
  }
  if (!found) return false;
  // The body ends at the next block line or at a section line.
  while (ReadDeviceIniLine(line, input)) {
    if (line.is_block || line.is_section) break;
    const std::string_view text = TrimText(line.text);
    if (!text.empty()) LoadParameterLine(text, list);
  }
  return true;
}

bool ValueEqualsDefault(const DI_PARAM& param) {
  switch (param.kind) {
    case kParamBool:
      return (param.int_value != 0) == (param.int_default != 0);
    case kParamInt:
    case kParamSelect:
    case kParamBits:
      return param.int_value == param.int_default;
    case kParamFloat:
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
  for (auto& param : list) param->written = false;
  bool ended = false;
  while (ReadDeviceIniLine(line, input)) {
    if (line.is_block || line.is_section) {
      ended = true;
      break;
    }
    const std::string_view text = TrimText(line.text);
    if (text.empty()) continue;
    if (text.front() == ';' || text.front() == '<' || text.front() == '>') {
      WriteDeviceIniLine(line, out);
      continue;
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = text.substr(0, equals);
    key = key.substr(0, std::min({key.find(' '), key.size(), kMaxComment}));
    if (key.empty()) {
      WriteDeviceIniLine(line, out);
      continue;
    }
    const auto match = std::find_if(list.begin(), list.end(), [key](const std::unique_ptr<DI_PARAM>& param) {
      return !param->name.empty() && StartsWithNoCase(param->name, key);
    });
    if (match == list.end()) {
      WriteDeviceIniLine(line, out);
      continue;
    }
    if ((*match)->control != nullptr) WriteParameterLine(**match, input.LineEnd(), out, take_value);
  }
  for (auto& param : list) {
    if (!param->name.empty() && param->control != nullptr) WriteParameterLine(*param, input.LineEnd(), out, take_value);
  }
  if (!free_line.empty()) out += free_line + input.LineEnd();
  out += input.LineEnd();
  if (ended) WriteDeviceIniLine(line, out);
  std::string rest;
  while (input.Next(rest)) out += rest + input.LineEnd();
  return out;
}

}  // namespace recorder
