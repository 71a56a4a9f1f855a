// Fuzz target: any bytes as the outside texts the shell reads -- the update
// list fetched from the network, "disp.txt" of the dispatch names, a stored
// connection text read into the site dialog's fields and built back, and
// the start-up switches.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/site_editing.h"
#include "shell/startup.h"
#include "shell/update_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  SUpdateInfo info;
  if (shell::ParseUpdateList(bytes, info)) (void)shell::NewerVersionText(info, "1.0.0");
  (void)shell::CompareVersionTexts(bytes, "1.2.3");
  std::string error;
  (void)siteedit::ParseDispatchNames(bytes, &error);
  for (int32_t kind = 0; kind <= 12; ++kind) {
    const std::string text = bytes.substr(0, 40);
    (void)siteedit::BuildConnectionText(kind, siteedit::ParseConnectionText(kind, text));
  }
  (void)siteedit::IsIpv4Text(bytes);
  std::vector<std::string> params;
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == ' ') {
      params.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  (void)shell::ParseStartupSwitches(params);
  return 0;
}
