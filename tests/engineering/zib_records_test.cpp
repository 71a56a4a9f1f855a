// The ZIB-5XX texts and values on fixed bytes: the layout of descriptions,
// run times, date-time rows, the channel record's fields and type texts,
// and the check and coding of typed values for each data type.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engineering/zib_records.h"
#include "engineering/zib_test_records.h"

namespace {

using engineering::ZIB_GK_Record;
using engineering::ZibWriteCheck;
using engineering::ZibWritePlan;

// The part between the first and second semicolon goes into brackets after a comma. When that part
// is empty no brackets appear: "A;;B" becomes "A ;B", and "A;" stays as it is.
TEST(ZibRecords, DescriptionsAreLaidOut) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"A;B;C", "A, [B];C"}, {"A;B", "A, [B]"}, {"A;;B", "A ;B"}, {"A;", "A;"}, {"", ""}, {"plain", "plain"},
      {"Насос;ГВС;1", "Насос, [ГВС];1"},
  };
  for (const auto& c : cases) EXPECT_EQ(engineering::FormatDescription(c.text), c.shown) << c.text;
}

TEST(ZibRecords, RunTimesCountMonthsOfThirtyDays) {
  // The expected texts are recomputed here from the seconds.
  for (uint32_t s : {90061u, 59u, 61u, 3725u, 2592000u, 2592000u + 86400u * 3 + 7200u}) {
    // A month is 2592000 s, which is 30 days of 86400 s, so the days left over run from 0 to 29.
    // 90061 s splits into 1 day, 1 hour, 1 minute and 1 second.
    const uint32_t m = s / 2592000, d = s / 86400 % 30, h = s / 3600 % 24, i = s / 60 % 60, c = s % 60;
    std::string expected;
    // The largest unit that is not zero picks the form, and the smaller units in that form are
    // printed even when zero. From a month on, minutes and seconds are dropped: 2592000 s reads as
    // 1 month, 0 days, 0 hours.
    if (m) expected = std::to_string(m) + " мес. " + std::to_string(d) + " дн. " + std::to_string(h) + " ч";
    else if (d) expected = std::to_string(d) + " дн. " + std::to_string(h) + " ч " + std::to_string(i) + " м " + std::to_string(c) + " c";
    else if (h) expected = std::to_string(h) + " ч " + std::to_string(i) + " м " + std::to_string(c) + " c";
    else if (i) expected = std::to_string(i) + " м " + std::to_string(c) + " c";
    else expected = std::to_string(c) + " c";
    EXPECT_EQ(engineering::RunTimeText(s), expected) << s;
  }
  // A literal text is checked as well, because the loop's expectation uses its own copy of the
  // arithmetic.
  const std::string text = engineering::RunTimeText(90061);
  EXPECT_EQ(text, "1 дн. 1 ч 1 м 1 c");
  // The Cyrillic letter looks the same but takes two bytes in UTF-8, so comparing the last byte
  // tells them apart.
  EXPECT_EQ(text.back(), 'c');  // the Latin letter
}

TEST(ZibRecords, DateTimeRowsCheckTheirRange) {
  // The bytes are day, month, year with its low byte first (0x07EA = 2026), then seconds, minutes
  // and hours, so 10, 20, 12 reads as 12:20:10.
  const std::vector<uint8_t> good = {13, 6, 0xEA, 0x07, 10, 20, 12, 0};
  const int64_t controller = 1781353210;  // 13.06.2026 12:20:10 as UTC-like local seconds
  // The second argument is the time to compare with. It lies 25 s behind the controller's, which
  // gives the 25 s in the text.
  engineering::ZibDateTime dt = engineering::DecodeDateTime(good, controller - 25);
  EXPECT_EQ(dt.value, "13/06/2026  12:20:10");
  EXPECT_EQ(dt.discrepancy, "Расхождение: 25 сек");
  // One row has month 13, one has the year 0x07CF = 1999, and one stops after three bytes. A short
  // answer is thus reported like a wrong date.
  for (const auto& bad : {std::vector<uint8_t>{13, 13, 0xEA, 0x07, 0, 0, 0, 0}, std::vector<uint8_t>{1, 1, 0xCF, 0x07, 0, 0, 0, 0},
                          std::vector<uint8_t>{1, 1, 0xEA}}) {
    dt = engineering::DecodeDateTime(bad, controller);
    EXPECT_EQ(dt.discrepancy, "Ошибка в данных !!!");
    EXPECT_FALSE(dt.valid);
  }
}

TEST(ZibRecords, RecordFieldsAndTypeTexts) {
  // The arguments after the name are function 5, data type 4, mask 0 and access 3. Access is a
  // pair of bits, 1 for reading and 2 for writing, so 3 shows as "RW".
  ZIB_GK_Record r(testsupport::ZibRecordBytes(300, 301, "Температура", 5, 4, 0, 3));
  EXPECT_EQ(r.addressRead(), 300);
  EXPECT_EQ(r.addressWrite(), 301);
  EXPECT_EQ(r.name(), "Температура");  // ASCII and 1251 alike read back
  EXPECT_EQ(engineering::ZIB_GK_Record_TypeText(r), "RW  Переменная, Слово");
  // The text keeps its width of three characters whichever bits are set, so what follows it stays
  // aligned.
  EXPECT_EQ(engineering::ZIB_GK_Record_AccessText(1), "R  ");
  EXPECT_EQ(engineering::ZIB_GK_Record_AccessText(2), " W ");
  EXPECT_EQ(engineering::ZIB_GK_Record_AccessText(0), "   ");
  // A type code without a name gives a question mark.
  EXPECT_EQ(engineering::ZIB_GK_Record_DataTypeName(99), "?");
  // For type 9, a string, the register count comes from the mask field, here 17. Type 13 below
  // takes four registers with a mask of 0.
  EXPECT_EQ(engineering::ZIB_GK_Record_RegisterCount(ZIB_GK_Record(testsupport::ZibRecordBytes(0, 0, "s", 5, 9, 17, 1))), 17);
  EXPECT_EQ(engineering::ZIB_GK_Record_RegisterCount(ZIB_GK_Record(testsupport::ZibRecordBytes(0, 0, "d", 5, 13, 0, 1))), 4);
  // A name of 23 letters stops at 22.
  EXPECT_EQ(ZIB_GK_Record(testsupport::ZibRecordBytes(0, 0, std::string(23, 'x'), 5, 4, 0, 1)).name().size(), 22u);
  engineering::ZIB_GK_Record_LIST list;
  list.Add(r);
  // Indexes past the end are harmless here: Get gives null and Delete leaves the one record in
  // place.
  EXPECT_EQ(list.Get(1), nullptr);
  list.Delete(5);
  EXPECT_EQ(list.Count(), 1);
}

TEST(ZibRecords, TypedValuesAreCheckedAndCoded) {
  const struct {
    const char* typed;
    uint8_t data_type;
    uint16_t mask;
    ZibWriteCheck check;
    // The low byte and the low register come first: 305419896 is 0x12345678 and travels as 78 56
    // 34 12, and 1.5, the float 0x3FC00000, as 00 00 C0 3F.
    std::vector<uint8_t> bytes;  // the registers' bytes in travel order
    const char* text;            // the question, or the refusal
  } cases[] = {
      {"70000", 4, 0, ZibWriteCheck::kBadValue, {}, "Введено недопустимое значение..."},
      {"65535", 4, 0, ZibWriteCheck::kOk, {0xFF, 0xFF}, "Записать значение 65535 ?"},
      {"-1", 5, 0, ZibWriteCheck::kOk, {0xFF, 0xFF}, "Записать значение -1 ?"},
      {"-32769", 5, 0, ZibWriteCheck::kBadValue, {}, "Введено недопустимое значение..."},
      {"1,5", 8, 0, ZibWriteCheck::kOk, {0x00, 0x00, 0xC0, 0x3F}, "Записать значение 1.5 ?"},
      {"2", 1, 0, ZibWriteCheck::kBadValue, {}, "Введено недопустимое значение..."},
      {"-5", 6, 0, ZibWriteCheck::kBadValue, {}, "Введено недопустимое значение..."},
      {"305419896", 6, 0, ZibWriteCheck::kOk, {0x78, 0x56, 0x34, 0x12}, "Записать значение 305419896 ?"},
      // A slip is refused rather than written as the number in front of it.
      {"12abc", 4, 0, ZibWriteCheck::kBadValue, {}, "Введено недопустимое значение..."},
      {"1,5x", 8, 0, ZibWriteCheck::kBadValue, {}, "Введено недопустимое значение..."},
      {" 12 ", 4, 0, ZibWriteCheck::kOk, {12, 0}, "Записать значение 12 ?"},
      {"abc", 4, 0, ZibWriteCheck::kBadValue, {}, "Введено недопустимое значение..."},
      {"abc", 9, 10, ZibWriteCheck::kOk, {'a', 'b', 'c', 0}, ""},
      {"abcd", 9, 10, ZibWriteCheck::kOk, {'a', 'b', 'c', 'd'}, ""},
      {"abcdefghij", 9, 10, ZibWriteCheck::kTooLong, {}, "Слишком длинная строка...\nДлина не более 9..."},
      {"1", 2, 0, ZibWriteCheck::kUnsupported, {}, "Тип данных не поддерживается..."},
      {"1", 3, 0, ZibWriteCheck::kUnsupported, {}, "Тип данных не поддерживается..."},
      {"1", 10, 0, ZibWriteCheck::kUnsupported, {}, "Тип данных не поддерживается..."},
      {"1", 11, 0, ZibWriteCheck::kUnsupported, {}, "Тип данных не поддерживается..."},
  };
  for (const auto& c : cases) {
    // A new plan for each row keeps texts and bytes of the row before from passing for this one's.
    ZibWritePlan plan;
    const ZIB_GK_Record record(testsupport::ZibRecordBytes(0, 40, "x", 5, c.data_type, c.mask, 3));
    EXPECT_EQ(engineering::PlanZibWrite(record, c.typed, &plan), c.check) << c.typed;
    if (c.check == ZibWriteCheck::kOk) {
      // A register is two bytes. The comparison below takes just the front of the plan's buffer,
      // as long as the expected bytes.
      EXPECT_EQ(plan.registers * 2u, c.bytes.size()) << c.typed;
      EXPECT_EQ(std::vector<uint8_t>(plan.bytes.begin(), plan.bytes.begin() + static_cast<long>(c.bytes.size())), c.bytes)
          << c.typed;
      // An accepted value leaves its question in confirm, empty for strings, and a refused one its
      // reason in message.
      EXPECT_EQ(plan.confirm, c.text) << c.typed;
    } else {
      EXPECT_EQ(plan.message, c.text) << c.typed;
    }
  }
  ZibWritePlan plan;
  // Function 8 with data type 1 is a coil, so the plan carries an on/off state for the caller to
  // send with WriteCoil instead of WriteRegisters.
  const ZIB_GK_Record bit(testsupport::ZibRecordBytes(0, 40, "x", 8, 1, 0, 3));
  ASSERT_EQ(engineering::PlanZibWrite(bit, "1", &plan), ZibWriteCheck::kOk);
  EXPECT_TRUE(plan.coil);
  EXPECT_TRUE(plan.on);
  EXPECT_EQ(plan.confirm, "Записать значение 1 ?");
  // The mask of 200 would allow 199 characters, but the length is also capped at 79, so 80 are
  // refused.
  const ZIB_GK_Record long_text(testsupport::ZibRecordBytes(0, 40, "x", 5, 9, 200, 3));
  EXPECT_EQ(engineering::PlanZibWrite(long_text, std::string(80, 'q'), &plan), ZibWriteCheck::kTooLong);
  EXPECT_EQ(plan.message, "Слишком длинная строка...\nДлина не более 79...");
}

}  // namespace
