// The table of connection kinds itself: a kind registered from outside the
// connection layer is built and described through its row alone, a second
// registration replaces the row, and a kind that is not a site kind is never
// built from a site record. (The program's whole table, with the controller
// family's kinds, is tested in tests/controllers/connection_kinds_test.cpp.)

#include "link/connection_kinds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/raw_serial_connection.h"
#include "link/recorded_file_connection.h"
#include "link/serial_controller_connection.h"

namespace {

// A kind no part of the program has: registered by the tests only.
constexpr int32_t kTestKind = 42;

// What the test kind's maker was given.
struct MakerCall {
  int calls = 0;
  std::string text;
  bool over_remote_port = false;
};
MakerCall g_call;

std::unique_ptr<TZVDConnection> MakeTestKind(const std::string& text, const SObjectRecord& record, bool remote) {
  ++g_call.calls;
  g_call.text = text;
  g_call.over_remote_port = remote;
  return link_layer::MakeOnSerialLine<TRS232Connection>(text, record, remote);
}

SConnectionKind TestRow() {
  SConnectionKind row;
  row.kind = kTestKind;
  row.name = "Испытательный";
  row.text_field = ConnectionTextField::kLine;
  row.remote_port_offered = true;
  row.built_over_remote_port = true;
  row.default_network_port = 4242;
  row.mode_two = true;
  row.classic = false;
  row.maker = &MakeTestKind;
  return row;
}

SObjectRecord Site(int32_t kind, int32_t remote_kind) {
  SObjectRecord r;
  r.ConnectionKind = kind;
  r.RemoteComType = remote_kind;
  r.RemoteComAddr = "127.0.0.1";
  r.RemoteComPort = 9;
  r.SerialText = "3";
  r.LineText = "5,19200";
  r.PhoneText = "/nonexistent/record.bin";
  r.NetworkText = "127.0.0.1,4001";
  return r;
}

TEST(ConnectionKindTable, AKindRegisteredFromOutsideIsBuiltAndDescribedByItsRow) {
  link_layer::RegisterConnectionKind(TestRow());
  g_call = MakerCall();

  auto local = CreateObjectConnection(Site(kTestKind, 0));
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(g_call.calls, 1);
  EXPECT_EQ(g_call.text, "5,19200") << "the row's text field (line text)";
  EXPECT_FALSE(g_call.over_remote_port);
  auto* rs = dynamic_cast<TRS232Connection*>(local.get());
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->port_number(), 5);
  EXPECT_FALSE(rs->port_kept_open());

  auto remote = CreateObjectConnection(Site(kTestKind, 2));
  ASSERT_NE(remote, nullptr);
  EXPECT_TRUE(g_call.over_remote_port);
  EXPECT_TRUE(dynamic_cast<TRS232Connection*>(remote.get())->port_kept_open());

  SObjectRecord r = Site(kTestKind, 0);
  EXPECT_EQ(link_layer::ObjectTypeName(kTestKind), "Испытательный");
  EXPECT_EQ(GetObjectConnectionString(r, kTestKind), "5,19200");
  SetObjectConnectionString(r, "7,9600");
  EXPECT_EQ(r.LineText, "7,9600");
  EXPECT_EQ(r.SerialText, "3");
  std::string text;
  DescribeObjectConnection(r, text);
  EXPECT_EQ(text, "Испытательный: 7,9600");
  r.RemoteComType = 3;
  DescribeObjectConnection(r, text);
  EXPECT_EQ(text, "Испытательный -> TCP:127.0.0.1:9->7,9600");
  EXPECT_EQ(ObjectNetworkAddress(r), "") << "not a kind of the network text";
  EXPECT_TRUE(SupportsRemotePort(kTestKind));
  EXPECT_TRUE(IsModeTwoObjectType(kTestKind));
  EXPECT_FALSE(IsClassicFnvType(kTestKind));
  EXPECT_EQ(DefaultNetworkPort(kTestKind), 4242);
}

TEST(ConnectionKindTable, ASecondRegistrationReplacesTheRow) {
  link_layer::RegisterConnectionKind(TestRow());
  const SConnectionKind* row = link_layer::FindConnectionKind(kTestKind);
  ASSERT_NE(row, nullptr);

  SConnectionKind other = TestRow();
  other.name = "Другой";
  other.text_field = ConnectionTextField::kNetwork;
  other.built_over_remote_port = false;
  other.classic = true;
  other.maker = nullptr;
  link_layer::RegisterConnectionKind(other);
  EXPECT_EQ(link_layer::FindConnectionKind(kTestKind), row) << "the row found before stays valid";
  EXPECT_STREQ(row->name, "Другой");
  EXPECT_EQ(CreateObjectConnection(Site(kTestKind, 2)), nullptr) << "a row without a maker builds nothing";
  EXPECT_TRUE(IsClassicFnvType(kTestKind));
  SObjectRecord r = Site(kTestKind, 0);
  EXPECT_EQ(ObjectNetworkAddress(r), "127.0.0.1");

  link_layer::RegisterConnectionKind(TestRow());
  EXPECT_NE(CreateObjectConnection(Site(kTestKind, 0)), nullptr);
}

// The connection layer's own rows: the raw serial line is a kind of its own
// but no site kind, and the recorded file is built without a remote port
// although the record names one.
TEST(ConnectionKindTable, OwnRowsOfTheConnectionLayer) {
  const SConnectionKind* raw = link_layer::FindConnectionKind(TRawRS232Connection::kKind);
  ASSERT_NE(raw, nullptr);
  EXPECT_FALSE(raw->site_kind);
  EXPECT_EQ(CreateObjectConnection(Site(TRawRS232Connection::kKind, 0)), nullptr);
  EXPECT_EQ(link_layer::ObjectTypeName(TRawRS232Connection::kKind), "???");
  EXPECT_EQ(GetObjectConnectionString(Site(TRawRS232Connection::kKind, 0), TRawRS232Connection::kKind), "???");
  EXPECT_FALSE(IsClassicFnvType(TRawRS232Connection::kKind));

  auto file = CreateObjectConnection(Site(TFILEConnection::kKind, 2));
  ASSERT_NE(dynamic_cast<TFILEConnection*>(file.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TFILEConnection*>(file.get())->path(), "/nonexistent/record.bin");

  for (int32_t kind : {0, 1, 2, 4, 6, 7}) {
    const SConnectionKind* row = link_layer::FindConnectionKind(kind);
    ASSERT_NE(row, nullptr) << kind;
    EXPECT_TRUE(row->site_kind) << kind;
    EXPECT_EQ(row->maker == nullptr, kind == 2) << "only the telephone kind has no connection";
    EXPECT_EQ(link_layer::IsTelephoneLineKind(kind), kind == 2) << kind;
  }
  EXPECT_EQ(link_layer::FindConnectionKind(-1), nullptr);
}

}  // namespace
