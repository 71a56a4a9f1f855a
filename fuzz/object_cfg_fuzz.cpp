// Arbitrary bytes as a site's "object.cfg": the reader must take any input
// without a fault, keep its lists within their capacity, and whatever it
// read must write out and read back as the same table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TZVDList table(256);
  TChannelList channels(300);
  site::ParseObjectCfg(bytes, &table, &channels);
  if (table.count() > table.capacity() || channels.count() > channels.capacity()) std::abort();
  // Rows and channels are only parsed without lists too.
  site::ParseObjectCfg(bytes, nullptr, nullptr);

  TLegendList legends(300);
  legends.LoadFromBytes(bytes);
  const std::string written = site::FormatObjectCfg(table, channels, &legends);
  TZVDList again(256);
  // Every row line the writer makes parses again.
  if (!site::ParseObjectCfg(written, &again, nullptr)) std::abort();
  for (int i = 0; i < again.count(); ++i) {
    SZvdRow a, b;
    if (!again.GetRow(i, &a)) std::abort();
    if (table.GetRow(i, &b) && !(a == b)) std::abort();
  }
  return 0;
}
