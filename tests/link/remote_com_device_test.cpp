// The remote serial ports over loopback sockets: TRemoteCOM against the
// RS2UDP converter simulator (limits, time-outs, short, stale and foreign
// answers, status and queue fields), TRemoteRawUdpCOM and TRemoteRawTcpCOM
// against plain loopback peers (buffering, read allowance, refused and
// unanswered connects, a peer that goes away).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/byte_reader.h"
#include "link/link_settings.h"
#include "link/remote_com.h"
#include "platform/ticks.h"
#include "platform/win_errors.h"
#include "sim/controller_sim.h"
#include "sim/rs2udp_sim.h"
#include "support/ask_flag.h"
#include "support/loopback_peers.h"
#include "support/event_pump.h"

namespace {

// The 16-bit field at `at` of a frame, low byte first.
uint16_t Field16(const std::vector<uint8_t>& frame, size_t at) {
  wire::ByteReader r(frame);
  r.Skip(at);
  return r.U16Le();
}

using Rs2Fault = sim::Rs2UdpSim::Fault;

class Rs2UdpPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(converter.ok());
    port.SetPortIndex(1);
    ASSERT_TRUE(port.OpenByName());
    converter.ClearRequests();
  }
  // Requests of one command seen by the converter.
  std::vector<std::vector<uint8_t>> RequestsOf(uint8_t command) {
    std::vector<std::vector<uint8_t>> out;
    for (auto& r : converter.Requests())
      if (!r.empty() && r[0] == command) out.push_back(r);
    return out;
  }

  sim::ControllerSim controller{250};
  sim::Rs2UdpSim converter{controller};
  TRemoteCOM port{"127.0.0.1", converter.Port()};
};

TEST_F(Rs2UdpPort, OpenSendsTheLineSettings) {
  sim::Rs2UdpSim::PortState s = converter.State();
  EXPECT_TRUE(s.open);
  EXPECT_EQ(s.port_number, 2);
  EXPECT_EQ(s.baud_index, 7);
  EXPECT_EQ(s.parity, 0);
  EXPECT_EQ(s.stop_bits, 2);
  EXPECT_EQ(s.input_queue_size, 4096u);
  EXPECT_EQ(s.output_queue_size, 4096u);
  // Opening an open port closes it first.
  port.baud_index = 11;
  ASSERT_TRUE(port.OpenByName());
  auto requests = converter.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0][0], rs2udp::kCmdClose);
  EXPECT_EQ(requests[1][0], rs2udp::kCmdOpen);
  EXPECT_EQ(requests[1].size(), 17u);
  EXPECT_EQ(converter.State().baud_index, 11);
  // Every request carries the next sequence number.
  EXPECT_EQ(Field16(requests[1], 1), static_cast<uint16_t>(Field16(requests[0], 1) + 1));
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(Rs2UdpPort, WriteLimitsAndDatagramSize) {
  std::vector<uint8_t> data(1001, 0);
  EXPECT_FALSE(port.Write(data.data(), 1001));
  EXPECT_EQ(port.bytes_written, 0u);
  EXPECT_EQ(port.failed, 1);
  EXPECT_FALSE(port.Write(data.data(), 0));
  EXPECT_FALSE(port.Write(nullptr, 5));
  EXPECT_TRUE(converter.Requests().empty());

  ASSERT_TRUE(port.Write(data.data(), 1000));
  EXPECT_EQ(port.bytes_written, 1000u);
  EXPECT_EQ(port.failed, 0);
  auto writes = RequestsOf(rs2udp::kCmdWrite);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].size(), 1005u);
  EXPECT_EQ(Field16(writes[0], 3), 1000);

  // Read and transaction have the same limits.
  std::vector<uint8_t> buffer(1001);
  EXPECT_FALSE(port.Read(buffer.data(), 1001));
  EXPECT_FALSE(port.Transaction(buffer.data(), 1001, buffer.data(), 1, 100, false));
  EXPECT_FALSE(port.Transaction(buffer.data(), 1, buffer.data(), 1001, 100, false));
  EXPECT_FALSE(port.Transaction(buffer.data(), 1, buffer.data(), 0, 100, false));
  EXPECT_EQ(converter.Requests().size(), 1u);
}

TEST_F(Rs2UdpPort, TransactionFieldsAndAnswer) {
  // Command 5 (the clock) with the block protocol: echo, six data bytes, sum.
  const uint8_t request[1] = {5};
  uint8_t answer[1] = {0};
  ASSERT_TRUE(port.Transaction(request, 1, answer, 1, 500, true));
  EXPECT_EQ(answer[0], 5);
  EXPECT_EQ(port.bytes_written, 1u);
  EXPECT_EQ(port.bytes_read, 1u);
  auto frames = RequestsOf(rs2udp::kCmdTransaction);
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(frames[0].size(), 26u);
  wire::ByteReader fields(frames[0]);
  fields.Skip(3);
  EXPECT_EQ(fields.U16Le(), 1);      // request length
  EXPECT_EQ(fields.U32Le(), 1u);     // expected answer length
  EXPECT_EQ(fields.U32Le(), 500u);   // time limit
  EXPECT_EQ(fields.U32Le(), 0u);
  EXPECT_EQ(fields.U32Le(), 1u);     // purge first
  EXPECT_EQ(fields.U32Le(), 0u);
  EXPECT_EQ(frames[0][25], 5);

  // The rest of the block through write and read; the status block brings
  // the converter's input queue.
  const uint8_t ff[7] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(port.Write(ff, 7));
  EXPECT_EQ(port.port_status.cbInQue, 7u);
  EXPECT_EQ(port.GetInQueue(), 7u);
  uint8_t data[7] = {};
  ASSERT_TRUE(port.Read(data, 7));
  EXPECT_EQ(port.bytes_read, 7u);
  uint8_t sum = 0;
  for (int i = 0; i < 6; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  EXPECT_EQ(data[6], sum);
  EXPECT_EQ(port.GetInQueue(), 0u);
  EXPECT_TRUE(port.ClearErrors());
  EXPECT_EQ(port.line_errors, 0u);

  // Nothing more on the line: the converter's read fails, the port reports
  // it without the data.
  uint8_t more = 0xAB;
  EXPECT_FALSE(port.Read(&more, 1));
  EXPECT_EQ(port.failed, 1);
  EXPECT_EQ(port.bytes_read, 0u);
  EXPECT_EQ(more, 0xAB);
  EXPECT_EQ(port.GetByte(), 0);
}

TEST_F(Rs2UdpPort, ControlCommands) {
  EXPECT_TRUE(port.SetTimeout(250));
  EXPECT_EQ(port.timeout, 250u);
  EXPECT_EQ(converter.State().timeout_ms, 250u);
  EXPECT_TRUE(port.EscapeFunction(SETDTR));
  EXPECT_EQ(converter.State().last_escape, SETDTR);
  EXPECT_TRUE(port.Purge(PURGE_RXCLEAR | PURGE_TXCLEAR));
  EXPECT_EQ(converter.State().last_purge, PURGE_RXCLEAR | PURGE_TXCLEAR);
  EXPECT_EQ(port.GetModemStatus(), 0u);
  EXPECT_EQ(converter.RequestCount(rs2udp::kCmdModemStatus), 1);

  uint16_t a = 0, b = 0;
  ASSERT_EQ(port.ReadWordPair(&a, &b), 1);
  EXPECT_EQ(a, 0x1234);
  EXPECT_EQ(b, 0x5678);
  a = 0x1111;
  b = 0x2222;
  ASSERT_EQ(port.ExchangeWordPair(&a, &b), 1);
  EXPECT_EQ(a, 0x1234);
  EXPECT_EQ(b, 0x5678);
  ASSERT_EQ(port.ReadWordPair(&a, &b), 1);
  EXPECT_EQ(a, 0x1111);
  EXPECT_EQ(b, 0x2222);
  EXPECT_EQ(port.SendCode(0x21), 0x121);

  // A converter that reports failure: the time-out is not taken, yet the
  // call counts as answered; write and escape fail.
  converter.SetFault(Rs2Fault::kBadStatus, 3);
  EXPECT_TRUE(port.SetTimeout(900));
  EXPECT_EQ(port.timeout, 250u);
  const uint8_t byte = 0x42;
  EXPECT_FALSE(port.Write(&byte, 1));
  EXPECT_EQ(port.failed, 1);
  EXPECT_EQ(port.bytes_written, 0u);
  EXPECT_FALSE(port.EscapeFunction(CLRDTR));
  EXPECT_TRUE(port.Write(&byte, 1));

  EXPECT_TRUE(port.Close());
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(converter.State().open);
  EXPECT_EQ(port.SendCode(1), 5);
}

TEST_F(Rs2UdpPort, ShortAnswerFailsAtOnce) {
  converter.SetFault(Rs2Fault::kShortAnswer, 1);
  const uint8_t byte = 0x42;
  const uint32_t start = sys::GetTickCount();
  EXPECT_FALSE(port.Write(&byte, 1));
  EXPECT_LT(sys::GetTickCount() - start, 1000u);
  EXPECT_TRUE(port.Write(&byte, 1));
}

TEST_F(Rs2UdpPort, StaleShortDatagramsDoNotLockThePort) {
  const uint8_t byte = 0x42;
  // Stray one-byte datagrams are dropped and the answer behind them counts.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(converter.SendToClient({0x55}));
  sys::Sleep(20);
  uint32_t start = sys::GetTickCount();
  EXPECT_TRUE(port.Write(&byte, 1));
  EXPECT_LT(sys::GetTickCount() - start, 1000u);

  // A stale short answer (here the 9-byte answer of an earlier command)
  // ends that exchange at once; it is gone afterwards and the next one works.
  ASSERT_TRUE(converter.SendToClient({rs2udp::kCmdClose, 0, 0, 0, 0, 0, 0, 0, 0}));
  sys::Sleep(20);
  start = sys::GetTickCount();
  EXPECT_FALSE(port.Write(&byte, 1));
  EXPECT_LT(sys::GetTickCount() - start, 1000u);
  start = sys::GetTickCount();
  EXPECT_TRUE(port.Write(&byte, 1));
  EXPECT_LT(sys::GetTickCount() - start, 1000u);
}

TEST_F(Rs2UdpPort, StaleAnswerIsDroppedWithoutResending) {
  const uint8_t byte = 0x42;
  ASSERT_TRUE(port.Write(&byte, 1));
  // The previous answer comes again before this one: the port drops it
  // (old sequence number), waits again and takes the right answer; the
  // request went out once.
  converter.SetFault(Rs2Fault::kStaleAnswer, 1);
  converter.ClearRequests();
  ASSERT_TRUE(port.Write(&byte, 1));
  EXPECT_EQ(converter.Requests().size(), 1u);
}

TEST_F(Rs2UdpPort, LateAnswerIsTakenByALaterTry) {
  converter.SetFault(Rs2Fault::kLateReply, 1, 2000);
  const uint8_t byte = 0x42;
  const uint32_t start = sys::GetTickCount();
  EXPECT_TRUE(port.Write(&byte, 1));
  const uint32_t elapsed = sys::GetTickCount() - start;
  EXPECT_GE(elapsed, 1900u);
  EXPECT_LT(elapsed, 4400u);
  EXPECT_EQ(RequestsOf(rs2udp::kCmdWrite).size(), 1u);
}

TEST_F(Rs2UdpPort, WrongSequenceRunsOutTheTries) {
  converter.SetFault(Rs2Fault::kWrongSequence, 1);
  const uint8_t byte = 0x42;
  const uint32_t start = sys::GetTickCount();
  EXPECT_FALSE(port.Write(&byte, 1));
  // The foreign answer ends the first try at once; the two tries left wait
  // their full 1.5 s each, and the request is not sent again.
  const uint32_t elapsed = sys::GetTickCount() - start;
  EXPECT_GE(elapsed, 2900u);
  EXPECT_LT(elapsed, 6000u);
  EXPECT_EQ(RequestsOf(rs2udp::kCmdWrite).size(), 1u);
  EXPECT_TRUE(port.Write(&byte, 1));
}

TEST_F(Rs2UdpPort, UnansweredCloseLeavesThePortOpen) {
  converter.SetFault(Rs2Fault::kNoReply);
  const uint32_t start = sys::GetTickCount();
  EXPECT_FALSE(port.Close());
  const uint32_t elapsed = sys::GetTickCount() - start;
  EXPECT_GE(elapsed, 4400u);
  EXPECT_LT(elapsed, 8000u);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(RequestsOf(rs2udp::kCmdClose).size(), 1u);
  converter.SetFault(Rs2Fault::kNone);
  EXPECT_TRUE(port.Close());
}

TEST(Rs2UdpPortOpen, NoConverterAnswer) {
  // Twelve tries of 1.5 s each for the open.
  sim::ControllerSim controller(250);
  sim::Rs2UdpSim converter(controller);
  ASSERT_TRUE(converter.ok());
  converter.SetFault(Rs2Fault::kNoReply);
  TRemoteCOM port("127.0.0.1", converter.Port());
  const uint32_t start = sys::GetTickCount();
  EXPECT_FALSE(port.OpenByName());
  const uint32_t elapsed = sys::GetTickCount() - start;
  EXPECT_GE(elapsed, 17500u);
  EXPECT_LT(elapsed, 25000u);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(converter.RequestCount(rs2udp::kCmdOpen), 1);
  // A converter that refuses the open leaves the port closed.
  converter.SetFault(Rs2Fault::kBadStatus, 1);
  EXPECT_FALSE(port.OpenByName());
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(port.OpenByName());
}

// ---------------------------------------------------------------------------
// Raw UDP

TEST(RawUdpPort, DatagramsAreTheSerialInput) {
  testsupport::LoopbackUdpPeer peer(testsupport::SilentHandler);
  TRemoteRawUdpCOM port("127.0.0.1", peer.port());
  ASSERT_TRUE(port.OpenByName());
  const uint8_t out[3] = {1, 2, 3};
  ASSERT_TRUE(port.Write(out, 3));
  EXPECT_EQ(port.bytes_written, 3u);
  ASSERT_TRUE(peer.WaitForDatagrams(1, testsupport::kHungTestMs));
  EXPECT_EQ(peer.Received()[0], (testsupport::Bytes{1, 2, 3}));

  // Three bytes buffered: a read of five fails at once and keeps them.
  ASSERT_TRUE(peer.SendToLastSender({10, 11}));
  ASSERT_TRUE(peer.SendToLastSender({12}));
  sys::Sleep(20);
  uint8_t in[5] = {};
  const uint32_t start = sys::GetTickCount();
  EXPECT_FALSE(port.Read(in, 5));
  EXPECT_LT(sys::GetTickCount() - start, 100u);
  EXPECT_EQ(port.GetInQueue(), 3u);
  ASSERT_TRUE(port.Read(in, 3));
  EXPECT_EQ(in[0], 10);
  EXPECT_EQ(in[2], 12);

  // Purge drops what is buffered and what still waits in the socket.
  ASSERT_TRUE(peer.SendToLastSender({20, 21, 22}));
  sys::Sleep(20);
  EXPECT_TRUE(port.Purge(PURGE_RXCLEAR));
  EXPECT_EQ(port.GetInQueue(), 0u);

  // The transaction collects the answer over several datagrams.
  peer.SetHandler([](const testsupport::Bytes&) {
    return std::vector<testsupport::Bytes>{{0xA1}, {0xA2, 0xA3}};
  });
  uint8_t answer[3] = {};
  ASSERT_TRUE(port.Transaction(out, 1, answer, 3, 1000, true));
  EXPECT_EQ(answer[2], 0xA3);
  EXPECT_EQ(port.bytes_read, 3u);
  // A silent peer: the transaction ends at its time limit.
  peer.SetHandler(testsupport::SilentHandler);
  const uint32_t t0 = sys::GetTickCount();
  EXPECT_FALSE(port.Transaction(out, 1, answer, 1, 300, false));
  const uint32_t elapsed = sys::GetTickCount() - t0;
  EXPECT_GE(elapsed, 290u);
  EXPECT_LT(elapsed, 1500u);
  EXPECT_EQ(port.bytes_read, 0u);
}

// ---------------------------------------------------------------------------
// Raw TCP

TEST(RawTcpPort, RefusedConnect) {
  testsupport::RefusingTcpPort refusing;
  TRemoteRawTcpCOM port("127.0.0.1", refusing.port(), 1000);
  const uint32_t start = sys::GetTickCount();
  EXPECT_FALSE(port.OpenByName());
  // The refusal is final: no waiting out the connection time-out.
  EXPECT_LT(sys::GetTickCount() - start, 2000u);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.GetLastError(), win::WSAECONNREFUSED);
  EXPECT_EQ(port.GetErrorText(), "Удаленный узел отклонил соединение");
}

TEST(RawTcpPort, UnansweredConnectTimesOut) {
  testsupport::UnansweringTcpPort silent;
  if (!silent.ready()) GTEST_SKIP() << "could not fill the accept queue";
  testsupport::Setting<int32_t> one_second(TcpConnectionTimeout, 1);
  TRemoteRawTcpCOM port("127.0.0.1", silent.port(), 0);
  const uint32_t start = sys::GetTickCount();
  EXPECT_FALSE(port.OpenByName());
  const uint32_t elapsed = sys::GetTickCount() - start;
  EXPECT_GE(elapsed, 950u);
  EXPECT_LT(elapsed, 3000u);
  EXPECT_EQ(port.GetLastError(), win::WSAETIMEDOUT);
  EXPECT_EQ(port.GetErrorText(), "Таймаут подключения");
}

TEST(RawTcpPort, ReadWaitsTimeoutPlusAllowance) {
  testsupport::LoopbackTcpServer server([](size_t, const testsupport::Bytes&) {
    return std::vector<testsupport::Bytes>{};
  });
  TRemoteRawTcpCOM port("127.0.0.1", server.port(), 1000);
  ASSERT_TRUE(port.OpenByName());
  EXPECT_TRUE(port.OpenByName());  // already open
  EXPECT_TRUE(port.IsOpen());
  EXPECT_FALSE(port.SetTimeout(100));
  ASSERT_TRUE(server.WaitForClients(1, testsupport::kHungTestMs));

  uint8_t in[4] = {};
  uint32_t start = sys::GetTickCount();
  EXPECT_FALSE(port.Read(in, 1));
  uint32_t elapsed = sys::GetTickCount() - start;
  EXPECT_GE(elapsed, 1050u);
  EXPECT_LT(elapsed, 2500u);

  // Part of the bytes: still a failure, and they stay for the next read.
  ASSERT_TRUE(server.SendToClient(0, {1, 2}));
  EXPECT_FALSE(port.Read(in, 4));
  EXPECT_EQ(port.GetInQueue(), 2u);
  ASSERT_TRUE(server.SendToClient(0, {3, 4}));
  start = sys::GetTickCount();
  ASSERT_TRUE(port.Read(in, 4));
  EXPECT_LT(sys::GetTickCount() - start, 1000u);
  EXPECT_EQ(in[3], 4);
  EXPECT_EQ(port.bytes_read, 4u);

  const uint8_t out[2] = {7, 8};
  ASSERT_TRUE(port.Write(out, 2));
  EXPECT_EQ(port.bytes_written, 2u);
  ASSERT_TRUE(server.WaitForBytes(0, 2, testsupport::kHungTestMs));

  ASSERT_TRUE(server.SendToClient(0, {9, 9, 9}));
  sys::Sleep(50);
  EXPECT_TRUE(port.Purge(PURGE_RXCLEAR));
  EXPECT_EQ(port.GetInQueue(), 0u);

  // The converter closes the connection: the port notices it.
  server.CloseClient(0);
  sys::Sleep(50);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.Write(out, 2));
  EXPECT_TRUE(port.Close());
}

// A converter that closes or resets the connection while the port is idle,
// with or without bytes sent before: the port's wait ends at once, the bytes
// sent before the end are still read, and the count that meets the end
// shuts the port (HeldOpen false, no second look needed).
TEST(RawTcpPort, APeerThatClosesOrResetsIsNoticedAtOnce) {
  struct Row {
    const char* name;
    bool reset;
    testsupport::Bytes before;
  };
  const Row rows[] = {
      {"close", false, {}},
      {"reset", true, {}},
      {"bytes, then close", false, {5, 6, 7}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::LoopbackTcpServer server([](size_t, const testsupport::Bytes&) {
      return std::vector<testsupport::Bytes>{};
    });
    TRemoteRawTcpCOM port("127.0.0.1", server.port(), 1000);
    ASSERT_TRUE(port.OpenByName());
    ASSERT_TRUE(server.WaitForClients(1, testsupport::kHungTestMs));
    EXPECT_FALSE(port.WaitInput(0));
    EXPECT_EQ(port.GetInQueue(), 0u);
    EXPECT_TRUE(port.HeldOpen());
    if (!row.before.empty()) ASSERT_TRUE(server.SendToClient(0, row.before));
    if (row.reset) {
      server.ResetClient(0);
    } else {
      server.CloseClient(0);
    }
    const uint32_t start = sys::GetTickCount();
    if (!row.before.empty()) {
      // The bytes sent before the end: waited for, counted and read.
      testsupport::WaitUntil([&] {
        if (port.GetInQueue() >= row.before.size()) return true;
        port.WaitInput(100);
        return false;
      });
      ASSERT_EQ(port.GetInQueue(), row.before.size());
      EXPECT_TRUE(port.HeldOpen());
      uint8_t in[3] = {};
      ASSERT_TRUE(port.Read(in, 3));
      EXPECT_EQ(in[2], 7);
    }
    // Nothing more comes: the wait does not last its 5 s, and the next
    // count shuts the port.
    while (port.HeldOpen() && sys::GetTickCount() - start < 5000) {
      port.WaitInput(5000);
      EXPECT_EQ(port.GetInQueue(), 0u);
    }
    EXPECT_LT(sys::GetTickCount() - start, 2000u);
    EXPECT_FALSE(port.HeldOpen());
    EXPECT_FALSE(port.IsOpen());
    uint8_t in[1] = {};
    EXPECT_FALSE(port.Read(in, 1));
    // Opened again, it reaches the converter.
    ASSERT_TRUE(port.OpenByName());
    ASSERT_TRUE(server.WaitForClients(2, testsupport::kHungTestMs));
    const uint8_t out[1] = {9};
    EXPECT_TRUE(port.Write(out, 1));
    EXPECT_TRUE(server.WaitForBytes(1, 1, testsupport::kHungTestMs));
  }
}

}  // namespace
