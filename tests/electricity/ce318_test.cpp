// The CE318 frames: the check, the requests with their stuffing, the
// answers' checks with their journal texts, and the DFF numbers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "electricity/ce318.h"
#include "link/serial_log.h"
#include "support/temp_dir.h"

namespace {

using Ce318Bytes = std::vector<uint8_t>;

// Builds one request on a fresh meter object and copies it out of RequestFrame before that object
// goes. SendCommand returns how many bytes of the frame are in use, stuffing and both C0 flags
// included, so the comparisons below see exactly those bytes.
Ce318Bytes Ce318Request(uint32_t address, uint8_t p1, uint8_t p2, uint8_t p3) {
  CE318 meter(address, 0);
  const size_t n = meter.SendCommand(p1, p2, p3);
  return Ce318Bytes(meter.RequestFrame, meter.RequestFrame + n);
}

TEST(Ce318, CheckAndRequests) {
  // The digits 1 to 9 are the customary check input for CRC routines, so this value pins the CRC
  // variant apart from any framing.
  const std::string digits = "123456789";
  EXPECT_EQ(CE318::Crc16(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0xFEE8);
  EXPECT_EQ(Ce318Request(1, 1, 2, 31), (Ce318Bytes{0xC0, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00, 0x06, 0x0A, 0x00, 0x01,
                                                   0x02, 0x1F, 0x8B, 0x22, 0xC0}));
  // A zero third parameter is left out of the frame: 18 1C is followed directly by the check 26
  // DB. The DB is an escape byte itself and goes out as DB DD, while the closing C0 stays bare.
  EXPECT_EQ(Ce318Request(0, 24, 28, 0), (Ce318Bytes{0xC0, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x0A, 0x00, 0x18,
                                                    0x1C, 0x26, 0xDB, 0xDD, 0xC0}));
  // The address takes four bytes, low byte first: 258 is 0x0102 and goes out as 02 01 00 00.
  EXPECT_EQ(Ce318Request(258, 3, 2, 31), (Ce318Bytes{0xC0, 0x06, 0x02, 0x01, 0x00, 0x00, 0x00, 0x06, 0x0A, 0x00, 0x03,
                                                     0x02, 0x1F, 0xD4, 0xDE, 0xC0}));
  CE318 meter(1, 0);
  const std::vector<uint8_t> big(56, 1);
  EXPECT_EQ(meter.BuildRequest(big.data(), big.size()), 0u) << "longer than the frame holds";
  // 55 bytes is the longest data accepted. Filled with C0, each byte doubles on the line, which
  // gives more than 110 bytes that must still fit in kRequestSize.
  const std::vector<uint8_t> stuffed(55, 0xC0);
  EXPECT_LE(meter.BuildRequest(stuffed.data(), stuffed.size()), CE318::kRequestSize);
  EXPECT_GT(meter.BuildRequest(stuffed.data(), stuffed.size()), 2u * 55);
  // Zero selects the default of 600; other values are held within 50 to 5000, so 10 becomes 50 and
  // 9000 becomes 5000.
  EXPECT_EQ(CE318(1, 0).Option, 600u);
  EXPECT_EQ(CE318(1, 10).Option, 50u);
  EXPECT_EQ(CE318(1, 9000).Option, 5000u);
}

TEST(Ce318, AnswersAndTheirJournal) {
  testsupport::TempDir dir;
  SERIAL_LOG log(dir.File("gsm.log"));
  log.enable(true);
  struct Case {
    const char* name;
    uint32_t address;
    Ce318Bytes answer;
    size_t result;
    const char* journal;
  };
  // A result of 0 stands both for a valid answer without payload and for a refused one, so the
  // journal text tells them apart. An empty text here means the journal is not checked. In "two
  // openings" the second C0 already closes the frame, hence the length 0 in the message.
  const std::vector<Case> cases = {
      {"payload", 1, {0xC0, 0x06, 0x01, 0, 0, 0, 0x80, 0x06, 0x0A, 0x00, 0x01, 0x85, 0x01, 0x7F, 0x6D, 0x64, 0xC0}, 6, ""},
      {"empty payload", 1, {0xC0, 0x06, 0x01, 0, 0, 0, 0x80, 0x06, 0x7E, 0x7E, 0xC0}, 0, ""},
      {"leading bytes", 1, {0x55, 0xAA, 0xC0, 0x06, 0x01, 0, 0, 0, 0x80, 0x06, 0x7E, 0x7E, 0xC0}, 0, ""},
      {"two openings", 1, {0xC0, 0xC0, 0x06}, 0, "Answer too short 0"},
      {"bad escape", 1, {0xC0, 0x06, 0xDB, 0x01, 0, 0, 0, 0x80, 0x06, 0x7E, 0x7E, 0xC0}, 0, "Answer too short 0"},
      {"crc", 1, {0xC0, 0x06, 0x01, 0, 0, 0, 0x80, 0x06, 0x7E, 0x7F, 0xC0}, 0, "Bad checksum !"},
      {"no opening", 1, {0x06, 0x01}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CE318 meter(c.address, 0);
    meter.LogFile = &log;
    uint8_t payload[CE318::kWorkSize] = {};
    EXPECT_EQ(meter.ParseAnswer(c.answer.data(), c.answer.size(), payload), c.result);
    if (*c.journal) EXPECT_NE(testsupport::ReadFileBytes(dir.File("gsm.log")).find(c.journal), std::string::npos);
  }
  // A flagless frame and an error code with its right CRC; the error
  // answer still gives a meter address of 0 its address.
  for (const auto& [flags, status, text] :
       {std::tuple<uint8_t, uint8_t, const char*>{0x00, 6, "Invalid flag value!"},
        std::tuple<uint8_t, uint8_t, const char*>{0x80, 9, "Answer with error code"}}) {
    uint8_t frame[9] = {6, 0x34, 0x12, 0, 0, flags, status, 0, 0};
    // The check covers the seven bytes before it and is stored high byte first, unlike the
    // address.
    const uint16_t crc = CE318::Crc16(frame, 7);
    frame[7] = static_cast<uint8_t>(crc >> 8);
    frame[8] = static_cast<uint8_t>(crc);
    // Twenty bytes cover the worst case: nine bytes all doubled by stuffing, plus the two flags.
    uint8_t line[20];
    const size_t n = CE318::EncodeFrame(frame, line, 9);
    CE318 meter(0, 0);
    meter.LogFile = &log;
    uint8_t payload[CE318::kWorkSize];
    EXPECT_EQ(meter.ParseAnswer(line, n, payload), 0u);
    EXPECT_NE(testsupport::ReadFileBytes(dir.File("gsm.log")).find(text), std::string::npos);
    EXPECT_EQ(meter.Address, status == 9 ? 0x1234u : 0u);
  }
  // No bytes behind a count: nothing is read.
  {
    CE318 meter(1, 0);
    uint8_t payload[CE318::kWorkSize] = {};
    double values[8];
    EXPECT_EQ(meter.ParseAnswer(nullptr, 17, payload), 0u);
    EXPECT_EQ(CE318::DecodeFrame(nullptr, 5, payload, sizeof payload), 0u);
    EXPECT_EQ(meter.DecodeDffValues(nullptr, 4, values, 1.0, false), 0);
  }
  // The documented answer: 133 and 127.
  CE318 meter(1, 0);
  const Ce318Bytes answer{0xC0, 0x06, 0x01, 0, 0, 0, 0x80, 0x06, 0x0A, 0x00, 0x01, 0x85, 0x01, 0x7F, 0x6D, 0x64, 0xC0};
  uint8_t payload[CE318::kWorkSize];
  ASSERT_EQ(meter.ParseAnswer(answer.data(), answer.size(), payload), 6u);
  double values[8];
  // Decoding starts past the three leading payload bytes 0A 00 01. Each byte gives seven bits, low
  // group first, and a set top bit means more follow: 85 01 is 5 + 1 * 128 = 133, and 7F alone is
  // 127.
  ASSERT_EQ(meter.DecodeDffValues(payload + 3, 3, values, 1.0, false), 2);
  EXPECT_EQ(values[0], 133);
  EXPECT_EQ(values[1], 127);
}

TEST(Ce318, DffNumbers) {
  testsupport::TempDir dir;
  SERIAL_LOG log(dir.File("gsm.log"));
  log.enable(true);
  CE318 meter(1, 0);
  meter.LogFile = &log;
  double values[8];
  const uint8_t v133[] = {0x85, 0x01};
  ASSERT_EQ(meter.DecodeDffValues(v133, 2, values, 0.01, false), 1);
  EXPECT_NEAR(values[0], 1.33, 1e-12);
  const uint8_t small[] = {0x7F, 0x40, 0x80};  // the last byte ends no number
  // In signed mode bit 6 of the last byte is the sign: 7F is 127 - 128 = -1 and 40 is 64 - 128 =
  // -64. Unsigned, the same bytes give 127 and 64.
  ASSERT_EQ(meter.DecodeDffValues(small, 3, values, 1.0, true), 2);
  EXPECT_EQ(values[0], -1);
  EXPECT_EQ(values[1], -64);
  ASSERT_EQ(meter.DecodeDffValues(small, 2, values, 1.0, false), 2);
  EXPECT_EQ(values[0], 127);
  EXPECT_EQ(values[1], 64);
  const uint8_t seven[] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(meter.DecodeDffValues(seven, 7, values, 1.0, false), 7);
  const uint8_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Seven numbers are the limit, and an eighth discards the whole answer. The array still holds 1
  // to 7 from the call before, so the zeros checked next show that the refusal clears it.
  EXPECT_EQ(meter.DecodeDffValues(eight, 8, values, 1.0, false), 0);
  for (double v : values) EXPECT_EQ(v, 0) << "too many values leave none behind";
  EXPECT_NE(testsupport::ReadFileBytes(dir.File("gsm.log")).find("Too many DFF values"), std::string::npos);
  EXPECT_NE(testsupport::ReadFileBytes(dir.File("gsm.log")).find("Decoded: 7"), std::string::npos);
}

}  // namespace
