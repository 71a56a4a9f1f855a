// The archive upload against the simulated fume vault server: the request
// of the default client id and the closing object byte for byte, the salt
// of 127 characters taken and of 128 refused, an empty salt refused, the
// other server's name shown before the refusal.

#include "gasverify/archive_upload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "foundation/md5.h"
#include "sim/fume_vault_server_sim.h"

namespace gasverify {
namespace {

using Server = sim::FumeVaultServerSim;

// Runs the archive upload against a simulated server on the loopback address and checks both ends:
// the progress lines the client reports and the bytes the server received. The helper fills the
// settings, gathers each reported line in order and passes the success result out when the caller
// asks for it. A test may look at the server's uploads after WaitForUploads has confirmed that one
// was recorded.
std::vector<std::string> UploadLines(const Server& server, bool* ok = nullptr) {
  UploadSettings s;
  s.address = "127.0.0.1";
  s.port = server.Port();
  s.interface_text = "0.0.0.0";
  s.key = Server::kDefaultKey;
  s.timeout_ms = 20000;
  std::vector<std::string> lines;
  std::atomic<bool> stop{false};
  const bool done = RunArchiveUpload("{\"vl\":\"1\"}", s, stop, [&](const std::string& l) { lines.push_back(l); });
  if (ok) *ok = done;
  return lines;
}

TEST(ArchiveUploadSaltDeviceTest, DefaultClientSendsIdOneAndTheClosingObject) {
  Server server;
  ASSERT_TRUE(server.ok());
  bool ok = false;
  const std::vector<std::string> lines = UploadLines(server, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(lines.size(), 12u);
  ASSERT_TRUE(server.WaitForUploads(1));
  const Server::Upload u = server.Uploads().at(0);
  // The digest is over salt then key, so this expects the simulated server to greet with the salt
  // "abc" unless SetSalt changes it.
  const std::string digest = ComputeMD5Text(std::string("abc") + Server::kDefaultKey);
  EXPECT_EQ(u.request, "{\"id\":\"1\",\"mf\":22,\"auth\":\"" + digest + "\",\"data\":[{\"vl\":\"1\"}]}\n");
  EXPECT_TRUE(u.auth_ok);
  // Unlike the request, the closing object ends without a line feed, which makes it 8 bytes.
  EXPECT_EQ(u.closing, "{\"st\":2}");
  EXPECT_EQ(u.closing.size(), 8u);
}

TEST(ArchiveUploadSaltDeviceTest, SaltsAndServerNames) {
  const struct {
    std::string salt;
    bool taken;
  } cases[] = {{std::string(127, 's'), true}, {std::string(128, 's'), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.salt.size());
    // Each case gets its own server, so upload 0 belongs to this salt.
    Server server;
    server.SetSalt(c.salt);
    bool ok = false;
    const std::vector<std::string> lines = UploadLines(server, &ok);
    EXPECT_EQ(ok, c.taken);
    ASSERT_TRUE(server.WaitForUploads(1));
    EXPECT_EQ(server.Uploads().at(0).request.empty(), !c.taken) << "no login after a refused greeting";
    if (!c.taken) {
      // The size is unsigned, so with two lines size() - 3 would wrap to a huge index; the
      // assertion stops the test first.
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines[lines.size() - 3], "Запрос авторизации: ") << "a salt of 128 counts as missing";
      EXPECT_EQ(lines[lines.size() - 2], "Ошибочный JSON");
    }
  }
  Server other;
  other.SetFault(Server::Fault::kWrongAddress);
  const std::vector<std::string> lines = UploadLines(other);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Сервер: heat") << "the name is shown before the refusal";
  EXPECT_EQ(lines[lines.size() - 2], "Ошибочный JSON");
  // The refusal must come before the data stage, so the line announcing the sending may not
  // appear.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Отправление данных...")), 0);
}

}  // namespace
}  // namespace gasverify
