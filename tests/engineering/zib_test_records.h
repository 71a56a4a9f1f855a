#pragma once
// Channel records of a ZIB-xxx controller for the tests, laid out as the
// controller sends them (32 bytes, numbers little-endian).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace testsupport {

inline std::vector<uint8_t> ZibRecordBytes(uint16_t read, uint16_t write, const std::string& name, uint8_t param_type,
                                           uint8_t data_type, uint16_t mask, uint8_t access) {
  std::vector<uint8_t> r(32, 0);
  r[0] = static_cast<uint8_t>(read);
  r[1] = static_cast<uint8_t>(read >> 8);
  r[2] = static_cast<uint8_t>(write);
  r[3] = static_cast<uint8_t>(write >> 8);
  const std::string bytes = cp::Utf8ToCp1251(name);
  for (size_t k = 0; k < bytes.size() && k < 23; ++k) r[4 + k] = static_cast<uint8_t>(bytes[k]);
  r[27] = param_type;
  r[28] = data_type;
  r[29] = static_cast<uint8_t>(mask);
  r[30] = static_cast<uint8_t>(mask >> 8);
  r[31] = access;
  return r;
}

}  // namespace testsupport
