// The raw serial connection on an in-memory port: the controller operations
// it refuses, the open errors it reports, and its pass-through operations on
// an open and a closed port.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "platform/win_errors.h"
#include "support/byte_printers.h"
#include "support/fake_com.h"

namespace {

using testsupport::Bytes;
using testsupport::FakeCom;

// AdapterOpen is not called here, so the connection calls run with no serial port behind them.
// Each returns true, yet IsOpen stays false: being connected and having an open port are two
// separate states.
TEST(RawSerialConnection, KindFlagsAndLifecycle) {
  TRawRS232Connection local;
  EXPECT_EQ(local.kind(), 100);
  EXPECT_EQ(local.port_kind(), 0);
  EXPECT_FALSE(local.port_kept_open());
  EXPECT_FALSE(local.IsOpen());
  EXPECT_EQ(local.GetTimeout(), 500u);

  // The text need not name a port for SetPortString to return true, so the result says nothing
  // about whether such a port exists.
  EXPECT_TRUE(local.SetPortString("anything"));
  EXPECT_TRUE(local.Open());
  EXPECT_EQ(local.GetLastError(), 0);
  // Open alone does not make the connection connected. Connect sets that flag and Close clears it
  // again at the end of the test.
  EXPECT_FALSE(local.connected());
  EXPECT_TRUE(local.Connect());
  EXPECT_TRUE(local.connected());
  EXPECT_TRUE(local.Ping());
  EXPECT_TRUE(local.BeginUse());
  EXPECT_FALSE(local.busy());   // never set by this connection
  EXPECT_TRUE(local.EndUse());
  EXPECT_TRUE(local.AdapterBeginFrame());
  EXPECT_TRUE(local.AdapterEndFrame());
  EXPECT_TRUE(local.Close());
  EXPECT_FALSE(local.connected());
}

// Giving a host and a network port chooses the transport through the first argument. No socket is
// needed for these checks, because kind, flag and description are known before AdapterOpen.
TEST(RawSerialConnection, RemotePortKinds) {
  TRawRS232Connection udp(kPortRawUdp, "127.0.0.1", 4001);
  EXPECT_EQ(udp.port_kind(), kPortRawUdp);
  EXPECT_TRUE(udp.port_kept_open());
  EXPECT_EQ(udp.GetVersionString(200), "UDP 127.0.0.1:4001");
  EXPECT_EQ(udp.AdapterDescribe(8), "UDP 127");   // cut to the buffer

  TRawRS232Connection tcp(kPortRawTcp, "127.0.0.1", 4002);
  EXPECT_EQ(tcp.port_kind(), kPortRawTcp);
  EXPECT_EQ(tcp.GetVersionString(200), "TCP 127.0.0.1:4002");

  // Unknown kinds make a local port.
  TRawRS232Connection odd(9, "127.0.0.1", 4003);
  // The host and port are still passed in, but they do not make the port remote: the kind falls
  // back to kPortLocal, and with it port_kept_open becomes false.
  EXPECT_EQ(odd.port_kind(), kPortLocal);
  EXPECT_FALSE(odd.port_kept_open());
}

TEST(RawSerialConnection, ControllerOperationsAreNotSupported) {
  TRawRS232Connection c;
  ASSERT_TRUE(c.Connect());
  uint8_t buffer[64] = {};
  uint16_t a1 = 1, a2 = 1;
  // The start value differs from 0 on purpose, so that a 0 after a refused call can only have been
  // written by that call.
  int32_t count = 7;
  SZvdRow rows[2]{};
  SOhrZoneItem zones[2]{};
  SJurRecord journal[2]{};
  SLinkStatRecord stats[2]{};
  std::vector<uint8_t> legends;
  // Each operation is stored as a closure and run later in the loop, after the count and the last
  // error have been reset. has_count marks the operations that take an out count, which a refusal
  // must set to 0.
  struct Case {
    const char* name;
    std::function<bool()> call;
    bool has_count;
  };
  // The closures capture the locals by reference, so all of them work on the same count and
  // buffers. They may be run only while those locals are alive.
  const std::vector<Case> cases = {
      {"ReadBlock", [&] { return c.ReadBlock(5, buffer, 6, 1); }, false},
      {"WriteBlock", [&] { return c.WriteBlock(9, buffer, 6, 1); }, false},
      {"Transact", [&] { return c.Transact(buffer, 2, buffer, 2, 1); }, false},
      {"DirectLineCommand", [&] { return c.DirectLineCommand(1, 0, 255, &a1, &a2); }, false},
      {"ReadDeviceCount", [&] { return c.ReadDeviceCount(&count); }, true},
      {"ReadTable", [&] { return c.ReadTable(rows, 0, 2, &count, false); }, true},
      {"WriteTable", [&] { return c.WriteTable(rows, 2, &count, false); }, true},
      {"ReadZoneItems", [&] { return c.ReadZoneItems(zones, 0, 2, &count, false); }, true},
      {"WriteZoneItems", [&] { return c.WriteZoneItems(zones, 2, &count, false); }, true},
      {"ReadZoneStates", [&] { return c.ReadZoneStates(buffer, 0, 2, &count, false); }, true},
      {"ReadDeviceStates", [&] { return c.ReadDeviceStates(buffer, 0, 2, &count, false); }, true},
      {"ReadLinkRecords", [&] { return c.ReadLinkRecords(0, 2, buffer, &count, true, false); }, true},
      {"WriteLinkRecords", [&] { return c.WriteLinkRecords(0, 2, buffer, &count, false, false); }, true},
      {"ReadLegends", [&] { return c.ReadLegends(0, 8, buffer, &count); }, true},
      {"WriteLegends", [&] { return c.WriteLegends(0, 8, buffer, &count); }, true},
      {"ReadLegendsR", [&] { return c.ReadLegendsR(0, 8, &legends, &count); }, true},
      {"WriteLegendsR", [&] { return c.WriteLegendsR(0, 8, buffer, &count); }, true},
      {"ReadJournal", [&] { return c.ReadJournal(0, 2, journal, &count, false); }, true},
      {"ReadLinkStatistics", [&] { return c.ReadLinkStatistics(stats, 2, &count, false); }, true},
      {"ReadLinkStatisticsEntry", [&] { return c.ReadLinkStatisticsEntry(stats, 0); }, false},
      {"LineExchangeList", [&] { return c.LineExchangeList(1, 0, buffer, 2, buffer + 8, 1, 1); }, false},
      {"PollDevices", [&] { return c.PollDevices(buffer, 2, buffer + 8, &count, false); }, true},
      {"AdapterReadChecked", [&] { return c.AdapterReadChecked(1, 0, buffer, 4, 1, 1, true); }, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // The case before may have left 0 here. Without the new start value, an operation that never
    // touches its count would pass the check below.
    count = 7;
    // Without this step the error text of the case before would still be there, and a call that
    // returned false without setting an error would go unnoticed.
    c.Connect();   // last error 0
    EXPECT_FALSE(t.call());
    EXPECT_EQ(c.GetLastErrorText(), "Данная функция не поддерживается");
    if (t.has_count) {
      EXPECT_EQ(count, 0);
    }
  }

  // No line bus to talk to: the line exchange succeeds with both answers 0.
  uint8_t answer1 = 9, answer2 = 9;
  // Both answers start at 9, so the zeros below are really written. The call also replaces the
  // refusal left by the last case with the success text.
  EXPECT_TRUE(c.LineExchange(3, 0, 255, 0, &answer1, &answer2, 2, 1));
  EXPECT_EQ(answer1, 0);
  EXPECT_EQ(answer2, 0);
  EXPECT_EQ(c.GetLastErrorText(), "ОК");
}

// AdapterOpen hands back the port's own error code but words the message itself. Each row makes
// the fake port fail with one code and checks both sides of that mapping.
TEST(RawSerialConnection, OpenErrorsByPortError) {
  struct Case {
    uint32_t port_error;
    const char* text;
  };
  // The last row stands for a code without a more exact message: it gets the general text for an
  // unknown open error.
  const std::vector<Case> cases = {
      {win::ERROR_ACCESS_DENIED, "Указанный порт занят другим приложением"},
      {win::ERROR_FILE_NOT_FOUND, "Указанный порт отствует в системе"},
      {win::ERROR_INVALID_NAME, "Неверное имя COM порта"},
      {52, "Ошибка обмена с контроллером по UDP"},
      {win::WSAETIMEDOUT, "Таймаут сетевого подключения"},
      {win::ERROR_GEN_FAILURE, "Неизвестная ошибка открытия COM порта"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port_error);
    // Every row gets a new port and a new connection, so no error or open state carries over from
    // the row before.
    auto port = std::make_unique<FakeCom>();
    // The failure has to be set before the port is moved into the connection, because the local
    // pointer is empty afterwards.
    port->FailOpen(c.port_error);
    TRawRS232Connection connection(kPortRawTcp, std::move(port));
    EXPECT_FALSE(connection.AdapterOpen(3, 6, 0, 0, 0));
    EXPECT_EQ(connection.GetLastErrorText(), c.text);
    // The error itself is the port's.
    EXPECT_EQ(connection.GetLastError(), static_cast<int32_t>(c.port_error));
    EXPECT_FALSE(connection.IsOpen());
  }
}

TEST(RawSerialConnection, PassThroughOnAFakePort) {
  auto owned = std::make_unique<FakeCom>();
  // The connection takes ownership of the port, so the plain pointer is fetched first. It is valid
  // as long as c lives and lets the test look at what reached the port.
  FakeCom* port = owned.get();
  TRawRS232Connection c(kPortLocal, std::move(owned));

  // Closed: every port operation fails and changes nothing.
  uint8_t buffer[8] = {};
  // -1 is no possible queue length. If it is still there after the failed queue calls, they did
  // not write to their out parameter.
  int32_t count = -1;
  EXPECT_FALSE(c.AdapterPurge());
  EXPECT_FALSE(c.AdapterGetInQueue(&count));
  EXPECT_FALSE(c.AdapterGetOutQueue(&count));
  EXPECT_FALSE(c.AdapterRead(buffer, 1));
  EXPECT_FALSE(c.AdapterWrite(buffer, 1));
  EXPECT_FALSE(c.AdapterSetDTR(true));
  EXPECT_FALSE(c.AdapterSetRTS(true));
  EXPECT_EQ(count, -1);

  ASSERT_TRUE(c.AdapterOpen(2, 11, 2, 2, 0));
  EXPECT_EQ(port->OpenCount(), 1);
  // The second argument of AdapterOpen is an index, not a rate, and it reaches the port unchanged.
  EXPECT_EQ(port->baud_index, 11);
  EXPECT_EQ(port->parity, 2);
  EXPECT_EQ(port->stop_bits, 2);
  EXPECT_EQ(port->GetPortNumber(), 2);
  int32_t number = 0, baud = 0, stop = 0, parity = 0;
  ASSERT_TRUE(c.AdapterGetSettings(&number, &baud, &stop, &parity));
  EXPECT_EQ(number, 2);
  EXPECT_EQ(baud, 11);
  EXPECT_EQ(stop, 2);
  EXPECT_EQ(parity, 2);

  // The same line settings keep the port open, whatever number is asked.
  EXPECT_TRUE(c.AdapterOpen(9, 11, 2, 2, 0));
  EXPECT_EQ(port->OpenCount(), 1);
  EXPECT_EQ(port->GetPortNumber(), 2);
  // Other settings reopen it.
  EXPECT_TRUE(c.AdapterOpen(3, 6, 0, 0, 0));
  EXPECT_EQ(port->OpenCount(), 2);
  EXPECT_EQ(port->GetPortNumber(), 3);

  c.SetTimeout(50);
  EXPECT_EQ(c.GetTimeout(), 50u);
  // The new time-out reaches a port that is already open at once, without a reopen.
  EXPECT_EQ(port->timeout, 50u);

  // The answer is the request reversed, so 1, 2, 3 comes back as 3, 2, 1 and cannot be confused
  // with the bytes written. The first read takes 3 and 2, and the single-byte read gets the 1 that
  // is left.
  port->SetResponder([](const Bytes& written) { return Bytes(written.rbegin(), written.rend()); });
  const uint8_t out[3] = {1, 2, 3};
  ASSERT_TRUE(c.AdapterWrite(out, 3));
  EXPECT_EQ(port->Written(), Bytes({1, 2, 3}));
  ASSERT_TRUE(c.AdapterGetInQueue(&count));
  EXPECT_EQ(count, 3);
  ASSERT_TRUE(c.AdapterRead(buffer, 2));
  EXPECT_EQ(buffer[0], 3);
  EXPECT_EQ(buffer[1], 2);
  uint8_t byte = 0;
  ASSERT_TRUE(c.AdapterReadByte(&byte));
  EXPECT_EQ(byte, 1);

  // Four asked, three come: no answer on the line.
  port->Feed({7, 8, 9});
  EXPECT_FALSE(c.AdapterRead(buffer, 4));
  EXPECT_EQ(c.GetLastErrorText(), "Нет ответа по RS-232");

  // Only the next write fails. A failed write has its own message, different from the one for a
  // read that gets too few bytes.
  port->FailNextWrite(win::ERROR_IO_DEVICE);
  EXPECT_FALSE(c.AdapterWrite(out, 3));
  EXPECT_EQ(c.GetLastErrorText(), "Нет обмена по RS-232");

  port->Feed({5, 5});
  // The purge comes after the feed, so there are at least two bytes to drop. A count of 0 shows
  // that nothing fed earlier remains either.
  ASSERT_TRUE(c.AdapterPurge());
  ASSERT_TRUE(c.AdapterGetInQueue(&count));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(c.AdapterSetDTR(true));
  EXPECT_TRUE(c.AdapterSetRTS(true));
  EXPECT_EQ(port->dtr_state, 1);
  EXPECT_EQ(port->rts_state, 1);

  // Close leaves the port open.
  EXPECT_TRUE(c.Close());
  EXPECT_TRUE(c.IsOpen());
}

}  // namespace
