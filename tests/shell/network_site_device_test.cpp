// Network sites made as the site dialog makes them connect: a site of kind 3
// ("ФНВ-E/ПК"), 10 ("ФНВ-МЕ") or 11 ("ФНВ-E/ПК,МЗР") whose connection text is
// built by the dialog's routine with the default UDP port (which the text
// then leaves out) is opened through the connection factory and talks to
// the simulator listening on UDP port 2001.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controllers/controller_kinds.h"
#include "controllers/fnv_m_connection.h"
#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "link/line_bus_fixture.h"
#include "shell/site_editing.h"
#include "sim/controller_sim.h"
#include "sim/fnv_m_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/sim_server_socket.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/net_namespaces.h"

namespace {

constexpr uint16_t kDefaultPort = 2001;
constexpr uint8_t kMzr = 5;
constexpr uint8_t kBlockDevice = 0x12;

// Where no network of the test's own can be made (no right to), a loopback
// address derived from the process: port 2001 on 127.0.0.1 may be held by
// another program running at the same time.
std::string ProcessLoopbackAddress() {
  const unsigned pid = static_cast<unsigned>(::getpid());
  return "127." + std::to_string(100 + ((pid >> 16) & 0x3F)) + "." + std::to_string((pid >> 8) & 0xFF) + "." +
         std::to_string(pid & 0xFF);
}

// The site record "Добавить объект..." makes, of `kind`, with the fields the
// engineer typed: the IP address, the MZR address for kind 11, the port and
// time-out left at their defaults.
SObjectRecord DialogSite(int32_t kind, const std::string& ip) {
  SObjectRecord record = siteedit::NewObjectRecord();
  record.ConnectionKind = kind;
  siteedit::SConnectionFields fields = siteedit::ParseConnectionText(kind, GetObjectConnectionString(record, kind));
  fields.ip = ip;
  fields.mzr_address = kMzr;
  SetObjectConnectionString(record, siteedit::BuildConnectionText(kind, fields));
  return record;
}

// The FNV-M simulator behind a UDP port: each datagram is fed, the answer
// goes back as one datagram.
class FnvMOverUdp {
 public:
  FnvMOverUdp(const char* address, uint16_t port) : fnvm_(line_), socket_(SOCK_DGRAM, address, port) {
    fnvm_.SetBlockDevice(kBlockDevice, [](uint8_t command, const std::vector<uint8_t>& data) {
      std::vector<uint8_t> out{command};
      out.insert(out.end(), data.begin(), data.end());
      return std::optional<std::vector<uint8_t>>(out);
    });
    socket_.Start([this] {
      socket_.ServeDatagrams([this](std::vector<uint8_t>& datagram, const sockaddr_in& from) {
        const std::vector<uint8_t> answer = fnvm_.Feed(datagram);
        if (!answer.empty()) socket_.SendTo(answer.data(), answer.size(), from);
      });
    });
  }
  ~FnvMOverUdp() { socket_.Stop(); }
  bool ok() const { return socket_.ok(); }

 private:
  sim::LineBusSim line_;
  sim::FnvMSim fnvm_;
  sim::SimServerSocket socket_;
};

TEST(NetworkSiteFromTheDialog, DefaultPortSitesConnectThroughTheFactory) {
  controllers::RegisterControllerConnectionKinds();
  testsupport::AskFlag quiet(0);
  // The sites use the default port 2001: in a network of the test's own,
  // nothing else on the machine holds it.
  testsupport::OwnLoopbackNetwork network;
  const std::string ip = network.ok() ? std::string("127.0.0.1") : ProcessLoopbackAddress();
  struct Case {
    int32_t kind;
    std::string stored;  // the text the dialog stores
  } cases[] = {{3, ip}, {10, ip + ",0"}, {11, ip + "," + std::to_string(kMzr)}};
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    const SObjectRecord site = DialogSite(c.kind, ip);
    ASSERT_EQ(GetObjectConnectionString(site, c.kind), c.stored);

    sim::ControllerSim controller{250};
    sim::ControllerSim behind{250};
    linebus::Site master{250, true};
    master.line.SetDevice(kMzr, sim::MzrDevice(56, &behind));
    std::unique_ptr<sim::SimNetServer> controller_server;
    std::unique_ptr<FnvMOverUdp> fnvm_server;
    if (c.kind == 3)
      controller_server =
          std::make_unique<sim::SimNetServer>(controller, sim::SimNetServer::Protocol::kUdp, ip.c_str(), kDefaultPort);
    else if (c.kind == 11)
      controller_server = std::make_unique<sim::SimNetServer>(master.controller, sim::SimNetServer::Protocol::kUdp,
                                                              ip.c_str(), kDefaultPort);
    else
      fnvm_server = std::make_unique<FnvMOverUdp>(ip.c_str(), kDefaultPort);
    ASSERT_TRUE(controller_server ? controller_server->ok() : fnvm_server->ok()) << ip << ":" << kDefaultPort;

    std::unique_ptr<TZVDConnection> connection = CreateObjectConnection(site);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->kind(), c.kind);
    ASSERT_TRUE(connection->Open()) << connection->GetLastErrorText();
    ASSERT_TRUE(connection->Connect()) << connection->GetLastErrorText();
    if (c.kind == 10) {
      auto* me = dynamic_cast<TFNV_MConnection*>(connection.get());
      ASSERT_NE(me, nullptr);
      const uint8_t data[2] = {7, 9};
      uint8_t answer[64] = {};
      int32_t length = 0;
      ASSERT_TRUE(me->LineBlockCommand(kBlockDevice, 0x34, 2, data, &length, answer, 1)) << me->GetLastErrorText();
      EXPECT_EQ(length, 3);
      EXPECT_EQ(answer[2], 9);
    } else {
      uint8_t id[12] = {};
      ASSERT_TRUE(connection->ReadId(id)) << connection->GetLastErrorText();
      EXPECT_EQ(id[10] | id[11] << 8, 250);
    }
    connection->Close();
  }
}

}  // namespace
