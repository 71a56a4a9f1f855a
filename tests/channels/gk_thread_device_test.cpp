// The monitoring-server client against the simulated server on a loopback
// socket: registration, the tree fetch, records split over segments, change
// notices, refusals, puts and deletes with and without replies, the link
// test after silence, garbage and unknown records.

#include "channels/gk_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channels/gk_settings.h"
#include "sim/monitoring_server_sim.h"
#include "support/program_log.h"
#include "support/event_pump.h"
#include "support/wake_ups.h"

namespace {

using Record = sim::MonitoringServerSim::Record;

// Runs a TGKThread against the simulated server and judges it from both ends: by the requests the
// server received and by the global lists A1List to A4List, the log and the notes the client
// leaves. The fixture points the global settings at the server and gives it a six-record tree,
// which travels as the raw structure bytes that Bytes copies out. Start then launches the client,
// and most tests wait for stage 9 before they act. Because the client works on its own thread,
// results are polled for, and timeouts are reached by moving an injected clock. The last test has
// no server and uses tables from files.
template <class R>
Record Bytes(const R& r) {
  return Record(reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + sizeof r);
}

// A fourth number of 0 marks a channel that has no number yet; PutA4 then fills it in.
SConfigA4 Channel(uint16_t a1, uint16_t a2, uint16_t a3, uint16_t a4, const char* name) {
  SConfigA4 r;
  r.A1 = a1;
  r.A2 = a2;
  r.A3 = a3;
  r.A4 = a4;
  r.DTYPE = 11;
  channels::SetRecordName(r, name);
  return r;
}

// Matches any part of a line, so a caller can give just the level and the start of a message,
// joined by the tab that stands between them in the log.
bool LogHas(const testsupport::ScopedProgramLog& log, const std::string& part) {
  for (const std::string& line : log.Lines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

class GKClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    // The lists are global, so they are made anew for each test; the counts expected below rely on
    // starting from empty ones.
    FreeChannelTreeLists();
    CreateChannelTreeLists();
    // Must be read before SetGKSettings below replaces the global settings, or TearDown would
    // restore the test's own.
    saved_ = channels::GKSettings();
    SGKSettings s;
    s.GKConfigFromFiles = false;
    s.GKHost = "127.0.0.1";
    s.GKPort = server_.port();
    s.GKName = "operator";
    s.GKPassword = "secret";
    // In seconds: with 1 here the client reports that no reply came within 1 second.
    s.GKTimeOut = 2;
    channels::SetGKSettings(s);
    // These two bytes come back at offsets 62 and 63 of the registration record.
    channels::SetProgramVersionBytes(3, 7);
    SConfigA1 a1;
    a1.A1 = 1;
    channels::SetRecordName(a1, "Дом");
    SConfigA2 a2;
    a2.A1 = 1;
    a2.A2 = 1;
    SConfigA3 a3;
    a3.A1 = 1;
    a3.A2 = 1;
    a3.A3 = 1;
    SConfigA1 b1;
    b1.A1 = 2;
    server_.AddTreeRecord(Bytes(a1));
    server_.AddTreeRecord(Bytes(b1));
    server_.AddTreeRecord(Bytes(a2));
    server_.AddTreeRecord(Bytes(a3));
    server_.AddTreeRecord(Bytes(Channel(1, 1, 1, 1, "Дверь")));
    server_.AddTreeRecord(Bytes(Channel(1, 1, 1, 2, "Окно")));
  }
  void TearDown() override {
    // The client goes first. Its callback uses notes_mutex_ and notes_, which are declared after
    // thread_ and would be destroyed before it, and the client fills the lists that are freed
    // below.
    thread_.reset();
    channels::SetGKSettings(saved_);
    FreeChannelTreeLists();
  }
  // Settings must be in place before this call. A test that starts a second client resets thread_
  // first, so two never run side by side.
  void Start(TGKThread::Clock clock = TGKThread::Clock()) {
    thread_ = std::make_unique<TGKThread>(
        [this](int code) {
          // The lock is needed because the client may report a code while the test is reading the
          // notes.
          std::lock_guard<std::mutex> lock(notes_mutex_);
          notes_.push_back(code);
        },
        std::move(clock));
    thread_->Resume();
  }
  bool WaitRegistered() {
    // Stage 9 comes after the tree is taken, not just after the server's acceptance, so tests may
    // count the lists straight after this wait.
    return testsupport::WaitUntil([this] { return thread_->stage() == 9; });
  }
  std::vector<int> Notes() {
    // Returns a copy made under the lock, which the caller can compare while the client goes on
    // adding notes.
    std::lock_guard<std::mutex> lock(notes_mutex_);
    return notes_;
  }

  testsupport::ScopedProgramLog log_;
  sim::MonitoringServerSim server_;
  SGKSettings saved_;
  std::unique_ptr<TGKThread> thread_;
  std::mutex notes_mutex_;
  std::vector<int> notes_;
};

TEST_F(GKClient, RegistersAndFetchesTheTreeLevelByLevel) {
  Start();
  ASSERT_TRUE(WaitRegistered());
  const std::vector<Record> received = server_.Received();
  ASSERT_GE(received.size(), 5u);
  const Record& registration = received[0];
  ASSERT_EQ(registration.size(), 72u);
  EXPECT_EQ(registration[0], 1);
  EXPECT_EQ(registration[1], 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&registration[2])), "operator");
  // The login starts at offset 2 and has 8 letters, so offset 10 must hold its terminating zero.
  EXPECT_EQ(registration[2 + 8], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&registration[42])), "secret");
  EXPECT_EQ(registration[62], 3);
  EXPECT_EQ(registration[63], 7);
  EXPECT_EQ(registration[64], 4);
  const std::vector<uint8_t> ids = server_.ReceivedIds();
  // Registration is request 1; the levels are then asked for from the top down by 3, 4 and 5, and
  // the channels by 33. Only the first five are compared.
  EXPECT_EQ(std::vector<uint8_t>(ids.begin(), ids.begin() + 5), (std::vector<uint8_t>{1, 3, 4, 5, 33}));
  EXPECT_EQ(received[4].size(), 49u);
  EXPECT_EQ(received[4][7], 2);
  EXPECT_EQ(A1List->Count(), 2);
  EXPECT_EQ(A4List->Count(), 2);
  std::string name;
  EXPECT_TRUE(A1List->GetName(SData(1, 0, 0, 0), &name));
  EXPECT_EQ(name, "Дом");
  EXPECT_TRUE(thread_->configReceived());
  EXPECT_FALSE(thread_->fromFiles());
  EXPECT_TRUE(ChannelTreeChangedMark());
  // Waited for separately, as the second note may arrive a moment after stage 9 is seen.
  EXPECT_TRUE(testsupport::WaitUntil([this] { return Notes().size() >= 2; }));
  EXPECT_EQ(Notes(), (std::vector<int>{kGKRegistered, kGKTreeReceived}));
  EXPECT_TRUE(LogHas(log_, "INFO\tДерево каналов получено.\tA1=2 A2=1 A3=1 A4=2"));
  EXPECT_TRUE(LogHas(log_, "INFO\tРегистрация на сервере ОК\tID=1"));
  EXPECT_EQ(std::string(GKStageText(thread_->stage())), "ОК");
}

// At rest the client waits on its events: with no server to talk to (the
// tables from files, or no host) and when registered with a silent server
// the process wakes a few times a second, not once a millisecond.
TEST_F(GKClient, AtRestTheProcessWakesAFewTimesASecond) {
  struct Case {
    const char* name;
    bool from_files;
    const char* host;
    bool registered;
  };
  const Case cases[] = {
      {"tables from files", true, "127.0.0.1", false},
      {"no host", false, "", false},
      {"registered, server silent", false, "127.0.0.1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SGKSettings s = channels::GKSettings();
    s.GKConfigFromFiles = c.from_files;
    s.GKHost = c.host;
    channels::SetGKSettings(s);
    Start();
    if (c.registered) ASSERT_TRUE(WaitRegistered());
    else EXPECT_TRUE(testsupport::WaitUntil([&] { return LogHas(log_, "INFO\tЗапуск потока обмена с сервером..."); }));
    // Taken once the client has started, so that connecting and fetching the tree do not count as
    // wake-ups at rest.
    const auto before = testsupport::ThreadWakeUps();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const uint64_t wake_ups = testsupport::OtherThreadsWakeUpsSince(before);
    // A pass every millisecond made about 1000; waiting on events, 1 or 2.
    EXPECT_LE(wake_ups, 30u);
    std::printf("%s: %llu wake-ups in 1 s at rest\n", c.name, static_cast<unsigned long long>(wake_ups));
    EXPECT_EQ(thread_->clientID() >= 0, c.registered);
    // Ends this client before the next row changes the settings and starts another.
    thread_.reset();
  }
}

TEST_F(GKClient, SplitRecordIsTakenOnlyWhenComplete) {
  Start();
  ASSERT_TRUE(WaitRegistered());
  const Record channel = Bytes(Channel(5, 5, 5, 5, "split"));
  ASSERT_TRUE(server_.SendToClient(Record(channel.begin(), channel.begin() + 60)));
  // Gives the client time to act on the first 60 bytes; without the pause the check below could
  // pass merely because nothing had been read yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(A4List->Exists(SData(5, 5, 5, 5)));
  ASSERT_TRUE(server_.SendToClient(Record(channel.begin() + 60, channel.end())));
  EXPECT_TRUE(testsupport::WaitUntil([] { return A4List->Exists(SData(5, 5, 5, 5)); }));
  EXPECT_EQ(A4List->Count(), 3);
}

TEST_F(GKClient, ChangeNoticeFetchesLevelsOneThenThree) {
  Start();
  ASSERT_TRUE(WaitRegistered());
  // Marks where the requests of the first fetch end, so that only those caused by the notice are
  // compared.
  const size_t before = server_.ReceivedIds().size();
  SConfigA3 added;
  added.A1 = 1;
  added.A2 = 1;
  added.A3 = 2;
  // The record must be in the server before the notice goes out, since the client fetches as soon
  // as it hears of a change.
  server_.AddTreeRecord(Bytes(added));
  ASSERT_TRUE(server_.SendChangeNotice(5));
  ASSERT_TRUE(server_.WaitUntil([&] { return server_.ReceivedIds().size() >= before + 2; }));
  ASSERT_TRUE(testsupport::WaitUntil([] { return A3List->Count() == 2; }));
  const std::vector<uint8_t> ids = server_.ReceivedIds();
  // Exact equality also proves that the second level and the channels were not asked for again.
  EXPECT_EQ(std::vector<uint8_t>(ids.begin() + static_cast<long>(before), ids.end()), (std::vector<uint8_t>{3, 5}));
  // Level one was fetched a second time and still counts 2: known records are not doubled.
  EXPECT_EQ(A1List->Count(), 2);
  EXPECT_TRUE(testsupport::WaitUntil([this] { return LogHas(log_, "INFO\tКонфигурация тэгов А3 получена"); }));
  EXPECT_TRUE(LogHas(log_, "INFO\tПолучено извещение об изменении конфигурации ! [5]"));
  EXPECT_TRUE(LogHas(log_, "WARNING\tКонфигурация каналов A1 изменилась на сервере. Запрашиваем..."));
}

TEST_F(GKClient, RefusedRegistrationWaitsFortySecondsForTheNextAttempt) {
  server_.SetClientId(-3);
  // Atomic because the test moves the clock while the client's thread reads it.
  std::atomic<uint32_t> now{100000};
  Start([&now] { return now.load(); });
  ASSERT_TRUE(server_.WaitUntil([&] { return server_.ReceivedIds().size() == 1; }));
  // The log line must show the password as asterisks, never as typed.
  ASSERT_TRUE(testsupport::WaitUntil([this] { return LogHas(log_, "ERROR\tРегистрация на сервере GorKev\tLOGIN=operator PASS=***"); }));
  EXPECT_LT(thread_->clientID(), 0);
  // One millisecond short of the forty seconds: still a single connection. At exactly 40000 the
  // second attempt is made.
  now = 100000 + 39999;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(server_.Connections(), 1);
  // The accepting ID is set before the clock moves, because the next attempt may begin at once.
  server_.SetClientId(8);
  now = 100000 + 40000;
  ASSERT_TRUE(server_.WaitUntil([&] { return server_.Connections() == 2; }));
  ASSERT_TRUE(WaitRegistered());
  EXPECT_EQ(thread_->clientID(), 8);
}

TEST_F(GKClient, PutA4RegistersWithTheServerAndTakesItsNumber) {
  Start();
  ASSERT_TRUE(WaitRegistered());
  SConfigA4 fresh = Channel(1, 1, 1, 0, "Новый");
  ASSERT_TRUE(thread_->PutA4(fresh));
  // The fixture has channels 1 and 2 in this group, so the new one becomes 3, written back into
  // the caller's record.
  EXPECT_EQ(+fresh.A4, 3);
  EXPECT_TRUE(server_.HasChannel(1, 1, 1, 3));
  EXPECT_TRUE(A4List->Exists(SData(1, 1, 1, 3)));
  // A channel under a level-3 group the tables lack: the group is made too.
  SConfigA4 deeper = Channel(1, 1, 7, 1, "deep");
  ASSERT_TRUE(thread_->PutA4(deeper));
  std::string name;
  EXPECT_TRUE(A3List->GetName(SData(1, 1, 7, 0), &name));
  // A group made on the way is named by its own number.
  EXPECT_EQ(name, "7");
  EXPECT_EQ(server_.TreeCount(9), 2);

  // The zero in the last place selects the whole group: it and the channel under it leave the
  // lists, and the server's count falls from 2 to 1.
  ASSERT_TRUE(thread_->DeleteBranch(SData(1, 1, 7, 0)));
  EXPECT_FALSE(A3List->Exists(SData(1, 1, 7, 0)));
  EXPECT_FALSE(A4List->Exists(SData(1, 1, 7, 1)));
  EXPECT_EQ(server_.TreeCount(9), 1);
}

// The server's reply 100 to a stored group or channel or a deleted branch,
// naming another record (the reply to a second-level group naming a
// third-level one) or garbled into bytes that start no record: no number
// is taken from it and none is reported done.
TEST_F(GKClient, AGarbledReplyIsNoNumberAndNoDeletion) {
  using F = sim::MonitoringServerSim::Fault;
  Start();
  ASSERT_TRUE(WaitRegistered());
  for (F fault : {F::kWrongAddress, F::kGarbled}) {
    SCOPED_TRACE(static_cast<int>(fault));
    server_.SetFault(fault, 1);
    SConfigA2 group;
    group.A1 = 1;
    EXPECT_FALSE(thread_->PutA2(group));
    // The fault is set again before each request, so that the group, the channel and the deletion
    // each meet a bad reply of their own.
    server_.SetFault(fault, 1);
    SConfigA4 fresh = Channel(1, 1, 1, 0, "Новый");
    EXPECT_FALSE(thread_->PutA4(fresh));
    server_.SetFault(fault, 1);
    EXPECT_FALSE(thread_->DeleteBranch(SData(1, 1, 1, 0)));
    // A bad reply fails that one request; the client stays registered.
    EXPECT_EQ(thread_->stage(), 9);
  }
}

TEST_F(GKClient, PutWithoutReplyReturnsFalseButKeepsTheRecordLocally) {
  Start();
  ASSERT_TRUE(WaitRegistered());
  server_.SetIgnoreChanges(true);
  SConfigA4 late = Channel(1, 1, 1, 9, "без ответа");
  // False here means that the server did not confirm, not that nothing was stored: the next line
  // finds the channel in the list.
  EXPECT_FALSE(thread_->PutA4(late));
  EXPECT_TRUE(A4List->Exists(SData(1, 1, 1, 9)));
  // An address with only A2 set deletes nothing here.
  const int before = A1List->Count() + A2List->Count() + A3List->Count() + A4List->Count();
  EXPECT_FALSE(thread_->DeleteBranch(SData(0, 5, 0, 0)));
  EXPECT_EQ(A1List->Count() + A2List->Count() + A3List->Count() + A4List->Count(), before);
}

TEST_F(GKClient, LinkTestAfterSixtySecondsOfSilence) {
  std::atomic<uint32_t> now{5000};
  Start([&now] { return now.load(); });
  ASSERT_TRUE(WaitRegistered());
  // The limit is strict: at exactly 60000 ms no link test, request 18, is sent, and at 60001 one
  // is.
  now = 5000 + 60000;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::vector<uint8_t> quiet = server_.ReceivedIds();
  EXPECT_EQ(std::count(quiet.begin(), quiet.end(), 18), 0);
  now = 5000 + 60001;
  ASSERT_TRUE(server_.WaitUntil([&] {
    // Held in a variable so that both iterators belong to the same vector.
    const std::vector<uint8_t> ids = server_.ReceivedIds();
    return std::count(ids.begin(), ids.end(), 18) == 1;
  }));
  EXPECT_EQ(thread_->stage(), 9);
}

TEST_F(GKClient, GarbageAndUnknownRecordsEmptyTheQueue) {
  Start();
  ASSERT_TRUE(WaitRegistered());
  ASSERT_TRUE(server_.SendToClient(Record{23, 34, 1, 1}));
  ASSERT_TRUE(testsupport::WaitUntil([this] { return LogHas(log_, "ERROR\tОт сервера пришел мусор !\tSYZE=4 bytes"); }));
  Record unknown(7, 0);
  unknown[0] = 6;
  const Record behind = Bytes(Channel(6, 6, 6, 6, "lost"));
  // A valid channel follows the unknown record in the same send. It must be dropped along with it,
  // because the client empties its whole queue.
  unknown.insert(unknown.end(), behind.begin(), behind.end());
  ASSERT_TRUE(server_.SendToClient(unknown));
  ASSERT_TRUE(testsupport::WaitUntil([this] { return LogHas(log_, "ERROR\tОт сервера пришла неизвестная команда !\tstructID=6"); }));
  EXPECT_FALSE(A4List->Exists(SData(6, 6, 6, 6)));
  // The connection stays and the next record is taken.
  ASSERT_TRUE(server_.SendToClient(Bytes(Channel(6, 6, 6, 7, "taken"))));
  EXPECT_TRUE(testsupport::WaitUntil([] { return A4List->Exists(SData(6, 6, 6, 7)); }));
  EXPECT_EQ(thread_->stage(), 9);
}

TEST_F(GKClient, RegistrationWithoutAWholeReplyInTimeIsRefused) {
  using F = sim::MonitoringServerSim::Fault;
  SGKSettings s = channels::GKSettings();
  s.GKTimeOut = 1;
  channels::SetGKSettings(s);
  // Later than the 1 second timeout, so the late reply counts as none.
  server_.SetLateMs(3000);
  for (F fault : {F::kSilent, F::kShort, F::kLate}) {
    SCOPED_TRACE(static_cast<int>(fault));
    // A log for each round: the fixture's log would still hold the previous round's message and
    // end the wait too early.
    testsupport::ScopedProgramLog log;
    const int connections = server_.Connections();
    server_.SetFault(fault, 1);
    Start();
    ASSERT_TRUE(server_.WaitUntil([&] { return server_.Connections() == connections + 1; }));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return LogHas(log, "ERROR\tСервер не отвечил на регистрацию в течении=1 сек."); }));
    EXPECT_LT(thread_->clientID(), 0);
    EXPECT_EQ(A1List->Count(), 0);
    // The client must end before this round's log goes out of scope and before the next Start.
    thread_.reset();
  }
}

// The registration reply, the server's refusal or its acceptance, garbled
// into bytes that start no record: neither a refusal nor a registration is
// read from it, and no client ID is taken.
TEST_F(GKClient, AGarbledRegistrationReplyIsNoRefusalAndNoRegistration) {
  for (const int32_t id : {-3, 8}) {
    SCOPED_TRACE(id);
    testsupport::ScopedProgramLog log;
    server_.SetClientId(id);
    server_.SetFault(sim::MonitoringServerSim::Fault::kGarbled, 1);
    Start();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return LogHas(log, "ERROR\tОт сервера пришел мусор !\tSYZE=16 bytes"); }));
    EXPECT_LT(thread_->clientID(), 0);
    // Both outcomes, accepted and refused, are logged with these words, so their absence rules out
    // both.
    EXPECT_FALSE(LogHas(log, "Регистрация на сервере"));
    EXPECT_EQ(A1List->Count(), 0);
    thread_.reset();
  }
}

TEST(GKClientFromFiles, PutA2CreatesItsParentLocallyAndSendsNothing) {
  FreeChannelTreeLists();
  CreateChannelTreeLists();
  const SGKSettings saved = channels::GKSettings();
  SGKSettings s;
  s.GKConfigFromFiles = true;
  channels::SetGKSettings(s);
  {
    // The inner block ends the thread before the lists it works on are freed.
    TGKThread thread;
    thread.Resume();
    SConfigA2 group;
    group.A1 = 12;
    group.A2 = 0;
    channels::SetRecordName(group, "Этаж");
    EXPECT_TRUE(thread.PutA2(group));
    // A number of 0 asks for a free one; with no server the client picks it itself, and the empty
    // table gives 1.
    EXPECT_EQ(+group.A2, 1);
    std::string name;
    EXPECT_TRUE(A1List->GetName(SData(12, 0, 0, 0), &name));
    EXPECT_EQ(name, "12");
    // Stage 0 shows that no connection was begun.
    EXPECT_EQ(thread.stage(), 0);
    // A level-2 group under no level-1 group is refused and makes nothing.
    SConfigA2 orphan;
    EXPECT_FALSE(thread.PutA2(orphan));
    EXPECT_EQ(A1List->Count(), 1);
    EXPECT_FALSE(thread.SendRecord("x", 1));
  }
  channels::SetGKSettings(saved);
  FreeChannelTreeLists();
}

}  // namespace
