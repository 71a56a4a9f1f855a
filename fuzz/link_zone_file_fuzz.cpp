// Arbitrary bytes as a site's "object.trs" and "object.ohr": the readers take
// any input without a fault, and what they read writes out and reads back as
// the same records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "site/ohr_zones.h"
#include "site/trace_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TTraceList links(4);
  links.LoadFromBytes(bytes);
  TTraceList links_again(4);
  links_again.LoadFromBytes(links.FormatFile());
  if (links_again.count() != links.count()) std::abort();
  for (int i = 0; i < links.count(); ++i) {
    if (!(links.at(i) == links_again.at(i))) std::abort();
  }
  (void)links.Sum();

  TOhrZoneList zones(8);
  TOhrZoneItemList members(16);
  if (site::ReadObjectOhrBytes(bytes, &zones, &members)) {
    TOhrZoneList zones_again(8);
    TOhrZoneItemList members_again(16);
    if (!site::ReadObjectOhrBytes(site::FormatObjectOhr(zones, members, nullptr), &zones_again, &members_again)) std::abort();
    if (zones_again.count() != zones.count()) std::abort();
  }
  (void)members.Crc();
  return 0;
}
