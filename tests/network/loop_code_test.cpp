// The loop threshold codes' resistances in single precision.

#include "network/loop_code.h"

#include <gtest/gtest.h>

namespace {

TEST(LoopCodeToOhms, CodesAndTheOpenLoop) {
  const struct {
    uint8_t code;
    int32_t ohms;
  } cases[] = {{159, 1656}, {212, 4930}, {0, 0}, {196, 3322}, {250, 50000}, {251, 65535}, {255, 65535}};
  for (const auto& c : cases) EXPECT_EQ(network::LoopCodeToOhms(c.code), c.ohms) << int(c.code);
}

}  // namespace
