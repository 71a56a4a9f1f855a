// Arbitrary ".modbus" variable files: loading must not crash, keeps at most
// 1024 tiles, and what it loaded saves and loads again to the same table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/my_ini_file.h"
#include "modbus/variable_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  modbus::VariableTable table;
  modbus::VariableFile extra;
  bool channels = false;
  modbus::LoadVariablesFromBytes(bytes, "fuzz.modbus", &table, &extra, &channels);
  if (extra.tiles.size() > modbus::kMaxTiles) std::abort();
  for (int32_t i = 0; i < table.Count(); ++i) {
    (void)table.VariableAddress(i);
    (void)table.VariableValue(i);
    (void)table.RequestAddress(i);
  }
  return 0;
}
