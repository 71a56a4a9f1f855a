// COM over pseudo-terminals: the slave side is mapped as a COM number, the
// master side is the far end of the line (an echo or a silent peer).

#include "foundation/serial_port.h"

// termios2 for reading back the line settings (not <termios.h>).
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/program_globals.h"
#include "platform/ticks.h"
#include "platform/win_errors.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

using testsupport::PtyPair;
using testsupport::TempDir;

namespace {

constexpr int kCom = 201;  // far above any system device

class SerialPortDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kCom);
    saved_log_ = ComLogEnabled;
    DataFolder = dir_.path();
    ComLogEnabled = false;
    port_.SetPortIndex(kCom - 1);
  }
  void TearDown() override {
    port_.Close();
    ComLogEnabled = saved_log_;
  }
  std::string LogText() const { return testsupport::ReadFileBytes(dir_.File("RS" + std::to_string(kCom) + ".TXT")); }

  TempDir dir_;
  PtyPair pty_;
  COM port_;
  testsupport::ScopedDataFolder saved_folders_;
  bool saved_log_ = false;
};

uint64_t Now() { return sys::GetTickCount64(); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool AnyLineMatches(const std::vector<std::string>& lines, const std::string& pattern) {
  const std::regex re(pattern);
  for (const std::string& l : lines)
    if (std::regex_match(l, re)) return true;
  return false;
}

}  // namespace

TEST_F(SerialPortDevice, TransactionWithAnEchoPeer) {
  pty_.StartEcho();
  ASSERT_TRUE(port_.OpenByName()) << port_.GetErrorText();
  EXPECT_EQ(port_.GetLastError(), 0u);
  const uint8_t request = 0x41;
  uint8_t answer = 0;
  const uint64_t t0 = Now();
  EXPECT_TRUE(port_.Transaction(&request, 1, &answer, 1, 500, true));
  EXPECT_LT(Now() - t0, 400u);
  EXPECT_EQ(answer, 0x41);
  EXPECT_EQ(port_.bytes_written, 1u);
  EXPECT_EQ(port_.bytes_read, 1u);
  EXPECT_EQ(port_.failed, 0);

  // Several bytes, several round trips.
  const uint8_t frame[] = {0x01, 0x02, 0xFE, 0x00, 0x7E};
  uint8_t back[5] = {};
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(port_.Transaction(frame, 5, back, 5, 500, false)) << i;
    EXPECT_EQ(0, std::memcmp(frame, back, 5));
  }
}

TEST_F(SerialPortDevice, TransactionWithASilentPeerEndsAtTheTimeLimit) {
  pty_.StartSilent();
  ASSERT_TRUE(port_.OpenByName());
  const uint8_t request = 0x33;
  uint8_t answer = 0;
  const uint64_t t0 = Now();
  EXPECT_FALSE(port_.Transaction(&request, 1, &answer, 1, 500, true));
  const uint64_t elapsed = Now() - t0;
  EXPECT_GE(elapsed, 500u);
  EXPECT_LT(elapsed, 1500u);  // limit plus one read time-out, with CI slack
  EXPECT_EQ(port_.bytes_read, 0u);
  EXPECT_EQ(port_.bytes_written, 1u);
  ASSERT_TRUE(pty_.WaitReceived(1, testsupport::kHungTestMs));
  EXPECT_EQ(pty_.Received(), std::vector<uint8_t>{0x33});
}

TEST_F(SerialPortDevice, ReadTimeOutFollowsTheBaudFactor) {
  pty_.StartSilent();
  ASSERT_TRUE(port_.OpenByName());
  uint8_t buf[10];
  uint64_t t0 = Now();
  EXPECT_FALSE(port_.Read(buf, 10));  // 100 + 2 x 10 ms at 19200
  uint64_t elapsed = Now() - t0;
  EXPECT_GE(elapsed, 115u);
  EXPECT_LT(elapsed, 600u);
  EXPECT_EQ(port_.bytes_read, 0u);
  EXPECT_EQ(port_.failed, 1);

  // Baud index 11 (factor 1) with a 50 ms time-out: 50 + 10.
  port_.Close();
  port_.baud_index = 11;
  port_.timeout = 50;
  ASSERT_TRUE(port_.OpenByName());
  t0 = Now();
  EXPECT_FALSE(port_.Read(buf, 10));
  elapsed = Now() - t0;
  EXPECT_GE(elapsed, 55u);
  EXPECT_LT(elapsed, 500u);
}

TEST_F(SerialPortDevice, ReadOfFiveReceivingThreeEndsWhenTheLineGoesQuiet) {
  ASSERT_TRUE(port_.OpenByName());
  port_.SetTimeout(60);
  ASSERT_TRUE(pty_.SendFromPeer({0x0A, 0x0B, 0x0C}));
  uint8_t buf[5] = {};
  const uint64_t t0 = Now();
  EXPECT_FALSE(port_.Read(buf, 5));
  EXPECT_LT(Now() - t0, 500u);
  EXPECT_EQ(port_.bytes_read, 3u);
  EXPECT_EQ(port_.failed, 1);
  EXPECT_EQ(buf[2], 0x0C);

  // Bytes that arrive after the first keep the read going (a quiet time
  // that a loaded machine cannot overrun before the late byte).
  port_.SetTimeout(1000);
  std::thread late([&] {
    sys::Sleep(30);
    pty_.SendFromPeer({0x02});
  });
  ASSERT_TRUE(pty_.SendFromPeer({0x01}));
  uint8_t two[2] = {};
  EXPECT_TRUE(port_.Read(two, 2));
  late.join();
  EXPECT_EQ(two[1], 0x02);
  EXPECT_EQ(port_.failed, 0);
}

TEST_F(SerialPortDevice, ExchangeLogRecordsEveryStepWhenEnabled) {
  ComLogEnabled = true;
  pty_.StartEcho();
  ASSERT_TRUE(port_.OpenByName());
  const uint8_t request = 0x41;
  uint8_t answer = 0;
  ASSERT_TRUE(port_.Transaction(&request, 1, &answer, 1, 500, false));
  pty_.StopPeer();
  pty_.StartSilent();
  EXPECT_FALSE(port_.Transaction(&request, 1, &answer, 1, 50, false));
  const uint8_t ten[10] = {};
  uint8_t b = 0;
  EXPECT_FALSE(port_.ReadByte(&b));
  EXPECT_TRUE(port_.Write(ten, 10));
  EXPECT_TRUE(port_.Close());

  const std::vector<std::string> lines = Lines(LogText());
  const std::string t = R"(\d\d:\d\d:\d\d\d)";
  EXPECT_TRUE(AnyLineMatches(lines, t + " COM201 opened successfully\r")) << LogText();
  EXPECT_TRUE(AnyLineMatches(lines, t + " OUT   1  41  A\r")) << LogText();
  EXPECT_TRUE(AnyLineMatches(lines, t + " IN    1  41  A\r")) << LogText();
  EXPECT_TRUE(AnyLineMatches(lines, t + " IN    1  nothing\r")) << LogText();
  EXPECT_TRUE(AnyLineMatches(lines, t + " OUT  10  00000000000000000000  \\.{10}\r")) << LogText();
  EXPECT_EQ(lines.back(), lines.back().substr(0, 9) + " COM port closed\r");

  // A second session appends to the same file.
  const size_t before = lines.size();
  ASSERT_TRUE(port_.OpenByName());
  port_.Close();
  EXPECT_EQ(Lines(LogText()).size(), before + 2);
}

TEST_F(SerialPortDevice, NoExchangeLogWhenDisabled) {
  pty_.StartEcho();
  ASSERT_TRUE(port_.OpenByName());
  const uint8_t request = 0x41;
  uint8_t answer = 0;
  ASSERT_TRUE(port_.Transaction(&request, 1, &answer, 1, 500, false));
  // Switching the flag on later does not start a log for this session.
  ComLogEnabled = true;
  ASSERT_TRUE(port_.Transaction(&request, 1, &answer, 1, 500, false));
  ComLogEnabled = false;
  port_.Close();
  EXPECT_EQ(LogText(), "");
}

TEST_F(SerialPortDevice, PortHeldByAnotherOpenIsBusy) {
  ASSERT_TRUE(port_.OpenByName());
  COM second;
  second.SetPortIndex(kCom - 1);
  EXPECT_FALSE(second.OpenByName());
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(second.GetLastError(), win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(second.GetErrorText(), "Указанный порт занят другим приложением");
  port_.Close();
  EXPECT_TRUE(second.OpenByName()) << second.GetErrorText();
}

TEST_F(SerialPortDevice, MissingDeviceAndBadNames) {
  auto map = sys::GetComPortMap();
  map[kCom + 1] = "/dev/ormix-no-such-device";
  sys::SetComPortMap(map);
  COM missing;
  missing.SetPortIndex(kCom);
  EXPECT_FALSE(missing.OpenByName());
  EXPECT_EQ(missing.GetLastError(), win::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.GetErrorText(), "Указанный порт отствует в системе");

  COM unmapped;
  unmapped.SetPortIndex(249);
  EXPECT_FALSE(unmapped.OpenByName());
  EXPECT_EQ(unmapped.GetErrorText(), "Указанный порт отствует в системе");

  COM bad;
  EXPECT_FALSE(bad.Open("printer"));
  EXPECT_EQ(bad.GetErrorText(), "Неверное имя COM порта");

  // A path that is no terminal is no port either.
  TempDir dir;
  testsupport::WriteFileBytes(dir.File("plain"), "x");
  EXPECT_FALSE(bad.Open(dir.File("plain")));
  EXPECT_EQ(bad.GetLastError(), win::ERROR_INVALID_NAME);
}

TEST_F(SerialPortDevice, OpeningAnOpenPortOnlyStoresTheName) {
  pty_.StartEcho();
  ASSERT_TRUE(port_.OpenByName());
  EXPECT_TRUE(port_.Open("\\\\.\\COM99"));
  EXPECT_EQ(port_.GetPortName(), "COM99");
  EXPECT_EQ(port_.GetLastError(), 0u);
  const uint8_t request = 7;
  uint8_t answer = 0;
  EXPECT_TRUE(port_.Transaction(&request, 1, &answer, 1, 500, false));
  port_.Close();

  // GetPortName does not change the stored name: reopening by name works.
  port_.SetPortIndex(kCom - 1);
  EXPECT_EQ(port_.GetPortName(), "COM201");
  EXPECT_TRUE(port_.OpenByName());
}

TEST_F(SerialPortDevice, TransactionWithoutLengthWritesNothing) {
  pty_.StartSilent();
  ASSERT_TRUE(port_.OpenByName());
  const uint8_t request = 1;
  uint8_t answer = 0;
  EXPECT_FALSE(port_.Transaction(&request, 1, &answer, 0, 100, true));
  EXPECT_FALSE(port_.Transaction(&request, 1, nullptr, 1, 100, true));
  EXPECT_FALSE(port_.Transaction(&request, 0, &answer, 1, 100, true));
  EXPECT_EQ(port_.bytes_written, 0u);
  EXPECT_FALSE(pty_.WaitReceived(1, 150));
}

TEST_F(SerialPortDevice, LineSettingsReachTheDevice) {
  struct Case {
    int8_t baud_index;
    uint8_t parity, stop_bits, flow;
    unsigned speed;
    tcflag_t set, clear;
  };
  // A pseudo-terminal clears PARENB whatever is asked (it cannot do
  // parity); the other parity bits stay as set. Bytes with a parity or
  // framing error and line breaks are always marked in the input (INPCK,
  // PARMRK), never dropped, turned into signals or stripped.
  const Case cases[] = {
      {7, 0, 0, 0, 19200, CS8 | CREAD | CLOCAL, PARODD | CMSPAR | CSTOPB | CRTSCTS},
      {11, 2, 2, 0, 115200, CS8 | CSTOPB, PARODD | CMSPAR},
      {9, 1, 0, 1, 56000, PARODD | CRTSCTS, CSTOPB | CMSPAR},
      {0, 3, 0, 0, 110, PARODD | CMSPAR, CSTOPB},
      {10, 4, 2, 0, 57600, CMSPAR | CSTOPB, PARODD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    port_.baud_index = c.baud_index;
    port_.parity = c.parity;
    port_.stop_bits = c.stop_bits;
    port_.hardware_flow = c.flow;
    ASSERT_TRUE(port_.OpenByName()) << port_.GetErrorText();
    struct termios2 tio {};
    ASSERT_EQ(::ioctl(pty_.MasterFd(), TCGETS2, &tio), 0);
    EXPECT_EQ(tio.c_ospeed, c.speed);
    EXPECT_EQ(tio.c_cflag & c.set, c.set);
    EXPECT_EQ(tio.c_cflag & c.clear, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_iflag & (INPCK | PARMRK | IGNPAR | IGNBRK | BRKINT | ISTRIP), static_cast<tcflag_t>(INPCK | PARMRK));
    port_.Close();
  }
}

TEST_F(SerialPortDevice, UnusableLineSettingsDoNotOpen) {
  const struct {
    int8_t baud_index;
    uint8_t stop_bits;
    uint32_t error;
  } cases[] = {{12, 0, win::ERROR_INVALID_PARAMETER},
               {-1, 0, win::ERROR_INVALID_PARAMETER},
               {7, 1, win::ERROR_NOT_SUPPORTED}};
  for (const auto& c : cases) {
    port_.baud_index = c.baud_index;
    port_.stop_bits = c.stop_bits;
    EXPECT_FALSE(port_.OpenByName());
    EXPECT_FALSE(port_.IsOpen());
    EXPECT_EQ(port_.GetLastError(), c.error);
  }
  // Nothing is left holding the device.
  port_.baud_index = 7;
  port_.stop_bits = 2;
  EXPECT_TRUE(port_.OpenByName());
}

TEST_F(SerialPortDevice, QueuesPurgeAndModemLinesOnAPseudoTerminal) {
  ASSERT_TRUE(port_.OpenByName());
  ASSERT_TRUE(pty_.SendFromPeer({1, 2, 3, 4}));
  uint32_t waiting = 0;
  testsupport::WaitUntil([&] {
    waiting = port_.GetInQueue();
    return waiting >= 4;
  });
  EXPECT_EQ(waiting, 4u);
  EXPECT_FALSE(port_.HasLineErrors());  // no counters on a pty: no errors
  port_.PurgeAll();
  EXPECT_EQ(port_.GetInQueue(), 0u);

  // A request the peer has not taken yet survives the purge before the
  // next one: only input is dropped.
  const std::vector<uint8_t> request = {0xFF, 0x10, 0x00, 0x09, 0x00, 0x02, 0x04, 1, 2, 3, 4, 0xAA, 0x55};
  ASSERT_TRUE(port_.Write(request.data(), static_cast<uint32_t>(request.size())));
  port_.PurgeAll();
  pty_.StartSilent();
  ASSERT_TRUE(pty_.WaitReceived(request.size(), testsupport::kHungTestMs));
  EXPECT_EQ(pty_.Received(), request);

  // No modem lines here: the calls fail quietly.
  port_.SetDTR(true);
  port_.SetRTS(true);
  EXPECT_EQ(port_.dtr_state, 1);
  EXPECT_EQ(port_.rts_state, 1);
  EXPECT_EQ(port_.GetModemStatus(), 0u);
  EXPECT_EQ(port_.GetLastError(), 0u);
  EXPECT_TRUE(port_.Close());
  EXPECT_EQ(port_.dtr_state, 0);
  EXPECT_TRUE(port_.Close());  // not open: true
}

// The marking of line errors doubles every FF byte the line brings; the
// port counts and reads the bytes as they were sent, in whatever pieces.
TEST_F(SerialPortDevice, ByteFFAndMarkLikeBytesReadAsSent) {
  ASSERT_TRUE(port_.OpenByName());
  const std::vector<uint8_t> sent = {0xFF, 0x00, 0x41, 0xFF, 0xFF, 0x10, 0xFF};
  ASSERT_TRUE(pty_.SendFromPeer(sent));
  uint32_t waiting = 0;
  testsupport::WaitUntil([&] {
    waiting = port_.GetInQueue();
    return waiting >= sent.size();
  });
  EXPECT_EQ(waiting, sent.size());
  std::vector<uint8_t> got(sent.size());
  ASSERT_TRUE(port_.Read(got.data(), 2));
  ASSERT_TRUE(port_.Read(got.data() + 2, 4));
  ASSERT_TRUE(port_.ReadByte(got.data() + 6));
  EXPECT_EQ(got, sent);
  EXPECT_FALSE(port_.HasLineErrors());
  EXPECT_EQ(port_.GetInQueue(), 0u);

  // A half-read doubled FF is dropped with the rest of the input by a purge.
  ASSERT_TRUE(pty_.SendFromPeer({0xFF, 0x22}));
  sys::Sleep(20);
  port_.PurgeAll();
  ASSERT_TRUE(pty_.SendFromPeer({0x33}));
  uint8_t b = 0;
  ASSERT_TRUE(port_.ReadByte(&b));
  EXPECT_EQ(b, 0x33);
}

namespace {
// Reaches the device descriptor to make the driver calls fail.
class BrokenDeviceCom : public COM {
 public:
  void BreakDevice() {
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(null_fd, device_.fd());
    ::close(null_fd);
  }
};
}  // namespace

TEST_F(SerialPortDevice, FailedClearErrorsMeansLineErrors) {
  BrokenDeviceCom port;
  port.SetPortIndex(kCom - 1);
  ASSERT_TRUE(port.OpenByName());
  EXPECT_TRUE(port.ClearErrors());
  EXPECT_FALSE(port.HasLineErrors());
  port.BreakDevice();
  EXPECT_FALSE(port.ClearErrors());
  EXPECT_EQ(port.line_errors, 0xFFFFFFFFu);
  EXPECT_EQ(port.port_status.cbInQue, 0u);
  EXPECT_TRUE(port.HasLineErrors());
  EXPECT_NE(port.GetLastError(), 0u);
}

TEST(SerialPortList, ListsMappedPortsByNumber) {
  PtyPair a, b;
  ASSERT_TRUE(a.ok() && b.ok());
  a.MapAsCom(10);
  b.MapAsCom(2);
  TStringList list;
  list.Add("stale", 99);
  ASSERT_TRUE(GetComPortList(list));
  const int i2 = [&] { for (int i = 0; i < list.Count(); ++i) if (list.Objects(i) == 2) return i; return -1; }();
  const int i10 = [&] { for (int i = 0; i < list.Count(); ++i) if (list.Objects(i) == 10) return i; return -1; }();
  ASSERT_GE(i2, 0);
  ASSERT_GE(i10, 0);
  EXPECT_LT(i2, i10);
  EXPECT_EQ(list.Strings(i2), b.SlavePath());
  EXPECT_EQ(list.Strings(i10), a.SlavePath());
  EXPECT_EQ(list.IndexOf("stale"), -1);
  for (int i = 1; i < list.Count(); ++i) EXPECT_LT(list.Objects(i - 1), list.Objects(i));
}
