// The frames of the Mercury meters and of the KM-5 and VKT-7 heat
// calculators, on byte fixtures.

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "foundation/checksums.h"
#include "instruments/heat_meter_frames.h"
#include "instruments/mercury_frames.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(MercuryFrames, CrcWordAndRequestFrames) {
  // The check value: standard 0x4B37, kept as the word 0x374B and sent 37 4B.
  uint16_t crc = 0xFFFF;
  // Start value 0xFFFF and one call per byte: the running word is carried from call to call, so
  // the bytes must be fed in wire order.
  for (char c : std::string("123456789")) crc = MercCrc16Step(static_cast<uint8_t>(c), crc);
  EXPECT_EQ(crc, 0x374B);

  // Mercury 230 link test of address 1: 01 00 and the Modbus CRC low byte
  // first.
  MERC230_REQUEST r230;
  r230.Address = 1;
  r230.Frame[0] = 0x77;  // overwritten by the address
  r230.Frame[1] = 0x00;
  // The length 2 counts the address and the code but not the CRC, which is appended at Frame[2]
  // and Frame[3]. The frame buffer must have room for two bytes more than the length passed.
  const uint16_t word = Merc230FinishRequest(r230, 2);
  const uint16_t standard = ModbusCrc16(r230.Frame, 2);
  EXPECT_EQ(Bytes(r230.Frame, r230.Frame + 4),
            Bytes({0x01, 0x00, static_cast<uint8_t>(standard & 0xFF), static_cast<uint8_t>(standard >> 8)}));
  // The returned word holds the first CRC byte sent in its high half, the reverse of what
  // ModbusCrc16 returns: a standard 0x4B37 would come back as 0x374B.
  EXPECT_EQ(word, static_cast<uint16_t>(standard << 8 | standard >> 8));

  // Mercury 200: address and command overwrite bytes 0..4, the caller's data
  // from byte 5 stays.
  MERC200_REQUEST r200;
  // The number 123456 (0x0001E240), high byte first, the order in which it goes onto the wire.
  const uint8_t address[4] = {0x00, 0x01, 0xE2, 0x40};
  std::memcpy(r200.Address, address, 4);
  // The filler makes a position that the finishing call fails to write show up as 0xAA in the
  // comparison below.
  std::memset(r200.Frame, 0xAA, sizeof r200.Frame);
  r200.Frame[5] = 0x12;
  // Six bytes are covered by the CRC: four of address, the command and one data byte. The CRC then
  // takes positions 6 and 7.
  Merc200FinishRequest(r200, 0x21, 6);
  const uint16_t c200 = ModbusCrc16(r200.Frame, 6);
  EXPECT_EQ(Bytes(r200.Frame, r200.Frame + 8), Bytes({0x00, 0x01, 0xE2, 0x40, 0x21, 0x12,
                                                      static_cast<uint8_t>(c200 & 0xFF), static_cast<uint8_t>(c200 >> 8)}));
}

TEST(MercuryFrames, Mercury200AnswerCheck) {
  MERC200_REQUEST r;
  const Bytes body = {0x00, 0x01, 0xE2, 0x40, 0x21, 1, 2, 3};
  std::memcpy(r.Answer, body.data(), body.size());
  const uint16_t c = ModbusCrc16(body.data(), body.size());
  r.Answer[8] = static_cast<uint8_t>(c & 0xFF);
  r.Answer[9] = static_cast<uint8_t>(c >> 8);
  // The answer length includes the two CRC bytes: 8 of body plus 2.
  r.AnswerLength = 10;
  EXPECT_TRUE(Merc200CheckReply(r));
  EXPECT_EQ(Merc200ReplyCrc(r), static_cast<uint16_t>(c << 8 | c >> 8));
  std::swap(r.Answer[8], r.Answer[9]);
  EXPECT_FALSE(Merc200CheckReply(r));
  // Two bytes or fewer are never an answer, whatever they hold; nor a length
  // beyond the answer buffer.
  for (uint8_t length : {0, 1, 2, 129, 255}) {
    r.AnswerLength = length;
    EXPECT_FALSE(Merc200CheckReply(r)) << int(length);
    // The CRC reader applies the same length limits as the check and gives 0 outside them, so it
    // can be called before the reply has been accepted.
    EXPECT_EQ(Merc200ReplyCrc(r), 0) << int(length);
  }
}

TEST(MercuryFrames, ErrorTexts) {
  const struct {
    uint8_t code;
    const char* text;
  } cases[] = {{0, ""},
               {1, "Недопустимая команда или параметр"},
               {2, "Внутренняя ошибка счетчика"},
               {3, "Не достаточен уровень доступа для удовлетворения запроса"},
               {4, "Внутренние часы счетчика уже корректировались в течение текущих суток"},
               {5, "Не открыт канал связи"},
               {6, ""},
               {16, "Скорость установлена"},
               {17, ""}};
  // Codes 0, 6 and 17 have no text, so an empty string covers both code 0 and codes outside the
  // table. The code is streamed as an int because a uint8_t would print as a character.
  for (const auto& c : cases) {
    MERC230_REQUEST r;
    r.AnswerError = c.code;
    EXPECT_EQ(Merc230ErrorText(r), c.text) << int(c.code);
  }
}

TEST(HeatMeterFrames, TbnRequestAndAnswer) {
  uint8_t request[kTbnRequestSize];
  TbnMakeRequest(request, 0x12345678, 8);
  EXPECT_EQ(Bytes(request, request + 5), Bytes({0x78, 0x56, 0x34, 0x12, 0x08}));
  uint8_t x = 0, sum = 0;
  // Both check bytes cover bytes 0 to 13 only, so neither includes the other. The five header
  // bytes alone give XOR 0x00 and sum 0x1C (0x11C cut to eight bits).
  for (int i = 0; i < 14; ++i) {
    x ^= request[i];
    sum = static_cast<uint8_t>(sum + request[i]);
  }
  EXPECT_EQ(request[14], x);
  EXPECT_EQ(request[15], sum);
  // Address 0 goes out as "QRST".
  TbnMakeRequest(request, 0, 95);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(request), 4), "QRST");
  // The answer length depends on the command alone, and the step from 32 to 72 bytes lies between
  // commands 63 and 64.
  EXPECT_EQ(TbnAnswerLength(63), 32);
  EXPECT_EQ(TbnAnswerLength(64), 72);

  uint8_t answer[kTbnAnswerBufferSize] = {0x78, 0x56, 0x34, 0x12, 0x08, 9, 9};
  // Command 8 has a 32-byte answer, so the checks cover the first 30 bytes and sit in the last
  // two.
  const STbnChecks checks = TbnChecksums(std::span<const uint8_t>(answer).first(30));
  answer[30] = checks.xor_byte;
  answer[31] = checks.sum;
  EXPECT_TRUE(TbnCheckAnswer(answer, 0x12345678, 8));
  EXPECT_TRUE(TbnCheckAnswer(answer, 0, 8));  // any address
  EXPECT_FALSE(TbnCheckAnswer(answer, 0x12345679, 8));
  EXPECT_FALSE(TbnCheckAnswer(answer, 0x12345678, 9));
  // An answer shorter than its command's length is refused, not read past.
  EXPECT_FALSE(TbnCheckAnswer(std::span<const uint8_t>(answer, 31), 0x12345678, 8));
  // Only the sum byte is damaged and the XOR byte still matches, so a correct XOR is not enough.
  // This comes last because it spoils the answer used above.
  answer[31] ^= 1;
  EXPECT_FALSE(TbnCheckAnswer(answer, 0x12345678, 8));
}

TEST(HeatMeterFrames, Vkt7Request) {
  uint8_t frame[10];
  Vkt7MakeRequest(frame, 3, 0x3FF9, 0);
  // The two leading FF bytes stay outside the CRC, which covers the six bytes from the address on.
  // The 0x3FF9 goes out high byte first, the CRC low byte first.
  const uint16_t crc = ModbusCrc16(frame + 2, 6);
  EXPECT_EQ(Bytes(frame, frame + 10), Bytes({0xFF, 0xFF, 0x03, 0x03, 0x3F, 0xF9, 0x00, 0x00,
                                             static_cast<uint8_t>(crc & 0xFF), static_cast<uint8_t>(crc >> 8)}));
  EXPECT_EQ(Vkt7Crc16(std::span<const uint8_t>(frame).subspan(2, 6)), crc);
}

// A Mercury answer with its CRC, high byte first.
Bytes WithMercCrc(Bytes body) {
  uint16_t crc = 0xFFFF;
  for (const uint8_t b : body) crc = MercCrc16Step(b, crc);
  // The running word is already byte-swapped, so sending its high half first gives the usual
  // Modbus order on the wire.
  body.push_back(static_cast<uint8_t>(crc >> 8));
  body.push_back(static_cast<uint8_t>(crc & 0xFF));
  return body;
}

// The expected length is worked out from the request's code and parameters and includes the CRC; 0
// means that the request does not settle it. Code 0x08 with parameter 0x14 needs one byte more:
// 0xF0 gives 19, 0xE0 gives 11, and a request cut before that byte gives 0.
TEST(MercuryFrames, ProtocolRecord) {
  const struct {
    Bytes request;  // address, code, parameters (the CRC does not matter)
    size_t length;
  } cases[] = {
      {{0x11, 0x00, 0, 0}, 4},          {{0x11, 0x01, 0x02, 1, 2, 3, 4, 5, 6, 0, 0}, 4},
      {{0x11, 0x03, 0x1B, 0, 0}, 4},    {{0x11, 0x04, 0x00, 0, 0}, 11},
      {{0x11, 0x04, 0x01, 0xFE, 0, 0}, 0},  // a journal: the caller names it
      {{0x11, 0x05, 0x00, 0x00, 0, 0}, 19}, {{0x11, 0x08, 0x00, 0, 0}, 10},
      {{0x11, 0x08, 0x02, 0, 0}, 7},    {{0x11, 0x08, 0x03, 0, 0}, 6},
      {{0x11, 0x08, 0x05, 0, 0}, 5},    {{0x11, 0x08, 0x11, 0x21, 0, 0}, 6},
      {{0x11, 0x08, 0x12, 0, 0}, 9},    {{0x11, 0x08, 0x14, 0xF0, 0, 0}, 19},
      {{0x11, 0x08, 0x14, 0xE0, 0, 0}, 11}, {{0x11, 0x08, 0x14}, 0},
      {{0x11, 0x08, 0x17, 0, 0}, 5},    {{0x11, 0x08, 0x01, 0, 0}, 0},
      {{0x11, 0x08}, 0},                {{0x11}, 0},
      {{}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(devkit::ExpectedLength(&kMerc230Protocol, c.request, 0), c.length)
        << testing::PrintToString(c.request);
  }
  // An error reply is as long as the normal reply to code 0x00, so length alone cannot tell the
  // two apart there.
  EXPECT_EQ(kMerc230Protocol.error_length, 4u);
  const Bytes good = WithMercCrc({0x11, 0x00});
  EXPECT_TRUE(devkit::IntegrityOk(kMerc230Protocol, good));
  Bytes bad = good;
  bad[1] ^= 1;
  EXPECT_FALSE(devkit::IntegrityOk(kMerc230Protocol, bad));
  // Too short to carry a CRC: refused, nothing read past the bytes.
  for (size_t n = 0; n < 3; ++n)
    EXPECT_FALSE(devkit::IntegrityOk(kMerc230Protocol, std::span<const uint8_t>(good).first(n))) << n;
}

TEST(HeatMeterFrames, Vkt7ProtocolRecord) {
  // Code 0x10 has a fixed 8-byte answer: six bytes and the CRC, without the request's FF FF
  // prefix. Code 0x03 gives 0, as does a request that ends before its code byte.
  EXPECT_EQ(devkit::ExpectedLength(&kVkt7Protocol, Bytes{0xFF, 0xFF, 3, 0x10, 0x3F, 0xFF}, 0), 8u);
  EXPECT_EQ(devkit::ExpectedLength(&kVkt7Protocol, Bytes{0xFF, 0xFF, 3, 0x03, 0x3F, 0xF9}, 0), 0u);
  EXPECT_EQ(devkit::ExpectedLength(&kVkt7Protocol, Bytes{0xFF, 0xFF, 3}, 0), 0u);
  Bytes answer = {0x03, 0x10, 0x3F, 0xFF, 0x00, 0x00};
  const uint16_t crc = ModbusCrc16(answer.data(), answer.size());
  answer.push_back(static_cast<uint8_t>(crc & 0xFF));
  answer.push_back(static_cast<uint8_t>(crc >> 8));
  EXPECT_TRUE(devkit::IntegrityOk(kVkt7Protocol, answer));
  std::swap(answer[6], answer[7]);
  EXPECT_FALSE(devkit::IntegrityOk(kVkt7Protocol, answer));
  EXPECT_FALSE(devkit::IntegrityOk(kVkt7Protocol, Bytes{0x03, 0x10}));
}

}  // namespace
