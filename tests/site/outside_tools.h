#pragma once
// Looking at a site file with outside tools, not the program's own reader:
// iconv decodes its code page, xxd shows its bytes (so the CR LF line ends
// are seen as the controller's programs see them).

#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace sitetest {

// The file decoded from `code_page` (e.g. "CP1251") by iconv; "<iconv failed>"
// when iconv refuses it.
inline std::string IconvToUtf8(const std::string& path, const std::string& code_page) {
  testsupport::TempDir dir;
  const std::string out = dir.File("iconv.out");
  if (!testsupport::RunProgram({"iconv", "-f", code_page, "-t", "UTF-8", path}, out)) return "<iconv failed>";
  return testsupport::ReadFileBytes(out);
}

// The file's bytes as one line of hexadecimal digits from xxd -p.
inline std::string XxdHex(const std::string& path) {
  testsupport::TempDir dir;
  const std::string out = dir.File("xxd.out");
  if (!testsupport::RunProgram({"xxd", "-p", "-c", "256", path}, out)) return "<xxd failed>";
  std::string hex;
  for (char c : testsupport::ReadFileBytes(out)) {
    if (c != '\n') hex.push_back(c);
  }
  return hex;
}

// True when every LF of the hex dump follows a CR and no CR stands alone.
inline bool HexLinesEndCrLf(const std::string& hex) {
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const std::string byte = hex.substr(i, 2);
    if (byte == "0a" && (i < 2 || hex.substr(i - 2, 2) != "0d")) return false;
    if (byte == "0d" && (i + 3 >= hex.size() || hex.substr(i + 2, 2) != "0a")) return false;
  }
  return true;
}

}  // namespace sitetest
