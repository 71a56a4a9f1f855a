// A ".srv" train panel list is a file an engineer may bring from anywhere:
// its reader must take any bytes, and what it reads must write back and
// read again to the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "intercom/train_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  intercom::VTI_TRAIN_PU_LIST list;
  list.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));
  intercom::VTI_TRAIN_PU_LIST again;
  again.LoadFromText(list.FileText());
  if (again.Count() != list.Count()) std::abort();
  for (size_t i = 0; i < list.Count(); ++i)
    if (!(*again.Get(static_cast<int>(i)) == *list.Get(static_cast<int>(i)))) std::abort();
  list.CheckVtiPlacement();
  list.FindDuplicateSerial();
  list.CheckCarNumbering();
  list.Reverse();
  return 0;
}
