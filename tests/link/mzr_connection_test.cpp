// Controller connections through an MZR line adapter (kinds 1 and 6): the
// line master (the simulator as an FNV-T) on an in-memory port, an MZR on its
// line at address 5 and a classic controller behind the MZR.

#include "link/mzr_connection.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "line_bus_fixture.h"
#include "link/controller_connection.h"
#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "site/controller_records.h"
#include "support/ask_flag.h"
#include "support/fake_com.h"
#include "support/scripted_dialogs.h"

namespace {

using testsupport::AskFlag;

constexpr uint8_t kMzr = 5;
// The controller behind the MZR drops a broken block before the program's
// next try.
static_assert(sim::kMzrBehindResyncGapMs < TRUFConnection::kFailedTryPauseMs);

struct Triple {
  uint8_t address, data, command;
  bool operator==(const Triple&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Triple& t) {
  return os << "(" << int(t.address) << "," << int(t.data) << "," << int(t.command) << ")";
}

// The master on a fake port, an MZR with the given ID and the controller.
struct MzrSite {
  explicit MzrSite(uint8_t mzr_id, const std::string& line_text = "1,5") : behind(250), master(250, true) {
    // The master takes the program's bytes on the wall clock.
    master.controller.resync_gap_ms = sim::kLoadedMachineResyncGapMs;
    master.line.SetDevice(kMzr, sim::MzrDevice(mzr_id, &behind));
    auto port = std::make_unique<testsupport::FakeCom>();
    fake = port.get();
    fake->SetResponder([this](const testsupport::FakeCom::Bytes& block) {
      return master.controller.Feed(block, sys::GetTickCount64());
    });
    connection = std::make_unique<TRUFConnection>(line_text, std::move(port));
  }
  std::vector<Triple> Line() {
    std::vector<Triple> out;
    for (const auto& r : master.line.Transcript()) out.push_back({r.address, r.data, r.command});
    return out;
  }
  bool Connected() {
    if (!connection->Open() || !connection->Connect()) return false;
    connection->SetVersionNumber(250);
    master.line.ClearTranscript();
    return true;
  }

  sim::ControllerSim behind;
  linebus::Site master;
  testsupport::FakeCom* fake = nullptr;
  std::unique_ptr<TRUFConnection> connection;
  AskFlag quiet{0};
};

std::vector<Triple> PassBytes(uint8_t command, std::vector<uint8_t> bytes) {
  std::vector<Triple> out;
  for (uint8_t b : bytes) out.push_back({kMzr, b, command});
  return out;
}

TEST(MzrConnection, ConnectSendsTheMasterCommandsInOrderThenPings) {
  MzrSite site(52);
  ASSERT_TRUE(site.connection->Open());
  ASSERT_TRUE(site.connection->Connect()) << site.connection->GetLastErrorText();
  EXPECT_TRUE(site.connection->connected());
  EXPECT_EQ(site.connection->mzr_id(), 52);
  EXPECT_EQ(site.connection->kind(), 1);

  std::vector<Triple> expected = {{0, 77, 55}, {kMzr, 77, 1}, {kMzr, 0, 255}};
  // Ping: read block 5 (6 bytes) as c, 0xFF for the echo, six data bytes and
  // the sum: one byte more than the serial form.
  auto ping = PassBytes(4, {5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  expected.insert(expected.end(), ping.begin(), ping.end());
  EXPECT_EQ(site.Line(), expected);
  EXPECT_EQ(site.connection->GetVersionString(200), "МЗР обычный (ID=52)");
}

TEST(MzrConnection, TwoByteReadIsFiveLineCommandsFour) {
  MzrSite site(52);
  site.behind.WithState([](sim::ControllerState& s) { s.version_extension = 0x1234; });
  ASSERT_TRUE(site.Connected());
  uint8_t data[2] = {};
  ASSERT_TRUE(site.connection->ReadBlock(160, data, 2, 1)) << site.connection->GetLastErrorText();
  EXPECT_EQ(data[0], 0x34);
  EXPECT_EQ(data[1], 0x12);
  EXPECT_EQ(site.Line(), PassBytes(4, {160, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(site.connection->GetLastError(), 0);
}

TEST(MzrConnection, WriteBlockReachesTheControllerBehind) {
  MzrSite site(52);
  ASSERT_TRUE(site.Connected());
  const uint8_t threshold = 0x42;
  ASSERT_TRUE(site.connection->WriteBlock(49, &threshold, 1, 1)) << site.connection->GetLastErrorText();
  EXPECT_EQ(site.behind.WithState([](sim::ControllerState& s) { return s.threshold; }), 0x42);
  // c, the data byte, the sum, then 0xFF for the sum's answer.
  EXPECT_EQ(site.Line(), PassBytes(4, {49, 0x42, 0x42, 0xFF}));
}

TEST(MzrConnection, NoiseProofMzrResetsEachTryAndAlternatesTwentyAndTwentyOne) {
  MzrSite site(55);
  ASSERT_TRUE(site.connection->Open());
  ASSERT_TRUE(site.connection->Connect()) << site.connection->GetLastErrorText();
  EXPECT_TRUE(site.connection->IsNoiseProof());
  EXPECT_EQ(site.connection->GetVersionString(200), "МЗР помехозащищенный (ID=55)");

  auto line = site.Line();
  ASSERT_GE(line.size(), 4u);
  // After the three connect commands the ping's try starts with a reset.
  EXPECT_EQ(line[3], (Triple{kMzr, 0, 19}));
  std::vector<Triple> bytes(line.begin() + 4, line.end());
  const std::vector<uint8_t> sent = {5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(bytes.size(), sent.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(bytes[i], (Triple{kMzr, sent[i], static_cast<uint8_t>(20 + i % 2)})) << i;
  }
  EXPECT_EQ(site.connection->exchange_counter(), 9);

  // The next block starts again with 19 and with command 20.
  site.master.line.ClearTranscript();
  uint8_t data[2];
  ASSERT_TRUE(site.connection->ReadBlock(160, data, 2, 1)) << site.connection->GetLastErrorText();
  line = site.Line();
  ASSERT_EQ(line.size(), 6u);
  EXPECT_EQ(line[0], (Triple{kMzr, 0, 19}));
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(line[i].command, 20 + (i - 1) % 2) << i;
}

// The tries of a block through the MZR run in the serial connections' one
// loop: the noise-proof reset before each try, and once they are used up the
// operator's question with the reason; "Да" runs as many again, "Нет" ends.
TEST(MzrConnection, UsedUpTriesAskWithTheReasonAndYesRunsThemAgain) {
  MzrSite site(55);
  ASSERT_TRUE(site.Connected());
  AskFlag ask(1);
  site.behind.SetFault(sim::Fault::kNoReply);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("попыток обмена истекло, продолжить ?", IDYES);
  dialogs.Expect("попыток обмена истекло, продолжить ?", IDNO);
  uint8_t data[2] = {};
  EXPECT_FALSE(site.connection->ReadBlock(160, data, 2, 2));
  EXPECT_NE(site.connection->GetLastError(), 0);
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(dialogs.Shown()[0].text,
            "Ошибка: " + site.connection->GetLastErrorText() + "\n2 попыток обмена истекло, продолжить ?");
  int resets = 0;
  for (const Triple& t : site.Line()) resets += t == Triple{kMzr, 0, 19};
  EXPECT_EQ(resets, 4);

  // The controller answers again: one try, no question, the error cleared.
  site.behind.SetFault(sim::Fault::kNone);
  ASSERT_TRUE(site.connection->ReadBlock(160, data, 2, 2)) << site.connection->GetLastErrorText();
  EXPECT_EQ(site.connection->GetLastError(), 0);
  EXPECT_EQ(dialogs.Shown().size(), 2u);
}

// Answers of a noise-proof MZR to command 20 and what the byte exchange
// makes of them: damaged answers (high nibbles differ) are asked for again
// with the same command until the repeats are used up; a refusal (bit 0
// clear, or bit 3 set) stops at once.
TEST(MzrConnection, NoiseProofAnswersThatAreDamagedOrRefused) {
  struct Case {
    const char* name;
    uint8_t a1, a2;
    size_t commands_20;
  };
  const Case cases[] = {
      {"damaged", 0x10, 0xF1, TRUFConnection::kByteRepeats},
      {"not taken", 0x30, 0x30, 1},
      {"error bit", 0x30, 0x39, 1},
  };
  for (const auto& c : cases) {
    MzrSite site(55);
    ASSERT_TRUE(site.Connected()) << c.name;
    site.master.line.WithDevice(kMzr, [&](sim::LineDevice& d) {
      d.commands[20] = [c](uint8_t) { return sim::Answer(c.a1, c.a2); };
      return 0;
    });
    uint8_t data[2];
    EXPECT_FALSE(site.connection->ReadBlock(160, data, 2, 1)) << c.name;
    EXPECT_EQ(site.connection->GetLastError(), 31) << c.name;
    size_t twenties = 0, others = 0;
    for (const auto& t : site.Line()) (t.command == 20 ? twenties : others) += 1;
    EXPECT_EQ(twenties, c.commands_20) << c.name;
    EXPECT_EQ(others, 1u) << c.name;  // the reset
    EXPECT_EQ(site.connection->exchange_counter(), 0) << c.name;
  }
}

TEST(MzrConnection, SilentMzrEndsConnectWith30) {
  MzrSite site(52);
  site.master.line.SetDevice(kMzr, sim::NoReplyDevice());
  ASSERT_TRUE(site.connection->Open());
  EXPECT_FALSE(site.connection->Connect());
  EXPECT_EQ(site.connection->GetLastError(), 30);
  EXPECT_EQ(site.connection->GetLastErrorText(), "МЗР не отвечает");
  EXPECT_FALSE(site.connection->connected());
  // The master's check went through once; the MZR was asked ten times.
  auto line = site.Line();
  ASSERT_EQ(line.size(), 11u);
  EXPECT_EQ(line[0], (Triple{0, 77, 55}));
  for (size_t i = 1; i < line.size(); ++i) EXPECT_EQ(line[i], (Triple{kMzr, 77, 1}));
}

TEST(MzrConnection, SilentMasterEndsConnectWith29AndControllerSilentWith31) {
  {
    MzrSite site(52);
    site.fake->SetResponder([](const testsupport::FakeCom::Bytes&) { return testsupport::FakeCom::Bytes{}; });
    ASSERT_TRUE(site.connection->Open());
    EXPECT_FALSE(site.connection->Connect());
    EXPECT_EQ(site.connection->GetLastError(), 29);
    EXPECT_EQ(site.connection->GetLastErrorText(), "ФНВ-Т не отвечает");
  }
  {
    MzrSite site(52);
    site.behind.SetFault(sim::Fault::kNoReply);
    ASSERT_TRUE(site.connection->Open());
    EXPECT_FALSE(site.connection->Connect());
    EXPECT_EQ(site.connection->GetLastError(), 31);
    EXPECT_EQ(site.connection->GetLastErrorText(), "МЗР отвечает, а ФНВ - нет");
    EXPECT_FALSE(site.connection->connected());
  }
}

TEST(MzrConnection, NotConnectedOperationsGive78) {
  MzrSite site(52);
  uint8_t data[2];
  EXPECT_FALSE(site.connection->ReadBlock(160, data, 2, 1));
  EXPECT_EQ(site.connection->GetLastError(), 78);
  uint16_t a1 = 0, a2 = 0;
  EXPECT_FALSE(site.connection->DirectLineCommand(0, 77, 55, &a1, &a2));
  EXPECT_EQ(site.connection->GetLastError(), 78);
  EXPECT_EQ(a1, 0xFFFF);
  EXPECT_TRUE(site.Line().empty());
}

TEST(MzrConnection, JournalIsOneTwelveByteTransactPerRecord) {
  MzrSite site(52);
  site.behind.WithState([](sim::ControllerState& s) {
    s.journal.push_back({7, 12, 0x80, 3, 0x10, 0x20, 0x30, 0x24, 0x05, 0x17});
    s.journal.push_back({8, 13, 0x40, 4, 0x11, 0x21, 0x31, 0x24, 0x05, 0x18});
  });
  ASSERT_TRUE(site.Connected());
  SJurRecord records[2];
  int32_t read = -1;
  ASSERT_TRUE(site.connection->ReadJournal(0, 2, records, &read, false)) << site.connection->GetLastErrorText();
  EXPECT_EQ(read, 2);
  EXPECT_EQ(records[0].type, 7);
  EXPECT_EQ(records[0].address, 12);
  EXPECT_EQ(records[1].type, 8);
  EXPECT_EQ(+records[1].value, 4);
  // Twelve request bytes and the closing 0xFF per record.
  EXPECT_EQ(site.Line().size(), 26u);
}

// Kind 6: the master is a classic controller that is switched into T mode
// at connect and left again at close.
TEST(MzrConnection, KindSixSwitchesTheMasterIntoTModeAndBack) {
  AskFlag quiet(0);
  sim::ControllerSim behind(250);
  linebus::Site master(250, false);
  master.controller.resync_gap_ms = sim::kLoadedMachineResyncGapMs;
  master.line.SetDevice(kMzr, sim::MzrDevice(52, &behind));
  auto port = std::make_unique<testsupport::FakeCom>();
  testsupport::FakeCom* fake = port.get();
  fake->SetResponder(
      [&](const testsupport::FakeCom::Bytes& block) { return master.controller.Feed(block, sys::GetTickCount64()); });
  TRUF2Connection c("1,5,115200", std::move(port));
  ASSERT_TRUE(c.Open());
  ASSERT_TRUE(c.Connect()) << c.GetLastErrorText();
  EXPECT_TRUE(master.controller.WithState([](sim::ControllerState& s) { return s.t_mode; }));
  EXPECT_EQ(c.mzr_id(), 52);
  auto line = master.line.Transcript();
  ASSERT_GE(line.size(), 3u);
  EXPECT_EQ(line[0].command, 55);
  EXPECT_EQ(line[1].command, 1);
  c.SetVersionNumber(250);
  uint8_t clock[6];
  EXPECT_TRUE(c.ReadBlock(5, clock, 6, 1)) << c.GetLastErrorText();

  EXPECT_TRUE(c.Close());
  EXPECT_FALSE(c.connected());
  EXPECT_FALSE(master.controller.WithState([](sim::ControllerState& s) { return s.t_mode; }));
}

TEST(MzrConnection, LineTextsOfKindsOneAndSix) {
  TRUFConnection one("3,7", std::unique_ptr<COM>());
  EXPECT_EQ(one.kind(), 1);
  EXPECT_EQ(one.port_number(), 3);
  EXPECT_EQ(one.baud(), 19200);
  EXPECT_EQ(one.mzr_address(), 7);

  TRUF2Connection six("2,5,115200");
  EXPECT_EQ(six.kind(), 6);
  EXPECT_EQ(six.port_number(), 2);
  EXPECT_EQ(six.baud(), 115200);
  EXPECT_EQ(six.mzr_address(), 5);
  EXPECT_FALSE(six.port_kept_open());

  TRUF2Connection slow("2,5,9600", std::unique_ptr<COM>());
  EXPECT_EQ(slow.baud(), 19200);
  // Kind 1 ignores a baud: it always runs at 19200.
  TRUFConnection fast("2,5,115200", std::unique_ptr<COM>());
  EXPECT_EQ(fast.baud(), 19200);
}

}  // namespace
