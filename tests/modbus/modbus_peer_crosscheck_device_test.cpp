// The Modbus tool against Debian's own Modbus peers: the tile decoding of
// 32-bit floats and integers compared with what mbpoll reads from the same
// libmodbus slave (with and without its -B word order), and the device
// identification (function 43) read from pymodbus's TCP server, and the
// stress test's split requests sent to pymodbus's TCP server, whose losses
// are predicted from its framing rules.

#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "modbus/channel_tiles.h"
#include "modbus/modbus_session.h"
#include "modbus/stress_test.h"
#include "platform/ticks.h"
#include "sim/modbus_tcp_slave_sim.h"
#include "support/event_pump.h"
#include "support/free_port.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

std::string PeerSourceDir() {
  const char* dir = std::getenv("ORMIX_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

bool PeerHasProgram(const char* path) { return ::access(path, X_OK) == 0; }

// mbpoll's one read of a 32-bit value at a PDU address: the text after
// "[address]:", or empty when it printed none.
std::string MbpollRead(const testsupport::TempDir& dir, uint16_t port, uint16_t address, const char* type,
                       bool big_endian_words) {
  std::vector<std::string> argv = {"/usr/bin/mbpoll", "-m", "tcp", "-p", std::to_string(port), "-a", "1", "-0",
                                   "-r", std::to_string(address), "-c", "1", "-t", type, "-1", "-o", "2"};
  if (big_endian_words) argv.push_back("-B");
  argv.push_back("127.0.0.1");
  const std::string out = dir.File("mbpoll_" + std::to_string(address) + type[2] + (big_endian_words ? "B" : ""));
  testsupport::RunProgram(argv, out);
  std::FILE* f = std::fopen(out.c_str(), "rb");
  if (f == nullptr) return "";
  std::string text;
  char chunk[512];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  std::fclose(f);
  std::smatch m;
  if (!std::regex_search(text, m, std::regex("\\[" + std::to_string(address) + "\\]:\\s*(\\S+)"))) return "";
  return m[1].str();
}

// The slave's holding registers written by a plain libmodbus client.
bool PeerWriteRegisters(uint16_t port, int address, const std::vector<uint16_t>& values) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  if (ctx == nullptr) return false;
  modbus_set_slave(ctx, 1);
  bool ok = modbus_connect(ctx) == 0 &&
            modbus_write_registers(ctx, address, static_cast<int>(values.size()), values.data()) ==
                static_cast<int>(values.size());
  modbus_close(ctx);
  modbus_free(ctx);
  return ok;
}

TEST(MbpollCrossCheck, FloatAndIntegerTilesReadWhatMbpollReads) {
  if (!PeerHasProgram("/usr/bin/mbpoll")) GTEST_SKIP() << "mbpoll (Debian package mbpoll) is not installed";
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  // Bit patterns, first register first: pi, -123.456, -2, 0x12345678, 1.0.
  ASSERT_TRUE(PeerWriteRegisters(slave.port(), 150,
                                 {0x4049, 0x0FDB, 0xC2F6, 0xE979, 0xFFFF, 0xFFFE, 0x1234, 0x5678, 0x3F80, 0x0000}));
  testsupport::TempDir dir;
  TRawRS232Connection connection(kPortRawTcp, "127.0.0.1", slave.port());
  modbus::ModbusSession session;
  session.connection = &connection;
  session.tcp = true;
  session.slave = 1;
  session.timeout = 500;

  struct Case {
    uint16_t address;
    int32_t reg_type;
  };
  const Case cases[] = {{150, modbus::kRegF}, {152, modbus::kRegF}, {156, modbus::kRegF}, {158, modbus::kRegF},
                        {152, modbus::kRegI}, {154, modbus::kRegI}, {156, modbus::kRegI}, {158, modbus::kRegI}};
  int compared = 0;
  for (const Case& c : cases) {
    for (const bool big_endian_words : {false, true}) {
      const bool is_float = c.reg_type == modbus::kRegF;
      SCOPED_TRACE(std::to_string(c.address) + (is_float ? " F" : " I") + (big_endian_words ? " -B" : ""));
      modbus::TileRecord tile;
      tile.address = c.address;
      tile.func_type = modbus::kTileHoldingRegisters;
      tile.reg_type = c.reg_type;
      tile.chan_type = is_float ? modbus::kChanSFloat : modbus::kChanInteger;
      std::vector<modbus::TileReading> readings;
      session.PollTiles({tile}, false, &readings);
      ASSERT_EQ(readings.size(), 1u);
      ASSERT_TRUE(readings[0].valid) << readings[0].error;
      // mbpoll -B: the first register is the high word, the tool's
      // big-endian register order; without it the first is the low word.
      modbus::ByteOrder order;
      order.ler = !big_endian_words;
      const std::string ours = modbus::DecodeTileValue(tile, readings[0].registers, order);
      const std::string theirs =
          MbpollRead(dir, slave.port(), c.address, is_float ? "4:float" : "4:int", big_endian_words);
      ASSERT_FALSE(theirs.empty()) << "mbpoll printed no value";
      if (is_float) {
        const double a = std::strtod(ours.c_str(), nullptr);
        const double b = std::strtod(theirs.c_str(), nullptr);
        // mbpoll prints six significant digits, the tile seven decimals.
        EXPECT_LE(std::fabs(a - b), 1e-5 * std::max(std::fabs(a), std::fabs(b)) + 1e-6) << ours << " / " << theirs;
      } else {
        EXPECT_EQ(ours, theirs);
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, 16);
}

class PymodbusTcpServer {
 public:
  PymodbusTcpServer() {
    // A port found free can be taken by another test before the server
    // binds it: the server then ends at once (its exit status 3) and is
    // started again on another port.
    port_ = testsupport::StartOnFreePort([this](uint16_t port) { return Start(port); });
    ready_ = port_ != 0;
  }
  ~PymodbusTcpServer() {
    if (pid_ > 0) testsupport::StopProgram(pid_);
  }
  bool ready() const { return ready_; }
  uint16_t port() const { return port_; }

 private:
  // Starts the server on `port` and waits until it answers or ends.
  testsupport::PeerStart Start(uint16_t port) {
    pid_ = testsupport::SpawnProgram({"/usr/bin/python3", PeerSourceDir() + "/tests/sim/modbus_tcp_pymodbus_server.py",
                                      "--port", std::to_string(port)},
                                     dir_.File("server.out"));
    if (pid_ <= 0) return testsupport::PeerStart::kFailed;
    int code = -1;
    if (!testsupport::WaitUntilProgramListens(pid_, port, &code)) {
      testsupport::StopProgram(pid_);
      pid_ = -1;
      // Any other end than a taken port (no pymodbus) ends on every port.
      return code == 3 ? testsupport::PeerStart::kPortTaken : testsupport::PeerStart::kFailed;
    }
    // Ready once a libmodbus client reads a register from it.
    bool answered = false;
    testsupport::WaitUntil([&] {
      modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
      uint16_t value = 0;
      if (ctx != nullptr) {
        modbus_set_slave(ctx, 1);
        answered = modbus_connect(ctx) == 0 && modbus_read_registers(ctx, 0, 1, &value) == 1 && value == 1000;
        modbus_close(ctx);
        modbus_free(ctx);
      }
      if (answered) return true;
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
        return true;
      sys::Sleep(100);
      return false;
    });
    return answered ? testsupport::PeerStart::kUp : testsupport::PeerStart::kFailed;
  }

  testsupport::TempDir dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(PymodbusCrossCheck, DeviceIdentificationOfThePymodbusServer) {
  if (!PeerHasProgram("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  PymodbusTcpServer server;
  ASSERT_TRUE(server.ready()) << "pymodbus (Debian package python3-pymodbus) did not answer";
  TRawRS232Connection connection(kPortRawTcp, "127.0.0.1", server.port());
  modbus::ModbusSession session;
  session.connection = &connection;
  session.tcp = true;
  session.slave = 1;
  session.timeout = 1000;
  ASSERT_TRUE(session.OpenChannel());
  std::string text, vendor, product, version;
  ASSERT_TRUE(session.ReadDeviceId(&text, &vendor, &product, &version));
  EXPECT_EQ(vendor, "ORMIX test vendor");
  EXPECT_EQ(product, "PM-3");
  EXPECT_EQ(version, "3.0.0");
  EXPECT_EQ(text, "Функция 43:\nVendorName: ORMIX test vendor\nProductCode: PM-3\nVersion: 3.0.0");

  // The same server's registers through the tool's table read.
  modbus::VariableTable table;
  table.AddRange(0, 4, modbus::kHoldingRegisters, "");
  session.ReadTable(&table);
  EXPECT_EQ(table.Row(0).value, "1000");
  EXPECT_EQ(table.Row(3).value, "1003");
}

// What pymodbus 3.0.0's TCP server (ModbusSocketFramer) makes of the
// packets it receives one by one, written from its framing rules, not from
// a run: every packet is added to a buffer; while the buffer holds more
// than the 7-byte MBAP header it reads the header and answers a whole frame
// (taking 6 + length bytes), but drops the whole buffer when the frame is
// not complete yet or its length is below 2; 1 to 7 bytes left after that
// are decoded as a request of their own, which raises and makes the server
// close the connection. A whole frame that does not start at a request's
// first byte cannot be told from here: `unknown` says so.
struct PymodbusSplitOutcome {
  int32_t answers = 0;
  bool closed = false;
  bool unknown = false;
};

PymodbusSplitOutcome PymodbusSplitPrediction(const std::vector<uint8_t>& block, const std::vector<int32_t>& packets) {
  PymodbusSplitOutcome out;
  size_t request_start = 0;  // the next request's first byte in the block
  size_t buffer_begin = 0, buffer_end = 0;
  for (int32_t size : packets) {
    buffer_end += static_cast<size_t>(size);
    while (buffer_end - buffer_begin > 7) {
      const size_t length = (static_cast<size_t>(block[buffer_begin + 4]) << 8) | block[buffer_begin + 5];
      if (length >= 2 && buffer_end - buffer_begin + 1 >= 7 + length) {
        if (buffer_begin != request_start) out.unknown = true;
        ++out.answers;
        buffer_begin += 6 + length;
        request_start = buffer_begin;
      } else {
        buffer_begin = buffer_end;  // dropped
        while (request_start < buffer_begin) request_start += 12;
      }
    }
    if (buffer_end > buffer_begin) {
      out.closed = true;
      return out;
    }
  }
  return out;
}

// The unread bytes in the receive queue of the server's end of a loopback
// connection (from /proc/net/tcp), or -1 once that end is gone.
long PymodbusUnreadBytes(uint16_t server_port, uint16_t client_port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X 0100007F:%04X", server_port, client_port);
  while (std::getline(table, line)) {
    const size_t at = line.find(wanted);
    if (at == std::string::npos) continue;
    // "local remote st tx_queue:rx_queue ..."
    const size_t queues = line.find(':', at + std::strlen(wanted) + 4);
    if (queues == std::string::npos) return -1;
    return std::strtol(line.c_str() + queues + 1, nullptr, 16);
  }
  return -1;
}

// The stress test's requests (the tool's block and packet cut, the tool's
// answer walk) sent to pymodbus's TCP server. Each packet is sent once the
// server has read the one before, so that it reaches the server's framer as
// a packet of its own, as on a real line; a last whole request after them
// (or the server closing the connection) marks the end. pymodbus answers a
// request only when one packet ends it: requests split across packets are
// lost, a peer limitation the libmodbus slave does not share (the window's
// test against it gets every answer).
TEST(PymodbusCrossCheck, StressTestSplitRequestsLostAsItsFramingPredicts) {
  if (!PeerHasProgram("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  PymodbusTcpServer server;
  ASSERT_TRUE(server.ready()) << "pymodbus (Debian package python3-pymodbus) did not answer";

  struct Case {
    int32_t packets;
    bool group_read;
    int32_t answers;  // written out from the rules above, checked against the model
    bool closed;
  };
  // Three registers 0, 1, 2 (one grouped request of 12 bytes, or 36 bytes
  // of three requests).
  const Case cases[] = {
      {1, true, 1, false},   // whole
      {3, false, 3, false},  // 12/12/12: each packet one request
      {1, false, 3, false},  // 36 bytes at once: pipelined
      {2, false, 1, true},   // 18/18: the first request, then 6 bytes that close it
      {5, false, 0, true},   // 7/7/7/7/8: a bare header closes it
      {4, false, 0, false},  // 9/9/9/9: every packet dropped
      {2, true, 0, true},    // 6/6: six bytes of a header close it
  };
  modbus::VariableTable table;
  table.AddRange(0, 3, modbus::kHoldingRegisters, "");
  for (const Case& c : cases) {
    SCOPED_TRACE("packets " + std::to_string(c.packets) + (c.group_read ? " grouped" : ""));
    const modbus::StressRun run = modbus::BuildStressRun(&table, c.group_read, 1, "err", nullptr);
    const std::vector<int32_t> sizes = modbus::StressPacketSizes(static_cast<int32_t>(run.block.size()), c.packets);
    const PymodbusSplitOutcome predicted = PymodbusSplitPrediction(run.block, sizes);
    ASSERT_FALSE(predicted.unknown);
    ASSERT_EQ(predicted.answers, c.answers);
    ASSERT_EQ(predicted.closed, c.closed);

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(server.port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const uint16_t client_port = ntohs(a.sin_port);
    // Sent bytes are read by the server once the server's end has
    // acknowledged them (nothing left in our send queue) and holds none
    // unread, or once the server has closed the connection.
    auto wait_read = [&]() {
      return testsupport::WaitUntil([&] {
        pollfd hang_up{fd, POLLRDHUP, 0};
        if (::poll(&hang_up, 1, 0) > 0 && (hang_up.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return true;
        int unsent = 0;
        if (::ioctl(fd, SIOCOUTQ, &unsent) != 0) unsent = 0;
        return unsent == 0 && PymodbusUnreadBytes(server.port(), client_port) <= 0;
      });
    };
    // The server's end exists once it has accepted.
    testsupport::WaitUntil([&] { return PymodbusUnreadBytes(server.port(), client_port) >= 0; });
    size_t offset = 0;
    for (int32_t size : sizes) {
      ASSERT_TRUE(wait_read());
      if (::send(fd, run.block.data() + offset, static_cast<size_t>(size), MSG_NOSIGNAL) != size) break;
      offset += static_cast<size_t>(size);
    }
    ASSERT_TRUE(wait_read());
    // The end marker: read holding register 5 with transaction 0x3F3F.
    const uint8_t marker[] = {0x3F, 0x3F, 0, 0, 0, 6, 1, 3, 0, 5, 0, 1};
    ::send(fd, marker, sizeof marker, MSG_NOSIGNAL);
    std::vector<uint8_t> bytes;
    const uint8_t marker_answer[] = {0x3F, 0x3F, 0, 0, 0, 5, 1, 3, 2, 0x03, 0xED};  // 1005
    const bool ended = testsupport::WaitUntil([&] {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) return false;
      uint8_t chunk[512];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        bytes.push_back(0xEE);  // closed by the server: marks the close for the check below
        return true;
      }
      bytes.insert(bytes.end(), chunk, chunk + n);
      return bytes.size() >= sizeof marker_answer &&
             std::equal(std::begin(marker_answer), std::end(marker_answer),
                        bytes.end() - static_cast<std::ptrdiff_t>(sizeof marker_answer));
    });
    ::close(fd);
    ASSERT_TRUE(ended) << "neither the end marker's answer nor a close arrived";
    const bool closed = bytes.back() == 0xEE;
    EXPECT_EQ(closed, c.closed);
    if (closed) {
      bytes.pop_back();
    } else {
      bytes.resize(bytes.size() - sizeof marker_answer);
    }
    // The answers that came, walked as the tool walks them: each found its
    // request and carries 1000 + the register's address.
    int32_t answers = 0;
    size_t used = 0;
    const modbus::StressWalkEnd end = modbus::WalkStressAnswers(
        bytes, run,
        [&answers](const modbus::StressAnswer& s) {
          ++answers;
          EXPECT_TRUE(s.matched);
          EXPECT_FALSE(s.exception);
          ASSERT_TRUE(s.fits);
          for (uint16_t k = 0; k < s.count; ++k) EXPECT_EQ(s.values[k], 1000 + s.start + k);
        },
        &used);
    EXPECT_EQ(end, modbus::StressWalkEnd::kDone);
    EXPECT_EQ(answers, c.answers);
  }
}

}  // namespace
