// The Mercury 200 and Mercury 203 exchanges against the simulated meter on
// a pseudo-terminal: the chosen reads, the load-control write, the repeats
// of short answers, the echo line, CRC errors, the two tables (also when
// the table window goes away), the Mercury 203's fixed poll with a meter
// that lacks the reactive power, and its relay and address writes, done
// only on their own answer.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "electricity/merc200_pty_fixture.h"

namespace {

using testsupport::Merc200Pty;

// A table window that records its cells and can go away after a row.
struct Merc200TableRecorder : electricity::EnergyTableView {
  bool SetCell(int row, int column, const std::string& text) override {
    if (close_after_row > 0 && row > close_after_row) return false;
    cells[{row, column}] = text;
    return true;
  }
  std::map<std::pair<int, int>, std::string> cells;
  int close_after_row = 0;
};

TEST_F(Merc200Pty, AllReadsFillTheRowsAndEveryFrameCarriesTheAddress) {
  WithMeter([](sim::Merc200Meter& m) { return m.address = 477780; });
  auto session = Open200("00477780", true);
  WithMeter([](sim::Merc200Meter& m) { return m.is203 = false; });
  ASSERT_TRUE(session->PollPass()) << (view_.errors.empty() ? "" : view_.errors[0]);
  EXPECT_TRUE(session->DataFresh);
  EXPECT_EQ(view_.status[0], "Чтение номер 1");
  EXPECT_EQ(view_.status[1], "Данные получены...");
  EXPECT_EQ(view_.status[2], "Повторов: 0");
  EXPECT_EQ(view_.caption.rfind("Электросчетчик Меркурий-200 №00477780  [", 0), 0u) << view_.caption;
  for (int row = 1; row <= electricity::kMerc200Rows; ++row)
    EXPECT_FALSE(session->Values[static_cast<size_t>(row)].empty()) << row;
  EXPECT_EQ(session->Values[1], "12:34:56");
  EXPECT_EQ(session->Values[21], "Не поддерживается");
  // 18 requests: no 0x6D for a Mercury 200.
  const std::vector<uint8_t> heard = Heard(18);
  EXPECT_EQ(heard.size(), 18u);
  for (const uint8_t command : heard) EXPECT_NE(command, 0x6D);
  // Every frame on the line starts with the address 00 07 4A 54.
  const std::vector<uint8_t> line = pty_.Received();
  size_t at = 0;
  int frames = 0;
  while (at + 7 <= line.size()) {
    EXPECT_EQ(line[at], 0x00);
    EXPECT_EQ(line[at + 1], 0x07);
    EXPECT_EQ(line[at + 2], 0x4A);
    EXPECT_EQ(line[at + 3], 0x54);
    at += line[at + 4] == 0x30 ? 8 : 7;
    ++frames;
  }
  EXPECT_EQ(frames, 18);
  EXPECT_EQ(at, line.size());
  EXPECT_NE(Journal().find("Установка параметров обмена 9600,N,1..."), std::string::npos);
}

TEST_F(Merc200Pty, OnlyTheChosenReadsGoOut) {
  auto session = Open200("477780", false);
  session->ReadFlags.fill(false);
  session->ReadFlags[electricity::kMerc200LoadControlFlag] = true;
  ASSERT_TRUE(session->PollPass());
  EXPECT_EQ(Heard(1), std::vector<uint8_t>{0x6D});
  EXPECT_EQ(session->Values[21], "Включено");

  // A Mercury 200 with only the load control chosen sends nothing.
  ClearHeard();
  auto m200 = Open200("477780", true);
  m200->ReadFlags.fill(false);
  m200->ReadFlags[electricity::kMerc200LoadControlFlag] = true;
  ASSERT_TRUE(m200->PollPass());
  EXPECT_EQ(m200->Values[21], "Не поддерживается");
  EXPECT_TRUE(Heard().empty());

  // Nothing chosen: the poll stops with its text.
  m200->ReadFlags.fill(false);
  EXPECT_FALSE(m200->PollPass());
  ASSERT_FALSE(view_.errors.empty());
  EXPECT_EQ(view_.errors.back(), "Не заданы читаемые параметры...");
}

TEST_F(Merc200Pty, PendingLoadControlGoesOutFirstAndIsConsumed) {
  auto session = Open200("477780", false);
  session->ReadFlags.fill(false);
  session->ReadFlags[electricity::kMerc200LoadControlFlag] = true;
  session->PendingLoadControl = electricity::kMercLoadOff;
  ASSERT_TRUE(session->PollPass());
  EXPECT_EQ(Heard(2), (std::vector<uint8_t>{0x71, 0x6D}));
  EXPECT_EQ(WithMeter([](sim::Merc200Meter& m) { return m.heard[0].data; }), std::vector<uint8_t>{0xAA});
  EXPECT_EQ(session->Values[21], "Выключено");
  EXPECT_EQ(session->PendingLoadControl, -1);

  // A failed write stops the poll and drops the code.
  WithMeter([](sim::Merc200Meter& m) { return m.fault = sim::Merc200Meter::Fault::kSilent; });
  session->Link.TimeOut = 50;
  session->PendingLoadControl = electricity::kMercLoadByLimits;
  EXPECT_FALSE(session->PollPass());
  EXPECT_EQ(session->PendingLoadControl, -1);
  ASSERT_FALSE(view_.errors.empty());
  EXPECT_EQ(view_.errors.back(), "Меркурий не отвечает...");
}

TEST_F(Merc200Pty, ShortAnswersAreSentElevenTimesThenReported) {
  WithMeter([](sim::Merc200Meter& m) { return m.fault = sim::Merc200Meter::Fault::kShort; });
  auto session = Open200("477780", false);
  session->Link.TimeOut = 250;
  EXPECT_FALSE(session->PollPass());
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0], "Получено байт: 10 вместо 14");
  EXPECT_EQ(Heard(11).size(), 11u);
  EXPECT_EQ(session->Link.RetryCount, 10);
  EXPECT_FALSE(session->DataFresh);

  // Two short answers, then whole ones: the poll completes with 2 repeats.
  ClearHeard();
  WithMeter([](sim::Merc200Meter& m) { return m.fault_count = 2; });
  view_.errors.clear();
  ASSERT_TRUE(session->PollPass());
  EXPECT_EQ(view_.status[2], "Повторов: 2");
  EXPECT_NE(Journal().find(" Повторная попытка номер: 2"), std::string::npos);
}

TEST_F(Merc200Pty, EchoLineAndWrongCrc) {
  WithMeter([](sim::Merc200Meter& m) { return m.echo = true; });
  auto session = Open200("477780", false);
  session->Link.TimeOut = 300;
  session->ReadFlags.fill(false);
  session->ReadFlags[1] = true;
  // Without "Эхо" the request comes back before the answer: 21 bytes.
  EXPECT_FALSE(session->PollPass());
  ASSERT_FALSE(view_.errors.empty());
  EXPECT_EQ(view_.errors.back(), "Получено байт: 21 вместо 14");
  session->Link.Echo = true;
  ASSERT_TRUE(session->PollPass());
  EXPECT_EQ(session->Values[2], "15/12/25 (день недели - 03)");

  // A wrong CRC is reported at once, without a repeat.
  WithMeter([](sim::Merc200Meter& m) {
    m.echo = false;
    m.fault = sim::Merc200Meter::Fault::kWrongChecksum;
    m.heard.clear();
    return 0;
  });
  session->Link.Echo = false;
  EXPECT_FALSE(session->PollPass());
  EXPECT_EQ(view_.errors.back(), "Ошибка в контрольной сумме ответа...");
  EXPECT_EQ(Heard(1).size(), 1u);
}

TEST_F(Merc200Pty, TooLongAnAnswerEndsThePollWithItsText) {
  WithMeter([](sim::Merc200Meter& m) {
    m.data[0x21].push_back(0x99);
    m.data[0x21].push_back(0x98);
    return 0;
  });
  auto session = Open200("477780", false);
  EXPECT_FALSE(session->PollPass());
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0], "Получено байт: 16 вместо 14");
  EXPECT_EQ(Heard(1).size(), 1u);
}

TEST_F(Merc200Pty, TablesFillTheirRowsAndStopWhenTheWindowGoes) {
  auto session = Open200("477780", false);
  ASSERT_TRUE(session->EnsureChannel());
  Merc200TableRecorder energy;
  ASSERT_TRUE(session->ReadEnergyTable(&energy));
  EXPECT_EQ((energy.cells[{1, 0}]), "За январь (кВт*ч)");
  EXPECT_EQ((energy.cells[{12, 0}]), "За декабрь (кВт*ч)");
  EXPECT_EQ((energy.cells[{12, 4}]), "0000003C");

  ClearHeard();
  Merc200TableRecorder zones;
  ASSERT_TRUE(session->ReadZoneTable(&zones));
  EXPECT_EQ(Heard(96).size(), 96u);
  EXPECT_EQ((zones.cells[{1, 0}]), "Месяц-январь: Понедельник");
  EXPECT_EQ((zones.cells[{96, 0}]), "Месяц-декабрь: Праздник");
  EXPECT_EQ((zones.cells[{1, 2}]), "T3=07:30");
  EXPECT_EQ((zones.cells[{1, 8}]), "-");

  // The window closed after row 5: the reading stops there.
  ClearHeard();
  Merc200TableRecorder closed;
  closed.close_after_row = 5;
  EXPECT_FALSE(session->ReadZoneTable(&closed));
  EXPECT_EQ(Heard(6).size(), 6u);
  EXPECT_EQ(closed.cells.count({6, 0}), 0u);
}

TEST_F(Merc200Pty, Mercury203PollGoesOnWithoutReactivePower) {
  WithMeter([](sim::Merc200Meter& m) {
    m.address = 1234567;
    m.unknown.insert(0x86);
    return 0;
  });
  auto session = Open203("1234567");
  session->Link.TimeOut = 300;  // a loaded machine answers late
  ASSERT_TRUE(session->PollPass()) << (view_.errors.empty() ? "" : view_.errors[0]);
  const std::vector<uint8_t> heard = Heard(29);
  EXPECT_EQ(heard.size(), 29u);
  EXPECT_EQ(session->Values[9], "");
  EXPECT_EQ(session->Values[8].substr(0, 6), "U=220" + std::string(1, session->DecimalSeparator));
  EXPECT_EQ(session->Values[27], "563412");
  for (int row = 1; row <= electricity::kMerc203Rows; ++row) {
    if (row == 9) continue;
    EXPECT_FALSE(session->Values[static_cast<size_t>(row)].empty()) << row;
  }
  EXPECT_EQ(view_.status[2], "Последний успешный: 1234567");
  EXPECT_EQ(view_.caption.rfind("Прибор адрес 1234567  [", 0), 0u) << view_.caption;
  EXPECT_EQ(view_.errors, std::vector<std::string>{"Меркурий-203 не отвечает..."});
}

TEST_F(Merc200Pty, Mercury203WritesAndSpeed) {
  WithMeter([](sim::Merc200Meter& m) { return m.address = 1234567; });
  auto session = Open203("1234567");
  session->BaudIndex = 4;
  ASSERT_TRUE(session->OpenChannelAtBaud());
  EXPECT_NE(Journal().find("Установка посл.интерфейса: скорость=4800 Четность: NO"), std::string::npos);
  session->BaudIndex = 5;
  ASSERT_TRUE(session->OpenChannelAtBaud());

  ASSERT_TRUE(session->WriteRelay(false));
  EXPECT_EQ(WithMeter([](sim::Merc200Meter& m) { return m.load_control; }), 0xAA);
  ASSERT_TRUE(session->WriteRelay(true));
  EXPECT_EQ(WithMeter([](sim::Merc200Meter& m) { return m.load_control; }), 0x00);
  ASSERT_TRUE(session->WriteAddress(true, "16909060"));
  EXPECT_EQ(WithMeter([](sim::Merc200Meter& m) { return m.group_address; }), 16909060u);
  ASSERT_TRUE(session->WriteAddress(false, "42"));
  EXPECT_EQ(WithMeter([](sim::Merc200Meter& m) { return m.address; }), 42u);
  // The window still addresses the old number: no answer.
  session->Link.TimeOut = 50;
  EXPECT_FALSE(session->WriteRelay(true));
  EXPECT_EQ(view_.errors.back(), "Меркурий-203 не отвечает...");
  session->AddressText = "42";
  session->Link.TimeOut = 300;  // a loaded machine answers late
  EXPECT_TRUE(session->WriteRelay(true));
}

// A write is done only on the answer of this meter to this command: an
// answer under another address or naming another command, its CRC right,
// is a failure with its own text, not "Реле успешно включено...".
TEST_F(Merc200Pty, Mercury203WriteAnsweredForAnotherMeterOrCommandFails) {
  WithMeter([](sim::Merc200Meter& m) { return m.address = 1234567; });
  auto session = Open203("1234567");
  ASSERT_TRUE(session->OpenChannelAtBaud());
  using Fault = sim::Merc200Meter::Fault;
  struct Write {
    const char* name;
    bool (*run)(electricity::Merc203Session&);
  };
  const Write writes[] = {
      {"relay on", [](electricity::Merc203Session& s) { return s.WriteRelay(true); }},
      {"relay off", [](electricity::Merc203Session& s) { return s.WriteRelay(false); }},
      {"group address", [](electricity::Merc203Session& s) { return s.WriteAddress(true, "16909060"); }},
      {"network address", [](electricity::Merc203Session& s) { return s.WriteAddress(false, "1234567"); }},
  };
  for (const Fault fault : {Fault::kWrongAddress, Fault::kOtherCommand}) {
    for (const Write& w : writes) {
      SCOPED_TRACE(std::string(w.name) + (fault == Fault::kWrongAddress ? ", another address" : ", another command"));
      WithMeter([fault](sim::Merc200Meter& m) {
        m.fault = fault;
        return m.fault_count = 1;
      });
      view_.errors.clear();
      EXPECT_FALSE(w.run(*session));
      EXPECT_EQ(view_.errors, std::vector<std::string>{"Ответ не соответствует запросу..."});
      // The next answer is the meter's own again.
      view_.errors.clear();
      EXPECT_TRUE(w.run(*session));
      EXPECT_TRUE(view_.errors.empty());
    }
  }
}

}  // namespace
