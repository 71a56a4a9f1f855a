// The CC101 frames: the checksum and its byte order, the requests of the
// steps, the answer check, and the texts of the steps' answers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "electricity/cc101_frames.h"
#include "foundation/checksums.h"

namespace {

using Cc101Bytes = std::vector<uint8_t>;

CC101_ANSWER Cc101Answer(int step, const Cc101Bytes& data) {
  CC101_ANSWER answer{};
  const electricity::Cc101Step* s = electricity::Cc101StepOf(step);
  answer.length = s->length;
  answer.buffer[0] = 1;
  answer.buffer[1] = 3;
  answer.buffer[2] = s->code;
  std::memcpy(answer.buffer + 4, data.data(), std::min<size_t>(data.size(), s->length - 6u));
  const uint16_t crc = ModbusCrc16(answer.buffer, answer.length - 2u);
  answer.buffer[answer.length - 2] = static_cast<uint8_t>(crc >> 8);
  answer.buffer[answer.length - 1] = static_cast<uint8_t>(crc);
  return answer;
}

TEST(Cc101Frames, RequestsAndChecks) {
  // The Modbus CRC of bytes 0..5, high byte first.
  uint8_t request[8];
  electricity::Cc101BuildRequest(0, 5, request);
  EXPECT_EQ(Cc101Bytes(request, request + 8), (Cc101Bytes{0x00, 0x03, 0x15, 0x00, 0x00, 0x00, 0x17, 0x40}));
  electricity::Cc101BuildRequest(1, 1, request);
  EXPECT_EQ(Cc101Bytes(request, request + 8), (Cc101Bytes{0x01, 0x03, 0x11, 0x00, 0x00, 0x00, 0xF6, 0x40}));
  electricity::Cc101BuildRequest(1, 13, request);
  EXPECT_EQ(request[2], 8);
  EXPECT_EQ(request[5], 1);
  EXPECT_EQ(electricity::Cc101StepOf(0), nullptr);
  EXPECT_EQ(electricity::Cc101StepOf(21), nullptr);

  CC101_ANSWER answer = Cc101Answer(5, {17});
  EXPECT_TRUE(Cc101CheckAnswer(answer));
  // The header is not compared with the request.
  answer.buffer[0] = 99;
  answer.buffer[2] = 0x55;
  const uint16_t crc = Cc101AnswerCrc(answer);
  answer.buffer[5] = static_cast<uint8_t>(crc >> 8);
  answer.buffer[6] = static_cast<uint8_t>(crc);
  EXPECT_TRUE(Cc101CheckAnswer(answer));
  // The Modbus byte order (low first) fails.
  std::swap(answer.buffer[5], answer.buffer[6]);
  EXPECT_EQ(Cc101CheckAnswer(answer), answer.buffer[5] == answer.buffer[6]);
  answer.length = 1;
  EXPECT_FALSE(Cc101CheckAnswer(answer));
  answer.length = 69;
  EXPECT_FALSE(Cc101CheckAnswer(answer));
}

TEST(Cc101Frames, StepTexts) {
  struct Case {
    int step;
    Cc101Bytes data;
    std::vector<std::string> rows;
  };
  const auto f = [](float v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return Cc101Bytes(b, b + 4);
  };
  Cc101Bytes energies;
  for (float v : {1.5f, 2.25f, 0.0f, 10.0f}) {
    const Cc101Bytes b = f(v);
    energies.insert(energies.end(), b.begin(), b.end());
  }
  const std::vector<Case> cases = {
      {1, Cc101Bytes(16, 'A'), {std::string(16, 'A')}},
      {1, {'C', 'C', '1', '0', '1', 0, 'x'}, {"CC101"}},
      {3, {45, 30, 12, 15, 3, 24}, {"12:30:45 15/03/2024  "}},
      {5, {200}, {"200"}},
      {7, {0x80, 0x25, 0x03, 0x08, 0x00, 0x01}, {"RS485:9600,8,без паритета,1"}},
      {7, {0x80, 0x25, 0x07, 0x08, 0x05, 0x01}, {":9600,8,,1"}},
      {8, {0xE8, 0x03, 0, 0, 0x10, 0x00}, {"Кпр=1000 кВт*ч Ke=16 мВт*ч"}},
      {9, {0xFF, 0xFF, 0xFF, 0xFF}, {"-1"}},
      {11, {0x34, 0x12}, {"4660"}},
      {12, energies, {"E+=1,50 E-=2,25 R+=0,00 R-=10,00"}},
      {13, f(230.456f), {"230,46"}},
      {19, {3 << 3, 0x02, 0x05, 0x0F}, {"RS485, Усред.=15 мин", "T1 T3 ", "E+ E- R+ R- "}},
      {19, {1 << 3, 0x00, 0x00, 0x00}, {"MBUS, Усред.=30 мин", "", ""}},
      {20, {1, 4, 1, 4}, {"Угол сдвига 90…180", "T3", "Лето", "заряд батареи 100%"}},
      {20, {7, 3, 0, 3}, {"", "", "Зима", "заряд батареи 0%"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const CC101_ANSWER answer = Cc101Answer(c.step, c.data);
    ASSERT_TRUE(Cc101CheckAnswer(answer));
    EXPECT_EQ(electricity::Cc101DecodeStep(c.step, answer, ','), c.rows);
  }
}

TEST(Cc101Frames, FieldsPastTheRecordLengthReadAsZeros) {
  // A record shorter than its step's answer: the fields past its length
  // read as zeros, not as what the buffer held from before.
  CC101_ANSWER answer{};
  std::memset(answer.buffer, 'A', sizeof answer.buffer);
  answer.length = 4;
  EXPECT_EQ(electricity::Cc101DecodeStep(5, answer, ','), std::vector<std::string>{"0"});
  EXPECT_EQ(electricity::Cc101DecodeStep(1, answer, ','), std::vector<std::string>{""});
  EXPECT_EQ(electricity::Cc101DecodeStep(9, answer, ','), std::vector<std::string>{"0"});
  // A length past the buffer reads the buffer and no further.
  answer.length = 200;
  EXPECT_EQ(electricity::Cc101DecodeStep(1, answer, ','), std::vector<std::string>{std::string(16, 'A')});
}

}  // namespace
