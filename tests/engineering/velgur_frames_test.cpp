// VELGUR-020 frames byte for byte (checksums worked out by hand from the
// KS1 and KS2 rules), answer checks, status bits, parameter values and the
// bit dump of the test list.

#include <gtest/gtest.h>

#include <vector>

#include "engineering/velgur_session.h"

namespace {

using engineering::CheckVelgurAnswer;
using engineering::VelgurAnswer;
using engineering::VelgurRequest;

TEST(VelgurFrames, RequestsByteForByte) {
  EXPECT_EQ(VelgurRequest(5, 0x24, {}), (std::vector<uint8_t>{0x01, 0x02, 0xA5, 0x24, 0x1F, 0x2B}));
  const uint8_t parameter[1] = {13};
  EXPECT_EQ(VelgurRequest(0, 0x22, parameter), (std::vector<uint8_t>{0x01, 0x03, 0xA0, 0x22, 0x0D, 0x25, 0x25}));
  EXPECT_EQ(VelgurRequest(0, 0x00, {}), (std::vector<uint8_t>{0x01, 0x02, 0xA0, 0x00, 0xF5, 0x0A}));
  EXPECT_EQ(VelgurRequest(31, 0x00, {})[2], 0xBF);
  EXPECT_EQ(VelgurRequest(40, 0x00, {})[2], 0xA8);  // only the low five bits travel
  // The end-around carry of KS1: 0xFF + 0x02 gives 0x02, not 0x01.
  const uint8_t carry[2] = {0xAA, 0x02};
  EXPECT_EQ(engineering::VelgurChecksum1(carry), 0x02);
}

TEST(VelgurFrames, AnswerChecksInTheirOrder) {
  const std::vector<uint8_t> good = {0x01, 0x04, 0x22, 0x00, 0x00, 0x1C, 0x93, 0x94};
  EXPECT_EQ(CheckVelgurAnswer(good, 0x22), VelgurAnswer::kOk);
  EXPECT_EQ(engineering::VelgurParameterValue(good), 7168);
  EXPECT_EQ(CheckVelgurAnswer(good, 0x24), VelgurAnswer::kWrongCommand);
  std::vector<uint8_t> ks1 = good;
  ks1[6] ^= 0x01;
  EXPECT_EQ(CheckVelgurAnswer(ks1, 0x22), VelgurAnswer::kChecksum1);
  std::vector<uint8_t> ks2 = good;
  ks2[7] ^= 0x01;
  EXPECT_EQ(CheckVelgurAnswer(ks2, 0x22), VelgurAnswer::kChecksum2);
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  EXPECT_EQ(CheckVelgurAnswer(cut, 0x22), VelgurAnswer::kLength);
  EXPECT_EQ(CheckVelgurAnswer(std::vector<uint8_t>{0x01}, 0x22), VelgurAnswer::kWrongCommand);
  EXPECT_EQ(engineering::VelgurParameterValue(std::vector<uint8_t>{1, 2, 0x22}), 0);

  std::vector<uint8_t> status = {0x01, 0x09, 0x24, 0, 0, 0x20, 0, 0, 0, 0, 0x80};
  EXPECT_TRUE(engineering::VelgurStatusBit(status, 21));
  EXPECT_FALSE(engineering::VelgurStatusBit(status, 20));
  EXPECT_TRUE(engineering::VelgurStatusBit(status, 63));
  EXPECT_FALSE(engineering::VelgurStatusBit(status, 64));  // past the data
  EXPECT_EQ(engineering::FormatByteBits(0xA5), "> a5  10100101");
}

}  // namespace
