// The panel's frames in both exchange variants, the answer checks, the
// message form, the journal texts, and the dialog values (pickets,
// messages, orientation presets, sort keys and the sorting of a block).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "panels/uvl_dialog_values.h"
#include "panels/uvl_exchange.h"
#include "platform/codepage.h"
#include "site/panel_tables.h"

namespace {

using panels::UvlPage;
using panels::UvlVariant;
using Bytes = std::vector<uint8_t>;

// Byte layouts and texts are pinned here with literal values, and no test needs a device or leaves
// state for the next. ReadFrame and WriteFrame turn a variant, page and row into a UvlFrame: the
// request bytes, the answer length to expect and where the data starts in it. The check functions
// then hold an answer against its request and return an empty string or the text of the first
// mismatch. Rows of bytes go on to the decoders, the record encoders and SortRows, which works in
// place on a flat store of 7-byte records.
TEST(UvlExchange, ReadFramesOfBothVariants) {
  struct Case {
    UvlVariant variant;
    UvlPage page;
    int row;
    Bytes request;
    // A framed answer opens with three bytes that stand for the request, so its data starts at 3.
    // For a guard row that gives 3 + 7 record bytes + 1 sum = 11, and for a message 3 + 32 + 1 =
    // 36.
    int answer, offset;
  } cases[] = {
      {UvlVariant::kDirect, UvlPage::kFire, 5, {0x81, 5, 0}, 9, 0},
      {UvlVariant::kDirect, UvlPage::kGuard, 5, {0x81, 5, 1}, 9, 0},
      {UvlVariant::kFramed, UvlPage::kGuard, 5, {0x82, 5, 1}, 11, 3},
      {UvlVariant::kDirect, UvlPage::kMessages, 40, {0x83, 40}, 33, 0},
      {UvlVariant::kDirect, UvlPage::kMessages, 300, {0x86, 0x01, 0x2C}, 33, 0},
      {UvlVariant::kFramed, UvlPage::kMessages, 300, {0x84, 0x01, 0x2C}, 36, 3},
      {UvlVariant::kDirect, UvlPage::kJournal, 7, {0x84, 0x00, 7}, 9, 0},
      {UvlVariant::kFramed, UvlPage::kJournal, 7, {0x85, 0x00, 7}, 12, 3},
  };
  // A direct message read changes its command with the row number: row 40 fits one byte after
  // 0x83, while row 300 goes as 0x86 with the high byte first, 300 = 1 * 256 + 44, so 0x01, 0x2C.
  for (const Case& c : cases) {
    const panels::UvlFrame f = panels::ReadFrame(c.variant, c.page, c.row);
    EXPECT_EQ(f.request, c.request) << c.row;
    EXPECT_EQ(f.answer_length, c.answer);
    EXPECT_EQ(f.data_offset, c.offset);
  }
  EXPECT_EQ(panels::VariantOfConnectionType(7), UvlVariant::kFramed);
  EXPECT_EQ(panels::VariantOfConnectionType(1), UvlVariant::kDirect);
}

TEST(UvlExchange, WriteFramesCloseWithTheirSums) {
  const uint8_t record[7] = {0x01, 12, 0, 0x05, 0x10, 0x02, 0x7C};
  panels::UvlFrame f;
  ASSERT_TRUE(panels::WriteFrame(UvlVariant::kDirect, UvlPage::kFire, 0, record, &f));
  ASSERT_EQ(f.request.size(), 12u);
  EXPECT_EQ(f.request[0], 0x80);
  // For fire row 0 the subtraction wraps round to 0xFF, while the same row on the guard page
  // closes with 0x00, so this last byte depends on the page as well as the row.
  EXPECT_EQ(f.request.back(), 0xFF);  // L = row - 1
  uint8_t sum = 0;
  // The sum is kept modulo 256 and leaves out the command byte at 0 and the closing byte at 11;
  // bytes 1 to 10 together must come to 0xFF.
  for (size_t i = 1; i <= 10; ++i) sum = static_cast<uint8_t>(sum + f.request[i]);
  EXPECT_EQ(sum, 0xFF);
  ASSERT_TRUE(panels::WriteFrame(UvlVariant::kDirect, UvlPage::kGuard, 0, record, &f));
  EXPECT_EQ(f.request.back(), 0x00);
  EXPECT_EQ(f.answer_length, 1);
  ASSERT_TRUE(panels::WriteFrame(UvlVariant::kFramed, UvlPage::kFire, 3, record, &f));
  EXPECT_EQ(f.request.size(), 11u);
  EXPECT_EQ(f.request[0], 0x81);
  EXPECT_EQ(f.answer_length, 11);

  uint8_t message[32] = {};
  ASSERT_TRUE(panels::WriteFrame(UvlVariant::kDirect, UvlPage::kMessages, 10, message, &f));
  EXPECT_EQ(f.request.size(), 35u);
  EXPECT_EQ(f.request[0], 0x82);
  // Row 300 needs a second byte for its number, hence 36 bytes against 35 for row 10, and a
  // command of its own.
  ASSERT_TRUE(panels::WriteFrame(UvlVariant::kDirect, UvlPage::kMessages, 300, message, &f));
  EXPECT_EQ(f.request.size(), 36u);
  EXPECT_EQ(f.request[0], 0x87);
  ASSERT_TRUE(panels::WriteFrame(UvlVariant::kFramed, UvlPage::kMessages, 300, message, &f));
  EXPECT_EQ(f.request[0], 0x83);
  EXPECT_EQ(f.answer_length, 36);
  // The journal has no write frame, and the refusal comes as false even though the buffer holds 32
  // bytes.
  EXPECT_FALSE(panels::WriteFrame(UvlVariant::kDirect, UvlPage::kJournal, 0, message, &f));
}

TEST(UvlExchange, AnswerChecksGiveTheirTexts) {
  const Bytes request{0x82, 5, 0};
  // The command comes back unchanged and the other request bytes inverted: 5 as 0xFA, 0 as 0xFF.
  // The last byte is the sum of the data alone, 1 + 2 + ... + 7 = 28, without the three leading
  // bytes.
  Bytes good{0x82, 0xFA, 0xFF, 1, 2, 3, 4, 5, 6, 7, 28};
  EXPECT_EQ(panels::CheckReadAnswer(UvlVariant::kFramed, UvlPage::kFire, request, good), "");
  Bytes bad = good;
  bad[0] = 0x81;
  EXPECT_EQ(panels::CheckReadAnswer(UvlVariant::kFramed, UvlPage::kFire, request, bad),
            "неправильно передан код команды");
  bad = good;
  // Byte 2 answers the page byte of the request, not the row, yet a mismatch there gives the
  // sensor number text too.
  bad[2] = 0;
  EXPECT_EQ(panels::CheckReadAnswer(UvlVariant::kFramed, UvlPage::kFire, request, bad),
            "неправильно передан номер датчика");
  bad = good;
  bad[10] = 0;
  EXPECT_EQ(panels::CheckReadAnswer(UvlVariant::kFramed, UvlPage::kFire, request, bad),
            "неверная контрольная сумма");
  // A direct answer has no leading echo, so the sum covers all eight bytes before it: 1 + 2 + ...
  // + 8 = 36.
  Bytes direct{1, 2, 3, 4, 5, 6, 7, 8, 36};
  EXPECT_EQ(panels::CheckReadAnswer(UvlVariant::kDirect, UvlPage::kGuard, {0x81, 5, 1}, direct), "");
  direct[8] = 35;
  EXPECT_EQ(panels::CheckReadAnswer(UvlVariant::kDirect, UvlPage::kGuard, {0x81, 5, 1}, direct),
            "неверная контрольная сумма");
  // The direct variant does not check messages.
  EXPECT_EQ(panels::CheckReadAnswer(UvlVariant::kDirect, UvlPage::kMessages, {0x83, 5}, Bytes(33, 9)), "");
  // Row 7 is sent as 0, 7 and must return as 0xFF, 0xF8; the plain 7 put in below is therefore a
  // mismatch.
  Bytes journal{0x85, 0xFF, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(panels::CheckReadAnswer(UvlVariant::kFramed, UvlPage::kJournal, {0x85, 0, 7}, journal), "");
  journal[2] = 7;
  EXPECT_EQ(panels::CheckReadAnswer(UvlVariant::kFramed, UvlPage::kJournal, {0x85, 0, 7}, journal),
            "неправильно передан номер записи журнала");
  const Bytes write{0x81, 1, 2};
  EXPECT_EQ(panels::CheckWriteAnswer(UvlVariant::kFramed, write, Bytes{0x81, 0xFE, 0xFD}), "");
  // 0x02 repeats the sent byte as it was, where its inverse 0xFD is required.
  EXPECT_EQ(panels::CheckWriteAnswer(UvlVariant::kFramed, write, Bytes{0x81, 0xFE, 0x02}),
            "неправильно переданы данные");
  // A direct write is answered by one byte, so there is no echo to compare and a single 0 is
  // accepted.
  EXPECT_EQ(panels::CheckWriteAnswer(UvlVariant::kDirect, write, Bytes{0}), "");
}

// Every answer cut short of its frame is refused by its check with the
// usual text, read only as far as it goes; a row shorter than a record
// makes no write frame.
TEST(UvlExchange, ShortAnswersAreRefusedNeverReadPast) {
  const Bytes fire_framed{0x82, 0xFA, 0xFF, 1, 2, 3, 4, 5, 6, 7, 28};
  // These zeros pass although they do not repeat 0x84 or the inverted row bytes, so for framed
  // messages the leading bytes are not compared.
  Bytes messages_framed(36, 0);
  const Bytes journal_framed{0x85, 0xFF, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    const char* what;
    UvlVariant variant;
    UvlPage page;
    Bytes request;
    Bytes answer;  // a good answer; every shorter part of it is refused
  } reads[] = {
      {"direct fire", UvlVariant::kDirect, UvlPage::kFire, {0x81, 5, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 36}},
      {"direct guard", UvlVariant::kDirect, UvlPage::kGuard, {0x81, 5, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 36}},
      {"framed fire", UvlVariant::kFramed, UvlPage::kFire, {0x82, 5, 0}, fire_framed},
      {"framed messages", UvlVariant::kFramed, UvlPage::kMessages, {0x84, 0x01, 0x2C}, messages_framed},
      {"framed journal", UvlVariant::kFramed, UvlPage::kJournal, {0x85, 0, 7}, journal_framed},
  };
  for (const auto& c : reads) {
    // The whole answer has to pass first; otherwise the refusals below could come from bad
    // contents and not from the missing bytes.
    ASSERT_EQ(panels::CheckReadAnswer(c.variant, c.page, c.request, c.answer), "") << c.what;
    for (size_t n = 0; n < c.answer.size(); ++n) {
      // A copy of exactly n bytes, so that a read past them is a fault the
      // sanitizers see.
      const Bytes cut(c.answer.begin(), c.answer.begin() + static_cast<std::ptrdiff_t>(n));
      // Only a non-empty text is required, because the text may depend on where the cut falls. The
      // loop starts at 0, so an empty answer is covered as well.
      EXPECT_NE(panels::CheckReadAnswer(c.variant, c.page, c.request, cut), "") << c.what << ", " << n << " bytes";
    }
  }
  const Bytes write{0x81, 1, 2};
  const Bytes echo{0x81, 0xFE, 0xFD};
  for (size_t n = 0; n < echo.size(); ++n) {
    const Bytes cut(echo.begin(), echo.begin() + static_cast<std::ptrdiff_t>(n));
    // Each cut agrees with the echo as far as it goes, so comparing only the bytes received would
    // wrongly accept it; the length must count too.
    EXPECT_EQ(panels::CheckWriteAnswer(UvlVariant::kFramed, write, cut), "неправильно переданы данные") << n;
  }
  const Bytes short_record(6, 1);
  panels::UvlFrame f;
  // The record is 6 bytes where a fire row takes 7; the next call is one byte short of a 32-byte
  // message.
  EXPECT_FALSE(panels::WriteFrame(UvlVariant::kFramed, UvlPage::kFire, 0, short_record, &f));
  EXPECT_FALSE(panels::WriteFrame(UvlVariant::kDirect, UvlPage::kMessages, 0, Bytes(31, 'a'), &f));
  // A store too short for the rows to sort is left alone.
  Bytes store(7 * 5, 0);
  // 35 bytes hold rows 0 to 4, so row 5 is not there to be sorted.
  EXPECT_FALSE(panels::SortRows(UvlPage::kFire, store, 3, 5, "+d"));
}

TEST(UvlExchange, MessageRowsKeepTheirLinesIn32Bytes) {
  uint8_t row[32];
  const std::string a = cp::Utf8ToCp1251("ПОЖАР ЭТАЖ 1 АБВ");  // 16 characters
  const std::string b = cp::Utf8ToCp1251("КОРИДОР СЕВЕРНЫЙ");
  panels::EncodeMessageRow(a, b, row);
  // The first line fills bytes 0 to 15 and the separator takes 16, which leaves 15 bytes for the
  // second line. Its 16th character is dropped, and the full row has no closing zero, so decoding
  // must stop at byte 32.
  EXPECT_EQ(row[16], '|');
  std::string l1, l2;
  panels::DecodeMessageRow(row, &l1, &l2);
  EXPECT_EQ(l1, a);
  EXPECT_EQ(l2, b.substr(0, 15));
  EXPECT_EQ(row[0], 0x8F);  // "П" in the panel's code page
  // "я" is 0xFF in code page 1251 and 0xEF in the panel's. The buffer still holds the earlier
  // text, so the zero at byte 1 shows that encoding ends the new text, with no separator when the
  // second line is empty.
  panels::EncodeMessageRow(cp::Utf8ToCp1251("я"), "", row);
  EXPECT_EQ(row[0], 0xEF);
  EXPECT_EQ(row[1], 0);
}

TEST(UvlExchange, JournalTexts) {
  struct Case {
    uint8_t event, param;
    const char* text;
    const char* params;
  } cases[] = {
      {0x0D, 0x05, "Охранная сработка, контактный", "Маска 00000101"},
      {0x04, 57, "Пожарная сработка, температурный", "T=57"},
      {0x05, 0x53, "Охранная сработка, микроволновый", "Направление: >, A=1, S=5"},
      {0x00, 0, "Включение питания", ""},
      {0x2C, 0, "Пожарная сработка, (??" "?) четвертый байт - 44", ""},
      {0x06, 0, "(??" "?) четвертый байт - 6", ""},
  };
  // Time is packed in two bytes, low byte first: 56 s is stored halved as 28, and minute 34 is
  // split into its low three bits (2, at bit 5) and the rest (4). That gives 0x5C and 0x64.
  // Halving means that odd seconds cannot be stored.
  for (const Case& c : cases) {
    // 12:34:56, 7 March.
    const uint8_t row[9] = {static_cast<uint8_t>((56 / 2) | (34 << 5)), static_cast<uint8_t>((34 >> 3) | (12 << 3)),
                            static_cast<uint8_t>(7 | (3 << 5)), 0, c.event, 9, 0, c.param, 0};
    const panels::UvlJournalEntry e = panels::DecodeJournalRow(row);
    EXPECT_EQ(e.event, c.text);
    EXPECT_EQ(e.params, c.params);
    EXPECT_EQ(e.hours, 12);
    EXPECT_EQ(e.minutes, 34);
    EXPECT_EQ(e.seconds, 56);
    EXPECT_EQ(e.day, 7);
    EXPECT_EQ(e.month, 3);
  }
  panels::UvlJournalEntry e;
  e.day = 7, e.month = 3, e.hours = 1, e.minutes = 2, e.seconds = 4, e.address = 9;
  e.event = "Снятие с охраны";
  // The line puts the day before the month and pads both to two digits; 20 spaces follow the
  // 15-character text before the address.
  EXPECT_EQ(panels::FormatJournalLine(e), "07:03 01:02:04  Снятие с охраны" + std::string(20, ' ') + " 9      ");
}

TEST(UvlDialogValues, EncodingsOfPicketsMessagesOrientationAndSortKeys) {
  // Pickets and messages in a fire and a guard row.
  struct RecordCase {
    bool fire;
    int picket, message;
    int byte_low_picket, byte_packed, mask_packed, byte_message, message_bit;
  } records[] = {
      {true, 999, 300, 4, 3, 0x60, 5, 0x80},
      {true, 272, 2, 4, 3, 0x20, 5, 0x00},
      {false, 999, 300, 5, 4, 0x60, 6, 0x80},
      {false, 0, 255, 5, 4, 0x00, 6, 0x00},
  };
  // Picket 999 is 0x3E7: 0xE7 has a byte of its own and the upper 3 goes to bits 5 and 6 of the
  // packed byte, 3 << 5 = 0x60. Message 300 is 0x12C: 0x2C is stored and its ninth bit becomes bit
  // 7 of byte 0. The masks are needed because both bytes carry other fields too. Guard rows hold
  // the same parts one byte later, except for byte 0.
  for (const RecordCase& c : records) {
    uint8_t bytes[8];
    if (c.fire) {
      SUvlFireValues v;
      v.type = 1, v.fragment = 1, v.picket = c.picket, v.message = c.message;
      std::memcpy(bytes, site::EncodeUvlFire(v).bytes, 8);
    } else {
      SUvlGuardValues v;
      v.type = 1, v.fragment = 1, v.picket = c.picket, v.message = c.message;
      std::memcpy(bytes, site::EncodeUvlGuard(v).bytes, 8);
    }
    EXPECT_EQ(bytes[c.byte_low_picket], c.picket & 0xFF);
    EXPECT_EQ(bytes[c.byte_packed] & 0x60, c.mask_packed);
    EXPECT_EQ(bytes[c.byte_message], c.message & 0xFF);
    EXPECT_EQ(bytes[0] & 0x80, c.message_bit);
  }
  // Orientation presets.
  struct Preset {
    panels::UvlOrientation button;
    uint8_t bits;
  } presets[] = {{panels::UvlOrientation::kUp, 0x28},
                 {panels::UvlOrientation::kRight, 0x14},
                 {panels::UvlOrientation::kDown, 0x82},
                 {panels::UvlOrientation::kLeft, 0x41},
                 {panels::UvlOrientation::kCentre, 0x00}};
  // Each direction sets two bits, such as 5 and 3 for 0x28. The four pairs do not overlap and
  // together fill the byte; the centre clears it.
  for (const Preset& p : presets) EXPECT_EQ(panels::OrientationPreset(p.button), p.bits);
  // Sort keys: an empty choice ends the key.
  EXPECT_EQ(panels::SortKey(false, 2, 0, 3), "+p");
  // Choices 1, 2 and 3 stand for f, p and d, and the flag picks "-" for descending. In the first
  // case above, the 3 after the empty choice is ignored.
  EXPECT_EQ(panels::SortKey(true, 3, 1, 2), "-dfp");
  EXPECT_EQ(panels::SortKey(false, 1, 2, 0), "+fp");
  EXPECT_EQ(panels::SortKey(false, 0, 2, 3), "+");
}

TEST(UvlDialogValues, SortingABlockLeavesTheOtherRowsInPlace) {
  std::vector<uint8_t> store(256 * 7, 0);
  // Byte 1 of a record is the address, which the key letter d sorts by.
  auto set = [&store](int row, uint8_t address) {
    store[static_cast<size_t>(row) * 7] = 1;
    store[static_cast<size_t>(row) * 7 + 1] = address;
  };
  set(2, 50);
  set(3, 10);
  set(4, 30);
  set(5, 20);
  set(6, 5);
  // The key is "-d", so addresses 10, 30, 20 in rows 3 to 5 become 30, 20, 10.
  ASSERT_TRUE(panels::SortRows(UvlPage::kFire, store, 3, 5, panels::SortKey(true, 3, 0, 0)));
  EXPECT_EQ(store[2 * 7 + 1], 50);
  EXPECT_EQ(store[3 * 7 + 1], 30);
  EXPECT_EQ(store[4 * 7 + 1], 20);
  EXPECT_EQ(store[5 * 7 + 1], 10);
  EXPECT_EQ(store[6 * 7 + 1], 5);
  EXPECT_FALSE(panels::SortRows(UvlPage::kMessages, store, 3, 5, "+d"));
  // A key with only its sign names nothing to sort by and is refused, as is the messages page.
  EXPECT_FALSE(panels::SortRows(UvlPage::kFire, store, 3, 5, "+"));
}

}  // namespace

// The decoders must take the row's length from the caller: both rows here are three bytes long,
// against the 32 and 9 used above.
TEST(UvlRows, AShortRowIsReadOnlyAsFarAsItGoes) {
  // A message row cut before its zero byte ends there.
  const uint8_t message[3] = {'A', '|', 'B'};
  std::string l1, l2;
  panels::DecodeMessageRow(message, &l1, &l2);
  EXPECT_EQ(l1, "A");
  EXPECT_EQ(l2, "B");
  // A journal row of three bytes: the date and time it holds, the missing
  // bytes as 0 (event class 0, address 0).
  const uint8_t journal[3] = {static_cast<uint8_t>((56 / 2) | (34 << 5)), static_cast<uint8_t>((34 >> 3) | (12 << 3)),
                              static_cast<uint8_t>(7 | (3 << 5))};
  const panels::UvlJournalEntry e = panels::DecodeJournalRow(journal);
  EXPECT_EQ(e.hours, 12);
  EXPECT_EQ(e.minutes, 34);
  EXPECT_EQ(e.seconds, 56);
  EXPECT_EQ(e.day, 7);
  EXPECT_EQ(e.month, 3);
  EXPECT_EQ(e.address, 0);
  // The event byte would be at index 4, past the end, so it reads as 0 and gives the text of event
  // 0.
  EXPECT_EQ(e.event, "Включение питания");
}
