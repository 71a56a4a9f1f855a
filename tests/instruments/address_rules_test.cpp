// Address rules per instrument type: accepted and refused texts with their
// messages, the parsed numbers, the search range and the stepping.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "instruments/device_factory.h"
#include "instruments/meter_devices.h"
#include "support/scoped_locale.h"

namespace {

// Checks how instrument types read, refuse and step the text of their address. An instrument is
// built from its numeric type, given a text through set_addr, then asked for the kept text,
// validity and error through get_addr and for the numbers parsed from it. Tables drive the broad
// checks, and casts to the concrete classes reach the passwords. Where a refusal must not disturb
// earlier numbers, a good address is set first.
std::unique_ptr<rs_device> Make(uint32_t type) { return std::unique_ptr<rs_device>(CreateDevice(type)); }

// The number of a refused row is not compared, so its value says nothing about the parser. The
// field has 64 bits so that FFFFFFFF (4294967295) stays apart from the -1 expected in rows such as
// 1:2.
struct AddrCase {
  uint32_t type;
  const char* text;
  const char* error;  // "" when accepted
  int64_t number;     // addr_number after an accepted text
};

// Messages are compared whole, so the spelling and the closing line break must match the
// instrument's text exactly; rewording one side alone fails the test.
const char* const kTem = "Адрес должен быть десятичным числом от 0 до 99\r\n";
const char* const kKm5 = "Cерийный номер прибора должен состоять из 1-8 шестнадцатеричных цифр\r\n";
const char* const kMerc200 = "Серийный номер должен быть числом от 0 до 99999999\r\n";
const char* const kSku = "Серийный номер должен быть десятичным числом\r\n";
const char* const kSa = "Номер должен быть десятичным числом от 0 до 999999\r\n";
const char* const kSpt = "Адрес должен быть числом от 0 до 255\r\n";
const char* const kCc = "Адрес должен быть десятичным числом от 0 до 255\r\n";
const char* const kVist = "Вы должны ввести сетевой и виртуальный номер, разделенные двоеточием\r\n";
const char* const kA6827 = "Адрес и пароль должны быть десятичными числами от 0 до 255, разделенными запятой\r\n";
const char* const kM230Form =
    "Адрес должен быть представлен в форме <cетевой адрес>[,<пароль буквами или hex цирами ``\\02''>]\r\n";
const char* const kM230Range = "Адрес должен быть числом от 1 до 240\r\n";
const char* const kNoAddr = "Не установлен адрес\r\n";

// Many rows sit on both sides of a limit, such as 99 and 100 for type 1. The long row of nines
// does not fit a signed 64-bit number and must still end in the range message, not in a wrapped
// value. Blanks are refused by type 1 but allowed around the parts of types 2 and 23.
const AddrCase kCases[] = {
    {1, "0", "", 0},          {1, "99", "", 99},        {1, "100", kTem, 0},       {1, " 5", kTem, 0},
    {1, "", kNoAddr, 0},      {1, "99999999999999999999", kTem, 0},
    {2, "1:2", "", -1},       {2, " 1 : 2 ", "", -1},   {2, "12", kVist, -1},
    {3, "FFFFFFFF", "", 0xFFFFFFFF}, {3, "ab", "", 0xab}, {3, "123456789", kKm5, 0}, {3, "g", kKm5, 0},
    {4, "0", "", 0},          {4, "100", "Адрес должен быть числом от 0 до 99\r\n", 0},
    {5, "12", "", 12},        {5, "0", kM230Range, 0},  {5, "241", kM230Range, 0}, {5, "12,abc", kM230Form, 0},
    {6, "12345678", "", 12345678}, {6, "100000000", kMerc200, 0},
    {24, "12345678", "", 12345678}, {24, "100000000", kMerc200, 0},
    {7, "4294967295", "", 4294967295ll}, {7, "4294967296", kSku, 0}, {7, "-1", kSku, 0},
    {8, "999999", "", 999999}, {8, "1000000", kSa, 0},
    {9, "anything", "", -1},  {9, "", "", -1},
    {10, "255", "", 255},     {10, "256", kSpt, 0},     {11, "0", "", 0},          {11, "x", kSpt, 0},
    {12, "", "", -1},         {13, "", "", -1},         {14, "", "", -1},          {20, "", "", -1},
    {23, " 10 , 255 ", "", 10}, {23, "10", kA6827, 0},  {23, "10,256", kA6827, 0},
    {25, "255", "", 255},     {25, "256", kCc, 0},
};

TEST(AddressRules, AcceptedAndRefusedTexts) {
  for (const AddrCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.type) + " '" + c.text + "'");
    auto d = Make(c.type);
    d->set_addr(c.text);
    const bool accepted = c.error[0] == 0;
    EXPECT_EQ(d->get_addr().valid, accepted);
    EXPECT_EQ(d->get_addr().error, c.error);
    if (c.type != 9) EXPECT_EQ(d->get_addr().value, c.text);  // a refused text is kept as typed
    if (accepted) {
      auto* a6827 = dynamic_cast<device_A6827*>(d.get());
      // Type 23 is checked through its own number field; for the other types the cast gives null
      // and addr_number answers.
      EXPECT_EQ(a6827 ? a6827->number : d->addr_number(), c.number);
    }
  }
}

// Parsing is all or nothing: a refused text replaces the shown value but none of the numbers. For
// type 3, ff followed by 123456789 still leaves 255.
TEST(AddressRules, RefusedTextKeepsTheLastValidNumbers) {
  const struct {
    uint32_t type;
    const char* good;
    const char* bad;
    int64_t number;
  } cases[] = {{1, "42", "100", 42}, {3, "ff", "123456789", 0xff}, {6, "7", "100000000", 7},
               {10, "9", "300", 9},  {5, "12,abcdef", "300,zzzzzz", 12}, {25, "3", "999", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto d = Make(c.type);
    d->set_addr(c.good);
    d->set_addr(c.bad);
    EXPECT_FALSE(d->get_addr().valid);
    EXPECT_EQ(d->get_addr().value, c.bad);
    EXPECT_EQ(d->addr_number(), c.number);
  }
  auto m = Make(5);
  m->set_addr("12,abcdef");
  m->set_addr("300,zzzzzz");
  const auto* merc = dynamic_cast<device_MERC230*>(m.get());
  // The letters zzzzzz have the form of a password, but 300 is above 240, so the whole text is
  // refused and the first character stays a.
  EXPECT_EQ(merc->password_values[0], 'a');
  auto a = Make(23);
  a->set_addr("10,20");
  a->set_addr("300,30");
  const auto* ce = dynamic_cast<device_A6827*>(a.get());
  EXPECT_EQ(ce->number, 10);
  EXPECT_EQ(ce->password_number, 20);
}

TEST(AddressRules, RangesAndStepping) {
  // The search range can be narrower than what set_addr takes: type 6 is searched to 999999 yet
  // steps from 12345678 to 12345680. Stepping keeps the notation, so ff plus 1 is 100 for type 3.
  // Types 0, 2, 9 and 23 report 0 to 0, and a step leaves their text alone.
  const struct {
    uint32_t type;
    const char* first;
    const char* last;
    const char* start;
    int step;
    const char* stepped;
  } cases[] = {
      {1, "1", "99", "5", 1, "6"},         {3, "0", "ffffffff", "ff", 1, "100"},
      {4, "1", "99", "98", 1, "99"},        {5, "1", "240", "12", 3, "15"},
      {6, "0", "999999", "12345678", 2, "12345680"},
      {24, "0", "999999", "0", 1, "1"},     {7, "0", "4294967295", "41", 1, "42"},
      {8, "0", "999999", "9", 1, "10"},     {10, "0", "255", "0", 255, "255"},
      {11, "0", "255", "1", 1, "2"},        {25, "1", "255", "1", 1, "2"},
      {0, "0", "0", "", 1, ""},             {2, "0", "0", "1:2", 1, "1:2"},
      {9, "0", "0", "", 1, ""},             {23, "0", "0", "1,2", 1, "1,2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto d = Make(c.type);
    std::string first, last;
    d->addr_range(&first, &last);
    d->addr_range(nullptr, nullptr);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    d->set_addr(c.start);
    d->step_addr(c.step);
    EXPECT_EQ(d->get_addr().value, c.stepped);
  }
}

// A Cyrillic password is refused, not stored as the lead bytes of its
// letters, also where the locale's character classes count them as letters.
TEST(AddressRules, Mercury230PasswordOfCyrillicLettersIsRefusedInEveryLocale) {
  for (const char* locale : {"C.UTF-8", testsupport::kRussianLocale}) {
    SCOPED_TRACE(locale);
    testsupport::ScopedLocale scope(LC_ALL, locale);
    // GTEST_SKIP returns from the whole test, so a missing first locale leaves the second untried
    // as well.
    if (!scope.active()) GTEST_SKIP() << "locale " << locale << " is not installed";
    auto d = Make(5);
    auto* m = dynamic_cast<device_MERC230*>(d.get());
    ASSERT_NE(m, nullptr);
    d->set_addr("12,abcdef");
    ASSERT_TRUE(d->get_addr().valid);
    // In UTF-8 the last text comes to six bytes once unescaped: two for Ж, one for \0A and three
    // for cde. That is the length of a good password, so counting bytes alone would let it pass.
    for (const char* text : {"12,пароль", "12,abcdeё", "12,Ж\\0Acde"}) {
      d->set_addr(text);
      EXPECT_FALSE(d->get_addr().valid) << text;
      EXPECT_EQ(d->get_addr().error, kM230Form) << text;
      for (int i = 0; i < 6; ++i) EXPECT_EQ(m->password_values[i], 'a' + i) << text;
    }
  }
}

TEST(AddressRules, Mercury230Password) {
  auto d = Make(5);
  auto* m = dynamic_cast<device_MERC230*>(d.get());
  ASSERT_NE(m, nullptr);
  d->set_addr("12");
  EXPECT_EQ(m->number, 12);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m->password_values[i], device_MERC230::kDefaultPassword[i]);
  d->set_addr("12,ab\\0Acd1");
  ASSERT_TRUE(d->get_addr().valid);
  // An escape is one character given by two hex digits, so \0A is 10 and the text has exactly six
  // characters; the closing 1 is stored as its code, 49.
  const int32_t expected[6] = {97, 98, 10, 99, 100, 49};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m->password_values[i], expected[i]);
  d->step_addr(1);
  // Stepping rebuilds the text from the stored values, so the escape comes back in lower case.
  EXPECT_EQ(d->get_addr().value, "13,ab\\0acd1");
  EXPECT_TRUE(d->get_addr().valid);
  d->set_addr("12,abc");
  EXPECT_EQ(d->get_addr().error, kM230Form);
  // A password character the rule only takes escaped (a comma) is stepped
  // back escaped, so the stepped address stays valid.
  d->set_addr("12,\\2cabcde");
  ASSERT_TRUE(d->get_addr().valid);
  EXPECT_EQ(m->password_values[0], ',');
  d->step_addr(1);
  EXPECT_EQ(d->get_addr().value, "13,\\2cabcde");
  EXPECT_TRUE(d->get_addr().valid);
}

}  // namespace
