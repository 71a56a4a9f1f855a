// Arbitrary bytes as an Ethernet block file whose value went wrong: every
// key listed in a section is found on a line of the file, and the operator's
// text names that line.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "network/block_file_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int lines = 1 + static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
  for (const char* section : {"DATA", "List", "Keys", "OhrMask"}) {
    for (const std::string& key : network::IniSectionKeys(bytes, section)) {
      const int line = network::IniKeyLine(bytes, section, key);
      if (line < 1 || line > lines) std::abort();
      const std::string text = network::BadValueText("f", bytes, section, key);
      if (text.find("в строке " + std::to_string(line) + ":") == std::string::npos) std::abort();
    }
    network::BadValueText("f", bytes, section, "1");
  }
  return 0;
}
