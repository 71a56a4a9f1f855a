// SKU-02 answer frames on bytes from the meter simulator: the frame check,
// the parameter and clock texts, and every cut of an answer read as a
// short frame (no text, no valid frame), never past its bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "heat/sku02_meter.h"
#include "sim/sku02_meter_sim.h"

namespace {

// The meter's answer to `command` (the line's echo taken off).
std::vector<uint8_t> Sku02Answer(uint8_t command) {
  sim::Sku02Meter meter;
  const auto request = heat::Sku02Request(command, meter.number);
  std::vector<uint8_t> bytes = meter.Take(std::vector<uint8_t>(request.begin(), request.end()));
  bytes.erase(bytes.begin(), bytes.begin() + heat::kSku02RequestSize);
  return bytes;
}

TEST(Sku02Frames, WholeAnswersAndEveryCut) {
  const std::vector<uint8_t> params = Sku02Answer(heat::kSku02Params);
  const std::vector<uint8_t> clock = Sku02Answer(heat::kSku02Clock);
  ASSERT_EQ(params.size(), heat::kSku02ParamAnswer);
  ASSERT_EQ(clock.size(), heat::kSku02ClockAnswer);
  EXPECT_TRUE(heat::Sku02FrameValid(params, heat::kSku02ParamAnswer, 80));
  EXPECT_TRUE(heat::Sku02FrameValid(clock, heat::kSku02ClockAnswer, 8));
  EXPECT_FALSE(heat::Sku02FrameValid(clock, heat::kSku02ClockAnswer, 80));
  const std::vector<std::string> texts = heat::Sku02ParamTexts(params);
  EXPECT_EQ(texts[1], "123.45");
  EXPECT_EQ(texts[20], "3.00");
  EXPECT_EQ(texts[23], "3");
  EXPECT_EQ(texts[27], "1");
  EXPECT_FALSE(heat::Sku02ClockText(clock).empty());

  // A frame cut anywhere is no frame and gives no texts; each cut is a
  // copy of its own, so a read past it would be caught.
  for (size_t n = 0; n < params.size(); ++n) {
    const std::vector<uint8_t> cut(params.begin(), params.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(heat::Sku02FrameValid(cut, heat::kSku02ParamAnswer, 80)) << n;
    EXPECT_EQ(heat::Sku02ParamTexts(cut), std::vector<std::string>(heat::kSku02Rows)) << n;
  }
  for (size_t n = 0; n < clock.size(); ++n) {
    const std::vector<uint8_t> cut(clock.begin(), clock.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(heat::Sku02FrameValid(cut, heat::kSku02ClockAnswer, 8)) << n;
    if (n < 37) EXPECT_EQ(heat::Sku02ClockText(cut), "") << n;
    // The debug table always has its 42 lines and the empty one.
    const std::string table = heat::Sku02CheckTable(cut);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 43) << n;
  }
  EXPECT_EQ(heat::Sku02ClockText(std::span<const uint8_t>(clock).first(37)), heat::Sku02ClockText(clock));
}

}  // namespace
