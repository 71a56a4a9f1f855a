// Request packets for radio devices and the EPROM records they carry.

#include <gtest/gtest.h>

#include <vector>

#include "radio/packet_format.h"
#include "radio/radio_requests.h"

namespace {

// Checks the bytes that the packet builders write into a caller's request area, and the byte
// records meant for a device's EPROM. A builder fills the area from its start and returns the
// packet length, or 0 for EPROM data that is too long; the Modbus builder is checked as true or
// false. Where a test builds several packets in one area, a byte check speaks of the packet built
// last. The record functions need no area and return their bytes directly.
constexpr const char* kRequestsPassword = "58302947";
// The number sits in the low 16 bits and the year from bit 16 up. 300 is 0x012C, so a packet
// carries it low byte first as 2C 01, then 21.
constexpr uint32_t kBlock21_300 = 300 + (21u << 16);

}  // namespace

TEST(RadioRequests, HeaderSignatureAndCrcOfEachBuilder) {
  radio::RequestArea p{};
  const uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(radio::BuildEpromWritePacket(p, kBlock21_300, 40, data, 7, kRequestsPassword), 16);
  EXPECT_EQ(p[1], 'E');
  EXPECT_EQ(p[2], 0x2C);
  EXPECT_EQ(p[3], 0x01);
  EXPECT_EQ(p[4], 21);
  EXPECT_EQ(p[5], 7);
  EXPECT_EQ(p[10], 40);
  EXPECT_EQ(p[11], 3);
  EXPECT_EQ(p[14], 3);
  EXPECT_TRUE(radio::CheckPacketCrc(p));
  EXPECT_TRUE(radio::CheckPacketSignature(std::span<const uint8_t>(p.data(), p[0]), kRequestsPassword));

  struct Built {
    int length;
    int expected;
    uint8_t type;
  };
  // A braced list is evaluated from left to right, so each builder overwrites the same area in
  // turn and the 'c' packet is what remains in it.
  const std::vector<Built> built = {
      {radio::BuildEpromReadPacket(p, kBlock21_300, 6, 10, kRequestsPassword), 13, 'e'},
      {radio::BuildRamReadPacket(p, kBlock21_300, 0x1234, 8, kRequestsPassword), 14, 'a'},
      {radio::BuildFlashReadPacket(p, kBlock21_300, 0x8000, 8, kRequestsPassword), 14, 'm'},
      {radio::BuildArchiveRequestPacket(p, kBlock21_300, 3, kRequestsPassword), 12, 'h'},
      {radio::BuildParamWritePacket(p, kBlock21_300, 9, 0xA1B2C3D4, kRequestsPassword), 16, 'P'},
      {radio::BuildControlPacket(p, kBlock21_300, 1, 2, 0, kRequestsPassword), 13, 200},
      {radio::BuildCalibrationExtendPacket(p, kBlock21_300, kRequestsPassword), 11, 'k'},
      {radio::BuildSensorRequestPacket(p, kBlock21_300, 5), 8, 'y'},
      {radio::BuildKeyFobCalibrationPacket(p, kBlock21_300, 5), 8, 'c'},
  };
  for (const auto& b : built) EXPECT_EQ(b.length, b.expected) << int(b.type);
  // The last one built is the unsigned 'c': payload at [6], CRC good.
  EXPECT_EQ(p[6], 5);
  EXPECT_TRUE(radio::CheckPacketCrc(p));
}

TEST(RadioRequests, EpromWriteOf31BytesIs44AndOf32NotBuilt) {
  radio::RequestArea p{};
  std::vector<uint8_t> data(31, 0xAA);
  EXPECT_EQ(radio::BuildEpromWritePacket(p, kBlock21_300, 0, data, 0, kRequestsPassword), 44);
  data.push_back(0xAA);
  EXPECT_EQ(radio::BuildEpromWritePacket(p, kBlock21_300, 0, data, 0, kRequestsPassword), 0);
}

TEST(RadioRequests, IrbasValueTruncatesEveryStep) {
  radio::RequestArea p{};
  ASSERT_EQ(radio::BuildIrbasValuePacket(p, kBlock21_300, 123.45, kRequestsPassword), 18);
  EXPECT_EQ(p[10] | p[11] << 8 | p[12] << 16 | p[13] << 24, 123);
  EXPECT_EQ(p[15], 4);
  EXPECT_EQ(p[14], 120);
  EXPECT_EQ(p[16], 3);
  radio::BuildIrbasValuePacket(p, kBlock21_300, 5.1, kRequestsPassword);
  EXPECT_EQ(p[10], 5);
  EXPECT_EQ(p[15], 0);
  EXPECT_EQ(p[14], 220);
}

TEST(RadioRequests, ModbusOnlyReadsAndMultipleWritesOfUpTo13) {
  radio::RequestArea p{};
  const uint16_t words[2] = {0x1234, 0x5678};
  // The function code is in bits 0..7, here 16 for writing multiple registers, the value 100
  // starts at bit 8 and the register count at bit 24.
  const uint32_t op16 = 16 | (100u << 8) | (2u << 24);
  ASSERT_TRUE(radio::BuildModbusRequestPacket(p, kBlock21_300, op16, words, kRequestsPassword));
  EXPECT_EQ(p[0], 19);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 14, p.begin() + 18), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56}));
  EXPECT_FALSE(radio::BuildModbusRequestPacket(p, kBlock21_300, 6 | (1u << 24), {}, kRequestsPassword));
  EXPECT_FALSE(radio::BuildModbusRequestPacket(p, kBlock21_300, 3 | (14u << 24), {}, kRequestsPassword));
  EXPECT_TRUE(radio::BuildModbusRequestPacket(p, kBlock21_300, 3 | (13u << 24), {}, kRequestsPassword));
}

TEST(RadioRequests, StreamPacketKeepsAtMost34Bytes) {
  radio::RequestArea p{};
  const std::vector<uint8_t> data(40, 1);
  // Excess data is cut off here, not refused as in the EPROM write: 34 kept bytes plus 12 others
  // give 46.
  EXPECT_EQ(radio::BuildStreamPacket(p, 0, 9, data, kRequestsPassword), 46);
}

TEST(RadioRequests, EpromRecords) {
  const auto id = radio::IrbasIdRecord(kBlock21_300);
  for (int copy = 0; copy < 3; ++copy) {
    // The same five bytes come three times. The fifth makes their sum a multiple of 256: in hex,
    // 2C + 01 + 15 + 00 = 42, and 42 + BE = 100.
    EXPECT_EQ(std::vector<uint8_t>(id.begin() + copy * 5, id.begin() + copy * 5 + 5),
              (std::vector<uint8_t>{0x2C, 0x01, 0x15, 0x00, 0xBE}));
  }
  // Codes adding up to 0x224 and to a multiple of 256.
  EXPECT_EQ(radio::PasswordRecord("DDDDDDDH")[8], 0xDB);  // 7 x 0x44 + 0x48 = 0x224
  // Byte 8 is 255 less the low byte of the sum: 0x100 gives 0xFF, and 0x224 above gives 0xFF -
  // 0x24 = 0xDB.
  EXPECT_EQ(radio::PasswordRecord(std::string(8, ' '))[8], 0xFF);  // 8 x 0x20 = 0x100
  EXPECT_EQ(radio::CarrierFrequencyRecord(1568), (std::array<uint8_t, 4>{0x20, 0xDF, 0x06, 0xF9}));
  EXPECT_EQ(radio::IrbasParamSetRecord(5, 1, -1, 0, 24), (std::array<uint8_t, 8>{5, 1, 255, 255, 255, 255, 0, 24}));
  // Half of 200000 is 100000, or 0x186A0, too big for 16 bits. Cutting it would leave 0xA0 in this
  // byte; the expected 0xFF shows that it isn't simply cut.
  EXPECT_EQ(radio::IrbasParamSetRecord(5, 1, 200000, 0, 24)[2], 0xFF);
  EXPECT_EQ(radio::IrbasParamSetRecord(5, 1, 7201, 0, 24)[2], 0x10);  // 3600 = 0x0E10
}
