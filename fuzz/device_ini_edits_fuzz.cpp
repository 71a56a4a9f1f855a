// Fuzz target: any bytes as a DEVICE.INI for the block edits (adding,
// deleting, code-page conversion, the text form), the configuration check,
// the lift block body and the parameter lines of a block. Every edit must
// keep the lines after the block it changes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "recorder/block_edits.h"
#include "recorder/config_check.h"
#include "recorder/device_ini.h"
#include "recorder/device_lines.h"
#include "recorder/zfrt_block.h"

namespace {

recorder::ParamList EditsFuzzParams() {
  recorder::ParamList list;
  const int32_t kinds[] = {recorder::kParamBool,   recorder::kParamInt,  recorder::kParamFloat,
                           recorder::kParamString, recorder::kParamSelect, recorder::kParamBits,
                           recorder::kParamTextSet};
  const char* names[] = {"ON", "SPEED", "K", "NAME", "MODE", "MASK", "PORT"};
  for (int i = 0; i < 7; ++i) {
    auto param = std::make_unique<recorder::DI_PARAM>();
    param->kind = kinds[i];
    param->name = names[i];
    param->has_default = (i & 1) != 0;
    param->control = param.get();
    list.push_back(std::move(param));
  }
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const recorder::BlockTarget target{1, 1, "FNV"};
  recorder::AddBlockAfter(bytes, target, "#ZFRT:255");
  bool found = false;
  recorder::DeleteBlock(bytes, target, &found);
  const std::string dos = recorder::ConvertFileCoding(bytes, true);
  recorder::ConvertFileCoding(dos, false);
  recorder::FileFromTextLines(recorder::FileTextLines(bytes), bytes);
  recorder::CheckChannelAddresses(recorder::ReadChannelEntries(bytes));

  const recorder::ZfrtLoad load = recorder::LoadZfrtBlock(bytes, 1, 1);
  const auto zfrt = recorder::RewriteZfrtBlock(bytes, 1, 1, load.settings);
  if (load.found != zfrt.has_value()) std::abort();

  recorder::ParamList params = EditsFuzzParams();
  std::string refusal;
  const bool whole = recorder::CheckDeviceIniBytes("fuzz.ini", bytes, &refusal);
  if (whole != refusal.empty()) std::abort();
  const recorder::ParameterLoad loaded = recorder::LoadParameterValues("fuzz.ini", bytes, {1, 1, "FNV"}, params, &refusal);
  // A file whose block lines, channels or lift keys are damaged loads nothing.
  if (!whole && loaded == recorder::ParameterLoad::kLoaded) std::abort();
  for (auto& param : params) recorder::IntegerRange(*param);
  recorder::RewriteParameterLines(bytes, {1, 1, "FNV"}, params, "X=1", nullptr);
  return 0;
}
