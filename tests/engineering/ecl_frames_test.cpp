// ECL Comfort 210 frames and parameter tables: requests byte for byte
// (CRCs computed apart with crcmod's "modbus"), answers accepted and
// refused, the tables' sizes, derived circuit and exact texts.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engineering/ecl_session.h"
#include "engineering/ecl_tables.h"

namespace {

using engineering::EclReadAnswerValue;

// std::span has no operator== of its own, so the frame is copied into a vector that EXPECT_EQ can
// compare and print.
std::vector<uint8_t> EclBytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

TEST(EclFrames, RequestsSendTheRegisterBelowTheParameterNumber) {
  // Parameter 11178 goes out as register 11177, which is 0x2BA9, high byte first. The last two
  // bytes are the CRC, which Modbus RTU sends low byte first.
  EXPECT_EQ(EclBytes(engineering::EclRtuReadRequest(1, 11178)),
            (std::vector<uint8_t>{0x01, 0x04, 0x2B, 0xA9, 0x00, 0x01, 0xE8, 0x0E}));
  // Parameter 1 is the lower edge: it becomes register 0.
  EXPECT_EQ(EclBytes(engineering::EclRtuReadRequest(1, 1)),
            (std::vector<uint8_t>{0x01, 0x04, 0x00, 0x00, 0x00, 0x01, 0x31, 0xCA}));
  // Function 6 carries the value where a read carries the register count: 300 is 0x012C, sent as
  // 01 2C.
  EXPECT_EQ(EclBytes(engineering::EclRtuWriteRequest(7, 11178, 300)),
            (std::vector<uint8_t>{0x07, 0x06, 0x2B, 0xA9, 0x01, 0x2C, 0x50, 0x25}));
  // A Modbus TCP frame starts with a six-byte header before the unit identifier and has no CRC, so
  // each field checked here lies six bytes further on than in RTU.
  const auto tcp = engineering::EclTcpReadRequest(9, 64045);
  EXPECT_EQ(tcp[6], 9);      // unit identifier
  EXPECT_EQ(tcp[7], 4);      // function
  EXPECT_EQ(tcp[8], 0xFA);   // 64044 high
  EXPECT_EQ(tcp[9], 0x2C);   // 64044 low
  EXPECT_EQ(tcp[11], 1);     // one register
  const auto write = engineering::EclTcpWriteRequest(3, 38, 0x1234);
  EXPECT_EQ(write[6], 3);
  EXPECT_EQ(write[7], 6);
  // The write takes one off as well: parameter 38 is register 37.
  EXPECT_EQ(write[9], 37);
  EXPECT_EQ(write[10], 0x12);
  EXPECT_EQ(write[11], 0x34);
}

TEST(EclFrames, ReadAnswersAcceptedOnlyWhole) {
  // Slave 1, function 4, two data bytes, the value 0x005A (90), then the CRC.
  const std::vector<uint8_t> good = {0x01, 0x04, 0x02, 0x00, 0x5A, 0x39, 0x0B};
  ASSERT_TRUE(EclReadAnswerValue(good, 1, false));
  EXPECT_EQ(*EclReadAnswerValue(good, 1, false), 90);
  EXPECT_FALSE(EclReadAnswerValue(good, 2, false));  // another slave
  std::vector<uint8_t> bad_crc = good;
  bad_crc[6] ^= 1;
  EXPECT_FALSE(EclReadAnswerValue(bad_crc, 1, false));
  // The first five bytes already hold the whole value, yet without the CRC behind them the answer
  // is refused.
  EXPECT_FALSE(EclReadAnswerValue(std::span<const uint8_t>(good).first(5), 1, false));
  EXPECT_FALSE(EclReadAnswerValue({}, 1, false));
  // The header's length of 5 counts the unit, the function, the byte count and the two value
  // bytes. The value comes back unsigned, 65534 and not -2.
  const std::vector<uint8_t> tcp = {0, 0, 0, 0, 0, 5, 1, 4, 2, 0xFF, 0xFE};
  EXPECT_EQ(*EclReadAnswerValue(tcp, 1, true), 0xFFFE);
  std::vector<uint8_t> tcp_bad = tcp;
  // 0x84 is function 4 with the top bit set, the mark of a Modbus exception, so the bytes after it
  // must not be read as a value.
  tcp_bad[7] = 0x84;
  EXPECT_FALSE(EclReadAnswerValue(tcp_bad, 1, true));
  // An error answer needs the slave asked, function 0x84 and a CRC that fits; the next line
  // changes only the CRC and is refused.
  EXPECT_TRUE(engineering::EclIsErrorAnswer(std::vector<uint8_t>{1, 0x84, 2, 0xC2, 0xC1}, 1));
  EXPECT_FALSE(engineering::EclIsErrorAnswer(std::vector<uint8_t>{1, 0x84, 2, 0, 0}, 1));  // another CRC
  EXPECT_FALSE(engineering::EclIsErrorAnswer(std::vector<uint8_t>{1, 0x83, 2, 0, 0}, 1));
  // A write's answer is its echo: slave, register and value as sent.
  const auto echo = engineering::EclRtuWriteRequest(7, 11178, 300);
  EXPECT_TRUE(engineering::EclWriteAnswerOk(echo, echo, false));
  EXPECT_FALSE(engineering::EclWriteAnswerOk(echo, engineering::EclRtuWriteRequest(6, 11178, 300), false));
  EXPECT_FALSE(engineering::EclWriteAnswerOk(echo, engineering::EclRtuWriteRequest(7, 11179, 300), false));
  EXPECT_FALSE(engineering::EclWriteAnswerOk(echo, engineering::EclRtuWriteRequest(7, 11178, 301), false));
  const auto tcp_echo = engineering::EclTcpWriteRequest(7, 11178, 300);
  EXPECT_TRUE(engineering::EclWriteAnswerOk(tcp_echo, tcp_echo, true));
  EXPECT_FALSE(engineering::EclWriteAnswerOk(tcp_echo, engineering::EclTcpWriteRequest(7, 11179, 300), true));
  EXPECT_FALSE(engineering::EclWriteAnswerOk(tcp_echo, engineering::EclTcpWriteRequest(7, 11178, 301), true));
}

TEST(EclTables, SizesOrderAndTexts) {
  const size_t sizes[8] = {58, 44, 55, 54, 66, 39, 70, 43};
  for (int k = 0; k < engineering::kEclApplications; ++k) {
    const auto rows = engineering::EclRows(k);
    EXPECT_EQ(rows.size(), sizes[k]) << k;
    EXPECT_LE(rows.size(), static_cast<size_t>(engineering::kEclMaxRows));
    // Every table ends with the common settings, "Language" last.
    EXPECT_EQ(rows.back().reg, 2050) << k;
    EXPECT_STREQ(rows.back().default_text, "") << k;
    // A row with register 0 stands right behind the last real one. It ends the table, so no real
    // row may use register 0.
    EXPECT_EQ(engineering::EclTable(k)[rows.size()].reg, 0) << k;
  }
  // An index out of range falls back to the first table, hence the same 58 rows as sizes[0].
  EXPECT_EQ(engineering::EclRows(99).size(), 58u);  // an unknown choice: A230.1
  EXPECT_STREQ(engineering::EclApplicationCaption(2), "ECL COMFORT A260 curcuit 1");
  EXPECT_STREQ(engineering::EclApplicationCaption(7), "ECL COMFORT A368 circuit 2");

  const auto a230_2 = engineering::EclRows(1);
  std::set<std::string> texts;
  for (const auto& r : a230_2) texts.insert(r.text);
  // The trailing spaces belong to the texts: the set is searched for the exact string.
  EXPECT_TRUE(texts.count("Standby T "));
  EXPECT_TRUE(texts.count("P exercise (pump exercise) - A230.2 "));

  // The second A260 circuit: the first without "Demand offset", its own
  // registers a thousand higher, the common ones as they were.
  const auto one = engineering::EclRows(2), two = engineering::EclRows(3);
  // j walks the second circuit and moves on only for rows that are kept, so both tables stay in
  // step after register 11017 is left out.
  size_t j = 0;
  for (const auto& r : one) {
    if (r.reg == 11017) continue;
    // Stops the test before two[j] could be read past its end if the second table were too short.
    ASSERT_LT(j, two.size());
    EXPECT_STREQ(two[j].text, r.text);
    EXPECT_STREQ(two[j].default_text, r.default_text);
    // Only registers 11000 to 11999 move: 11178 becomes 12178, while the common 2050 stays 2050.
    EXPECT_EQ(two[j].reg, r.reg >= 11000 && r.reg <= 11999 ? r.reg + 1000 : r.reg);
    ++j;
  }
  // Catches rows left over at the end of the second table, which the loop would not see: 55 rows
  // less one make 54.
  EXPECT_EQ(j, two.size());
  EXPECT_EQ(two[0].reg, 12178);

  const auto a368 = engineering::EclRows(6);
  EXPECT_EQ(a368[a368.size() - 3].reg, 2150);
  EXPECT_STREQ(a368[a368.size() - 3].text, "Service Pin");
  EXPECT_STREQ(engineering::EclRows(4)[29].default_text, "20 °C (18°C A266.9)");
}

}  // namespace
