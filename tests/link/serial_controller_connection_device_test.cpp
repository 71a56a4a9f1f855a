// The serial controller connection on a pseudo-terminal with the controller
// simulator at the far end of the line.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/serial_port.h"
#include "link/controller_connection.h"
#include "link/exchange_spy.h"
#include "link/mzr_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/ticks.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "support/ask_flag.h"
#include "support/scripted_dialogs.h"

namespace {

using testsupport::AskFlag;

constexpr int kSerialControllerCom = 41;

struct TextSpy : ControllerSpySink {
  TextSpy() { spy::SetControllerSpySink(this); }
  ~TextSpy() override { spy::SetControllerSpySink(nullptr); }
  void AddBytes(const uint8_t*, int32_t, const uint8_t*, int32_t) override {}
  void AddByte(uint8_t, uint16_t) override {}
  void AddText(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// Tries a block is given when one of its answers comes `late_ms` late: the
// tries given up while the answer is on its way, the one it lands in (taken
// for what it is, with a wait for a quiet line after it) and the one that
// goes through. The simulator holds the answer back by sleeping, and on a
// loaded machine it can wake past the end of the try it was meant for; one
// more try lets the answer land in the next one.
int32_t TriesForALateAnswer(uint32_t late_ms) {
  return static_cast<int32_t>(late_ms / TRS232Connection::kByteAnswerMs) + 3;
}

class ControllerOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(on_pty.ok());
    on_pty.MapAsCom(kSerialControllerCom);
  }

  // Exchanges of the transcript as "received>answer" pairs, answers "--"
  // when none was sent.
  std::vector<std::string> Transcript() {
    std::vector<std::string> out;
    char text[16];
    for (const auto& e : controller.Transcript()) {
      if (e.answer < 0)
        std::snprintf(text, sizeof text, "%02X>--", e.received);
      else
        std::snprintf(text, sizeof text, "%02X>%02X", e.received, e.answer);
      out.push_back(text);
    }
    return out;
  }
  // The transcript with the controller's own times, for failure messages:
  // "ms since the first byte: received>answer", "+held ms" for an answer
  // held back.
  std::string TimedTranscript() {
    std::string out;
    char text[48];
    const std::vector<sim::ControllerSim::Exchange> t = controller.Transcript();
    for (const auto& e : t) {
      const auto at = static_cast<unsigned long long>(e.at_ms - t.front().at_ms);
      if (e.answer < 0)
        std::snprintf(text, sizeof text, " %llu:%02X>--", at, e.received);
      else
        std::snprintf(text, sizeof text, " %llu:%02X>%02X", at, e.received, e.answer);
      out += text;
      if (e.delay_ms) out += "+" + std::to_string(e.delay_ms);
    }
    return out;
  }
  int Commands(uint8_t command) {
    int n = 0;
    for (const auto& e : controller.Transcript()) n += e.received == command;
    return n;
  }

  sim::ControllerOnPty on_pty{250};
  sim::ControllerSim& controller = on_pty.sim;
};

TEST_F(ControllerOnPty, OpenConnectIdentifyAndByteTranscript) {
  TRS232Connection connection(std::to_string(kSerialControllerCom));
  ASSERT_TRUE(connection.Open()) << connection.GetLastErrorText();
  ASSERT_TRUE(connection.Connect()) << connection.GetLastErrorText();
  EXPECT_EQ(connection.GetLastError(), 0);
  EXPECT_EQ(connection.link_quality(), 100);
  // The ping is a read of the clock: 5, then 6 data bytes and the sum.
  std::vector<std::string> t = Transcript();
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[0], "05>05");

  ASSERT_TRUE(connection.ReadId(nullptr));
  EXPECT_EQ(connection.GetVersionText(), "ФНВ-RS/ТП версия 250");
  EXPECT_EQ(connection.GetPortDescription(200), "COM41 на 19200");

  // A write of one byte 0x12 is answered c, 0xED, 0xED.
  controller.ClearTranscript();
  uint8_t data = 0x12;
  ASSERT_TRUE(connection.WriteBlock(48, &data, 1, 10));
  EXPECT_EQ(Transcript(), (std::vector<std::string>{"30>30", "12>ED", "12>ED"}));

  // A read of 0 bytes sends c, then one 0xFF that is answered with the sum 0.
  controller.SetCommand(0x70, [] {
    sim::CommandSpec s;
    s.kind = sim::CommandSpec::Kind::kRead;
    s.length = 0;
    return s;
  }());
  controller.ClearTranscript();
  ASSERT_TRUE(connection.ReadBlock(0x70, nullptr, 0, 10));
  EXPECT_EQ(Transcript(), (std::vector<std::string>{"70>70", "FF>00"}));

  EXPECT_TRUE(connection.Close());
  EXPECT_FALSE(connection.connected());
}

TEST_F(ControllerOnPty, LocalPortClosedBetweenUses) {
  TRS232Connection connection(std::to_string(kSerialControllerCom));
  ASSERT_TRUE(connection.Open());
  ASSERT_TRUE(connection.Connect());
  ASSERT_TRUE(connection.EndUse());
  EXPECT_FALSE(connection.port()->IsOpen());
  EXPECT_TRUE(connection.connected());
  EXPECT_FALSE(connection.busy());
  ASSERT_TRUE(connection.BeginUse());
  EXPECT_TRUE(connection.busy());
  EXPECT_TRUE(connection.port()->IsOpen());
  uint8_t count = 0;
  EXPECT_TRUE(connection.ReadBlock(50, &count, 1, 10));
  EXPECT_TRUE(connection.EndUse());
  EXPECT_FALSE(connection.busy());
}

// A local port stays open across the uses inside a use (a window and the
// commands it runs) and closes after the outermost; a use whose port
// cannot be opened is not counted.
TEST_F(ControllerOnPty, NestedUsesKeepTheLocalPortOpen) {
  TRS232Connection connection(std::to_string(kSerialControllerCom));
  ASSERT_TRUE(connection.Open());
  ASSERT_TRUE(connection.Connect());
  ASSERT_TRUE(connection.EndUse());
  ASSERT_TRUE(connection.BeginUse());
  for (int command = 0; command < 2; ++command) {
    ASSERT_TRUE(connection.BeginUse());
    uint8_t count = 0;
    EXPECT_TRUE(connection.ReadBlock(50, &count, 1, 10));
    EXPECT_TRUE(connection.EndUse());
    EXPECT_TRUE(connection.port()->IsOpen()) << command;
    EXPECT_TRUE(connection.busy()) << command;
  }
  EXPECT_TRUE(connection.EndUse());
  EXPECT_FALSE(connection.port()->IsOpen());
  EXPECT_FALSE(connection.busy());

  COM other;
  other.SetPortIndex(kSerialControllerCom - 1);
  ASSERT_TRUE(other.OpenByName());
  EXPECT_FALSE(connection.BeginUse());
  EXPECT_EQ(connection.use_count(), 0);
  other.Close();
  ASSERT_TRUE(connection.BeginUse()) << connection.GetLastErrorText();
  EXPECT_TRUE(connection.EndUse());
  EXPECT_FALSE(connection.port()->IsOpen());
}

TEST_F(ControllerOnPty, BusyAndMissingPorts) {
  COM other;
  other.SetPortIndex(kSerialControllerCom - 1);
  ASSERT_TRUE(other.OpenByName());
  TRS232Connection busy(std::to_string(kSerialControllerCom));
  EXPECT_FALSE(busy.Open());
  EXPECT_EQ(busy.GetLastError(), zvderr::kPortBusy);
  EXPECT_EQ(busy.link_quality(), 0);
  // A box names the port and its device after the error's own text.
  EXPECT_EQ(busy.GetLastErrorTextNamingPort(), "Указанный порт занят другим приложением (COM" +
                                                   std::to_string(kSerialControllerCom) + ": " +
                                                   on_pty.pty.SlavePath() + ")");
  other.Close();

  TRS232Connection missing("199");
  EXPECT_FALSE(missing.Open());
  EXPECT_EQ(missing.GetLastError(), zvderr::kPortMissing);
  EXPECT_EQ(missing.GetLastErrorText(), "Указанный порт отствует в системе");
  EXPECT_EQ(missing.GetLastErrorTextNamingPort(),
            "Указанный порт отствует в системе (COM199: устройство не найдено)");
  EXPECT_FALSE(missing.Connect());
  // An error that is not the port's names none.
  EXPECT_EQ(missing.GetLastErrorTextNamingPort(), "Нет подключения к ФНВ");
}

// A site's port stored damaged ("41x" in ormix.ini or object.par) is no
// COM41: no port is opened, and the error names the stored text. The MZR
// connections read their line texts the same way.
TEST_F(ControllerOnPty, ADamagedPortTextOpensNoPort) {
  const std::string com = std::to_string(kSerialControllerCom);
  for (const std::string& text : std::vector<std::string>{com + "x", com + ",115200x", com + ".5", "x" + com, com + "abc", "-1", "256"}) {
    SCOPED_TRACE(text);
    TRS232Connection connection(text);
    EXPECT_FALSE(connection.Open());
    EXPECT_EQ(connection.GetLastError(), zvderr::kBadPortName);
    EXPECT_EQ(connection.GetLastErrorTextNamingPort(), "Неверное имя COM порта (\"" + text + "\")");
    EXPECT_FALSE(connection.port()->IsOpen());
  }
  for (const std::string& text : std::vector<std::string>{com + "x,5", com + ",5x", com + ",300", "abc,5"}) {
    SCOPED_TRACE(text);
    TRUFConnection connection(text);
    EXPECT_FALSE(connection.Open());
    EXPECT_EQ(connection.GetLastError(), zvderr::kBadPortName);
    EXPECT_FALSE(connection.port()->IsOpen());
  }
  EXPECT_TRUE(controller.Transcript().empty()) << "a byte reached the controller";
  // The whole texts open: with blanks, the speed named, the speed left out.
  for (const std::string& text : {com, " " + com + " ", com + ",115200", com + ","}) {
    SCOPED_TRACE(text);
    TRS232Connection connection(text);
    EXPECT_TRUE(connection.Open()) << connection.GetLastErrorText();
    connection.Close();
  }
}

TEST_F(ControllerOnPty, SilentControllerWithoutQuestion) {
  AskFlag off(0);
  TRS232Connection connection(std::to_string(kSerialControllerCom));
  ASSERT_TRUE(connection.Open());
  ASSERT_TRUE(connection.Connect());
  TextSpy spy;
  controller.SetFault(sim::Fault::kNoReply);
  controller.ClearTranscript();
  uint8_t clock[6];
  uint64_t start = sys::GetTickCount64();
  EXPECT_FALSE(connection.ReadBlock(5, clock, 6, 10));
  uint64_t elapsed = sys::GetTickCount64() - start;
  EXPECT_EQ(connection.GetLastError(), zvderr::kNoAnswer);
  // From 100 after the connect, eleven samples of 0 (ten tries and the end).
  EXPECT_EQ(connection.link_quality(), 7);
  EXPECT_EQ(Commands(5), 10);
  EXPECT_GE(elapsed, 10u * 500u);
  EXPECT_LT(elapsed, 30000u);
  ASSERT_FALSE(spy.texts.empty());
  EXPECT_EQ(spy.texts.back(), "ОШИБКА: ФНВ не отвечает [32]");
}

TEST_F(ControllerOnPty, SilentControllerFromTheStart) {
  AskFlag off(0);
  controller.SetFault(sim::Fault::kNoReply);
  TRS232Connection connection(std::to_string(kSerialControllerCom));
  ASSERT_TRUE(connection.Open());
  EXPECT_FALSE(connection.Connect());
  EXPECT_EQ(connection.GetLastError(), zvderr::kNoAnswer);
  EXPECT_EQ(connection.GetLastErrorTextNamingPort(), "ФНВ не отвечает (COM" + std::to_string(kSerialControllerCom) +
                                                         ": " + on_pty.pty.SlavePath() + ")");
  EXPECT_EQ(connection.link_quality(), 0);
  EXPECT_FALSE(connection.connected());
  uint8_t clock[6];
  EXPECT_FALSE(connection.ReadBlock(5, clock, 6, 10));
  EXPECT_EQ(connection.GetLastError(), zvderr::kNotConnected);
}

TEST_F(ControllerOnPty, SilentControllerQuestionYesThenNo) {
  AskFlag on(1);
  TRS232Connection connection(std::to_string(kSerialControllerCom));
  ASSERT_TRUE(connection.Open());
  ASSERT_TRUE(connection.Connect());
  controller.SetFault(sim::Fault::kNoReply);
  controller.ClearTranscript();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("10 попыток обмена истекло, продолжить ?", IDYES);
  dialogs.Expect("10 попыток обмена истекло, продолжить ?", IDNO);
  uint8_t clock[6];
  EXPECT_FALSE(connection.ReadBlock(5, clock, 6, 10));
  EXPECT_EQ(Commands(5), 20);
  EXPECT_EQ(connection.GetLastError(), zvderr::kNoAnswer);
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(dialogs.Shown()[0].text, "10 попыток обмена истекло, продолжить ?");
  EXPECT_EQ(dialogs.Shown()[0].flags, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
}

TEST_F(ControllerOnPty, BrokenBlocksRecoverOnTheNextTry) {
  AskFlag off(0);
  TRS232Connection connection(std::to_string(kSerialControllerCom));
  ASSERT_TRUE(connection.Open());
  ASSERT_TRUE(connection.Connect());
  uint8_t data[8] = {3, 4, 3, 0, 0, 0, 1, 0};
  struct Case {
    sim::Fault fault;
    int32_t code_with_one_try;
  } cases[] = {{sim::Fault::kBadSum, zvderr::kChecksumMismatch},
               {sim::Fault::kDroppedByte, zvderr::kNoAnswer},
               {sim::Fault::kWrongEcho, zvderr::kWrongAnswer}};
  for (const auto& c : cases) {
    controller.SetFault(c.fault, 1);
    EXPECT_FALSE(connection.WriteBlock(51, data, 8, 1));
    EXPECT_EQ(connection.GetLastError(), c.code_with_one_try);
    controller.SetFault(c.fault, 1);
    EXPECT_TRUE(connection.WriteBlock(51, data, 8, 10)) << connection.GetLastErrorText();
  }
  // A late answer within the 500 ms of a byte is still an answer.
  controller.SetFault(sim::Fault::kLateReply, 3, 200);
  uint8_t count;
  EXPECT_TRUE(connection.ReadBlock(50, &count, 1, 1)) << connection.GetLastErrorText();
  sim::Row stored = controller.WithState([](sim::ControllerState& s) { return s.rows[3]; });
  EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), std::vector<uint8_t>(data, data + 8));
}

// An answer that comes after the program gave its byte up stays in the
// input. Every try and every block starts from an empty input, so that no
// try reads the answer to an earlier byte.
TEST_F(ControllerOnPty, LateAnswerIsDrainedBeforeTheNextTryAndBlock) {
  AskFlag off(0);
  TRS232Connection connection(std::to_string(kSerialControllerCom));
  ASSERT_TRUE(connection.Open());
  ASSERT_TRUE(connection.Connect());
  controller.WithState([](sim::ControllerState& s) { return s.device_count = 7; });
  uint8_t count = 0;
  uint8_t clock[6];

  // The echo of a block of one try comes 200 ms after the program's limit;
  // by the next block it waits in the input and the controller is idle.
  controller.SetFault(sim::Fault::kLateReply, 1, 700);
  EXPECT_FALSE(connection.ReadBlock(50, &count, 1, 1));
  EXPECT_EQ(connection.GetLastError(), zvderr::kNoAnswer);
  sys::Sleep(400);
  EXPECT_TRUE(connection.ReadBlock(5, clock, 6, 1)) << connection.GetLastErrorText();

  // A late data byte inside a block: the later tries get the block, and
  // every block after it goes in step on its first try.
  for (int late_answer : {1, 3, 7}) {
    controller.SetFault(sim::Fault::kLateReply, 1, 700, late_answer);
    EXPECT_TRUE(connection.ReadBlock(5, clock, 6, 10)) << late_answer << ": " << connection.GetLastErrorText();
    for (int i = 0; i < 3; ++i) {
      count = 0;
      EXPECT_TRUE(connection.ReadBlock(50, &count, 1, 1)) << late_answer << ": " << connection.GetLastErrorText();
      EXPECT_EQ(count, 7);
    }
  }
}

}  // namespace


// An answer 0.65 to 1.5 s late keeps the controller inside the old block
// while the program starts its next try: without a pause every later try
// meets a controller that takes the command byte for block data, and the
// tries run out within milliseconds. Each case is a write and a read block
// with one late answer at its place, given the tries that answer can cost
// (TriesForALateAnswer).
TEST_F(ControllerOnPty, TriesAfterALateAnswerWaitUntilTheControllerListens) {
  AskFlag off(0);
  TRS232Connection connection(std::to_string(kSerialControllerCom));
  ASSERT_TRUE(connection.Open());
  ASSERT_TRUE(connection.Connect());
  controller.WithState([](sim::ControllerState& s) { return s.device_count = 7; });
  const uint8_t row[8] = {3, 4, 3, 0, 0, 0, 1, 0};
  struct Case {
    uint32_t late_ms;
    int after;  // answers of the block before the late one
  } cases[] = {{650, 0}, {1500, 0}, {1000, 1}, {1500, 5}, {1000, 9}};
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.late_ms) + " ms after " + std::to_string(c.after);
    const int32_t tries = TriesForALateAnswer(c.late_ms);
    controller.ClearTranscript();
    controller.SetFault(sim::Fault::kLateReply, 1, c.late_ms, c.after);
    EXPECT_TRUE(connection.WriteBlock(51, row, 8, tries))
        << label << ": " << connection.GetLastErrorText() << TimedTranscript();
    controller.ClearTranscript();
    controller.SetFault(sim::Fault::kLateReply, 1, c.late_ms, c.after);
    uint8_t count = 0;
    EXPECT_TRUE(connection.ReadBlock(50, &count, 1, tries))
        << label << ": " << connection.GetLastErrorText() << TimedTranscript();
    EXPECT_EQ(count, 7) << label;
  }
  sim::Row stored = controller.WithState([](sim::ControllerState& s) { return s.rows[3]; });
  EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), std::vector<uint8_t>(row, row + 8));
}

// A block that fell silent halfway (its answer comes late), the port
// closed, and the next use opening it again at once: the connect meets the
// controller still inside the old block and must not take it for an FNV-T
// ("Найден ФНВ-Т вместо ФНВ").
TEST_F(ControllerOnPty, UseRightAfterALateAnswerConnects) {
  AskFlag off(0);
  for (uint32_t late_ms : {650u, 1000u, 1500u}) {
    TRS232Connection connection(std::to_string(kSerialControllerCom));
    ASSERT_TRUE(connection.BeginUse()) << connection.GetLastErrorText();
    controller.SetFault(sim::Fault::kLateReply, 1, late_ms, 2);
    uint8_t clock[6];
    connection.ReadBlock(5, clock, 6, 1);
    connection.EndUse();
    EXPECT_TRUE(connection.BeginUse()) << late_ms << ": " << connection.GetLastErrorText();
    EXPECT_TRUE(connection.ReadBlock(5, clock, 6, 1)) << late_ms << ": " << connection.GetLastErrorText();
    connection.EndUse();
  }
}

// A byte lost on the way gets no late answer: by the time the program gives
// it up (its 500 ms) the controller has dropped the block, and the next try
// goes at once; the lost byte costs its answer time and little more. The
// last case is a block that stops answering halfway on every try: its ten
// tries end after about ten answer times.
TEST_F(ControllerOnPty, ALostByteCostsLittleMoreThanItsAnswerTime) {
  AskFlag off(0);
  TRS232Connection connection(std::to_string(kSerialControllerCom));
  ASSERT_TRUE(connection.Open());
  ASSERT_TRUE(connection.Connect());
  controller.WithState([](sim::ControllerState& s) { return s.device_count = 7; });
  const uint8_t row[8] = {3, 4, 3, 0, 0, 0, 1, 0};
  struct Case {
    const char* name;
    bool write;
    int lost;  // blocks whose first answer after the command is lost
    bool done;
    uint64_t limit_ms;  // about 0.6 s per lost byte on an idle machine
  } cases[] = {{"read, one lost", false, 1, true, 1500},
               {"write, one lost", true, 1, true, 1500},
               {"read, two lost", false, 2, true, 2500},
               {"read, lost on every try", false, 10, false, 10000}};
  for (const Case& c : cases) {
    controller.SetFault(sim::Fault::kDroppedByte, c.lost);
    uint8_t count = 0;
    const uint64_t start = sys::GetTickCount64();
    const bool done = c.write ? connection.WriteBlock(51, row, 8, 10) : connection.ReadBlock(50, &count, 1, 10);
    const uint64_t elapsed = sys::GetTickCount64() - start;
    controller.SetFault(sim::Fault::kNone);
    EXPECT_EQ(done, c.done) << c.name << ": " << connection.GetLastErrorText();
    EXPECT_LT(elapsed, c.limit_ms) << c.name;
    if (c.done && !c.write) EXPECT_EQ(count, 7) << c.name;
    if (!c.done) {
      EXPECT_EQ(connection.GetLastError(), zvderr::kNoAnswer) << c.name;
      EXPECT_GE(elapsed, 10u * TRS232Connection::kByteAnswerMs) << c.name;
    }
  }
  sim::Row stored = controller.WithState([](sim::ControllerState& s) { return s.rows[3]; });
  EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), std::vector<uint8_t>(row, row + 8));
}

// The late answer that looks like the next try's own: the count read is 50,
// the read command too, so the late data answer of the first try equals the
// echo the next try waits for. It is told by the controller's answer to the
// next try's command, which follows it at once, and is not taken.
TEST_F(ControllerOnPty, ALateAnswerEqualToTheNextTrysEchoIsNotTaken) {
  AskFlag off(0);
  TRS232Connection connection(std::to_string(kSerialControllerCom));
  ASSERT_TRUE(connection.Open());
  ASSERT_TRUE(connection.Connect());
  controller.WithState([](sim::ControllerState& s) { return s.device_count = 50; });
  for (uint32_t late_ms : {650u, 1000u, 1500u}) {
    controller.ClearTranscript();
    controller.SetFault(sim::Fault::kLateReply, 1, late_ms, 1);
    uint8_t count = 0;
    EXPECT_TRUE(connection.ReadBlock(50, &count, 1, TriesForALateAnswer(late_ms)))
        << late_ms << ": " << connection.GetLastErrorText() << TimedTranscript();
    EXPECT_EQ(count, 50) << late_ms;
    controller.WithState([](sim::ControllerState& s) { return s.device_count = 9; });
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(connection.ReadBlock(50, &count, 1, 1)) << late_ms << ": " << connection.GetLastErrorText();
      EXPECT_EQ(count, 9) << late_ms;
    }
    controller.WithState([](sim::ControllerState& s) { return s.device_count = 50; });
  }
}

// Controllers differ in their block pause, from 200 to 300 ms. An answer
// 0.65 to 1.5 s late leaves the controller inside the block while the
// program tries again; unless the quiet line before the next try outlasts
// the longest pause, a controller with a 300 ms pause takes each later try's
// command for one more byte of the old block, and the tries run out a byte
// at a time. Each case is a row read or a row write with one late answer at
// its place (the echo, a data byte or the sum), given the tries that answer
// can cost (TriesForALateAnswer); the block goes through with the right data
// whatever the pause.
TEST_F(ControllerOnPty, ALateAnswerCostsNoBlockWhateverTheControllersPause) {
  AskFlag off(0);
  TRS232Connection connection(std::to_string(kSerialControllerCom));
  ASSERT_TRUE(connection.Open());
  ASSERT_TRUE(connection.Connect());
  const sim::Row stored_row{3, 4, 3, 0, 0, 0, 1, 0};
  const uint8_t written_row[8] = {3, 9, 1, 0, 2, 0, 1, 0};
  struct Case {
    bool write;
    uint32_t late_ms;
    int after;  // answers of the block before the late one
  } cases[] = {{false, 650, 0}, {false, 800, 1}, {false, 1200, 4}, {false, 1450, 9},
               {true, 800, 3},  {true, 1200, 8}, {true, 1450, 9}};
  for (const uint32_t pause_ms : {200u, 300u}) {
    controller.resync_gap_ms = pause_ms;
    for (const Case& c : cases) {
      const std::string label = std::string(c.write ? "write" : "read") + ", pause " + std::to_string(pause_ms) +
                                " ms, " + std::to_string(c.late_ms) + " ms late after " + std::to_string(c.after);
      controller.WithState([&](sim::ControllerState& s) {
        s.rows[3] = stored_row;
        s.selected = 3;
        return 0;
      });
      const int32_t tries = TriesForALateAnswer(c.late_ms);
      controller.ClearTranscript();
      controller.SetFault(sim::Fault::kLateReply, 1, c.late_ms, c.after);
      if (c.write) {
        EXPECT_TRUE(connection.WriteBlock(51, written_row, 8, tries))
            << label << ": " << connection.GetLastErrorText() << TimedTranscript();
        const sim::Row row = controller.WithState([](sim::ControllerState& s) { return s.rows[3]; });
        EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.end()), std::vector<uint8_t>(written_row, written_row + 8))
            << label;
      } else {
        uint8_t row[8] = {};
        EXPECT_TRUE(connection.ReadBlock(52, row, 8, tries))
            << label << ": " << connection.GetLastErrorText() << TimedTranscript();
        EXPECT_EQ(std::vector<uint8_t>(row, row + 8), std::vector<uint8_t>(stored_row.begin(), stored_row.end()))
            << label;
      }
      controller.SetFault(sim::Fault::kNone);
      // The next case starts on a controller that listens.
      uint8_t count = 0;
      EXPECT_TRUE(connection.ReadBlock(50, &count, 1, 4))
          << label << ": " << connection.GetLastErrorText() << TimedTranscript();
    }
  }
}
