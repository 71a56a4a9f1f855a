// The SPT941 and SPT943 polls against the simulated calculators on a
// pseudo-terminal: whole polls with every row, the speed change to 9600 and
// the fall-back to 2400, the error answers, an answer longer than asked,
// the faults, the network number search and an archive record.

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "heat/spt_polls.h"
#include "link/raw_serial_connection.h"
#include "link/serial_log.h"
#include "sim/controller_sim.h"
#include "sim/spt94x_meter_sim.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace {

// The COM number the pseudo-terminal is mapped to; the sessions must be given the same one to
// reach the simulator.
constexpr int kSptCom = 83;

// Stands in for the meter's window and keeps what a session tells it, so that tests can compare
// texts exactly. Errors and message boxes pile up until a test clears them, while each status
// panel and the caption hold only the last text.
struct SptRecordingView : heat::SptView {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int panel, const std::string& text) override { status[panel] = text; }
  void SetCaption(const std::string& text) override { caption = text; }
  void Refresh() override {}
  void MeterMessage(const std::string& caption_text, const std::string& text) override {
    // Caption and text are joined into one string, so a single comparison checks both.
    messages.push_back(caption_text + ": " + text);
  }
  std::vector<std::string> errors;
  std::vector<std::string> messages;
  std::string status[3];
  std::string caption;
};

// Puts a real serial channel on one end of a pseudo-terminal and the simulated calculator on the
// other. The parameter picks the model, false for the SPT941 and true for the SPT943. Sessions are
// locals of the tests and point at the connection, log and view here, so they are gone before the
// fixture's members are.
class SptPty : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kSptCom);
    // The model is chosen before the responder starts, so nothing else can be using the meter yet
    // and no lock is taken.
    meter_ = sim::Spt94xMeter(GetParam());
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) {
      // The responder and the test body share the meter, so both sides go through this mutex: here
      // for each chunk received, and in Meter() for the tests.
      std::lock_guard<std::mutex> lock(mutex_);
      return meter_.Take(chunk);
    });
    log_ = std::make_unique<SERIAL_LOG>(dir_.File("Spt.log"));
    log_->enable(true);
  }
  // The responder uses the mutex and the meter, which are declared after the pseudo-terminal and
  // so destroyed before it. It has to be stopped here, while they still exist.
  void TearDown() override { pty_.StopPeer(); }
  // Runs `f` on the meter under the lock. The plain `auto` result is a value, so a lambda that
  // returns the request list hands the test a copy it can look through after the lock is released.
  template <typename F>
  auto Meter(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  // Reads the speed through the master end of the pseudo-terminal, so it shows what the channel
  // really set on the line and not what the session believes.
  speed_t LineSpeed() {
    termios line{};
    EXPECT_EQ(::tcgetattr(pty_.MasterFd(), &line), 0);
    return cfgetospeed(&line);
  }

  // The directory comes first and the log last, so the log is destroyed before the directory its
  // file lives in.
  testsupport::TempDir dir_;
  testsupport::PtyPair pty_;
  std::mutex mutex_;
  sim::Spt94xMeter meter_;
  TRawRS232Connection connection_;
  SptRecordingView view_;
  std::unique_ptr<SERIAL_LOG> log_;
};

using Spt941Pty = SptPty;
using Spt943Pty = SptPty;
// Both suite names are aliases of one fixture, but googletest registers tests under the name
// written in TEST_P. Each suite therefore runs with its own model only, and the two may hold tests
// of the same name.
INSTANTIATE_TEST_SUITE_P(Spt941, Spt941Pty, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Spt943, Spt943Pty, ::testing::Values(true));

TEST_P(Spt941Pty, WholePollFillsTheRows) {
  heat::Spt941Session s(&connection_, log_.get(), &view_, kSptCom, "1");
  s.ExchangeTimeOut = 300;
  bool complete = false;
  EXPECT_EQ(s.Poll(0, &complete), heat::SptPollEnd::kEnded);
  ASSERT_TRUE(complete) << (view_.errors.empty() ? "" : view_.errors[0]);
  EXPECT_TRUE(s.DataFresh);
  EXPECT_EQ(view_.status[0], "Чтение 1");
  EXPECT_EQ(view_.status[1], "Данные получены... Повторов 0");
  EXPECT_EQ(view_.status[2], "Номер: 1");
  EXPECT_EQ(view_.caption.rfind("Теплосчетчик Логика-СПТ941 №1  [", 0), 0u) << view_.caption;
  const struct {
    int row;
    const char* value;
  } rows[] = {{1, "1.5"},
              {4, "70.5"},
              {6, "20.25"},
              {7, "3"},
              {8, "258"},
              {9, "1000.5     (От начала часа: 0.5 )"},
              {16, "1007.5     (От начала часа: 7.5 )"},
              {17, "12:34:56"},
              {18, "05/03/2024"},
              {19, "7"},
              {20, "2"},
              {21, "P01"},
              {61, "P41"},
              {62, "Есть"},
              {63, "Пуск"},
              {64, "0"},
              {66, "Да"}};
  // The numbers differ from row to row, so a row read from a neighbour's cell would fail: row 16
  // lies seven after row 9 and shows 1007.5 against 1000.5. Parameter n stands in row 20 + n, P41
  // in row 61.
  for (const auto& r : rows) EXPECT_EQ(s.Values[static_cast<size_t>(r.row)], r.value) << r.row;
  EXPECT_EQ(s.Names[15], "Накопленная тепловая энергия Q (MWh)");
  // A finished poll winds the countdown up to its full length; CountdownTick() then runs it down.
  EXPECT_EQ(s.Countdown, heat::kSptCountdown);
}

TEST_P(Spt941Pty, TemperatureOfPipeOneFromPipeTwoAndTheDifference) {
  // With only 0.4 stored for pipe one, the row shows pipe two plus the difference, 50 + 20 = 70,
  // and the star marks the value as worked out rather than measured.
  Meter([](sim::Spt94xMeter& m) {
    m.PutFloat(m.ram, 0x0200 + 16, 0.4f);
    m.PutFloat(m.ram, 0x0200 + 20, 50.0f);
    m.PutFloat(m.ram, 0x0200 + 24, 20.0f);
    return 0;
  });
  heat::Spt941Session s(&connection_, log_.get(), &view_, kSptCom, "1");
  s.ExchangeTimeOut = 300;
  bool complete = false;
  s.Poll(0, &complete);
  ASSERT_TRUE(complete);
  EXPECT_EQ(s.Values[4], "70 *");
}

TEST_P(Spt941Pty, SpeedChangeAndFallBack) {
  heat::Spt941Session s(&connection_, log_.get(), &view_, kSptCom, "1");
  s.ExchangeTimeOut = 300;
  bool complete = false;
  s.Poll(2, &complete);
  ASSERT_TRUE(complete) << (view_.errors.empty() ? "" : view_.errors[0]);
  // 0x42 with code 2 was sent at 2400 and the channel reopened at 9600.
  const auto requests = Meter([](sim::Spt94xMeter& m) { return m.requests; });
  // The size is asserted before indexing, so a poll that stopped early fails here and does not
  // read past the end of the list.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0][2], 0x3F);
  EXPECT_EQ(requests[1][2], 0x42);
  EXPECT_EQ(requests[1][3], 2);
  EXPECT_EQ(s.SpeedCode, 2);
  EXPECT_EQ(LineSpeed(), static_cast<speed_t>(B9600));
  // Ten seconds after the poll the next one starts again at 2400.
  for (int i = 0; i < heat::kSptCountdown; ++i) s.CountdownTick();
  // When the countdown runs out, the session drops to speed code 0 and closes the channel, so the
  // next poll has to open it again at 2400.
  EXPECT_EQ(s.SpeedCode, 0);
  EXPECT_FALSE(s.Channel.port_open);
  // The old requests are dropped so that index 1 below belongs to the second poll.
  Meter([](sim::Spt94xMeter& m) { return m.requests.clear(), 0; });
  s.Poll(2, &complete);
  EXPECT_TRUE(complete);
  const auto again = Meter([](sim::Spt94xMeter& m) { return m.requests; });
  ASSERT_GE(again.size(), 2u);
  EXPECT_EQ(again[1][2], 0x42) << "renegotiated from 2400";
}

// A spoilt answer to the speed change leaves the line at 2400 and the
// speed as it was: the change is not taken as done.
TEST_P(Spt941Pty, SpoiltSpeedChangeAnswerChangesNoSpeed) {
  using Fault = sim::Spt94xMeter::Fault;
  const struct {
    const char* name;
    Fault fault;
  } cases[] = {
      {"wrong checksum", Fault::kWrongChecksum},
      {"another command", Fault::kGarbled},
      {"cut short", Fault::kShort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fault is tied to command 0x42, so identification still succeeds and the poll gets as far
    // as the speed change. The meter outlives the loop's sessions, so its speed code and request
    // list are reset for every case.
    Meter([&](sim::Spt94xMeter& m) {
      m.fault = c.fault;
      m.fault_command = 0x42;
      m.speed_code = 0;
      m.requests.clear();
      return 0;
    });
    view_.errors.clear();
    heat::Spt941Session s(&connection_, log_.get(), &view_, kSptCom, "1");
    s.ExchangeTimeOut = 300;
    bool complete = false;
    s.Poll(2, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(s.SpeedCode, 0);
    // The line itself is checked besides SpeedCode: a channel reopened at 9600 after a spoilt
    // answer would no longer match a meter still at 2400.
    EXPECT_EQ(LineSpeed(), static_cast<speed_t>(B2400));
    ASSERT_FALSE(view_.errors.empty());
    const auto requests = Meter([](sim::Spt94xMeter& m) { return m.requests; });
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1][2], 0x42);
  }
}

TEST_P(Spt941Pty, ArchiveRecordAndTheMissingOne) {
  heat::Spt941Session s(&connection_, log_.get(), &view_, kSptCom, "1");
  s.ExchangeTimeOut = 300;
  // ReadArchive() is called here without a poll before it, so the channel has to be opened first.
  ASSERT_TRUE(s.PrepareChannel());
  // The interval index 23 becomes hour 0 of the same day, 5 March, which is the record the
  // simulator holds.
  ASSERT_TRUE(s.ReadArchive(2024, 3, 5, heat::SptArchiveHour(23), heat::kSptHourly, 0));
  EXPECT_EQ(s.Names[1], "Время архивации (почасовой архив)");
  EXPECT_EQ(s.Names[4], "Средняя температура в трубе 1 (°С)");
  EXPECT_EQ(s.Values[2], "2");
  EXPECT_EQ(s.Values[3], "5");
  EXPECT_EQ(s.Values[4], "10.5");
  // The archive read replaces the row names too, and rows the record does not fill lose theirs, so
  // no name of the current readings is left beside archive values.
  EXPECT_TRUE(s.Names[12].empty());
  // A record the meter does not have: its own box.
  EXPECT_FALSE(s.ReadArchive(2024, 3, 6, 1, heat::kSptHourly, 0));
  // Exactly one message also shows that the successful read before it raised none.
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0], "Сообщение от СПТ941: В архиве не найдены запрошенные Вами данные...");
  EXPECT_EQ(view_.status[1], "Ответ СПТ94x: Нет данных...");
  // Another code outside the archive gives its text.
  s.ArchiveMode = false;
  Meter([](sim::Spt94xMeter& m) { return m.error_code = 7; });
  std::array<uint8_t, 8> ident{};
  EXPECT_FALSE(s.Exchange(heat::SptIdentRequest(1), ident));
  EXPECT_EQ(view_.messages.back(), "Сообщение от СПТ941: Неизвестная ошибка...");
}

TEST_P(Spt941Pty, SearchFindsTheNumberAndEndsAtOneHundred) {
  Meter([](sim::Spt94xMeter& m) { return m.number = 7; });
  heat::Spt941Session s(&connection_, log_.get(), &view_, kSptCom, "1");
  s.ExchangeTimeOut = 300;  // the meter found must answer in time on a loaded machine
  // The search asks one number per poll: 5 and 6 stay silent and each moves Number on by one, and
  // the third poll finds the meter at 7, which ends the search.
  s.StartSearch(5);
  bool complete = false;
  EXPECT_EQ(s.Poll(0, &complete), heat::SptPollEnd::kSearchNext);
  EXPECT_EQ(s.Number, 6);
  EXPECT_EQ(s.Poll(0, &complete), heat::SptPollEnd::kSearchNext);
  EXPECT_EQ(s.Poll(0, &complete), heat::SptPollEnd::kEnded);
  EXPECT_EQ(view_.status[0], "Найден СПТ941 по адресу 7");
  EXPECT_FALSE(s.SearchMode);

  Meter([](sim::Spt94xMeter& m) { return m.number = 200; });
  // 100 is the last number tried, so one silent poll ends the search. Number then goes back to 7,
  // where the first search left it, and not to the 1 the session was built with.
  s.StartSearch(100);
  EXPECT_EQ(s.Poll(0, &complete), heat::SptPollEnd::kEnded);
  EXPECT_EQ(view_.status[0], "Поиск завершен...");
  EXPECT_EQ(s.Number, 7) << "the number before the search";
}

TEST_P(Spt941Pty, FaultsAreReportedAfterTheRetries) {
  using Fault = sim::Spt94xMeter::Fault;
  const struct {
    Fault fault;
    const char* text;
  } cases[] = {
      {Fault::kSilent, "Нет ответа от теплосчетчика ..."},
      {Fault::kWrongChecksum, "Ошибочные данные в ответе теплосчетчика ..."},
      {Fault::kGarbled, "Ошибочные данные в ответе теплосчетчика ..."},
  };
  for (const auto& c : cases) {
    Meter([&](sim::Spt94xMeter& m) { return m.fault = c.fault, 0; });
    view_.errors.clear();
    heat::Spt941Session s(&connection_, log_.get(), &view_, kSptCom, "1");
    // Kept short because a silent meter uses up the whole time on every attempt.
    s.ExchangeTimeOut = 80;
    bool complete = false;
    EXPECT_EQ(s.Poll(0, &complete), heat::SptPollEnd::kEnded);
    EXPECT_FALSE(complete);
    // One error for the whole poll: the failed attempts before the last one are not reported
    // separately.
    ASSERT_EQ(view_.errors.size(), 1u) << c.text;
    EXPECT_EQ(view_.errors[0], c.text);
  }
}

// No row but `kept` has a value.
bool NothingShownBut(const std::vector<std::string>& values, size_t kept) {
  // The row `kept` is not looked at, so it may be filled or empty; an empty list passes.
  for (size_t row = 0; row < values.size(); ++row)
    if (row != kept && !values[row].empty()) return false;
  return true;
}

// Several calculators share a bus: an answer that carries another number
// than the one asked is not this calculator's, whatever its checksum. It
// opens no link, fills no row and is no refusal of this one.
TEST_P(Spt941Pty, AnAnswerOfAnotherCalculatorIsNotTaken) {
  using Fault = sim::Spt94xMeter::Fault;
  // A null `error` means that no exact text is required for that case; the checks after the poll
  // still demand that no message box appears and that the refusal text for code 1 is absent.
  const struct {
    const char* name;
    int fault_command;
    int error_code;
    const char* error;
  } cases[] = {
      {"identification", 0x3F, -1, "Ошибочные данные в ответе теплосчетчика ..."},
      {"RAM reads", 0x52, -1, "Ошибочные данные при чтении ОЗУ теплосчетчика ..."},
      {"error answer", -1, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Meter([&](sim::Spt94xMeter& m) {
      m.fault = Fault::kWrongAddress;
      m.fault_command = c.fault_command;
      m.error_code = c.error_code;
      return 0;
    });
    // The view is shared by all cases, so its errors and messages are cleared before each one.
    view_.errors.clear();
    view_.messages.clear();
    heat::Spt941Session s(&connection_, log_.get(), &view_, kSptCom, "1");
    s.ExchangeTimeOut = static_cast<int>(sim::kLoadedMachineAnswerMs);
    bool complete = false;
    EXPECT_EQ(s.Poll(0, &complete), heat::SptPollEnd::kEnded);
    EXPECT_FALSE(complete);
    // Row 19 is exempt because the version comes from identification, which goes through in the
    // RAM case before the reads fail.
    EXPECT_TRUE(NothingShownBut(s.Values, 19));  // the version
    EXPECT_TRUE(view_.messages.empty()) << view_.messages.front();
    if (c.error) EXPECT_EQ(view_.errors, std::vector<std::string>{c.error});
    EXPECT_EQ(std::count(view_.errors.begin(), view_.errors.end(), "Ответ СПТ94x: Защита от ввода параметра..."), 0);
  }
}

TEST_P(Spt943Pty, AnAnswerOfAnotherCalculatorIsNotTaken) {
  using Fault = sim::Spt94xMeter::Fault;
  // The SPT943 session reports a refusal sent under another number as no answer at all, while a
  // wrong number in an identification or RAM answer is reported as wrong data.
  const struct {
    const char* name;
    int fault_command;
    int error_code;
    const char* error;
  } cases[] = {
      {"identification", 0x3F, -1, "Ошибочные данные в ответе теплосчетчика ..."},
      {"RAM reads", 0x52, -1, "Ошибочные данные при чтении ОЗУ теплосчетчика ..."},
      {"error answer", -1, 1, "Нет ответа от теплосчетчика ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Meter([&](sim::Spt94xMeter& m) {
      m.fault = Fault::kWrongAddress;
      m.fault_command = c.fault_command;
      m.error_code = c.error_code;
      return 0;
    });
    view_.errors.clear();
    heat::Spt943Session s(&connection_, log_.get(), &view_, kSptCom, "1");
    s.ExchangeTimeOut = static_cast<int>(sim::kLoadedMachineAnswerMs);
    bool complete = false;
    EXPECT_EQ(s.Poll(0, &complete), heat::SptPollEnd::kEnded);
    EXPECT_FALSE(complete);
    EXPECT_TRUE(NothingShownBut(s.Values, 47));  // the version
    EXPECT_EQ(view_.errors, std::vector<std::string>{c.error});
  }
}

TEST_P(Spt943Pty, WholePollFillsTheRows) {
  heat::Spt943Session s(&connection_, log_.get(), &view_, kSptCom, "1");
  s.ExchangeTimeOut = 300;
  bool complete = false;
  EXPECT_EQ(s.Poll(0, &complete), heat::SptPollEnd::kEnded);
  ASSERT_TRUE(complete) << (view_.errors.empty() ? "" : view_.errors[0]);
  EXPECT_EQ(view_.status[1], "Данные получены...  Повторов: 0");
  const struct {
    int row;
    const char* value;
  } rows[] = {{1, "1.5"},      {6, "20.25"},     {11, "9.5"},     {12, "3"},       {13, "258"},
              {14, "1000.5"},  {20, "1006.5"},  {22, "1008.5"},  {23, "101.5"},   {34, "3"},
              {36, "2000.25"}, {43, "2007.25"}, {44, "2008.25"}, {45, "12:34:56"}, {46, "05/03/2024"},
              {47, "7"},       {48, "2"},       {68, "P20"}};
  // The second block of rows repeats the first one 22 rows further down: row 1 shows 1.5 and row
  // 23 shows 101.5, row 14 shows 1000.5 and row 36 shows 2000.25. The different fractions would
  // give away totals taken from the wrong block. Parameter n stands in row 48 + n.
  for (const auto& r : rows) EXPECT_EQ(s.Values[static_cast<size_t>(r.row)], r.value) << r.row;
  EXPECT_EQ(s.Names[4], "TB1:Давление теплоносителя в трубе 1 (бар)");
  EXPECT_EQ(s.Names[20], "TB1:Тепловая энергия Q (MWh)");
}

TEST_P(Spt943Pty, LongAnswerAndErrorAnswer) {
  heat::Spt943Session s(&connection_, log_.get(), &view_, kSptCom, "1");
  s.ExchangeTimeOut = 200;
  ASSERT_TRUE(s.PrepareChannel());
  // A page answer is 64 + 5 = 69 bytes, so one extra byte makes 70; the answer is refused for its
  // length although the page itself has arrived.
  Meter([](sim::Spt94xMeter& m) { return m.extra_byte = true; });
  std::array<uint8_t, heat::kSptPageLength> page{};
  EXPECT_FALSE(s.Exchange(heat::SptFlashRequest(1, 0x0200), page));
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0], "Получено байт: 70 вместо 69");
  Meter([](sim::Spt94xMeter& m) {
    m.extra_byte = false;
    m.error_code = 1;
    return 0;
  });
  ::usleep(50000);
  // Whatever is left of the long answer has to be gone before the next request, or it would be
  // read as the start of the next answer. The pause lets late bytes arrive so that the purge
  // catches them.
  s.Channel.Purge();
  EXPECT_FALSE(s.Exchange(heat::SptFlashRequest(1, 0x0200), page));
  // The errors were not cleared in between, so the refusal is the second entry.
  ASSERT_EQ(view_.errors.size(), 2u);
  EXPECT_EQ(view_.errors[1], "Ответ СПТ94x: Защита от ввода параметра...");
}

// A spoilt error answer is not told as the calculator's refusal, and a
// page cut short is not taken.
TEST_P(Spt943Pty, SpoiltErrorAnswersAndCutPagesAreNotTaken) {
  using Fault = sim::Spt94xMeter::Fault;
  const std::string refusal = "Ответ СПТ94x: Защита от ввода параметра...";
  const struct {
    const char* name;
    int error_code;
    Fault fault;
  } cases[] = {
      {"error answer, wrong check sum", 1, Fault::kWrongChecksum},
      {"error answer, another command", 1, Fault::kGarbled},
      {"error answer cut short", 1, Fault::kShort},
      {"page cut short", -1, Fault::kShort},
  };
  heat::Spt943Session s(&connection_, log_.get(), &view_, kSptCom, "1");
  // An error answer is shorter than the page asked: each waits the whole
  // time for the rest, and a loaded machine may hold the answer up.
  s.ExchangeTimeOut = static_cast<int>(sim::kLoadedMachineAnswerMs);
  ASSERT_TRUE(s.PrepareChannel());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Meter([&](sim::Spt94xMeter& m) {
      m.error_code = c.error_code;
      m.fault = c.fault;
      return 0;
    });
    // One session and one open channel serve all cases, so bytes left from the previous spoilt
    // answer are thrown away first.
    s.Channel.Purge();
    view_.errors.clear();
    std::array<uint8_t, heat::kSptPageLength> page{};
    EXPECT_FALSE(s.Exchange(heat::SptFlashRequest(1, 0x0200), page));
    EXPECT_EQ(std::count(view_.errors.begin(), view_.errors.end(), refusal), 0);
    EXPECT_TRUE(view_.messages.empty());
  }
  // The counter-check: the same error code without a fault must give the refusal exactly once.
  // Without it, the zero counts above could simply mean that the meter never sent one.
  Meter([](sim::Spt94xMeter& m) {
    m.fault = Fault::kNone;
    m.error_code = 1;
    return 0;
  });
  s.Channel.Purge();
  view_.errors.clear();
  std::array<uint8_t, heat::kSptPageLength> page{};
  EXPECT_FALSE(s.Exchange(heat::SptFlashRequest(1, 0x0200), page));
  EXPECT_EQ(view_.errors, std::vector<std::string>{refusal});  // the same refusal whole
}

TEST_P(Spt943Pty, SilentMeterIsReportedOnce) {
  Meter([](sim::Spt94xMeter& m) { return m.fault = sim::Spt94xMeter::Fault::kSilent; });
  heat::Spt943Session s(&connection_, log_.get(), &view_, kSptCom, "1");
  s.ExchangeTimeOut = 80;
  bool complete = false;
  s.Poll(0, &complete);
  EXPECT_FALSE(complete);
  // The retries of a silent meter end in a single error, as with the SPT941.
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0], "Нет ответа от теплосчетчика ...");
}

}  // namespace
