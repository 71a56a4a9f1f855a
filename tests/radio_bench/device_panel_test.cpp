// The device panel's tiles: where each receiver, line address and server
// client goes, its tag, and the colour and hint its state gives.

#include "radio/bench/device_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Addresses become flags in `polled`, indexed by the address itself, so the order of the list is
// lost: {7, 3} and {3, 7} give the same receiver.
radio::ReceiverPanelState PanelReceiver(const std::string& name, std::initializer_list<uint8_t> addresses) {
  radio::ReceiverPanelState r;
  r.name = name;
  for (uint8_t a : addresses) r.polled[a] = true;
  return r;
}

// Only the state varies between clients. The name, host, port and packet count are fixed, so every
// client hint starts with the same base text and the tests compare what the state adds.
radio::ClientPanelState PanelClient(int state) {
  radio::ClientPanelState c;
  c.name = "Офис";
  c.host = "10.0.0.7";
  c.port = 3601;
  c.state = state;
  c.packets = 12;
  return c;
}

}  // namespace

TEST(DevicePanel, TilesGoDownTheStripExtraReceiversFirst) {
  std::vector<radio::ReceiverPanelState> receivers{PanelReceiver("Склад", {7, 3}), PanelReceiver("Дом", {5})};
  receivers[0].fault = true;
  // Both the receiver and its address 7 are at fault, while address 3 is not. The layout has to
  // keep address 3 lime, so an address tile's first colour does not come from the receiver's
  // fault.
  receivers[0].address_fault[7] = true;
  const std::vector<radio::ClientPanelState> clients{PanelClient(0), PanelClient(2)};
  const auto tiles = radio::LayoutDevicePanel(receivers, clients);
  struct Expected {
    radio::DeviceTileKind kind;
    int left, top;
    uint32_t tag;
    uint32_t color;
    const char* hint;
  };
  const uint32_t client = radio::kClientTileBit;
  // A tile is followed 28 lower by the next one of its group, and a new receiver or the first
  // client after addresses gets 4 more: 4, 32, 60, then 60 + 28 + 4 = 92. The tag holds the
  // position in the low 16 bits and the address above them, so address 5 of receiver 1 is 1 + 5 *
  // 65536 = 327681.
  const std::vector<Expected> expected{
      {radio::DeviceTileKind::Receiver, 4, 4, 0, radio::kTileRed, "Склад"},
      {radio::DeviceTileKind::Address, 8, 32, 3u << 16, radio::kTileLime, "ТДВ-Э 3"},
      {radio::DeviceTileKind::Address, 8, 60, 7u << 16, radio::kTileRed, "ТДВ-Э 7"},
      {radio::DeviceTileKind::Receiver, 4, 92, 1, radio::kTileLime, "Дом"},
      {radio::DeviceTileKind::Address, 8, 120, 1 + (5u << 16), radio::kTileLime, "ТДВ-Э 5"},
      {radio::DeviceTileKind::Client, 4, 152, client, radio::kTileSilver, "Сервер радиопакетов Офис (10.0.0.7:3601)"},
      {radio::DeviceTileKind::Client, 4, 180, client | 1, radio::kTileYellow,
       "Сервер радиопакетов Офис (10.0.0.7:3601)\nПодсоединение к серверу..."},
  };
  ASSERT_EQ(tiles.size(), expected.size());
  for (size_t i = 0; i < tiles.size(); ++i) {
    SCOPED_TRACE("tile " + std::to_string(i));
    EXPECT_EQ(tiles[i].kind, expected[i].kind);
    EXPECT_EQ(tiles[i].left, expected[i].left);
    EXPECT_EQ(tiles[i].top, expected[i].top);
    EXPECT_EQ(tiles[i].tag, expected[i].tag);
    EXPECT_EQ(tiles[i].color, expected[i].color);
    EXPECT_EQ(tiles[i].hint, expected[i].hint);
  }
}

TEST(DevicePanel, RefreshTellsEachTilesState) {
  std::vector<radio::ReceiverPanelState> receivers{PanelReceiver("Склад", {3}), PanelReceiver("Дом", {5})};
  // The receiver alone is marked, not its address 3. Refreshing still turns the address tile red
  // with its own error text, unlike the layout, which leaves such a tile lime.
  receivers[0].fault = true;
  receivers[0].error_text = "Не подсоединен...";
  receivers[1].packets = 40;
  receivers[1].address_packets[5] = 31;
  receivers[1].noise = 98;
  std::vector<radio::ClientPanelState> clients{PanelClient(0)};
  auto tiles = radio::LayoutDevicePanel(receivers, clients);
  ASSERT_EQ(tiles.size(), 5u);
  for (auto& t : tiles) radio::RefreshDeviceTile(t, receivers, clients);
  EXPECT_EQ(tiles[0].hint, "Склад\nОшибка: Не подсоединен...");
  EXPECT_EQ(tiles[0].color, radio::kTileRed);
  EXPECT_EQ(tiles[1].hint, "ТДВ-Э A=3\nОшибка: ФНВ недоступен...");
  EXPECT_EQ(tiles[1].color, radio::kTileRed);
  EXPECT_EQ(tiles[2].hint, "Дом\nПринято пакетов: 40");
  EXPECT_EQ(tiles[3].hint, "ТДВ-Э A=5\nПринято пакетов: 31\nУровень фона: -61 дБ");
  EXPECT_EQ(tiles[3].color, radio::kTileLime);
  // An address tile whose position is past the extra receivers belongs to
  // the workbench's own receiver.
  radio::DeviceTile stray;
  // Position 9 is past the two receivers given here. The counts expected below, 31 packets and
  // noise 98, are those of `receivers[1]`, the last in the list.
  stray.tag = 9 + (5u << 16);
  radio::RefreshDeviceTile(stray, receivers, clients);
  EXPECT_EQ(stray.hint, "ТДВ-Э A=5\nПринято пакетов: 31\nУровень фона: -61 дБ");

  // The client's states; an unknown one keeps the colour.
  const std::string base = "Сервер радиопакетов Офис (10.0.0.7:3601)";
  struct Case {
    int state;
    uint32_t color;
    std::string hint;
  };
  // The cases run in this order on one tile. State 6 is expected red because state 5 left it red;
  // its hint, however, falls back to the bare base text.
  for (const Case& c : std::vector<Case>{{1, radio::kTileRed, base + "\nОшибка открытия сокета..."},
                                         {3, radio::kTileLime, base + "\nПринято пакетов: 12"},
                                         {4, radio::kTileRed, base + "\nАвторизация не удалась..."},
                                         {5, radio::kTileRed, base + "\nОшибка чтения сокета TCP..."},
                                         {6, radio::kTileRed, base}}) {
    clients[0].state = c.state;
    radio::RefreshDeviceTile(tiles[4], receivers, clients);
    EXPECT_EQ(tiles[4].color, c.color) << c.state;
    EXPECT_EQ(tiles[4].hint, c.hint) << c.state;
  }
}
