// The connect sequence without a window: a recorded controller file (kind
// 7), and connection kinds registered by the test whose connection answers
// as the test says, for the classic version read, the failures and the
// refusals.

#include "siteio/site_connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/connection_kinds.h"
#include "link/controller_connection.h"
#include "link/recorded_file_connection.h"
#include "services/current_connection.h"
#include "site/site_list.h"
#include "support/program_log.h"
#include "support/temp_dir.h"

namespace {

// Kinds that no part of the program has.
constexpr int32_t kClassicKind = 61;
constexpr int32_t kPlainKind = 62;
constexpr int32_t kThrowingKind = 63;
constexpr int32_t kUnsupportedKind = 64;

// What the next test connection does.
struct FakeScript {
  // The failure table fills these four fields by position, so their order matters: {false, true,
  // 0} means the port does not open, a read would succeed, the version is 0 and open_error keeps
  // kPortBusy.
  bool open_ok = true;
  bool id_ok = true;
  uint16_t id_version = 0x1234;
  int32_t open_error = zvderr::kPortBusy;
};
// Global because the makers are plain functions that get nothing from the test. It is read at each
// call, so a test can change the answers between two connects.
FakeScript g_script;
// Constructed minus destroyed connections. SetUp does not zero it, so the counts in a test rely on
// the TearDown before it having deleted the last connection.
int g_alive = 0;
std::vector<uint8_t> g_reads;

class FakeConnection final : public TZVDConnection {
 public:
  explicit FakeConnection(int32_t kind) {
    kind_ = kind;
    ++g_alive;
  }
  ~FakeConnection() override { --g_alive; }

  // The command is noted before the scripted failure, so a read that fails is still counted in
  // g_reads.
  bool ReadBlock(uint8_t command, uint8_t* buffer, int32_t count, int32_t) override {
    g_reads.push_back(command);
    if (!g_script.id_ok) {
      SetLastError(zvderr::kNoAnswer);
      return false;
    }
    // The version sits in the last two of the 12 bytes, low byte first: 0x1234 gives buffer[10] =
    // 0x34 and buffer[11] = 0x12. For other reads the buffer is left as it was.
    if (command == 130 && count == 12) {
      buffer[10] = static_cast<uint8_t>(g_script.id_version & 0xFF);
      buffer[11] = static_cast<uint8_t>(g_script.id_version >> 8);
    }
    return true;
  }
  bool WriteBlock(uint8_t, const uint8_t*, int32_t, int32_t) override { return true; }
  bool Transact(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) override { return true; }
  bool DirectLineCommand(uint8_t, uint8_t, uint8_t, uint16_t*, uint16_t*) override { return true; }
  bool SetPortString(const std::string&) override { return true; }
  // The error has to be set before returning false, because its text is what the tests expect as
  // the status of the failed connect.
  bool Open() override {
    if (g_script.open_ok) return true;
    SetLastError(g_script.open_error);
    return false;
  }
  bool Close() override { return true; }
  bool Connect() override {
    connected_ = 1;
    SetLastError(zvderr::kOk);
    return true;
  }
  // The number in the text shows where the version came from: 4660 was read from the connection,
  // 700 was stored with the site.
  std::string GetVersionString(size_t size) override {
    return foundation::CutToBufferSize("Проба " + std::to_string(GetFullVersionNumber()), size);
  }
};

std::unique_ptr<TZVDConnection> MakeClassic(const std::string&, const SObjectRecord&, bool) {
  return std::make_unique<FakeConnection>(kClassicKind);
}
// Also the maker of kUnsupportedKind. That connection carries kind_ 62, which has no reason
// registered, so the reason expected in the failure table has to come from the site's own kind,
// 64.
std::unique_ptr<TZVDConnection> MakePlain(const std::string&, const SObjectRecord&, bool) {
  return std::make_unique<FakeConnection>(kPlainKind);
}
// Throws before a FakeConnection exists, so g_alive does not change.
std::unique_ptr<TZVDConnection> MakeThrowing(const std::string&, const SObjectRecord&, bool) {
  throw std::runtime_error("Порт не создан");
}

// SetUp calls this for every test, so registering a kind that is already registered has to work.
void RegisterTestKinds() {
  link_layer::RegisterConnectionKind({.kind = kClassicKind,
                                      .name = "Классический",
                                      .classic = true,
                                      .reads_version_at_connect = true,
                                      .maker = &MakeClassic});
  link_layer::RegisterConnectionKind({.kind = kPlainKind, .name = "Простой", .maker = &MakePlain});
  link_layer::RegisterConnectionKind({.kind = kThrowingKind, .name = "Сбойный", .maker = &MakeThrowing});
  link_layer::RegisterConnectionKind({.kind = kUnsupportedKind,
                                      .name = "Шлюз",
                                      .maker = &MakePlain,
                                      .unsupported_reason = "протокол шлюза программе не известен"});
}

class SiteConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestKinds();
    g_script = FakeScript();
    g_reads.clear();
    SiteCount = 2;
    SetSite(0, kClassicKind);
    SetSite(1, kPlainKind);
  }
  // The current connection, the site count and the records are globals that outlive the fixture,
  // so they are put back for the next test.
  void TearDown() override {
    siteio::DeleteCurrentConnection();
    SiteCount = 0;
    for (auto& r : SiteRecords) ResetObjectSetup(r);
  }
  // The index counts from 0 and the name from 1: index 0 is "Дом 1", the name looked for in the
  // log. The stored version 700 differs from the scripted 4660, so the two cannot be confused.
  void SetSite(int index, int32_t kind) {
    SObjectRecord& r = SiteRecords[static_cast<size_t>(index)];
    ResetObjectSetup(r);
    r.Name = "Дом " + std::to_string(index + 1);
    r.ConnectionKind = kind;
    r.Version.version_number = 700;
  }
  // ConnectToSite, counting the calls of its begin step.
  SConnectResult Connect(int site_index) {
    return siteio::ConnectToSite(site_index, [this] {
      ++begins_;
      connection_at_begin_ = CurrentConnection;
    });
  }

  // Adds up over all connects of one test; each test gets a new fixture and starts from 0.
  int begins_ = 0;
  TZVDConnection* connection_at_begin_ = nullptr;
};

TEST_F(SiteConnectionTest, ClassicKindReadsTheVersionAndBecomesTheCurrentConnection) {
  const SConnectResult result = Connect(0);
  EXPECT_TRUE(result.started);
  ASSERT_TRUE(result.ok) << result.status;
  EXPECT_EQ(result.status, "ОК");
  EXPECT_EQ(result.version, "Проба 4660") << "the version read from the controller (0x1234)";
  EXPECT_EQ(begins_, 1);
  ASSERT_NE(CurrentConnection, nullptr);
  EXPECT_EQ(ConnectedSiteIndex, 0);
  EXPECT_EQ(CurrentConnection->GetFullVersionNumber(), 0x1234);
  EXPECT_FALSE(CurrentConnection->busy()) << "EndUse after the version read";
  EXPECT_EQ(g_reads, (std::vector<uint8_t>{130}));
  EXPECT_EQ(g_alive, 1);
}

TEST_F(SiteConnectionTest, OtherKindKeepsTheStoredVersionAndAReconnectReplacesTheConnection) {
  ASSERT_TRUE(Connect(0).ok);
  // Kept only to compare addresses: the second connect deletes the object, so it must not be used
  // after that.
  TZVDConnection* first = CurrentConnection;

  const SConnectResult result = Connect(1);
  ASSERT_TRUE(result.ok) << result.status;
  EXPECT_EQ(connection_at_begin_, first) << "the old connection is still there when the connect begins";
  EXPECT_EQ(result.version, "Проба 700") << "the stored version, no read";
  EXPECT_EQ(g_reads, (std::vector<uint8_t>{130})) << "only the first (classic) connect read the version";
  EXPECT_EQ(ConnectedSiteIndex, 1);
  EXPECT_EQ(g_alive, 1) << "the previous connection was deleted";
}

TEST_F(SiteConnectionTest, FailuresLeaveNoConnectionAndAreLogged) {
  struct Case {
    const char* name;
    int32_t kind;
    FakeScript script;
    std::string status;
  };
  // The reason of an unsupported kind is added only to kNotSupported. The last row fails with
  // kPortBusy on the same kind and expects the plain error text.
  const Case cases[] = {
      {"port busy", kPlainKind, {false, true, 0}, ErrorText(zvderr::kPortBusy)},
      {"version read fails", kClassicKind, {true, false, 0}, ErrorText(zvderr::kNoAnswer)},
      {"telephone kind", 2, {}, kConnectionKindUnavailableText},
      {"unknown kind", 77, {}, kConnectionKindUnavailableText},
      {"maker throws", kThrowingKind, {}, "Порт не создан"},
      // A kind the program cannot talk through says why.
      {"unsupported kind", kUnsupportedKind, {false, true, 0, zvderr::kNotSupported},
       ErrorText(zvderr::kNotSupported) + ": протокол шлюза программе не известен."},
      {"unsupported kind, other error", kUnsupportedKind, {false, true, 0}, ErrorText(zvderr::kPortBusy)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opened before the successful connect as well, so the single line expected below also shows
    // that a success logs nothing.
    testsupport::ScopedProgramLog log;
    // The case before left its failing script behind; without this reset the connect to site 1
    // could fail.
    g_script = FakeScript();
    ASSERT_TRUE(Connect(1).ok);  // a connection that the failed connect replaces
    // Swapped in only now, so that the failure hits the second connect and finds a live connection
    // to remove.
    g_script = c.script;
    SetSite(0, c.kind);

    const SConnectResult result = Connect(0);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(CurrentConnection, nullptr);
    EXPECT_EQ(ConnectedSiteIndex, -1);
    EXPECT_EQ(g_alive, 0) << "neither the old nor the new connection is left";
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ERROR\tОшибка подключения к объекту \"Дом 1\": " + c.status), std::string::npos)
        << lines[0];
  }
}

TEST_F(SiteConnectionTest, RefusedOutsideTheListAndWhileTheConnectionIsBusy) {
  // Below the list, the first index past SiteCount, and past the largest list the program allows.
  for (int index : {-1, 2, kMaxObjects}) {
    const SConnectResult result = Connect(index);
    EXPECT_FALSE(result.started) << index;
    EXPECT_FALSE(result.ok) << index;
  }
  EXPECT_EQ(begins_, 0);

  ASSERT_TRUE(Connect(0).ok);
  TZVDConnection* connection = CurrentConnection;
  // Plays an operation that is still running. Until the matching EndUse both a new connect and a
  // disconnect are refused, and the connection and its site index stay.
  connection->BeginUse();
  EXPECT_TRUE(siteio::CurrentConnectionBusy());
  EXPECT_FALSE(Connect(1).started);
  EXPECT_FALSE(siteio::DisconnectFromSite());
  EXPECT_EQ(CurrentConnection, connection);
  EXPECT_EQ(ConnectedSiteIndex, 0);
  // The one begin is that of Connect(0); the refused connect did not reach its begin step.
  EXPECT_EQ(begins_, 1);

  connection->EndUse();
  EXPECT_TRUE(siteio::DisconnectFromSite());
  EXPECT_EQ(CurrentConnection, nullptr);
  EXPECT_EQ(ConnectedSiteIndex, -1);
  EXPECT_EQ(g_alive, 0);
  EXPECT_TRUE(siteio::DisconnectFromSite()) << "nothing to disconnect is no refusal";
}

// A site marked damaged (a number of its file refused when the list was
// read) holds the defaults, not its own settings: a connect is refused with
// the text that names the file and the line, before anything changes, and
// no other way to the site's controller builds a connection either.
TEST_F(SiteConnectionTest, DamagedSiteIsRefusedNamingItsFile) {
  // Site 1 is connected first so that the refusal has something it could wrongly replace. Being a
  // plain kind, it also leaves g_reads empty.
  ASSERT_TRUE(Connect(1).ok);
  TZVDConnection* in_use = CurrentConnection;
  const std::string refusal = "Файл /sites/Дом 1/object.par не загружен: неверное значение в строке 3: DN=7x";
  // A text here is what marks the site as damaged; clearing it at the end of the test makes the
  // site usable again.
  SiteRecords[0].LoadRefusal = refusal;
  testsupport::ScopedProgramLog log;

  const SConnectResult result = Connect(0);
  // Unlike the refusal for a busy connection, this one reports started as true, although the begin
  // step is not called.
  EXPECT_TRUE(result.started) << "its text is shown";
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.status, refusal);
  EXPECT_EQ(begins_, 1) << "the connect never began";
  EXPECT_EQ(CurrentConnection, in_use);
  EXPECT_EQ(ConnectedSiteIndex, 1);
  EXPECT_EQ(g_alive, 1);
  EXPECT_TRUE(g_reads.empty()) << "nothing went to the controller";
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("ERROR\tОшибка подключения к объекту \"Дом 1\": " + refusal), std::string::npos) << lines[0];
  // Goes past ConnectToSite to the function that builds the connection, which has to refuse by
  // itself with the same text.
  try {
    (void)CreateObjectConnection(SiteRecords[0]);
    ADD_FAILURE() << "a connection was built for a damaged site";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), refusal);
  }
  EXPECT_EQ(g_alive, 1);

  // Mended and read again, the site connects.
  SiteRecords[0].LoadRefusal.clear();
  EXPECT_TRUE(Connect(0).ok);
  EXPECT_EQ(ConnectedSiteIndex, 0);
}

// A recorded controller file stands in for the controller: it connects when
// the file exists and keeps the site's stored version.
TEST_F(SiteConnectionTest, RecordedFileSite) {
  testsupport::TempDir dir;
  // A reference into the global list, so the change of path further down is seen by the next
  // connect.
  SObjectRecord& r = SiteRecords[0];
  r.ConnectionKind = TFILEConnection::kKind;
  r.PhoneText = dir.File("record.bin");
  // Three whole records, which is why ReadDeviceCount gives 3 rows below.
  testsupport::WriteFileBytes(r.PhoneText, std::string(3 * TFILEConnection::kRecordSize, '\x01'));

  const SConnectResult result = Connect(0);
  ASSERT_TRUE(result.ok) << result.status;
  EXPECT_EQ(result.status, "ОК");
  ASSERT_NE(dynamic_cast<TFILEConnection*>(CurrentConnection), nullptr);
  EXPECT_EQ(CurrentConnection->GetFullVersionNumber(), 700);
  int32_t rows = 0;
  EXPECT_TRUE(CurrentConnection->ReadDeviceCount(&rows));
  EXPECT_EQ(rows, 3);

  testsupport::ScopedProgramLog log;
  r.PhoneText = dir.File("missing.bin");
  // The failed connect must also remove the connection to the first file, which worked until now.
  const SConnectResult missing = Connect(0);
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.status.empty());
  EXPECT_EQ(CurrentConnection, nullptr);
  EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
