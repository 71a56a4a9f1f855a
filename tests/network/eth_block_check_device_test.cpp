// "Проверить доступность всех" over a veth pair between two network
// namespaces: every block of the family answers the broadcast find
// request, so a row asked by broadcast is reachable only when its own
// block (its MAC) answered, not when another block did.

#include "network/eth_block_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/link_settings.h"
#include "sim/eth_block_sim.h"
#include "support/net_namespaces.h"

namespace {

using N = testsupport::NetNamespaces;

ZIB_FIND_INFO_DRBF RecordOf(const sim::EthBlock& block) {
  ZIB_FIND_INFO_DRBF record;
  std::memcpy(record.Bytes(), block.record.data(), sizeof record);
  return record;
}

TEST(EthBlockCheck, ABroadcastRowIsReachableOnlyByItsOwnBlocksAnswer) {
  N ns("chk");
  std::string error;
  if (!ns.Create("t", &error) || !ns.Create("d", &error))
    GTEST_SKIP() << "network namespaces cannot be made here (not root?): " << error;
  const std::string t = ns.Name("t"), d = ns.Name("d");
  ASSERT_TRUE(N::Ip({"-n", t, "link", "add", "tc", "type", "veth", "peer", "name", "dc", "netns", d}, &error) &&
              N::Ip({"-n", t, "addr", "add", "10.86.1.1/24", "dev", "tc"}, &error) &&
              N::Ip({"-n", d, "addr", "add", "10.86.1.2/24", "dev", "dc"}, &error) &&
              N::Ip({"-n", t, "link", "set", "tc", "up"}, &error) &&
              N::Ip({"-n", d, "link", "set", "dc", "up"}, &error))
      << error;
  std::unique_ptr<sim::EthBlockSim> sim;
  ASSERT_TRUE(ns.RunInside("d", [&] { sim = std::make_unique<sim::EthBlockSim>("0.0.0.0", network::kBlockPort); }));
  ASSERT_TRUE(sim->ok());
  const sim::EthBlock present = sim::SampleEthBlock(2, 4, 4, 1);
  const sim::EthBlock gone = sim::SampleEthBlock(2, 6, 4, 1);
  sim->AddBlock(present);

  const int32_t saved_wait = TimeOutUdp;
  TimeOutUdp = 1000;
  network::EthBlockSearch search("ЛБН-Е", 2);
  search.Interface = "10.86.1.1";
  std::vector<std::string> messages;
  search.OnMessage = [&](const std::string& m) { messages.push_back(m); };
  search.AddListedBlock(RecordOf(present), false);
  search.AddListedBlock(RecordOf(gone), false);
  // A veth link may still be coming up when the first request leaves: the
  // check is made again until the present block answers.
  for (int attempt = 0; attempt < 5; ++attempt) {
    messages.clear();
    ASSERT_TRUE(ns.RunInside("t", [&] { search.CheckAll(); }));
    if (!search.Row(1).unreachable) break;
  }
  TimeOutUdp = saved_wait;
  EXPECT_FALSE(search.Row(1).unreachable) << testing::PrintToString(messages);
  EXPECT_TRUE(search.Row(2).unreachable) << testing::PrintToString(messages);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "       OK..."), 1);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "       Не отвечает..."), 1);
  EXPECT_EQ(messages.back(), "       Не отвечает...");
  sim.reset();
}

}  // namespace
