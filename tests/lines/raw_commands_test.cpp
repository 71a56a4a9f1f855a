// The generic command window's arithmetic: binary texts, the long
// command's numbers, the other-base labels, the answer texts and the
// request counters with their quality and rate.

#include "lines/raw_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/typed_number.h"

namespace {

TEST(RawCommands, BinaryHexAndWordTexts) {
  EXPECT_EQ(ByteToBinaryText(0x5A), "0101-1010");
  EXPECT_EQ(ByteToBinaryText(0xFE), "1111-1110");
  EXPECT_EQ(ByteToBinaryText(0xFF), "1111-1111");
  EXPECT_EQ(ByteToBinaryText(0x00), "0000-0000");
  EXPECT_EQ(lines::HexByteText(0x1F), "0x1F");
  EXPECT_EQ(lines::UnsignedWordText(0xFE, 0xFF), "unsidned: 65534");
  EXPECT_EQ(lines::SignedWordText(0xFE, 0xFF), "  sidned: -2");
  EXPECT_EQ(lines::SignedWordText(0x34, 0x12), "  sidned: 4660");
}

// The label shows the byte the request would send, and "?" where the
// request refuses the text: never the low byte of a number out of range or
// the leading digits of a slip.
TEST(RawCommands, OtherBaseLabelsShowTheByteTheRequestSends) {
  const struct {
    const char* text;
    const char* label;
  } cases[] = {
      {"0x1F", "31"}, {"31", "0x1F"}, {" 31 ", "0x1F"}, {"h10", "16"}, {"b101", "0x05"}, {"255", "0xFF"},
      {"0", "0x00"},  {"300", "?"},   {"256", "?"},     {"-1", "?"},   {"4294967340", "?"}, {"", "?"},
      {"x", "?"},     {"7x", "?"},    {"12a", "?"},     {"1 2", "?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines::OtherBaseText(c.text), c.label) << c.text;
    EXPECT_EQ(lines::ReadTypedByte(c.text).has_value(), std::string(c.label) != "?") << c.text;
  }
  EXPECT_EQ(lines::LongDataOtherBaseText("1, 2 16"), "0x01 0x02 0x10");
  EXPECT_EQ(lines::LongDataOtherBaseText("1 0x10"), "1 16");
  EXPECT_EQ(lines::LongDataOtherBaseText("1 7x"), "?");
}

TEST(RawCommands, LongDataTakesSixtyFourBytesOfMixedNumbers) {
  uint8_t buffer[lines::kLongDataMax];
  bool hex = true;
  EXPECT_EQ(lines::ParseLongData("1, 0x02 b11 ,4", buffer, &hex), 4);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), (std::vector<uint8_t>{1, 2, 3, 4, 0}));
  EXPECT_FALSE(hex);
  EXPECT_EQ(lines::ParseLongData("  7 0xFF  ", buffer, &hex), 2);
  EXPECT_EQ(buffer[1], 0xFF);
  EXPECT_TRUE(hex);
  // A number no byte holds is refused, not cut to its low byte.
  std::string refused;
  EXPECT_EQ(lines::ParseLongData("7 0x1FF 300", buffer, &hex, &refused), -1);
  EXPECT_EQ(refused, "0x1FF");
  EXPECT_EQ(lines::LongDataOtherBaseText("7 300"), "?");
  EXPECT_EQ(lines::ParseLongData("", buffer, &hex), 0);
  EXPECT_FALSE(hex);
}

// More numbers than a long command carries are refused whole, never cut to
// the first 64; nor is a long text cut at some character count.
TEST(RawCommands, LongDataOfMoreThanSixtyFourBytesIsRefused) {
  const auto numbers = [](int n, const std::string& separator) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? separator : std::string()) + "0x" + lines::HexByteText(i + 1).substr(2);
    return text;
  };
  const std::string limit = "Данные: не более 64 байтов";
  const struct {
    std::string text;
    int count;
    std::string refusal;
  } cases[] = {
      {numbers(64, ", "), 64, ""},  // 382 characters, all of them read
      {numbers(64, ",") + " ,  ", 64, ""},
      {numbers(65, ","), -1, limit},
      {numbers(70, " "), -1, limit},
      {numbers(64, ",") + ",300", -1, foundation::FieldRangeMessage("300", 0, 255)},
      {"1 7x", -1, foundation::FieldRangeMessage("7x", 0, 255)},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    uint8_t buffer[lines::kLongDataMax];
    std::string refused = "old";
    EXPECT_EQ(lines::ParseLongData(c.text, buffer, nullptr, &refused), c.count);
    if (c.count == 64) EXPECT_EQ(buffer[63], 64);
    if (c.refusal == limit) EXPECT_EQ(refused, "");
    EXPECT_EQ(lines::LongDataRefusal(c.text), c.refusal);
    EXPECT_EQ(lines::LongDataOtherBaseText(c.text) == "?", c.count < 0);
  }
}

TEST(RawCommands, LongAnswerTextsAndModbusPairs) {
  uint8_t answer[] = {0x00, 0x0A, 0x01, 0xF4, 0x41};
  EXPECT_EQ(lines::LongAnswerDecimalText(std::span<const uint8_t>(answer, 4)), "0 10 1 244");
  lines::SwapModbusPairs(answer);
  EXPECT_EQ(lines::LongAnswerLabelText(answer, false), "0x0A 0x00 0xF4 0x01 0x41");
  const uint8_t text[] = {'O', 'K', 0x0D, 'x'};
  EXPECT_EQ(lines::LongAnswerLabelText(text, true), "OK x");
}

TEST(RawCommands, QualityRisesAndFallsAsTheWindowSmoothsIt) {
  lines::RequestCounters from_zero(false);
  for (int i = 0; i < 10; ++i) from_zero.Count(true, 10, 1);
  EXPECT_NEAR(from_zero.quality(), 40.13f, 0.01f);
  EXPECT_EQ(from_zero.QualityText(), "Качество связи  40%");
  lines::RequestCounters from_full(true);
  from_full.Count(false, 10, 1);
  EXPECT_FLOAT_EQ(from_full.quality(), 95.0f);
  for (int i = 0; i < 31; ++i) from_full.Count(true, 10, 1);
  EXPECT_LT(from_full.quality(), 99.0f);
  from_full.Count(true, 10, 1);
  EXPECT_FLOAT_EQ(from_full.quality(), 100.0f) << "99 or more is 100";
  EXPECT_EQ(from_full.answers(), 32u);
  EXPECT_EQ(from_full.errors(), 1u);
  from_full.Reset();
  EXPECT_EQ(from_full.answers() + from_full.errors(), 0u);
}

TEST(RawCommands, RateCountsTheRequestsOfOneSecond) {
  lines::RequestCounters c(true);
  for (uint32_t t = 5000; t < 5900; t += 100) {
    c.BeginRequest(t);
    c.Count(true, t + 1, 1);
  }
  EXPECT_EQ(c.rate(), 0u) << "the first second is not over";
  c.BeginRequest(6000);
  c.Count(false, 6001, 12);
  EXPECT_EQ(c.rate(), 9u);
  EXPECT_EQ(c.StatusText(), "Опросов:     9  Ошибок:     1  Время опроса: 12 мс  Опросов/сек:   9");
  lines::BurstResult burst{2990, 10, 1500};
  EXPECT_EQ(burst.StatusText(), "Опросов: 2990  Ошибок: 10  Время опроса: 1500 мс  Опросов/сек: 2000");
}

}  // namespace
