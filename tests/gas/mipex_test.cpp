// The MIPEX command set: the "F" record's fields and check byte, the status
// texts and the span calibration command made from the operator's text.
#include "gas/mipex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/number_text.h"

namespace {

// Builds MIPEX replies byte by byte, reads them back and compares the fields and the texts made
// from them, then turns operator texts into calibration commands. MipexReply lays out a blank
// record with PutDigits and puts the check byte in last; the tests of refused and loosely read
// records start from it and alter single bytes. Expected decimals are written with a point and go
// through MipexSep, which swaps each point for the system's separator, so the tests do not depend
// on the locale.
std::string MipexSep(std::string t) {
  for (auto& c : t)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return t;
}

// Overwrites bytes from `at` on with no padding and no terminator, so the digits must end before
// the next field: 30500 at 19 fills 19 to 23, and the next field starts at 25.
void PutDigits(std::vector<uint8_t>& r, size_t at, const std::string& digits) {
  for (size_t k = 0; k < digits.size(); ++k) r[at + k] = static_cast<uint8_t>(digits[k]);
}

// A 72-byte record with the given fields and a good XOR byte.
std::vector<uint8_t> MipexReply(int status, int serial, int code = 2000, int user = 134, int factory = 129) {
  std::vector<uint8_t> r(gas::kMipexRecordSize, ' ');
  r[0] = 'F';
  PutDigits(r, 1, std::to_string(code));
  PutDigits(r, 7, "10234");
  PutDigits(r, 13, "31000");
  PutDigits(r, 19, "30500");
  PutDigits(r, 25, "9876");
  PutDigits(r, 31, "10001");
  PutDigits(r, 38, "9990");
  PutDigits(r, 43, std::to_string(factory));
  PutDigits(r, 49, std::to_string(user));
  PutDigits(r, 56, std::to_string(status));
  PutDigits(r, 61, std::to_string(serial));
  r[71] = '\r';
  // The check byte is computed once the fields are in place; a field changed later needs it
  // computed again, as the loose record below does.
  r[70] = gas::MipexRecordXor(r);
  return r;
}

TEST(MipexTest, GoodRecordGivesCaptionStatusAndTemperature) {
  const auto rec = gas::ReadMipexRecord(MipexReply(0, 123456));
  ASSERT_TRUE(rec);
  EXPECT_EQ(gas::MipexCaption(rec->serial), "Датчик MIPEX №123456");
  EXPECT_EQ(gas::MipexStatusLine(rec->status), "0: Нормальный режим, температура не меняется");
  EXPECT_EQ(rec->temperature_code, 2000);
  EXPECT_EQ(gas::MipexTemperatureText(rec->temperature_code), MipexSep("17.3 °C"));
  EXPECT_EQ(rec->ratio, 10234);
  EXPECT_EQ(rec->work_signal, 31000);
  EXPECT_EQ(rec->reference_signal, 30500);
  EXPECT_EQ(rec->st, 9876);
  EXPECT_EQ(rec->stz0, 10001);
  EXPECT_EQ(rec->stz, 9990);
  EXPECT_EQ(gas::MipexPercentText(rec->user_concentration), MipexSep("1.34 %"));
  EXPECT_EQ(gas::MipexPercentText(rec->factory_concentration), MipexSep("1.29 %"));
}

TEST(MipexTest, BadXorWrongLengthAndNonDigitFields) {
  auto bad = MipexReply(0, 1);
  bad[70] ^= 1;
  EXPECT_FALSE(gas::ReadMipexRecord(bad));
  auto short_one = MipexReply(0, 1);
  short_one.pop_back();
  EXPECT_FALSE(gas::ReadMipexRecord(short_one));
  auto long_one = MipexReply(0, 1);
  long_one.push_back('\n');
  EXPECT_FALSE(gas::ReadMipexRecord(long_one));
  // Bytes 0 and 71 are not examined; a place without a digit reads 0.
  auto loose = MipexReply(0, 1);
  loose[0] = 0;
  loose[71] = 0xFF;
  loose[61] = '-';
  loose[70] = gas::MipexRecordXor(loose);
  const auto rec = gas::ReadMipexRecord(loose);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->serial, 0);
}

TEST(MipexTest, StatusTexts) {
  EXPECT_EQ(gas::MipexStatusLine(99), "99: ");
  EXPECT_EQ(gas::MipexStatusText(51), "Комплексный статус\nОбратитесь в поддержку!");
  EXPECT_EQ(gas::MipexStatusText(10), "Прогрев. Не производить калибровку!");
}

TEST(MipexTest, SpanCalibration) {
  struct Case {
    const char* text;
    const char* command;  // null: refused, nothing sent, the field keeps the text
  } cases[] = {{"1,34", "CALB 0134\r"}, {"1.34", "CALB 0134\r"}, {"5", "CALB 0500\r"},
               {"0,2", "CALB 0020\r"},  {"0,29", "CALB 0029\r"}, {"0,19", nullptr},
               {"5,01", nullptr},       {"x", nullptr},           {"", nullptr},
               {"2,105", nullptr},      {"1,349", nullptr},       {"2,100", "CALB 0210\r"}};
  // Accepted values run from 0,2 to 5 and are sent as four digits of hundredths: 1,34 gives 0134.
  // The row 0,29 guards the rounding, as 0.29 * 100 is just under 29 in binary and truncation
  // would send 0028. A third decimal is refused unless it is zero.
  for (const auto& c : cases) {
    const auto e = gas::ReadMipexSpan(c.text);
    if (c.command) {
      ASSERT_TRUE(e.command) << c.text;
      EXPECT_EQ(*e.command, c.command) << c.text;
    } else {
      EXPECT_FALSE(e.command) << c.text;
      EXPECT_EQ(e.field, c.text) << c.text;
      EXPECT_NE(e.message.find("от 0"), std::string::npos) << c.text;
      EXPECT_FALSE(e.message.empty()) << c.text;
    }
  }
  EXPECT_EQ(gas::ReadMipexSpan("1,3").field, MipexSep("1.30"));
}

TEST(MipexTest, PlainCommandsEndInCrAndLongOnesAreNotSent) {
  EXPECT_EQ(gas::MipexCommandBytes(gas::kMipexAutoZeroOff), "AZERO OFF\r");
  EXPECT_TRUE(gas::MipexCommandBytes(std::string(29, 'A')));
  // The CR counts towards the limit: 29 characters make 30 bytes and pass, 30 would make 31.
  EXPECT_FALSE(gas::MipexCommandBytes(std::string(30, 'A')));
}

}  // namespace
