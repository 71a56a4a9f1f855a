/*
 * Checks how the answer to the identification request becomes the model text and the caption: 204
 * gives "VOrorad 2 " only as the second byte, so {204, 49} reads as plain "VOrorad ", one byte
 * reads like no answer, and a null line identifies nothing.
 */
#include "gasstand/safety_stand.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>

namespace gasstand {
namespace {

TEST(SafetyStand, ModelTextsAndCaption) {
  const struct {
    std::optional<std::vector<uint8_t>> answer;
    const char* text;
  } cases[] = {
      {std::vector<uint8_t>{49, 204}, "VOrorad 2 "},
      {std::vector<uint8_t>{204, 49}, "VOrorad "},
      {std::vector<uint8_t>{0, 0}, "VOrorad "},
      {std::vector<uint8_t>{204}, "VOrorad ? "},
      {std::nullopt, "VOrorad ? "},
  };
  for (const auto& c : cases) {
    const auto text = c.answer ? SafetyStandModelText(std::span<const uint8_t>(*c.answer))
                               : SafetyStandModelText(std::nullopt);
    EXPECT_EQ(text, c.text);
  }
  EXPECT_EQ(SafetyStandCaption("VOrorad 2 ", 7), "Стенд электробезопасности VOrorad 2 A=7");
  EXPECT_EQ(IdentifySafetyStand(nullptr, 7), std::nullopt);
}

}  // namespace
}  // namespace gasstand
