// The line devices' four-byte serial numbers: the check, and a short read
// of the block's memory is never valid.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "lines/device_memory_actions.h"

namespace {

TEST(LineSerialNumber, ShortCodesAreInvalid) {
  const std::vector<uint8_t> serial = {0x12, 0x34, 0x00, static_cast<uint8_t>(0x100 - 0x12 - 0x34)};
  EXPECT_TRUE(lines::IsValidSerialNumber(serial));
  for (size_t n = 0; n < serial.size(); ++n)
    EXPECT_FALSE(lines::IsValidSerialNumber(std::span<const uint8_t>(serial).first(n))) << n;
}

}  // namespace
