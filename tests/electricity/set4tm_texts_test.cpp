// The SET-4TM02.2 texts: the address text and its password, the speed and
// parity tables, the settings' fall-backs, the energy conversion, the clock
// bytes, the interface byte and the journal records.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "electricity/set4tm_texts.h"
#include "foundation/typed_number.h"

namespace {

// The bytes are copied by iterator range, so the string gets the length of the password field
// itself and needs no terminating zero. A password of the wrong length would therefore fail the
// comparisons.
std::string Password(const electricity::Set4Tm2Address& a) { return std::string(a.password.begin(), a.password.end()); }

// The text is "address" or "address,password". Without a comma, or with nothing after it ("17,"),
// the password falls back to 604718. Spaces around either part are dropped, so " 9 ,583914" gives
// 9 and 583914.
TEST(Set4Texts, AddressTextAndPassword) {
  const struct {
    const char* text;
    int address;
    const char* password;
  } cases[] = {
      {"0", 0, "604718"},         {"17", 17, "604718"},        {"17,abcdef", 17, "abcdef"},
      {"17,", 17, "604718"},      {"255", 255, "604718"},      {" 9 ,583914", 9, "583914"},
      {"9, 583914 ", 9, "583914"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<electricity::Set4Tm2Address> a = electricity::ReadSet4Tm2AddressText(c.text);
    // ASSERT ends the test here, because the lines below dereference the optional.
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->address, c.address);
    EXPECT_EQ(Password(*a), c.password);
  }
  EXPECT_EQ(Password(electricity::Set4Tm2DefaultAddress()), "604718");
  EXPECT_EQ(electricity::Set4Tm2DefaultAddress().address, 0);
}

// An address that is no byte is refused with the range 0..255, never wrapped
// (300 is not 44) or read as far as its digits go.
TEST(Set4Texts, AddressOutsideAByteIsRefusedWithItsRange) {
  // A good password does not rescue a bad address ("300,583914"), a missing address gets no
  // default, and a space between digits ("1 2") is not skipped.
  for (const char* text : {"abc", "7x", "x5", "-1", "256", "300", "300,583914", "", ",583914", "1 2"}) {
    SCOPED_TRACE(text);
    std::string refusal;
    EXPECT_FALSE(electricity::ReadSet4Tm2AddressText(text, &refusal).has_value());
    EXPECT_TRUE(foundation::HoldsFieldRangeMessage(refusal)) << refusal;
    EXPECT_NE(refusal.find("255"), std::string::npos) << refusal;
  }
}

// A password that is not six ASCII characters is refused with its form,
// never cut to its first six nor replaced by the default.
TEST(Set4Texts, PasswordOfOtherThanSixCharactersIsRefused) {
  // "пароль" has six letters but is not ASCII, and takes twelve bytes in UTF-8. "58 914" has six
  // characters, yet the space inside it is refused, unlike the spaces around a password.
  for (const char* text : {"17,abcd", "17,abcde", "17,abcdefg", "17,5839140", "17,пароль", "17,58 914"}) {
    SCOPED_TRACE(text);
    std::string refusal;
    EXPECT_FALSE(electricity::ReadSet4Tm2AddressText(text, &refusal).has_value());
    // Searching backwards from position 0 can match only at the start, so this is a test of the
    // prefix.
    EXPECT_EQ(refusal.rfind("Пароль 2 уровня: Значение «", 0), 0u) << refusal;
    EXPECT_NE(refusal.find("» не принято: введите 6 символов ASCII"), std::string::npos) << refusal;
  }
}

TEST(Set4Texts, SpeedsAndParities) {
  const int bauds[6] = {300, 600, 1200, 2400, 4800, 9600};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(electricity::Set4Baud(i), bauds[i]);
    // Speed codes start at 1 while the table index starts at 0: 300 baud is index 0 and code 1,
    // 9600 is index 5 and code 6.
    EXPECT_EQ(electricity::Set4BaudCode(i), i + 1);
  }
  EXPECT_EQ(electricity::Set4ParityCode(0), 0);
  // Parity codes are not the list index: entries 1 and 2 swap their codes, while 0 and 3 keep
  // theirs.
  EXPECT_EQ(electricity::Set4ParityCode(1), 2);
  EXPECT_EQ(electricity::Set4ParityCode(2), 1);
  EXPECT_EQ(electricity::Set4ParityCode(3), 3);
  EXPECT_STREQ(electricity::Set4ParityName(3), "MARK");
}

TEST(Set4Texts, EnergyInKilowattHours) {
  // The count times both ratios is divided by twice the constant: 1000 * 1 * 1 / (2 * 5000) = 0.1.
  EXPECT_DOUBLE_EQ(electricity::Set4EnergyKwh(1000, 1, 1, 5000), 0.1);
  EXPECT_EQ(electricity::Set4EnergyText(electricity::Set4EnergyKwh(1000, 1, 1, 5000), ','), "0,100");
  EXPECT_EQ(electricity::Set4EnergyText(electricity::Set4EnergyKwh(1000, 1, 1, 5000), '.'), "0.100");
  // A constant of 0 yields zero energy instead of a division by zero.
  EXPECT_EQ(electricity::Set4EnergyText(electricity::Set4EnergyKwh(123456, 10, 5, 0), ','), "0,000");
  // Both ratios multiply: 2500 * 10 * 2 / (2 * 250) = 100.
  EXPECT_EQ(electricity::Set4EnergyText(electricity::Set4EnergyKwh(2500, 10, 2, 250), ','), "100,000");
  // An exact half of the last decimal rounds away from zero (0.0625 kWh
  // showed as 0,062).
  EXPECT_EQ(electricity::Set4EnergyText(electricity::Set4EnergyKwh(1, 1, 1, 8), ','), "0,063");
  // 5 / 16 = 0.3125 is exact in binary, so this too is a true half and goes up to 0.313.
  EXPECT_EQ(electricity::Set4EnergyText(electricity::Set4EnergyKwh(5, 1, 1, 8), '.'), "0.313");
  // The largest arguments give about 9.22e18, so the product must not be formed in 32 bits.
  EXPECT_GT(electricity::Set4EnergyKwh(0xFFFFFFFF, 65535, 65535, 1), 9.2e18) << "no 32-bit overflow";
}

TEST(Set4Texts, ClockAndInterfaceBytes) {
  std::tm t{};
  t.tm_year = 125;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  t.tm_wday = 3;
  // Each byte is BCD, in the order seconds, minutes, hours, weekday, day, month, year, season. The
  // month is counted from 1 (tm_mon 11 becomes 0x12) and the year keeps two digits (125 becomes
  // 0x25). tm_isdst stays 0 for both dates here, so the season byte does not come from it.
  EXPECT_EQ(electricity::Set4ClockBytes(t), (std::array<uint8_t, 8>{0x58, 0x59, 0x23, 0x03, 0x31, 0x12, 0x25, 0x01}));
  t.tm_mon = 6;
  t.tm_wday = 0;
  const std::array<uint8_t, 8> july = electricity::Set4ClockBytes(t);
  EXPECT_EQ(july[3], 7) << "Sunday";
  EXPECT_EQ(july[7], 0) << "summer";
  // The arguments weigh 32, 16 and 1: 32 + 16 + 2 = 50, and below 64 + 0 + 5 = 69.
  EXPECT_EQ(electricity::Set4InterfaceByte(1, 1, 2), 50);
  EXPECT_EQ(electricity::Set4InterfaceByte(2, 0, 5), 69);
}

TEST(Set4Texts, JournalRecordsAndTables) {
  // Two seven-byte BCD stamps, seconds first. The fourth byte of each, the weekday, is not shown
  // in the text.
  const uint8_t record[14] = {0x10, 0x20, 0x08, 0x02, 0x24, 0x11, 0x25, 0x02, 0x21, 0x09, 0x02, 0x25, 0x11, 0x25};
  EXPECT_EQ(electricity::Set4JournalRecordText(0x01, record, 14), "08:20:10  24/11/25 - 09:21:02  25/11/25");
  EXPECT_EQ(electricity::Set4JournalRecordText(0x03, record, 7), "08:20:10  24/11/25");
  // For this journal the byte after the first stamp is a reason code, here 0x02, and not the
  // seconds of a second stamp.
  EXPECT_EQ(electricity::Set4JournalRecordText(0x41, record, 14),
            "08:20:10  24/11/25  - сброс от внутренней ошибки счетчика");
  // Reason 7 has no text, so the line ends after the dash.
  const uint8_t unknown_reason[14] = {0x10, 0x20, 0x08, 0x02, 0x24, 0x11, 0x25, 0x07};
  EXPECT_EQ(electricity::Set4JournalRecordText(0x40, unknown_reason, 14), "08:20:10  24/11/25  - ");
  // Fewer bytes than the stated record length give an empty text, not a partial one.
  EXPECT_EQ(electricity::Set4JournalRecordText(0x01, std::span<const uint8_t>(record, 13), 14), "");
  // A 7-byte reset record has no reason byte: nothing is read past it.
  EXPECT_EQ(electricity::Set4JournalRecordText(0x40, std::span<const uint8_t>(record, 7), 7), "08:20:10  24/11/25  - ");
  EXPECT_EQ(electricity::Set4EnergyRows(false).size(), 27u);
  EXPECT_EQ(electricity::Set4EnergyRows(true).size(), 2u);
  EXPECT_EQ(electricity::kSet4Journals[10].number, 0x3D);
}

TEST(Set4Texts, VariantWord) {
  uint16_t constant = 0;
  // The low digit of the second byte selects the constant: 7 in 0x97 has none, while 6 in 0x06
  // below gives 6400.
  const std::array<uint8_t, 3> variant{0xF9, 0x97, 0x53};
  const std::array<std::string, 8> rows = electricity::Set4VariantRows(variant, &constant);
  EXPECT_EQ(rows[0], "Cl A - 2,0 %  Cl R - 2,0 %");
  EXPECT_EQ(rows[1], "Uн = ?  Iн = 1 A");
  EXPECT_EQ(rows[2], "");
  EXPECT_EQ(constant, 0) << "code 7 has no constant";
  EXPECT_EQ(rows[3], "1");
  EXPECT_EQ(rows[4], "20 °C");
  EXPECT_EQ(rows[5], "Одна");
  EXPECT_EQ(rows[6], "ПСЧ-3ТМ.05");
  EXPECT_EQ(rows[7], "") << "interfaces only for type 2";
  const std::array<uint8_t, 3> six{0x00, 0x06, 0x23};
  EXPECT_EQ(electricity::Set4VariantRows(six, &constant)[2], "6400 имп/квт ч");
  EXPECT_EQ(constant, 6400);
  EXPECT_EQ(electricity::Set4VariantRows(six, &constant)[7], "RS-485 + токовый трансформатор");
}

}  // namespace
