// The talk-unit texts and frame helpers: serial numbers both ways, the
// state and extra columns, event texts, address lists, the checksum and
// answer lengths, train numbers, the clock value and the typed entries.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "foundation/typed_number.h"
#include "intercom/vti_frames.h"
#include "intercom/vti_texts.h"

namespace {

using intercom::VTI_BYTE_LIST;
using intercom::VTI_SERIAL;
using intercom::VtiAmplifierText;
using intercom::VtiAnswerLength;
using intercom::VtiAttemptsEntry;
using intercom::VtiChecksum;
using intercom::VtiClockValue;
using intercom::VtiEventText;
using intercom::VtiListAdd;
using intercom::VtiListText;
using intercom::VtiPanelExtraText;
using intercom::VtiPanelStateText;
using intercom::VtiParseNumber;
using intercom::VtiSerialFromText;
using intercom::VtiSerialIsSet;
using intercom::VtiSerialShortText;
using intercom::VtiSerialText;
using intercom::VtiSumOk;
using intercom::VtiSwitchText;
using intercom::VtiTimeoutEntry;
using intercom::VtiTrainNumber;

// Checks conversions that need no port or worker: bytes to the texts of the window, typed text
// back to values, and the arithmetic of frames. VtiTestSerial builds the three-byte serial record
// used by the serial tests, with the number stored low byte first, so 0x3007 becomes 0x07, 0x30.
// The parsers fall into two kinds: the serial, time-out and attempts entries refuse a bad text and
// can explain why, while VtiParseNumber returns a number for whatever it is given.
VTI_SERIAL VtiTestSerial(uint8_t first, uint16_t number) {
  VTI_SERIAL s;
  s.bytes[0] = first;
  s.bytes[1] = static_cast<uint8_t>(number);
  s.bytes[2] = static_cast<uint8_t>(number >> 8);
  return s;
}

TEST(VtiSerial, TextsOfBothFormatsAndParsing) {
  // The first byte decides how the same 16 bits are shown. For 21 they split into the upper 4 bits
  // and the lower 12, so 0x3007 gives 3 and 7; for 18 they are one number, 12295.
  EXPECT_EQ(VtiSerialText(VtiTestSerial(21, 0x3007)), "21-3-7");
  EXPECT_EQ(VtiSerialText(VtiTestSerial(18, 0x3007)), "18-12295");
  EXPECT_EQ(VtiSerialShortText(VtiTestSerial(0x80 | 21, 100)), "21-100") << "the flag bit is not part of the number";
  // Without the flag bit 0x80 the first byte is 0, which counts as not set although the number is
  // 5.
  EXPECT_FALSE(VtiSerialIsSet(VtiTestSerial(0x80, 5)));

  VTI_SERIAL parsed;
  VtiSerialFromText(parsed, "21-3-7");
  EXPECT_EQ(parsed.bytes[0], 21);
  EXPECT_EQ(parsed.number(), 0x3007);
  VtiSerialFromText(parsed, "5-100");
  EXPECT_EQ(parsed.bytes[0], 5);
  EXPECT_EQ(parsed.number(), 100);
  for (const char* unchanged : {"0-5", "abc", ""}) {
    VTI_SERIAL before = VtiTestSerial(7, 0x1234);
    VtiSerialFromText(before, unchanged);
    EXPECT_EQ(before.bytes[0], 7) << unchanged;
    EXPECT_EQ(before.number(), 0x1234) << unchanged;
  }
}

// A typed serial whose parts are no whole numbers of their ranges is refused
// with the range of the part at fault, the record untouched; never read as
// far as its digits go or cut to a byte / 16 bits / 4 and 12 bits.
TEST(VtiSerial, TypedSerialOutOfRangeIsRefusedWithItsRange) {
  // The expected range end tells which part was refused: 127 for the first, 65535 for the number
  // of a two-part serial, 15 and 4095 for the last two of a three-part one. 4096 is 0x1000 and
  // would spill into the 4 bits of the middle part.
  const struct {
    const char* text;
    const char* range_end;
  } refused[] = {
      {"abc", "127"},     {"7x-5", "127"},      {"300-5", "127"},  {"0-5", "127"},    {"-5", "127"},
      {"17", "65535"},    {"17-12x", "65535"},  {"17-70000", "65535"}, {"17-", "65535"},
      {"19-16-1", "15"},  {"19-1-4096", "4095"}, {"19-1-12a", "4095"}, {"19-1-", "4095"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    VTI_SERIAL serial = VtiTestSerial(7, 0x1234);
    std::string refusal;
    EXPECT_FALSE(VtiSerialFromText(serial, c.text, &refusal));
    EXPECT_EQ(serial.bytes[0], 7);
    EXPECT_EQ(serial.number(), 0x1234);
    EXPECT_TRUE(foundation::HoldsFieldRangeMessage(refusal)) << refusal;
    EXPECT_NE(refusal.find(c.range_end), std::string::npos) << refusal;
  }
  VTI_SERIAL good;
  EXPECT_TRUE(VtiSerialFromText(good, " 17 - 65535 "));
  EXPECT_EQ(good.bytes[0], 17);
  EXPECT_EQ(good.number(), 65535);
  // The largest parts fill all 16 bits: 15 * 4096 + 4095 = 0xFFFF.
  EXPECT_TRUE(VtiSerialFromText(good, "127-15-4095"));
  EXPECT_EQ(good.bytes[0], 127);
  EXPECT_EQ(good.number(), 0xFFFF);
}

TEST(VtiTexts, StateExtraSwitchAmplifierAndEvents) {
  struct Case {
    uint8_t flags;
    int row;
    int minor;
    const char* text;
  };
  // The two 0x39 entries differ just in the minor version: 20 adds the last word, 19 does not.
  const std::vector<Case> cases = {
      {0x04, 1, 29, "Не предусмотрено..."},
      {0x00, 1, 29, "Недоступно..."},
      {0x39, 0, 20, "ВЫЗОВ (МИКРОФОН ?) (КНОПКА НАЖАТА ?) ОПОВЕЩЕНИЕ"},
      {0x39, 0, 19, "ВЫЗОВ (МИКРОФОН ?) (КНОПКА НАЖАТА ?)"},
      {0xA5, 0, 29, "Режим MASTER ОПОВЕЩЕНИЕ"},
      {0xA7, 3, 29, "Разговор MASTER"},
      {0x22, 4, 29, "РАЗГОВОР"},
  };
  // The cast makes a failure print the flags as a number; a uint8_t would be printed as a
  // character.
  for (const Case& c : cases) EXPECT_EQ(VtiPanelStateText(c.flags, c.row, c.minor), c.text) << int(c.flags);

  // With 0x80 the two values that give no text, 0 and 2, have bit 0 clear, while 3 and 5 have it
  // set. With 0x20 the value is written as a plain decimal number.
  EXPECT_EQ(VtiPanelExtraText(0x80, 0), "");
  EXPECT_EQ(VtiPanelExtraText(0x80, 0x02), "");
  EXPECT_EQ(VtiPanelExtraText(0x80, 0x03), "В1");
  EXPECT_EQ(VtiPanelExtraText(0x80, 0x05), "В5 Сц");
  EXPECT_EQ(VtiPanelExtraText(0x20, 42), "42");

  EXPECT_EQ(VtiSwitchText(0xFE), "Хвост");
  EXPECT_EQ(VtiAmplifierText(0x80), "ВЫКЛЮЧЕН");
  EXPECT_EQ(VtiAmplifierText(0x01), "Включен");

  EXPECT_EQ(VtiEventText(15, 7), "Неизвестный код 15 (7)");
  EXPECT_EQ(VtiEventText(13, 4), "Не задан номер поезда в ЛЗИ с адресом adr=4");
  EXPECT_EQ(VtiEventText(0, 0), "Нет события0");
}

TEST(VtiTexts, AddressListStopsAtSixtyFour) {
  VTI_BYTE_LIST list;
  EXPECT_EQ(VtiListText(list), "");
  // The 65th address is dropped and the count stays at 64.
  for (int i = 0; i < 65; ++i) VtiListAdd(list, static_cast<uint8_t>(i));
  EXPECT_EQ(list.count, 64);
  VTI_BYTE_LIST small;
  VtiListAdd(small, 3);
  VtiListAdd(small, 17);
  EXPECT_EQ(VtiListText(small), "3, 17");
}

TEST(VtiFrames, ChecksumLengthsTrainNumberAndClock) {
  const uint8_t abc[] = {0x61, 0x62, 0x63};
  // 0x61 + 0x62 + 0x63 = 0x126, and 0x26 + 0xDA = 0x100, so the checksum brings the low byte of
  // the whole frame's sum to 0.
  EXPECT_EQ(VtiChecksum(abc), 0xDA);
  const uint8_t frame[] = {0x61, 0x62, 0x63, 0xDA};
  EXPECT_TRUE(VtiSumOk(frame));
  // An empty frame is refused, although the sum of no bytes would also be 0.
  EXPECT_FALSE(VtiSumOk({}));
  const uint8_t e0[] = {0xE0, 0x20};
  EXPECT_EQ(VtiAnswerLength(e0), 18u);
  const uint8_t fd[] = {0xFD};
  EXPECT_EQ(VtiAnswerLength(fd), 519u);
  const uint8_t unknown[] = {0x10};
  // A first byte with no known answer gives length 0.
  EXPECT_EQ(VtiAnswerLength(unknown), 0u);

  // 0x1234 is 4660. The three bytes add up to 0xFF here; with 0xB8 they give 0xFE, and the number
  // is reported as 0.
  EXPECT_EQ(VtiTrainNumber(0x34, 0x12, 0xB9), 4660);
  EXPECT_EQ(VtiTrainNumber(0x34, 0x12, 0xB8), 0);

  std::tm moment{};
  moment.tm_year = 100;
  moment.tm_mon = 0;
  moment.tm_mday = 2;
  moment.tm_hour = 1;
  moment.tm_min = 0;
  moment.tm_sec = 5;
  moment.tm_isdst = -1;
  // The clock counts seconds of local time from the start of 2000, so 01:00:05 on 2 January is one
  // day, one hour and five seconds.
  EXPECT_EQ(VtiClockValue(std::mktime(&moment)), 86400u + 3600u + 5u);
  moment.tm_year = 124;  // 2024-03-01 00:00:00: 8826 days, leap years counted
  moment.tm_mon = 2;
  moment.tm_mday = 1;
  moment.tm_hour = 0;
  moment.tm_sec = 0;
  // 24 years of 365 days plus 6 leap days are 8766; January and February 2024 add 31 + 29.
  EXPECT_EQ(VtiClockValue(std::mktime(&moment)), 8826u * 86400u);
}

// The typed time-out (100..5000 ms) and attempts (1..50): a good value is
// taken, anything else refused with its range (20 is not 1000, 0 not 50).
TEST(VtiFrames, TypedTimeoutAndAttemptsOutOfRangeAreRefused) {
  EXPECT_EQ(VtiTimeoutEntry("300"), 300u);
  EXPECT_EQ(VtiTimeoutEntry(" 5000 "), 5000u);
  EXPECT_EQ(VtiAttemptsEntry("7"), 7);
  EXPECT_EQ(VtiAttemptsEntry("50"), 50);
  // Texts that are no whole number and numbers outside the limits get the same message with the
  // range.
  for (const char* text : {"abc", "7x", "20", "99", "5001", "-300", ""}) {
    SCOPED_TRACE(text);
    std::string refusal;
    EXPECT_FALSE(VtiTimeoutEntry(text, &refusal).has_value());
    EXPECT_TRUE(foundation::HoldsFieldRangeMessage(refusal)) << refusal;
    EXPECT_NE(refusal.find("от 100 до 5000"), std::string::npos) << refusal;
  }
  for (const char* text : {"abc", "7x", "0", "51", "60", "-1", ""}) {
    SCOPED_TRACE(text);
    std::string refusal;
    EXPECT_FALSE(VtiAttemptsEntry(text, &refusal).has_value());
    EXPECT_TRUE(foundation::HoldsFieldRangeMessage(refusal)) << refusal;
    EXPECT_NE(refusal.find("от 1 до 50"), std::string::npos) << refusal;
  }
}

TEST(VtiFrames, TypedEntriesOfTheWindow) {

  struct Case {
    const char* text;
    int32_t value;
  };
  // The prefixes 0x, x and h mean hexadecimal and B binary, where a space between digits is
  // skipped: 10101011 is 171. Reading stops at the first foreign character, so "12ab" gives 12,
  // and a text without digits gives 0.
  const std::vector<Case> cases = {{"0x1F", 31}, {"x1f", 31}, {"h1f", 31}, {"B1010 1011", 171},
                                   {"12ab", 12}, {"", 0},     {"0x", 0},   {"  42  ", 42}};
  for (const Case& c : cases) EXPECT_EQ(VtiParseNumber(c.text), c.value) << c.text;
}

}  // namespace
