// Mercury 225.11 frames: the CRC-24 and the data sum, the requests byte by
// byte, the ECC16 word over every data byte and every error of up to two
// bits, and the texts of clock, records, configuration and meter-table
// answers.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "electricity/merc225_frames.h"

namespace {

// Cuts the fixed-size frame buffer down to the count that Merc225BuildRequest returns, so that
// comparing the vectors checks the length as well as the bytes. One data byte gives ten: three of
// CRC, five of header, the data and the sum.
std::vector<uint8_t> Merc225RequestBytes(uint16_t address, std::vector<uint8_t> data) {
  Merc225Frame frame{};
  const size_t n = electricity::Merc225BuildRequest(frame, address, data);
  return {frame.bytes, frame.bytes + n};
}

// Builds an 11-byte record: the type, four value bytes whose layout depends on the type, then 0x0B
// (shown as Ур=3), minute 7, hour 9, day 0 and month 11 (both counted from zero) and year 24,
// which read back as 01/12/2024 09:07.
std::vector<uint8_t> Merc225TestRecord(uint8_t type, uint32_t whole, uint8_t fraction) {
  std::vector<uint8_t> r = {type, 0, 0, 0, 0, 0x0B, 7, 9, 0, 11, 24};
  r[1] = static_cast<uint8_t>(whole);
  r[2] = static_cast<uint8_t>(whole >> 8);
  // From type 0x40 on, the whole part takes three bytes and the fraction stands unprotected in the
  // fourth. Below it the whole part has two bytes, so a value over 65535 would lose its upper bits
  // here, and the fraction is followed by its ECC16 check byte.
  if (type >= 0x40) {
    r[3] = static_cast<uint8_t>(whole >> 16);
    r[4] = fraction;
  } else {
    r[3] = fraction;
    r[4] = Ecc16CheckByte(fraction);
  }
  return r;
}

// The fixed-extent span does not check the size itself, so `r` must hold at least 11 bytes.
std::string Merc225Record(const std::vector<uint8_t>& r) {
  return Merc225RecordText(std::span<const uint8_t, 11>(r.data(), 11));
}

// A meter-table answer carrying `data` (code first).
std::vector<uint8_t> Merc225TableAnswer(const std::vector<uint8_t>& data) {
  // Answers share the request's layout, so the request builder also makes them, with a valid CRC
  // and sum.
  Merc225Frame frame{};
  const size_t n = electricity::Merc225BuildRequest(frame, 0x2001, data);
  return {frame.bytes, frame.bytes + n};
}

TEST(Merc225Frames, CrcAndRequestsByteByByte) {
  const char* check = "123456789";
  // The usual check string with the result of the OpenPGP CRC-24, which pins down the polynomial,
  // the start value and the bit order together.
  EXPECT_EQ(Crc24(reinterpret_cast<const uint8_t*>(check), 9), 0x21CF02u);
  // The CRC comes first and is taken over FF FF FF 2F 01: two FF bytes, the address low byte
  // first, and the data length. The sum starts from 0xFF and keeps its low byte: 0xFF + 0x86 =
  // 0x185, sent as 0x85.
  EXPECT_EQ(Merc225RequestBytes(0x2FFF, {0x86}),
            (std::vector<uint8_t>{0x63, 0xE0, 0xA7, 0xFF, 0xFF, 0xFF, 0x2F, 0x01, 0x86, 0x85}));
  // Same address and length, so the same CRC; only the code and the sum (0xFF + 0x80 = 0x17F, sent
  // as 0x7F) differ from the request before.
  EXPECT_EQ(Merc225RequestBytes(0x2FFF, {0x80}),
            (std::vector<uint8_t>{0x63, 0xE0, 0xA7, 0xFF, 0xFF, 0xFF, 0x2F, 0x01, 0x80, 0x7F}));
  EXPECT_EQ(Merc225RequestBytes(0x2001, {0x85, 0x01, 0x00}),
            (std::vector<uint8_t>{0x26, 0xFB, 0xCF, 0xFF, 0xFF, 0x01, 0x20, 0x03, 0x85, 0x01, 0x00, 0x85}));
  Merc225Frame empty{};
  Merc225InitHeader(empty, 0xFFFF, 0x2FFF, 0);
  // With no data the sum is just its start value.
  EXPECT_EQ(Merc225DataSum(empty), 0xFF);
  Merc225SetDataSum(empty);
  EXPECT_TRUE(Merc225CheckHeaderCrc(empty));
  EXPECT_TRUE(Merc225CheckDataSum(empty));
  for (int byte = 0; byte < 3; ++byte) {
    Merc225Frame bad = empty;
    // One flipped bit in each of the three stored CRC bytes in turn shows that the whole CRC is
    // compared, not a part of it.
    bad.bytes[byte] ^= 0x10;
    EXPECT_FALSE(Merc225CheckHeaderCrc(bad)) << byte;
  }
  // The header check covers bytes 3..7 only; the data only the sum.
  Merc225Frame request{};
  electricity::Merc225BuildRequest(request, 0x2001, std::vector<uint8_t>{0x85, 1, 0});
  // Byte 8 is the first data byte, here the code. The stored sum still belongs to 0x85 and no
  // longer fits.
  request.bytes[8] = 0x82;
  EXPECT_TRUE(Merc225CheckHeaderCrc(request));
  EXPECT_FALSE(Merc225CheckDataSum(request));
}

TEST(Merc225Frames, Ecc16CorrectsEveryErrorOfUpToTwoBits) {
  EXPECT_EQ(Ecc16CheckByte(0x05), 0x87);
  std::set<uint8_t> syndromes;
  // The patterns are 16-bit error masks over the word, data in the low byte and check byte in the
  // high one: no error, 16 single bits and 120 pairs, 137 together.
  std::vector<uint16_t> patterns = {0};
  for (int a = 0; a < 16; ++a) {
    patterns.push_back(static_cast<uint16_t>(1u << a));
    for (int b = a + 1; b < 16; ++b) patterns.push_back(static_cast<uint16_t>((1u << a) | (1u << b)));
  }
  ASSERT_EQ(patterns.size(), 137u);
  // The syndrome is the check byte computed from the low half, XORed with the high half. Two
  // patterns sharing one could not be told apart by the decoder, so the set must not shrink below
  // 137.
  for (const uint16_t e : patterns)
    syndromes.insert(static_cast<uint8_t>(Ecc16CheckByte(static_cast<uint8_t>(e & 0xFF)) ^ (e >> 8)));
  EXPECT_EQ(syndromes.size(), 137u) << "every error of weight 0..2 has a syndrome of its own";
  for (int data = 0; data < 256; ++data) {
    const uint16_t word = static_cast<uint16_t>(data | (Ecc16CheckByte(static_cast<uint8_t>(data)) << 8));
    // The zero pattern is among them, so the undamaged word is decoded too.
    for (const uint16_t e : patterns) ASSERT_EQ(Ecc16Decode(word ^ e), data) << data << " error " << e;
  }
  // Three bits wrong: another byte or no byte, never silently the same.
  const uint16_t five = 0x05 | (0x87 << 8);
  // Counts the results 0x8000, which lies above the byte range and so cannot be mistaken for a
  // decoded 0..255.
  int uncorrectable = 0;
  for (int a = 0; a < 16; ++a)
    for (int b = a + 1; b < 16; ++b)
      for (int c = b + 1; c < 16; ++c) {
        const uint16_t got = Ecc16Decode(five ^ static_cast<uint16_t>((1u << a) | (1u << b) | (1u << c)));
        EXPECT_NE(got, 5);
        if (got == 0x8000) ++uncorrectable;
      }
  EXPECT_GT(uncorrectable, 0);
}

TEST(Merc225Frames, RecordAndClockTexts) {
  EXPECT_EQ(Merc225Record(Merc225TestRecord(0x00, 12, 5)), "12.5 (01/12/2024 09:07 Ур=3)");
  // A fraction that cannot be corrected shows 0.
  std::vector<uint8_t> broken = Merc225TestRecord(0x0E, 300, 5);
  // Flips three bits of the fraction, 5 becoming 2, while its check byte still belongs to 5. The
  // whole part, 300 in two bytes, has no part in this and stays.
  broken[3] ^= 0x07;
  EXPECT_EQ(Merc225ValueText(std::span<const uint8_t, 11>(broken.data(), 11)), "300.0");
  // 0x012345 is 74565 and needs the third byte of the whole part, which types from 0x40 have.
  EXPECT_EQ(Merc225Record(Merc225TestRecord(0x41, 0x012345, 99)), "74565.99 (01/12/2024 09:07 Ур=3)");
  EXPECT_STREQ(electricity::Merc225RecordLabel(0x0E), "Tсрез=");
  EXPECT_EQ(electricity::Merc225RecordLabel(0x20), nullptr);
  // 0x1F and 0x0F differ only in bit 4.
  EXPECT_TRUE(electricity::Merc225ThreePhase(0x1F));
  EXPECT_FALSE(electricity::Merc225ThreePhase(0x0F));

  Merc225Frame clock{};
  // After the code come second, minute, hour, weekday counted from Monday 0, day - 1, month - 1
  // and year - 2000, so 6 is Sunday and 0, 11, 24 is 01/12/2024.
  const uint8_t data[] = {0x81, 5, 4, 3, 6, 0, 11, 24};
  electricity::Merc225BuildRequest(clock, 0x2001, data);
  EXPECT_EQ(Merc225TimeText(clock), "01/12/2024  03:04:05 (вск)");
  // Byte 12 is the weekday: 8 bytes before the data, then the code and three time bytes. A value
  // past 6 spoils only the weekday's text. The sum is not renewed after this edit, so the text
  // does not depend on it.
  clock.bytes[12] = 7;
  EXPECT_EQ(Merc225TimeText(clock), "01/12/2024  03:04:05 (?)");
  // Both clock codes, 0x81 of the read and 0x01 of the set, give a text; another code such as 0x80
  // gives a bare question mark.
  clock.bytes[8] = 0x01;
  EXPECT_NE(Merc225TimeText(clock), "?");
  clock.bytes[8] = 0x80;
  EXPECT_EQ(Merc225TimeText(clock), "?");
}

// The set-clock answer counts only when it carries the clock sent, run on
// by no more than the exchange took (and the second the time sent was cut
// to); another clock, a date that cannot be or a weekday not of its date is
// no answer to the request.
TEST(Merc225Frames, ClockAnswerMatchesTheClockSent) {
  // second, minute, hour, weekday (Monday 0), day - 1, month - 1, year - 2000
  using Clock = std::vector<uint8_t>;
  const struct {
    const char* name;
    Clock sent;
    Clock answered;
    // Seconds the exchange took. The answer may be ahead by one more than this: 5 to 8 is three
    // seconds, accepted with 2 and refused with 1. Being behind is refused whatever the time
    // taken.
    int64_t elapsed;
    bool matches;
  } cases[] = {
      {"the same clock", {5, 4, 3, 6, 0, 11, 24}, {5, 4, 3, 6, 0, 11, 24}, 0, true},
      {"one second on", {5, 4, 3, 6, 0, 11, 24}, {6, 4, 3, 6, 0, 11, 24}, 0, true},
      {"three seconds on in two", {5, 4, 3, 6, 0, 11, 24}, {8, 4, 3, 6, 0, 11, 24}, 2, true},
      {"three seconds on in one", {5, 4, 3, 6, 0, 11, 24}, {8, 4, 3, 6, 0, 11, 24}, 1, false},
      {"a second back", {5, 4, 3, 6, 0, 11, 24}, {4, 4, 3, 6, 0, 11, 24}, 5, false},
      {"an hour off", {5, 4, 3, 6, 0, 11, 24}, {5, 4, 4, 6, 0, 11, 24}, 5, false},
      {"the next day", {5, 4, 3, 6, 0, 11, 24}, {5, 4, 3, 0, 1, 11, 24}, 5, false},
      {"another year", {5, 4, 3, 6, 0, 11, 24}, {5, 4, 3, 0, 0, 11, 25}, 5, false},
      {"a weekday not of the date", {5, 4, 3, 6, 0, 11, 24}, {5, 4, 3, 5, 0, 11, 24}, 5, false},
      {"month 13", {5, 4, 3, 6, 0, 11, 24}, {5, 4, 3, 6, 0, 12, 24}, 5, false},
      {"second 60", {59, 4, 3, 6, 0, 11, 24}, {60, 4, 3, 6, 0, 11, 24}, 5, false},
      {"over midnight", {59, 59, 23, 6, 0, 11, 24}, {0, 0, 0, 0, 1, 11, 24}, 0, true},
      {"over the new year", {59, 59, 23, 1, 30, 11, 24}, {0, 0, 0, 2, 0, 0, 25}, 0, true},
      {"29 February of a leap year", {0, 0, 12, 3, 28, 1, 24}, {0, 0, 12, 3, 28, 1, 24}, 0, true},
      {"29 February of another year", {0, 0, 12, 2, 28, 1, 23}, {0, 0, 12, 2, 28, 1, 23}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides begin with the set code 0x01, so the cases differ only in the clock and the time
    // taken. With the seven clock bytes this makes the 8 that the span needs.
    std::vector<uint8_t> sent = {0x01};
    sent.insert(sent.end(), c.sent.begin(), c.sent.end());
    std::vector<uint8_t> answered = {0x01};
    answered.insert(answered.end(), c.answered.begin(), c.answered.end());
    Merc225Frame answer{};
    electricity::Merc225BuildRequest(answer, 0x2001, answered);
    EXPECT_EQ(Merc225ClockAnswerMatches(answer, std::span<const uint8_t, 8>(sent.data(), 8), c.elapsed), c.matches);
  }
  // The clock read's code is no answer to the set.
  const std::vector<uint8_t> sent = {0x01, 5, 4, 3, 6, 0, 11, 24};
  std::vector<uint8_t> read = sent;
  // The clock is the same and no time has passed, which leaves the code as the sole ground for
  // refusal.
  read[0] = 0x81;
  Merc225Frame answer{};
  electricity::Merc225BuildRequest(answer, 0x2001, read);
  EXPECT_FALSE(Merc225ClockAnswerMatches(answer, std::span<const uint8_t, 8>(sent.data(), 8), 0));
}

TEST(Merc225Frames, ConfigurationAndMeterTableTexts) {
  const auto rows = electricity::Merc225ConfigRows(0x25);
  // Stops the test here if rows are missing, since rows[4] is read below.
  ASSERT_EQ(rows.size(), 5u);
  const std::vector<std::string> values = {rows[0].second, rows[1].second, rows[2].second, rows[3].second,
                                           rows[4].second};
  EXPECT_EQ(values, (std::vector<std::string>{"ДА", "НЕТ", "Master (SR)", "НЕТ", "ДА"}));
  EXPECT_EQ(rows[4].first, "Запрет функционирования PLC-интерфейса");

  int three = 0;
  EXPECT_EQ(electricity::Merc225MeterText(Merc225TableAnswer({0x85}), &three), "");
  // Records begin after the code and two more bytes, and follow one another in steps of 11.
  std::vector<uint8_t> data = {0x85, 0, 0};
  for (const auto& r : {Merc225TestRecord(0x00, 12, 5), Merc225TestRecord(0x20, 1, 1), Merc225TestRecord(0x10, 7, 0)})
    data.insert(data.end(), r.begin(), r.end());
  // Type 0x20 has no label, so its number is shown in place of a value and the reading goes on to
  // the next record.
  EXPECT_EQ(electricity::Merc225MeterText(Merc225TableAnswer(data), &three),
            "  T1=12.5 (01/12/2024 09:07 Ур=3)  0x20  xT1=7.0 (01/12/2024 09:07 Ур=3)");
  // Of the three records, only the one of type 0x10 counts as three-phase.
  EXPECT_EQ(three, 1);
  // N = 13: the one record reaches into the data sum.
  std::vector<uint8_t> into_sum = {0x85, 0, 0};
  const auto t = Merc225TestRecord(0x01, 3, 1);
  // Leaves out the record's last byte, the year: 3 + 10 = 13 data bytes. The record starts at
  // frame offset 11 and its eleventh byte falls on the data sum at offset 21.
  into_sum.insert(into_sum.end(), t.begin(), t.end() - 1);
  const std::vector<uint8_t> answer = Merc225TableAnswer(into_sum);
  ASSERT_EQ(answer.size(), 22u);
  // Compared only up to the bracket, because the year in the date is now taken from the sum. The
  // null pointer shows that the three-phase count may be left out.
  EXPECT_NE(electricity::Merc225MeterText(answer, nullptr).find("  T2=3.1 ("), std::string::npos);
  EXPECT_NE(electricity::Merc225MeterText(answer, nullptr).find(" !!!Len=0"), std::string::npos);
  // Cut short: nothing read past the bytes given.
  EXPECT_EQ(electricity::Merc225MeterText(std::span<const uint8_t>(answer).first(15), nullptr), "");
}

// An address text is read whole: two bytes and nothing else, never the
// first two bytes of a longer text.
TEST(Merc225Frames, AddressTexts) {
  const struct {
    const char* text;
    // Empty where the text must be refused. A separator may stand between the two bytes, and then
    // a single digit is enough for each, so "2,1" is 0x0201, while "20" is one byte too few.
    std::optional<uint16_t> address;
  } cases[] = {
      {"2001", 0x2001},      {"2f,fe", 0x2FFE},     {" 2FFF ", 0x2FFF},    {"20 01", 0x2001},
      {"2,1", 0x0201},       {"20", std::nullopt},  {"", std::nullopt},    {"20011", std::nullopt},
      {"200100", std::nullopt}, {"2001 2", std::nullopt}, {"2001h", std::nullopt}, {"20-01", std::nullopt},
      {"x2001", std::nullopt},  {"2001\xd0\xb0", std::nullopt},
  };
  for (const auto& c : cases) {
    // A start value that no case uses, so that a refused text can be seen to leave the caller's
    // address untouched.
    uint16_t address = 0x1234;
    EXPECT_EQ(electricity::Merc225AddressFromText(c.text, &address), c.address.has_value()) << c.text;
    EXPECT_EQ(address, c.address.value_or(0x1234)) << c.text;
  }
  EXPECT_EQ(electricity::Merc225AddressText(0x2ffe), "2FFE");
}

}  // namespace
