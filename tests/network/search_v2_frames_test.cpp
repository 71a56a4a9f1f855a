/*
 * Checks the bytes exchanged with a device found by the search, and the texts shown for a ping,
 * all on values in memory without a network. For a request, records are first gathered in a
 * RequestRecords, then BuildDeviceRequest puts the length, direction and MAC in front and adds the
 * password when the device's flags ask for it. For an answer, CheckAnswerHead judges the head, and
 * JudgeWriteFlags turns the flags of a write into an outcome. The ping tests feed made-up replies
 * and counts to the text functions and compare whole strings.
 */
#include "network/search_v2_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/find2_device.h"
#include "network/ping_texts.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(SearchV2Frames, AnswerHeadChecks) {
  // The head is nine bytes: the total length in two bytes, low byte first, then the direction and
  // the six bytes of the MAC. Records follow as tag, length and data, here tag 16 with no data.
  Bytes answer = {11, 0, 0, 1, 2, 3, 4, 5, 6, 16, 0};
  MacAddress mac;
  unsigned declared = 0, direction = 0;
  EXPECT_EQ(network::CheckAnswerHead(answer.data(), answer.size(), &mac, &declared, &direction),
            network::AnswerHead::kOk);
  EXPECT_EQ(MacToStr(mac), "01-02-03-04-05-06");
  // 12 bytes are declared but 11 are passed. The declared length is handed back even though the
  // check fails.
  answer[0] = 12;
  EXPECT_EQ(network::CheckAnswerHead(answer.data(), answer.size(), &mac, &declared, &direction),
            network::AnswerHead::kBadLength);
  EXPECT_EQ(declared, 12u);
  // The length is put right again so that only the direction is wrong in the next check.
  answer[0] = 11;
  answer[2] = 1;  // another tool's request
  EXPECT_EQ(network::CheckAnswerHead(answer.data(), answer.size(), &mac, &declared, &direction),
            network::AnswerHead::kBadDirection);
  EXPECT_EQ(direction, 1u);
  const Bytes short_head = {5, 0, 0, 1, 2};  // length right, no room for the MAC
  EXPECT_EQ(network::CheckAnswerHead(short_head.data(), short_head.size(), &mac, nullptr, nullptr),
            network::AnswerHead::kBadLength);
  EXPECT_EQ(network::CheckAnswerHead(nullptr, 0, &mac, nullptr, nullptr), network::AnswerHead::kBadLength);
}

// The nine bytes of the head, six of the address record (tag, length, four bytes) and three of the
// byte record give the 18 in the first byte. Records keep the order they were added in, and the
// password passed in is left out while the flag is clear.
TEST(SearchV2Frames, RequestCarriesHeadRecordsAndPasswordWhenFlagged) {
  FIND2_DEVICE d;
  d.Mac.Value = StrToMac("00-1A-2B-3C-4D-5E");
  network::RequestRecords records;
  records.AddIp(9, StrToIp("10.0.0.9"));
  records.AddByte(8, 0);
  EXPECT_EQ(network::BuildDeviceRequest(d, records, "secret"),
            (Bytes{18, 0, 1, 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 9, 4, 10, 0, 0, 9, 8, 1, 0}));
  // With the flag set the password goes last, as a record with tag 2: 18 + 2 + 2 letters = 22, and
  // the length in the head counts it.
  d.Flags.Value = 1;
  const Bytes with_password = network::BuildDeviceRequest(d, records, "pw");
  ASSERT_EQ(with_password.size(), 22u);
  EXPECT_EQ(with_password[0], 22);
  EXPECT_EQ((Bytes(with_password.end() - 4, with_password.end())), (Bytes{2, 2, 'p', 'w'}));
}

TEST(SearchV2Frames, TextRecordsAreCutTo255BytesAtALetterBorder) {
  network::RequestRecords records;
  std::string long_text;
  // A record's length is one byte, so at most 255 bytes fit. Cutting there would split the 128th
  // letter, hence 254.
  for (int i = 0; i < 200; ++i) long_text += "Щ";  // 400 bytes of two-byte letters
  records.AddUtf8(18, long_text);
  ASSERT_EQ(records.Bytes()[1], 254);  // 127 whole letters
  // This goes into the same object, after the long record, so its bytes are looked for at the end.
  // Each letter takes one byte in this encoding.
  records.AddCp1251(17, "Имя");
  EXPECT_EQ((Bytes(records.Bytes().end() - 5, records.Bytes().end())), (Bytes{17, 3, 0xC8, 0xEC, 0xFF}));
  // An empty text still makes a record, with length 0, and is not skipped.
  network::RequestRecords empty;
  empty.AddUtf8(25, "");
  EXPECT_EQ(empty.Bytes(), (Bytes{25, 0}));
}

// Value 2 marks a failed write, and value 1 beside it names the password as the cause. Value 4
// asks for a restart, but only counts when the write succeeded: 6 is 4 + 2 and is judged as
// refused.
TEST(SearchV2Frames, WriteFlags) {
  EXPECT_EQ(network::JudgeWriteFlags(0), network::WriteOutcome::kDone);
  EXPECT_EQ(network::JudgeWriteFlags(1), network::WriteOutcome::kDone);
  EXPECT_EQ(network::JudgeWriteFlags(2), network::WriteOutcome::kRefused);
  EXPECT_EQ(network::JudgeWriteFlags(3), network::WriteOutcome::kWrongPassword);
  EXPECT_EQ(network::JudgeWriteFlags(4), network::WriteOutcome::kDoneRestartNeeded);
  EXPECT_EQ(network::JudgeWriteFlags(6), network::WriteOutcome::kRefused);
  EXPECT_EQ(network::HexList(reinterpret_cast<const uint8_t*>("\x0a\xff"), 2), "0A,FF");
}

TEST(PingTexts, StatusLinesAndQuality) {
  sys::EchoReply reply;
  reply.address = 0x0100007F;  // 127.0.0.1 in network order
  reply.round_trip_ms = 3;
  reply.ttl = 64;
  struct Case {
    uint32_t status;
    const char* text;
  };
  const Case cases[] = {
      {0, "Получен ответ от 127.0.0.1 время=3 мс  TTL=64"},
      {11003, "ответ от 127.0.0.1: заданный узел недоступен"},
      {11010, "превышен интервал ожидания для запроса"},
      {11018, "указан неверный адрес"},
      {11032, "Negotiating IPSEC"},
      {11050, "общий сбой"},
      {11019, "узел 127.0.0.1 время=3 мс  TTL=64  статус=11019"},
  };
  // Only the status changes between the cases. One without a text of its own, 11019, gets the
  // general line with the number at its end.
  for (const Case& c : cases) {
    reply.status = c.status;
    EXPECT_EQ(network::PingStatusText(reply), c.text) << c.status;
  }
  EXPECT_EQ(network::PingQualityText(2, 3, ','), "66,67 %");
  EXPECT_EQ(network::PingQualityText(1, 1, '.'), "100.00 %");
  // With no requests sent the share is 0.00, with no division by zero.
  EXPECT_EQ(network::PingQualityText(0, 0, '.'), "0.00 %");
}

// The answered share on a half of the last decimal rounds away from zero
// (1 of 32 is 3.125 %, shown 3.13, not rounded to even).
TEST(PingTexts, QualityHalvesRoundAwayFromZero) {
  // These shares are exact in binary, so the halves are true ties: 5 of 32 is 15.625. Rounding to
  // even would show 3.12 and 15.62 in the first and third cases; the second and fourth come out
  // the same either way, and 1 of 8 needs no rounding.
  const struct {
    uint32_t answers, requests;
    const char* text;
  } kCases[] = {{1, 32, "3,13 %"}, {3, 32, "9,38 %"}, {5, 32, "15,63 %"}, {31, 32, "96,88 %"}, {1, 8, "12,50 %"}};
  for (const auto& c : kCases)
    EXPECT_EQ(network::PingQualityText(c.answers, c.requests, ','), c.text) << c.answers << "/" << c.requests;
}

}  // namespace
