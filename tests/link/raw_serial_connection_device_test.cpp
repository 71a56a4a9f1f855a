// The raw serial connection on real transports: a local pseudo-terminal
// mapped as a COM port, and a raw TCP serial converter on the loopback.

#include <gtest/gtest.h>

#include <termios.h>

#include <string>
#include <vector>

#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "platform/ticks.h"
#include "support/loopback_peers.h"
#include "support/pty_pair.h"
#include "support/event_pump.h"

namespace {

using testsupport::Bytes;

// Waits until at least n bytes are in the connection's input queue.
bool WaitInQueue(TRawRS232Connection& c, int32_t n) {
  int32_t count = 0;
  return testsupport::WaitUntil([&] { return c.AdapterGetInQueue(&count) && count >= n; });
}

TEST(RawSerialConnectionPty, OpensKeepsAndClosesTheLocalPort) {
  testsupport::PtyPair line;
  ASSERT_TRUE(line.ok());
  line.MapAsCom(5);
  line.StartEcho();

  auto c = std::make_unique<TRawRS232Connection>();
  ASSERT_TRUE(c->Open());
  ASSERT_TRUE(c->Connect());
  EXPECT_FALSE(c->IsOpen());   // the port waits for AdapterOpen

  ASSERT_TRUE(c->AdapterOpen(5, 7, 0, 0, 0)) << c->GetLastErrorText();
  EXPECT_TRUE(c->IsOpen());
  EXPECT_EQ(c->port()->GetPortNumber(), 5);
  EXPECT_EQ(c->GetVersionString(200), "COM5");
  // The line really runs at 19200.
  struct termios settings {};
  ASSERT_EQ(tcgetattr(line.MasterFd(), &settings), 0);
  EXPECT_EQ(cfgetospeed(&settings), B19200);

  // Same settings, another port number: COM5 stays open.
  EXPECT_TRUE(c->AdapterOpen(6, 7, 0, 0, 0));
  EXPECT_EQ(c->port()->GetPortNumber(), 5);
  int32_t number = 0, baud = 0, stop = 0, parity = 0;
  ASSERT_TRUE(c->AdapterGetSettings(&number, &baud, &stop, &parity));
  EXPECT_EQ(number, 5);
  EXPECT_EQ(baud, 7);

  // Bytes through the port and back.
  const uint8_t hello[5] = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_TRUE(c->AdapterWrite(hello, 5));
  ASSERT_TRUE(WaitInQueue(*c, 5));
  uint8_t got[5] = {};
  ASSERT_TRUE(c->AdapterRead(got, 5));
  EXPECT_EQ(std::string(got, got + 5), "hello");

  // Close and the use brackets leave the port open.
  EXPECT_TRUE(c->BeginUse());
  EXPECT_TRUE(c->EndUse());
  EXPECT_TRUE(c->Close());
  EXPECT_FALSE(c->connected());
  EXPECT_TRUE(c->IsOpen());

  // Deleting the connection closes the port: the line can be opened again.
  c.reset();
  TRawRS232Connection again;
  EXPECT_TRUE(again.AdapterOpen(5, 6, 0, 0, 0)) << again.GetLastErrorText();
}

TEST(RawSerialConnectionPty, ShortReadAndMissingPort) {
  testsupport::PtyPair line;
  ASSERT_TRUE(line.ok());
  line.MapAsCom(5);
  line.StartSilent();

  TRawRS232Connection c;
  ASSERT_TRUE(c.AdapterOpen(5, 7, 0, 0, 0)) << c.GetLastErrorText();
  c.SetTimeout(100);
  ASSERT_TRUE(line.SendFromPeer({1, 2, 3}));
  ASSERT_TRUE(WaitInQueue(c, 3));
  uint8_t got[4] = {};
  const uint64_t start = sys::GetTickCount64();
  EXPECT_FALSE(c.AdapterRead(got, 4));
  EXPECT_LT(sys::GetTickCount64() - start, 3000u);
  EXPECT_EQ(c.GetLastErrorText(), "Нет ответа по RS-232");

  // Other line settings on a port that does not exist: the old port is
  // closed and the open fails.
  EXPECT_FALSE(c.AdapterOpen(77, 6, 0, 0, 0));
  EXPECT_EQ(c.GetLastErrorText(), "Указанный порт отствует в системе");
  EXPECT_FALSE(c.IsOpen());
  EXPECT_FALSE(c.AdapterWrite(got, 1));
}

TEST(RawSerialConnectionTcp, RawTcpConverterOnTheLoopback) {
  testsupport::LoopbackTcpServer converter;   // echoes
  TRawRS232Connection c(kPortRawTcp, "127.0.0.1", converter.port());
  EXPECT_TRUE(c.port_kept_open());
  ASSERT_TRUE(c.AdapterOpen(1, 7, 0, 0, 0)) << c.GetLastErrorText();
  EXPECT_TRUE(c.IsOpen());
  ASSERT_TRUE(converter.WaitForClients(1, testsupport::kHungTestMs));
  const uint8_t request[3] = {0x01, 0x02, 0x03};
  ASSERT_TRUE(c.AdapterWrite(request, 3));
  ASSERT_TRUE(WaitInQueue(c, 3));
  uint8_t got[3] = {};
  ASSERT_TRUE(c.AdapterRead(got, 3));
  EXPECT_EQ(Bytes(got, got + 3), Bytes({1, 2, 3}));
  EXPECT_EQ(c.GetVersionString(200), "TCP 127.0.0.1:" + std::to_string(converter.port()));
}

}  // namespace
