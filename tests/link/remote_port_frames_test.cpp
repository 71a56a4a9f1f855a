// Frames of the remote serial ports and what the ports do without a peer:
// the RS2UDP answer judgement, the line adapter's set-up, data and answer
// frames, port names, the port factory and the settings' defaults.

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "link/controller_connection.h"
#include "link/line_adapter_port.h"
#include "link/link_settings.h"
#include "link/remote_com.h"
#include "link/serial_controller_connection.h"

namespace {

// Sum modulo 256. A datagram that ends in its checksum byte adds up to 0, so the tests can check
// the checksum without computing it a second time: bytes adding up to 0x1F0 need a closing 0x10.
uint8_t SumOf(const std::vector<uint8_t>& d) {
  return static_cast<uint8_t>(std::accumulate(d.begin(), d.end(), 0u) & 0xFF);
}

// Restores the network settings a test changes.
struct SettingsGuard {
  // The member initializers copy the globals when the guard is constructed, so it must be declared
  // before a test changes them. The destructor also runs when a failed ASSERT leaves the test
  // early, which keeps the change from reaching later tests.
  std::string net = LocalNetInterface;
  int32_t timeout = TcpConnectionTimeout;
  ~SettingsGuard() {
    LocalNetInterface = net;
    TcpConnectionTimeout = timeout;
  }
};

TEST(LinkSettings, DefaultsAndBindAddress) {
  SettingsGuard guard;
  EXPECT_EQ(LocalNetInterface, "0.0.0.0");
  EXPECT_EQ(TcpConnectionTimeout, 5);
  EXPECT_EQ(link_layer::TcpConnectionTimeoutMs(), 5000u);
  LocalNetInterface = "";
  EXPECT_EQ(link_layer::LocalBindAddress(), "0.0.0.0");
  LocalNetInterface = "127.0.0.1";
  EXPECT_EQ(link_layer::LocalBindAddress(), "127.0.0.1");
  // A negative time-out is clamped to 0; multiplied as unsigned, -3 would become 4294964296 ms, a
  // wait of weeks.
  TcpConnectionTimeout = -3;
  EXPECT_EQ(link_layer::TcpConnectionTimeoutMs(), 0u);
  // The product no longer fits 32 bits and saturates; plain wrapping would give 4294966296 instead
  // of UINT32_MAX.
  TcpConnectionTimeout = INT32_MAX;
  EXPECT_EQ(link_layer::TcpConnectionTimeoutMs(), UINT32_MAX);
}

TEST(Rs2UdpFrames, AnswerJudgement) {
  struct Case {
    std::vector<uint8_t> datagram;
    size_t answer_size;
    rs2udp::Verdict verdict;
  };
  // Command 8, sequence 0x1234 low byte first, two more header bytes, then a four-byte status: 5 +
  // 4 = 9 bytes.
  const std::vector<uint8_t> status_answer = {8, 0x34, 0x12, 1, 0, 0, 0, 0, 0};
  // Fewer than two bytes are noise whatever they hold. The same good status answer is then judged
  // against three awaited sizes: 9 fits, 25 makes it short, 5 makes it too long. The last two rows
  // have the right length, so only the command or the sequence can reject them.
  const Case cases[] = {
      {{}, 9, rs2udp::Verdict::kNoise},
      {{8}, 9, rs2udp::Verdict::kNoise},
      {{8, 0x34}, 9, rs2udp::Verdict::kShort},
      {{8, 0x34, 0x12, 1, 0}, 25, rs2udp::Verdict::kShort},
      {status_answer, 9, rs2udp::Verdict::kAnswer},
      {status_answer, 25, rs2udp::Verdict::kShort},
      {status_answer, 5, rs2udp::Verdict::kTooLong},
      {{9, 0x34, 0x12, 1, 0, 0, 0, 0, 0}, 9, rs2udp::Verdict::kForeign},   // other command
      {{8, 0x33, 0x12, 1, 0, 0, 0, 0, 0}, 9, rs2udp::Verdict::kForeign},   // previous sequence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rs2udp::JudgeDatagram(c.datagram.data(), c.datagram.size(), 8, 0x1234, c.answer_size), c.verdict)
        << testing::PrintToString(c.datagram) << " for " << c.answer_size;
  }
}

TEST(Rs2UdpFrames, StatusBlockFieldsAreLittleEndian) {
  // A five-byte header and five fields of four bytes make 25.
  std::vector<uint8_t> a(25, 0);
  wire::ByteWriter w = rs2udp::PutHeader(a, rs2udp::kCmdWrite, 0xBEEF, 1000);
  // The writer returned by PutHeader goes on right behind the header, so the fields start at 5, 9,
  // 13, 17 and 21. Byte 13 is therefore the low byte of 0x01020304.
  for (uint32_t field : {7u, 0x10u, 0x01020304u, 42u, 3u}) w.PutU32Le(field);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(a[13], 0x04);
  EXPECT_EQ(a[1], 0xEF);
  EXPECT_EQ(a[2], 0xBE);
  EXPECT_EQ(a[3], 0xE8);
  EXPECT_EQ(a[4], 0x03);
  rs2udp::StatusBlock b;
  ASSERT_TRUE(rs2udp::ParseStatusBlock(a.data(), a.size(), &b));
  EXPECT_EQ(b.status, 7u);
  EXPECT_EQ(b.line_errors, 0x10u);
  EXPECT_EQ(b.flags, 0x01020304u);
  EXPECT_EQ(b.in_queue, 42u);
  EXPECT_EQ(b.out_queue, 3u);
  // One byte less than the full block is refused, while the bare status below needs just the
  // header and its first field, 9 bytes.
  EXPECT_FALSE(rs2udp::ParseStatusBlock(a.data(), 24, &b));
  uint32_t status = 0;
  EXPECT_TRUE(rs2udp::ParseStatus(a.data(), 9, &status));
  EXPECT_EQ(status, 7u);
  EXPECT_FALSE(rs2udp::ParseStatus(a.data(), 8, &status));
}

TEST(LineAdapterFrames, SetupDatagram) {
  // 19200 baud, no parity, one stop bit.
  auto d = line_adapter::BuildSetup(7, 0, 0);
  // The last head byte, 6, counts the parameter bytes that follow at 11 to 16.
  const std::vector<uint8_t> expected_head = {0x42, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 6};
  EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.begin() + 11), expected_head);
  // The divisor 324 is 0x0144, sent low byte first. Parity and stop bits are at offsets 14 and 15,
  // where the table below looks for them.
  EXPECT_EQ(std::vector<uint8_t>(d.begin() + 11, d.begin() + 17),
            (std::vector<uint8_t>{0x44, 0x01, 0xFF, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(SumOf(std::vector<uint8_t>(d.begin(), d.end())), 0);

  struct Case {
    int baud_index;
    uint8_t parity, stop_bits;
    uint16_t divisor;
    uint8_t parity_byte, stop_byte;
  };
  // An unsupported parity or stop setting puts 0xFF in its own byte alone and leaves the divisor
  // valid. An index without a rate gives divisor 0 and 0xFF in both bytes, even for parity 2 and
  // stop bits 2, which the first row accepts.
  const Case cases[] = {
      {11, 2, 2, 53, 2, 1},        // 115200, even, two
      {6, 1, 0, 650, 1, 0},        // 9600, odd
      {7, 4, 0, 324, 3, 0},        // space
      {7, 3, 0, 324, 0xFF, 0},     // mark is not supported
      {7, 0, 1, 324, 0, 0xFF},     // one and a half is not supported
      {12, 0, 0, 0, 0xFF, 0xFF},   // no rate for the index
      {-1, 2, 2, 0, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    auto s = line_adapter::BuildSetup(c.baud_index, c.parity, c.stop_bits);
    EXPECT_EQ(s[11] | (s[12] << 8), c.divisor) << c.baud_index;
    EXPECT_EQ(s[14], c.parity_byte) << c.baud_index << "/" << int(c.parity);
    EXPECT_EQ(s[15], c.stop_byte) << c.baud_index << "/" << int(c.stop_bits);
    EXPECT_EQ(SumOf(std::vector<uint8_t>(s.begin(), s.end())), 0);
  }
}

TEST(LineAdapterFrames, DataDatagramAndAnswers) {
  const uint8_t payload[3] = {0x05, 0xFF, 0x80};
  auto d = line_adapter::BuildData(0x0102, payload, 3);
  // Eleven head bytes, three of payload and the checksum.
  ASSERT_EQ(d.size(), 15u);
  EXPECT_EQ(d[0], 0x50);
  EXPECT_EQ(d[7], 0x02);
  EXPECT_EQ(d[8], 0x02);
  EXPECT_EQ(d[9], 0x01);
  EXPECT_EQ(d[10], 3);
  EXPECT_EQ(d[13], 0x80);
  EXPECT_EQ(SumOf(d), 0);
  // With a count of 0 a null payload is allowed, and just the head and checksum remain.
  EXPECT_EQ(line_adapter::BuildData(7, nullptr, 0).size(), 12u);

  // A well-formed answer with two serial bytes and two trailing bytes that
  // are not part of it.
  std::vector<uint8_t> a = {0x50, 0, 10, 0x02, 0x01, 0, 0, 0, 0, 0, 2, 0xAA, 0xBB};
  // The checksum lands at index 13, which is where the length byte points: 3 + 10. The 0x77 added
  // next lies behind it and must not disturb parsing.
  a.push_back(line_adapter::Checksum(a.data(), a.size()));
  a.push_back(0x77);
  line_adapter::DataAnswer answer;
  ASSERT_EQ(line_adapter::ParseDataAnswer(a.data(), a.size(), &answer), line_adapter::AnswerError::kNone);
  EXPECT_EQ(answer.sequence, 0x0102);
  ASSERT_EQ(answer.count, 2u);
  EXPECT_EQ(answer.bytes[0], 0xAA);
  EXPECT_EQ(answer.bytes[1], 0xBB);

  // Each change works on a fresh copy, so one breakage cannot hide another. Changing the length or
  // the count spoils the sum as well, yet kBadLength is expected: the lengths have to be checked
  // before the checksum.
  auto broken = [&](auto change) {
    std::vector<uint8_t> b = a;
    change(b);
    return line_adapter::ParseDataAnswer(b.data(), b.size(), &answer);
  };
  EXPECT_EQ(broken([](auto& b) { b[13] ^= 1; }), line_adapter::AnswerError::kBadChecksum);
  EXPECT_EQ(broken([](auto& b) { b[2] = 200; }), line_adapter::AnswerError::kBadLength);  // checksum past the end
  EXPECT_EQ(broken([](auto& b) { b[2] = 7; }), line_adapter::AnswerError::kBadLength);    // count byte after it
  EXPECT_EQ(broken([](auto& b) { b[10] = 3; }), line_adapter::AnswerError::kBadLength);   // bytes over the checksum
  EXPECT_EQ(broken([](auto& b) { b.resize(11); }), line_adapter::AnswerError::kTooShort);
}

TEST(RemotePorts, FactoryKindsAndNames) {
  // Both the local kind and an unknown number give a null pointer, so callers must test the result
  // before using it.
  EXPECT_EQ(link_layer::MakeRemotePort(kPortLocal, "127.0.0.1", 4001, 0), nullptr);
  EXPECT_EQ(link_layer::MakeRemotePort(5, "127.0.0.1", 4001, 0), nullptr);

  auto rs2udp_port = link_layer::MakeRemotePort(kPortRs2Udp, "10.0.0.5", 4001, 0);
  ASSERT_NE(dynamic_cast<TRemoteCOM*>(rs2udp_port.get()), nullptr);
  // The index counts from zero, so 1 is shown as COM2.
  rs2udp_port->SetPortIndex(1);
  EXPECT_EQ(rs2udp_port->GetPortName(), "RS2UDP 10.0.0.5:4001 COM2");

  auto raw_udp = link_layer::MakeRemotePort(kPortRawUdp, "10.0.0.6", 4002, 0);
  ASSERT_NE(dynamic_cast<TRemoteRawUdpCOM*>(raw_udp.get()), nullptr);
  EXPECT_EQ(raw_udp->GetPortName(), "UDP 10.0.0.6:4002");

  auto raw_tcp = link_layer::MakeRemotePort(kPortRawTcp, "10.0.0.7", 4003, 1000);
  auto* tcp = dynamic_cast<TRemoteRawTcpCOM*>(raw_tcp.get());
  ASSERT_NE(tcp, nullptr);
  EXPECT_EQ(tcp->read_allowance_ms(), 1000u);
  EXPECT_EQ(raw_tcp->GetPortName(), "TCP 10.0.0.7:4003");

  auto adapter = link_layer::MakeRemotePort(kPortLineAdapterUdp, "10.0.0.8", 1030, 0);
  ASSERT_NE(dynamic_cast<TRemoteVortanUdpCOM*>(adapter.get()), nullptr);
  EXPECT_EQ(adapter->GetPortName(), "Vortan-UDP: 10.0.0.8:1030");

  // The host text keeps at most 99 characters.
  TRemoteCOM long_host(std::string(120, 'h'), 1);
  EXPECT_EQ(long_host.GetPortName(), "RS2UDP " + std::string(99, 'h') + ":1 COM1");
}

TEST(RemotePorts, ClosedPortsRefuseWithoutSending) {
  // Nothing listens: none of these may send or wait.
  TRemoteCOM rs("127.0.0.1", 9);
  uint8_t b = 0x55;
  uint16_t w1 = 1, w2 = 2;
  EXPECT_FALSE(rs.IsOpen());
  // Closing a port that was never opened counts as success.
  EXPECT_TRUE(rs.Close());
  EXPECT_FALSE(rs.Write(&b, 1));
  EXPECT_FALSE(rs.Read(&b, 1));
  EXPECT_FALSE(rs.Transaction(&b, 1, &b, 1, 10, false));
  EXPECT_FALSE(rs.SetTimeout(50));
  EXPECT_FALSE(rs.Purge(15));
  EXPECT_FALSE(rs.EscapeFunction(SETDTR));
  EXPECT_FALSE(rs.ClearErrors());
  EXPECT_EQ(rs.GetInQueue(), 0u);
  EXPECT_EQ(rs.GetModemStatus(), 0u);
  EXPECT_EQ(rs.ReadWordPair(&w1, &w2), 0);
  EXPECT_EQ(rs.ExchangeWordPair(&w1, &w2), 0);
  EXPECT_EQ(rs.SendCode(7), 5);
  // The refused calls must not use up sequence numbers either.
  EXPECT_EQ(rs.sequence(), 0);
  EXPECT_EQ(rs.socket().GetBytesSent(), 0u);

  // Raw ports: no line status at all, and a closed port neither reads nor
  // writes.
  TRemoteRawUdpCOM udp("127.0.0.1", 9);
  TRemoteRawTcpCOM tcp("127.0.0.1", 9, 0);
  TRemoteVortanUdpCOM adapter("127.0.0.1", 9);
  for (COM* port : std::initializer_list<COM*>{&udp, &tcp, &adapter}) {
    SCOPED_TRACE(port->GetPortName());
    EXPECT_FALSE(port->IsOpen());
    EXPECT_FALSE(port->Write(&b, 1));
    EXPECT_FALSE(port->Read(&b, 1));
    EXPECT_FALSE(port->ClearErrors());
    // With no line status to report, all bits are set, and HasLineErrors takes that as an error.
    EXPECT_EQ(port->line_errors, 0xFFFFFFFFu);
    EXPECT_TRUE(port->HasLineErrors());
    EXPECT_EQ(port->GetModemStatus(), 0u);
    EXPECT_FALSE(port->EscapeFunction(SETDTR));
    EXPECT_EQ(port->GetInQueue(), 0u);
    // The time-out is kept, but there is nothing to apply it to.
    EXPECT_FALSE(port->SetTimeout(250));
    EXPECT_EQ(port->timeout, 250u);
    EXPECT_EQ(port->ReadWordPair(&w1, &w2), 0);
    EXPECT_EQ(port->SendCode(1), 0);
  }
  EXPECT_EQ(udp.socket().GetBytesSent(), 0u);
  // A closed line-adapter port stays closed: no exchange makes up a sequence.
  EXPECT_EQ(adapter.sequence(), -1);
  // UDP has no connection to set up, so opening succeeds although nobody answers at the other end.
  EXPECT_TRUE(udp.OpenByName());
  EXPECT_TRUE(udp.IsOpen());
  EXPECT_TRUE(udp.Close());
  EXPECT_FALSE(udp.IsOpen());
}

TEST(RemotePorts, LineAdapterSocketFailure) {
  SettingsGuard guard;
  // An address of no interface here: the socket cannot be bound.
  LocalNetInterface = "192.0.2.77";
  TRemoteVortanUdpCOM adapter("127.0.0.1", 1030);
  // The failure shows right after construction, so LocalNetInterface has to be set before the port
  // object is created.
  EXPECT_TRUE(adapter.socket_failed());
  EXPECT_EQ(adapter.GetLastError(), 48u);
  EXPECT_FALSE(adapter.IsOpen());
  EXPECT_FALSE(adapter.OpenByName());
  EXPECT_FALSE(adapter.IsOpen());
  EXPECT_EQ(adapter.GetErrorText(), "Ошибка установления связи с ДРБФ-Е: Указанный порт занят другим приложением");

  LocalNetInterface = "0.0.0.0";
  TRemoteVortanUdpCOM fine("127.0.0.1", 1030);
  EXPECT_FALSE(fine.socket_failed());
  EXPECT_EQ(fine.GetErrorText(), "Ошибка установления связи с ДРБФ-Е: ОК");
}

TEST(RemotePorts, ConnectionWithUnknownRemoteKindFailsOpen) {
  // Kind 9 yields no port object; Open has to report that as an error instead of using the null
  // pointer.
  TRS232Connection connection("1", 9, "127.0.0.1", 4001);
  EXPECT_EQ(connection.port(), nullptr);
  EXPECT_FALSE(connection.Open());
  EXPECT_EQ(connection.GetLastError(), zvderr::kPortOpenUnknown);
  // A remote connection keeps its port open between uses.
  TRS232Connection remote("1", kPortRawUdp, "127.0.0.1", 4001);
  ASSERT_NE(remote.port(), nullptr);
  EXPECT_TRUE(remote.BeginUse());
  // The settings text "1" names no rate, so the description shows 19200.
  EXPECT_EQ(remote.GetPortDescription(100), "UDP 127.0.0.1:4001 на 19200");
}

}  // namespace
