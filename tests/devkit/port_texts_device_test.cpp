// The channel's fault texts name the port they failed on: a local port by
// its COM number and device, a network converter by its host and port, and
// no connection by the text alone; a request that cannot be written after
// the adapter was pulled out says which adapter it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "link/raw_serial_connection.h"
#include "support/pluggable_pty.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace {

constexpr int kPortTextCom = 76;
constexpr int kPulledCom = 77;
constexpr int kMissingCom = 79;
constexpr const char* kNoSend = "Не удалось послать запрос...";

TEST(PortTexts, EachConnectionNamesItsPort) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.MapAsCom(kPortTextCom);
  TRawRS232Connection local;
  ASSERT_TRUE(local.AdapterOpen(kPortTextCom, 6, 0, 0, 0));
  TRawRS232Connection network(3, "127.0.0.1", 4001);
  TRawRS232Connection never_opened;
  // Asked for by its number and not there: named by the number asked for.
  TRawRS232Connection missing;
  testsupport::TempDir dir;
  testsupport::PluggablePty gone(dir.File("ttyUSB9"), [](const std::vector<uint8_t>&) { return std::vector<uint8_t>{}; });
  gone.MapAsCom(kMissingCom);
  gone.Pull();
  ASSERT_FALSE(missing.AdapterOpen(kMissingCom, 6, 0, 0, 0));

  const struct {
    const char* what;
    TZVDConnection* link;
    std::string expected;
  } cases[] = {
      {"a local port", &local, std::string(kNoSend) + " (COM76: " + pty.SlavePath() + ")"},
      {"a network converter", &network, std::string(kNoSend) + " (TCP 127.0.0.1:4001)"},
      {"a local port never opened", &never_opened, kNoSend},
      {"a local port asked for and missing", &missing,
       std::string(kNoSend) + " (COM" + std::to_string(kMissingCom) + ": " + gone.DevicePath() + ")"},
      {"no connection", nullptr, kNoSend},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(devkit::NamingPort(kNoSend, c.link), c.expected);
    EXPECT_EQ(devkit::ByteExchange(c.link).NamingPort(kNoSend), c.expected);
  }
}

TEST(PortTexts, AWriteToAPulledAdapterNamesIt) {
  testsupport::TempDir dir;
  testsupport::PluggablePty adapter(dir.File("ttyUSB0"), [](const std::vector<uint8_t>&) {
    return std::vector<uint8_t>{};
  });
  adapter.MapAsCom(kPulledCom);
  TRawRS232Connection connection;
  ASSERT_TRUE(connection.AdapterOpen(kPulledCom, 6, 0, 0, 0));
  adapter.Pull();
  devkit::ByteExchange exchange(&connection);
  const uint8_t request[] = {1, 2, 3};
  EXPECT_FALSE(exchange.Send(request, devkit::ExchangeOptions{}));
  EXPECT_NE(exchange.fault(), devkit::ExchangeFault::None);
  EXPECT_EQ(exchange.NamingPort(kNoSend), std::string(kNoSend) + " (COM77: " + adapter.DevicePath() + ")");
}

}  // namespace
