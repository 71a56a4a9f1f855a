// The GDU-31 module tiles on their sheets: adding by identifier, names that
// never come back, selection, pending identifiers, the reading label and
// the LEDs, the layout, and the menus' events. The sheets leave a
// screenshot.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <cstring>
#include <vector>

#include "gas/ui/gdu_radio_tiles.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

using gas_ui::GDLIST;
using gas_ui::KIOLIST;

// Builds a 20-byte reading packet by hand: element type in byte 5, state low byte first in 12 and
// 13, the float as it lies in memory from 14. Bytes 2 to 4 stay zero, since the tile has its
// identifier from Add.
std::vector<uint8_t> TileY(uint8_t type, uint16_t state, float value) {
  std::vector<uint8_t> p(20, 0);
  p[0] = 20;
  p[1] = 'Y';
  p[5] = type;
  p[12] = state & 0xFF, p[13] = state >> 8;
  std::memcpy(&p[14], &value, 4);
  p[18] = 88;
  return p;
}

TEST(GduTileListTest, TilesAreFoundByIdentifierAndNamesNeverReturn) {
  testsupport::EnsureApp();
  QWidget sheet;
  // Two columns take 24 pixels beyond the tiles, two margins and one gap of 8 each; the sheet has
  // 26, so the third tile must wrap.
  sheet.resize(16 + 2 * gas_ui::TFrameGd::kWidth + 10, 400);
  GDLIST list(&sheet);
  auto* a = list.Add({1077, 23});
  auto* b = list.Add({1077, 24});
  EXPECT_NE(a, b);
  EXPECT_EQ(list.Add({1077, 23}), a);
  // The repeated Add of 1077-23 above must not use up a number, so this tile is the third and not
  // the fourth. Identifier 0-0 gets a tile like any other.
  EXPECT_EQ(list.Add({0, 0})->objectName().toStdString(), "FrameGd3");
  EXPECT_EQ(a->objectName().toStdString(), "FrameGd1");
  EXPECT_EQ(a->LabelId->text().toStdString(), "23-1077");
  EXPECT_EQ(list.IndexOfId({1077, 24}), 1);
  // Two columns: the third tile starts the second row.
  EXPECT_EQ(list.Get(1)->pos(), QPoint(8 + gas_ui::TFrameGd::kWidth + 8, 8));
  EXPECT_EQ(list.Get(2)->pos(), QPoint(8, 8 + gas_ui::TFrameGd::kHeight + 8));

  a->ShowPacket(TileY(0, 0x0044, 0).data());
  EXPECT_EQ(a->LabelValue->text().toStdString(), "Er2");
  b->ShowPacket(TileY(1, 10, -0.2f).data());
  EXPECT_EQ(b->LabelValue->text().toStdString(), "ПРОГ");
  EXPECT_NE(b->toolTip().toStdString().find("Датчик: MIPEX"), std::string::npos);

  list.Select(b);
  EXPECT_TRUE(b->selected);
  EXPECT_FALSE(a->selected);
  // The tile is looked up by the identifier it still has. Once SetBlockId gives it the pending
  // one, the mark goes back to 0.
  list.SetPendingId({1077, 23}, {1077, 25});
  EXPECT_EQ(a->pending.Value(), BLOCK_ID({1077, 25}).Value());
  a->SetBlockId({1077, 25});
  EXPECT_EQ(a->pending.Value(), 0u);
  EXPECT_FALSE(testsupport::Screenshot(sheet, "gdu_sensor_tiles").empty());

  list.DeleteById({1077, 24});
  list.Delete(0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(5), nullptr);
  // Only one tile is left, yet the name continues the running number: FrameGd4, not FrameGd2.
  EXPECT_EQ(list.Add({5, 5})->objectName().toStdString(), "FrameGd4");
}

TEST(GduTileListTest, KioTilesBlinkAndMenusRaiseTheirEvents) {
  testsupport::EnsureApp();
  QWidget sheet;
  sheet.resize(300, 200);
  KIOLIST list(&sheet);
  auto* t = list.Add({7, 22});
  t->SetLed(0, 0xF9);  // green
  t->SetLed(1, 6);     // red blinking
  t->SetLed(12, 1);    // no such LED
  EXPECT_EQ(t->LedColour(0), 0x00FF00u);
  // The blink phase at the start is not assumed, so the colour is compared with itself across one
  // Blink.
  const uint32_t before = t->LedColour(1);
  list.Blink();
  EXPECT_NE(t->LedColour(1), before);
  EXPECT_EQ(t->LedColour(0), 0x00FF00u);
  EXPECT_FALSE(testsupport::Screenshot(sheet, "gdu_kio_tiles").empty());

  int serial = 0, removed = 0;
  t->OnSerial = [&](gas_ui::TFrameKio*) { ++serial; };
  t->OnDelete = [&](gas_ui::TFrameKio*) { ++removed; };
  // Each event must come from exactly one action of the menu. The handlers only count, so the tile
  // outlives the loop.
  for (QAction* a : t->Popup->actions()) a->trigger();
  EXPECT_EQ(serial, 1);
  EXPECT_EQ(removed, 1);
  // Unbound events do nothing.
  auto* gd_sheet = new QWidget(&sheet);
  GDLIST gd(gd_sheet);
  for (QAction* a : gd.Add({1, 1})->Popup->actions()) a->trigger();
}

}  // namespace
