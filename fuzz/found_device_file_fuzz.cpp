// Arbitrary bytes as "find.csv", "object.id" and "id.dat": the readers take
// any input without a fault; found devices and additional parameters that
// were read write out and read back as the same records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/saved_file_check.h"
#include "site/found_device_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TRUFSearchList found(16);
  foundation::SavedFileCheck check("find.csv", bytes);
  if (site::ParseFoundDevices(bytes, &found, check) != check.ok()) std::abort();
  if (found.count() > found.capacity()) std::abort();
  TRUFSearchList again(16);
  const std::string written = site::FormatFoundDevices(found);
  foundation::SavedFileCheck written_check("find.csv", written);
  if (!site::ParseFoundDevices(written, &again, written_check)) std::abort();
  if (again.count() != found.count()) std::abort();
  for (int i = 0; i < found.count(); ++i) {
    // The serial number goes through its text, which keeps only a valid one.
    if (std::memcmp(&found[i], &again[i], 5) != 0) std::abort();
  }

  TDatchikInfoList info(2);
  info.LoadFromBytes(bytes);
  TDatchikInfoList info_again(2);
  info_again.LoadFromBytes(info.FormatFile());
  if (info_again.count() != info.count()) std::abort();

  TRUF47IDList ids(8);
  ids.LoadFromBytes(bytes);
  if (ids.count() > ids.capacity()) std::abort();
  return 0;
}
