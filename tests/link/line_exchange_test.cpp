// Line exchange through the controller, line-device detection and the line
// block interface, against the controller simulator with its line-bus model
// on an in-memory port.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "line_bus_fixture.h"
#include "link/controller_connection.h"
#include "link/line_exchange.h"
#include "link/link_settings.h"
#include "sim/line_bus_sim.h"
#include "site/found_device_list.h"
#include "support/ask_flag.h"
#include "support/progress_recorder.h"

namespace {

using testsupport::AskFlag;
using linebus::LineSpy;
using linebus::MemorySite;
using testsupport::ProgressRecorder;
using testsupport::Setting;
using linebus::Stopwatch;
using sim::Answer;
using sim::LineReply;

// ---------------------------------------------------------------------------
// LineExchange and LineExchangeCrc

class LineExchangeTest : public ::testing::Test {
 protected:
  // Ready() empties the controller and line transcripts after connecting, so the counts in the
  // tests cover only what the test itself sends. A fatal failure here makes gtest skip the test
  // body, which then never runs on an unconnected site.
  void SetUp() override { ASSERT_TRUE(site.Ready()) << site.connection->GetLastErrorText(); }
  // Hands out the base type, so the tests go through the general connection interface and not
  // through anything special to the serial port. The object still exists after Close(), so error
  // codes can be read then as well.
  TZVDConnection& c() { return *site.connection; }
  MemorySite site{240};
  AskFlag quiet{0};
};

// Covers the waiting path of the classic exchange: a "not yet" status leads to another read of the
// same request, not to a new request. The low byte of 0x0302 comes back as the first answer and
// the high byte as the second.
TEST_F(LineExchangeTest, AnswersAfterTwoNotYetStatuses) {
  sim::LineDevice d = sim::PlainDevice(45, 0x0302);
  d.pending_reads = 2;
  site.line.SetDevice(3, d);
  // The spy registers itself as the global sink when constructed and puts the previous one back
  // when destroyed, so it has to exist before the exchange it is to record.
  LineSpy spy;
  uint8_t a1 = 0xAA, a2 = 0xAA;
  ASSERT_TRUE(c().LineExchange(3, 0, 248, 0, &a1, &a2, 1, 1)) << c().GetLastErrorText();
  EXPECT_EQ(a1, 0x02);
  EXPECT_EQ(a2, 0x03);
  EXPECT_EQ(c().GetLastError(), 0);
  // Block 32 carries the request and block 33 reads the outcome. Two pending reads plus the final
  // one make 3, while the request goes out once.
  EXPECT_EQ(site.BlocksTaken(32), 1);
  EXPECT_EQ(site.BlocksTaken(33), 3);  // 0x02, 0x02, then the answers
  ASSERT_EQ(spy.entries.size(), 1u);
  EXPECT_EQ(spy.entries[0].address, 3);
  EXPECT_EQ(spy.entries[0].command, 248);
  EXPECT_EQ(spy.entries[0].answer1, 0x02);
  EXPECT_EQ(spy.entries[0].answer2, 0x03);
}

// The classic exchange masks the value with 1 before it reaches the line: 196 (0xC4) and 52 (0x34)
// are even and give 0, while 1 and 0xFF give 1. Address and data must pass through unchanged.
TEST_F(LineExchangeTest, SendsOnlyTheLowestBitOfTheValue) {
  site.line.SetDevice(5, sim::PlainDevice(12, 1));
  uint8_t a1, a2;
  for (uint8_t value : {uint8_t{196}, uint8_t{52}, uint8_t{1}, uint8_t{0xFF}})
    ASSERT_TRUE(c().LineExchange(5, 7, 255, value, &a1, &a2, 1, 1));
  auto t = site.line.Transcript();
  ASSERT_EQ(t.size(), 4u);
  // The unary plus promotes the byte to int, so a failed check prints a number and not a
  // character.
  EXPECT_EQ(+t[0].value, 0);
  EXPECT_EQ(+t[1].value, 0);
  EXPECT_EQ(+t[2].value, 1);
  EXPECT_EQ(+t[3].value, 1);
  for (const auto& r : t) {
    EXPECT_EQ(r.block, 32);
    EXPECT_EQ(r.address, 5);
    EXPECT_EQ(r.data, 7);
  }
}

// With 3 attempts allowed, a silent device costs three requests and three reads, and only then is
// error 39 reported. The caller's answer bytes keep their old values on failure, so callers must
// go by the return value and not by the bytes.
TEST_F(LineExchangeTest, SilentDeviceEndsWith39AfterEveryAttempt) {
  site.line.SetDevice(4, sim::NoReplyDevice());
  LineSpy spy;
  uint8_t a1 = 0x11, a2 = 0x22;
  EXPECT_FALSE(c().LineExchange(4, 0, 255, 0, &a1, &a2, 3, 1));
  EXPECT_EQ(c().GetLastError(), 39);
  EXPECT_EQ(c().GetLastErrorText(), "Устройство не отвечает по РУФ-47");
  EXPECT_EQ(a1, 0x11);  // untouched
  EXPECT_EQ(a2, 0x22);
  // The silent flag leaves the reads at once: one read per attempt.
  EXPECT_EQ(site.BlocksTaken(32), 3);
  EXPECT_EQ(site.BlocksTaken(33), 3);
  // The retries are hidden from the spy: it gets one entry for the whole exchange, with the marker
  // kSpyNoAnswer in both answers and the final error code.
  ASSERT_EQ(spy.entries.size(), 1u);
  EXPECT_EQ(spy.entries[0].answer1, kSpyNoAnswer);
  EXPECT_EQ(spy.entries[0].answer2, kSpyNoAnswer);
  EXPECT_EQ(spy.entries[0].error, 39);
}

// Here the controller itself fails, not the device: it no longer takes block 32, so there is
// nothing to read back and block 33 must not be sent. Error 43 keeps this apart from the 39 of a
// silent device.
TEST_F(LineExchangeTest, ControllerThatRefusesTheRequestGives43) {
  site.controller.RemoveCommand(32);
  LineSpy spy;
  uint8_t a1, a2;
  EXPECT_FALSE(c().LineExchange(4, 0, 255, 0, &a1, &a2, 2, 1));
  EXPECT_EQ(c().GetLastError(), 43);
  EXPECT_EQ(c().GetLastErrorText(), "Ошибка обмена с ФНВ");
  EXPECT_EQ(site.BlocksTaken(33), 0);
  // Two attempts give two entries for the failed writes and one closing entry, 3 in all.
  EXPECT_EQ(spy.entries.size(), 3u);  // one per failed write, one at the end
  for (const auto& e : spy.entries) EXPECT_EQ(e.answer1, kSpyNoAnswer);
}

// A device is present at address 3, so the failure can come only from the attempt count of 0. The
// controller transcript is checked too, because an empty line transcript alone would not show that
// the controller was left alone.
TEST_F(LineExchangeTest, ZeroAttemptsSendNothing) {
  site.line.SetDevice(3, sim::PlainDevice(45, 1));
  uint8_t a1, a2;
  EXPECT_FALSE(c().LineExchange(3, 0, 255, 0, &a1, &a2, 0, 10));
  EXPECT_TRUE(site.line.Transcript().empty());
  EXPECT_TRUE(site.controller.Transcript().empty());
}

// Which block and value the CRC exchange uses on each controller.
struct CrcGateCase {
  uint16_t version;
  // The request block the controller must receive: 32 for the classic exchange, 34 for the CRC
  // one.
  uint8_t block;
  // The value expected on the line when the caller asks for 196. It shows which path was taken:
  // the classic one keeps only the lowest bit (0), the CRC one sends all of 196.
  uint8_t value;
};

class CrcGate : public ::testing::TestWithParam<CrcGateCase> {};

// Builds its own site because each row needs another controller version. The caller makes the same
// LineExchangeCrc call every time, and the version alone decides whether it falls back to the
// classic block.
TEST_P(CrcGate, BlockAndValueFollowTheControllerVersion) {
  const CrcGateCase& k = GetParam();
  MemorySite site(k.version);
  AskFlag quiet(0);
  ASSERT_TRUE(site.Ready());
  // A device answering both forms, whichever the controller sends.
  site.line.SetDevice(9, sim::SpeakingCrc(sim::PlainDevice(113, 0x0104), true));
  uint8_t a1 = 0, a2 = 0;
  ASSERT_TRUE(site.connection->LineExchangeCrc(9, 0, 255, 196, &a1, &a2, 2, 10));
  // Command 255 returns the device id in the second answer byte, which shows that the exchange
  // brought back real data whichever block was used.
  EXPECT_EQ(a2, 113);
  auto t = site.line.Transcript();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].block, k.block);
  EXPECT_EQ(+t[0].value, +k.value);
}

// The rows 242 and 243 pin the threshold from both sides. 65250 and 10250 are far larger numbers
// yet stay classic, so comparing the whole version number with 242 would not pass this table.
INSTANTIATE_TEST_SUITE_P(Versions, CrcGate,
                         ::testing::Values(CrcGateCase{240, 32, 0},      // class 1, number 240: classic
                                           CrcGateCase{242, 32, 0},      // 242 is not above 242
                                           CrcGateCase{243, 34, 196},    // class 1 above 242
                                           CrcGateCase{1250, 34, 196},   // class 6
                                           CrcGateCase{2250, 34, 196},   // class 7
                                           CrcGateCase{65250, 32, 0},    // class 2: not a line-bus model
                                           CrcGateCase{10250, 32, 0}));  // class 3

// Version 250 is above 242, so these exchanges use block 34. Unlike the classic exchange, which
// leaves a silent attempt after one read, this one keeps reading: 2 attempts with 10 reads each
// make 20 blocks 33.
TEST(LineExchangeCrcTest, CrcFaultsEndWithTheirCodes) {
  MemorySite site(250);
  AskFlag quiet(0);
  ASSERT_TRUE(site.Ready());
  uint8_t a1, a2;
  // A silent device is asked 10 times per attempt in the CRC protocol.
  site.line.SetDevice(4, sim::NoReplyDevice());
  EXPECT_FALSE(site.connection->LineExchangeCrc(4, 0, 255, 196, &a1, &a2, 2, 1));
  EXPECT_EQ(site.connection->GetLastError(), 39);
  EXPECT_EQ(site.BlocksTaken(34), 2);
  EXPECT_EQ(site.BlocksTaken(33), 20);
  // A request the controller does not take ends at once.
  site.controller.ClearTranscript();
  // With the command removed there is no echo, and BlocksTaken() would count nothing. The loop
  // below therefore counts the raw bytes 34 received, and finds one although 5 attempts were
  // allowed.
  site.controller.RemoveCommand(34);
  EXPECT_FALSE(site.connection->LineExchangeCrc(4, 0, 255, 196, &a1, &a2, 5, 1));
  EXPECT_EQ(site.connection->GetLastError(), 43);
  int tries = 0;
  for (const auto& e : site.controller.Transcript()) tries += e.received == 34;
  EXPECT_EQ(tries, 1);
}

// Pairs are sent in order, and the first one to fail ends the list with false. The answers already
// collected stay in the buffer, so a caller can still find the results from before the failure.
TEST_F(LineExchangeTest, ListStopsAtTheFirstFailure) {
  sim::LineDevice d = sim::PlainDevice(45, 0x0201);
  d.commands[12] = [](uint8_t data) { return Answer(data, static_cast<uint8_t>(data + 1)); };
  site.line.SetDevice(6, d);
  // Each pair is data, then command, and fills two answer bytes at the same positions. Pair {10,
  // 12} gives 10 and 11 through the handler above; pair {0, 99} uses a command the device does not
  // answer, so {20, 12} is never reached.
  const uint8_t pairs[] = {0, 255, 10, 12, 0, 99, 20, 12};
  uint8_t answers[8] = {};
  EXPECT_FALSE(c().LineExchangeList(6, 0, pairs, 4, answers, 1, 1));
  EXPECT_EQ(answers[1], 45);
  EXPECT_EQ(answers[2], 10);
  EXPECT_EQ(answers[3], 11);
  EXPECT_EQ(site.line.Transcript().size(), 3u);  // the fourth pair is not sent
  // The first two pairs on their own succeed, so the failure above came from the third pair and
  // not from the device or the buffer.
  ASSERT_TRUE(c().LineExchangeList(6, 0, pairs, 2, answers, 1, 1));
}

// ---------------------------------------------------------------------------
// PollDevices

TEST_F(LineExchangeTest, PollGoesOnPastAFailureAndZeroesItsAnswers) {
  site.line.SetDevice(1, sim::PlainDevice(21, 0x0100));
  site.line.SetDevice(3, sim::PlainDevice(31, 0x0100));
  // Each triple is address, data, command. Nothing is set up at address 2, so the middle one fails
  // between two that work.
  const uint8_t triples[] = {1, 0, 255, 2, 0, 255, 3, 0, 255};
  uint8_t answers[6];
  // The filler makes the zeroing visible: without it, a skipped write for the failed device could
  // pass for a zero answer.
  std::fill(std::begin(answers), std::end(answers), 0x77);
  int32_t done = -1;
  ProgressRecorder progress;
  EXPECT_FALSE(c().PollDevices(triples, 3, answers, &done, true));
  // The count takes in every device asked, the failed one too, so 3 here does not mean three good
  // answers. The false result is what tells of the failure.
  EXPECT_EQ(done, 3);
  EXPECT_EQ(answers[1], 21);
  EXPECT_EQ(answers[2], 0);
  EXPECT_EQ(answers[3], 0);
  EXPECT_EQ(answers[5], 31);
  ASSERT_FALSE(progress.shows.empty());
  EXPECT_EQ(progress.shows.front(), std::make_pair(3, std::string("Опрос датчиков... (Esc - прервать)")));
  EXPECT_EQ(progress.shows.back().first, 0);
  // Poll exchanges carry value 1.
  for (const auto& r : site.line.Transcript()) EXPECT_EQ(+r.value, 1);
}

// In contrast to a device failure, a cancel ends the poll at once: with cancel_at at 2, two
// exchanges go out, done is 2 and the third triple is never sent. The last error is then 1.
TEST_F(LineExchangeTest, PollStopsOnEsc) {
  site.line.SetDevice(1, sim::PlainDevice(21, 0x0100));
  const uint8_t triples[] = {1, 0, 255, 1, 0, 248, 1, 0, 255};
  uint8_t answers[6] = {};
  int32_t done = -1;
  ProgressRecorder progress;
  progress.cancel_at = 2;
  EXPECT_FALSE(c().PollDevices(triples, 3, answers, &done, true));
  EXPECT_EQ(done, 2);
  EXPECT_EQ(c().GetLastError(), 1);
  EXPECT_EQ(site.line.Transcript().size(), 2u);
}

// ---------------------------------------------------------------------------
// DetectDeviceType

// A block interface (line command 4) that answers each probe byte with the
// answers given for it, one per following byte.
std::function<LineReply(uint8_t)> BlockInterface(std::map<uint8_t, std::vector<uint8_t>> probes) {
  // Shared ownership lets copies of the returned std::function work on one queue. A queue held by
  // value would be separate in each copy, and const inside the lambda.
  auto queue = std::make_shared<std::deque<uint8_t>>();
  return [queue, probes](uint8_t data) {
    auto it = probes.find(data);
    // A byte counts as a probe only while no answer is waiting. For the probe 0x14 with answers
    // {0x14, 0x30, 0x40, 0x70}, the probe itself gets 0, the next four bytes bring the answers
    // whatever their value, and after that 0 comes back again.
    if (it != probes.end() && queue->empty()) {
      queue->assign(it->second.begin(), it->second.end());
      return Answer(0, 0);
    }
    if (queue->empty()) return Answer(0, 0);
    uint8_t b = queue->front();
    queue->pop_front();
    return Answer(b, 0);
  };
}

sim::LineDevice AnsweringOnly(std::vector<uint8_t> commands) {
  std::map<uint8_t, std::function<LineReply(uint8_t)>> m;
  // The answers are all zeros, so detection can tell these devices apart only by which commands
  // get an answer at all.
  for (uint8_t k : commands) m[k] = [](uint8_t) { return Answer(0, 0); };
  return sim::DeviceWithoutId(m);
}

struct DetectCase {
  // Becomes part of the gtest test name, so it must be unique in the table and hold only letters,
  // digits or underscores.
  std::string name;
  // A factory and not a finished device: each test builds its own, so queues and adapter ports
  // start fresh.
  std::function<sim::LineDevice()> device;
  uint8_t detect_drbf;
  int32_t model;
};

class DetectDevice : public ::testing::TestWithParam<DetectCase> {};

// DetectDRBF is global and steers the detection, so it is set before the call. The row's device is
// then the only one put on the line, at address 17.
TEST_P(DetectDevice, ModelCode) {
  const DetectCase& k = GetParam();
  MemorySite site(240);
  AskFlag quiet(0);
  Setting<uint8_t> drbf(DetectDRBF, k.detect_drbf);
  ASSERT_TRUE(site.Ready());
  site.line.SetDevice(17, k.device());
  EXPECT_EQ(site.connection->DetectDeviceType(17), k.model);
}

// The device answers by id as usual and also has the block interface on command 4. The id decides
// that a probe is worth sending, and the probe's answer decides the model.
sim::LineDevice WithBlock(uint8_t id, std::map<uint8_t, std::vector<uint8_t>> probes) {
  sim::LineDevice d = sim::PlainDevice(id, 0x0101);
  d.commands[4] = BlockInterface(std::move(probes));
  return d;
}

// An adapter whose instrument answers 0x25 with three bytes and a sum.
sim::LineDevice CheckedAdapter(uint8_t id, uint8_t sum_error) {
  auto port = std::make_shared<sim::AdapterPort>();
  // The correct sum is 1 + 2 + 3 = 6. A sum_error of 1 sends 7, and detection must then fall back
  // from model 17 to 28. Any byte other than 0x25 gets no answer.
  port->instrument = [sum_error](uint8_t b) {
    if (b != 0x25) return std::vector<uint8_t>{};
    return std::vector<uint8_t>{1, 2, 3, static_cast<uint8_t>(6 + sum_error)};
  };
  return sim::PortAdapter(id, port);
}

// The rows fall into groups: plain ids, id 200 variants, devices without an id, adapters and block
// probes. Model 0 stands both for an absent device and for ids such as 65 or 130, so it does not
// prove that the address is empty. Without an id the order of the checks matters: answering 12 and
// 7 gives 1, but 7 alone gives 2. In the block probes 0x30 + 0x40 = 0x70 is a good sum and gives
// 6; with 0x71 the result is 25, the same as for no probe answer.
INSTANTIATE_TEST_SUITE_P(
    Table, DetectDevice,
    ::testing::Values(
        DetectCase{"Id45", [] { return sim::PlainDevice(45, 1); }, 1, 23},
        DetectCase{"Id49", [] { return sim::PlainDevice(49, 1); }, 1, 39},
        DetectCase{"Id2", [] { return sim::PlainDevice(2, 1); }, 1, 8},
        DetectCase{"Id8", [] { return sim::PlainDevice(8, 1); }, 1, 33},
        DetectCase{"Id0", [] { return sim::PlainDevice(0, 1); }, 1, 26},
        DetectCase{"Id18", [] { return sim::PlainDevice(18, 1); }, 1, 32},
        DetectCase{"Id24", [] { return sim::PlainDevice(24, 1); }, 1, 19},
        DetectCase{"Id35", [] { return sim::PlainDevice(35, 1); }, 1, 3},
        DetectCase{"Id65", [] { return sim::PlainDevice(65, 1); }, 1, 0},
        DetectCase{"Id94", [] { return sim::PlainDevice(94, 1); }, 1, 41},
        DetectCase{"Id105", [] { return sim::PlainDevice(105, 1); }, 1, 11},
        DetectCase{"Id114", [] { return sim::PlainDevice(114, 1); }, 1, 29},
        DetectCase{"Id116", [] { return sim::PlainDevice(116, 1); }, 1, 37},
        DetectCase{"Id118", [] { return sim::PlainDevice(118, 1); }, 1, 38},
        DetectCase{"Id119", [] { return sim::PlainDevice(119, 1); }, 1, 44},
        DetectCase{"Id110", [] { return sim::PlainDevice(110, 1); }, 1, 15},
        DetectCase{"Id130", [] { return sim::PlainDevice(130, 1); }, 1, 0},
        DetectCase{"Id191", [] { return sim::PlainDevice(191, 1); }, 1, 40},
        DetectCase{"Id199", [] { return sim::PlainDevice(199, 1); }, 1, 0},
        DetectCase{"Id205", [] { return sim::PlainDevice(205, 1); }, 1, 45},
        DetectCase{"Id201", [] { return sim::PlainDevice(201, 1); }, 1, 0},
        DetectCase{"Id215", [] { return sim::PlainDevice(215, 1); }, 1, 35},
        DetectCase{"Id250", [] { return sim::PlainDevice(250, 1); }, 1, 1},
        DetectCase{"Id230", [] { return sim::PlainDevice(230, 1); }, 1, 0},
        DetectCase{"Id200Extended", [] { return sim::Id200Device(7); }, 1, 45},
        DetectCase{"Id200Plain", [] { return sim::Id200Device(0); }, 1, 43},
        DetectCase{"Id200Silent240", [] { return sim::PlainDevice(200, 1); }, 1, 43},
        DetectCase{"NoIdAnswers12", [] { return AnsweringOnly({12, 7}); }, 1, 1},
        DetectCase{"NoIdAnswers7Not12", [] { return AnsweringOnly({7}); }, 1, 2},
        DetectCase{"NoIdAnswers5", [] { return AnsweringOnly({5, 2}); }, 1, 3},
        DetectCase{"NoIdAnswers2Not1", [] { return AnsweringOnly({2}); }, 1, 18},
        DetectCase{"NoIdAnswers1And2", [] { return AnsweringOnly({1, 2}); }, 1, 0},
        DetectCase{"Absent", [] { return sim::NoReplyDevice(); }, 1, 0},
        DetectCase{"Adapter55NoDetection", [] { return sim::PlainDevice(55, 1); }, 0, 25},
        DetectCase{"Adapter50NoDetection", [] { return sim::SmAdapter(50); }, 0, 28},
        DetectCase{"SmAdapter", [] { return sim::SmAdapter(50, "SM"); }, 1, 31},
        DetectCase{"SmAdapterLowerCase", [] { return sim::SmAdapter(59, "sm"); }, 1, 31},
        DetectCase{"OtherTextAdapter", [] { return sim::SmAdapter(54, "SMX"); }, 1, 28},
        DetectCase{"CheckedAdapter", [] { return CheckedAdapter(57, 0); }, 1, 17},
        DetectCase{"CheckedAdapterWrongSum", [] { return CheckedAdapter(57, 1); }, 1, 28},
        DetectCase{"BlockProbe6", [] { return WithBlock(53, {{0x14, {0x14, 0x30, 0x40, 0x70}}}); }, 1, 6},
        DetectCase{"BlockProbe6BadSum", [] { return WithBlock(53, {{0x14, {0x14, 0x30, 0x40, 0x71}}}); }, 1, 25},
        DetectCase{"BlockProbe8", [] { return WithBlock(51, {{0x32, {0x32, 0x5A, 0x5A}}}); }, 1, 8},
        DetectCase{"BlockProbe8Zero", [] { return WithBlock(51, {{0x32, {0x32, 0x00, 0x00}}}); }, 1, 25},
        DetectCase{"BlockProbe9", [] { return WithBlock(56, {{0x24, {0x24, 0xFE}}}); }, 1, 9},
        DetectCase{"BlockNothing", [] { return WithBlock(52, {}); }, 1, 25}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Block interface through line command 4

TEST_F(LineExchangeTest, TransactThroughAnMzrReachesTheControllerBehindIt) {
  // A second controller, apart from the site's own. The device gets its bare address, so it has to
  // outlive every exchange on the line.
  sim::ControllerSim behind(250);
  site.line.SetDevice(8, sim::MzrDevice(52, &behind));
  // Read block 5 (the clock): c, six data bytes, the sum.
  const uint8_t request[8] = {5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t answer[8] = {};
  // Answers lag one byte behind the request: the reply to a byte is fetched with the next one. The
  // 0xFF bytes after the block number therefore only pull the answer out.
  ASSERT_TRUE(c().LineTransact(8, request, 8, answer, 0, 2)) << c().GetLastErrorText();
  EXPECT_EQ(answer[0], 5);
  // The sum runs over the six data bytes modulo 256 and leaves out the leading 5.
  uint8_t sum = 0;
  for (int i = 1; i <= 6; ++i) sum = static_cast<uint8_t>(sum + answer[i]);
  EXPECT_EQ(answer[7], sum);
  EXPECT_EQ(c().GetLastError(), 0);
  // One line command 4 per request byte and one more for the last answer.
  int fours = 0;
  for (const auto& r : site.line.Transcript()) fours += r.command == 4;
  EXPECT_EQ(fours, 9);
}

TEST_F(LineExchangeTest, ByteRefusedByTheDeviceGives30) {
  sim::LineDevice d = sim::PlainDevice(52, 1);
  // The second answer byte is the device's verdict: 0 accepts the byte, as in BlockInterface, and
  // 0x01 refuses it. The line exchange itself succeeds, so the 3 allowed attempts are not used up.
  d.commands[4] = [](uint8_t) { return Answer(0x12, 0x01); };
  site.line.SetDevice(8, d);
  uint8_t out = 0;
  EXPECT_FALSE(c().LineByteExchange(8, 0x33, &out, 3));
  EXPECT_EQ(c().GetLastError(), 30);
  EXPECT_EQ(c().GetLastErrorText(), "МЗР не отвечает");
  // A successful exchange with a refusal is not repeated.
  EXPECT_EQ(site.line.Transcript().size(), 1u);
}

// A zero length and a null request are turned down before anything is sent. On a closed connection
// even a valid request fails, with error 78. The empty line transcript at the end covers all three
// calls.
TEST_F(LineExchangeTest, TransactNotConnectedOrWithoutBuffers) {
  uint8_t request[2] = {1, 2}, answer[2];
  EXPECT_FALSE(c().LineTransact(8, request, 0, answer, 0, 1));
  EXPECT_FALSE(c().LineTransact(8, nullptr, 2, answer, 0, 1));
  site.connection->Close();
  EXPECT_FALSE(c().LineTransact(8, request, 2, answer, 0, 1));
  EXPECT_EQ(c().GetLastError(), 78);
  EXPECT_TRUE(site.line.Transcript().empty());
}

// ---------------------------------------------------------------------------
// A chattering or silent line device never hangs the program.

struct Fault {
  std::string name;
  std::function<bool(TZVDConnection&, MemorySite&)> run;  // the operation; false expected
  int32_t code;
  const char* text;
};

class LineFaults : public ::testing::TestWithParam<Fault> {};

// Version 250 lets the same site serve the classic and the CRC faults, since block 34 needs a
// version above 242. The stopwatch starts after Ready(), so connecting is not counted in the time
// limit.
TEST_P(LineFaults, EndWithTheirCodeAndText) {
  const Fault& f = GetParam();
  MemorySite site(250);
  AskFlag quiet(0);
  ASSERT_TRUE(site.Ready());
  Stopwatch watch;
  EXPECT_FALSE(f.run(*site.connection, site));
  EXPECT_EQ(site.connection->GetLastError(), f.code);
  EXPECT_EQ(site.connection->GetLastErrorText(), f.text);
  EXPECT_LT(watch.Ms(), 20000u);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, LineFaults,
    ::testing::Values(
        Fault{"NoReplyDevice",
              [](TZVDConnection& c, MemorySite& s) {
                s.line.SetDevice(3, sim::NoReplyDevice());
                uint8_t a1, a2;
                return c.LineExchange(3, 0, 255, 0, &a1, &a2, 10, 10);
              },
              39, "Устройство не отвечает по РУФ-47"},
        Fault{"ChatteringDevice",
              [](TZVDConnection& c, MemorySite& s) {
                // This device answers the status reads but never finishes. The exchange caps the
                // reads at ten per attempt, and the result is the same code 39 as for a silent
                // device.
                s.line.SetDevice(3, sim::ChatteringDevice());
                uint8_t a1, a2;
                bool ok = c.LineExchange(3, 0, 255, 0, &a1, &a2, 3, 10);
                // Ten status reads per attempt, then the next attempt.
                EXPECT_EQ(s.BlocksTaken(33), 30);
                return ok;
              },
              39, "Устройство не отвечает по РУФ-47"},
        Fault{"ChatteringDeviceCrc",
              [](TZVDConnection& c, MemorySite& s) {
                s.line.SetDevice(3, sim::ChatteringDevice());
                uint8_t a1, a2;
                return c.LineExchangeCrc(3, 0, 255, 196, &a1, &a2, 2, 10);
              },
              39, "Устройство не отвечает по РУФ-47"},
        Fault{"ChatteringPoll",
              [](TZVDConnection& c, MemorySite& s) {
                s.line.SetDevice(3, sim::ChatteringDevice());
                const uint8_t triple[3] = {3, 0, 255};
                uint8_t answers[2];
                int32_t done = 0;
                bool ok = c.PollDevices(triple, 1, answers, &done, false);
                // The failed device still counts as polled.
                EXPECT_EQ(done, 1);
                return ok;
              },
              39, "Устройство не отвечает по РУФ-47"},
        Fault{"ChatteringBlockInterface",
              [](TZVDConnection& c, MemorySite& s) {
                sim::LineDevice d = sim::PlainDevice(52, 1);
                // The status 0x02 in the second byte never turns into 0, so the byte exchange
                // gives up with the same error 30 as for a refusal.
                d.commands[4] = [](uint8_t) { return Answer(0, 0x02); };
                s.line.SetDevice(8, d);
                const uint8_t request[3] = {5, 0xFF, 0xFF};
                uint8_t answer[3];
                return c.LineTransact(8, request, 3, answer, 0, 2);
              },
              30, "МЗР не отвечает"},
        Fault{"SilentAdapter",
              [](TZVDConnection& c, MemorySite& s) {
                s.line.SetDevice(12, sim::NoReplyDevice());
                // The result of opening is ignored on purpose: the row checks the code that the
                // read leaves behind.
                c.AdapterOpen(12, 64, 0, 0, 0);
                uint8_t b;
                return c.AdapterRead(&b, 1);
              },
              36, "ДРБФ не отвечает по РУФ-47"},
        Fault{"SilentInstrument",
              [](TZVDConnection& c, MemorySite& s) {
                // The adapter answers on the line, but its port has no instrument function set.
                // That is what separates code 37 from the 36 of an adapter that is silent itself.
                s.line.SetDevice(12, sim::PortAdapter(54, std::make_shared<sim::AdapterPort>()));
                c.AdapterOpen(12, 64, 0, 0, 0);
                uint8_t b[4];
                return c.AdapterRead(b, 4);
              },
              37, "ДРБФ не получил ответ по RS-232 (из внешнего устройства)"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

// One line command 3 fetches one character, and the text never reaches its line end. The
// collector's kMaxChars stops the reading, and the endless "SMSM..." is not taken for "SM": the
// model is 28, not 31.
TEST(LineFaultsText, ChatteringAdapterTextEnds) {
  MemorySite site(240);
  AskFlag quiet(0);
  Setting<uint8_t> drbf(DetectDRBF, 1);
  ASSERT_TRUE(site.Ready());
  sim::LineDevice d = sim::SmAdapter(50, "SM");
  d.text_repeats = true;  // "SMSMSM..." without a line end
  site.line.SetDevice(17, d);
  Stopwatch watch;
  EXPECT_EQ(site.connection->DetectDeviceType(17), 28);
  EXPECT_LT(watch.Ms(), 20000u);
  int texts = 0;
  for (const auto& r : site.line.Transcript()) texts += r.command == 3;
  EXPECT_EQ(texts, line::AdapterTextCollector::kMaxChars);
}

// ---------------------------------------------------------------------------
// The pure steps

TEST(LineSteps, StatusFlags) {
  EXPECT_EQ(line::ParseLineStatus(0x00), line::LineStatus::kAnswered);
  EXPECT_EQ(line::ParseLineStatus(0x01), line::LineStatus::kSilent);
  EXPECT_EQ(line::ParseLineStatus(0x02), line::LineStatus::kPending);
  EXPECT_EQ(line::ParseLineStatus(0x03), line::LineStatus::kPending);
  EXPECT_EQ(line::ParseLineStatus(0xFC), line::LineStatus::kAnswered);
}

// Add() returns true while more characters are wanted. Carriage returns are dropped wherever they
// stand, and the line feed ends the text. Letter case is kept in the text and ignored when the
// model is looked up.
TEST(LineSteps, AdapterText) {
  line::AdapterTextCollector t;
  for (char ch : std::string("\rsM\r")) EXPECT_TRUE(t.Add(static_cast<uint8_t>(ch)));
  EXPECT_FALSE(t.Add('\n'));
  EXPECT_EQ(t.text(), "sM");
  EXPECT_EQ(line::ModelCodeForAdapterText(t.text()), 31);
  line::AdapterTextCollector long_text;
  // Characters past kMaxKept are dropped from the stored text. This limit is separate from
  // kMaxChars, which bounds how many are requested.
  for (int i = 0; i < 20; ++i) long_text.Add('A');
  EXPECT_EQ(long_text.text().size(), line::AdapterTextCollector::kMaxKept);
  EXPECT_EQ(line::ModelCodeForAdapterText(""), 28);
}

// A setting of 0 or less does not mean "no attempts" or one attempt but 2; values such as 5 pass
// unchanged. TestOpros is read on each call, so the direct assignments below take effect at once.
TEST(LineSteps, TestOprosBelowOneCountsAsTwo) {
  Setting<int32_t> opros(TestOpros, 0);
  EXPECT_EQ(link_layer::TestOprosAttempts(), 2);
  TestOpros = -5;
  EXPECT_EQ(link_layer::TestOprosAttempts(), 2);
  TestOpros = 5;
  EXPECT_EQ(link_layer::TestOprosAttempts(), 5);
}

}  // namespace
