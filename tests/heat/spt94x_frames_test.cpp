// The SPT94x bytes: the checksum, the byte-exact requests, the archive
// request fields, the error answer and its texts, the number formats, the
// unit names and the archive dialog's choices.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "heat/spt94x_frames.h"
#include "heat/spt_session.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes SptBytes(const heat::SptRequest& r) { return Bytes(r.begin(), r.end()); }

TEST(Spt94xFrames, ChecksumAndByteExactRequests) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  // The checksum is the inverted low byte of the sum: 0x61 + 0x62 + 0x63 = 0x126, and 0x26
  // inverted is 0xD9. An empty span sums to 0, hence 0xFF.
  EXPECT_EQ(heat::Spt94xChecksum(abc), 0xD9);
  EXPECT_EQ(heat::Spt94xChecksum({}), 0xFF);
  EXPECT_EQ(SptBytes(heat::SptIdentRequest(1)), (Bytes{0x10, 0x01, 0x3F, 0, 0, 0, 0, 0xBF, 0x16}));
  // Address and length go low byte first: 0x0200 as 00 02, 48 as 30 00. The checksum covers the
  // six bytes after the leading 0x10: they add up to 0x85, which inverts to 0x7A.
  EXPECT_EQ(SptBytes(heat::SptRamRequest(1, 0x0200, 48)), (Bytes{0x10, 0x01, 0x52, 0x00, 0x02, 0x30, 0x00, 0x7A, 0x16}));
  // Flash is asked by 64-byte page, not by address: 0x424A / 64 is page 0x109, sent as 09 01 and
  // followed by a count of 1. The offset inside the page is dropped.
  EXPECT_EQ(SptBytes(heat::SptFlashRequest(1, 0x424A)), (Bytes{0x10, 0x01, 0x45, 0x09, 0x01, 0x01, 0x00, 0xAE, 0x16}));
  const heat::SptRequest speed = heat::SptSpeedRequest(1, 2);
  EXPECT_EQ(speed[2], 0x42);
  EXPECT_EQ(speed[3], 2);
  EXPECT_EQ(speed[7], heat::Spt94xChecksum(std::span<const uint8_t>(speed).subspan(1, 6)));
  // An answer is the data plus five bytes of framing, 48 + 5 = 53 for RAM and 64 + 5 = 69 for a
  // flash page; a request too short to read has the length 0.
  EXPECT_EQ(heat::SptAnswerLength(heat::SptRamRequest(1, 0x0200, 48)), 53u);
  EXPECT_EQ(heat::SptAnswerLength(heat::SptFlashRequest(1, 0)), 69u);
  EXPECT_EQ(heat::SptAnswerLength(heat::SptIdentRequest(1)), 8u);
  EXPECT_EQ(heat::SptAnswerLength(Bytes{0x10, 0x01}), 0u);
}

TEST(Spt94xFrames, ArchiveRequestFields) {
  // The year goes out less 1900, so 2024 is 124. Fields finer than the archive's step are zeroed,
  // and a month, day or hour out of range falls back to 1, 1 and 0.
  const struct {
    int year, month, day, hour;
    uint8_t letter;
    std::array<uint8_t, 4> fields;
  } cases[] = {
      {2024, 12, 31, 23, heat::kSptHourly, {124, 12, 31, 23}},
      {2024, 12, 31, 23, heat::kSptMonthly, {124, 12, 0, 0}},
      {2024, 12, 31, 23, heat::kSptDaily, {124, 12, 31, 0}},
      {2024, 13, 32, 24, heat::kSptHourly, {124, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    // Each request starts out as an hourly one, so the daily and monthly cases also show that the
    // letter is replaced and the checksum worked out again after it.
    heat::SptRequest r = heat::BuildSptRequest(5, heat::kSptHourly);
    heat::SetSptArchiveDate(r, c.year, c.month, c.day, c.hour, c.letter);
    EXPECT_EQ(r[2], c.letter);
    EXPECT_EQ((std::array<uint8_t, 4>{r[3], r[4], r[5], r[6]}), c.fields) << int(c.letter);
    EXPECT_EQ(r[7], heat::Spt94xChecksum(std::span<const uint8_t>(r).subspan(1, 6)));
  }
  // The dialog's interval "23-24" asks hour 0 of the same day; "00-01" hour 1.
  EXPECT_EQ(heat::SptArchiveHour(23), 0);
  // An index of -1 gives hour 0 as well, not a negative hour.
  EXPECT_EQ(heat::SptArchiveHour(-1), 0);
  EXPECT_EQ(heat::SptArchiveHour(0), 1);
  EXPECT_EQ(heat::SptArchiveLetter(0), heat::kSptHourly);
  EXPECT_EQ(heat::SptArchiveLetter(1), heat::kSptDaily);
  EXPECT_EQ(heat::SptArchiveLetter(2), heat::kSptMonthly);
}

TEST(Spt94xFrames, ErrorAnswersAndTheirTexts) {
  // An error answer is six bytes: 0x10, the number, 0x21, the code, the checksum and 0x16. Here
  // 0x05 + 0x21 + 0x03 = 0x29, which inverts to 0xD6.
  const Bytes no_data{0x10, 0x05, 0x21, 0x03, 0xD6, 0x16};
  EXPECT_TRUE(heat::IsSptErrorAnswer(no_data, 0x05));
  EXPECT_FALSE(heat::IsSptErrorAnswer(no_data, 0x06)) << "another calculator's";
  EXPECT_EQ(heat::SptErrorText(no_data), "Ответ СПТ94x: Нет данных...");
  Bytes unknown{0x10, 0x05, 0x21, 0x07, 0, 0x16};
  // The checksum must fit the new code, or the frame would not count as an error answer at all and
  // the unknown code would go untested.
  unknown[4] = heat::Spt94xChecksum(std::span<const uint8_t>(unknown).subspan(1, 3));
  EXPECT_TRUE(heat::IsSptErrorAnswer(unknown, 0x05));
  EXPECT_EQ(heat::SptErrorText(unknown), "Неизвестная ошибка...");
  Bytes broken = no_data;
  broken[4] ^= 1;
  EXPECT_FALSE(heat::IsSptErrorAnswer(broken, 0x05));
  EXPECT_FALSE(heat::IsSptErrorAnswer(std::span<const uint8_t>(no_data).first(5), 0x05));
  const Bytes ident{0x10, 0x01, 0x3F, 0x92, 0x29, 0x07, 0, 0x16};
  Bytes good = ident;
  good[6] = heat::Spt94xChecksum(std::span<const uint8_t>(good).subspan(1, 5));
  EXPECT_TRUE(heat::SptIdentOk(good, 0x01, 0x92, 0x29));
  EXPECT_FALSE(heat::SptIdentOk(good, 0x01, 0x54, 0x2B));
  EXPECT_FALSE(heat::SptIdentOk(good, 0x02, 0x92, 0x29)) << "another calculator's";
}

TEST(Spt94xFrames, NumbersRecordsAndClock) {
  // The exponent is the last byte, biased by 0x7F, and the sign is the top bit of the byte before
  // it: 0xA0, 0x80 is -(1.25 * 2) = -2.5.
  const uint8_t one[] = {0x00, 0x00, 0x00, 0x7F};
  const uint8_t half[] = {0x00, 0x00, 0x00, 0x7E};
  const uint8_t minus[] = {0x00, 0x00, 0xA0, 0x80};
  EXPECT_DOUBLE_EQ(heat::SptFloat(one), 1.0);
  EXPECT_DOUBLE_EQ(heat::SptFloat(half), 0.5);
  EXPECT_DOUBLE_EQ(heat::SptFloat(minus), -2.5);
  EXPECT_DOUBLE_EQ(heat::SptFloat(std::span<const uint8_t>(one).first(3)), 0.0);
  // A total is a whole part, low byte first, followed by a float for the fraction: 5 + 0.5.
  const uint8_t total[] = {5, 0, 0, 0, 0x00, 0x00, 0x00, 0x7E};
  EXPECT_DOUBLE_EQ(heat::SptTotal(total), 5.5);
  uint8_t record[16] = {};
  // The text is the eight bytes from offset 4; the X in the ninth place must not show.
  std::memcpy(record + 4, "12345678X", 9);
  EXPECT_EQ(heat::SptParamText(record), "12345678");
  // The data starts at byte 3 with year, month and day, then hour, minute and second. The year
  // counts from 2000 here, not from 1900 as in an archive request.
  const uint8_t clock[] = {0x10, 0x01, 0x52, 24, 3, 5, 7, 8, 9, 0, 0x16};
  EXPECT_EQ(heat::SptTimeText(clock), "07:08:09");
  EXPECT_EQ(heat::SptDateText(clock), "05/03/2024");
  EXPECT_EQ(heat::SptTimeText(std::span<const uint8_t>(clock).first(6)), "");
}

TEST(Spt94xFrames, UnitNames) {
  EXPECT_EQ(heat::SptUnitName("Накопленная тепловая энергия Q $", 2), "Накопленная тепловая энергия Q (MWh)");
  EXPECT_EQ(heat::SptUnitName("Накопленная тепловая энергия Q $", 0), "Накопленная тепловая энергия Q (Гкал)");
  // A unit code outside the table takes the $ away and puts nothing in its place, so the space
  // before it stays.
  EXPECT_EQ(heat::SptUnitName("Накопленная тепловая энергия Q $", 5), "Накопленная тепловая энергия Q ");
  EXPECT_EQ(heat::SptUnitName("TB1:Давление теплоносителя в трубе 1 @", 1), "TB1:Давление теплоносителя в трубе 1 (МПа)");
  EXPECT_EQ(heat::SptUnitName("Схема учета", 1), "Схема учета");
}

}  // namespace
