// The SET-4TM02.2 exchange against the simulated meter: the poll pass into
// 24 rows, the error answers and refusals, the meter without a clock, the
// speed and parity selection at one address, the search's order of probes,
// the energy table in kWh, the journals and the writes. One poll runs over
// a pseudo-terminal, the real transport.

#include <gtest/gtest.h>

#include <termios.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "electricity/set4tm_fake_line.h"
#include "electricity/set4tm_texts.h"
#include "support/pty_pair.h"

namespace {

using testsupport::LineRequest;
using Bytes = std::vector<uint8_t>;

// The empty subclass gives the tests a short fixture name in this namespace. Each test starts with
// a fresh line, meter and session, set to address 5, 9600 baud and no parity by the base.
class Set4Session : public testsupport::Set4Session {};

// Speed and parity of each request on the line, as "9600 0".
std::vector<std::string> Settings(const std::vector<LineRequest>& line) {
  // Parity is shown as the session's index: 0 none, 1 even, 2 odd, 3 mark. "4800 1" therefore
  // means 4800 baud with even parity.
  std::vector<std::string> out;
  for (const LineRequest& r : line) out.push_back(std::to_string(r.baud) + " " + std::to_string(r.parity));
  return out;
}

// Cells are keyed by row and column, so writing one twice replaces it and the map's size counts
// distinct cells.
struct Table final : electricity::EnergyTableView {
  bool SetCell(int row, int column, const std::string& text) override {
    cells[{row, column}] = text;
    return true;
  }
  std::map<std::pair<int, int>, std::string> cells;
};

TEST_F(Set4Session, PollFillsTheTwentyFourRows) {
  // The pass tests the link, opens the channel with the password and then reads the parameters,
  // all at the line settings the fixture chose.
  ASSERT_TRUE(session_->PollPass());
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_TRUE(session_->DataFresh);
  EXPECT_EQ(view_.status[0], "ОК");
  EXPECT_EQ(view_.status[1], "Данные получены...");
  EXPECT_EQ(view_.caption.rfind("СЭТ-4ТМ2 адрес 5  [", 0), 0u);
  // The empty first element lets the index equal the row number, since rows are counted from 1.
  const char* const expected[25] = {
      "",
      "12:30:45",
      "24/11/26 (день-3)",
      "1234567",
      "15/06/21",
      "Кн=1  Кт=1  Разм: кВт",
      "v01.02.03",
      "5",
      "Cl A - 0,5 %  Cl R - 0,5 %",
      "Uн = 220 В  Iн = 1 A",
      "5000 имп/квт ч",
      "2",
      "40 °C",
      "Три",
      "СЭБ-1ТМ.01",
      "RS485 + шунт",
      "25",
      "U1=221,05 В  U2=230,00 В  U3=229,99 В",
      "I1=5,007 A  I2=0,000 A  I3=0,000 A",
      "P1=0,00 Вт  P2=0,00 Вт  P3=0,00 Вт",
      "F=50,00 Гц",
      "K=0,987",
      "K1=0,000",
      "K2=0,000",
      "K3=0,000",
  };
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(session_->Names[static_cast<size_t>(row)], electricity::kSet4RowNames[row]) << row;
    EXPECT_EQ(Row(row), expected[row]) << row;
  }
  // The constant is also kept as a number, apart from its row text; the energy table needs it to
  // turn counts into kWh.
  EXPECT_EQ(session_->MeterConstant, 5000);
  const std::vector<LineRequest> line = line_.Line();
  // Two of the 23 requests are the link test and the opening of the channel. The other 21 fill 24
  // rows, so some answers supply more than one row.
  ASSERT_EQ(line.size(), 23u);
  EXPECT_EQ(line[0].body, Bytes{0x00});
  EXPECT_EQ(line[1].body, (Bytes{0x01, '6', '0', '4', '7', '1', '8'}));
  EXPECT_EQ(line[2].body, (Bytes{0x04, 0x00}));
  EXPECT_EQ(line[22].body, (Bytes{0x08, 0x11, 0x33}));
  for (const LineRequest& r : line) {
    EXPECT_EQ(r.address, 5);
    EXPECT_EQ(r.baud, 9600);
    EXPECT_EQ(r.parity, 0);
  }
}

TEST_F(Set4Session, AnErrorAnswerEndsThePassWithoutABoxAndARefusedChannelIsReported) {
  line_.Meter([](sim::Set4TmMeter& m) {
    // The error is tied to one request by its first bytes, so the pass runs normally up to row 7
    // and stops at the request for row 8.
    m.error_for = {0x08, 0x12};
    m.error_code = 1;
  });
  EXPECT_FALSE(session_->PollPass());
  EXPECT_TRUE(view_.errors.empty());
  // The meter's error code stays in the request for the caller to look at, as no message box tells
  // of it.
  EXPECT_EQ(session_->Request.AnswerError, 1);
  EXPECT_EQ(Row(7), "5");
  EXPECT_EQ(Row(8), "");
  EXPECT_FALSE(session_->DataFresh);

  line_.Meter([](sim::Set4TmMeter& m) {
    // With the error moved to the opening of the channel the pass fails before any parameter is
    // read, and this refusal does reach the user.
    m.error_for = {0x01};
    m.error_code = 5;
  });
  EXPECT_FALSE(session_->PollPass());
  EXPECT_EQ(view_.errors,
            std::vector<std::string>{"Канал связи не открыт - получен ответ: Не открыт канал связи"});
}

// A missing clock is not a failure: the two clock rows get a dash, the button for setting the time
// is hidden and the pass goes on to the serial number.
TEST_F(Set4Session, AMeterWithoutAClockGoesOnWithTheSerialNumber) {
  line_.Meter([](sim::Set4TmMeter& m) { m.has_clock = false; });
  ASSERT_TRUE(session_->PollPass());
  EXPECT_TRUE(session_->NoClock);
  EXPECT_TRUE(view_.set_time_hidden);
  EXPECT_EQ(Row(1), "-");
  EXPECT_EQ(Row(2), "-");
  EXPECT_EQ(Row(3), "1234567");
  EXPECT_TRUE(view_.errors.empty());
}

TEST_F(Set4Session, WrongAnswersAreReported) {
  struct Case {
    sim::Set4TmMeter::Fault fault;
    bool complete;
    const char* first_error;
  };
  // The CRC and the address of every answer are checked: an answer that
  // fails either ends the pass at its first answer; a short one is reported
  // with its length (the short clock answer before it only marks a meter
  // without a clock); a garbled code under a correct CRC refuses the
  // channel.
  const Case cases[] = {
      {sim::Set4TmMeter::Fault::kSilent, false, "СЭТ-4ТМ02 не отвечает..."},
      {sim::Set4TmMeter::Fault::kShort, false, "Получено байт: 8 вместо 10"},
      {sim::Set4TmMeter::Fault::kGarbled, false, "Канал связи не открыт - получен ответ: "},
      {sim::Set4TmMeter::Fault::kWrongChecksum, false, "Ошибка в контрольной сумме ответа..."},
      {sim::Set4TmMeter::Fault::kWrongAddress, false, "Ответ не соответствует запросу..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    view_.errors.clear();
    // The fault stays set for the whole pass and is overwritten by the next case, so no healthy
    // answer comes between the cases.
    line_.Meter([&](sim::Set4TmMeter& m) { m.fault = c.fault; });
    EXPECT_EQ(session_->PollPass(), c.complete);
    if (c.first_error) {
      ASSERT_FALSE(view_.errors.empty());
      // Only the first message is compared, because it names the cause.
      EXPECT_EQ(view_.errors.front(), c.first_error);
    } else {
      EXPECT_TRUE(view_.errors.empty());
    }
  }
}

// A garbled answer of each kind (data, the meter's error answer, the
// acknowledgement of the link test and of a write) fails its request with
// the fault: nothing of it is left to read, a garbled error answer names
// no error of the meter and a garbled write acknowledgement is no success.
TEST_F(Set4Session, GarbledAnswerOfEveryKindIsNoData) {
  using Fault = sim::Set4TmMeter::Fault;
  const std::string crc = "Ошибка в контрольной сумме ответа...";
  const std::string foreign = "Ответ не соответствует запросу...";
  enum class Kind { kData, kError, kLinkTest, kWrite };
  const struct {
    Kind kind;
    Fault fault;
    // A reference to one of the two strings above, which must therefore outlive the table.
    const std::string& report;
  } cases[] = {{Kind::kData, Fault::kWrongChecksum, crc},     {Kind::kData, Fault::kWrongAddress, foreign},
               {Kind::kError, Fault::kWrongChecksum, crc},    {Kind::kError, Fault::kWrongAddress, foreign},
               {Kind::kLinkTest, Fault::kWrongChecksum, crc}, {Kind::kLinkTest, Fault::kWrongAddress, foreign},
               {Kind::kWrite, Fault::kWrongChecksum, crc},    {Kind::kWrite, Fault::kWrongAddress, foreign}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(static_cast<int>(c.fault)));
    // The previous case's fault is removed first. Otherwise it could spoil the opening of the
    // channel that a write needs before its own fault is set.
    line_.Meter([&](sim::Set4TmMeter& m) {
      m.fault = Fault::kNone;
      m.error_for.clear();
      m.fault_for.clear();
    });
    // The channel is opened while the meter still answers correctly, so the write acknowledgement
    // is the first answer to be garbled.
    if (c.kind == Kind::kWrite) ASSERT_TRUE(session_->OpenChannelLevel2());
    line_.Meter([&](sim::Set4TmMeter& m) {
      m.fault = c.fault;
      // The fault is limited to requests with these first bytes: 0x00 is the link test, 0x03 a
      // write, and 0x08 0x00 the parameter that ReadParam asks for below.
      m.fault_for = c.kind == Kind::kLinkTest ? std::vector<uint8_t>{0x00}
                    : c.kind == Kind::kWrite  ? std::vector<uint8_t>{0x03}
                                              : std::vector<uint8_t>{0x08, 0x00};
      if (c.kind == Kind::kError) {
        // The meter answers with error code 2, but in a garbled frame. AnswerError must stay 0,
        // since the code cannot be believed.
        m.error_for = {0x08, 0x00};
        m.error_code = 2;
      }
    });
    view_.errors.clear();
    // Cleared so that a success text found below could come only from this write.
    view_.status[0].clear();
    switch (c.kind) {
      case Kind::kData:
      case Kind::kError: EXPECT_FALSE(session_->ReadParam(0x00, 7, "")); break;
      case Kind::kLinkTest: EXPECT_FALSE(session_->Send({0x00}, 4)); break;
      case Kind::kWrite:
        EXPECT_FALSE(session_->WriteParam(0x1B, {0, 1, 0, 1}, "Запись"));
        EXPECT_EQ(view_.status[0].find("Успешно"), std::string::npos);
        break;
    }
    EXPECT_EQ(view_.errors, std::vector<std::string>{c.report});
    EXPECT_EQ(session_->Request.AnswerError, 0);
    // A length of 0 keeps a caller from reading bytes of the rejected answer.
    EXPECT_EQ(session_->Request.AnswerLength, 0);
  }
}

// The selection keeps the address and tries four parities at each speed, starting at 9600 and
// going down. It leaves the session on the first pair that gets an answer.
TEST_F(Set4Session, SelectionAtOneAddressStopsAtTheFirstAnswer) {
  line_.Meter([](sim::Set4TmMeter& m) {
    m.line_baud = 4800;
    m.line_parity = 1;  // even
  });
  std::string text;
  ASSERT_TRUE(session_->SelectBaudParity(&text));
  EXPECT_EQ(text, "По адресу 5 удалось найти счетчик :4800,EVEN");
  // The speed index counts upward with speed: 2 is 1200, 3 is 2400, 4 is 4800 and 5 is 9600.
  EXPECT_EQ(session_->BaudIndex, 4);
  EXPECT_EQ(session_->ParityIndex, 1);
  // Four probes fail at 9600, then 4800 without parity fails and 4800 with even parity answers,
  // which makes six.
  EXPECT_EQ(Settings(line_.Line()),
            (std::vector<std::string>{"9600 0", "9600 1", "9600 2", "9600 3", "4800 0", "4800 1"}));
  EXPECT_TRUE(view_.errors.empty()) << "errors stay in the journal";

  // The line records each request the meter takes in, answered or not, so the probes of a silent
  // meter can still be counted.
  line_.Meter([](sim::Set4TmMeter& m) { m.fault = sim::Set4TmMeter::Fault::kSilent; });
  line_.ClearLine();
  session_->ExchangeTimeOut = 10;
  EXPECT_FALSE(session_->SelectBaudParity(&text));
  EXPECT_EQ(text, "По адресу 5 не удалось найти счетчик...");
  // Six speeds with four parities each make 24 probes before the selection gives up.
  EXPECT_EQ(line_.Line().size(), 24u);
}

TEST_F(Set4Session, SearchTurnsParitiesThenSpeedsThenAddresses) {
  line_.Meter([](sim::Set4TmMeter& m) {
    m.address = 2;
    m.line_baud = 1200;
    m.line_parity = 2;  // odd
  });
  session_->ExchangeTimeOut = 10;
  // Speed and parity both start beyond their last useful value, so the first probe begins at 9600
  // without parity, at address 1.
  session_->SearchBaud = 6;
  session_->SearchParity = 4;
  session_->SearchAddress = 0;
  session_->SavedAddress = 5;
  session_->Searching = true;
  electricity::MercFindState find;
  bool changed = false;
  // Each address takes 8 probes, four speeds with two parities. The sixteenth is therefore 1200
  // odd at address 2, the one combination the meter listens to.
  for (int probe = 0; probe < 16; ++probe) {
    ASSERT_EQ(session_->SearchProbe(&find, nullptr, &changed), electricity::Set4ProbeResult::kProbed);
  }
  EXPECT_TRUE(changed);
  const std::vector<LineRequest> line = line_.Line();
  ASSERT_EQ(line.size(), 16u);
  const std::vector<std::string> per_address{"9600 0", "9600 2", "4800 0", "4800 2",
                                             "2400 0", "2400 2", "1200 0", "1200 2"};
  std::vector<std::string> expected = per_address;
  expected.insert(expected.end(), per_address.begin(), per_address.end());
  EXPECT_EQ(Settings(line), expected);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(line[i].address, i < 8 ? 1 : 2) << i;
  EXPECT_EQ(find.FoundAddresses, "2(1200,ODD)");
  EXPECT_EQ(find.BaudText, "Cкорость:1200,ODD");
  // The session is left at the settings of the probe that was answered.
  EXPECT_EQ(session_->BaudIndex, 2);
  EXPECT_EQ(session_->ParityIndex, 2);
  // The address to return to changes from 5 to that of the meter found, so the end of the search
  // goes there.
  EXPECT_EQ(session_->SavedAddress, 2);

  // The next address starts again at 9600 none.
  line_.ClearLine();
  ASSERT_EQ(session_->SearchProbe(&find, nullptr, &changed), electricity::Set4ProbeResult::kProbed);
  ASSERT_EQ(line_.Line().size(), 1u);
  EXPECT_EQ(line_.Line()[0].address, 3);
  EXPECT_EQ(Settings(line_.Line())[0], "9600 0");
  EXPECT_EQ(find.CurrentAddress, 3);

  // Past address 240 the search ends with its report, back at the first
  // meter found.
  session_->SearchAddress = 240;
  // Address 240, the last parity and the slowest speed together are the last combination, so the
  // next call has nothing to probe and finishes.
  session_->SearchParity = 3;
  session_->SearchBaud = 0;
  std::string report;
  EXPECT_EQ(session_->SearchProbe(&find, &report, &changed), electricity::Set4ProbeResult::kFinished);
  EXPECT_EQ(report, "Найдены электросчетчики по адресам: 2(1200,ODD)  (адреса в буфере обмена)");
  EXPECT_EQ(session_->Request.Address, 2);
  EXPECT_FALSE(session_->Searching);
}

TEST_F(Set4Session, AParityMaskOfZeroActsAsNoneAndOddAndBreakEndsTheSearch) {
  session_->ExchangeTimeOut = 10;
  session_->ParityMask = 0;
  session_->SearchBaud = -1;
  session_->SearchParity = 4;
  session_->SearchAddress = 9;
  session_->SavedAddress = 5;
  session_->Searching = true;
  electricity::MercFindState find;
  for (int probe = 0; probe < 3; ++probe) session_->SearchProbe(&find, nullptr, nullptr);
  // The mask has one bit for each parity index. The value 5 is binary 101, bits 0 and 2, which are
  // none and odd; that matches the parities 0 and 2 seen on the line.
  EXPECT_EQ(session_->ParityMask, 5);
  EXPECT_EQ(Settings(line_.Line()), (std::vector<std::string>{"9600 0", "9600 2", "9600 0"}));
  EXPECT_EQ(line_.Line()[2].address, 11);
  find.BreakRequested = true;
  EXPECT_EQ(session_->SearchProbe(&find, nullptr, nullptr), electricity::Set4ProbeResult::kBroken);
  // No meter was found, so the break goes back to the saved address, 5.
  EXPECT_EQ(session_->Request.Address, 5);
  EXPECT_FALSE(session_->Searching);
  // The break has cleared the flag, so it is set again to try a running search whose dialog is
  // gone.
  session_->Searching = true;
  EXPECT_EQ(session_->SearchProbe(nullptr, nullptr, nullptr), electricity::Set4ProbeResult::kNoDialog);
}

TEST_F(Set4Session, EnergyTableIsInKilowattHours) {
  line_.Meter([](sim::Set4TmMeter& m) { m.energies[0x0000] = {1000, 0, 5000, 10000}; });
  // The table needs a finished poll first, which supplies the meter constant and tells whether
  // there is a clock.
  ASSERT_TRUE(session_->PollPass());
  session_->DecimalSeparator = ',';
  Table table;
  ASSERT_TRUE(session_->ReadEnergyTable(&table));
  EXPECT_EQ((table.cells[{1, 0}]), "От сброса по сумме тарифов (кВт*ч)");
  // The cells are the counts divided by twice the constant, 2 x 5000 = 10000: 1000 gives 0,100,
  // 5000 gives 0,500 and 10000 gives 1,000.
  EXPECT_EQ((table.cells[{1, 1}]), "0,100");
  EXPECT_EQ((table.cells[{1, 2}]), "0,000");
  EXPECT_EQ((table.cells[{1, 3}]), "0,500");
  EXPECT_EQ((table.cells[{1, 4}]), "1,000");
  EXPECT_EQ((table.cells[{27, 0}]), "От сброса за декабрь (кВт*ч)");
  // Each of the 27 rows has a name and four values, 135 cells in all.
  EXPECT_EQ(table.cells.size(), 27u * 5u);
  const std::vector<LineRequest> line = line_.Line();
  // The last row is December, and the low digit of 0x3C is C, which is 12.
  EXPECT_EQ(line.back().body, (Bytes{0x05, 0x3C, 0x00}));

  // A meter without a clock: two rows.
  line_.Meter([](sim::Set4TmMeter& m) { m.has_clock = false; });
  // The meter is polled again because the session learns only from a poll that the clock is
  // missing.
  ASSERT_TRUE(session_->PollPass());
  // A fresh table is needed, since the first would keep its 27 rows and hide that only two were
  // written.
  Table short_table;
  ASSERT_TRUE(session_->ReadEnergyTable(&short_table));
  EXPECT_EQ(short_table.cells.size(), 2u * 5u);
  EXPECT_EQ((short_table.cells[{2, 0}]), "От сброса по тарифу 1 (кВт*ч)");
}

TEST_F(Set4Session, JournalsFillTenRecords) {
  ASSERT_TRUE(session_->ReadJournal(0x40, 14));
  // Row 1 is kept for a title or an error, so record n stands in row n + 1 and record 10 in row
  // 11.
  EXPECT_EQ(session_->Names[2], "Запись 1");
  EXPECT_EQ(Row(2), "08:20:10  01/11/25  - сброс от интерфейсной команды");
  EXPECT_EQ(session_->Names[11], "Запись 10");
  EXPECT_EQ(view_.status[0], "Журнал прочитан...");
  ASSERT_TRUE(session_->ReadJournal(0x01, 14));
  // With 14 as the second argument this journal gives two times in each row; with 7 the next one
  // gives a single time.
  EXPECT_EQ(Row(3), "08:20:10  02/11/25 - 08:20:11  02/11/25");
  ASSERT_TRUE(session_->ReadJournal(0x03, 7));
  EXPECT_EQ(Row(4), "08:20:10  03/11/25");

  line_.Meter([](sim::Set4TmMeter& m) { m.journal_lengths.erase(0x3D); });
  EXPECT_FALSE(session_->ReadJournal(0x3D, 7));
  // The meter's refusal is written into row 1 in place of the journal, and no message box appears.
  EXPECT_EQ(Row(1), "Недопустимая команда или параметр");
  EXPECT_TRUE(view_.errors.empty());
}

TEST_F(Set4Session, WritesAndTheMetersAnswers) {
  // A fixed clock makes the bytes of the time command predictable.
  session_->Now = [] {
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    t.tm_wday = 3;
    return t;
  };
  ASSERT_TRUE(session_->SetClock());
  // Each part of the time is sent with its decimal digits as hexadecimal ones, so 58 seconds
  // become 0x58. The order is seconds, minutes, hours, weekday, day, month and two-digit year.
  EXPECT_EQ(line_.Line().back().body, (Bytes{0x03, 0x0C, 0x58, 0x59, 0x23, 0x03, 0x31, 0x12, 0x25, 0x01}));
  EXPECT_EQ(view_.status[0], "Время установлено...");

  // Code 16 is not zero, yet the write counts as successful; code 3 below does not.
  line_.Meter([](sim::Set4TmMeter& m) { m.write_code = 16; });
  ASSERT_TRUE(session_->WriteInterface(50));
  EXPECT_EQ(line_.Line().back().body, (Bytes{0x03, 0x15, 50}));
  EXPECT_EQ(view_.status[0], "Настройка интерфейса...Успешно...");

  line_.Meter([](sim::Set4TmMeter& m) { m.write_code = 3; });
  EXPECT_FALSE(session_->WriteRatio(0x1B, 0x0102, "Запись Кн..."));
  // The ratio 0x0102 goes out with its high byte first.
  EXPECT_EQ(line_.Line().back().body, (Bytes{0x03, 0x1B, 0x01, 0x02}));
  EXPECT_EQ(view_.errors,
            std::vector<std::string>{"Получен ответ: Не достаточен уровень доступа для удовлетворения запроса"});

  // The refusal is lifted and the line emptied, so the single request counted next belongs to the
  // address change.
  line_.Meter([](sim::Set4TmMeter& m) { m.write_code = 0; });
  line_.ClearLine();
  ASSERT_TRUE(session_->ChangeAddress(7));
  ASSERT_EQ(line_.Line().size(), 1u) << "no access request before the address change";
  EXPECT_EQ(line_.Line()[0].body, (Bytes{0x03, 0x05, 7}));
}

// The real transport: the poll over a pseudo-terminal, the meter hearing
// only the speed the window set.
TEST(Set4Pty, PollOverAPseudoTerminalAtTheWindowsSpeed) {
  testsupport::TempDir dir;
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(73);
  std::mutex mutex;
  sim::Set4TmMeter meter;
  meter.line_baud = 2400;
  // A request can arrive in several pieces, so they are collected until the meter has taken it
  // whole. The responder holds its own share of the buffer.
  auto pending = std::make_shared<Bytes>();
  const int master = pty.MasterFd();
  pty.StartResponder([&, pending, master](const Bytes& chunk) {
    std::lock_guard<std::mutex> lock(mutex);
    pending->insert(pending->end(), chunk.begin(), chunk.end());
    termios line{};
    int baud = 0;
    // The speed is read anew for every piece that arrives. Anything but 2400 becomes 0, which the
    // meter does not hear.
    if (::tcgetattr(master, &line) == 0 && cfgetospeed(&line) == B2400) baud = 2400;
    bool taken = false;
    // The value -1 stands in place of a parity, because the terminal does not keep one to compare.
    Bytes out = meter.Answer(*pending, baud, -1, &taken);
    if (taken) pending->clear();
    return out;
  });
  TRawRS232Connection connection;
  testsupport::Set4RecordingView view;
  electricity::Set4Tm2Session session(&connection, nullptr, &view, 73);
  session.Request.Address = 5;
  session.ExchangeTimeOut = 150;
  // Index 5 is 9600 while the meter listens at 2400, so the first poll must end in silence.
  session.BaudIndex = 5;
  EXPECT_FALSE(session.PollPass());
  ASSERT_FALSE(view.errors.empty());
  EXPECT_EQ(view.errors.front(), "СЭТ-4ТМ02 не отвечает...");
  view.errors.clear();
  // Changing the index is enough: the next PollPass sets the port to 2400 by itself.
  session.BaudIndex = 3;
  EXPECT_TRUE(session.PollPass());
  EXPECT_TRUE(view.errors.empty());
  EXPECT_EQ(session.Values[3], "1234567");
  // Mark parity reaches the terminal as CMSPAR with PARODD (a
  // pseudo-terminal drops PARENB itself); none clears them again.
  ASSERT_TRUE(session.SetupPort(3, 3));
  termios line{};
  ASSERT_EQ(::tcgetattr(master, &line), 0);
  // Both bits have to be set; PARODD alone would mean odd parity.
  EXPECT_EQ(line.c_cflag & (CMSPAR | PARODD), static_cast<tcflag_t>(CMSPAR | PARODD));
  ASSERT_TRUE(session.SetupPort(3, 0));
  ASSERT_EQ(::tcgetattr(master, &line), 0);
  EXPECT_EQ(line.c_cflag & (CMSPAR | PARODD), 0u);
  // The responder uses the meter and the mutex by reference, and both are destroyed before pty,
  // which was declared earlier. Stopping it here keeps it from running on after they are gone.
  pty.StopPeer();
}

}  // namespace
