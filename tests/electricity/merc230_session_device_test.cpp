// The Mercury 230 poll against a simulated meter on a pseudo-terminal
// reached through a raw serial connection: the requests in their order, the
// rows in their formats, and every failure path with its report.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "merc230_pty_fixture.h"
#include "support/qt_app.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Merc230Poll = testsupport::Merc230Pty;

TEST_F(Merc230Poll, FullPassFillsEveryRowInTheMetersOrder) {
  // Powers and power factors carry direction flags in the two top bits,
  // which the rows leave out; an angle of all ones in its 22 low bits is
  // "none".
  // The program's locale as it runs: the user's decimal separator noted.
  testsupport::EnsureApp();
  Meter([](sim::Mercury230Meter& m) {
    m.aux[0x01] = 0x400000 | 12345;
    m.aux[0x02] = 0x800000 | 7;
    m.aux[0x05] = 0xC00000 | 100;
    m.aux[0x07] = 0x401234;
    m.aux[0x09] = 250;
    m.aux[0x00] = 0xC00000 | 12352;
    m.aux[0x51] = 0x3FFFFF;
    m.aux[0x52] = 12000;
    m.aux[0x53] = 0xFFFFFF;
    m.aux[0x30] = 0xC00000 | 1000;
    m.aux[0x31] = 0x400000 | 999;
    m.aux[0x33] = 0x800005;
    return 0;
  });
  ASSERT_TRUE(session_->PollPass()) << (view_.errors.empty() ? "" : view_.errors[0]);
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_TRUE(session_->DataFresh);
  EXPECT_EQ(view_.status[1], "Данные получены...");
  EXPECT_EQ(view_.status[0], "ОК");
  EXPECT_EQ(view_.caption.rfind("Меркурий-230 адрес 17  [", 0), 0u) << view_.caption;

  const std::vector<Bytes> requests = Requests();
  ASSERT_EQ(requests.size(), 36u);  // the new protocol with a clock
  const std::vector<Bytes> first = {{0x00},
                                    {0x01, 0x02, 0x05, 0x09, 0x03, 0x07, 0x01, 0x04},
                                    {0x04, 0x00},
                                    {0x08, 0x00},
                                    {0x08, 0x02},
                                    {0x08, 0x03},
                                    {0x08, 0x05},
                                    {0x08, 0x12},
                                    {0x08, 0x11, 0x11}};
  EXPECT_EQ(std::vector<Bytes>(requests.begin(), requests.begin() + 9), first);
  EXPECT_EQ(requests[33], Bytes({0x05, 0x00, 0x00}));
  EXPECT_EQ(requests[35], Bytes({0x08, 0x14, 0xE0}));

  // Every row, 1 to 46, from the meter's clock, identity, variant bytes
  // (55 12 53 65 0F), instantaneous values, tariff state and energies.
  const char* const rows[] = {
      "12:30:45",
      "24/11/26 (день-3)",
      "12340567 ",
      "15/06/21",
      "Кн=1  Кт=5",
      "09.01.02",
      "17",
      "Cl A - 0,5 %  Cl R - 0,5 %",
      "Uн = 220 В  Iн = 1 A",
      "1250 имп/квт ч",
      "2",
      "20 °C",
      "Нет",
      "Одна",
      "3",
      "A",
      "Внутренний",
      "С учетом знака",
      "Модем PLM - ЕСТЬ  Модем GSM - ЕСТЬ  IRDA - НЕТ  RS485 - ЕСТЬ",
      "НЕТ",
      "ЕСТЬ",
      "RS-485",
      "ЕСТЬ",
      "ДА",
      "ДА",
      "65,5x8",
      "U1=229,05 В  U2=230,00 В  U3=229,99 В",
      "I1=5,007 A  I2=0,000 A  I3=0,000 A",
      "P1=123,45 Вт  P2=0,07 Вт  P3=0,00 Вт",
      "Q1=1,00 вар Q2=0,00 варQ3=46,60 вар",
      "S1=2,50 ВА S2=0,00 ВАS3=0,00 ВА",
      "P=123,52 Вт",
      "FU12=НЕТ   FU13=120,00 ° FU23=НЕТ ",
      "F=50,00 Гц",
      "K=1,000",
      "K1=0,999",
      "K2=0,000",
      "K3=0,005",
      "Многотарифный",
      "2",
      "1234,567",
      "0,000",
      "7,654",
      "-0,005",
      "НЕТ",
      "08:20:10  01/11/26",
  };
  static_assert(std::size(rows) == 46);
  for (int row = 1; row <= 46; ++row) {
    std::string expected = rows[row - 1];
    // The fixed energies carry the user's decimal separator (a comma under
    // ru_RU, a point under C).
    if (row >= 41 && row <= 44) std::replace(expected.begin(), expected.end(), ',', foundation::SystemDecimalSeparator());
    EXPECT_EQ(Row(row), expected) << "row " << row;
  }
  EXPECT_EQ(session_->Names[1], "Текущее время");
  EXPECT_EQ(session_->Names[46], "Дата и время фиксации");

  // The exchange journal: each step's text, each request with its lengths.
  const std::string journal = testsupport::ReadFileBytes(dir_.File("Merc230.log"));
  for (const char* line : {"Меркурий-230 адрес 17  [", "Запрос на тестирование канала связи...",
                           " Посылаем байт: 4, ждем ответа длиной 4 байт",
                           " Посылаем байт: 6, ждем ответа длиной 19 байт", "Данные получены..."}) {
    EXPECT_NE(journal.find(line), std::string::npos) << line;
  }
}

TEST_F(Merc230Poll, OldProtocolAndMeterWithoutClockSkipTheirRows) {
  Meter([](sim::Mercury230Meter& m) { m.old_protocol = true; return 0; });
  ASSERT_TRUE(session_->PollPass());
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_EQ(Requests().size(), 30u);
  for (int row : {19, 26, 33, 41, 46}) EXPECT_EQ(Row(row), "") << row;
  for (int row = 41; row <= 46; ++row) EXPECT_EQ(session_->Names[static_cast<size_t>(row)], "") << row;
  EXPECT_EQ(Row(8), "Cl A - 0,5 %  Cl R - 0,5 %");

  Meter([](sim::Mercury230Meter& m) {
    m.old_protocol = false;
    m.has_clock = false;
    m.requests.clear();
    return 0;
  });
  ASSERT_TRUE(session_->PollPass());
  EXPECT_TRUE(view_.errors.empty());  // the silent clock is no error
  EXPECT_TRUE(view_.set_time_hidden);
  EXPECT_TRUE(session_->NoClock);
  EXPECT_EQ(Row(1), "-");
  EXPECT_EQ(Row(2), "-");
  EXPECT_EQ(Requests().size(), 33u);
  EXPECT_EQ(session_->Names[41], "");
}

TEST_F(Merc230Poll, FailuresEndThePassWithTheirReport) {
  const struct {
    const char* name;
    Bytes request;  // which request misbehaves
    int error_code;
    int wrong_length;
    bool silent;
    std::vector<std::string> reports;
    size_t requests;  // requests sent before the pass ended
  } cases[] = {
      {"wrong password", {0x01}, 5, 0, false, {"Канал связи не открыт - получен ответ: Не открыт канал связи"}, 2},
      {"short answer", {0x08, 0x00}, 0, 7, false, {"Получено байт: 7 вместо 10"}, 4},
      {"long answer", {0x08, 0x00}, 0, 12, false, {"Получено байт: 12 вместо 10", "Получено слишком много байтов..."}, 4},
      {"silent meter", {}, 0, 0, true, {"Меркурий-230 не отвечает..."}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Meter([&](sim::Mercury230Meter& m) {
      m.requests.clear();
      m.error_for = c.error_code ? c.request : Bytes{};
      m.error_code = static_cast<uint8_t>(c.error_code);
      m.wrong_length_for = c.wrong_length ? c.request : Bytes{};
      m.wrong_length = c.wrong_length;
      m.silent = c.silent;
      return 0;
    });
    view_.errors.clear();
    EXPECT_FALSE(session_->PollPass());
    EXPECT_FALSE(session_->DataFresh);
    EXPECT_EQ(view_.errors, c.reports);
    EXPECT_EQ(Requests().size(), c.requests);
    if (c.wrong_length == 7) {
      EXPECT_EQ(session_->Request.AnswerLength, 7);
    }
  }
  // Every answer's CRC is checked: a meter whose CRC bytes come swapped
  // is read no further than its first answer.
  Meter([](sim::Mercury230Meter& m) {
    m.requests.clear();
    m.error_for.clear();
    m.wrong_length_for.clear();
    m.silent = false;
    m.swapped_crc = true;
    return 0;
  });
  view_.errors.clear();
  EXPECT_FALSE(session_->PollPass());
  EXPECT_EQ(view_.errors, std::vector<std::string>{"Ошибка в контрольной сумме ответа..."});
  EXPECT_EQ(Row(27), "");
  Meter([](sim::Mercury230Meter& m) {
    m.swapped_crc = false;
    return 0;
  });

  // Errors while a search runs go only to the journal.
  Meter([](sim::Mercury230Meter& m) { m.silent = true; return 0; });
  view_.errors.clear();
  session_->Searching = true;
  EXPECT_FALSE(session_->Send({0x00}, 4));
  EXPECT_TRUE(view_.errors.empty());
}

// A garbled answer of any kind (data, the meter's error answer, the
// acknowledgement of a request, the short answer of the old protocol) ends
// the pass with its fault: nothing of it is shown, and a garbled error
// answer's code is no error code of the meter.
TEST_F(Merc230Poll, GarbledAnswerOfEveryKindIsNoData) {
  const std::string crc = "Ошибка в контрольной сумме ответа...";
  const std::string foreign = "Ответ не соответствует запросу...";
  const struct {
    const char* kind;
    Bytes spoil_for;  // the request whose answer is garbled
    bool foreign_address;  // else its CRC bytes come swapped
    int error_code;        // the meter answers that request with this error
    bool old_protocol;
    std::string report;
    size_t requests;  // requests sent before the pass ended (0: not counted)
  } cases[] = {
      {"data, CRC", {0x08, 0x00}, false, 0, false, crc, 4},
      {"data, another address", {0x08, 0x00}, true, 0, false, foreign, 4},
      {"error answer, CRC", {0x08, 0x00}, false, 2, false, crc, 4},
      {"error answer, another address", {0x08, 0x00}, true, 2, false, foreign, 4},
      {"acknowledgement, CRC", {0x00}, false, 0, false, crc, 1},
      {"acknowledgement, another address", {0x01}, true, 0, false, foreign, 2},
      {"short answer of the old protocol, CRC", {0x08, 0x12}, false, 0, true, crc, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Meter([&](sim::Mercury230Meter& m) {
      m.requests.clear();
      m.spoil_for = c.spoil_for;
      m.foreign_address = c.foreign_address;
      m.swapped_crc = !c.foreign_address;
      m.error_for = c.error_code ? c.spoil_for : Bytes{};
      m.error_code = static_cast<uint8_t>(c.error_code);
      m.old_protocol = c.old_protocol;
      return 0;
    });
    view_.errors.clear();
    EXPECT_FALSE(session_->PollPass());
    EXPECT_FALSE(session_->DataFresh);
    EXPECT_EQ(view_.errors, std::vector<std::string>{c.report});
    EXPECT_EQ(session_->Request.AnswerError, 0) << "a garbled error answer names no error of the meter";
    EXPECT_EQ(session_->Request.AnswerLength, 0) << "nothing of the answer is left to read";
    if (c.requests == 0) continue;
    EXPECT_EQ(Requests().size(), c.requests);
    for (int row = 3; row <= 46; ++row) EXPECT_EQ(Row(row), "") << "row " << row;
  }
}

}  // namespace
