// Modbus TCP frames: the builders' bytes, the answer checks and the bounded
// decoding of read answers.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "modbus/modbus_tcp_frames.h"
#include "support/byte_printers.h"

namespace {

using testsupport::Bytes;

// The caller states the frame length, and the bytes are copied out, so a row keeps its frame when
// the next builder reuses the same buffer.
Bytes Take(const uint8_t* buffer, size_t n) { return Bytes(buffer, buffer + n); }

struct Golden {
  const char* name;
  Bytes frame;
  Bytes expected;
};

TEST(ModbusTcpFrames, BuildersWriteTheDocumentedBytes) {
  uint8_t b[256];
  std::vector<Golden> cases;
  // The length field at bytes 4 and 5 counts from byte 6 on: 12 - 6 = 6. Byte 6, the unit, stays 0
  // because the builder is given no slave number; whoever sends the frame fills it in.
  cases.push_back({"read holding", Take(BuildModbusTcpRequest(b, 3, 0x1234, 2), 12),
                   {0, 0, 0, 0, 0, 6, 0, 3, 0x12, 0x34, 0, 2}});
  cases.push_back({"write register", Take(BuildModbusTcpWriteRegister(b, 0x0102, 0xBEEF), 12),
                   {0, 0, 0, 0, 0, 6, 0, 6, 1, 2, 0xBE, 0xEF}});
  // The short form carries only the high byte of the coil value, so it ends at 11 bytes with
  // length 5; the standard request has a twelfth byte, 0.
  cases.push_back({"write coil short form", Take(BuildModbusTcpWriteCoil(b, 5, true), 11),
                   {0, 0, 0, 0, 0, 5, 0, 5, 0, 5, 0xFF}});
  cases.push_back({"write coil off", Take(BuildModbusTcpWriteCoil(b, 0x0203, false), 11),
                   {0, 0, 0, 0, 0, 5, 0, 5, 2, 3, 0}});
  cases.push_back({"write registers", Take(BuildModbusTcpWriteRegisters(b, 0x0010, 0x1234), 15),
                   {0, 0, 0, 0, 0, 9, 0, 16, 0, 0x10, 0, 1, 2, 0x12, 0x34}});
  cases.push_back({"device id", Take(BuildModbusTcpDeviceIdRequest(b, 1, 0), 11),
                   {0, 0, 0, 0, 0, 5, 0, 43, 14, 1, 0}});
  // The byte count 7 covers what follows it: reference type 6, then file 4, record 0x0102 and
  // length 10 at two bytes each.
  cases.push_back({"file record", Take(BuildModbusTcpFileRecordRequest(b, 4, 0x0102, 10), 16),
                   {0, 0, 0, 0, 0, 10, 0, 20, 7, 6, 0, 4, 1, 2, 0, 10}});
  cases.push_back({"text record", Take(BuildModbusTcpTextRecordRequest(b, 9), 9), {0, 0, 0, 0, 0, 3, 0, 104, 9}});
  cases.push_back({"text record write, low byte first", Take(BuildModbusTcpTextRecordWrite(b, 3, 0x0102), 11),
                   {0, 0, 0, 0, 0, 5, 0, 104, 3, 2, 1}});
  for (const Golden& c : cases) EXPECT_EQ(c.frame, c.expected) << c.name;
}

TEST(ModbusTcpFrames, BuildersClearTheirWholeBuffer) {
  uint8_t b[256];
  // A non-zero fill tells bytes the builder cleared from bytes it never touched.
  std::memset(b, 0xAA, sizeof b);
  BuildModbusTcpWriteRegisters(b, 1, 2);
  for (size_t k = 15; k < 256; ++k) ASSERT_EQ(b[k], 0) << k;
  std::memset(b, 0xAA, sizeof b);
  BuildModbusTcpWriteCoil(b, 1, true);
  // The coil builder leaves byte 11 as it found it, so a caller sending 12 bytes must set the last
  // one itself.
  EXPECT_EQ(b[11], 0xAA) << "only 11 bytes belong to the coil frame";
}

TEST(ModbusTcpFrames, AnswerChecksLookOnlyAtTheirBytes) {
  // Transaction 7, unit 9: accepted as long as bytes 2..4 are 0.
  const uint8_t good[] = {0, 7, 0, 0, 0, 5, 9, 3, 2, 0x12, 0x34};
  EXPECT_TRUE(CheckModbusTcpAnswer(good, 3));
  // An exception sets the top bit of the function, 3 | 0x80 = 0x83, so the comparison with 3
  // fails.
  const uint8_t exception[] = {0, 1, 0, 0, 0, 3, 1, 0x83, 2};
  EXPECT_FALSE(CheckModbusTcpAnswer(exception, 3));
  const uint8_t protocol[] = {0, 0, 0, 1, 0, 5, 1, 3, 2, 0, 0};
  EXPECT_FALSE(CheckModbusTcpAnswer(protocol, 3));
  // Byte 4 is the high half of the length; 1 there would mean 0x0105 = 261.
  const uint8_t long_length[] = {0, 0, 0, 0, 1, 5, 1, 3, 2, 0, 0};
  EXPECT_FALSE(CheckModbusTcpAnswer(long_length, 3));

  // The write echo: byte 10 (high byte of the quantity) is not compared.
  const uint8_t echo[] = {0, 0, 0, 0, 0, 6, 1, 16, 0x01, 0x00, 0x00, 0x0A};
  // The quantity here reads 0x050A = 1290, yet it passes for 10 because its low byte is 0x0A.
  const uint8_t odd_echo[] = {0, 0, 0, 0, 0, 6, 1, 16, 0x01, 0x00, 0x05, 0x0A};
  const uint8_t other_address[] = {0, 0, 0, 0, 0, 6, 1, 16, 0x01, 0x01, 0x00, 0x0A};
  const uint8_t other_count[] = {0, 0, 0, 0, 0, 6, 1, 16, 0x01, 0x00, 0x00, 0x09};
  EXPECT_TRUE(CheckModbusTcpWriteAnswer(echo, 0x0100, 10));
  EXPECT_TRUE(CheckModbusTcpWriteAnswer(odd_echo, 0x0100, 10));
  EXPECT_FALSE(CheckModbusTcpWriteAnswer(other_address, 0x0100, 10));
  EXPECT_FALSE(CheckModbusTcpWriteAnswer(other_count, 0x0100, 10));

  const uint8_t file[] = {0, 0, 0, 0, 0, 9, 1, 20, 6, 5, 6, 0, 1, 0, 2};
  EXPECT_TRUE(CheckModbusTcpFileRecordAnswer(file));
  // Length 7 is unit, function, the byte 3 and four data bytes, which fits a count of 4 but not 5.
  const uint8_t text[] = {0, 0, 0, 0, 0, 7, 1, 104, 3, 1, 2, 3, 4};
  EXPECT_TRUE(CheckModbusTcpTextRecordAnswer(text, 3, 4));
  EXPECT_FALSE(CheckModbusTcpTextRecordAnswer(text, 3, 5));
}

TEST(ModbusTcpFrames, AnswerBitsCountFromTheLeastSignificantBit) {
  // Data starts at byte 9, so bit 9 is in byte 9 + 9 / 8 = 10 at position 9 % 8 = 1, which 0x02
  // sets.
  const uint8_t answer[] = {0, 0, 0, 0, 0, 5, 1, 1, 2, 0x01, 0x02};
  EXPECT_TRUE(ModbusTcpAnswerBit(answer, 0));
  EXPECT_FALSE(ModbusTcpAnswerBit(answer, 1));
  EXPECT_TRUE(ModbusTcpAnswerBit(answer, 9)) << "bit 1 of byte 10";
  EXPECT_FALSE(ModbusTcpAnswerBit(answer, 8));
}

TEST(ModbusTcpFrames, ReadAnswersDecodeOnlyWhenCompleteAndConsistent) {
  uint16_t v[16] = {};
  const Bytes registers = {0, 0, 0, 0, 0, 7, 1, 3, 4, 0x12, 0x34, 0xAB, 0xCD};
  ASSERT_EQ(modbus::ParseTcpReadAnswer(registers, 3, 2, v), modbus::TcpReadResult::kOk);
  EXPECT_EQ(v[0], 0x1234);
  EXPECT_EQ(v[1], 0xABCD);
  // Nine bits take two data bytes: 0x05 sets bits 0 and 2, 0x01 sets bit 8. Each bit gets its own
  // slot in v.
  const Bytes bits = {0, 0, 0, 0, 0, 5, 1, 2, 2, 0x05, 0x01};
  ASSERT_EQ(modbus::ParseTcpReadAnswer(bits, 2, 9, v), modbus::TcpReadResult::kOk);
  EXPECT_EQ((std::vector<uint16_t>(v, v + 9)), (std::vector<uint16_t>{1, 0, 1, 0, 0, 0, 0, 0, 1}));

  struct Bad {
    const char* name;
    Bytes answer;
    uint8_t function;
    uint16_t n;
  };
  // Apart from the short and empty rows, each answer has the 11 bytes its request expects, so size
  // alone cannot reject it. The exception is padded with two zeros for that; the bit row announces
  // one data byte where nine bits need two.
  const Bad bad[] = {
      {"short", {0, 0, 0, 0, 0, 7, 1, 3, 4, 0x12}, 3, 2},
      {"empty", {}, 3, 1},
      {"bit count byte", {0, 0, 0, 0, 0, 5, 1, 2, 1, 0x05, 0x01}, 2, 9},
      {"other function", {0, 0, 0, 0, 0, 5, 1, 4, 2, 0, 1}, 3, 1},
      {"exception", {0, 0, 0, 0, 0, 3, 1, 0x83, 2, 0, 0}, 3, 1},
  };
  for (const Bad& c : bad) {
    EXPECT_EQ(modbus::ParseTcpReadAnswer(c.answer, c.function, c.n, v), modbus::TcpReadResult::kBad) << c.name;
  }
  // Nine bytes precede the data: 9 bits add 2, 2000 bits add 250, 64 registers add 128.
  EXPECT_EQ(modbus::TcpReadAnswerLength(1, 9), 11u);
  EXPECT_EQ(modbus::TcpReadAnswerLength(1, 2000), 259u);
  EXPECT_EQ(modbus::TcpReadAnswerLength(4, 64), 137u);
}

}  // namespace
