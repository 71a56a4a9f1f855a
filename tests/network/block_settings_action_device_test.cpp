// The settings action of the block search against the block simulator on
// the loopback interface: the writes of the changed items in their order
// with the restart, a write that fails stopping the rest, and what an I/O
// controller is asked before its settings window opens.

#include "network/block_settings_action.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <cstring>
#include <fstream>

#include "foundation/program_globals.h"
#include "link/link_settings.h"
#include "network/eth_block_exchange.h"
#include "sim/eth_block_sim.h"
#include "support/temp_dir.h"

namespace {

using namespace network;

// A block the simulator keeps at 127.0.0.1, found by IP.
sim::EthBlock LocalBlock(int family, int major, int minor) {
  sim::EthBlock b = sim::SampleEthBlock(family, 1, major, minor);
  const uint8_t local[4] = {127, 0, 0, 1};
  std::memcpy(&b.record[2], local, 4);
  return b;
}

class BlockSettingsActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.ok());
    SetBlockPort(sim_.Port());
    saved_wait_ = TimeOutUdp;
    TimeOutUdp = 500;
    saved_folder_ = DataFolder;
    DataFolder = dir_.path();
  }
  void TearDown() override {
    SetBlockPort(kBlockPort);
    TimeOutUdp = saved_wait_;
    DataFolder = saved_folder_;
  }

  // The search window's state after a search by IP found the block.
  int Find(EthBlockSearch& search) {
    search.OnMessage = [this](const std::string& text) { messages_.push_back(text); };
    EXPECT_TRUE(search.StartSearchByIp("127.0.0.1"));
    for (int i = 0; i < 400 && search.Count() == 0; ++i) {
      search.Socket().Wait(true, false, false, 10);
      search.Tick();
    }
    EXPECT_EQ(search.Count(), 1);
    sim_.ClearLog();
    messages_.clear();
    return 1;
  }

  bool Said(const std::string& text) const {
    return std::find(messages_.begin(), messages_.end(), text) != messages_.end();
  }

  sim::EthBlockSim sim_{"0.0.0.0", 0};
  testsupport::TempDir dir_;
  std::vector<std::string> messages_;
  int32_t saved_wait_ = 0;
  std::string saved_folder_;
};

TEST_F(BlockSettingsActionTest, TextThenIpThenRestart) {
  sim_.AddBlock(LocalBlock(1, 2, 18));
  EthBlockSearch search("ДРБФ-Е", 1);
  const int row = Find(search);
  const ZIB_FIND_INFO_DRBF found = search.Row(row).Block();
  DrbfFormValues form = FormFromRecord(found, 1);
  form.text = "Подвал";
  form.ip = "127.0.0.2";  // still the simulator's, which listens on every address
  DrbfSettingsResult s;
  s.values = found;
  MarkChanges(form, found, 1, "", 0, s.values, s.marks);
  ASSERT_TRUE(WriteChangedSettings(search, row, PlanSettingsWrites(found, s, 1, "ДРБФ-Е"), 2));
  EXPECT_EQ(sim_.Log(), (std::vector<std::string>{"W@35/16", "W@1/4", "R"}));
  EXPECT_TRUE(Said("Текст успешно записан..."));
  EXPECT_TRUE(Said("IP адрес успешно записан..."));
  EXPECT_TRUE(Said("Выполнен перезапуск ДРБФ-Е ..."));
  EXPECT_EQ(IpToStr(search.Row(row).Block().Ip), "127.0.0.2");
  EXPECT_EQ(sim_.Block(0).restarts, 1);
}

TEST_F(BlockSettingsActionTest, AFailedPasswordWriteLeavesTheIpAndTheRestart) {
  sim_.AddBlock(LocalBlock(1, 2, 18));
  sim_.DropWritesAt(param::kPassword);
  EthBlockSearch search("ДРБФ-Е", 1);
  const int row = Find(search);
  const ZIB_FIND_INFO_DRBF found = search.Row(row).Block();
  DrbfFormValues form = FormFromRecord(found, 1);
  form.text = "Подвал";
  form.password = "secret";
  form.ip = "127.0.0.2";
  DrbfSettingsResult s;
  s.values = found;
  MarkChanges(form, found, 1, "", 0, s.values, s.marks);
  EXPECT_FALSE(WriteChangedSettings(search, row, PlanSettingsWrites(found, s, 1, "ДРБФ-Е"), 2));
  EXPECT_EQ(sim_.Log(), (std::vector<std::string>{"W@35/16", "W@59/8", "W@59/8"}));
  EXPECT_TRUE(Said("Не удалось запи" "c" "ать - не получен ответ от ДРБФ-Е..."));
  EXPECT_TRUE(Said("Password не записан..."));
  EXPECT_EQ(sim_.Block(0).restarts, 0);
}

TEST_F(BlockSettingsActionTest, ControllerReadsLoopsServerStrategyAndKeysThenWritesAChangedKey) {
  {
    std::ofstream ini(dir_.File("Keys.ini"));
    ini << "[0]\r\nKey=66000000FBC52B01\r\nName=Иванов\r\n";
  }
  sim_.AddBlock(LocalBlock(2, 2, 6));
  EthBlockSearch search("ЛБН-Е", 2);
  const int row = Find(search);
  BlockExtras extras;
  ASSERT_EQ(ReadBlockExtras(search, row, 2, extras), "");
  const std::vector<std::string> log = sim_.Log();
  ASSERT_GE(log.size(), 17u);
  EXPECT_EQ(log[0], "k@0");
  EXPECT_EQ(log[1], "E@104");
  EXPECT_EQ(log[2], "E@160");
  EXPECT_EQ(log[3], "E@136");
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("E@", 0) == 0; }), 16);
  EXPECT_EQ(extras.loops.valid, 1);
  EXPECT_EQ(extras.loops.SkMask[0], 196);
  EXPECT_EQ(extras.loops.OhrMask[1], 212);
  EXPECT_EQ(extras.server_port, 10000);
  EXPECT_EQ(extras.server_address, "10.0.0.5");
  EXPECT_EQ(extras.strategy[5], 5);
  EXPECT_STREQ(extras.keys[0].name, "\xC8\xE2\xE0\xED\xEE\xE2");  // "Иванов" in 1251
  EXPECT_EQ(extras.keys[1].name[0], 0);

  // A changed key is written with command 75 at its index; nothing restarts.
  DrbfSettingsResult s;
  s.values = search.Row(row).Block();
  s.keys = extras.keys;
  s.keys[5] = Ds1990KeyFromText("0706050403020101");
  s.key_changed[5] = 1;
  sim_.ClearLog();
  ASSERT_TRUE(WriteChangedSettings(search, row, PlanSettingsWrites(s.values, s, 2, "ЛБН-Е"), 2));
  EXPECT_EQ(sim_.Log(), (std::vector<std::string>{"K@5"}));
  EXPECT_TRUE(Said("Запись ключа номер 6: 0706050403020101"));
  EXPECT_TRUE(Said("Ключ успешно записан..."));
  EXPECT_EQ(sim_.Block(0).memory[224 + 40], 0x01);

  // An older controller is not asked for the server; a silent one fails.
  sim_.SetFault(sim::EthBlockSim::Fault::kSilent);
  BlockExtras none;
  EXPECT_EQ(ReadBlockExtras(search, row, 1, none), "Не удается прочитать данные...");
}

TEST_F(BlockSettingsActionTest, GorKevAddressIsCutToThirtyBytes) {
  ZIB_FIND_INFO_DRBF found;
  DrbfSettingsResult s;
  s.values = found;
  s.marks.set(mServerAddress);
  s.server_address = std::string(40, 'a');
  const std::vector<PlannedWrite> plan = PlanSettingsWrites(found, s, 2, "ЛБН-Е");
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].address, 162);
  EXPECT_EQ(plan[0].data, std::vector<uint8_t>(30, 'a'));
  s.server_address = "srv";
  EXPECT_EQ(PlanSettingsWrites(found, s, 2, "ЛБН-Е")[0].data, (std::vector<uint8_t>{'s', 'r', 'v', 0}));
}

TEST(DinRestartFrame, MacAndPasswordOfAtMost15Characters) {
  MacAddress mac;
  for (int i = 0; i < 6; ++i) mac.b[i] = static_cast<uint8_t>(0x10 + i);
  const std::array<uint8_t, 23> frame = DinRestartFrame(mac, "пароль");
  EXPECT_EQ(frame[0], 'R');
  EXPECT_TRUE(std::equal(mac.b, mac.b + 6, frame.begin() + 1));
  EXPECT_EQ(frame[7], 0xEF) << "code page 1251";
  EXPECT_EQ(frame[12], 0xFC);
  EXPECT_TRUE(std::all_of(frame.begin() + 13, frame.end(), [](uint8_t b) { return b == 0; }));
  const std::array<uint8_t, 23> cut = DinRestartFrame(mac, std::string(20, 'x'));
  EXPECT_EQ(std::count(cut.begin() + 7, cut.end(), 'x'), 15);
  EXPECT_EQ(cut[22], 0);
}

TEST_F(BlockSettingsActionTest, DinRestartBehindItsPasswordThenTheAdaptersOwn) {
  sim::EthBlock din = sim::SampleDinBlock(2);
  const uint8_t local[4] = {127, 0, 0, 1};
  std::memcpy(&din.record[2], local, 4);
  sim_.AddBlock(din);
  EthBlockSearch search("ДРБФ-Е", 1);
  const int row = Find(search);
  ASSERT_TRUE(search.Row(row).IsDin());
  const std::string right = "din-pass";
  EXPECT_TRUE(RestartBlock(search, row, &right));
  EXPECT_EQ(sim_.Log(), (std::vector<std::string>{"R:23"}));
  EXPECT_TRUE(Said("Выполнен перезапуск ДРБФ-Е-DIN..."));
  EXPECT_EQ(sim_.Block(0).restarts, 1);
  EXPECT_FALSE(search.Socket().IsOpen());

  // A wrong password is not confirmed: the ordinary restart follows, which
  // a DIN adapter does not take either.
  sim_.ClearLog();
  messages_.clear();
  const std::string wrong = "nope";
  EXPECT_FALSE(RestartBlock(search, row, &wrong));
  EXPECT_EQ(sim_.Log(), (std::vector<std::string>{"R:23"}));
  EXPECT_TRUE(Said("Не удалось перезапустить ДРБФ-Е..."));
  EXPECT_EQ(sim_.Block(0).restarts, 1);
}

}  // namespace
