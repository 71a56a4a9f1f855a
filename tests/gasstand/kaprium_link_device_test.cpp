// The stand controller link against the simulated KAPRIUM controller on a
// pseudo-terminal (and on a loopback UDP port for the network kinds): the
// request bytes, the values of a valid reply, the states of the faults, the
// buttons turned into start and stop events, the port retried and the
// thread's end.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "gasstand/kaprium_frames.h"
#include "gasstand/kaprium_link.h"
#include "sim/kaprium_stand_sim.h"
#include "sim/sim_fault.h"
#include "sim/sim_server_socket.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"

namespace {

constexpr int kStandCom = 147;
// Every wait for an event allows this long: it only ends a hung test.
constexpr int kEventMs = testsupport::kHungTestMs;

struct Event {
  enum Kind { kText, kPort, kController, kStart, kStop } kind;
  int value = 0;
  std::string text;
};

class RecordingEvents : public gasstand::KapriumLinkEvents {
 public:
  void LinkText(int state, const std::string& text) override { Add({Event::kText, state, text}); }
  void PortState(bool open) override { Add({Event::kPort, open ? 1 : 0, {}}); }
  void ControllerState(bool ok) override { Add({Event::kController, ok ? 1 : 0, {}}); }
  void StandStart(int ramp) override { Add({Event::kStart, ramp, {}}); }
  void StandStop() override { Add({Event::kStop, 0, {}}); }

  std::vector<Event> Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  int Count(Event::Kind kind, int value) const {
    int n = 0;
    for (const Event& e : Events())
      if (e.kind == kind && e.value == value) ++n;
    return n;
  }
  // Waits until `done` holds for the events so far (looked at on every
  // event, and every 10 ms for what the link holds beside them).
  bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventMs);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done(events_)) {
      if (std::chrono::steady_clock::now() >= until) return false;
      cv_.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
  }
  bool WaitState(int state) const {
    return WaitFor([state](const std::vector<Event>& events) {
      return !events.empty() && [&] {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
          if (it->kind == Event::kText) return it->value == state;
        return false;
      }();
    });
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }

 private:
  void Add(Event e) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(std::move(e));
    }
    cv_.notify_all();
  }
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<Event> events_;
};

// Waits (for real events: the link's own exchange count) until `n` more
// exchanges than `from` have been made.
bool WaitExchanges(const gasstand::KapriumLink& link, uint64_t from, uint64_t n) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventMs);
  while (link.Exchanges() < from + n) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class KapriumOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kStandCom);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) { return stand_.Take(chunk); });
    gasstand::LINK_SETTINGS settings;
    settings.ComPort = kStandCom;
    link_.SetSettings(settings);
  }
  void TearDown() override {
    link_.Stop();
    pty_.StopPeer();
  }
  void StartAndConnect() {
    link_.Start();
    ASSERT_TRUE(events_.WaitState(gasstand::kLinkOk));
    // The indicator follows the text.
    ASSERT_TRUE(events_.WaitFor([](const std::vector<Event>& events) {
      for (const Event& e : events)
        if (e.kind == Event::kController && e.value == 1) return true;
      return false;
    }));
  }

  testsupport::PtyPair pty_;
  sim::KapriumStand stand_;
  RecordingEvents events_;
  gasstand::KapriumLink link_{&events_};
};

TEST_F(KapriumOnPty, FirstRequestIsTheRestWordAndAValidReplyConnects) {
  stand_.SetCodes(2345, 2456, 31000);
  stand_.HoldButtons(gasstand::kButtonStop, -1);
  StartAndConnect();
  const std::vector<uint8_t> sent = pty_.Received();
  ASSERT_GE(sent.size(), 4u);
  // CRC-8/MAXIM of 5A 40 14 is 0x76.
  EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 4), (std::vector<uint8_t>{0x5A, 0x40, 0x14, 0x76}));
  EXPECT_EQ(link_.StateWord(), 0x1440);
  EXPECT_EQ(link_.Temp1Code(), 2345);
  EXPECT_EQ(link_.Temp2Code(), 2456);
  EXPECT_EQ(link_.PressureCode(), 31000);
  EXPECT_EQ(link_.Buttons(), gasstand::kButtonStop);
  EXPECT_TRUE(link_.LinkOk());
  EXPECT_EQ(link_.StatusText(), "Стенд KAPRIUM подключён...");
  EXPECT_TRUE(link_.PortOpenResult());
  EXPECT_EQ(events_.Count(Event::kPort, 1), 1);
  EXPECT_EQ(events_.Count(Event::kController, 1), 1);
  EXPECT_EQ(events_.Count(Event::kStop, 0), 0) << "the button switch is off";

  // A new output word goes out in the next request.
  link_.SetOutputWord(gasstand::STAND_OUTPUT_WORDS[8]);
  ASSERT_TRUE(events_.WaitFor([&](const std::vector<Event>&) { return link_.StateWord() == 0x3314; }));
  const std::vector<uint16_t> words = stand_.WordsHeard();
  EXPECT_EQ(words.front(), 0x1440);
  EXPECT_EQ(words.back(), 0x3314);
}

TEST_F(KapriumOnPty, TheWaitIsLongerOnceTheControllerReportsTheWordSent) {
  StartAndConnect();
  ASSERT_TRUE(WaitExchanges(link_, link_.Exchanges(), 1));
  EXPECT_EQ(link_.LastWaitMs(), 200) << "the controller reports 0x1440";
  // The controller has not switched to the new word yet.
  stand_.ReportStateWord(0x1440);
  link_.SetOutputWord(0x1300);
  ASSERT_TRUE(WaitExchanges(link_, link_.Exchanges(), 2));
  EXPECT_EQ(link_.LastWaitMs(), 100);
  stand_.ReportStateWord(-1);
  ASSERT_TRUE(events_.WaitFor([&](const std::vector<Event>&) { return link_.StateWord() == 0x1300; }));
  ASSERT_TRUE(WaitExchanges(link_, link_.Exchanges(), 1));
  EXPECT_EQ(link_.LastWaitMs(), 200);
}

struct FaultRow {
  const char* name;
  sim::KapriumStand::Fault fault;
  int state;
  const char* text;
};

TEST_F(KapriumOnPty, FaultsGiveTheirStateOnceAndKeepTheLastValidCodes) {
  const FaultRow rows[] = {
      {"twelve bytes", sim::KapriumStand::Fault::kLong, 3, "Ошибка длины в ответе KAPRIUM..."},
      {"bad CRC", sim::KapriumStand::Fault::kWrongChecksum, 5, "Ошибка CRC в ответе KAPRIUM..."},
      {"nothing", sim::KapriumStand::Fault::kSilent, 2, "Нет ответа от KAPRIUM..."},
      {"ten bytes", sim::KapriumStand::Fault::kShort, 3, "Ошибка длины в ответе KAPRIUM..."},
      {"a byte lost", sim::KapriumStand::Fault::kGarbled, 5, "Ошибка CRC в ответе KAPRIUM..."},
  };
  StartAndConnect();
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(row.name);
    stand_.SetCodes(1000, 1100, 1200);
    ASSERT_TRUE(events_.WaitFor([&](const std::vector<Event>&) { return link_.PressureCode() == 1200; }));
    ASSERT_TRUE(events_.WaitState(gasstand::kLinkOk));
    events_.Clear();
    stand_.SetCodes(7, 8, 9);
    stand_.SetFault(row.fault, -1);
    ASSERT_TRUE(events_.WaitState(row.state));
    // Three more failed exchanges change nothing.
    ASSERT_TRUE(WaitExchanges(link_, link_.Exchanges(), 3));
    int texts = 0;
    for (const Event& e : events_.Events())
      if (e.kind == Event::kText) {
        ++texts;
        EXPECT_EQ(e.value, row.state);
        EXPECT_EQ(e.text, row.text);
      }
    EXPECT_EQ(texts, 1) << "the status text is set once per change";
    EXPECT_EQ(events_.Count(Event::kController, 0), 1);
    EXPECT_FALSE(link_.LinkOk());
    EXPECT_EQ(link_.StatusText(), row.text);
    EXPECT_EQ(link_.Temp1Code(), 1000);
    EXPECT_EQ(link_.Temp2Code(), 1100);
    EXPECT_EQ(link_.PressureCode(), 1200);
    stand_.SetFault(sim::KapriumStand::Fault::kNone, -1);
    ASSERT_TRUE(events_.WaitState(gasstand::kLinkOk));
    EXPECT_EQ(link_.PressureCode(), 9);
  }
}

TEST_F(KapriumOnPty, HeldButtonsPostEventsOnlyWithTheSwitchOn) {
  StartAndConnect();
  // START of ramp 1 held for one second, the switch off: nothing.
  stand_.HoldButtons(gasstand::kButtonStart1, 1000);
  ASSERT_TRUE(events_.WaitFor([&](const std::vector<Event>&) { return stand_.HoldOver(); }));
  EXPECT_GT(stand_.AnswersWithButtons(), 0);
  EXPECT_EQ(events_.Count(Event::kStart, 1), 0);

  // The switch on: one event per valid reply that carried the button, at
  // most one every 200 ms (the controller reports the word it was sent).
  // The button is held for a number of replies, not for a time, so that a
  // slow machine sees the same count.
  link_.SetButtonSwitch(true);
  const uint64_t before = link_.ValidReplies();
  ASSERT_TRUE(WaitExchanges(link_, link_.Exchanges(), 1));
  stand_.HoldButtonsForAnswers(gasstand::kButtonStart1, 5);
  ASSERT_TRUE(events_.WaitFor([&](const std::vector<Event>&) { return stand_.HoldOver(); }));
  ASSERT_TRUE(WaitExchanges(link_, link_.Exchanges(), 2));
  EXPECT_EQ(stand_.AnswersWithButtons(), 5);
  EXPECT_EQ(events_.Count(Event::kStart, 1), 5);
  EXPECT_GE(stand_.ButtonAnswersSpanMs(), 4 * 150) << "five replies of a 200 ms cycle";
  EXPECT_GT(link_.ValidReplies(), before);

  // Both STARTs and STOP in one reply: ramp 1, ramp 2, stop, in that order.
  events_.Clear();
  stand_.HoldButtons(gasstand::kButtonStart1 | gasstand::kButtonStart2 | gasstand::kButtonStop, -1);
  ASSERT_TRUE(events_.WaitFor([](const std::vector<Event>& events) { return events.size() >= 3; }));
  const std::vector<Event> got = events_.Events();
  EXPECT_EQ(got[0].kind, Event::kStart);
  EXPECT_EQ(got[0].value, 1);
  EXPECT_EQ(got[1].kind, Event::kStart);
  EXPECT_EQ(got[1].value, 2);
  EXPECT_EQ(got[2].kind, Event::kStop);
}

TEST_F(KapriumOnPty, APortThatCannotOpenIsRetriedWithTheNumberSetMeanwhile) {
  gasstand::LINK_SETTINGS settings;
  settings.ComPort = kStandCom + 1;  // not mapped: cannot be opened
  link_.SetSettings(settings);
  link_.Start();
  ASSERT_TRUE(events_.WaitFor([](const std::vector<Event>& events) {
    int failed = 0;
    for (const Event& e : events) failed += e.kind == Event::kPort && e.value == 0;
    return failed >= 2;
  }));
  EXPECT_FALSE(link_.LinkOk());
  EXPECT_EQ(stand_.Requests(), 0);
  settings.ComPort = kStandCom;
  link_.SetSettings(settings);
  ASSERT_TRUE(events_.WaitState(gasstand::kLinkOk));
  EXPECT_EQ(events_.Count(Event::kPort, 1), 1);
}

// A port number beyond the adapter's COM1..COM255 opens nothing: its low
// byte names the simulated controller's port, which must stay untouched.
TEST_F(KapriumOnPty, APortNumberBeyondCom255OpensNoOtherPort) {
  for (const int number : {256 + kStandCom, -256 + kStandCom, 0}) {
    SCOPED_TRACE(number);
    events_.Clear();
    gasstand::LINK_SETTINGS settings;
    settings.ComPort = number;
    link_.SetSettings(settings);
    link_.Start();
    ASSERT_TRUE(events_.WaitFor([](const std::vector<Event>& events) {
      int failed = 0;
      for (const Event& e : events) failed += e.kind == Event::kPort && e.value == 0;
      return failed >= 2;
    }));
    link_.Stop();
    EXPECT_EQ(events_.Count(Event::kPort, 1), 0);
    EXPECT_FALSE(link_.LinkOk());
    EXPECT_EQ(stand_.Requests(), 0);
  }
}

TEST_F(KapriumOnPty, StopDuringTheWaitEndsTheThreadWithoutTheReply) {
  stand_.SetFault(sim::KapriumStand::Fault::kSilent, -1);
  link_.Start();
  ASSERT_TRUE(events_.WaitState(gasstand::kLinkNoAnswer));
  const auto start = std::chrono::steady_clock::now();
  link_.Stop();
  EXPECT_TRUE(link_.Finished());
  EXPECT_EQ(link_.LastState(), gasstand::kLinkNone);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(KapriumOnPty, AReconnectRequestRebuildsTheConnection) {
  StartAndConnect();
  events_.Clear();
  link_.RequestReconnect();
  // The state is forgotten with the connection, so the next valid reply
  // reports the link again.
  ASSERT_TRUE(events_.WaitState(gasstand::kLinkOk));
  EXPECT_EQ(events_.Count(Event::kPort, 1), 1);
}

TEST(KapriumOnUdp, TheRawUdpKindReachesTheControllerThroughItsConverter) {
  sim::KapriumStand stand;
  sim::SimServerSocket server(SOCK_DGRAM, 0, false);
  ASSERT_TRUE(server.ok());
  server.Start([&] {
    server.ServeDatagrams([&](std::vector<uint8_t>& datagram, const sockaddr_in& from) {
      const std::vector<uint8_t> answer = stand.Take(datagram);
      if (!answer.empty()) server.SendTo(answer.data(), answer.size(), from);
    });
  });
  RecordingEvents events;
  gasstand::KapriumLink link(&events);
  gasstand::LINK_SETTINGS settings;
  settings.ConnectionType = 2;
  settings.SetRemoteAdr("127.0.0.1");
  settings.RemotePort = server.Port();
  link.SetSettings(settings);
  stand.SetCodes(11, 22, 33);
  link.Start();
  EXPECT_TRUE(events.WaitState(gasstand::kLinkOk));
  EXPECT_EQ(link.PressureCode(), 33);
  link.Stop();
  server.Stop();
}

TEST(KapriumSimulator, TakesTheSharedFaultWordsAndRefusesWrongAddress) {
  const auto words = sim::KapriumStand::Words();
  EXPECT_TRUE(words.Find("silent").has_value());
  EXPECT_TRUE(words.Find("wrong-checksum").has_value());
  EXPECT_TRUE(words.Find("short").has_value());
  EXPECT_TRUE(words.Find("garbled").has_value());
  EXPECT_TRUE(words.Find("long").has_value());
  EXPECT_FALSE(words.Find("wrong-address").has_value()) << "the frames carry no address";
}

}  // namespace
