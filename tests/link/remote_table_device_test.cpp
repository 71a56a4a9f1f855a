// The main road over every remote serial port: the serial controller
// connection reads and writes the full 256-row equipment table through
// - an RS2UDP converter (simulator),
// - socat as a raw UDP serial converter in front of a pseudo-terminal,
// - socat as a raw TCP serial converter in front of a pseudo-terminal,
// - the line adapter's UDP port (simulator),
// with the controller simulator at the far end of the serial line.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/controller_connection.h"
#include "link/remote_com.h"
#include "link/serial_controller_connection.h"
#include "platform/ticks.h"
#include "sim/controller_sim.h"
#include "sim/line_adapter_sim.h"
#include "sim/rs2udp_sim.h"
#include "support/free_port.h"
#include "support/ask_flag.h"
#include "support/event_pump.h"
#include "support/loopback_peers.h"
#include "support/run_program.h"

namespace {

using testsupport::AskFlag;

sim::Row SampleRow(int r, int salt) {
  return sim::Row{static_cast<uint8_t>(r), static_cast<uint8_t>(r * 7 + salt), static_cast<uint8_t>((r + salt) % 40),
                  static_cast<uint8_t>(r ^ 0x5A), static_cast<uint8_t>(21 + salt), static_cast<uint8_t>(r >> 1),
                  static_cast<uint8_t>(0xF0 | salt), static_cast<uint8_t>(255 - r)};
}

void FillController(sim::ControllerSim& controller) {
  controller.WithState([](sim::ControllerState& s) {
    s.device_count = 255;
    for (int r = 0; r < 256; ++r) s.rows[r] = SampleRow(r, 1);
    return 0;
  });
}

// Connects, reads the whole table, writes a new one and reads a part of it
// back across the end of the table.
void ExpectTableRoundTrip(TRS232Connection& connection, sim::ControllerSim& controller) {
  AskFlag no_question(0);
  ASSERT_TRUE(connection.Open()) << connection.GetLastErrorText();
  ASSERT_TRUE(connection.Connect()) << connection.GetLastErrorText();

  std::vector<SZvdRow> rows(256);
  int32_t n = 0;
  const uint32_t start = sys::GetTickCount();
  ASSERT_TRUE(connection.ReadTable(rows.data(), 0, 256, &n, false)) << connection.GetLastErrorText();
  const uint32_t read_ms = sys::GetTickCount() - start;
  ASSERT_EQ(n, 256);
  for (int r = 0; r < 256; ++r) {
    const sim::Row expected = SampleRow(r, 1);
    ASSERT_EQ(std::vector<uint8_t>(rows[r].Bytes(), rows[r].Bytes() + 8),
              std::vector<uint8_t>(expected.begin(), expected.end()))
        << "row " << r;
  }

  std::vector<SZvdRow> fresh(256);
  for (int r = 0; r < 256; ++r) {
    const sim::Row row = SampleRow(r, 9);
    std::copy(row.begin(), row.end(), fresh[r].Bytes());
  }
  ASSERT_TRUE(connection.WriteTable(fresh.data(), 256, &n, false)) << connection.GetLastErrorText();
  EXPECT_EQ(n, 256);
  controller.WithState([&](sim::ControllerState& s) {
    for (int r = 0; r < 256; ++r) EXPECT_EQ(s.rows[r], SampleRow(r, 9)) << "row " << r;
    return 0;
  });

  std::vector<SZvdRow> part(10);
  ASSERT_TRUE(connection.ReadTable(part.data(), 250, 10, &n, false)) << connection.GetLastErrorText();
  for (int i = 0; i < 10; ++i) {
    const int r = (250 + i) % 256;
    EXPECT_EQ(std::vector<uint8_t>(part[i].Bytes(), part[i].Bytes() + 8),
              std::vector<uint8_t>(fresh[r].Bytes(), fresh[r].Bytes() + 8));
  }
  EXPECT_EQ(connection.GetLastError(), zvderr::kOk);
  // A loaded machine may let a byte's answer come past its time and the
  // block go again: the quality then drops below 100 with every row right.
  EXPECT_GT(connection.link_quality(), 0);
  std::printf("[ %s ] 256-row read in %u ms\n", connection.GetPortDescription(100).c_str(), read_ms);
  EXPECT_TRUE(connection.Close());
}

// socat between a network listener and the simulator's pseudo-terminal.
class SocatConverter {
 public:
  SocatConverter(const std::string& listen_address, const std::string& tty) {
    pid_ = testsupport::SpawnProgram({"socat", listen_address, "FILE:" + tty + ",rawer"});
  }
  ~SocatConverter() {
    if (pid_ > 0) testsupport::StopProgram(pid_);
  }
  bool ok() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

TEST(RemoteTable, ThroughRs2UdpConverter) {
  sim::ControllerSim controller(250);
  FillController(controller);
  sim::Rs2UdpSim converter(controller);
  ASSERT_TRUE(converter.ok());
  TRS232Connection connection("3", kPortRs2Udp, "127.0.0.1", converter.Port());
  ExpectTableRoundTrip(connection, controller);
  // The converter was set up as the connection asks: COM3, 19200 baud, no
  // parity, one stop bit; DTR raised and RTS dropped after the open.
  sim::Rs2UdpSim::PortState state = converter.State();
  EXPECT_FALSE(state.open);  // closed by Close
  EXPECT_EQ(state.port_number, 3);
  EXPECT_EQ(state.baud_index, 7);
  EXPECT_EQ(state.parity, 0);
  EXPECT_EQ(state.stop_bits, 0);
  EXPECT_EQ(converter.RequestCount(rs2udp::kCmdEscape), 2);
  EXPECT_EQ(state.last_escape, CLRRTS);
}

TEST(RemoteTable, ThroughSocatRawUdp) {
  sim::ControllerSim controller(250);
  FillController(controller);
  sim::SimPty line(controller);
  ASSERT_TRUE(line.ok());
  std::unique_ptr<SocatConverter> socat;
  const uint16_t port = testsupport::StartOnFreePort(
      [&](uint16_t p) {
        socat = std::make_unique<SocatConverter>("UDP-LISTEN:" + std::to_string(p) + ",bind=127.0.0.1", line.SlavePath());
        if (testsupport::WaitUntilProgramListens(socat->pid(), p, nullptr, testsupport::PortKind::kUdp))
          return testsupport::PeerStart::kUp;
        socat.reset();
        return testsupport::PeerStart::kPortTaken;
      },
      8, testsupport::PortKind::kUdp);
  ASSERT_NE(port, 0) << "socat did not bind a UDP port";
  TRS232Connection connection("1", kPortRawUdp, "127.0.0.1", port);
  ExpectTableRoundTrip(connection, controller);
}

TEST(RemoteTable, ThroughSocatRawTcp) {
  sim::ControllerSim controller(250);
  FillController(controller);
  sim::SimPty line(controller);
  ASSERT_TRUE(line.ok());
  std::unique_ptr<SocatConverter> socat;
  const uint16_t port = testsupport::StartOnFreePort([&](uint16_t p) {
    socat = std::make_unique<SocatConverter>("TCP-LISTEN:" + std::to_string(p) + ",bind=127.0.0.1,reuseaddr",
                                             line.SlavePath());
    if (testsupport::WaitUntilProgramListens(socat->pid(), p)) return testsupport::PeerStart::kUp;
    socat.reset();
    return testsupport::PeerStart::kPortTaken;
  });
  ASSERT_NE(port, 0) << "socat did not come up listening";
  TRS232Connection connection("1", kPortRawTcp, "127.0.0.1", port);
  ASSERT_TRUE(connection.Open()) << connection.port()->GetErrorText();
  auto* tcp = dynamic_cast<TRemoteRawTcpCOM*>(connection.port());
  ASSERT_NE(tcp, nullptr);
  EXPECT_EQ(tcp->read_allowance_ms(), kControllerTcpReadAllowanceMs);
  ExpectTableRoundTrip(connection, controller);
}

TEST(RemoteTable, ThroughLineAdapterUdp) {
  sim::ControllerSim controller(250);
  FillController(controller);
  sim::LineAdapterSim adapter(controller);
  ASSERT_TRUE(adapter.ok());
  TRS232Connection connection("1", kPortLineAdapterUdp, "127.0.0.1", adapter.Port());
  ExpectTableRoundTrip(connection, controller);
  sim::LineAdapterSim::Setup setup = adapter.LastSetup();
  EXPECT_EQ(setup.count, 1);
  EXPECT_EQ(setup.divisor, 324);  // 19200 baud
  EXPECT_EQ(setup.parity, 0);
  EXPECT_EQ(setup.stop_bits, 0);
}

TEST(RemoteTable, LineAdapterAt115200) {
  sim::ControllerSim controller(250);
  FillController(controller);
  sim::LineAdapterSim adapter(controller);
  ASSERT_TRUE(adapter.ok());
  TRS232Connection connection("1,115200", kPortLineAdapterUdp, "127.0.0.1", adapter.Port());
  AskFlag no_question(0);
  ASSERT_TRUE(connection.Open());
  EXPECT_EQ(adapter.LastSetup().divisor, 53);
  ASSERT_TRUE(connection.Connect()) << connection.GetLastErrorText();
}

// A late answer waits in the remote port's input (the converter's buffer, the
// socket or the adapter's queue) until the next block drains it. `late_ms`
// is past the port's time for an answer; the pause lets the late answer come
// and the controller fall idle.
void ExpectLateAnswerDrained(TRS232Connection& connection, sim::ControllerSim& controller,
                             uint32_t late_ms = 700) {
  AskFlag no_question(0);
  ASSERT_TRUE(connection.Open()) << connection.GetLastErrorText();
  ASSERT_TRUE(connection.Connect()) << connection.GetLastErrorText();
  uint8_t count = 0;
  controller.SetFault(sim::Fault::kLateReply, 1, late_ms);
  EXPECT_FALSE(connection.ReadBlock(50, &count, 1, 1));
  sys::Sleep(late_ms);
  uint8_t clock[6];
  EXPECT_TRUE(connection.ReadBlock(5, clock, 6, 1)) << connection.GetLastErrorText();
  EXPECT_TRUE(connection.ReadBlock(50, &count, 1, 1)) << connection.GetLastErrorText();
  EXPECT_EQ(count, 255);
  EXPECT_TRUE(connection.Close());
}

// A converter in front of the controller's line and the remote port kind
// that reaches it.
struct Converter {
  std::shared_ptr<void> server;
  int32_t kind = 0;
  uint16_t port = 0;
};

template <typename Server, typename... Args>
Converter Serve(int32_t kind, sim::ControllerSim& controller, Args... args) {
  auto server = std::make_shared<Server>(controller, args...);
  return {server, kind, server->ok() ? server->Port() : uint16_t{0}};
}

TEST(RemoteLateAnswer, DrainedOnEveryRemotePort) {
  using Make = std::function<Converter(sim::ControllerSim&)>;
  const struct {
    const char* name;
    Make make;
    uint32_t late_ms;  // past the port's time for an answer (a TCP port gives 1 s more)
  } ports[] = {
      {"RS2UDP converter", [](auto& c) { return Serve<sim::Rs2UdpSim>(kPortRs2Udp, c); }, 700},
      {"raw UDP", [](auto& c) { return Serve<sim::SimNetServer>(kPortRawUdp, c, sim::SimNetServer::Protocol::kUdp, 0); },
       700},
      {"raw TCP", [](auto& c) { return Serve<sim::SimNetServer>(kPortRawTcp, c, sim::SimNetServer::Protocol::kTcp, 0); },
       700 + kControllerTcpReadAllowanceMs},
      {"line adapter", [](auto& c) { return Serve<sim::LineAdapterSim>(kPortLineAdapterUdp, c); }, 700},
  };
  for (const auto& p : ports) {
    SCOPED_TRACE(p.name);
    sim::ControllerSim controller(250);
    FillController(controller);
    const Converter converter = p.make(controller);
    ASSERT_NE(converter.port, 0);
    TRS232Connection connection("1", converter.kind, "127.0.0.1", converter.port);
    ExpectLateAnswerDrained(connection, controller, p.late_ms);
  }
}

}  // namespace
