// The KAPRIUM frames on byte fixtures: the request's CRC, the reply's
// fields and the replies refused.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "gasstand/kaprium_frames.h"

namespace {

// Checks the byte-level side of the KAPRIUM exchange without a port or thread: building the
// four-byte request, parsing the eleven-byte reply, and looking up profile words and texts.
// Replies are made by Reply(), which uses the same CRC function as the parser, so that function is
// pinned separately against a published check value.
TEST(KapriumFrames, RequestCarriesTheWordLowByteFirstAndItsCrc) {
  const auto rest = gasstand::BuildKapriumRequest(0x1440);
  EXPECT_EQ(std::vector<uint8_t>(rest.begin(), rest.end()), (std::vector<uint8_t>{0x5A, 0x40, 0x14, 0x76}));
  const auto qmin = gasstand::BuildKapriumRequest(0x3314);
  EXPECT_EQ(qmin[1], 0x14);
  EXPECT_EQ(qmin[2], 0x33);
  EXPECT_EQ(qmin[3], gasstand::KapriumCrc8(std::span<const uint8_t>(qmin.data(), 3)));
  // CRC-8/MAXIM check value of "123456789".
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(gasstand::KapriumCrc8(check), 0xA1);
  EXPECT_EQ(gasstand::KapriumAnswerLength(rest), 11u);
}

// Appends the CRC of the ten bytes given, which makes a reply of the full eleven.
std::vector<uint8_t> Reply(std::vector<uint8_t> first10) {
  first10.push_back(gasstand::KapriumCrc8(first10));
  return first10;
}

TEST(KapriumFrames, ReplyFieldsAndRefusals) {
  // The 16-bit fields come low byte first: D0 07 is 0x07D0, or 2000, and 10 27 is 0x2710, or
  // 10000. The buttons byte 0xFB has its low three bits equal to 011, hence 0x03.
  const std::vector<uint8_t> good = Reply({0xFF, 0x40, 0x14, 0xD0, 0x07, 0x34, 0x08, 0x10, 0x27, 0xFB});
  const auto fields = gasstand::ParseKapriumReply(good);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->state_word, 0x1440);
  EXPECT_EQ(fields->temp1_code, 2000);
  EXPECT_EQ(fields->temp2_code, 2100);
  EXPECT_EQ(fields->pressure_code, 10000);
  EXPECT_EQ(fields->buttons, 0x03) << "bits 3..7 carry nothing";

  std::vector<uint8_t> bad_crc = good;
  bad_crc[10] ^= 1;
  std::vector<uint8_t> longer = good;
  // The CRC of a frame that includes its own CRC is 0, so this added zero still matches as a
  // checksum and only the length check can refuse the reply.
  longer.push_back(0);
  std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
  for (const auto* bytes : {&bad_crc, &longer, &shorter}) EXPECT_FALSE(gasstand::ParseKapriumReply(*bytes));
  EXPECT_FALSE(gasstand::ParseKapriumReply({}));
}

TEST(KapriumFrames, ProfileWordsAndStateTexts) {
  // Two profiles can share one word, so a word alone does not tell which profile was chosen.
  EXPECT_EQ(gasstand::STAND_OUTPUT_WORDS[0], gasstand::STAND_OUTPUT_WORDS[10]);
  EXPECT_EQ(gasstand::STAND_OUTPUT_WORDS[8], 0x3314);
  EXPECT_EQ(gasstand::STAND_OUTPUT_WORDS[18], 0x4C8C);
  EXPECT_STREQ(gasstand::StandProfileName(0), "Останов обеих рамп");
  EXPECT_STREQ(gasstand::StandProfileName(16), "Тест Qmax");
  // The first index past the table gives an empty string, not a null pointer.
  EXPECT_STREQ(gasstand::StandProfileName(20), "");
  EXPECT_STREQ(gasstand::LinkStateText(1), "Не удается определить количество принятых байт...");
  EXPECT_STREQ(gasstand::LinkStateText(4), "Не прочитан ответ KAPRIUM...");
}

}  // namespace

namespace {

TEST(KapriumFrames, ProfileEntriesOutsideTheTableGiveNoWord) {
  EXPECT_EQ(gasstand::StandProfileWord(0), 0x1440);
  EXPECT_EQ(gasstand::StandProfileWord(19), 0x0CC0);
  EXPECT_EQ(gasstand::StandProfileWord(-1), std::nullopt);
  EXPECT_EQ(gasstand::StandProfileWord(20), std::nullopt);
}

}  // namespace
