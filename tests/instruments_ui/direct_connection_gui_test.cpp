// The connection that the direct connection dialog installs reaches the
// device: a pseudo-terminal listed as a computer port, and network serial
// converters on the loopback (raw UDP, raw TCP, the line adapter's UDP
// protocol).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "instruments/ui/com_sel_form.h"
#include "instruments_ui/com_sel_fixture.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "sim/controller_sim.h"
#include "sim/line_adapter_sim.h"
#include "support/loopback_peers.h"
#include "support/pty_pair.h"
#include "support/event_pump.h"

namespace {

// The speed index of the connection texts, the 7 in 7:0:0, passed to AdapterOpen after the port
// number. The line adapter test below shows which rate it selects.
constexpr int kBaud19200 = 7;

// Writes bytes through the connection's port and reads as many back.
std::string RoundTrip(TZVDConnection& c, const std::string& bytes) {
  // Failures come back as text instead of the bytes, so the caller's comparison fails and prints
  // the connection's own error.
  if (!c.AdapterWrite(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()))) {
    return "write failed: " + c.GetLastErrorText();
  }
  int32_t count = 0;
  // The echo arrives some time after the write, and possibly in pieces, so the read waits until
  // the queue holds as many bytes as were sent. If the wait runs out, the read below still decides
  // the result.
  testsupport::WaitUntil(
      [&] { return c.AdapterGetInQueue(&count) && count >= static_cast<int32_t>(bytes.size()); });
  std::string got(bytes.size(), '\0');
  if (!c.AdapterRead(reinterpret_cast<uint8_t*>(got.data()), static_cast<int32_t>(got.size()))) {
    return "read failed: " + c.GetLastErrorText();
  }
  return got;
}

// The dialog on the network page with a protocol, address and port.
std::unique_ptr<TZVDConnection> ChooseNetwork(int protocol, uint16_t port_number, int* port) {
  TZVDConnection* current = nullptr;
  // EXPECT is used because ASSERT cannot return from a function with a result. The callers check
  // the pointer for null before using it.
  EXPECT_TRUE(RunComSel(
      [&](TComSelForm* form) {
        form->PageControl->setCurrentIndex(1);
        // Button 0 is raw UDP, 1 is raw TCP and 2 is the line adapter's protocol, as the three
        // blocks of the network test use them.
        form->ProtoButtons->button(protocol)->click();
        form->ComboBoxRemoteCOMAddr->setEditText("127.0.0.1");
        form->ComboBoxRemotePort->setEditText(QString::number(port_number));
        form->OKButton->click();
      },
      port, &current));
  // The dialog hands its connection over through the raw pointer; the caller owns it from here.
  return std::unique_ptr<TZVDConnection>(current);
}

TEST_F(ComSelFixture, LocalPortRowReachesThePseudoTerminal) {
  testsupport::PtyPair line;
  ASSERT_TRUE(line.ok());
  // The mapping has to exist before the dialog opens, because the dialog lists the ports as it
  // finds them.
  line.MapAsCom(41);
  line.StartEcho();
  // The computer's own list, which holds the mapped line.
  main_window_.usable_ports = nullptr;

  int port = 0;
  TZVDConnection* current = nullptr;
  ASSERT_TRUE(RunComSel(
      [&](TComSelForm* form) {
        QTreeWidgetItem* row = nullptr;
        for (int i = 0; i < form->ListView->topLevelItemCount(); ++i) {
          QTreeWidgetItem* item = form->ListView->topLevelItem(i);
          // The row is found by the port number kept in the item's user data. Its position is not
          // known, since the computer's real ports may be listed too.
          if (item->data(0, Qt::UserRole).toInt() == 41) row = item;
        }
        ASSERT_NE(row, nullptr) << "the mapped line is listed";
        EXPECT_EQ(row->text(0), "COM41");
        EXPECT_EQ(row->text(1).toStdString(), line.SlavePath());
        form->ListView->setCurrentItem(row);
        form->OKButton->click();
      },
      &port, &current));
  // Ownership is taken before the first ASSERT that could leave the test, so the connection is
  // freed on that path as well.
  std::unique_ptr<TZVDConnection> connection(current);
  EXPECT_EQ(port, 41);
  // The port number that the dialog returned is passed on, so the test covers both of its results:
  // the number and the connection object.
  ASSERT_TRUE(connection->AdapterOpen(port, kBaud19200, 0, 0, 0)) << connection->GetLastErrorText();
  EXPECT_EQ(RoundTrip(*connection, "hello"), "hello");
  EXPECT_EQ(connection->GetVersionString(200), "COM41");
}

TEST_F(ComSelFixture, NetworkProtocolsReachTheirConverters) {
  {
    // In each block the peer is declared before the connection, so the connection is destroyed
    // first, while its peer still exists.
    testsupport::LoopbackUdpPeer converter;  // echoes every datagram
    int port = 0;
    auto connection = ChooseNetwork(0, converter.port(), &port);
    ASSERT_NE(connection, nullptr);
    // A network connection reports port 1, as there is no local COM number to return.
    EXPECT_EQ(port, 1);
    ASSERT_TRUE(connection->AdapterOpen(port, kBaud19200, 0, 0, 0)) << connection->GetLastErrorText();
    EXPECT_EQ(RoundTrip(*connection, "udp!"), "udp!");
    ASSERT_TRUE(converter.WaitForDatagrams(1, testsupport::kHungTestMs));
  }
  {
    testsupport::LoopbackTcpServer converter;  // echoes
    int port = 0;
    auto connection = ChooseNetwork(1, converter.port(), &port);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->AdapterOpen(port, kBaud19200, 0, 0, 0)) << connection->GetLastErrorText();
    // Waiting for the client shows that the connection really reached this server before any bytes
    // are compared.
    ASSERT_TRUE(converter.WaitForClients(1, testsupport::kHungTestMs));
    EXPECT_EQ(RoundTrip(*connection, "tcp!"), "tcp!");
  }
  {
    sim::ControllerSim controller(250);
    // The adapter works on the controller by reference, so the controller must be declared first
    // and outlive it.
    sim::LineAdapterSim adapter(controller);
    ASSERT_TRUE(adapter.ok());
    int port = 0;
    auto connection = ChooseNetwork(2, adapter.Port(), &port);
    ASSERT_NE(connection, nullptr);
    // Opening sends the adapter's set-up for 19200 baud.
    ASSERT_TRUE(connection->AdapterOpen(port, kBaud19200, 0, 0, 0)) << connection->GetLastErrorText();
    EXPECT_EQ(adapter.LastSetup().count, 1);
    // The divisor is worked out in whole numbers: 6250000 / 19200 is 325, less 1 gives 324.
    EXPECT_EQ(adapter.LastSetup().divisor, 6250000 / 19200 - 1);
    const uint8_t bytes[2] = {0x55, 0xAA};
    ASSERT_TRUE(connection->AdapterWrite(bytes, 2)) << connection->GetLastErrorText();
    const auto payloads = adapter.DataPayloads();
    ASSERT_FALSE(payloads.empty());
    // This block checks what the adapter received instead of an echo: both bytes travel together
    // in the first data payload.
    EXPECT_EQ(payloads.front(), 2u);
  }
}

}  // namespace
