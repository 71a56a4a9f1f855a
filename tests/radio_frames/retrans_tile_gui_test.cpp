// The retransmitter tile as the network model feeds it: the count of its
// table's entries, the blocks it relayed (one entry a block, the newer
// level), its activity mark, tamper and case pictures, the mains failure,
// the ДГБ lines and the version-bound menu items.

#include "radio/frames/ui/retrans_tile.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QCoreApplication>

#include <string>
#include <vector>

#include "radio/levels.h"
#include "radio/packet_format.h"
#include "radio/retrans_network.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

// An 'R' packet of retransmitter `via` (year 20) carrying `inner` (CRC set).
std::vector<uint8_t> TileForwarded(uint16_t via, std::vector<uint8_t> inner) {
  // The inner packet gets its length and checksum before it is copied, because later changes to it
  // would not reach p. It starts at byte 11 of the outer packet, and both lengths must fit in one
  // byte.
  inner[0] = static_cast<uint8_t>(inner.size());
  radio::SetPacketCrc(inner);
  std::vector<uint8_t> p{0, 'R', 0, 0, 0, 0, static_cast<uint8_t>(via & 0xFF), static_cast<uint8_t>(via >> 8), 20, 1, 0};
  p.insert(p.end(), inner.begin(), inner.end());
  // Room for the outer checksum is added before the length is taken, so the length byte counts it
  // too: an inner packet of 24 bytes gives 24 + 12 = 36.
  p.push_back(0);
  p[0] = static_cast<uint8_t>(p.size());
  radio::SetPacketCrc(p);
  return p;
}

// A table 'Q' of retransmitter 20-5 of `length` bytes (entries of 20-6).
std::vector<uint8_t> TileTable(size_t length) {
  // The header takes bytes 0 to 7: the number from byte 2, the year at 4, the firmware at 5 and
  // the zone at 6. Five-byte entries follow from byte 8.
  std::vector<uint8_t> q(length, 0);
  q[1] = 'Q';
  q[2] = 5;
  q[4] = 20;
  q[5] = 62;
  q[6] = 1;
  q[7] = 60;
  // The strict comparison leaves at least one byte after the last entry for the checksum. Length
  // 14 holds one entry at 8..12, length 24 holds three, and length 8 holds none.
  for (size_t at = 8; at + 5 < length; at += 5) {
    q[at] = 6;
    q[at + 2] = 20;
    q[at + 3] = 2;
    // An entry ends with the zone and then the level at which the neighbour was heard; it has no
    // byte for firmware.
    q[at + 4] = 90;
  }
  return q;
}

}  // namespace

TEST(RetransTile, TableLengthGivesTheCountOfNeighbours) {
  testsupport::EnsureApp();
  // The entries all name 20-6, so the label counts entries and not different neighbours. Length 44
  // holds exactly seven; length 60 holds ten, yet the label stays at 7.
  const std::pair<size_t, const char*> cases[] = {{8, "Доступно: 0"}, {14, "Доступно: 1"}, {44, "Доступно: 7"},
                                                  {60, "Доступно: 7"}};
  for (const auto& [length, shown] : cases) {
    // A new network for each length keeps the count of the previous table out of the next case.
    radio::RetransNetwork net;
    ASSERT_TRUE(net.OnRetransPacket(TileForwarded(5, TileTable(length)))) << length;
    TFrameRtr tile(nullptr);
    tile.SetTile(net.tiles().at(0));
    EXPECT_EQ(tile.LabelRtrCnt->text().toStdString(), shown) << length;
  }
}

TEST(RetransTile, RelayedBlocksActivityAndStates) {
  testsupport::EnsureApp();
  radio::RetransNetwork net;
  net.OnRetransPacket(TileForwarded(5, TileTable(24)));
  // The same table sent again is still accepted. Neither of the two lights the activity mark,
  // which waits for OnForwarded.
  ASSERT_TRUE(net.OnRetransPacket(TileForwarded(5, TileTable(24))));
  TFrameRtr tile(nullptr);
  tile.SetTile(net.tiles().at(0));
  EXPECT_TRUE(tile.ImageLed->isHidden());
  // Block 20-123 relayed twice (levels 100 then 140), block 20-7 once.
  const std::vector<uint8_t> block{0, 'G', 123, 0, 20, 0, 0};
  net.OnForwarded(TileForwarded(5, block), 100);
  net.OnForwarded(TileForwarded(5, std::vector<uint8_t>{0, 'G', 7, 0, 20, 0, 0}), 90);
  net.OnForwarded(TileForwarded(5, block), 140);
  // This reference is read only until the next packet; the later checks fetch the tile from the
  // network again.
  const radio::RetransTile& model = net.tiles().at(0);
  ASSERT_EQ(model.heard.size(), 2u);
  EXPECT_EQ(model.heard[0].first.Number, 7) << "sorted by identifier";
  EXPECT_EQ(model.heard[1].first.Number, 123);
  EXPECT_EQ(model.heard[1].second, 140) << "the newer level";
  tile.SetTile(model);
  EXPECT_EQ(tile.LabelCnts->text().toStdString(), "2");
  EXPECT_FALSE(tile.ImageLed->isHidden());
  EXPECT_NE(tile.toolTip().toStdString().find("Доступные радиоблоки:\n1. 20-7  Уровень="), std::string::npos)
      << tile.toolTip().toStdString();
  // A replayed packet sets the level only.
  net.OnForwarded(TileForwarded(5, std::vector<uint8_t>{0, 'G', 9, 0, 20, 0, 0}), 50, false);
  // Block 20-9 would have been a third entry had the replayed packet counted as a relayed one.
  EXPECT_EQ(net.tiles().at(0).heard.size(), 2u);
  // The mark goes 300 ticks after the last packet.
  for (int i = 0; i < radio::RetransTile::kActivityTicks - 1; ++i) EXPECT_FALSE(net.Tick());
  // Tick returns true only on the step that puts the mark out, which tells the caller to feed the
  // tile again.
  EXPECT_TRUE(net.Tick());
  tile.SetTile(net.tiles().at(0));
  EXPECT_TRUE(tile.ImageLed->isHidden());

  // Another retransmitter relays this one's own packet: only the mark.
  net.OnRetransPacket(TileForwarded(8, std::vector<uint8_t>(24, 0)));
  // The sender inside the packet, 5 with year 20, is the retransmitter of the first tile and not a
  // radio block. Its activity therefore goes back to the full count while its list of heard blocks
  // stays at two.
  net.OnForwarded(TileForwarded(8, std::vector<uint8_t>{0, 'Z', 5, 0, 20, 0, 0}), 70);
  EXPECT_EQ(net.tiles().at(0).activity, radio::RetransTile::kActivityTicks);
  EXPECT_EQ(net.tiles().at(0).heard.size(), 2u);

  // Outputs: external tamper open, case closed; a mains failure hides both.
  auto state = [](uint8_t kind, uint8_t value) {
    // Byte 10 selects the input and byte 11 gives its state: kind 2 is the external tamper, 1 the
    // case and 0 the mains, where value 0 means the mains has failed.
    std::vector<uint8_t> p(16, 0);
    p[1] = 'p';
    p[2] = 5;
    p[4] = 20;
    p[5] = 62;
    p[10] = kind;
    p[11] = value;
    return TileForwarded(5, p);
  };
  // Each packet changes one input and leaves the others as they were, so both pictures can be
  // checked after a single SetTile.
  net.OnRetransPacket(state(2, 1));
  net.OnRetransPacket(state(1, 0));
  tile.SetTile(net.tiles().at(0));
  EXPECT_FALSE(tile.ImageExTamper1->isHidden());
  EXPECT_TRUE(tile.ImageExTamper0->isHidden());
  EXPECT_FALSE(tile.ImageInTamper0->isHidden());
  EXPECT_EQ(tile.ImageExTamper1->toolTip().toStdString(), "Внешний тампер разомкнут");
  net.OnRetransPacket(state(0, 0));
  tile.SetTile(net.tiles().at(0));
  EXPECT_EQ(tile.LabelFon->text().toStdString(), "Нет ~220");
  EXPECT_TRUE(tile.ImageExTamper1->isHidden());
  EXPECT_TRUE(tile.ImageInTamper0->isHidden());
  EXPECT_EQ(tile.ShapeBrush(), QColor(0xC0, 0xC0, 0xC0));
  // Its own packet clears the mains failure again.
  net.OnForwarded(TileForwarded(5, std::vector<uint8_t>{0, 'Z', 5, 0, 20, 0, 0}), 70);
  tile.SetTile(net.tiles().at(0));
  EXPECT_EQ(tile.LabelFon->text().toStdString(), "") << "the noise text returns with the next table";
  EXPECT_EQ(tile.ShapeBrush(), QColor(0xD0, 0xFF, 0xD0));
  net.OnRetransPacket(TileForwarded(5, TileTable(24)));
  tile.SetTile(net.tiles().at(0));
  // A position of 0 from rfind means the text starts with the prefix; the level after it is left
  // open.
  EXPECT_EQ(tile.LabelFon->text().toStdString().rfind("Фон ", 0), 0u) << tile.LabelFon->text().toStdString();

  // The ДГБ state record of firmware 62: title and lines.
  std::vector<uint8_t> dgb(24, 0);
  dgb[1] = 'p';
  dgb[2] = 5;
  dgb[4] = 20;
  dgb[5] = 62;
  dgb[10] = 250;
  // The zero in the third byte is the battery voltage, so that line is left out and temperature
  // moves up to index 3, after version, charge and current. The last two bytes, 1 and 3, read as
  // version 3.1.
  const uint8_t record[12] = {96, 71, 0, 2, 24, 252, 1, 254, 0, 0, 1, 3};
  std::copy(record, record + 12, dgb.begin() + 11);
  net.OnRetransPacket(TileForwarded(5, dgb));
  const radio::RetransTile& with_dgb = net.tiles().at(0);
  EXPECT_EQ(with_dgb.dgb_title, "Параметры ДГБ V3.1");
  ASSERT_GE(with_dgb.dgb_info.size(), 4u);
  EXPECT_EQ(with_dgb.dgb_info[1], "Заряд АКБ: 99 %");
  EXPECT_EQ(with_dgb.dgb_info[3], "Температура АКБ: -2.5 С");
  tile.SetTile(with_dgb);
  // The tile has not been shown yet, so isVisible would be false for any child; isVisibleTo asks
  // whether the picture would appear along with its parent.
  EXPECT_TRUE(tile.ImageInfo->isVisibleTo(&tile));
  tile.resize(TFrameRtr::kWidth, TFrameRtr::kHeight);
  EXPECT_FALSE(testsupport::Screenshot(tile, "retrans_tile").empty());
}

TEST(RetransTile, MenuItemsFollowTheFirmwareVersion) {
  testsupport::EnsureApp();
  const std::pair<uint8_t, std::array<bool, 3>> cases[] = {
      {19, {false, false, false}}, {20, {true, false, false}}, {60, {true, true, true}}};
  for (const auto& [version, shown] : cases) {
    radio::RetransNetwork net;
    // This packet goes in without an outer 'R' packet, so its length of 14 is written by hand.
    // Byte 5 is the firmware and byte 11 the zone.
    std::vector<uint8_t> zone{14, 'Z', 5, 0, 20, version, 0, 0, 0, 0, 0, 1, 0, 0};
    radio::SetPacketCrc(zone);
    ASSERT_TRUE(net.OnRetransPacket(zone));
    TFrameRtr tile(nullptr);
    tile.SetTile(net.tiles().at(0));
    // The popup handler is called directly, after SetTile, since the items depend on the firmware
    // the tile was given.
    tile.PopupMenu1Popup();
    EXPECT_EQ(tile.pmWakeUp->isVisible(), shown[0]) << int(version);
    EXPECT_EQ(tile.pmAskDgb->isVisible(), shown[1]) << int(version);
    EXPECT_EQ(tile.pmDgbUpdatePO->isVisible(), shown[2]) << int(version);
  }
}

TEST(RetransTile, LooksOfANewAMarkedAndAClickedTile) {
  testsupport::EnsureApp();
  radio::RetransNetwork net;
  std::vector<uint8_t> zone{14, 'Z', 5, 0, 20, 30, 0, 0, 0, 0, 0, 1, 0, 0};
  radio::SetPacketCrc(zone);
  ASSERT_TRUE(net.OnRetransPacket(zone));
  TFrameRtr tile(nullptr);
  EXPECT_EQ(tile.LabelZona->text().toStdString(), "--");
  tile.SetTile(net.tiles().at(0));
  struct Shown {
    QLabel* label;
    const char* text;
  };
  for (const Shown& c : {Shown{tile.Label1, "Ретранслятор"}, Shown{tile.LabelId, "20-5"}, Shown{tile.LabelZona, "1"},
                         Shown{tile.LabelFon, "---"}, Shown{tile.LabelRtrCnt, "---"}})
    EXPECT_EQ(c.label->text().toStdString(), c.text) << c.label->objectName().toStdString();
  EXPECT_EQ(tile.ShapeBrush(), QColor(0xFF, 0xFF, 0xB9)) << "light yellow until its first table";

  // Marked by a neighbour's table: white, a green frame of 3, the level
  // instead of the noise and the count.
  std::vector<uint8_t> other{14, 'Z', 6, 0, 20, 30, 0, 0, 0, 0, 0, 1, 0, 0};
  radio::SetPacketCrc(other);
  net.OnRetransPacket(other);
  // The single entry in the table of 20-6 names 20-5 with level 100; this is what lets
  // ShowNeighbours mark the tile of 20-5.
  net.OnRetransPacket(TileForwarded(6, {0, 'Q', 6, 0, 20, 30, 1, 40, 5, 0, 20, 1, 100, 0}));
  net.ShowNeighbours(BLOCK_ID{6, 20});
  tile.SetTile(*net.Find(BLOCK_ID{5, 20}));
  EXPECT_EQ(tile.ShapeBrush(), QColor(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(tile.ShapePen(), QColor(0, 0xFF, 0));
  EXPECT_EQ(tile.ShapePenWidth(), 3);
  EXPECT_FALSE(tile.LabelInfo->isHidden());
  EXPECT_EQ(tile.LabelInfo->text().toStdString(), radio::RssiToText(100, false) + " дБ");
  EXPECT_TRUE(tile.LabelFon->isHidden());
  EXPECT_TRUE(tile.LabelRtrCnt->isHidden());

  // A click draws a red frame of 3 after the workbench marked; the next
  // clearing of the marks takes it away.
  int clicks = 0;
  // The callback clears the marks and feeds the tile while the click is still being handled. The
  // red frame has to be drawn after it returns, or this SetTile would paint over it.
  tile.Clicked = [&](TFrameRtr* t) {
    ++clicks;
    net.ClearMarks();
    t->SetTile(*net.Find(BLOCK_ID{5, 20}));
  };
  tile.resize(TFrameRtr::kWidth, TFrameRtr::kHeight);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(70, 40), QPointF(70, 40), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // sendEvent delivers the press before it returns, and the press alone counts as a click.
  QCoreApplication::sendEvent(&tile, &press);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(tile.ShapePen(), QColor(0xFF, 0, 0));
  EXPECT_EQ(tile.ShapePenWidth(), 3);
  EXPECT_FALSE(tile.LabelFon->isHidden());
  tile.SetTile(*net.Find(BLOCK_ID{5, 20}));
  EXPECT_EQ(tile.ShapePen(), QColor(0xFF, 0, 0)) << "the same look keeps the red frame";
  // The callback had already removed the marks, so the model looks the same before and after this
  // call. The red frame goes because a clearing took place, not because the look changed.
  net.ClearMarks();
  tile.SetTile(*net.Find(BLOCK_ID{5, 20}));
  EXPECT_EQ(tile.ShapePen(), QColor(0, 0, 0));
  EXPECT_EQ(tile.ShapePenWidth(), 1);
}

TEST(RetransTile, ATableGivesATileMadeWithoutItsFirmwareAndZoneThem) {
  testsupport::EnsureApp();
  // The neighbour 20-6 gets its tile from 20-5's table with firmware 0 and
  // the zone that table gives; its own table tells firmware 62, zone 3.
  radio::RetransNetwork net;
  // Set before the first table arrives, as the tile of 20-6 is expected right after that table is
  // taken.
  net.do_diagram = true;
  ASSERT_TRUE(net.OnRetransPacket(TileForwarded(5, TileTable(14))));
  ASSERT_NE(net.Find(BLOCK_ID{6, 20}), nullptr);
  EXPECT_EQ(net.Find(BLOCK_ID{6, 20})->firmware, 0);
  ASSERT_TRUE(net.OnRetransPacket(TileForwarded(6, {0, 'Q', 6, 0, 20, 62, 3, 40, 5, 0, 20, 1, 100, 0})));
  const radio::RetransTile* six = net.Find(BLOCK_ID{6, 20});
  EXPECT_EQ(six->firmware, 62);
  EXPECT_EQ(six->zone, 3);
  // The network's own answer must follow too: 3 from the table of 20-6, no longer the 2 from the
  // entry in the table of 20-5.
  EXPECT_EQ(net.ZoneOf(BLOCK_ID{6, 20}), 3);
  TFrameRtr tile(nullptr);
  tile.SetTile(*six);
  EXPECT_EQ(tile.LabelZona->text().toStdString(), "3");
  tile.PopupMenu1Popup();
  // With firmware still 0 both items would be hidden, so this shows that the later version reached
  // the menu.
  EXPECT_TRUE(tile.pmAskDgb->isVisible());
  EXPECT_TRUE(tile.pmWakeUp->isVisible());
}

TEST(RetransTile, MenuItemsInTheirOrderAndSubmenus) {
  testsupport::EnsureApp();
  TFrameRtr tile(nullptr);
  std::vector<std::string> top;
  // A submenu appears here as an action with its title. A separator would add an empty text, so
  // the comparison also fixes that there are none.
  for (QAction* a : tile.PopupMenu1->actions()) top.push_back(a->text().toStdString());
  const std::vector<std::string> expected{"Изменить серийный номер",
                                          "Изменить настройки радиоинтерфейса",
                                          "Изменить настройки",
                                          "Запросить количество перезапусков",
                                          "Электросчётчики",
                                          "Реле",
                                          "Запросить таблицу ретрансляции",
                                          "Удалить",
                                          "Обновление ПО",
                                          "Запуск обновления ПО",
                                          "Перезапуск ретранслятора",
                                          "Выполнить однократное считывание данных",
                                          "Считывание данных с одного радиоблока",
                                          "ДГБ Kenit"};
  EXPECT_EQ(top, expected);
  auto* relay = tile.findChild<QMenu*>("pmRele");
  ASSERT_NE(relay, nullptr);
  ASSERT_EQ(relay->actions().size(), 2);
  EXPECT_EQ(relay->actions()[0]->text().toStdString(), "Включить реле (замкнуть)");
  EXPECT_EQ(relay->actions()[1]->text().toStdString(), "Выключить реле (разомкнуть)");
  std::vector<std::string> asked;
  tile.Command = [&](TFrameRtr*, const std::string& item) { asked.push_back(item); };
  // The handler receives the text of the item, not its position, so a changed caption also changes
  // what the receiver must compare with.
  relay->actions()[1]->trigger();
  EXPECT_EQ(asked, std::vector<std::string>{"Выключить реле (разомкнуть)"});
}
