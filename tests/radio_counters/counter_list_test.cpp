// The list of heard meters and the packet history files of the counters
// window, without the window.

#include "radio/counters/counter_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "foundation/typed_number.h"
#include "platform/safe_file.h"
#include "radio/counters/counter_packet_store.h"
#include "radio/counters/tile_layout.h"
#include "radio/receive_path.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

// Lays out a heard packet by hand: length, type, the number low byte first in bytes 2 and 3, the
// year in byte 4, and the payload from byte 10 on. Number 300 becomes 0x2C, 0x01. Bytes 6 to 9 and
// the tail after the payload are not written here, so they keep what BUFFER_PACKET starts with.
BUFFER_PACKET ListPacket(uint8_t type, uint16_t number, uint8_t year, std::initializer_list<uint8_t> from10 = {},
                         uint8_t length = 20, uint8_t source = 1) {
  BUFFER_PACKET p;
  p.Packet[0] = length;
  p.Packet[1] = type;
  p.Packet[2] = static_cast<uint8_t>(number & 0xFF);
  p.Packet[3] = static_cast<uint8_t>(number >> 8);
  p.Packet[4] = year;
  p.Packet[5] = 30;
  size_t i = 10;
  for (uint8_t b : from10) p.Packet[i++] = b;
  p.Info.Source = source;
  p.Info.Level = 80;
  return p;
}

// The identifier the list looks meters up by: the year above the 16-bit number, so 10-123 is 123 +
// 10 * 65536 = 655483. It must agree with bytes 2 to 4 that ListPacket writes.
uint32_t ListId(uint16_t number, uint8_t year) { return number + (static_cast<uint32_t>(year) << 16); }

// A relayed packet: retransmitter 22-7 carrying `inner` from byte 11.
BUFFER_PACKET ListRelayed(const BUFFER_PACKET& inner) {
  BUFFER_PACKET r = ListPacket('R', 7, 22, {}, 60);
  // Copies the packet bytes but not the inner Info, filling bytes 11 to 102 of the carrier. The
  // different level set next lets a test tell whether a level came from the relayed copy or from
  // the direct one.
  std::memcpy(r.Packet + 11, inner.Packet, 92);
  r.Info.Level = 55;
  return r;
}

// Records are joined with no header or separator, so a reader has to split the store by the fixed
// record size.
std::string ListStore(std::initializer_list<std::pair<BUFFER_PACKET, double>> records) {
  std::string bytes;
  for (const auto& [packet, time] : records) {
    const radio::SavedPacket s = radio::MakeSavedPacket(packet, time);
    bytes.append(reinterpret_cast<const char*>(s.data()), s.size());
  }
  return bytes;
}

}  // namespace

TEST(CounterListWork, AdmitsMetersByPacketTypeAndCountsFamilies) {
  radio_counters::CounterList list;
  auto taken = list.ProcessPacket(ListPacket('+', 1, 21), 1, nullptr, true);
  EXPECT_EQ(taken.tile, nullptr) << "an acknowledgement admits no meter";
  EXPECT_EQ(list.Count(), 0);
  // The payload starts at byte 10, so 20, 36 and 4 land in bytes 15, 16 and 17.
  taken = list.ProcessPacket(ListPacket('G', 123, 10, {0, 0, 0, 0, 0, 20, 36, 4, 0}, 30), 1, nullptr, true);
  // Must stop the test on failure, because the next line dereferences the tile.
  ASSERT_TRUE(taken.added);
  EXPECT_TRUE(taken.tile->Large);
  list.ProcessPacket(ListPacket('1', 5, 21), 1, nullptr, true);
  // The same meter heard through source 2 adds a receiver to the existing tile instead of a new
  // tile, so the count below stays at 2.
  list.ProcessPacket(ListPacket('G', 123, 10, {0, 0, 0, 0, 0, 20, 36, 4, 0}, 30, 2), 2, nullptr, true);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.FindCounter(ListId(123, 10))->Receivers.size(), 2u);
  const auto tiles = list.Tiles();
  const std::vector<const radio_counters::MeterTile*> view(tiles.begin(), tiles.end());
  const auto texts = radio_counters::CounterStatusTexts(view);
  EXPECT_EQ(texts[0], "Счетчиков: 2");
  EXPECT_EQ(texts[1], "ТДВ-К: 1");
  EXPECT_EQ(texts[2], "Ирбас-УВ: 1");
  EXPECT_EQ(texts[4], "Меркурий: 0");

  // Orders by the whole identifier, so the year outweighs the number: 10-123 (655483) comes before
  // 21-5 (1376261), although 5 is less than 123.
  list.SortById();
  EXPECT_EQ(list.Get(0)->IdValue(), ListId(123, 10));
  // Two tiles take indexes 0 and 1; an index past the end gives null.
  EXPECT_EQ(list.Get(2), nullptr);
  // Renumbering has to move the lookup key and the label text together, so both are checked
  // through the new identifier.
  ASSERT_NE(list.Renumber(ListId(5, 21), ListId(6, 21)), nullptr);
  EXPECT_EQ(list.FindCounter(ListId(6, 21))->LabelId.text, "№21-6");
  EXPECT_TRUE(list.Delete(ListId(6, 21)));
  // A second delete of the same identifier finds nothing and reports that, rather than succeeding
  // again.
  EXPECT_FALSE(list.Delete(ListId(6, 21)));
}

TEST(CounterListWork, MercuryMetersBehindOneBlockGetATileEach) {
  radio_counters::CounterList list;
  // Both meters share block number 21-40 and differ only in byte 11, the address, so the
  // identifier alone cannot tell their tiles apart.
  auto m203 = [](uint8_t address) {
    return ListPacket('5', 40, 21, {0xDC, address, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 34);
  };
  list.ProcessPacket(m203(1), 1, nullptr, false);
  // The second meter: the first lookup finds the block's tile, the second
  // finds none of that address, and the packet makes its own tile.
  list.ProcessPacket(m203(2), 1, nullptr, false);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(0)->GetMercuryAddress(), 1u);
  EXPECT_EQ(list.Get(1)->GetMercuryAddress(), 2u);
  list.Get(0)->PendingCount = 1;
  list.Get(1)->PendingCount = 1;
  // The '+' packet carries no meter address, so it clears the pending count of both tiles: one
  // comes back as the main result and the other in `also`.
  auto taken = list.ProcessPacket(ListPacket('+', 40, 21), 2, nullptr, false);
  EXPECT_EQ(taken.also.size(), 1u) << "an acknowledgement of the block reaches both";
  EXPECT_EQ(list.Get(0)->PendingCount + list.Get(1)->PendingCount, 0);
  list.Get(0)->PendingCount = 2;
  // Takes one pending request off one tile: the first goes from 2 to 1, while the other stays at 0
  // and does not go negative.
  list.MarkCounterHeard(ListId(40, 21));
  EXPECT_EQ(list.Get(0)->PendingCount, 1);
  EXPECT_TRUE(list.Get(0)->ImageOK);
  EXPECT_EQ(list.Get(1)->PendingCount, 0);
}

TEST(CounterListWork, TilePlacesKeepOneColumnAtLeast) {
  // A tile 150 wide does not fit a width of 100, yet one column is kept. Tile 1 therefore starts
  // the second row: top 8 + (100 + 8) = 116.
  EXPECT_EQ(radio_counters::TilePlaceAt(1, 150, 100, 100, 0).left, 4);
  EXPECT_EQ(radio_counters::TilePlaceAt(1, 150, 100, 100, 0).top, 116);
  // Tiles are spaced 136 + 8 = 144 apart, so a width of 300 holds two columns and index 3 is the
  // second tile of the second row: left 4 + 144 = 148. The scroll offset of 20 is taken off the
  // top.
  EXPECT_EQ(radio_counters::TilePlaceAt(3, 136, 175, 300, 20).left, 148);
  EXPECT_EQ(radio_counters::TilePlaceAt(3, 136, 175, 300, 20).top, 183 + 8 - 20);
}

TEST(CounterPacketFiles, HistoryShowsRelayedPacketsAsTheMeters) {
  const BUFFER_PACKET own = ListPacket('G', 123, 10, {}, 30);
  const BUFFER_PACKET other = ListPacket('1', 5, 21);
  const std::string store = ListStore({{own, 100.5}, {ListRelayed(own), 100.75}, {other, 101}});
  const auto history = radio_counters::PacketHistory(store, ListId(123, 10));
  // The direct packet and the one unwrapped from the retransmitter both match 10-123; the packet
  // of 21-5 does not.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].packet.Type(), 'G');
  EXPECT_EQ(history[1].packet.Info.Level, 55) << "the level of the relayed copy";
  EXPECT_EQ(history[1].time, 100.75);
  // Identifier 0 means no filter, so the three records come back.
  EXPECT_EQ(radio_counters::PacketHistory(store, 0).size(), 3u);
  // One byte short leaves two whole records and an incomplete third.
  EXPECT_EQ(radio_counters::PacketHistory(store.substr(0, store.size() - 1), 0).size(), 2u)
      << "a partial last record is left out";
}

TEST(CounterPacketFiles, SaveAndLoadKeepRowsAndFilter) {
  testsupport::TempDir dir;
  const std::string store_path = dir.File("Packets.dat");
  const std::string rpk = dir.File("log.rpk");
  const BUFFER_PACKET own = ListPacket('G', 123, 10, {}, 30);
  const BUFFER_PACKET other = ListPacket('1', 5, 21);
  ASSERT_TRUE(sys::WriteFileAtomically(store_path, ListStore({{own, 1}, {ListRelayed(own), 2}, {other, 3}})));
  // An older, longer file of that name goes entirely.
  ASSERT_TRUE(sys::WriteFileAtomically(rpk, std::string(5000, 'x')));
  int records = 0;
  // Unlike PacketHistory, the save does not look inside relayed packets: the second record counts
  // as 22-7, so just the direct one passes the filter.
  ASSERT_EQ(radio_counters::SaveCounterPacketFile(store_path, rpk, static_cast<int32_t>(ListId(123, 10)), &records),
            radio_counters::CounterFileSave::kSaved);
  EXPECT_EQ(records, 1) << "a relayed record is chosen by its own identifier";
  // The header is the 12-byte signature and the 4-byte filter; one saved record takes 240 bytes.
  EXPECT_EQ(std::filesystem::file_size(rpk), 16u + 240u);
  {
    // A disk that fills half way leaves the saved file as it was.
    testsupport::ScopedWriteFault full(rpk, 100);
    // With filter 0 the three records would need 16 + 720 bytes, well beyond the point where the
    // write breaks off.
    EXPECT_EQ(radio_counters::SaveCounterPacketFile(store_path, rpk, 0), radio_counters::CounterFileSave::kCreateFailed);
  }
  EXPECT_EQ(std::filesystem::file_size(rpk), 16u + 240u);
  radio_counters::CounterPacketFile file;
  ASSERT_EQ(radio_counters::LoadCounterPacketFile(rpk, file), radio_counters::CounterFileLoad::kLoaded);
  EXPECT_EQ(file.filter, static_cast<int32_t>(ListId(123, 10)));
  ASSERT_EQ(file.packets.size(), 1u);
  EXPECT_EQ(std::memcmp(file.packets[0].packet.Packet, own.Packet, 128), 0);

  const std::string none = dir.File("none.rpk");
  // A filter that matches no record has its own result and must not leave an empty file behind.
  EXPECT_EQ(radio_counters::SaveCounterPacketFile(store_path, none, static_cast<int32_t>(ListId(9, 9))),
            radio_counters::CounterFileSave::kNothingToSave);
  EXPECT_FALSE(std::filesystem::exists(none));
  EXPECT_EQ(radio_counters::SaveCounterPacketFile(dir.File("missing.dat"), none, 0),
            radio_counters::CounterFileSave::kNoStore);
  EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(CounterPacketFiles, DamagedFilesGiveTheirTexts) {
  struct Case {
    std::string bytes;
    radio_counters::CounterFileLoad result;
    const char* text;
  };
  const std::string head = "RADIOPACKETS";
  const Case cases[] = {
      {"RADIO", radio_counters::CounterFileLoad::kReadFailed, "Не удается читать файл..."},
      {"RADIOPACKETZ" + std::string(244, '\0'), radio_counters::CounterFileLoad::kWrongType,
       "Выбран неправильный тип файла..."},
      {head + "\1\2", radio_counters::CounterFileLoad::kReadFailed, "Не удается читать файл..."},
  };
  for (const Case& c : cases) {
    radio_counters::CounterPacketFile file;
    EXPECT_EQ(radio_counters::ParseCounterPacketFile(c.bytes, file), c.result);
    EXPECT_EQ(radio_counters::CounterFileLoadText(c.result), c.text);
    EXPECT_TRUE(file.packets.empty());
  }
  radio_counters::CounterPacketFile file;
  // The length 4 is given because a plain literal of zeros would end at its first one. After the
  // header come one whole record and 100 bytes of a second, which is dropped without an error.
  std::string partial = head + std::string("\0\0\0\0", 4) + std::string(240 + 100, '\0');
  ASSERT_EQ(radio_counters::ParseCounterPacketFile(partial, file), radio_counters::CounterFileLoad::kLoaded);
  EXPECT_EQ(file.packets.size(), 1u);
  EXPECT_EQ(radio_counters::LoadCounterPacketFile("/nonexistent/x.rpk", file),
            radio_counters::CounterFileLoad::kOpenFailed);
}

TEST(CounterPacketFiles, LevelAveragingAndItsLength) {
  // Length 0 turns averaging off: 113 converts directly to 79 * 45 / 79 - 97 = -52.
  radio_counters::LevelAverager plain(0);
  EXPECT_NEAR(plain.Add(113), (113 - 34.0) * 45.0 / 79.0 - 97.0, 1e-9);
  radio_counters::LevelAverager two(2);
  two.Add(34);
  // The mean of 34 and 113 is 73.5, which converts to 22.5 - 97 = -74.5. The next 113 pushes the
  // 34 out of the window and the result is -52.
  EXPECT_NEAR(two.Add(113), (73.5 - 34.0) * 45.0 / 79.0 - 97.0, 1e-9) << "averaged before converting";
  EXPECT_NEAR(two.Add(113), (113 - 34.0) * 45.0 / 79.0 - 97.0, 1e-9) << "only the last two";
  // A starting value no valid length can have, so a parse that leaves n untouched would show.
  int n = -5;
  EXPECT_TRUE(radio_counters::ParseAveragingLength("10", n));
  EXPECT_EQ(n, 10);
  EXPECT_TRUE(radio_counters::ParseAveragingLength(" 256 ", n));
  EXPECT_EQ(n, 256);
  EXPECT_TRUE(radio_counters::ParseAveragingLength("0", n));
  EXPECT_EQ(n, 0);
}

// A typed count that is no whole number 0..256 is refused with its range,
// never cut to 256 or read as far as its digits go.
TEST(CounterPacketFiles, TypedAveragingLengthOutOfRangeIsRefused) {
  // Covers text without digits, digits with a tail or an inner space, values just outside both
  // ends, and an empty field.
  for (const char* text : {"abc", "7x", "-1", "257", "300", "", "1 0"}) {
    SCOPED_TRACE(text);
    int n = -5;
    std::string refusal;
    EXPECT_FALSE(radio_counters::ParseAveragingLength(text, n, &refusal));
    EXPECT_EQ(n, -5) << "nothing taken";
    EXPECT_TRUE(foundation::HoldsFieldRangeMessage(refusal)) << refusal;
    EXPECT_NE(refusal.find("256"), std::string::npos) << refusal;
  }
}

TEST(CounterListWork, TileLayoutBySizeAndKindAndTheLevelBar) {
  const auto big = radio_counters::TileLayoutFor(radio_counters::kKindIrbas, true);
  EXPECT_EQ(big.id_top, 84);
  EXPECT_EQ(big.volume_top, 100);
  EXPECT_EQ(big.temp_top, 116);
  EXPECT_TRUE(big.values_visible);
  const auto small = radio_counters::TileLayoutFor(radio_counters::kKindIrbas, false);
  EXPECT_EQ(small.id_top, 44);
  EXPECT_FALSE(small.values_visible);
  EXPECT_EQ(small.width, 69);
  // The identifier colour depends on the tile size as well as on the kind.
  EXPECT_EQ(radio_counters::TileLayoutFor(radio_counters::kKindMerc203, false).id_color, radio_counters::kTileWhite);
  EXPECT_EQ(radio_counters::TileLayoutFor(radio_counters::kKindMerc203, true).id_color, radio_counters::kTileBlack);
  EXPECT_EQ(radio_counters::TileLayoutFor(radio_counters::kKindValve, false).id_top, 56);
  // The width is width * (level - 30) / 90 in whole numbers, capped at width - 2. Levels below 30
  // get the same bar as 31, here 113 / 90 = 1, while exactly 30 gives 0. Level 119 gives 10057 /
  // 90 = 111.
  EXPECT_EQ(radio_counters::LevelBarWidth(0, 113), 113 / 90);
  EXPECT_EQ(radio_counters::LevelBarWidth(29, 113), 113 / 90);
  EXPECT_EQ(radio_counters::LevelBarWidth(30, 113), 0);
  EXPECT_EQ(radio_counters::LevelBarWidth(119, 113), 113 * 89 / 90);
  EXPECT_EQ(radio_counters::LevelBarWidth(255, 90), 88) << "at most the width less 2";
}
