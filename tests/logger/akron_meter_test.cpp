// The AKRON-01 frames on byte fixtures: the requests against
// python3-crcmod's Modbus CRC, the answer checks in their order, the error
// answer, and the values' texts of the grid and of the logger's group.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "logger/akron_meter.h"
#include "sim/akron_meter_sim.h"

namespace {

// The CRC-16/MODBUS of the bytes by Debian's python3-crcmod; -1 when missing.
int AkronCrcmodValue(const std::vector<uint8_t>& bytes) {
  // Each byte becomes two lowercase digits, so {5, 101} turns into "0565". The text holds only hex
  // digits and can stand between the quotes of the shell command without escaping.
  std::string hex;
  for (uint8_t b : bytes) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", b);
    hex += h;
  }
  const std::string command = "/usr/bin/python3 -c \"import crcmod.predefined as p; print(p.mkCrcFun('modbus')"
                              "(bytes.fromhex('" + hex + "')))\" 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  // The value stays -1 when the script prints no number. Its error output is discarded, so a
  // missing module shows itself as a failed scan and a non-zero exit status, and both paths return
  // -1.
  int value = -1;
  if (std::fscanf(pipe, "%d", &value) != 1) value = -1;
  if (::pclose(pipe) != 0) return -1;
  return value;
}

// The frame comes in by value, so the caller's bytes stay as they were. The CRC is the simulator's
// own and goes on low byte first, the order the request test below proves independently with
// crcmod.
std::vector<uint8_t> AkronSealed(std::vector<uint8_t> frame) {
  const uint16_t crc = sim::AkronSimCrc(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

TEST(AkronFrames, RequestsAreByteExactWithTheCrcThatCrcmodComputes) {
  struct Case {
    std::vector<uint8_t> request;
    std::vector<uint8_t> head;
  };
  // The expected heads are the frames without their CRC. The archive request carries its 16-bit
  // start with the low byte first, so 0x0123 is sent as 0x23, 0x01, while the register request
  // asks for 0x14 = 20 registers with the high byte first.
  const Case cases[] = {
      {logger::AkronRequest(5, 101), {5, 101}},
      {logger::AkronRequest(5, 102), {5, 102}},
      {logger::AkronRequest(200, 103), {200, 103}},
      {logger::AkronRegisterRequest(5), {5, 3, 0, 0, 0, 0x14}},
      {logger::AkronArchiveRequest(7, 0x0123, 31), {7, 105, 0x23, 0x01, 31}},
  };
  for (const Case& c : cases) {
    // The size must be asserted first, because the comparisons below index two bytes past the
    // head.
    ASSERT_EQ(c.request.size(), c.head.size() + 2);
    EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), c.request.begin()));
    const int crc = AkronCrcmodValue(c.head);
    ASSERT_GE(crc, 0) << "python3-crcmod is missing";
    // The CRC travels low byte first: a value of 0x0BC4 would go out as C4 0B.
    EXPECT_EQ(c.request[c.head.size()], crc & 0xFF);
    EXPECT_EQ(c.request[c.head.size() + 1], crc >> 8);
  }
  // The well-known frame: slave 1, function 3, registers 0..1.
  EXPECT_EQ(AkronCrcmodValue({0x01, 0x03, 0x00, 0x00, 0x00, 0x02}), 0x0BC4);
}

// An error answer repeats the function with its top bit set: 102 is 0x66, and 0x66 | 0x80 is 0xE6.
// The code is given only when slave and function both match the request, so the same bytes name no
// error for function 101 or for the next slave.
TEST(AkronFrames, ErrorAnswerIsRecognisedForAnySlave) {
  for (uint8_t slave : {uint8_t{5}, uint8_t{200}}) {
    const std::vector<uint8_t> answer = AkronSealed({slave, 0xE6, 0x02});
    EXPECT_EQ(logger::AkronErrorCode(answer, slave, 102), 2) << int(slave);
    EXPECT_FALSE(logger::AkronErrorCode(answer, slave, 101));
    EXPECT_FALSE(logger::AkronErrorCode(answer, static_cast<uint8_t>(slave + 1), 102));
  }
  // The CRC of this frame is right, but one extra byte makes it six long instead of five, so a
  // valid CRC alone does not make an error answer.
  EXPECT_FALSE(logger::AkronErrorCode(AkronSealed({5, 0xE6, 0x02, 0}), 5, 102));
  // A garbled error answer (its CRC wrong) names no error of the meter.
  std::vector<uint8_t> garbled = AkronSealed({5, 0xE6, 0x02});
  garbled[4] ^= 0xFF;
  EXPECT_FALSE(logger::AkronErrorCode(garbled, 5, 102));
}

TEST(AkronFrames, WindowChecksInTheirOrder) {
  sim::AkronMeter meter;
  const std::vector<uint8_t> good = meter.Answer(logger::AkronRequest(5, 101));
  ASSERT_EQ(good.size(), 11u);
  EXPECT_EQ(logger::AkronWindowCheck(good, 5, 101), "");
  std::vector<uint8_t> bad_crc = good;
  bad_crc.back() ^= 1;
  EXPECT_EQ(logger::AkronWindowCheck(bad_crc, 5, 101), "Ошибка CRC");
  // The text names the slave found in the answer, 5, and not the 6 that was asked for.
  EXPECT_EQ(logger::AkronWindowCheck(good, 6, 101), "Ошибка в ответе: Slave=5");
  // Function 101 checks the CRC before the function; function 3 the other
  // way round.
  std::vector<uint8_t> other = good;
  // Changing the function also leaves the old CRC stale, so the frame now has two errors and the
  // text tells which check comes first.
  other[1] = 102;
  EXPECT_EQ(logger::AkronWindowCheck(other, 5, 101), "Ошибка CRC");
  // The two stale CRC bytes are dropped and the frame is sealed again, which leaves the function
  // as the only error.
  EXPECT_EQ(logger::AkronWindowCheck(AkronSealed(std::vector<uint8_t>(other.begin(), other.end() - 2)), 5, 101),
            "Ошибка номера функции: 102 вместо 101");
  const std::vector<uint8_t> regs = meter.Answer(logger::AkronRegisterRequest(5));
  // Twenty registers make 40 data bytes; slave, function, byte count and the two CRC bytes bring
  // the answer to 45.
  ASSERT_EQ(regs.size(), 45u);
  std::vector<uint8_t> regs_bad = regs;
  // The CRC is stale here too, yet the function is what gets reported, which shows the reversed
  // order for function 3.
  regs_bad[1] = 4;
  EXPECT_EQ(logger::AkronWindowCheck(regs_bad, 5, 3), "Ошибка номера функции: 4 вместо 3");
  EXPECT_EQ(logger::AkronWindowCheck({}, 5, 3), "Нет ответа от счётчика ...");
}

TEST(AkronFrames, LoggerChecksInTheirOrder) {
  sim::AkronMeter meter;
  const std::vector<uint8_t> good = meter.Answer(logger::AkronRequest(5, 102));
  struct Case {
    std::vector<uint8_t> answer;
    std::string text;
  };
  std::vector<uint8_t> bad_crc = good;
  // The answer has 23 bytes, so indices 21 and 22 hold the CRC. Only its low byte is changed, and
  // the expected text is built from the received bytes as high byte, then low byte.
  bad_crc[21] ^= 0xFF;
  char crc_text[8];
  std::snprintf(crc_text, sizeof crc_text, "%04X", bad_crc[21] | bad_crc[22] << 8);
  std::vector<uint8_t> wrong_function = good;
  wrong_function[1] = 101;
  // Sealing again makes the CRC valid, without which the check would stop at the CRC and never
  // reach the function number.
  wrong_function = AkronSealed(std::vector<uint8_t>(wrong_function.begin(), wrong_function.end() - 2));
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  // Several rows carry more than one error, and that fixes the order. The three bytes from slave 6
  // are also too short, yet the slave is named. The five-byte answer with 0xE6 and a bad CRC
  // reports the CRC as received, 0x12 then 0x34, as 3412. The ten-byte cut has no valid CRC
  // either, but its length is reported.
  const Case cases[] = {
      {{}, "Нет ответа от прибора..."},
      {{6, 102, 0}, "Ошибка в ответе: Slave=6"},
      {AkronSealed({5, 0xE6, 2}), "Exclusive Error 2"},
      {{5, 0xE6, 2, 0x12, 0x34}, "Ошибка CRC: 3412"},
      {AkronSealed({5, 0x66, 2}), "Ошибка в ответе"},
      {std::vector<uint8_t>(good.begin(), good.begin() + 10), "Получено мало байтов: 10 вместо: 23"},
      {longer, "Принято байтов 24 вместо 23"},
      {bad_crc, std::string("Ошибка CRC: ") + crc_text},
      {wrong_function, "Ошибка номера функции: 101 вместо 102"},
      {good, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(logger::AkronLoggerCheck(c.answer, 5, 102, 23), c.text) << c.text;
}

TEST(AkronFrames, ValuesOfTheGrid) {
  sim::AkronMeter meter;
  // The version byte is shown as its two hex digits with a point between them: 0x23 gives "2.3".
  meter.version = 0x23;
  meter.serial = -5;
  // With volume code 1 the count is read in hundredths and shown with three decimals: 123456 gives
  // 1234,560. The comma is the separator passed to AkronCurrentRows.
  meter.volume_count = 123456;
  meter.volume_code = 1;
  const auto identity = logger::AkronIdentityRows(meter.Answer(logger::AkronRequest(5, 101)));
  ASSERT_EQ(identity.size(), 3u);
  EXPECT_EQ(identity[1], (std::pair<int, std::string>{2, "2.3"}));
  EXPECT_EQ(identity[2], (std::pair<int, std::string>{3, "-5"}));
  const auto current = logger::AkronCurrentRows(meter.Answer(logger::AkronRequest(5, 102)), ',');
  ASSERT_EQ(current.size(), 6u);
  EXPECT_EQ(current[0].second, "1,250");
  EXPECT_EQ(current[2], (std::pair<int, std::string>{6, "1234,560"}));
  EXPECT_EQ(current[3].second, "1");
  const auto regs = logger::AkronRegisterRows(meter.Answer(logger::AkronRegisterRequest(5)));
  ASSERT_EQ(regs.size(), 12u);
  // The first of each pair is a row number in the grid. For the registers it runs 13 ahead of the
  // index, so regs[8] is row 21 and regs[10] is row 23.
  EXPECT_EQ(regs[8], (std::pair<int, std::string>{21, "12:30:45"}));
  EXPECT_EQ(regs[10], (std::pair<int, std::string>{23, "15:03:2024"}));
  EXPECT_EQ(regs[1], (std::pair<int, std::string>{14, "0x0F0E0D0C"}));
  EXPECT_EQ(regs[4], (std::pair<int, std::string>{17, "0x1918"}));
  // A velocity that is no number ends its group at once.
  meter.velocity = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(logger::AkronCurrentRows(meter.Answer(logger::AkronRequest(5, 102))).empty());
  // Short answers give nothing.
  EXPECT_TRUE(logger::AkronRegisterRows(std::vector<uint8_t>(30, 0)).empty());
  EXPECT_TRUE(logger::AkronIdentityRows(std::vector<uint8_t>(8, 0)).empty());
}

TEST(AkronFrames, ArchiveLines) {
  sim::AkronMeter meter;
  const auto answer = meter.Answer(logger::AkronArchiveRequest(5, 2, 2));
  ASSERT_EQ(answer.size(), 21u);
  const auto lines = logger::AkronArchiveLines(answer, 2, 2);
  ASSERT_EQ(lines.size(), 2u);
  // Lines are numbered from the requested start and not from zero, so the first line of a request
  // starting at 2 begins with "2.".
  EXPECT_EQ(lines[0], "2. 03/03/2024 2.005");
  // An archive record the meter does not hold still produces its numbered line, with "нет" in
  // place of a date and value.
  const auto empty = logger::AkronArchiveLines(meter.Answer(logger::AkronArchiveRequest(5, 3000, 1)), 3000, 1);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0], "3000. нет");
}

}  // namespace
