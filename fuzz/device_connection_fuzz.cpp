// Fuzzes the instrument connection-string parser and what is built from a
// parsed string (rebuilt text, readable text, channel key, serial settings).

#include <cstddef>
#include <cstdint>
#include <string>

#include "instruments/device_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;  // a C text ends at its NUL
  device_connection conn;
  const bool ok = conn.parse(text);
  if (ok != instruments::IsConnectionStringValid(text) && ok) __builtin_trap();  // accepted only what the grammar allows
  std::string out;
  conn.format(out);
  conn.describe(&out);
  conn.key_prefix(out);
  uint8_t settings[3];
  ParseComSettings(settings, text);
  DescribeComSettings(settings, out);
  return 0;
}
