// The channel-list generator against the simulated monitoring server: the
// groups and channels it registers, their numbers, and a run with A1 = 0
// that sends nothing but still writes the files.

#include "channels/gen/channel_generator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "channels/channel_tree.h"
#include "channels/gk_settings.h"
#include "channels/gk_thread.h"
#include "platform/codepage.h"
#include "sim/monitoring_server_sim.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "support/temp_dir.h"

namespace {

// Joins fourteen cells with tabs and ends the row with CR LF; resize fills up the seven cells
// given here with empty ones. GenSimRow("Этаж 1", 1, "Е1") starts with a tab, because its first
// cell is empty, and has seven tabs after the last "1".
std::string GenSimRow(const std::string& name, int address, const std::string& type) {
  std::vector<std::string> cells = {"", "1", "5", name, std::to_string(address), type, "1"};
  cells.resize(14);
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + cells[i];
  return line + "\r\n";
}

// Runs the generator through the real client thread. The channel tables, the settings and GKThread
// are globals, so SetUp builds them in a fixed order and TearDown takes them apart again for the
// next test.
class GeneratorOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    FreeChannelTreeLists();
    CreateChannelTreeLists();
    saved_ = channels::GKSettings();
    SGKSettings s;
    s.GKConfigFromFiles = false;
    s.GKHost = "127.0.0.1";
    s.GKPort = server_.port();
    s.GKTimeOut = 3;
    channels::SetGKSettings(s);
    SConfigA1 a1;
    a1.A1 = 3;
    SConfigA2 a2;
    a2.A1 = 3;
    a2.A2 = 9;
    // The two parent records must be on the server before the thread starts, so that they belong
    // to the configuration the wait below is for.
    server_.AddTreeRecord(sim::MonitoringServerSim::Record(reinterpret_cast<const uint8_t*>(&a1),
                                                           reinterpret_cast<const uint8_t*>(&a1) + sizeof a1));
    server_.AddTreeRecord(sim::MonitoringServerSim::Record(reinterpret_cast<const uint8_t*>(&a2),
                                                           reinterpret_cast<const uint8_t*>(&a2) + sizeof a2));
    GKThread = new TGKThread();
    GKThread->setFromFiles(false);
    GKThread->Resume();
    // Without this wait the generator could run before the object 3.9 has arrived from the server.
    ASSERT_TRUE(server_.WaitUntil([] { return GKThread->configReceived(); }));
    const std::string text = "КОЛЛЕКТОР: К1\r\nПОРОГ = 40\r\nТип\r\n" + GenSimRow("Этаж 1", 1, "Е1") +
                             GenSimRow("Этаж 2", 2, "Е1");
    ASSERT_TRUE(list_.LoadFromBytes(cp::Utf8ToCp1251(text), false));
  }
  void TearDown() override {
    // The thread goes first, while the tables and settings it was started with still exist.
    delete GKThread;
    GKThread = nullptr;
    FreeChannelTreeLists();
    channels::SetGKSettings(saved_);
  }

  sim::MonitoringServerSim server_;
  SGKSettings saved_;
  testsupport::TempDir dir_;
  TVirovList list_;
  TZVDList table_{256};
  TLegendList legends_{300};
  TChannelList bindings_{300};
};

TEST_F(GeneratorOnServer, GroupsAndChannelsReachTheServer) {
  SGkGeneratorOptions o;
  o.A1 = 3;
  o.A2 = 9;
  o.folder = dir_.path();
  TStringList messages;
  // No sink is passed, so groups and channels take the generator's own way through GKThread; the
  // checks look at both ends, the local tables and the server.
  ASSERT_TRUE(MakeGkChannels(list_, o, &messages, table_, legends_, bindings_));
  for (uint16_t g = 1; g <= 5; ++g) EXPECT_TRUE(A3List->Exists(SData(3, 9, g, 0))) << g;
  std::string name;
  ASSERT_TRUE(A3List->GetName(SData(3, 9, 5, 0), &name));
  EXPECT_EQ(name, "Сервис");
  EXPECT_EQ(server_.TreeCount(9), 5);
  EXPECT_TRUE(server_.HasChannel(3, 9, 1, 1));   // motion of the first ЕГЗ1
  EXPECT_TRUE(server_.HasChannel(3, 9, 1, 17));  // the second after the gap
  EXPECT_TRUE(server_.HasChannel(3, 9, 2, 2));   // its temperature
  EXPECT_TRUE(server_.HasChannel(3, 9, 5, 1));   // "Связь с ФНВ"
  SConfigA4 motion;
  ASSERT_TRUE(A4List->Find(SData(3, 9, 1, 17), &motion));
  EXPECT_EQ(channels::RecordName(motion), "Этаж 2 датчик движения");
  // The unary plus turns a small field into an int, so that a failure prints a number and not a
  // character.
  EXPECT_EQ(+motion.subsystem, 6);
  EXPECT_EQ(+motion.paramType, 1);
  SZvdChannel binding;
  // Row index 1 is the second device; its number 0 is bound to the motion channel 17 checked
  // above.
  ASSERT_TRUE(bindings_.FindByRowAndNumber(1, 0, &binding));
  EXPECT_TRUE(binding.SameAddress(3, 9, 1, 17));
}

TEST_F(GeneratorOnServer, ZeroA1SendsNothing) {
  // Fetching the configuration in SetUp has already sent something, so the test compares with this
  // count and not with 0.
  const size_t before = server_.Received().size();
  SGkGeneratorOptions o;
  o.folder = dir_.path();
  TStringList messages;
  ASSERT_TRUE(MakeGkChannels(list_, o, &messages, table_, legends_, bindings_));
  EXPECT_EQ(server_.Received().size(), before);
  EXPECT_FALSE(testsupport::ReadFileBytes(dir_.File("Zivodeve.tr")).empty());
  EXPECT_FALSE(testsupport::ReadFileBytes(dir_.File("GorKev.map")).empty());
  // One equipment row for each of the two devices, although no channel was made for them.
  EXPECT_EQ(table_.count(), 2);
}

}  // namespace
