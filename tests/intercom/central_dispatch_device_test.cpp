// The dispatch link against the dispatch server simulator on loopback: the
// login reply, the TRAIN line, the failures that reconnect or end the link,
// the keep-alive on an injected clock, the one-line mailbox, and the
// messages handed to the window.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "intercom/central_dispatch.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "sim/cdp_server_sim.h"
#include "support/event_pump.h"

namespace {

using intercom::TVtiCdpThread;
using sim::CdpServerSim;

// Runs the link thread against a server simulator and watches it from both ends: the lines the
// server received and the calls this window recorded. The fixture's Link() prepares a thread
// without starting it, so a test can set a server fault or replace the clock first. After Start()
// the tests poll, since the link works on its own thread. That thread enters the window through
// Synchronize, which holds the mutex that Saw, Messages and Logins also take. Some settings are
// program-wide variables, and the tests put them back.
class RecordingCdpWindow : public intercom::CdpWindow {
 public:
  // The call runs at once on the caller's thread with the mutex held. The mutex is not recursive,
  // so nothing run from here may use Saw, Messages or Logins: it would deadlock.
  void Synchronize(const std::function<void()>& call) override {
    std::lock_guard<std::mutex> lock(mutex_);
    call();
  }
  // The handlers change the fields without locking and rely on being called inside Synchronize.
  void ShowCdpText(const std::string& text) override { texts.push_back(text); }
  void HandleCdpMessage(const std::string& text) override { messages.push_back(text); }
  void SendPositionToCdp() override { ++logins; }
  void CdpLinkFinished() override { finished = true; }

  bool Saw(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& t : texts)
      if (t == text) return true;
    return false;
  }
  // Returns a copy made under the lock, so a test can go through it while the link adds more.
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages;
  }
  int Logins() {
    std::lock_guard<std::mutex> lock(mutex_);
    return logins;
  }

  std::vector<std::string> texts;
  std::vector<std::string> messages;
  int logins = 0;
  bool finished = false;

 private:
  std::mutex mutex_;
};

template <class Pred>
bool WaitCdp(Pred pred) {
  return testsupport::WaitUntil(pred);
}

// Gets the digest from the system's md5sum, so the link's own MD5 is not checked against itself.
// The text stands in single quotes in a shell command and must contain none. printf adds no
// newline, which would change the digest, and only the 32 hex digits are read, not the file name
// column after them. An empty string means the command could not be started.
std::string Md5sum(const std::string& text) {
  const std::string command = "printf '%s' '" + text + "' | md5sum";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  char out[64] = {};
  const size_t n = std::fread(out, 1, 32, pipe);
  ::pclose(pipe);
  return std::string(out, n);
}

class CdpLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()); }
  void TearDown() override {
    // Null when SetUp failed, since TearDown still runs then. Otherwise the thread must have ended
    // before the window and server it uses are destroyed.
    if (link_) {
      link_->Terminate();
      link_->WaitFor();
    }
    // Reset here and not in the test that sets it, because a failed ASSERT leaves the test body
    // early.
    intercom::FastKeepAlive = false;
  }
  // Makes the link but does not start it. With the default panels its announcement is "TRAIN
  // 12,5:1,3,4".
  TVtiCdpThread& Link(const std::string& host = "127.0.0.1", const std::string& panels = "1,3,4") {
    link_ = std::make_unique<TVtiCdpThread>(host, server_.TcpPort(), "qzv");
    link_->TrainNumber = 12;
    link_->RowCount = 5;
    link_->AvailablePanels = panels;
    link_->window = &window_;
    link_->local_interface = "127.0.0.1";
    link_->connect_timeout_ms = 20000;
    return *link_;
  }

  CdpServerSim server_;
  RecordingCdpWindow window_;
  // Declared last so that it is destroyed first, before the window it points to.
  std::unique_ptr<TVtiCdpThread> link_;
};

TEST(CdpTextsTest, LoginReplyIsTheMd5OfTheFirst32CharactersAndThePassword) {
  const std::string challenge = "0123456789abcdefABCDEF9876543210-tail-40";
  ASSERT_EQ(challenge.size(), 40u);
  const std::string reply = intercom::CdpLoginReply(challenge, "qzv");
  EXPECT_EQ(reply, Md5sum("0123456789abcdefABCDEF9876543210qzv"));
  // Exactly 32 characters and an empty password are still answered; with 31 there is no reply at
  // all.
  EXPECT_EQ(intercom::CdpLoginReply(challenge.substr(0, 32), ""), Md5sum(challenge.substr(0, 32)));
  EXPECT_EQ(intercom::CdpLoginReply(challenge.substr(0, 31), "qzv"), "");
  // The challenge counts up to its first NUL.
  EXPECT_EQ(intercom::CdpLoginReply(std::string("abc\0", 4) + std::string(40, 'x'), "qzv"), "");
  // Bit 0x20 puts a unit on the list: indexes 1, 3 and 4 have it, 0 and 2 do not. Index 3 also has
  // 0x04 set, which does not keep it off this list, though it makes a talk request busy.
  const uint8_t flags[5] = {0x80, 0x20, 0x00, 0x24, 0x20};
  EXPECT_EQ(intercom::CdpAvailablePanels(flags, 5), "1,3,4");
  EXPECT_EQ(intercom::CdpTrainLine(12, 5, ""), "TRAIN 12,5");
}

TEST_F(CdpLinkTest, LogsInAndAnnouncesTheTrain) {
  Link().Start();
  ASSERT_TRUE(server_.WaitForLine("TRAIN 12,5:1,3,4", testsupport::kHungTestMs));
  const auto lines = server_.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], Md5sum("0123456789abcdefABCDEF9876543210qzv"));
  // Polled, because the server can see the TRAIN line before the window's call has been recorded.
  EXPECT_TRUE(WaitCdp([&] { return window_.Logins() == 1; }));
  EXPECT_TRUE(window_.Saw("Данные успешно отправлены..."));
  EXPECT_EQ(link_->LinkState(), 4);
  EXPECT_EQ(link_->ErrorText(), "Нет ошибки");
}

// Made without its own values, the link waits as long as the program's
// TcpConnectionTimeout says and connects from its LocalNetInterface: a
// silent server is given up after the 1 s set, not after a time of its own.
TEST_F(CdpLinkTest, TheProgramsTimeOutAndInterfaceAreTaken) {
  // Keeps both program-wide values and puts them back in its destructor, which also runs when an
  // ASSERT returns early.
  struct Saved {
    int32_t timeout = TcpConnectionTimeout;
    std::string local = LocalNetInterface;
    ~Saved() {
      TcpConnectionTimeout = timeout;
      LocalNetInterface = local;
    }
  } saved;
  TcpConnectionTimeout = 1;
  LocalNetInterface = "127.0.0.1";
  server_.SetFault(CdpServerSim::Fault::kSilent);
  // Made directly, since Link() would overwrite both values under test. The variables must be set
  // before this point: the constructor takes the interface from them, as the check below shows.
  link_ = std::make_unique<TVtiCdpThread>("127.0.0.1", server_.TcpPort(), "qzv");
  link_->window = &window_;
  EXPECT_EQ(link_->local_interface, "127.0.0.1");
  const uint64_t start = sys::GetTickCount64();
  link_->Start();
  ASSERT_TRUE(WaitCdp([&] { return window_.Saw("Ошибка - cервер не отвечает"); }));
  const uint64_t waited = sys::GetTickCount64() - start;
  EXPECT_GE(waited, 1000u);
  EXPECT_LT(waited, 8000u) << "the link's own wait, not the program's";
  EXPECT_GE(server_.Connections(), 1);
}

TEST_F(CdpLinkTest, NoAvailablePanelGivesTheShortTrainLine) {
  Link("127.0.0.1", "").Start();
  EXPECT_TRUE(server_.WaitForLine("TRAIN 12,5", testsupport::kHungTestMs));
}

TEST_F(CdpLinkTest, ShortChallengeGivesError9AndAReconnectAfterThePause) {
  server_.SetFault(CdpServerSim::Fault::kShortChallenge);
  const uint64_t start = sys::GetTickCount64();
  Link().Start();
  ASSERT_TRUE(WaitCdp([&] { return window_.Saw("Ошибочные данные"); }));
  // Read after the text was noticed, so a little later than the failure itself; the bound of 2900
  // ms leaves room for that in a pause of about 3 s.
  const uint64_t failed = sys::GetTickCount64();
  ASSERT_TRUE(WaitCdp([&] { return server_.Connections() >= 2; }));
  EXPECT_GE(sys::GetTickCount64() - failed, 2900u);
  EXPECT_GE(sys::GetTickCount64() - start, 2900u);
  EXPECT_TRUE(WaitCdp([&] { return window_.Saw("ЦДП Сервер: 127.0.0.1:" + std::to_string(server_.TcpPort()) +
                                               " Попытка 2"); }));
  EXPECT_TRUE(server_.Lines().empty());  // no login reply was sent
}

TEST_F(CdpLinkTest, FloodGivesError3) {
  server_.SetFault(CdpServerSim::Fault::kFlood);
  Link().Start();
  EXPECT_TRUE(WaitCdp([&] { return window_.Saw("Ошибка - получено много данных"); }));
  EXPECT_TRUE(server_.Lines().empty());
}

TEST_F(CdpLinkTest, RefusedLoginReconnectsSilently) {
  server_.SetFault(CdpServerSim::Fault::kGarbledLogin);
  Link().Start();
  ASSERT_TRUE(WaitCdp([&] { return server_.Connections() >= 2; }));
  // The window is asked for its position only after an accepted login, so a refused one leaves the
  // count at zero.
  EXPECT_EQ(window_.Logins(), 0);
}

TEST_F(CdpLinkTest, UnresolvableHostEndsTheThreadWithError1) {
  // The .invalid domain is reserved and never resolves. Unlike the server's faults, this failure
  // is final: the thread ends in state 6 without another attempt.
  Link("no-such-host.invalid").Start();
  ASSERT_TRUE(WaitCdp([&] { return link_->Finished(); }));
  EXPECT_EQ(link_->LinkError(), 1);
  EXPECT_EQ(link_->LinkState(), 6);
  EXPECT_TRUE(window_.Saw("Ошибка начала открытия TCP"));
  EXPECT_TRUE(window_.Saw("Поток работы с сервером завершён..."));
  EXPECT_EQ(server_.Connections(), 0);
}

TEST_F(CdpLinkTest, KeepAliveOnTheInjectedClock) {
  // Starts 4096 ms before the 32-bit count wraps, so the first 29999 ms step lands on 25903. Only
  // an unsigned difference still gives 29999 there. Atomic, because the link's thread reads it
  // while the test moves it.
  std::atomic<uint32_t> clock{0xFFFFF000u};  // across the wrap of the tick count
  TVtiCdpThread& link = Link();
  link.ticks = [&] { return clock.load(); };
  // Without answers to the keep-alive, the "250 OK" sent below is the one message the window gets.
  server_.SetAnswerKeepAlive(false);
  link.Start();
  ASSERT_TRUE(server_.WaitForLine("TRAIN 12,5:1,3,4", testsupport::kHungTestMs));
  clock += 29999;
  // The injected clock stands still, but the link needs real time to look at it; without the
  // pause, a line sent too early could be missed.
  sys::Sleep(100);
  EXPECT_FALSE(server_.WaitForLine("555 TST", 50));
  // Completes the 30000 ms, so the interval is pinned to the millisecond.
  clock += 1;
  ASSERT_TRUE(server_.WaitForLine("555 TST", testsupport::kHungTestMs));
  const size_t lines = server_.Lines().size();
  // A posted line resets the timer; a received one does not.
  EXPECT_TRUE(link.PostLine("552 INF текст"));
  ASSERT_TRUE(WaitCdp([&] { return server_.Lines().size() == lines + 1; }));
  server_.Send("250 OK\r\n");
  ASSERT_TRUE(WaitCdp([&] { return window_.Messages().size() == 1; }));
  clock += 29999;
  sys::Sleep(100);
  EXPECT_EQ(server_.Lines().size(), lines + 1);
  // During a talk with the server: every 5 s.
  intercom::FastKeepAlive = true;
  clock += 5000;
  ASSERT_TRUE(WaitCdp([&] { return server_.Lines().size() == lines + 2; }));
  clock += 5000;
  ASSERT_TRUE(WaitCdp([&] { return server_.Lines().size() == lines + 3; }));
  EXPECT_EQ(server_.Lines().back(), "555 TST");
}

TEST_F(CdpLinkTest, SecondPostedLineWhileOneWaitsIsDropped) {
  server_.SetFault(CdpServerSim::Fault::kSilent);
  TVtiCdpThread& link = Link();
  link.Start();
  // The link waits for a challenge: nothing goes out meanwhile.
  ASSERT_TRUE(WaitCdp([&] { return server_.Connections() == 1; }));
  // The mailbox holds one line: this one stays in it while no login is possible, so the next is
  // refused and not queued.
  EXPECT_TRUE(link.PostLine("550 LOC 55.75, 37.61"));
  EXPECT_FALSE(link.PostLine("551 ALR второе"));
  // Cleared before the drop, so that the next connection gets its challenge. The waiting line must
  // survive the reconnect and go out after that login.
  server_.SetFault(CdpServerSim::Fault::kNone);
  server_.Drop();
  ASSERT_TRUE(server_.WaitForLine("550 LOC 55.75, 37.61", testsupport::kHungTestMs));
  // Gives a wrongly kept second line time to arrive before its absence is checked.
  sys::Sleep(100);
  for (const auto& line : server_.Lines()) EXPECT_EQ(line.find("551"), std::string::npos);
}

TEST_F(CdpLinkTest, TwoCodesInOneReadAreOneMessage) {
  Link().Start();
  ASSERT_TRUE(server_.WaitForLine("TRAIN 12,5:1,3,4", testsupport::kHungTestMs));
  server_.Send("101 TALK 3\r\n255 OK\r\n");
  ASSERT_TRUE(WaitCdp([&] { return !window_.Messages().empty(); }));
  EXPECT_EQ(window_.Messages()[0], "101 TALK 3\r\n255 OK\r\n");
  // The code is read from the start of the text, so the 255 further on does not count.
  EXPECT_EQ(intercom::CdpMessageCode(window_.Messages()[0]), 101);
}

TEST_F(CdpLinkTest, ServerClosingReconnectsAndTerminationInThePauseIsQuick) {
  Link().Start();
  ASSERT_TRUE(server_.WaitForLine("TRAIN 12,5:1,3,4", testsupport::kHungTestMs));
  server_.Drop();
  ASSERT_TRUE(WaitCdp([&] { return link_->LinkState() == 1; }));
  // A dropped connection can show up as an orderly close or as a socket error, so either text will
  // do.
  EXPECT_TRUE(window_.Saw("Ошибка - Сервер отключился") || window_.Saw("Ошибка сокета"));
  const uint64_t start = sys::GetTickCount64();
  link_->Terminate();
  link_->WaitFor();
  // Well under the reconnect pause of about 3 s, so Terminate must cut the pause short and not
  // wait for its end.
  EXPECT_LT(sys::GetTickCount64() - start, 1500u);
  EXPECT_EQ(link_->LinkState(), 6);
}

TEST(CdpRequestTest, TalkRequests) {
  // Unit 5 present with bit 2 clear; unit 3 present but bit 2 set; unit 4 absent.
  const uint8_t flags[8] = {0x80, 0x20, 0x20, 0x24, 0x00, 0x20, 0x20, 0x20};
  // Fields after the address are compared only for requests that start a talk; in refused rows
  // they merely fill the table.
  struct Case {
    const char* text;
    bool start;
    const char* reply;
    int address;
    uint8_t codec;
    uint32_t size;
    int64_t jitter;
  } cases[] = {
      {"101 PU  5", true, "", 5, 0, 1024, 2000},
      {"102 PU  5 G726", true, "", 5, 1, 1024, 2000},
      {"102 PU  5", false, "402 CDC", 5, 0, 1024, 2000},
      {"101 PU  5:200", false, "402 PSZ", 5, 0, 1024, 2000},
      {"101 PU  5:1024", true, "", 5, 0, 1024, 2000},
      {"101 PU  5:256@100", true, "", 5, 0, 256, 800},
      {"101 PU  8", false, "401 Busy", 8, 0, 1024, 2000},
      {"102 PU  8 G726", false, "402 Busy", 8, 0, 1024, 2000},
      {"101 PU  3", false, "401 Busy", 3, 0, 1024, 2000},
      {"101 PU  4", false, "401 Busy", 4, 0, 1024, 2000},
      {"101 PU  -1", false, "401 Busy", -1, 0, 1024, 2000},
      {"101 PU  0", true, "", 0, 0, 1024, 2000},
  };
  for (const Case& c : cases) {
    // Without options the packet is 1024 and the jitter is the 2000 passed here. ":256@100" gives
    // a packet of 256 and a jitter of 100 * 8 = 800, while ":200" is refused for its size.
    // Addresses -1 and 8 fall outside the eight flags and are busy; address 0 starts a talk
    // although its flag lacks 0x20. The busy reply follows the request: 401 for 101, 402 for 102.
    const auto order = intercom::CdpTalkRequest(c.text, flags, 8, 2000);
    EXPECT_EQ(order.start, c.start) << c.text;
    EXPECT_EQ(order.reply, c.reply) << c.text;
    EXPECT_EQ(order.address, c.address) << c.text;
    if (c.start) {
      EXPECT_EQ(order.codec, c.codec) << c.text;
      EXPECT_EQ(order.packet_size, c.size) << c.text;
      EXPECT_EQ(order.jitter, c.jitter) << c.text;
    }
  }
}

}  // namespace
