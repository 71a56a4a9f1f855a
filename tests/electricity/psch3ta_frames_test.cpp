// The PSCh-3TA text frames: the addressed and group requests with their
// sums, the answer check, the energy with its power of ten, the time, mode,
// peak-zone and holiday texts, the connection text and the speed codes.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "electricity/psch3ta_frames.h"
#include "foundation/text_hex.h"

namespace {

using electricity::Psch3taCheckAnswer;

std::string Psch3taRequestText(const PSCH3TA_EXCHANGE& e) {
  const auto bytes = electricity::Psch3taRequestBytes(e);
  return std::string(bytes.begin(), bytes.end());
}

// An answer "~" + address + body + its sum + CR put into the record.
void Psch3taPutAnswer(PSCH3TA_EXCHANGE& e, const std::string& head_and_data, const char* sum = nullptr) {
  std::string text = head_and_data;
  // The sum covers everything from the tilde to the last data character. A caller passes its own
  // sum to put a wrong or differently written one into the frame.
  text += sum ? std::string(sum)
              : electricity::Psch3taSumText(
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  text += '\r';
  // Clearing first keeps the tail of a longer earlier answer out of this one; received counts the
  // CR, but not the zeros after it.
  std::memset(e.answer, 0, sizeof e.answer);
  std::memcpy(e.answer, text.data(), text.size());
  e.received = static_cast<uint8_t>(text.size());
}

TEST(Psch3taFrames, RequestsCarryAddressPasswordSumAndCr) {
  PSCH3TA_EXCHANGE e;
  e.address = 12;
  electricity::Psch3taBuildRequest(e, "D");
  // '#', the address as 012, password 70358 though the test sets none, the command, the sum and
  // CR. The sum is the low byte of the added character codes in two hex digits: here they add up
  // to 0x201, giving 01.
  EXPECT_EQ(Psch3taRequestText(e), "#01270358D01\r");
  EXPECT_EQ(electricity::Psch3taRequestCommand(e), "D");

  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(electricity::Psch3taSumText(abc), "26");

  // An address of 1000 keeps three characters: the password overwrites the
  // fourth.
  e.address = 1000;
  electricity::Psch3taBuildRequest(e, "S");
  EXPECT_EQ(Psch3taRequestText(e).substr(0, 9), "#10070358");

  // Group frame: '@', password, command.
  electricity::Psch3taBuildGroupRequest(e, "L05123");
  EXPECT_EQ(Psch3taRequestText(e), "@70358L051238E\r");

  // The longest command that fits is kept whole, a longer one is cut.
  e.address = 1;
  electricity::Psch3taBuildRequest(e, std::string(25, 'Q'));
  // Nine characters of head ('#', three of address, five of password), 19 of the 25 command
  // characters, two sum digits and the CR make 31, so index 31 still holds the closing zero.
  EXPECT_EQ(Psch3taRequestText(e).size(), 9u + 19u + 3u);
  EXPECT_EQ(e.request[31], 0);
}

TEST(Psch3taFrames, AnswerCheck) {
  PSCH3TA_EXCHANGE e;
  e.address = 12;
  electricity::Psch3taBuildRequest(e, "D");
  Psch3taPutAnswer(e, "~012D3123045151225");
  EXPECT_TRUE(Psch3taCheckAnswer(e, 'D', true));

  // A null sum means a correct one is computed, so such a case can fail only for the fault in its
  // name. The codes of the 012D text add up to 0x3E7, written E7; case counts, so e7 is refused.
  const struct {
    const char* name;
    std::string text;
    const char* sum;
    bool check_address;
    bool ok;
  } cases[] = {
      {"missing tilde", "#012D3123045151225", nullptr, true, false},
      {"wrong echo", "~012S3123045151225", nullptr, true, false},
      {"wrong address", "~013D3123045151225", nullptr, true, false},
      {"wrong address, not checked", "~013D3123045151225", nullptr, false, true},
      {"lower-case sum", "~012D3123045151225", "e7", true, false},
      {"upper-case sum", "~012D3123045151225", "E7", true, true},
      {"wrong sum", "~012D3123045151225", "E8", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Psch3taPutAnswer(e, c.text, c.sum);
    EXPECT_EQ(Psch3taCheckAnswer(e, 'D', c.check_address), c.ok);
  }
  // No CR among the bytes received.
  Psch3taPutAnswer(e, "~012D3123045151225");
  // The CR is still in the buffer but no longer counted, so the check has to go by received and
  // not by what lies beyond it.
  e.received = static_cast<uint8_t>(e.received - 1);
  EXPECT_FALSE(Psch3taCheckAnswer(e, 'D', true));
  // Shorter than a head.
  e.received = 2;
  EXPECT_FALSE(Psch3taCheckAnswer(e, 'D', true));
}

TEST(Psch3taFrames, TimeAndDayTypes) {
  PSCH3TA_EXCHANGE e;
  // After the command letter come the day type 3, the time 123045 and the date 151225. The day's
  // name follows that digit and not the date: below, the same date with 9 or 7 gets another name.
  Psch3taPutAnswer(e, "~012D3123045151225");
  EXPECT_EQ(electricity::Psch3taHour(e), 12);
  EXPECT_EQ(electricity::Psch3taMinute(e), 30);
  EXPECT_EQ(electricity::Psch3taSecond(e), 45);
  EXPECT_EQ(electricity::Psch3taDay(e), 15);
  EXPECT_EQ(electricity::Psch3taMonth(e), 12);
  EXPECT_EQ(electricity::Psch3taYear(e), 25);
  EXPECT_EQ(electricity::Psch3taEventTimeText(e), "12:30:45  15/12/25 - Среда");
  Psch3taPutAnswer(e, "~012D9123045151225");
  EXPECT_EQ(electricity::Psch3taWeekdayName(e), "Понедельник");
  Psch3taPutAnswer(e, "~012D7123045151225");
  EXPECT_EQ(electricity::Psch3taWeekdayName(e), "Праздник");

  // A character that is no hex digit comes back as its own code ('G' is 71), not as an error, so a
  // result above 15 marks bad input.
  EXPECT_EQ(HexDigitValue('G'), 71);
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('B'), 11);
  EXPECT_EQ(HexDigitValue('7'), 7);
}

TEST(Psch3taFrames, EnergyAndNumbers) {
  PSCH3TA_EXCHANGE e;
  // Eight digits in thousandths: 00123456 is 123.456. The sum characters right after them are not
  // taken for a power of ten.
  Psch3taPutAnswer(e, "~012E00123456");
  EXPECT_DOUBLE_EQ(electricity::Psch3taEnergy(e), 123.456);
  EXPECT_EQ(electricity::Psch3taEnergyText(electricity::Psch3taEnergy(e)), "123.456 кВт*ч");
  Psch3taPutAnswer(e, "~012E001234562");
  EXPECT_DOUBLE_EQ(electricity::Psch3taEnergy(e), 12345.6);  // 123456 x 100 / 1000
  EXPECT_EQ(electricity::Psch3taEnergyText(electricity::Psch3taEnergy(e), ','), "12345,6 кВт*ч");
  Psch3taPutAnswer(e, "~012E00000000");
  // Trailing zeros are dropped but one decimal stays, so zero reads 0.0.
  EXPECT_EQ(electricity::Psch3taEnergyText(electricity::Psch3taEnergy(e)), "0.0 кВт*ч");
  EXPECT_EQ(electricity::Psch3taEnergyText(1.25), "1.25 кВт*ч");
  // An exact half of the last decimal shown rounds away from zero.
  const struct {
    double value;
    int decimals, keep;
    const char* text;
  } kHalves[] = {{0.0625, 3, 1, "0,063"}, {-0.0625, 3, 1, "-0,063"}, {2.5, 0, 0, "3"}, {1912.5, 0, 0, "1913"},
                 {0.125, 2, 2, "0,13"}};
  // These values are exact in binary, so each is a true half: 0.0625 x 1000 = 62.5. Rounding to
  // the even neighbour would give 0,062, 2, 1912 and 0,12, so the cases tell the two rules apart.
  for (const auto& c : kHalves)
    EXPECT_EQ(electricity::Psch3taFixedText(c.value, c.decimals, c.keep, ','), c.text) << c.value;
  EXPECT_EQ(electricity::Psch3taEnergyText(0.0625), "0.063 кВт*ч");

  Psch3taPutAnswer(e, "~012L123");
  EXPECT_EQ(electricity::Psch3taNumber3(e), 123);
  Psch3taPutAnswer(e, "~012I0456");
  EXPECT_EQ(electricity::Psch3taNumber4(e), 456);
  Psch3taPutAnswer(e, "~012C05");
  EXPECT_EQ(electricity::Psch3taCategory(e), 5);
  Psch3taPutAnswer(e, "~012B0715");
  EXPECT_EQ(electricity::Psch3taStartHour(e), 7);
  EXPECT_EQ(electricity::Psch3taStartMinute(e), 15);
  Psch3taPutAnswer(e, "~012^YNYNYNYN15");
  // Eight Y/N letters come first, so the time is the two digits after them; show[6] is the seventh
  // letter, Y.
  const PSCH3TA_INDICATION ind = electricity::Psch3taIndication(e);
  EXPECT_TRUE(ind.show[0]);
  EXPECT_FALSE(ind.show[1]);
  EXPECT_TRUE(ind.show[6]);
  EXPECT_EQ(ind.time, 15);
  Psch3taPutAnswer(e, "~012AY");
  EXPECT_TRUE(electricity::Psch3taIsYes(e));
  Psch3taPutAnswer(e, "~012AN");
  EXPECT_FALSE(electricity::Psch3taIsYes(e));
}

TEST(Psch3taFrames, ModeLettersPeakZonesAndHolidays) {
  PSCH3TA_EXCHANGE e;
  const struct {
    // Each function reads the letter after the head in its own way. Case matters (N has a text, n
    // has none), and a letter without a meaning for that function gives an empty text: C is load
    // control for the output mode but nothing for the single tariff.
    std::string (*text)(const PSCH3TA_EXCHANGE&);
    char letter;
    const char* expected;
  } cases[] = {
      {electricity::Psch3taDstModeText, 'N', "Переводы времени запрещены"},
      {electricity::Psch3taDstModeText, 'y', "Первое воскресенье апреля и посл. воскр. октября"},
      {electricity::Psch3taDstModeText, 'n', ""},
      {electricity::Psch3taOutputModeText, 'C', "Контроль за мощностью нагрузки"},
      {electricity::Psch3taOutputModeText, 'T', "Режим телеметрии"},
      {electricity::Psch3taOutputModeText, 'X', ""},
      {electricity::Psch3taPenaltyTariffText, 'O', "Тариф разрешен"},
      {electricity::Psch3taSingleTariffText, 'F', "Однотарифный режим запрещен"},
      {electricity::Psch3taSingleTariffText, 'C', ""},
  };
  for (const auto& c : cases) {
    Psch3taPutAnswer(e, std::string("~012G") + c.letter);
    EXPECT_EQ(c.text(e), c.expected) << c.letter;
  }
  Psch3taPutAnswer(e, "~012>07090L");
  // 07 is the hour, 090 the length in minutes and L the kind of zone. The field carries no start
  // minutes, so the text shows :00, and the length is padded with a space to three places.
  EXPECT_EQ(electricity::Psch3taPeakZoneText(e), "07:00 Длина= 90 мин  Пиковый ");
  Psch3taPutAnswer(e, "~012>18120B");
  EXPECT_EQ(electricity::Psch3taPeakZoneText(e), "18:00 Длина=120 мин  Полупиковый ");
  Psch3taPutAnswer(e, "~012]0801");
  EXPECT_EQ(electricity::Psch3taHolidayText(e), "08  янв");
  Psch3taPutAnswer(e, "~012]0813");
  // Month 13 has no name, so day and month are shown as digits instead of being refused.
  EXPECT_EQ(electricity::Psch3taHolidayText(e), "08/13");
}

// The connection text is taken whole: the address one number 0..999, the
// password after the "," five characters 0..9, A..Z as typed; anything
// else is refused with the field's message, never read from its leading
// digits or cut to five characters.
TEST(Psch3taFrames, ConnectionTextAndSpeedCodes) {
  const struct {
    const char* text;
    std::optional<int> address;
    const char* password;  // or the refusal's beginning
  } cases[] = {
      {"12", 12, "70358"},
      {"963,28969", 963, "28969"},
      {"12,", 12, "70358"},
      {"12,abcde", 12, "abcde"},
      {" 999 ,AB3DE", 999, "AB3DE"},
      {"0", 0, "70358"},
      {"12,abcdefg", std::nullopt, "Пароль: Значение «abcdefg» не принято: введите 5 символов 0..9 A..Z"},
      {"12,ab", std::nullopt, "Пароль: Значение «ab» не принято"},
      {"12,ab-de", std::nullopt, "Пароль: Значение «ab-de» не принято"},
      {"12,пароль", std::nullopt, "Пароль: Значение «пароль» не принято"},
      {"", std::nullopt, "Адрес электросчетчика: Значение «» не принято: введите число от 0 до 999"},
      {"x5", std::nullopt, "Адрес электросчетчика: Значение «x5» не принято"},
      {"1000", std::nullopt, "Адрес электросчетчика: Значение «1000» не принято"},
      {"12x,abcde", std::nullopt, "Адрес электросчетчика: Значение «12x» не принято"},
      {"-1", std::nullopt, "Адрес электросчетчика: Значение «-1» не принято"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string refusal;
    const std::optional<electricity::Psch3taAddress> a = electricity::ReadPsch3taAddressText(c.text, &refusal);
    // Fatal on purpose: the branch below dereferences both optionals, which is valid only when
    // they agree.
    ASSERT_EQ(a.has_value(), c.address.has_value());
    if (a) {
      EXPECT_EQ(a->address, *c.address);
      EXPECT_EQ(a->password, c.password);
    } else {
      EXPECT_EQ(refusal.rfind(c.password, 0), 0u) << refusal;
    }
  }
  EXPECT_EQ(electricity::Psch3taPasswordFromText(" aB3dE "), "aB3dE");
  EXPECT_EQ(electricity::Psch3taPasswordFromText("ABCD"), std::nullopt);
  EXPECT_EQ(electricity::Psch3taPasswordFromText("ABCDEF"), std::nullopt);
  // This text is five characters long, so the inner space is what refuses it; outer spaces, as in
  // the first call above, are cut off.
  EXPECT_EQ(electricity::Psch3taPasswordFromText("AB DE"), std::nullopt);
  EXPECT_EQ(electricity::Psch3taSpeedCode(300), 1);
  EXPECT_EQ(electricity::Psch3taSpeedCode(9600), 6);
  EXPECT_EQ(electricity::Psch3taSpeedCode(2400), 4);
  // 19200 gets 4, the same code as 2400, so the result alone does not show which of the two speeds
  // was asked for.
  EXPECT_EQ(electricity::Psch3taSpeedCode(19200), 4);
}

}  // namespace
