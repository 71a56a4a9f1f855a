// Arbitrary bytes as VIST replies: the text parsers, every /MON slot of
// both tables, the /SYS SPC texts and the display decoding read only within
// the bytes given; the record's name and value stay within 31 characters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "heat/vist_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  heat::VIST_REPLY record;
  heat::VistParseHL0(record, text);
  int value = 0;
  (void)heat::VistParseInt(record, "VER", text, &value);
  (void)heat::VistParseDate(record, text);
  (void)heat::VistParseTime(record, text);
  if (record.name[31] != 0 || record.value[31] != 0) std::abort();
  for (int slot = 0; slot < 16; ++slot) {
    (void)heat::VistMonValue(bytes, slot, heat::kVistMonG);
    (void)heat::VistMonValue(bytes, slot, heat::kVistMonC);
  }
  (void)heat::VistSysSpc(bytes);
  heat::VistDisplay display;
  heat::VistDecodeDisplay(bytes, display);
  return 0;
}
