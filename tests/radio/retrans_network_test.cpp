// The retransmitter network as the workbench hears it: tiles from zone
// answers and forwarded tables, the exploration of tables with its
// requests, retries, layout in columns, marks and the reports.

#include "radio/retrans_network.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "radio/levels.h"
#include "radio/packet_format.h"
#include "support/source_files.h"

namespace {

std::vector<uint8_t> NetZoneAnswer(uint16_t number, uint8_t year, uint8_t zone, uint8_t firmware) {
  std::vector<uint8_t> p{14, 'Z', static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8), year,
                         firmware, 0, 0, 0, 0, 0, zone, 0, 0};
  radio::SetPacketCrc(p);
  return p;
}

// An 'R' packet of retransmitter `via` forwarding `inner` (CRC set).
std::vector<uint8_t> NetForwarded(uint16_t via, uint8_t year, std::vector<uint8_t> inner) {
  inner[0] = static_cast<uint8_t>(inner.size());
  radio::SetPacketCrc(inner);
  std::vector<uint8_t> p{0, 'R', 0, 0, 0, 0, static_cast<uint8_t>(via & 0xFF), static_cast<uint8_t>(via >> 8), year,
                         1, 0};
  p.insert(p.end(), inner.begin(), inner.end());
  p.push_back(0);
  p[0] = static_cast<uint8_t>(p.size());
  radio::SetPacketCrc(p);
  return p;
}

// The table of retransmitter 20-5 (zone 1, firmware 62, noise 40): 20-6 in
// zone 2 at level 100, 20-7 in zone 2 at level 90, the master at level 120.
std::vector<uint8_t> NetTable() {
  return {0, 'Q', 5, 0, 20, 62, 1, 40, 6, 0, 20, 2, 100, 7, 0, 20, 2, 90, 0, 0, 0, 0, 120, 0};
}

struct NetBench {
  radio::RetransNetwork net;
  std::vector<std::pair<uint32_t, uint8_t>> asked;
  NetBench() {
    net.AskTable = [this](const BLOCK_ID& id, uint8_t zone) { asked.emplace_back(id.Value(), zone); };
  }
};

}  // namespace

TEST(RetransNetwork, ZoneAnswersOfZoneOneMakeOneTileEach) {
  NetBench b;
  EXPECT_TRUE(b.net.OnRetransPacket(NetZoneAnswer(5, 20, 1, 62)));
  EXPECT_FALSE(b.net.OnRetransPacket(NetZoneAnswer(9, 20, 2, 62))) << "zone 2 answers are ignored";
  EXPECT_TRUE(b.net.OnRetransPacket(NetZoneAnswer(5, 20, 1, 62)));
  ASSERT_EQ(b.net.tiles().size(), 1u);
  const radio::RetransTile& tile = b.net.tiles()[0];
  EXPECT_EQ(tile.name, "FrameRtr1");
  EXPECT_EQ(tile.zone, 1);
  EXPECT_EQ(tile.firmware, 62);
  EXPECT_EQ(tile.table_countdown, 0) << "no countdown without the diagram";
  EXPECT_EQ(tile.left, 250);
  EXPECT_EQ(tile.top, 16);
  // The counter goes on across clearing.
  b.net.Clear();
  b.net.OnRetransPacket(NetZoneAnswer(5, 20, 1, 62));
  EXPECT_EQ(b.net.tiles()[0].name, "FrameRtr2");
}

TEST(RetransNetwork, AForwardedTableMakesNeighbourTilesAskedOnceEachWithTheDiagram) {
  NetBench b;
  b.net.do_diagram = true;
  ASSERT_TRUE(b.net.OnRetransPacket(NetForwarded(5, 20, NetTable())));
  ASSERT_EQ(b.net.tiles().size(), 3u);
  EXPECT_EQ(b.net.tiles()[0].id.Number, 5);
  EXPECT_EQ(b.net.tiles()[0].Entries().size(), 3u);
  EXPECT_EQ(b.net.tiles()[1].id.Number, 6);
  EXPECT_EQ(b.net.tiles()[1].firmware, 0);
  EXPECT_EQ(b.net.tiles()[1].table_countdown, 30);
  const std::vector<std::pair<uint32_t, uint8_t>> expected{{6 + (20u << 16), 2}, {7 + (20u << 16), 2}};
  EXPECT_EQ(b.asked, expected) << "one request per new neighbour, none for the master";
  // Zones 1, 2, 2 on a wide page: two columns.
  EXPECT_EQ(b.net.tiles()[0].left, 250);
  EXPECT_EQ(b.net.tiles()[1].left, 250 + 212);
  EXPECT_EQ(b.net.tiles()[2].top, 16 + 112);
  // The same table again adds nothing and asks nothing.
  b.net.OnRetransPacket(NetForwarded(5, 20, NetTable()));
  EXPECT_EQ(b.net.tiles().size(), 3u);
  EXPECT_EQ(b.asked.size(), 2u);

  // A tile without a table is asked again 30 ticks after it came, with its
  // zone + 1, then every 100 ticks.
  b.asked.clear();
  for (int i = 0; i < 30; ++i) b.net.Tick();
  ASSERT_EQ(b.asked.size(), 2u);
  EXPECT_EQ(b.asked[0].second, 3);
  for (int i = 0; i < 99; ++i) b.net.Tick();
  EXPECT_EQ(b.asked.size(), 2u);
  b.net.Tick();
  EXPECT_EQ(b.asked.size(), 4u);

  // Without the diagram only the sender's tile.
  NetBench plain;
  plain.net.OnRetransPacket(NetForwarded(5, 20, NetTable()));
  EXPECT_EQ(plain.net.tiles().size(), 1u);
  EXPECT_TRUE(plain.asked.empty());
}

TEST(RetransNetwork, MarksNeighboursAndTheMasterAndLaysOutNarrowPages) {
  NetBench b;
  b.net.do_diagram = true;
  b.net.OnRetransPacket(NetForwarded(5, 20, NetTable()));
  const auto master = b.net.ShowNeighbours(BLOCK_ID{5, 20});
  ASSERT_TRUE(master.has_value()) << "the table hears the master";
  EXPECT_EQ(*master, radio::RssiToText(120, false) + " дБ");
  EXPECT_FALSE(b.net.tiles()[0].marked);
  EXPECT_TRUE(b.net.tiles()[1].marked);
  EXPECT_EQ(b.net.tiles()[1].neighbour_text, radio::RssiToText(100, false) + " дБ");
  b.net.OnForwarded(NetForwarded(5, 20, {0, 'G', 0x7B, 0, 10, 0, 0}), 130);
  b.net.MarkMasterHearers();
  EXPECT_TRUE(b.net.tiles()[0].marked);
  EXPECT_EQ(b.net.tiles()[0].neighbour_text, radio::RssiToText(130, false) + " дБ");
  EXPECT_FALSE(b.net.tiles()[1].marked);
  b.net.ClearMarks();
  EXPECT_FALSE(b.net.tiles()[0].marked);
  // Too narrow even for column 1: every tile stacks in it.
  b.net.client_width = 500;
  b.net.Layout();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(b.net.tiles()[i].left, 250) << i;
  EXPECT_EQ(b.net.tiles()[2].top, 16 + 2 * 112);

  EXPECT_EQ(radio::RetransIdRecord(BLOCK_ID{1, 20}), (std::array<uint8_t, 4>{0x01, 0x00, 0x14, 0xEA}));
}

TEST(RetransNetwork, ReportsMatchTheirGoldenText) {
  NetBench b;
  b.net.do_diagram = true;
  b.net.OnRetransPacket(NetForwarded(5, 20, NetTable()));
  b.net.OnForwarded(NetForwarded(5, 20, {0, 'G', 0x7B, 0, 10, 0, 0}), 130);
  std::ifstream golden(testsupport::SourceFile("tests/radio/golden/retrans_report.txt"), std::ios::binary);
  ASSERT_TRUE(golden.good());
  std::stringstream text;
  text << golden.rdbuf();
  EXPECT_EQ(b.net.RetransReport() + "--\r\n" + b.net.BlockReport(), text.str());
}

TEST(RetransNetwork, RequestsAndShortOrBrokenMessages) {
  radio::RequestArea q{};
  ASSERT_EQ(radio::BuildRetransTableRequest(q, 5 + (20u << 16), 3, "58302947"), 14);
  EXPECT_EQ(q[1], 'q');
  EXPECT_EQ(q[11], 3);
  EXPECT_TRUE(radio::CheckPacketSignature(std::span<const uint8_t>(q.data(), 14), "58302947"));
  radio::RequestArea r{};
  ASSERT_EQ(radio::WrapRetransRequest(r, 5 + (20u << 16), 3, std::span<const uint8_t>(q.data(), 14)), 26);
  EXPECT_EQ(r[1], 'r');
  EXPECT_EQ(r[9], 3);
  EXPECT_EQ(r[11], 14);
  EXPECT_TRUE(radio::CheckPacketCrc(std::span<const uint8_t>(r.data(), 26)));

  NetBench b;
  // A table of 8 bytes has no entries; a 'p' of an unknown tile changes nothing.
  b.net.do_diagram = true;
  EXPECT_TRUE(b.net.OnRetransPacket(NetForwarded(5, 20, {0, 'Q', 5, 0, 20, 62, 1, 0})));
  EXPECT_TRUE(b.net.tiles()[0].Entries().empty());
  EXPECT_FALSE(b.net.OnRetransPacket(NetForwarded(9, 20, {0, 'p', 9, 0, 20, 62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
  // The state message: mains failure, outputs, the DGB record from firmware 60.
  std::vector<uint8_t> state{0, 'p', 5, 0, 20, 59, 0, 0, 0, 0, 250, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 7, 1, 0};
  b.net.OnRetransPacket(NetForwarded(5, 20, state));
  EXPECT_TRUE(b.net.tiles()[0].dgb_title.empty());
  state[5] = 60;
  b.net.OnRetransPacket(NetForwarded(5, 20, state));
  EXPECT_EQ(b.net.tiles()[0].dgb_title, "Параметры ДГБ V1.7");
  b.net.OnRetransPacket(NetForwarded(5, 20, {0, 'p', 5, 0, 20, 62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(b.net.tiles()[0].mains_failure);
  b.net.OnRetransPacket(NetForwarded(5, 20, {0, 'p', 5, 0, 20, 62, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0}));
  EXPECT_EQ(b.net.tiles()[0].output1, 2);
  // Truncated packets of any length are refused without reading past them.
  const auto whole = NetForwarded(5, 20, NetTable());
  for (size_t n = 0; n < whole.size(); ++n)
    b.net.OnRetransPacket(std::span<const uint8_t>(whole.data(), n));
}

// Packets replayed from a file: a zone answer or a forwarded table makes
// no tile and asks nothing (a recording does not send), while a state
// message still reaches the tile that is there.
TEST(RetransNetwork, ReplayedPacketsOnlyUpdateTheTilesThereAre) {
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    bool live;
    size_t tiles;
    size_t asked;
    size_t asked_30_ticks_on;  // tiles without a table are asked again
  };
  const Case cases[] = {
      {"live zone answer", NetZoneAnswer(5, 20, 1, 62), true, 1, 0, 1},
      {"replayed zone answer", NetZoneAnswer(5, 20, 1, 62), false, 0, 0, 0},
      {"live table", NetForwarded(5, 20, NetTable()), true, 3, 2, 4},
      {"replayed table", NetForwarded(5, 20, NetTable()), false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetBench b;
    b.net.do_diagram = true;
    EXPECT_EQ(b.net.OnRetransPacket(c.packet, c.live), c.live);
    EXPECT_EQ(b.net.tiles().size(), c.tiles);
    EXPECT_EQ(b.asked.size(), c.asked);
    for (int i = 0; i < 30; ++i) b.net.Tick();
    EXPECT_EQ(b.asked.size(), c.asked_30_ticks_on);
  }
  NetBench b;
  ASSERT_TRUE(b.net.OnRetransPacket(NetZoneAnswer(5, 20, 1, 62)));
  EXPECT_TRUE(b.net.OnRetransPacket(NetForwarded(5, 20, {0, 'p', 5, 0, 20, 62, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0}), false));
  EXPECT_EQ(b.net.tiles()[0].output1, 2);
  EXPECT_FALSE(b.net.tiles()[0].HasTable());
  EXPECT_FALSE(b.net.OnRetransPacket(NetForwarded(5, 20, NetTable()), false));
  EXPECT_FALSE(b.net.tiles()[0].HasTable());
}

// A retransmitter that took a new number keeps its tile (place, zone,
// firmware) under the new one; a tile already standing for the new number
// stays alone; an unknown old number changes nothing.
TEST(RetransNetwork, ARenumberedRetransmitterKeepsItsTileUnderTheNewNumber) {
  NetBench b;
  b.net.OnRetransPacket(NetZoneAnswer(5, 20, 1, 62));
  b.net.OnRetransPacket(NetZoneAnswer(6, 20, 1, 61));
  ASSERT_EQ(b.net.tiles().size(), 2u);
  const BLOCK_ID old_id{5, 20}, new_id{7, 21};
  EXPECT_FALSE(b.net.Renumber(BLOCK_ID{9, 20}, new_id));
  ASSERT_TRUE(b.net.Renumber(old_id, new_id));
  EXPECT_EQ(b.net.Find(old_id), nullptr);
  const radio::RetransTile* tile = b.net.Find(new_id);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->name, "FrameRtr1");
  EXPECT_EQ(tile->zone, 1);
  EXPECT_EQ(tile->firmware, 62);
  // 20-6 renumbered to the number 21-7 already has: one tile of it.
  ASSERT_TRUE(b.net.Renumber(BLOCK_ID{6, 20}, new_id));
  ASSERT_EQ(b.net.tiles().size(), 1u);
  EXPECT_EQ(b.net.tiles()[0].name, "FrameRtr1");
}
