// The Modbus tool against Debian's own Modbus peers: the tile decoding of
// 32-bit floats and integers compared with what mbpoll reads from the same
// libmodbus slave (with and without its -B word order), and the device
// identification (function 43) read from pymodbus's TCP server.

#include <gtest/gtest.h>

#include <modbus/modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "modbus/channel_tiles.h"
#include "modbus/modbus_session.h"
#include "platform/ticks.h"
#include "sim/modbus_tcp_slave_sim.h"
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

// A free loopback port for a peer that cannot report the one it chose.
uint16_t PeerFreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

class PymodbusTcpServer {
 public:
  PymodbusTcpServer() {
    port_ = PeerFreePort();
    pid_ = testsupport::SpawnProgram({"/usr/bin/python3", PeerSourceDir() + "/tests/sim/modbus_tcp_pymodbus_server.py",
                                      "--port", std::to_string(port_)},
                                     dir_.File("server.out"));
    // Ready once a libmodbus client reads a register from it.
    const uint64_t start = sys::GetTickCount64();
    while (!ready_ && pid_ > 0 && sys::GetTickCount64() - start < 20000) {
      modbus_t* ctx = modbus_new_tcp("127.0.0.1", port_);
      uint16_t value = 0;
      if (ctx != nullptr) {
        modbus_set_slave(ctx, 1);
        ready_ = modbus_connect(ctx) == 0 && modbus_read_registers(ctx, 0, 1, &value) == 1 && value == 1000;
        modbus_close(ctx);
        modbus_free(ctx);
      }
      if (!ready_) sys::Sleep(100);
    }
  }
  ~PymodbusTcpServer() {
    if (pid_ > 0) testsupport::StopProgram(pid_);
  }
  bool ready() const { return ready_; }
  uint16_t port() const { return port_; }

 private:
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

}  // namespace
