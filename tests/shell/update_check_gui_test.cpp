// The automatic update check against a local HTTP server (python3
// http.server): it starts once at its delay, reports the newer version and
// where to get it, and fetches nothing but the list.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "foundation/fast_ini_file.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "shell/ui/main_form.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Port 0 lets the system pick a free port, whose number is passed back through the file named by
// the second argument. It is written under another name and then renamed, so the file never
// appears empty or half written to the test that waits for it.
const char kServer[] = R"(import http.server, os, sys
os.chdir(sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler)
open(sys.argv[2] + ".tmp", "w").write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
)";

TEST(UpdateCheckGui, AutomaticCheckReportsANewerVersionOnce) {
  testsupport::EnsureApp();
  testsupport::TempDir prog, site;
  WriteFileBytes(prog.File("ormix.iss"), "");
  WriteFileBytes(site.File("server.py"), kServer);
  // The list, and an installer that would leave a mark if anything ran it.
  WriteFileBytes(site.File("update.txt"), "Version=99.1\r\nDownload=http://127.0.0.1/ormix-99.1.tar.gz\r\n");
  WriteFileBytes(site.File("ormix-99.1.tar.gz"), "#!/bin/sh\ntouch " + site.File("ran") + "\n");
  // The handler logs each request to its standard error. The checks of "server.log" at the end of
  // the test depend on those lines.
  const pid_t server = testsupport::SpawnProgram(
      {"/usr/bin/python3", site.File("server.py"), site.path(), site.File("port")}, site.File("server.log"));
  ASSERT_GT(server, 0);
  testsupport::WaitUntil([&] { return sys::FileExists(site.File("port")); });
  const std::string port = ReadFileBytes(site.File("port"));
  // If the server did not come up, the port text is empty. The test then stops here and prints the
  // server's own log.
  ASSERT_FALSE(port.empty()) << ReadFileBytes(site.File("server.log"));
  // The address needs the port the server has just reported, and the settings have to be in place
  // before the form starts up.
  WriteFileBytes(prog.File("params.ini"), "[UPDATE]\r\nAuto=1\r\nUrl=http://127.0.0.1:" + port + "/update.txt\r\n");

  testsupport::ScopedEnv locale("LC_ALL", std::string("ru_RU.UTF-8"));
  {
    TMainForm form(prog.path());
    form.Startup();
    ASSERT_TRUE(form.AutoUpdate());
    int64_t now = 0;
    // The form reads its time from this variable and the ticks are called by hand, so the test
    // goes through the whole delay without waiting for it.
    form.SetClock([&now] { return now; });
    testsupport::ScriptedDialogs dialogs;
    // The loop ends with now at the first whole second that is not below the delay. No check may
    // have begun by then, and the single tick after the loop must start it.
    for (now = 0; now < kUpdateDelayMs; now += 1000) form.SecondTimerTick();
    EXPECT_EQ(form.UpdateChecks(), 0);
    // Announced only after the early ticks, since no box is due before the delay has passed.
    dialogs.Expect("Доступна новая версия программы 99.1", IDOK);
    form.SecondTimerTick();
    EXPECT_EQ(form.UpdateChecks(), 1);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_NE(dialogs.Shown()[0].text.find("http://127.0.0.1/ormix-99.1.tar.gz"), std::string::npos);
    // Further ticks up to 29 seconds leave the count at 1, so the check is not repeated.
    for (now += 1000; now < 30000; now += 1000) form.SecondTimerTick();
    EXPECT_EQ(form.UpdateChecks(), 1);
  }
  testsupport::StopProgram(server);
  EXPECT_FALSE(sys::FileExists(site.File("ran")));
  // Only the list was asked for.
  const std::string log = ReadFileBytes(site.File("server.log"));
  EXPECT_NE(log.find("GET /update.txt"), std::string::npos) << log;
  EXPECT_EQ(log.find("ormix-99.1"), std::string::npos) << log;
}

// There is no "params.ini" here, so no address is set. The attempt is still counted, as the last
// line shows.
TEST(UpdateCheckGui, WithoutAnAddressTheManualCheckSaysSo) {
  testsupport::EnsureApp();
  testsupport::TempDir prog;
  WriteFileBytes(prog.File("ormix.iss"), "");
  TMainForm form(prog.path());
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Адрес списка обновлений не задан", IDOK);
  form.aCheckUpdate->trigger();
  EXPECT_EQ(form.UpdateChecks(), 1);
}

// A list that cannot be fetched: the box gives the reason in Russian, what
// the error means; libcurl's own English text goes only to the program log.
TEST(UpdateCheckGui, AFailedFetchIsToldInRussianAndDetailedInTheLog) {
  testsupport::EnsureApp();
  testsupport::TempDir prog;
  WriteFileBytes(prog.File("ormix.iss"), "");
  // A port nobody listens on: bound, then let go.
  const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(closed, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The structure is zeroed, so the port asked for is 0 and the system chooses one; getsockname
  // then reads it back in network byte order.
  ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  ::close(closed);
  WriteFileBytes(prog.File("params.ini"), "[UPDATE]\r\nUrl=http://127.0.0.1:" + port + "/update.txt\r\n");
  TMainForm form(prog.path());
  form.Startup();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Не удалось проверить обновления:\nсервер не принимает соединение", IDOK);
  // "Auto" is not set in this test; the check is started through the menu action.
  form.aCheckUpdate->trigger();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  // Expect is also met by a box that says more than the given text, as the first test shows, so
  // the whole text is compared here to prove that no English detail follows the reason.
  EXPECT_EQ(dialogs.Shown()[0].text, "Не удалось проверить обновления:\nсервер не принимает соединение");
  const std::string log = cp::Cp1251ToUtf8(ReadFileBytes(prog.File("ormix.log")));
  // The log is in code page 1251, hence the conversion above. The opening bracket after the reason
  // shows that the log goes on with a detail the box does not have.
  EXPECT_NE(log.find("сервер не принимает соединение ("), std::string::npos) << log;
}

}  // namespace
