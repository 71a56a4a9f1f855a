// Arbitrary bytes as the TDV-K serial number list downloaded from the
// maker's server: either the list comes back unchanged with no number, or
// one entry line was put before a line of the list and the rest is kept.

#include <cstddef>
#include <cstdint>
#include <string>

#include "radio/bench/tdvk_serial_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  uint32_t next = 0;
  const std::string out = radio::InsertNextTdvkSerial(list, "01.01.2027 00:00:00", "Иванов", next);
  if (next == 0) {
    if (out != list) __builtin_trap();
    return 0;
  }
  if ((next & 0xFFFF) == 0 || (next >> 16) > 0xFF) __builtin_trap();
  if (out.size() <= list.size()) __builtin_trap();
  // The list whole, with one entry ending " ORMIX" and a line end put in
  // at the start of one of its lines.
  const size_t added = out.size() - list.size();
  bool found = false;
  for (size_t q = 0; q <= list.size() && !found; q = list.find('\n', q) == std::string::npos ? list.size() + 1 : list.find('\n', q) + 1) {
    if (out.compare(0, q, list, 0, q) != 0) break;
    found = out.compare(q + added, std::string::npos, list, q, std::string::npos) == 0 &&
            out.compare(q + added - 8, 8, " ORMIX\r\n") == 0;
  }
  if (!found) __builtin_trap();
  return 0;
}
