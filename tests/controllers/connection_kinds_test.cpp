// The table of connection kinds as the program has it: the connection
// layer's own kinds and the controller family's, registered as at start-up.
// What the factory builds for every kind, and what the site list asks about
// each kind (names, text fields, descriptions, flags).

#include "link/connection_kinds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controllers/controller_kinds.h"
#include "controllers/fnv_m_connection.h"
#include "controllers/udp_connection.h"
#include "link/fnv_t_connection.h"
#include "link/line_adapter_port.h"
#include "link/mzr_connection.h"
#include "link/raw_serial_connection.h"
#include "link/recorded_file_connection.h"
#include "link/remote_com.h"
#include "link/serial_controller_connection.h"

namespace {

// SetUp runs before each test, so the registration is repeated when several tests share one
// process. The table must therefore hold the same rows after a second call as after the first.
class ConnectionKinds : public ::testing::Test {
 protected:
  void SetUp() override { controllers::RegisterControllerConnectionKinds(); }
};

// What the factory gives for a kind, the most derived class first.
enum class Built { kNone, kRs232, kFile, kRuf, kRuf2, kUdp, kFnvT, kFnvM, kGateway, kFnvL4, kFnvME, kUdpMzr };

// A dynamic_cast to a base class also succeeds, so the order of the tests decides the answer:
// kinds 1, 4, 5, 6 and 9 all pass as TRS232Connection, which is why that test comes after theirs.
// A new derived class needs its line above its base. An unknown class is recorded as a failure
// here, because the returned kNone alone would match the row of kind 2.
Built WhatWasBuilt(const TZVDConnection* c) {
  if (!c) return Built::kNone;
  if (dynamic_cast<const TUDPMZRConnection*>(c)) return Built::kUdpMzr;
  if (dynamic_cast<const TRUF2Connection*>(c)) return Built::kRuf2;
  if (dynamic_cast<const TRUFConnection*>(c)) return Built::kRuf;
  if (dynamic_cast<const TUDPConnection*>(c)) return Built::kUdp;
  if (dynamic_cast<const TFNV_MOverGatewayConnection*>(c)) return Built::kGateway;
  if (dynamic_cast<const TFNV_MEConnection*>(c)) return Built::kFnvME;
  if (dynamic_cast<const TFNV_MConnection*>(c)) return Built::kFnvM;
  if (dynamic_cast<const TFNV_L_4Connection*>(c)) return Built::kFnvL4;
  if (dynamic_cast<const TFNV_TConnection*>(c)) return Built::kFnvT;
  if (dynamic_cast<const TRS232Connection*>(c)) return Built::kRs232;
  if (dynamic_cast<const TFILEConnection*>(c)) return Built::kFile;
  ADD_FAILURE() << "unexpected connection class";
  return Built::kNone;
}

// Fills the text fields of all kinds at once, so one record serves the whole table. The leading
// numbers differ on purpose: a port number of 3 can only come from SerialText and 4 only from
// LineText, which shows which field the factory read.
SObjectRecord Site(int32_t kind, int32_t remote_kind) {
  SObjectRecord r;
  r.ConnectionKind = kind;
  r.RemoteComType = remote_kind;
  r.RemoteComAddr = "127.0.0.1";
  r.RemoteComPort = 9;  // discard; nothing is sent while building
  r.SerialText = "3,115200";
  r.PhoneText = "/nonexistent/record.bin";
  r.LineText = "4,6,115200";
  r.NetworkText = "127.0.0.1,9,4001";  // kind 11: MZR address 9, UDP port 4001
  r.Threshold = 77;
  return r;
}

// Every kind of the table, without and with a remote port. Only the
// telephone kind 2 gives no connection, which the shell reports as
// "Указанный тип подключения недоступен".
TEST_F(ConnectionKinds, EachKindBuildsItsClassOrNone) {
  const Built expected[] = {
      Built::kRs232,    // 0 TRS232Connection
      Built::kRuf,      // 1 TRUFConnection
      Built::kNone,     // 2 telephone: never a connection
      Built::kUdp,      // 3 TUDPConnection
      Built::kFnvT,     // 4 TFNV_TConnection
      Built::kFnvM,     // 5 TFNV_MConnection
      Built::kRuf2,     // 6 TRUF2Connection
      Built::kFile,     // 7 TFILEConnection
      Built::kGateway,  // 8 TFNV_MOverGatewayConnection
      Built::kFnvL4,    // 9 TFNV_L_4Connection
      Built::kFnvME,    // 10 TFNV_MEConnection
      Built::kUdpMzr,   // 11 TUDPMZRConnection
  };
  for (int32_t kind = 0; kind <= 11; ++kind) {
    // 0 and -1 both mean no remote port and 2 asks for one. The class built must depend on the
    // kind alone, so the three results are compared with the same row.
    for (int32_t remote : {0, -1, 2}) {
      auto c = CreateObjectConnection(Site(kind, remote));
      EXPECT_EQ(WhatWasBuilt(c.get()), expected[kind]) << "kind " << kind << " remote " << remote;
      // Kind 2 gives a null pointer, which has no kind to ask for.
      if (c) {
        EXPECT_EQ(c->kind(), kind);
      }
    }
  }
  // Numbers on both sides of the table give no object, and a remote port does not change that.
  for (int32_t kind : {12, 100, -1}) {
    EXPECT_EQ(CreateObjectConnection(Site(kind, 0)), nullptr) << kind;
    EXPECT_EQ(CreateObjectConnection(Site(kind, 2)), nullptr) << kind;
  }
  EXPECT_STREQ(kConnectionKindUnavailableText, "Указанный тип подключения недоступен");
}

TEST_F(ConnectionKinds, LocalSerialSiteTakesItsPortText) {
  // "3,115200" splits at the comma into port 3 and 115200 baud. With remote kind 0 the port is a
  // local one, which is not kept open, unlike the remote ports in the next test.
  auto c = CreateObjectConnection(Site(0, 0));
  auto* rs = dynamic_cast<TRS232Connection*>(c.get());
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->port_number(), 3);
  EXPECT_EQ(rs->baud(), 115200);
  EXPECT_FALSE(rs->port_kept_open());
}

TEST_F(ConnectionKinds, RemotePortOfEachKind) {
  struct Case {
    int32_t remote;
    // The lambdas below capture nothing, so they convert to this plain function pointer and each
    // row can carry its own class test.
    bool (*is_kind)(COM*);
  };
  const Case cases[] = {
      {1, [](COM* p) { return dynamic_cast<TRemoteCOM*>(p) != nullptr; }},
      {2, [](COM* p) { return dynamic_cast<TRemoteRawUdpCOM*>(p) != nullptr; }},
      {3, [](COM* p) { return dynamic_cast<TRemoteRawTcpCOM*>(p) != nullptr; }},
      {4, [](COM* p) { return dynamic_cast<TRemoteVortanUdpCOM*>(p) != nullptr; }},
  };
  for (const auto& c : cases) {
    auto conn = CreateObjectConnection(Site(0, c.remote));
    auto* rs = dynamic_cast<TRS232Connection*>(conn.get());
    // Both checks stop the test, since the lines after them go through the pointers.
    ASSERT_NE(rs, nullptr) << c.remote;
    ASSERT_NE(rs->port(), nullptr) << c.remote;
    EXPECT_TRUE(c.is_kind(rs->port())) << c.remote;
    EXPECT_TRUE(rs->port_kept_open()) << c.remote;
  }
}

TEST_F(ConnectionKinds, UnknownRemotePortKindGivesAConnectionThatRefusesToOpen) {
  // An unknown remote kind is treated differently from an unknown connection kind: the object is
  // built but has no port, and the failure shows up only in Open, which returns false and leaves
  // an error code. Callers must be ready for a null port() on a connection that exists.
  auto conn = CreateObjectConnection(Site(0, 9));
  auto* rs = dynamic_cast<TRS232Connection*>(conn.get());
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->port(), nullptr);
  EXPECT_FALSE(rs->Open());
  EXPECT_NE(rs->GetLastError(), 0);
}

TEST_F(ConnectionKinds, RecordedFileSiteUsesItsTelephoneTextAsPath) {
  // The remote kind 2 is set to show that a recorded file ignores it, and the path is replaced so
  // that it differs from the one Site gives.
  SObjectRecord r = Site(7, 2);
  r.PhoneText = "/data/site/rec.bin";
  auto conn = CreateObjectConnection(r);
  auto* file = dynamic_cast<TFILEConnection*>(conn.get());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->path(), "/data/site/rec.bin");
}

// The texts each kind takes from the record, and the remote port of the
// serial and line kinds.
TEST_F(ConnectionKinds, KindsTakeTheirTextsAndRemotePorts) {
  // LineText "4,6,115200" is read as port 4, MZR address 6 and 115200 baud.
  auto one = CreateObjectConnection(Site(6, 0));
  auto* ruf2 = dynamic_cast<TRUF2Connection*>(one.get());
  ASSERT_NE(ruf2, nullptr);
  EXPECT_EQ(ruf2->port_number(), 4);
  EXPECT_EQ(ruf2->mzr_address(), 6);
  EXPECT_EQ(ruf2->baud(), 115200);

  // Kind 9 takes its port from SerialText and its threshold from the separate Threshold field.
  auto l4 = CreateObjectConnection(Site(9, 0));
  auto* fnv_l4 = dynamic_cast<TFNV_L_4Connection*>(l4.get());
  ASSERT_NE(fnv_l4, nullptr);
  EXPECT_EQ(fnv_l4->threshold(), 77);
  EXPECT_EQ(fnv_l4->port_number(), 3);

  // Kind 11 has a raw UDP port even though the record's remote kind is 0: the port comes from
  // NetworkText, whose second number is the MZR address.
  auto udp_mzr = CreateObjectConnection(Site(11, 0));
  auto* um = dynamic_cast<TUDPMZRConnection*>(udp_mzr.get());
  ASSERT_NE(um, nullptr);
  EXPECT_EQ(um->mzr_address(), 9);
  EXPECT_TRUE(dynamic_cast<TRemoteRawUdpCOM*>(um->port()) != nullptr);

  // These kinds are all reached through TRS232Connection, so one cast serves them. The factory
  // gives kinds 1 and 4 a remote port as well, although SupportsRemotePort answers false for them.
  for (int32_t kind : {1, 4, 5, 6, 9}) {
    auto conn = CreateObjectConnection(Site(kind, 2));
    auto* rs = dynamic_cast<TRS232Connection*>(conn.get());
    ASSERT_NE(rs, nullptr) << kind;
    EXPECT_TRUE(dynamic_cast<TRemoteRawUdpCOM*>(rs->port()) != nullptr) << kind;
    EXPECT_TRUE(rs->port_kept_open()) << kind;
  }
}

struct DescribeCase {
  int32_t kind;
  int32_t remote;
  const char* expected;
};

TEST_F(ConnectionKinds, DescriptionsOfEveryKind) {
  const DescribeCase cases[] = {
      {0, 2, "ФНВ-RS/ТП -> UDP:10.0.0.5:4001"},
      {0, 0, "ФНВ-RS/ТП: 3,9600"},
      {4, 1, "ФНВ-Т -> RS2UDP:10.0.0.5:4001"},
      {5, 3, "ФНВ-М -> TCP:10.0.0.5:4001"},
      {9, 4, "ФНВ-Л-4 -> ZIBUDP:10.0.0.5:4001"},
      {9, 7, "ФНВ-Л-4 -> 10.0.0.5:4001"},
      {1, 2, "ФНВ-Т,МЗР,ФНВ-RS/ТП -> UDP:10.0.0.5:4001->2,5"},
      {6, 0, "ФНВ-RS/ТП,МЗР,ФНВ-RS/ТП: 2,5"},
      {2, 3, "Вортан 2000 -> TCP:10.0.0.5:4001->1,123"},
      {3, 2, "ФНВ-E/ПК: 10.1.1.1,5000"},
      {11, 0, "ФНВ-E/ПК,МЗР: 10.1.1.1,5000"},
      {7, 2, "Файл: /data/rec.bin"},
      {8, 0, "Шлюз RUF47GW: 10.1.1.1,5000"},
      {10, 1, "ФНВ-МЕ: 10.1.1.1,5000"},
      {12, 2, "Неверный тип удаленного подключения к ФНВ ! (12)"},
      {-1, 2, "Неверный тип удаленного подключения к ФНВ ! (-1)"},
      {12, 0, "???: ???"},
      // A remote port kind below 0, as a hand-edited file may hold: no remote port.
      {0, -4, "ФНВ-RS/ТП: 3,9600"},
  };
  for (const auto& c : cases) {
    SObjectRecord r;
    r.ConnectionKind = c.kind;
    r.RemoteComType = c.remote;
    r.RemoteComAddr = "10.0.0.5";
    r.RemoteComPort = 4001;
    r.SerialText = "3,9600";
    r.LineText = "2,5";
    // Kinds 2 and 7 share PhoneText, as a telephone entry and as a file path.
    r.PhoneText = c.kind == 7 ? "/data/rec.bin" : "1,123";
    r.NetworkText = "10.1.1.1,5000";
    // The old content must be replaced, so text that was merely appended to would fail the
    // comparison.
    std::string text = "old";
    DescribeObjectConnection(r, text);
    EXPECT_EQ(text, c.expected) << "kind " << c.kind << " remote " << c.remote;
  }
}

TEST_F(ConnectionKinds, TextFieldOfEachKind) {
  SObjectRecord r;
  r.SerialText = "S";
  r.LineText = "L";
  r.PhoneText = "P";
  r.NetworkText = "N";
  // The index is the kind, and each letter names the field that was read.
  const char* expected[] = {"S", "L", "P", "N", "S", "S", "L", "P", "N", "S", "N", "N"};
  for (int kind = 0; kind <= 11; ++kind) EXPECT_EQ(GetObjectConnectionString(r, kind), expected[kind]) << kind;
  // The two ends differ: a number above the table gives the placeholder, a negative one gives the
  // serial text.
  EXPECT_EQ(GetObjectConnectionString(r, 12), "???");
  EXPECT_EQ(GetObjectConnectionString(r, -2), "S");

  r.ConnectionKind = 7;
  // The setter finds the field through the record's own ConnectionKind, not through an argument as
  // the getter does. It keeps the first 39 of the 45 characters.
  SetObjectConnectionString(r, std::string(45, 'f'));
  EXPECT_EQ(r.PhoneText, std::string(39, 'f'));
  r.ConnectionKind = 10;
  SetObjectConnectionString(r, "10.0.0.1");
  EXPECT_EQ(r.NetworkText, "10.0.0.1");
  // A kind without a row has no field to write, so all four texts are checked for being unchanged.
  r.ConnectionKind = 40;
  SetObjectConnectionString(r, "ignored");
  EXPECT_EQ(r.SerialText, "S");
  EXPECT_EQ(r.LineText, "L");
  EXPECT_EQ(r.PhoneText, std::string(39, 'f'));
  EXPECT_EQ(r.NetworkText, "10.0.0.1");
}

// The site dialog's controls come from the kind's row, the rows of the link
// layer and of the controller family alike; a kind without a row takes the
// serial controls.
TEST_F(ConnectionKinds, DialogLayoutOfEachKind) {
  using L = ConnectionLayout;
  // The position in the array is the kind, so a new kind needs its entry at the end and a higher
  // loop bound.
  const L expected[] = {L::kSerial, L::kLineAdapter, L::kFreeText, L::kIp,     L::kSerial,  L::kFlow,
                        L::kSerialLineAdapter, L::kFreeText, L::kGateway, L::kRay, L::kSearch, L::kIpLineAdapter};
  for (int kind = 0; kind <= 11; ++kind)
    EXPECT_EQ(link_layer::ConnectionLayoutOfKind(kind), expected[kind]) << kind;
  EXPECT_EQ(link_layer::ConnectionLayoutOfKind(12), L::kSerial);
  EXPECT_EQ(link_layer::ConnectionLayoutOfKind(TRawRS232Connection::kKind), L::kSerial);
}

TEST_F(ConnectionKinds, NetworkAddressAndKindSets) {
  SObjectRecord r;
  r.ConnectionKind = 3;
  r.NetworkText = "192.168.1.10,5000";
  // The address is the text before the comma, or the whole text when there is none.
  EXPECT_EQ(ObjectNetworkAddress(r), "192.168.1.10");
  r.NetworkText = "192.168.1.11";
  EXPECT_EQ(ObjectNetworkAddress(r), "192.168.1.11");
  r.ConnectionKind = 0;
  // NetworkText is still filled here; the empty answer comes from kind 0 not being a network kind.
  EXPECT_EQ(ObjectNetworkAddress(r), "");

  // The range goes one past the table on both sides, so -1 and 12 must answer false, or 0 for the
  // port, in every set.
  for (int kind = -1; kind <= 12; ++kind) {
    EXPECT_EQ(SupportsRemotePort(kind), kind == 0 || kind == 2 || kind == 5 || kind == 6 || kind == 9) << kind;
    EXPECT_EQ(IsModeTwoObjectType(kind), kind == 4 || kind == 5 || kind == 8 || kind == 9 || kind == 10) << kind;
    EXPECT_EQ(link_layer::IsFnvMFamilyKind(kind), kind == 5 || kind == 8 || kind == 10) << kind;
    EXPECT_EQ(DefaultNetworkPort(kind), kind == 8 ? 4000 : kind == 10 ? 23 : 0) << kind;
    EXPECT_EQ(IsClassicFnvType(kind), kind == 0 || kind == 1 || kind == 2 || kind == 3 || kind == 6 || kind == 7 ||
                                          kind == 11)
        << kind;
  }
  EXPECT_FALSE(IsClassicFnvType(100));
  for (int kind = -1; kind <= 12; ++kind) {
    // The kinds that read a version are the classic ones without the recorded file: 0, 1, 2, 3, 6
    // and 11.
    EXPECT_EQ(link_layer::ReadsVersionAtConnect(kind), IsClassicFnvType(kind) && kind != 7) << kind;
  }
  EXPECT_EQ(link_layer::ObjectTypeName(6), "ФНВ-RS/ТП,МЗР,ФНВ-RS/ТП");
  EXPECT_EQ(link_layer::ObjectTypeName(12), "???");
}

}  // namespace
