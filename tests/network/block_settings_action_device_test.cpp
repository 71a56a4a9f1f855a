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
#include "network/din_settings.h"
#include "network/eth_block_exchange.h"
#include "sim/eth_block_sim.h"
#include "support/event_pump.h"
#include "support/progress_recorder.h"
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
  bool written = false;
  ASSERT_EQ(WriteSettingsChanges(search, row, found, LoopRecord(), s, 2, &written), "");
  EXPECT_TRUE(written);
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
  bool written = true;
  EXPECT_EQ(WriteSettingsChanges(search, row, found, LoopRecord(), s, 2, &written), "");
  EXPECT_FALSE(written);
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
  bool written = false;
  ASSERT_EQ(WriteSettingsChanges(search, row, s.values, extras.loops, s, 2, &written), "");
  EXPECT_TRUE(written);
  EXPECT_EQ(sim_.Log(), (std::vector<std::string>{"K@5"}));
  EXPECT_TRUE(Said("Запись ключа номер 6: 0706050403020101"));
  EXPECT_TRUE(Said("Ключ успешно записан..."));
  EXPECT_EQ(sim_.Block(0).memory[224 + 40], 0x01);

  // An older controller is not asked for the server; a silent one fails.
  sim_.SetFault(sim::EthBlockSim::Fault::kSilent);
  BlockExtras none;
  EXPECT_EQ(ReadBlockExtras(search, row, 1, none), "Не удается прочитать данные...");
}

// The probe before the settings window counts its attempts in the progress
// window; with a silent block Esc ends them after the attempt under way,
// and an answering block is reached at the first.
TEST_F(BlockSettingsActionTest, ConnectingShowsTheAttemptsAndEscEndsThem) {
  sim_.AddBlock(LocalBlock(2, 2, 6));
  EthBlockSearch search("ЛБН-Е", 2);
  const int row = Find(search);
  const ZIB_FIND_INFO_DRBF found = search.Row(row).Block();
  TimeOutUdp = 100;
  struct Case {
    const char* name;
    bool silent;
    int attempts;
    int esc_at_call;  // 0: never
    bool reached;
    std::vector<int> positions;
  };
  const Case cases[] = {
      {"answering", false, 3, 0, true, {}},
      {"silent, every attempt", true, 3, 0, false, {1, 2, 3}},
      {"silent, Esc after the first", true, 100, 1, false, {1}},
      {"silent, Esc after the second", true, 100, 2, false, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.SetFault(c.silent ? sim::EthBlockSim::Fault::kSilent : sim::EthBlockSim::Fault::kNone);
    sim_.ClearLog();
    testsupport::ProgressRecorder progress;
    progress.cancel_at_call = c.esc_at_call;
    SDs1990Key key;
    ASSERT_TRUE(search.OpenSocketForRow(row));
    EXPECT_EQ(ConnectToBlock(search, found, key, c.attempts), c.reached);
    search.Socket().Close();
    ASSERT_EQ(progress.shows.size(), 2u);
    EXPECT_EQ(progress.shows[0], std::make_pair(c.attempts, std::string("Подключение к ЛБН-Е (ESC-прервать)...")));
    EXPECT_LE(progress.shows[1].first, 0) << "hidden at the end";
    EXPECT_EQ(progress.positions, c.positions);
    // The block takes each request on its own thread: wait for the last.
    const size_t asked = c.reached ? 1 : c.positions.size();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return sim_.Log().size() >= asked; }));
    EXPECT_EQ(sim_.Log(), std::vector<std::string>(asked, "k@0"));
  }
}

TEST_F(BlockSettingsActionTest, GorKevAddressIsCutToThirtyBytes) {
  ZIB_FIND_INFO_DRBF found;
  DrbfSettingsResult s;
  s.values = found;
  s.marks.set(mServerAddress);
  s.server_address = std::string(40, 'a');
  const BlockSettings now{found};
  const std::vector<PlannedWrite> plan = PlanSettingsWrites(found, LoopRecord(), now, s, 2, "ЛБН-Е");
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].address, 162);
  EXPECT_EQ(plan[0].data, std::vector<uint8_t>(30, 'a'));
  s.server_address = "srv";
  EXPECT_EQ(PlanSettingsWrites(found, LoopRecord(), now, s, 2, "ЛБН-Е")[0].data,
            (std::vector<uint8_t>{'s', 'r', 'v', 0}));
}

// Another operator renames the adapter, switches Telnet, changes network
// 2's address and sets a NetFlag bit no box shows while the settings window
// is open; this one allows the broadcast search and unticks network 2. The
// flags byte carries only the broadcast bit over the adapter's byte as read
// just before the write, network 2 only its cleared first byte over the
// adapter's address; the text is not written.
TEST_F(BlockSettingsActionTest, LineAdapterChangesGoOverTheAdapterAsItIsNow) {
  sim::EthBlock block = LocalBlock(1, 2, 18);
  std::memcpy(&block.record[68], "\xC0\xA8\x01\x00", 4);  // network 1 192.168.1.0
  std::memcpy(&block.record[76], "\xC0\xA8\x02\x00", 4);  // network 2 192.168.2.0
  sim_.AddBlock(block);
  EthBlockSearch search("ДРБФ-Е", 1);
  const int row = Find(search);
  const ZIB_FIND_INFO_DRBF found = search.Row(row).Block();
  DrbfFormValues form = FormFromRecord(found, 1);
  ASSERT_EQ(form.access_option, 2);
  form.broadcast = !form.broadcast;
  form.net_used[1] = false;
  DrbfSettingsResult s;
  s.values = found;
  MarkChanges(form, found, 1, "", 0, s.values, s.marks);
  std::string message;
  ASSERT_TRUE(ApplyOk(form, found, 1, s.values, s.marks, &message)) << message;
  sim_.Change(0, [](sim::EthBlock& b) {
    std::memcpy(&b.record[36], "Other\0zz", 8);
    b.record[35] ^= kFlagTelnet;
    b.record[26] |= 0x02;
    std::memcpy(&b.record[76], "\xC0\xA8\x07\x00", 4);
  });
  const sim::EthBlock before = sim_.Block(0);
  bool written = false;
  ASSERT_EQ(WriteSettingsChanges(search, row, found, LoopRecord(), s, 2, &written), "");
  EXPECT_TRUE(written);
  EXPECT_EQ(sim_.Log(), (std::vector<std::string>{"W@75/4", "W@34/1", "R"}));
  const sim::EthBlock b = sim_.Block(0);
  EXPECT_EQ(b.record[35], before.record[35] ^ kFlagBroadcast);
  EXPECT_EQ(std::vector<uint8_t>(b.record.begin() + 76, b.record.begin() + 80),
            (std::vector<uint8_t>{0, 168, 7, 0}));
  std::vector<uint8_t> rest_before = before.record, rest_after = b.record;
  for (size_t i : {35, 76}) rest_before[i] = rest_after[i] = 0;
  EXPECT_EQ(rest_after, rest_before) << "nothing else changed";
  EXPECT_TRUE(Said("Настройки ДРБФ-Е успешно записаны..."));
}

// Each item carries the operator's field over the block's bytes as read:
// a text's characters and ending zero (the bytes after it stay), one flag
// bit (a code-reader block's bit 7, which no box shows, stays), a whole
// address or number.
TEST(PlanSettingsWrites, TheOperatorsFieldsOverTheBlockAsItIsNow) {
  ZIB_FIND_INFO_DRBF found;
  found.Marker = 'I';
  SetFieldText(found.Text, 16, "Hall", 15);
  found.Flags = kFlagBroadcast;
  found.Ip = StrToIp("10.0.0.5");
  BlockSettings now{found};
  std::memcpy(now.record.Text, "Other\0zzzzzzzzzz", 16);
  now.record.Flags = kFlagBroadcast | kFlagDebug | kFlagBit7;
  now.record.Ip = StrToIp("10.0.0.6");
  DrbfFormValues form = FormFromRecord(found, 3);
  form.text = "Gate";
  form.telnet = true;
  form.ip = "10.0.0.9";
  DrbfSettingsResult s;
  s.values = found;
  MarkChanges(form, found, 3, "", 0, s.values, s.marks);
  const std::vector<PlannedWrite> plan = PlanSettingsWrites(found, LoopRecord(), now, s, 3, "ЗДТ2-Е");
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[0].address, param::kText);
  EXPECT_EQ(plan[0].data, (std::vector<uint8_t>{'G', 'a', 't', 'e', 0, 0, 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z',
                                                'z', 'z'}));
  EXPECT_EQ(plan[1].address, param::kIp);
  EXPECT_EQ(plan[1].data, (std::vector<uint8_t>{10, 0, 0, 9}));
  EXPECT_EQ(plan[2].address, param::kFlags);
  EXPECT_EQ(plan[2].data, (std::vector<uint8_t>{kFlagBroadcast | kFlagDebug | kFlagBit7 | kFlagTelnet}));
}

// An I/O controller: another operator changes loop 4's type, loop 3's
// middle threshold, relay 2's program and a strategy bit no box shows
// while the window is open; this one gives loop 1 another type and ticks
// loop 1 for relay 1. The loop types and the strategy block go with only
// those changes over the blocks as read just before the write.
TEST_F(BlockSettingsActionTest, ControllerLoopsAndStrategyGoOverTheBlockAsItIsNow) {
  sim_.AddBlock(LocalBlock(2, 2, 18));
  EthBlockSearch search("ЛБН-Е", 2);
  const int row = Find(search);
  BlockExtras extras;
  ASSERT_EQ(ReadBlockExtras(search, row, 2, extras), "");
  ASSERT_TRUE(extras.strategy_read);
  DrbfSettingsResult s;
  s.values = search.Row(row).Block();
  s.loops = extras.loops;
  ChooseLoopType(s.loops, 0, 2);
  ASSERT_TRUE(s.loops.type_changed);
  s.strategy_read = extras.strategy;
  s.strategy_new = extras.strategy;
  s.strategy_new[0] ^= 1;
  s.marks.set(mStrategyBlock);
  sim_.Change(0, [](sim::EthBlock& b) {
    b.memory[128 + 3] = 3;
    b.memory[104 + 2] = 100;
    b.memory[136 + 5] = 9;
    b.memory[136 + 21] ^= 0x80;
  });
  const sim::EthBlock before = sim_.Block(0);
  sim_.ClearLog();
  bool written = false;
  ASSERT_EQ(WriteSettingsChanges(search, row, s.values, extras.loops, s, 2, &written), "");
  EXPECT_TRUE(written);
  const std::vector<std::string> log = sim_.Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2), (std::vector<std::string>{"E@104", "E@136"}))
      << "read just before the write";
  const sim::EthBlock b = sim_.Block(0);
  std::vector<uint8_t> expected(before.memory.begin() + 104, before.memory.begin() + 160);
  // Loop 1's standard thresholds for its new type, its type, relay 1's tick.
  for (size_t i : {size_t{0}, size_t{8}, size_t{9}}) expected[i] = b.memory[104 + i];
  expected[24] = 2;
  expected[32] ^= 1;
  EXPECT_EQ(std::vector<uint8_t>(b.memory.begin() + 104, b.memory.begin() + 160), expected);
  EXPECT_EQ(b.memory[128 + 3], 3);
  EXPECT_EQ(b.memory[136 + 5], 9);
}

// A read just before the write that is not answered writes nothing: the
// record of a line adapter, the loops or the strategy block of an I/O
// controller. The text to show names the block.
TEST_F(BlockSettingsActionTest, AReadThatFailsJustBeforeTheWriteWritesNothing) {
  struct Case {
    const char* what;
    int family;
    uint16_t unread;  // 0: the block falls silent
  };
  for (const Case& c : {Case{"adapter silent", 1, 0}, Case{"loops unread", 2, param::kDryContacts},
                        Case{"strategy unread", 2, param::kStrategyBlock}}) {
    SCOPED_TRACE(c.what);
    sim::EthBlockSim sim("0.0.0.0", 0);
    ASSERT_TRUE(sim.ok());
    SetBlockPort(sim.Port());
    sim.AddBlock(LocalBlock(c.family, 2, 18));
    const char* name = c.family == 1 ? "ДРБФ-Е" : "ЛБН-Е";
    EthBlockSearch search(name, c.family);
    search.OnMessage = [this](const std::string& text) { messages_.push_back(text); };
    ASSERT_TRUE(search.StartSearchByIp("127.0.0.1"));
    for (int i = 0; i < 400 && search.Count() == 0; ++i) {
      search.Socket().Wait(true, false, false, 10);
      search.Tick();
    }
    ASSERT_EQ(search.Count(), 1);
    const ZIB_FIND_INFO_DRBF found = search.Row(1).Block();
    DrbfFormValues form = FormFromRecord(found, c.family);
    form.text = "Changed";
    DrbfSettingsResult s;
    s.values = found;
    MarkChanges(form, found, c.family, "", 0, s.values, s.marks);
    LoopRecord loops;
    s.loops.ShType[2] = 4;
    s.loops.type_changed = 1;
    s.strategy_new[3] = 1;
    s.marks.set(mStrategyBlock);
    if (c.unread) sim.DropReadsAt(c.unread);
    else sim.SetFault(sim::EthBlockSim::Fault::kSilent);
    sim.ClearLog();
    bool written = true;
    EXPECT_EQ(WriteSettingsChanges(search, 1, found, loops, s, 2, &written),
              "Не удалось прочитать настройки " + std::string(name) + " перед записью.\nНичего не записано.");
    EXPECT_FALSE(written);
    for (const std::string& entry : sim.Log()) EXPECT_NE(entry.rfind("W@", 0), 0u) << entry;
    EXPECT_EQ(FieldText(reinterpret_cast<const char*>(&sim.Block(0).record[36]), 16), "Block 1");
  }
  SetBlockPort(sim_.Port());
}

// The DIN adapter's record is read just before the write; the controls the
// operator left alone and the bytes no control shows go back as the
// adapter holds them then. No answer to that read: nothing is written.
TEST_F(BlockSettingsActionTest, DinSettingsGoOverTheAdapterAsItIsNow) {
  sim::EthBlock din = sim::SampleDinBlock(2);
  std::memcpy(&din.record[2], "\x7F\x00\x00\x01", 4);
  sim_.AddBlock(din);
  EthBlockSearch search("ДРБФ-Е", 1);
  const int row = Find(search);
  ASSERT_TRUE(search.Row(row).IsDin());
  const std::vector<uint8_t> shown(search.Row(row).record.begin(), search.Row(row).record.begin() + kDinRecordSize);
  DinFormValues form = DinFormFromRecord(shown);
  form.text = "DIN-new";
  sim_.Change(0, [](sim::EthBlock& b) {
    std::memcpy(&b.record[91], "\x00\xC2\x01\x00", 4);
    b.record[46] |= 0x40;
  });
  std::vector<uint8_t> expected = sim_.Block(0).record;
  std::memcpy(&expected[30], "DIN-new", 8);
  bool written = false;
  ASSERT_EQ(WriteDinSettings(search, row, shown, form, "din-pass", 2, &written), "");
  EXPECT_TRUE(written);
  EXPECT_EQ(sim_.Log(), (std::vector<std::string>{"w"}));
  EXPECT_EQ(sim_.Block(0).record, expected);
  EXPECT_TRUE(Said("Успешно записанов ДРБФ-Е-DIN..."));

  sim_.SetFault(sim::EthBlockSim::Fault::kSilent);
  sim_.ClearLog();
  form.text = "DIN-silent";
  EXPECT_EQ(WriteDinSettings(search, row, shown, form, "din-pass", 2, &written),
            "Не удалось прочитать настройки ДРБФ-Е-DIN перед записью.\nНичего не записано.");
  EXPECT_FALSE(written);
  EXPECT_TRUE(sim_.Log().empty());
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
