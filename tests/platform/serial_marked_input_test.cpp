// Input of a serial line read with error marking: bytes, doubled FF data
// bytes, bytes with a parity or framing error and line breaks, whole and cut
// at every point between two reads.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial_device.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kParity = 0x04;  // CE_RXPARITY
constexpr uint32_t kFrame = 0x08;   // CE_FRAME
constexpr uint32_t kBreak = 0x10;   // CE_BREAK

struct Decoded {
  Bytes bytes;
  uint32_t errors = 0;
};

// Feeds the raw bytes in two reads cut at `cut`.
Decoded DecodeInTwo(sys::MarkedInput& input, const Bytes& raw, size_t cut) {
  Decoded out;
  for (const Bytes& part : {Bytes(raw.begin(), raw.begin() + cut), Bytes(raw.begin() + cut, raw.end())}) {
    Bytes chunk = part;
    // Decoded in place, as the device does it in the caller's buffer.
    const size_t n = input.Decode(chunk.data(), chunk.size(), chunk.data(), &out.errors);
    out.bytes.insert(out.bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  return out;
}

TEST(MarkedInput, BytesAndLineErrorsFromMarkedInput) {
  struct Case {
    const char* name;
    Bytes raw;
    bool parity_checked;
    Bytes bytes;
    uint32_t errors;
  };
  const Case cases[] = {
      {"plain bytes", {0x01, 0x41, 0x00, 0x7F}, false, {0x01, 0x41, 0x00, 0x7F}, 0},
      {"a data byte FF", {0x10, 0xFF, 0xFF, 0x20}, false, {0x10, 0xFF, 0x20}, 0},
      {"two FF in a row", {0xFF, 0xFF, 0xFF, 0xFF}, false, {0xFF, 0xFF}, 0},
      {"framing error", {0x31, 0xFF, 0x00, 0x5A, 0x32}, false, {0x31, 0x5A, 0x32}, kFrame},
      {"parity error", {0xFF, 0x00, 0x5A}, true, {0x5A}, kParity},
      {"bad FF byte", {0xFF, 0x00, 0xFF}, true, {0xFF}, kParity},
      {"line break", {0x41, 0xFF, 0x00, 0x00, 0x42}, false, {0x41, 0x00, 0x42}, kBreak},
      {"break and framing error", {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x13}, false, {0x00, 0x13}, kBreak | kFrame},
      {"data FF 00 sent as such", {0xFF, 0xFF, 0x00, 0x41}, false, {0xFF, 0x00, 0x41}, 0},
  };
  for (const Case& c : cases) {
    for (size_t cut = 0; cut <= c.raw.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
      sys::MarkedInput input;
      input.parity_checked = c.parity_checked;
      const Decoded d = DecodeInTwo(input, c.raw, cut);
      EXPECT_EQ(d.bytes, c.bytes);
      EXPECT_EQ(d.errors, c.errors);
      EXPECT_FALSE(input.InsideMark());
    }
  }
}

TEST(MarkedInput, AMarkCutByTheEndOfAReadWaitsForItsRest) {
  sys::MarkedInput input;
  uint32_t errors = 0;
  Bytes first = {0x41, 0xFF};
  EXPECT_EQ(input.Decode(first.data(), first.size(), first.data(), &errors), 1u);
  EXPECT_TRUE(input.InsideMark());
  Bytes second = {0x00};
  EXPECT_EQ(input.Decode(second.data(), second.size(), second.data(), &errors), 0u);
  EXPECT_TRUE(input.InsideMark());
  EXPECT_EQ(errors, 0u);
  // A purge of the input forgets the half mark.
  input.Reset();
  Bytes third = {0x00, 0x42};
  EXPECT_EQ(input.Decode(third.data(), third.size(), third.data(), &errors), 2u);
  EXPECT_EQ(third[0], 0x00);
  EXPECT_EQ(third[1], 0x42);
  EXPECT_EQ(errors, 0u);
}

}  // namespace
