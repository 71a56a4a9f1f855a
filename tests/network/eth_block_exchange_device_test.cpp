// The Ethernet block exchanges against the block simulator on the loopback
// interface (the exchanges are pointed at the simulator's port): queries,
// line-adapter writes and restarts in both frames, command frames with
// their answer wait, the key table, and the key names of "Keys.ini".

#include "network/eth_block_exchange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "foundation/program_globals.h"
#include "foundation/udp_socket.h"
#include "link/link_settings.h"
#include "sim/eth_block_sim.h"
#include "support/temp_dir.h"

namespace {

using F = sim::EthBlockSim::Fault;

class EthBlockExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.ok());
    network::SetBlockPort(sim_.Port());
    saved_wait_ = TimeOutUdp;
    // Cases that expect no answer last as long as this wait, so a short one keeps them quick.
    TimeOutUdp = 400;
  }
  void TearDown() override {
    network::SetBlockPort(network::kBlockPort);
    TimeOutUdp = saved_wait_;
  }

  // Uses EXPECT, since a fatal check cannot be used in a function that returns a value. After a
  // failed query the caller therefore still goes on with the record it gets back.
  ZIB_FIND_INFO_DRBF Query(int family) {
    ZIB_FIND_INFO_DRBF r;
    const int rc = family == 1 ? network::QueryDrbfEByAddress("127.0.0.1", r)
                               : network::QueryLbneEByAddress("127.0.0.1", r);
    EXPECT_EQ(rc, 0);
    return r;
  }

  sim::EthBlockSim sim_{"127.0.0.1", 0};
  int32_t saved_wait_ = 0;
};

TEST_F(EthBlockExchangeTest, QueriesGiveTheRecordOfEachFamily) {
  sim_.AddBlock(sim::SampleEthBlock(1, 4, 2, 18));
  const ZIB_FIND_INFO_DRBF adapter = Query(1);
  EXPECT_EQ(+adapter.Marker, 'I');
  EXPECT_EQ(IpToStr(adapter.Ip), "10.77.1.4");
  EXPECT_EQ(network::FieldText(adapter.Text, 16), "Block 4");
  // The unary plus turns the field into a plain int value, which a failed check prints as a
  // number.
  EXPECT_EQ(+adapter.BaudVal, 650);

  // The second family gets its own simulator, and the port must move to it before Query(2).
  // TearDown later resets the port whichever simulator it points at.
  sim::EthBlockSim controllers("127.0.0.1", 0);
  controllers.AddBlock(sim::SampleEthBlock(2, 5, 2, 6));
  network::SetBlockPort(controllers.Port());
  const ZIB_FIND_INFO_DRBF lbne = Query(2);
  EXPECT_EQ(MacToStr(lbne.Mac), "00-04-A3-02-00-05");
  EXPECT_EQ(+lbne.VersionL, 6);

  controllers.SetFault(F::kSilent);
  ZIB_FIND_INFO_DRBF r;
  // The codes tell the failures apart: 52 when no answer came, 75 below when the socket could not
  // be bound.
  EXPECT_EQ(network::QueryLbneEByAddress("127.0.0.1", r), 52);
  // 192.0.2.77 (a documentation address) is no address of this computer:
  // the socket cannot be bound to it.
  const std::string saved_interface = LocalNetInterface;
  LocalNetInterface = "192.0.2.77";
  EXPECT_EQ(network::QueryLbneEByAddress("127.0.0.1", r), 75);
  // The fixture does not save this global. Left changed, it would make later tests bind to an
  // address this computer lacks.
  LocalNetInterface = saved_interface;
}

TEST_F(EthBlockExchangeTest, AdapterWritesInOldAndNewFramesAndRestarts) {
  // Version 1.0 takes the old adapter frame and 2.18 the new one, so one body covers both layouts.
  for (const auto& [major, minor] : {std::pair{1, 0}, std::pair{2, 18}}) {
    SCOPED_TRACE(major * 100 + minor);
    // A fresh simulator for each pass starts with an empty log and no restarts, which the exact
    // checks at the end rely on.
    sim::EthBlockSim s("127.0.0.1", 0);
    s.AddBlock(sim::SampleEthBlock(1, 1, major, minor));
    network::SetBlockPort(s.Port());
    ZIB_FIND_INFO_DRBF r;
    ASSERT_EQ(network::QueryDrbfEByAddress("127.0.0.1", r), 0);
    TUDP socket(false, false);
    ASSERT_TRUE(network::OpenBlockSocket(socket, "127.0.0.1"));
    ZIB_FIND_INFO_DRBF answer;
    // The initializer fills the rest of the array with zeros, so sending 16 bytes also sends the
    // terminator that the std::string comparison below needs.
    const char text[16] = "Подъезд";
    ASSERT_EQ(network::DrbfWriteParam(socket, r, reinterpret_cast<const uint8_t*>(text), network::param::kText, 16,
                                      &answer),
              0);
    EXPECT_EQ(std::string(answer.Text), "Подъезд");
    EXPECT_EQ(network::DrbfCommitSettings(socket, r), 0);
    // One write of 16 bytes at 35, then the restart. The earlier query leaves no entry in this
    // log.
    EXPECT_EQ(s.Log(), (std::vector<std::string>{"W@35/16", "R"}));
    EXPECT_EQ(s.Block(0).restarts, 1);
  }
}

TEST_F(EthBlockExchangeTest, AdapterWriteWaitsPastAnswersThatAreNoRecord) {
  sim_.AddBlock(sim::SampleEthBlock(1, 1, 2, 0));
  const ZIB_FIND_INFO_DRBF r = Query(1);
  TUDP socket(false, false);
  ASSERT_TRUE(network::OpenBlockSocket(socket, "127.0.0.1"));
  const uint8_t flags = 0x31;
  sim_.SetFault(F::kGarbled, 1);
  // The result is 52, the same code as for silence: an unusable answer is passed over and the wait
  // then runs out, with no error code of its own.
  EXPECT_EQ(network::DrbfWriteParam(socket, r, &flags, network::param::kFlags, 1), 52);
  sim_.SetFault(F::kShort, 1);
  EXPECT_EQ(network::DrbfCommitSettings(socket, r), 52);
}

TEST_F(EthBlockExchangeTest, CommandFramesReadWriteAndAcknowledge) {
  sim_.AddBlock(sim::SampleEthBlock(2, 3, 2, 6));
  const ZIB_FIND_INFO_DRBF r = Query(2);
  TUDP socket(false, false);
  ASSERT_TRUE(network::OpenBlockSocket(socket, "127.0.0.1"));
  uint8_t block[64];
  ASSERT_TRUE(network::EthCmdReadBlock(socket, r.Mac, 160, block));
  // The number is stored low byte first: 10000 is 0x2710, so the bytes are 0x10 and 0x27. The text
  // follows at offset 2.
  EXPECT_EQ(block[0] | block[1] << 8, 10000);
  EXPECT_STREQ(reinterpret_cast<const char*>(block + 2), "10.0.0.5");

  const uint8_t code[8] = {0x01, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11};
  ASSERT_TRUE(network::EthCmdWriteKey(socket, r.Mac, code, 5));
  // Zeroed first, so a match with the code can only come from the bytes read back.
  uint8_t back[8] = {};
  ASSERT_TRUE(network::EthCmdReadKey(socket, r.Mac, back, 5));
  EXPECT_EQ(std::memcmp(back, code, 8), 0);

  ZIB_FIND_INFO_DRBF answer;
  const uint8_t ip[4] = {10, 1, 2, 3};
  // LbneWriteParam and LbneCommitSettings return 0 on success, while the EthCmd calls return true.
  // The later commands still reach the block after its address changes, because they use the open
  // socket and the MAC.
  ASSERT_EQ(network::LbneWriteParam(socket, r, ip, network::param::kIp, 4, &answer), 0);
  EXPECT_EQ(IpToStr(answer.Ip), "10.1.2.3");
  EXPECT_EQ(network::LbneCommitSettings(socket, r), 0);
  const uint8_t clock[4] = {1, 2, 3, 4};
  EXPECT_TRUE(network::EthCmdSetClock(socket, r.Mac, clock));
  uint8_t journal[240];
  EXPECT_TRUE(network::EthCmdReadJournal(socket, r.Mac, journal));

  // Faults: every check refuses what it must.
  struct Case {
    F fault;
    const char* name;
  };
  for (const Case& c : {Case{F::kWrongChecksum, "checksum"}, Case{F::kWrongAddress, "address"},
                        Case{F::kShort, "short"}, Case{F::kSilent, "silent"}}) {
    SCOPED_TRACE(c.name);
    sim_.SetFault(c.fault, 1);
    EXPECT_NE(network::LbneWriteParam(socket, r, ip, network::param::kIp, 4), 0);
    // The count of 1 is used up by the write above, so the fault has to be armed again for the key
    // command.
    sim_.SetFault(c.fault, 1);
    EXPECT_FALSE(network::EthCmdWriteKey(socket, r.Mac, code, 6));
  }
  sim_.SetFault(F::kWrongAddress, 1);
  EXPECT_FALSE(network::EthCmdReadKey(socket, r.Mac, back, 5));
  // A closed socket sends nothing.
  socket.Close();
  EXPECT_FALSE(network::EthCmdReadBlock(socket, r.Mac, 104, block));
}

TEST_F(EthBlockExchangeTest, KeyTableIsThirteenReadsAndFailsAsAWhole) {
  sim_.AddBlock(sim::SampleEthBlock(2, 2, 2, 4));
  const ZIB_FIND_INFO_DRBF r = Query(2);
  // Drops whatever the query may have logged, so that the count below belongs to the table reads
  // alone.
  sim_.ClearLog();
  TUDP socket(false, false);
  ASSERT_TRUE(network::OpenBlockSocket(socket, "127.0.0.1"));
  uint8_t table[800];
  ASSERT_TRUE(network::EthCmdReadKeyTable(socket, r.Mac, table));
  const std::vector<std::string> log = sim_.Log();
  ASSERT_EQ(log.size(), 13u);
  EXPECT_EQ(log.front(), "E@224");
  // From 224 to 992 in steps of 64 makes 13 reads. Twelve of them cover 768 bytes, which leaves 32
  // of the 800 for the last.
  EXPECT_EQ(log.back(), "E@992");
  EXPECT_EQ(table[0], 0x01);
  EXPECT_EQ(table[15], 7);
  // One unanswered read among the thirteen is enough to fail the call.
  sim_.SetFault(F::kSilent, 1, 6);
  EXPECT_FALSE(network::EthCmdReadKeyTable(socket, r.Mac, table));
  // With no wait at all every wait fails at once.
  TimeOutUdp = 0;
  EXPECT_FALSE(network::EthCmdReadKeyTable(socket, r.Mac, table));
}

TEST(EthBlockKeyNames, SectionsRunWithoutGapsAndNewKeysFillTheFirstGap) {
  testsupport::TempDir dir;
  const std::string saved = DataFolder;
  DataFolder = dir.path();
  {
    // The inner block closes the stream, so the file is completely written before the first lookup
    // opens it.
    std::ofstream ini(dir.File("Keys.ini"));
    // Section 2 is left out on purpose: the lookup stops at that gap and never reaches the key in
    // section 3.
    ini << "[0]\r\nKey=66000000FBC52B01\r\nName=Иванов\r\n[1]\r\nKey=0706050403020101\r\nName=Петров\r\n"
        << "[3]\r\nKey=1111111111111101\r\nName=Сидоров\r\n";
  }
  SDs1990Key key = Ds1990KeyFromText("0706050403020101");
  // The result is the section number, and the name found is written into the key passed in.
  EXPECT_EQ(network::FindKeyName(key), 1);
  EXPECT_STREQ(key.name, "\xCF\xE5\xF2\xF0\xEE\xE2");  // "Петров" in 1251
  SDs1990Key beyond = Ds1990KeyFromText("1111111111111101");
  EXPECT_EQ(network::FindKeyName(beyond), -1);

  SDs1990Key fresh = Ds1990KeyFromText("2222222222222201");
  fresh.SetName("Новый");
  network::StoreKeyName(fresh);
  // A new key object without the name, so the name checked below must have come from the file.
  SDs1990Key probe = Ds1990KeyFromText("2222222222222201");
  EXPECT_EQ(network::FindKeyName(probe), 2);
  EXPECT_STREQ(probe.name, fresh.name);
  // A listed key keeps its section and gets the new name.
  key.SetName("Петров-2");
  network::StoreKeyName(key);
  SDs1990Key again = Ds1990KeyFromText("0706050403020101");
  EXPECT_EQ(network::FindKeyName(again), 1);
  EXPECT_STREQ(again.name, key.name);
  // The checks above are EXPECT, which do not leave the test, so a failed one still gets to this
  // restore.
  DataFolder = saved;
}

}  // namespace
