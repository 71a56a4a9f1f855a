// The Ethernet block frames on byte fixtures: the find request, the line
// adapters' old and new frames, the command frame with its sequence byte and
// acknowledgement, the speed divider and the record's text fields.

#include "network/eth_block_frames.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The frame builders and checkers are tested on plain byte arrays, with no socket involved. Most
// of the frames share one rule: their bytes, checksum included, add up to zero modulo 256. Sum
// computes that remainder, and its negative is the checksum a test appends to a hand-made frame.
// Command frames also depend on a global sequence number, so tests that look at it set it first.
// The speed divider and text field tests need no such state.
uint8_t Sum(const uint8_t* p, size_t n) { return static_cast<uint8_t>(std::accumulate(p, p + n, 0u)); }

// Sets just what the frame code needs from a record: the version picks the layout, and the MAC
// goes into the new frame and the description file name.
ZIB_FIND_INFO_DRBF Adapter(uint8_t major, uint8_t minor) {
  ZIB_FIND_INFO_DRBF r;
  r.Marker = 'I';
  r.Mac = StrToMac("00-04-A3-01-12-34");
  r.VersionH = major;
  r.VersionL = minor;
  return r;
}

TEST(EthBlockFrames, FindRequestCarriesTheFamilyDigitAndThreeZeros) {
  uint8_t request[16];
  // The filler shows that the three closing zeros are really written and were not there by chance.
  std::fill(std::begin(request), std::end(request), 0xEE);
  network::MakeEthFindRequest(request, '2');
  const Bytes expected = {'V', 'O', 'R', 'T', 'A', 'N', '_', 'F', 'I', 'N', 'D', '_', '2', 0, 0, 0};
  EXPECT_EQ(Bytes(request, request + 16), expected);
}

TEST(EthBlockFrames, OldAndNewAdapterFramesSumToZeroAndLimitTheData) {
  struct Case {
    uint8_t major, minor;
    size_t size, length_at, data_at;
  };
  // The new frame is six bytes longer because the MAC sits after the command letter, moving length
  // and data from 3 and 5 to 9 and 11. Version 0.9 also takes the new frame, so the choice is not
  // a plain "1.1 and later".
  const Case cases[] = {{1, 0, 69, 3, 5}, {1, 1, 75, 9, 11}, {0, 9, 75, 9, 11}, {2, 18, 75, 9, 11}};
  // Seventy bytes are offered but a frame holds 64. As the values count up from 1, the last data
  // byte must be 64.
  Bytes data(70);
  std::iota(data.begin(), data.end(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.major) * 100 + c.minor);
    const ZIB_FIND_INFO_DRBF r = Adapter(c.major, c.minor);
    uint8_t frame[75];
    ASSERT_EQ(network::BuildDrbfFrame(frame, r, 'W', 0x1234, data.data(), data.size()), c.size);
    EXPECT_EQ(frame[0], 'W');
    EXPECT_EQ(frame[c.length_at], 64);
    // The address goes low byte first, just before the length.
    EXPECT_EQ(frame[c.length_at - 2], 0x34);
    EXPECT_EQ(frame[c.length_at - 1], 0x12);
    EXPECT_EQ(frame[c.data_at + 63], 64);
    EXPECT_EQ(Sum(frame, c.size), 0);
    if (c.size == 75) EXPECT_EQ(MacToStr(*reinterpret_cast<const MacAddress*>(frame + 1)), "00-04-A3-01-12-34");
  }
  // A restart: address 0 and no data, the checksum alone makes the sum.
  uint8_t frame[75];
  ASSERT_EQ(network::BuildDrbfFrame(frame, Adapter(1, 0), 'R', 0, nullptr, 0), 69u);
  // Byte 4 is the checksum: 'R' is 82, so it holds 174 and the sum is 256. The frame keeps its
  // full 69 bytes even without data.
  EXPECT_EQ(Bytes(frame, frame + 5), (Bytes{'R', 0, 0, 0, static_cast<uint8_t>(-'R')}));
}

TEST(EthBlockFrames, WriteKeyFrameIsTwentyBytes) {
  network::SetEthCmdSequence(41);
  uint8_t frame[network::kEthCmdBufferSize];
  const MacAddress mac = StrToMac("00-04-A3-02-00-07");
  network::MakeEthCmdArg(frame, network::kCmdWriteKey, mac, 5, 8);
  const uint8_t code[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The data must be in place at offset 11 before EthCmdPrepare, which computes the checksum over
  // it.
  std::copy(code, code + 8, frame + 11);
  ASSERT_EQ(network::EthCmdPrepare(frame), 20u);
  // Starting from 41 the frame carries 42, as the sequence is raised before use. After it come the
  // argument 5, low byte first, and the length 8.
  Bytes expected = {75, 0x00, 0x04, 0xA3, 0x02, 0x00, 0x07, 42, 5, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8};
  // The 19 bytes add up to 342, which is 86 modulo 256, so the checksum is 170.
  expected.push_back(static_cast<uint8_t>(-Sum(expected.data(), expected.size())));
  EXPECT_EQ(Bytes(frame, frame + 20), expected);
  // The buffer was not initialised, so this zero shows that building the frame also clears the
  // byte after its end.
  EXPECT_EQ(frame[20], 0);
}

TEST(EthBlockFrames, SequenceWrapsToZeroOnThe256thFrame) {
  network::SetEthCmdSequence(0);
  uint8_t frame[network::kEthCmdBufferSize];
  network::MakeEthCmd(frame, network::kCmdRestart, MacAddress());
  network::EthCmdPrepare(frame);
  EXPECT_EQ(frame[7], 1);
  // Preparing the same buffer again takes the next number and a new checksum. The first call gave
  // 1, so the 256th gives 0.
  for (int i = 2; i <= 256; ++i) network::EthCmdPrepare(frame);
  EXPECT_EQ(frame[7], 0);
  EXPECT_EQ(Sum(frame, 12), 0);
}

TEST(EthBlockFrames, AcknowledgementNeedsCommandSequenceOkAndZeroSum) {
  network::SetEthCmdSequence(9);
  // An acknowledgement must carry the current sequence number, 9 here. The bytes add up to 245, so
  // the checksum is 11.
  Bytes ack = {82, 9, 0, 'O', 'K'};
  ack.push_back(static_cast<uint8_t>(-Sum(ack.data(), 5)));
  EXPECT_TRUE(network::IsEthCmdAck(ack, 82));
  EXPECT_FALSE(network::IsEthCmdAck(ack, 75));
  Bytes bad_sum = ack;
  bad_sum[5] ^= 1;
  EXPECT_FALSE(network::IsEthCmdAck(bad_sum, 82));
  // The checksum is right but the number is 8: a late answer to an earlier command must not pass
  // for this one.
  Bytes old_frame = {82, 8, 0, 'O', 'K'};
  old_frame.push_back(static_cast<uint8_t>(-Sum(old_frame.data(), 5)));
  EXPECT_FALSE(network::IsEthCmdAck(old_frame, 82));
  EXPECT_FALSE(network::IsEthCmdAck(std::span<const uint8_t>(ack.data(), 5), 82));
}

TEST(EthBlockFrames, CommandDataAndShortChecksums) {
  uint8_t frame[network::kEthCmdBufferSize] = {};
  Bytes data(245, 7);
  // The limit is 244 because 11 header bytes, the data and the checksum then fill 256. A longer
  // block is refused whole and the length byte stays 0.
  EXPECT_FALSE(network::SetEthCmdData(frame, data.data(), 245));
  EXPECT_EQ(frame[10], 0);
  EXPECT_TRUE(network::SetEthCmdData(frame, data.data(), 244));
  EXPECT_EQ(frame[10], 244);
  network::EthCmdChecksumB(frame);
  EXPECT_EQ(Sum(frame, 256), 0);
  // The checksum calls below are given no length, so each array must have exactly the size its
  // function works on.
  uint8_t f18[18] = {1, 2, 3}, f14[14] = {9, 9}, f122[122] = {0x55};
  network::EthShortFrameChecksum(f18);
  network::Checksum14(f14);
  network::DinFrameChecksum(f122);
  EXPECT_EQ(Sum(f18, 18), 0);
  EXPECT_EQ(Sum(f14, 14), 0);
  EXPECT_EQ(Sum(f122, 122), 0);
}

TEST(EthBlockFrames, StateAnswerValidityAndRecord) {
  Bytes answer(136);
  answer[0] = 'I';
  answer[2] = 132;
  answer[3] = 'I';
  // The record starts at offset 3, so this is its byte 129, read back below as VersionL. Three
  // header bytes, 132 of record and the checksum make 136.
  answer[3 + 129] = 6;
  answer[135] = static_cast<uint8_t>(-Sum(answer.data(), 135));
  EXPECT_TRUE(network::IsValidStateAnswer(answer));
  ZIB_FIND_INFO_DRBF r;
  ASSERT_TRUE(network::RecordFromStateAnswer(answer, r));
  EXPECT_EQ(r.Marker, 'I');
  EXPECT_EQ(r.VersionL, 6);
  answer[135] = static_cast<uint8_t>(answer[135] + 1);  // sums to 1
  EXPECT_FALSE(network::IsValidStateAnswer(answer));
  EXPECT_FALSE(network::IsValidStateAnswer(std::span<const uint8_t>(answer.data(), 100)));
  EXPECT_FALSE(network::RecordFromStateAnswer(std::span<const uint8_t>(answer.data(), 100), r));
}

TEST(EthBlockFrames, SpeedDividerBothWays) {
  // The expected rates fit 6250000 / (divider + 1) with the fraction dropped: 6250000 / 54 gives
  // 115740.
  EXPECT_EQ(network::BaudFromDivider(53), 115740u);
  EXPECT_EQ(network::BaudFromDivider(0xFFFF), 95u);
  EXPECT_EQ(network::BaudFromDivider(650), 9600u);
  EXPECT_EQ(network::DividerFromBaud(100), 62499);
  EXPECT_EQ(network::DividerFromBaud(115200), 53);
  // Rates this low would need dividers above 0xFFFF, so both end at the same value.
  EXPECT_EQ(network::DividerFromBaud(5), network::DividerFromBaud(33));
}

TEST(EthBlockFrames, TextFieldsAndFileName) {
  char field[16];
  std::fill(std::begin(field), std::end(field), 'x');
  // A first byte of 0xFF makes the field read as empty, whatever follows it.
  field[0] = static_cast<char>(0xFF);
  EXPECT_EQ(network::FieldText(field, 16), "");
  // The text is stored with one byte per letter: five bytes, then the zero at index 5.
  network::SetFieldText(field, 16, "Щит 1", 15);
  EXPECT_EQ(network::FieldText(field, 16), "Щит 1");
  EXPECT_EQ(field[6], 'x');  // bytes after the zero keep their content
  network::SetFieldText(field, 16, "0123456789ABCDEF", 15);
  EXPECT_EQ(network::FieldText(field, 16), "0123456789ABCDE");
  char login[8];
  // With a limit equal to the field size there is no room for a zero, so FieldText has to stop at
  // the size it is given.
  network::SetFieldText(login, 8, "12345678", 8);
  EXPECT_EQ(network::FieldText(login, 8), "12345678");
  EXPECT_EQ(network::DrbfDescriptionFileName(Adapter(2, 0)), "00-04-A3-01-12-34.drbf");
}

}  // namespace
