// The families' protocol records: the length a request expects, what an
// answer's length says, the integrity check. The records of the families
// themselves are tested beside their frames.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "devkit/protocol_record.h"
#include "foundation/checksums.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A made-up family: the answer is as long as the request's second byte, a
// 2-byte error answer, and a zero sum over the answer.
size_t LengthInByteOne(std::span<const uint8_t> request) { return request.size() >= 2 ? request[1] : 0; }
bool ZeroSum(std::span<const uint8_t> answer) {
  return !answer.empty() && Sum8(answer.data(), static_cast<uint16_t>(answer.size())) == 0;
}
const devkit::ProtocolRecord kToy = {"toy", LengthInByteOne, 2, ZeroSum};
const devkit::ProtocolRecord kBare = {"bare", nullptr, 0, nullptr};

TEST(ProtocolRecord, ExpectedLengthIsTheNamedOneElseTheRecords) {
  const Bytes request = {0x10, 6};
  EXPECT_EQ(devkit::ExpectedLength(&kToy, request, 9), 9u);
  EXPECT_EQ(devkit::ExpectedLength(&kToy, request, 0), 6u);
  EXPECT_EQ(devkit::ExpectedLength(&kToy, Bytes{0x10}, 0), 0u) << "a request too short to tell";
  EXPECT_EQ(devkit::ExpectedLength(&kBare, request, 0), 0u);
  EXPECT_EQ(devkit::ExpectedLength(nullptr, request, 0), 0u);
  EXPECT_EQ(devkit::ExpectedLength(nullptr, request, 4), 4u);
}

TEST(ProtocolRecord, ShapeOfAnAnswer) {
  const struct {
    const devkit::ProtocolRecord* record;
    size_t received, expected;
    devkit::AnswerShape shape;
  } cases[] = {
      {&kToy, 6, 6, devkit::AnswerShape::Complete},
      {&kToy, 2, 6, devkit::AnswerShape::ErrorAnswer},
      {&kToy, 2, 2, devkit::AnswerShape::Complete},  // as long as expected: no error answer
      {&kToy, 2, 1, devkit::AnswerShape::Long},
      {&kToy, 1, 6, devkit::AnswerShape::Short},
      {&kToy, 0, 6, devkit::AnswerShape::Short},
      {&kToy, 3, 6, devkit::AnswerShape::Short},
      {&kToy, 7, 6, devkit::AnswerShape::Long},
      {&kBare, 2, 6, devkit::AnswerShape::Short},  // no error answer in the record
  };
  for (const auto& c : cases) {
    EXPECT_EQ(devkit::ShapeOf(*c.record, c.received, c.expected), c.shape)
        << c.record->name << " " << c.received << " of " << c.expected;
  }
}

TEST(ProtocolRecord, IntegrityCheckOfTheRecord) {
  EXPECT_TRUE(devkit::IntegrityOk(kToy, Bytes{0x01, 0xFF}));
  EXPECT_FALSE(devkit::IntegrityOk(kToy, Bytes{0x01, 0xFE}));
  EXPECT_FALSE(devkit::IntegrityOk(kToy, Bytes{}));
  EXPECT_TRUE(devkit::IntegrityOk(kBare, Bytes{0x01, 0xFE})) << "no check in the record";
}

}  // namespace
