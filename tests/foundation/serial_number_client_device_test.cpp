/*
 * Runs the serial-number client against a small HTTPS service on loopback, a Python script started
 * as a child process for each test that needs one. The fixture first makes two certificate
 * authorities and three server certificates with openssl and shares them across the suite. Each
 * test then starts the service with one certificate, checks that it reported a port, and points a
 * client at that port. Results are checked from both ends: reply, response code and error text on
 * the client, logged requests on the service. The last test only reads settings from an ini file
 * and needs no service.
 */
#include "foundation/https/serial_number_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/event_pump.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Both the service's command line and the client's settings take these two values, so a 401
// appears only where a test changes one side.
const char* const kUser = "stand1";
const char* const kPassword = "Secret123456";

// The stand-in service script lies beside this file.
std::string ServiceScript() {
  if (const char* dir = std::getenv("ORMIX_SOURCE_DIR"))
    return std::string(dir) + "/tests/foundation/serial_number_service.py";
  std::string here = __FILE__;
  // For "tests/a.cpp" rfind gives 5 and substr(0, 6) keeps "tests/". Without a slash rfind gives
  // npos, npos + 1 wraps to 0, and the bare script name is looked up in the working directory.
  return here.substr(0, here.rfind('/') + 1) + "serial_number_service.py";
}

bool Run(const std::vector<std::string>& argv, const std::string& log) {
  return testsupport::RunProgram(argv, log);
}

// A certificate authority and server certificates made with openssl.
class TestPki {
 public:
  // The order matters: both authorities must exist before MakeServer signs with their keys. The &&
  // chain stops at the first failing command and leaves ok_ false, which SetUp turns into a
  // failure showing the log.
  TestPki() {
    log_ = dir_.File("openssl.log");
    ok_ = MakeCa("ca") && MakeCa("rogue") &&
          MakeServer("server", "ca", "subjectAltName=IP:127.0.0.1,DNS:localhost") &&
          MakeServer("untrusted", "rogue", "subjectAltName=IP:127.0.0.1,DNS:localhost") &&
          MakeServer("wrongname", "ca", "subjectAltName=DNS:other.example");
  }
  bool ok() const { return ok_; }
  std::string File(const std::string& name) const { return dir_.File(name); }
  std::string Log() const { return testsupport::ReadFileBytes(log_); }

 private:
  bool MakeCa(const std::string& name) {
    return Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", File(name + ".key"), "-out", File(name + ".pem"), "-days", "2",
                "-subj", "/CN=ORMIX test " + name, "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
               log_);
  }
  // Makes a key and a signing request, then lets the named authority sign it. The host names go in
  // through the extension file at the signing step, since the request itself carries only the
  // subject.
  bool MakeServer(const std::string& name, const std::string& ca, const std::string& san) {
    testsupport::WriteFileBytes(File(name + ".ext"),
                                san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    return Run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", File(name + ".key"), "-out", File(name + ".csr"), "-subj", "/CN=" + name},
               log_) &&
           Run({"openssl", "x509", "-req", "-in", File(name + ".csr"), "-CA", File(ca + ".pem"), "-CAkey",
                File(ca + ".key"), "-CAcreateserial", "-out", File(name + ".pem"), "-days", "2",
                "-extfile", File(name + ".ext")},
               log_);
  }

  testsupport::TempDir dir_;
  std::string log_;
  bool ok_ = false;
};

// The stand-in service on a loopback port.
class ServiceProcess {
 public:
  ServiceProcess(const TestPki& pki, const std::string& cert) {
    const std::string script = ServiceScript();
    port_file_ = dir_.File("port");
    request_log_ = dir_.File("requests.log");
    output_ = dir_.File("server.out");
    // The script gets a file to write its port into, so no port number is fixed here and services
    // cannot collide over one.
    pid_ = testsupport::SpawnProgram({"/usr/bin/python3", script, "--cert", pki.File(cert + ".pem"), "--key",
                  pki.File(cert + ".key"), "--user", kUser, "--password", kPassword, "--log",
                  request_log_, "--port-file", port_file_},
                 output_);
    // Until the service tells its port, or ends without one.
    testsupport::WaitUntil([&] {
      // A failed spawn ends the wait at once; port_ stays 0 and the test's ASSERT_GT reports it.
      if (pid_ <= 0) return true;
      const std::string port = testsupport::ReadFileBytes(port_file_);
      if (!port.empty()) {
        port_ = std::atoi(port.c_str());
        return true;
      }
      int status = 0;
      // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended. That
      // call also reaps the child, so pid_ is reset: the system may give the old number to another
      // process, which the destructor must not stop.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
      return pid_ <= 0;
    });
  }
  // The body runs before the members are destroyed, so the service is stopped while its directory
  // still exists.
  ~ServiceProcess() { testsupport::StopProgram(pid_); }
  int port() const { return port_; }
  std::string Output() const { return testsupport::ReadFileBytes(output_); }
  // Splits the log at newlines. "a\nb\n" gives "a" and "b": after the second line start is 4, the
  // size, and the loop ends without an extra empty entry. A last line with no newline is still
  // kept.
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    const std::string all = testsupport::ReadFileBytes(request_log_);
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      lines.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

 private:
  testsupport::TempDir dir_;
  std::string port_file_, request_log_, output_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// The certificates are made once per suite because they take eight openssl runs: one for each of
// two authorities and two for each of three servers.
class SerialNumberClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loopback requests never go through a proxy of the test machine.
    ::setenv("no_proxy", "*", 1);
    ::setenv("NO_PROXY", "*", 1);
    pki_ = new TestPki;
  }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }
  // A fatal failure here keeps the test body from running, so tests may use pki_ files without
  // checking them again.
  void SetUp() override { ASSERT_TRUE(pki_->ok()) << pki_->Log(); }

  static SerialNumberServiceSettings Settings(int port, const std::string& ca = "ca.pem") {
    SerialNumberServiceSettings s;
    s.host = "127.0.0.1:" + std::to_string(port);
    s.account = kUser;
    s.password = kPassword;
    s.ca_file = pki_->File(ca);
    s.timeout_ms = 60000;
    return s;
  }

  static TestPki* pki_;
};

TestPki* SerialNumberClient::pki_ = nullptr;

TEST_F(SerialNumberClient, NumberIsFetchedAndEachRequestSendsOnlyItsFields) {
  ServiceProcess service(*pki_, "server");
  ASSERT_GT(service.port(), 0) << service.Output();
  SERVER_SER_NUM client(Settings(service.port()));

  ASSERT_TRUE(client.get_number("MAC KUB-50", "Иванов И.И.", -1)) << client.error_text();
  EXPECT_EQ(client.response_code(), 200);
  EXPECT_EQ(client.reply_line(), "12345");
  // The reply splits into two lines counted from 0: the number at index 0 and "OK" at index 1.
  ASSERT_EQ(client.fields.Count(), 2);
  EXPECT_EQ(client.fields.Strings(1), "OK");
  EXPECT_EQ(client.reply(), "12345\r\nOK\r\n");
  EXPECT_GE(client.end_time() - client.start_time(), 0u);

  // The reply lines of the first request are not sent again.
  ASSERT_TRUE(client.set_cert("KUB-50", "10.0.0.7", "p&ss=word 1")) << client.error_text();
  const std::vector<std::string> requests = service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The comparison is on exact text, so field order counts too. The -1 argument arrives as the
  // string "-1".
  EXPECT_EQ(requests[0],
            R"({"path": "/production/numbers.php", "fields": [["cmd", "get"], ["devtype", "MAC KUB-50"], )"
            R"(["testdevice", "-1"], ["fio", "Иванов И.И."]]})");
  // The ampersand, equals sign and space are separators in form data; getting them back unchanged
  // shows that the client encodes values.
  EXPECT_EQ(requests[1],
            R"({"path": "/production/numbers.php", "fields": [["cmd", "setcert"], ["devtype", "KUB-50"], )"
            R"(["ip", "10.0.0.7"], ["pass", "p&ss=word 1"]]})");
}

TEST_F(SerialNumberClient, EmptyReplyIsSuccessWithoutLine) {
  ServiceProcess service(*pki_, "server");
  ASSERT_GT(service.port(), 0) << service.Output();
  SERVER_SER_NUM client(Settings(service.port()));
  // A true result does not promise a number: callers have to look at reply_line() as well.
  EXPECT_TRUE(client.get_number("EMPTY", "operator", 1));
  EXPECT_EQ(client.reply_line(), "");
  EXPECT_EQ(client.fields.Count(), 0);
}

TEST_F(SerialNumberClient, HttpErrorsCarryTheServerText) {
  ServiceProcess service(*pki_, "server");
  ASSERT_GT(service.port(), 0) << service.Output();

  SerialNumberServiceSettings wrong = Settings(service.port());
  wrong.password = "not-the-password";
  SERVER_SER_NUM refused(wrong);
  EXPECT_FALSE(refused.get_number("KUB", "operator", -1));
  EXPECT_EQ(refused.response_code(), 401);
  // The text is built from the response code, a newline and the message sent by the server.
  EXPECT_EQ(refused.error_text(), "Ошибка 401\nНеверное имя пользователя или пароль");
  EXPECT_EQ(refused.reply_line(), "");

  SERVER_SER_NUM client(Settings(service.port()));
  EXPECT_FALSE(client.get_number("BROKEN", "operator", -1));
  EXPECT_EQ(client.response_code(), 500);
  EXPECT_EQ(client.error_text(), "Ошибка 500\nСбой базы данных");
  // The same object succeeds afterwards and forgets the old error.
  EXPECT_TRUE(client.get_number("KUB", "operator", -1));
  EXPECT_EQ(client.reply_line(), "12345");
}

TEST_F(SerialNumberClient, ClosedPortGivesResponseCodeZero) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  // The zeroed port asks the system for a free one, and getsockname reads back which it chose.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int port = ntohs(addr.sin_port);
  ::close(s);  // nobody listens there now

  SERVER_SER_NUM client(Settings(port));
  EXPECT_FALSE(client.get_number("KUB", "operator", -1));
  EXPECT_EQ(client.response_code(), 0);
  const std::string text = client.error_text();
  // rfind with position 0 matches only at the start, so this is a prefix test. The next check
  // requires some reason after the prefix.
  EXPECT_EQ(text.rfind("Ошибка 0\n", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("Ошибка 0\n").size()) << text;
  EXPECT_EQ(client.reply_line(), "");
}

TEST_F(SerialNumberClient, UntrustedCertificatesAreRefused) {
  {
    // Signed by an authority the client does not trust.
    ServiceProcess service(*pki_, "untrusted");
    ASSERT_GT(service.port(), 0) << service.Output();
    SERVER_SER_NUM client(Settings(service.port()));
    EXPECT_FALSE(client.get_number("KUB", "operator", -1));
    EXPECT_EQ(client.response_code(), 0);
    EXPECT_NE(client.error_text().find("certificate"), std::string::npos) << client.error_text();
    // An empty log shows that the connection ended before any request, and so any account data,
    // reached the service.
    EXPECT_TRUE(service.Requests().empty());
  }
  {
    // Trusted authority, but the certificate names another host.
    ServiceProcess service(*pki_, "wrongname");
    ASSERT_GT(service.port(), 0) << service.Output();
    SERVER_SER_NUM client(Settings(service.port()));
    EXPECT_FALSE(client.get_number("KUB", "operator", -1));
    EXPECT_EQ(client.response_code(), 0);
    EXPECT_TRUE(service.Requests().empty());
  }
  {
    // The system's store does not know the test authority either.
    ServiceProcess service(*pki_, "server");
    ASSERT_GT(service.port(), 0) << service.Output();
    SerialNumberServiceSettings system_store = Settings(service.port());
    // Only ca_file differs from the settings that succeed in the first test, so the refusal comes
    // from the choice of authorities.
    system_store.ca_file.clear();
    SERVER_SER_NUM client(system_store);
    EXPECT_FALSE(client.get_number("KUB", "operator", -1));
    EXPECT_EQ(client.response_code(), 0);
    EXPECT_TRUE(service.Requests().empty());
  }
}

TEST(SerialNumberSettings, ReadFromTheRegistryFile) {
  testsupport::TempDir dir;
  const std::string ini = dir.File("registry.ini");
  testsupport::WriteFileBytes(ini,
                              "[SerialNumberService]\nHost=numbers.example:8443\nAccount=stand\n"
                              "Password=abc123\nCaFile=/etc/ormix/ca.pem\n");
  const SerialNumberServiceSettings s = foundation::LoadSerialNumberServiceSettings(ini);
  EXPECT_EQ(s.host, "numbers.example:8443");
  EXPECT_EQ(s.account, "stand");
  EXPECT_EQ(s.password, "abc123");
  EXPECT_EQ(s.ca_file, "/etc/ormix/ca.pem");

  // A file that does not exist is no error: the loader returns settings with these strings empty.
  const SerialNumberServiceSettings none = foundation::LoadSerialNumberServiceSettings(dir.File("missing.ini"));
  EXPECT_EQ(none.host, "");
  EXPECT_EQ(none.account, "");
  EXPECT_EQ(none.ca_file, "");
}

}  // namespace
