// Fuzz target: any bytes as a DEVICE.INI (the line reader, the channel lines,
// the editor's rows and a block rewrite, which must keep every line after
// the block), as a DEVICE.TXT (titles, colours, parameters with references)
// and as a template file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/safe_file.h"
#include "recorder/block_rewrite.h"
#include "recorder/channel_lines.h"
#include "recorder/channel_templates.h"
#include "recorder/device_ini.h"
#include "recorder/device_txt.h"
#include "recorder/editor_rows.h"

namespace {

// The name is built once per process. The process id in it keeps fuzzers running side by side from
// overwriting each other's file.
std::string FuzzFile() {
  static const std::string path = "/tmp/device_ini_fuzz_" + std::to_string(getpid());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  recorder::TextLines input(bytes);
  recorder::DI_LINE line;
  // The same line object is filled again on each pass, so it is reset once before the first read.
  recorder::ResetDeviceIniLine(line);
  while (recorder::ReadDeviceIniLine(line, input)) {
    // An abort turns an overlong field into a crash that the fuzzer reports, even when memory was
    // not damaged.
    if (line.name.size() > recorder::kMaxBlockName || line.comment.size() > recorder::kMaxComment) std::abort();
    if (line.is_channel) {
      recorder::ParseChannelLine(line);
      const recorder::ChannelRow row = recorder::RowFromChannelLine(line.text);
      recorder::ChannelLineFromRow(row);
    }
    // Every line is tried as an address, not just the channel lines.
    recorder::GKADRINFO address;
    address.Parse(line.text);
  }
  recorder::BlockRow target;
  target.ordinal = 1;
  target.hidden_address = 0;
  target.name = "FNV";
  const std::vector<std::string> channels = {">1.2.3.4:dtKD,kd0  ;x"};
  recorder::RewriteBlock(bytes, target, &channels, std::string("RUF"));

  const std::string path = FuzzFile();
  // A failed write says nothing about the input, so the run ends without a crash.
  if (!sys::WriteFileAtomically(path, bytes)) return 0;
  // The same file is passed for both paths, so one input has to serve in both roles.
  recorder::ReadEditorRows(path, {"SPEED"}, 5, path);
  recorder::BlockTitle("FNV", path);
  recorder::ColorList colors;
  recorder::ReadColorList(colors, path);
  std::vector<std::string> names;
  recorder::ReadParameterNames(names, path);
  recorder::DI_TEXT reader;
  if (reader.Open(path)) {
    while (reader.NextLine()) {
      // Parameters are read only from a section line, into a new list for each section.
      if (!reader.is_section) continue;
      recorder::ParamList params;
      recorder::ReadDeviceParameters(reader, params);
    }
  }
  recorder::LoadTemplateNames(path, "FNV");
  recorder::ChannelTable table;
  recorder::GKADRINFO start;
  start.Parse("1.1.1.1");
  // The callback always answers 3, so the run never waits for a person.
  recorder::InsertTemplate(path, table, "FNV=a", "x ", start, 0, [] { return std::optional<int>(3); });
  // The path is the same for every input of this process, so the file is removed after each full
  // run.
  std::remove(path.c_str());
  return 0;
}
