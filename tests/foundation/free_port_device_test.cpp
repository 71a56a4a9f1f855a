// Peers started on a port the system gives, when another process takes
// that port between the pick and the peer's bind.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/tcp_server.h"
#include "support/free_port.h"
#include "support/loopback_peers.h"
#include "support/run_program.h"

namespace {

// Another process's listener on 127.0.0.1:port, taken in the gap after the
// pick.
class PortThief {
 public:
  // Failures are not raised here: a failed socket, bind or listen just leaves held_ false, so a
  // test has to check held() before it relies on the port being taken.
  explicit PortThief(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Listening is what blocks the port. On Linux two sockets with SO_REUSEADDR may bind the same
    // address as long as neither listens, and the peer started later sets reuseaddr too.
    held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 1) == 0;
  }
  ~PortThief() { ::close(fd_); }
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

TEST(StartOnFreePort, SpawnedEchoComesUpOnAnotherPortWhenTheFirstIsTaken) {
  if (!testsupport::RunProgram({"socat", "-V"}, "/dev/null")) GTEST_SKIP() << "socat is not installed";
  std::vector<uint16_t> tried;
  std::unique_ptr<PortThief> thief;
  pid_t socat = -1;
  const uint16_t port = testsupport::StartOnFreePort([&](uint16_t p) {
    tried.push_back(p);
    // Only the first port is stolen, and before socat starts. The thief lives outside the lambda,
    // so it still holds that port during the second attempt.
    if (tried.size() == 1) thief = std::make_unique<PortThief>(p);
    socat = testsupport::SpawnProgram({"socat", "TCP-LISTEN:" + std::to_string(p) + ",bind=127.0.0.1,reuseaddr", "PIPE"},
                                      "/dev/null");
    if (testsupport::WaitUntilProgramListens(socat, p)) return testsupport::PeerStart::kUp;
    // The failed child is stopped before the next attempt overwrites its pid, which would
    // otherwise be lost.
    testsupport::StopProgram(socat);
    socat = -1;
    return testsupport::PeerStart::kPortTaken;
  });
  ASSERT_TRUE(thief && thief->held());
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(port, tried[1]);
  EXPECT_NE(port, tried[0]);
  ASSERT_GT(socat, 0);
  // The echo is the one that answers on the port given back.
  testsupport::LoopbackTcpClient client;
  ASSERT_TRUE(client.Connect(port, 5000));
  ASSERT_TRUE(client.Send({0xA5, 0x5A}));
  EXPECT_EQ(client.Read(2, 5000), (testsupport::Bytes{0xA5, 0x5A}));
  client.Close();
  testsupport::StopProgram(socat);
}

TEST(StartOnFreePort, InProcessServerComesUpOnAnotherPortWhenTheFirstIsTaken) {
  std::vector<uint16_t> tried;
  std::unique_ptr<PortThief> thief;
  MTCPServer server(false);
  const uint16_t port = testsupport::StartOnFreePort([&](uint16_t p) {
    tried.push_back(p);
    if (tried.size() == 1) thief = std::make_unique<PortThief>(p);
    // Both attempts use the same server object, so a failed Listen must leave it able to listen
    // again.
    return server.Listen("127.0.0.1", p) ? testsupport::PeerStart::kUp : testsupport::PeerStart::kPortTaken;
  });
  ASSERT_TRUE(thief && thief->held());
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(port, tried[1]);
  // The socket address keeps its port in network byte order, hence ntohs.
  EXPECT_EQ(ntohs(server.LocalSockAddr().sin_port), port);
}

TEST(StartOnFreePort, GivesUpAfterItsAttemptsOrAtOnceOnAFailure) {
  struct Case {
    testsupport::PeerStart result;
    size_t calls;
  };
  // A taken port is worth another try until the limit of 3 is reached, while kFailed ends the
  // search after one call. Both return 0, which is never offered as a port.
  for (const Case c : {Case{testsupport::PeerStart::kPortTaken, 3}, Case{testsupport::PeerStart::kFailed, 1}}) {
    size_t calls = 0;
    EXPECT_EQ(testsupport::StartOnFreePort(
                  [&](uint16_t p) {
                    EXPECT_NE(p, 0);
                    ++calls;
                    return c.result;
                  },
                  3),
              0);
    EXPECT_EQ(calls, c.calls);
  }
}

// A spawned program that ends without listening is told from one that listens.
TEST(StartOnFreePort, ProgramThatEndsIsNotTakenForListening) {
  int code = -1;
  const pid_t quitter = testsupport::SpawnProgram({"sh", "-c", "exit 3"});
  // The process never opens port 1, so the wait can only end with false, and the exit code 3 shows
  // that the end of the program was noticed.
  EXPECT_FALSE(testsupport::WaitUntilProgramListens(quitter, 1, &code));
  EXPECT_EQ(code, 3);
  testsupport::StopProgram(quitter);
}

}  // namespace
