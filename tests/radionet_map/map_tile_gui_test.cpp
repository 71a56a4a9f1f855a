// The radio block tile and its links: colours of the states and of the
// selection, the layouts of the view modes, the kind's picture, the links
// it owns (one per other tile), the hint and the information list, and the
// link control's bounds, label and triangle.

#include "radionet/map/ui/radio_block_tile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include <memory>
#include <string>

#include "foundation/fast_ini_file.h"
#include "radionet/map/map_link_geometry.h"
#include "radionet/map/map_setup.h"
#include "radionet/map/ui/map_link.h"
#include "radionet/map/ui/map_window.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

// Builds TFrameRadioBlock tiles and TMapLink controls on a plain 800 by 600 widget, or in one test
// on a TFormMap, and reads back colours, sizes, labels and links. The settings travel through the
// global radionet::MapSetup(), so a test writes BlockSize, LinkType or LinksBold there before it
// creates the tile or link that must obey them; the fixture restores the defaults on both sides of
// a test. A link is made by AddLink on the tile it ends at, takes its two ends from the tile
// centres and becomes a child of the same parent. The derived fixture further down keeps one such
// pair of tiles alive for the link tests.
class MapTileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    radionet::MapSetup() = MAPSETUP{};
    map_ = std::make_unique<QWidget>();
    map_->resize(800, 600);
  }
  void TearDown() override { radionet::MapSetup() = MAPSETUP{}; }
  // Parent of the tiles. Tiles on the stack of a test body end before the fixture does, and a
  // QWidget leaves its parent when destroyed, so nothing is deleted twice.
  std::unique_ptr<QWidget> map_;
};

TEST_F(MapTileTest, SelectionColourComesAndGoes) {
  TFrameRadioBlock tile(map_.get());
  EXPECT_EQ(tile.Shape->Color(), 0xC0C0C0u);
  tile.SetDeviceType(radionet::kKindTdvk);
  tile.UpdateHint();
  EXPECT_EQ(tile.ColorState, radionet::kColorPlain);
  EXPECT_EQ(tile.Shape->Color(), 0xFFFFFFu);
  tile.SetSelected(true);
  EXPECT_TRUE(tile.IsSelected());
  EXPECT_EQ(tile.Shape->Color(), 0xFFC1C1u);
  // A second selection must not store the selection colour as the one to return to: one
  // deselection afterwards still gives white.
  tile.SetSelected(true);
  tile.SetSelected(false);
  EXPECT_EQ(tile.Shape->Color(), 0xFFFFFFu);
  // UpdateColor during a selection ends the selection colour.
  tile.SetSelected(true);
  tile.UpdateColor();
  EXPECT_FALSE(tile.IsSelected());
  EXPECT_EQ(tile.ColorState, radionet::kColorPlain);
  EXPECT_TRUE(tile.Hint().startsWith(QString::fromUtf8("Тип: ТДВ-К\n")));
}

TEST_F(MapTileTest, ViewModesLayTheTileOut) {
  TFrameRadioBlock tile(map_.get());
  EXPECT_EQ(tile.size(), QSize(50, 43));
  tile.SetDeviceType(radionet::kKindRetransmitter);
  tile.SetZona(4);
  // The tile is never shown, so isVisible() would be false here; isVisibleTo() asks whether the
  // label would appear if the tile did.
  EXPECT_TRUE(tile.LabelZona->isVisibleTo(&tile));
  EXPECT_EQ(tile.LabelZona->text().toStdString(), "4");
  const struct {
    uint8_t mode;
    uint8_t kind;
    QSize size;
    bool circle;
    bool id_shown;
  } cases[] = {
      {1, radionet::kKindIrbas, {30, 14}, false, true}, {1, radionet::kKindRetransmitter, {16, 16}, true, false},
      {2, radionet::kKindIrbas, {16, 16}, true, false}, {2, radionet::kKindTdve, {16, 16}, false, false},
      {3, radionet::kKindIrbas, {60, 60}, false, true}, {0, radionet::kKindTdve, {50, 43}, false, true},
  };
  for (const auto& c : cases) {
    // Set before the constructor runs, because the new tile takes its layout from the settings.
    radionet::MapSetup().BlockSize = c.mode;
    TFrameRadioBlock t(map_.get());
    t.SetDeviceType(c.kind);
    // The casts make gtest print numbers; a uint8_t would be streamed as a character.
    EXPECT_EQ(t.size(), c.size) << int(c.mode) << " " << int(c.kind);
    EXPECT_EQ(t.Shape->Circle(), c.circle) << int(c.mode) << " " << int(c.kind);
    EXPECT_EQ(t.LabelId->isVisibleTo(&t), c.id_shown) << int(c.mode) << " " << int(c.kind);
    EXPECT_EQ(t.LabelZona->isVisibleTo(&t), !radionet::IsOrdinaryKind(c.kind));
  }
  // From mode 1 to 3 the identifier keeps its small font.
  radionet::MapSetup().BlockSize = 1;
  TFrameRadioBlock small(map_.get());
  EXPECT_EQ(small.LabelId->font().pointSize(), 6);
  small.SetViewMode(3);
  EXPECT_EQ(small.LabelId->font().pointSize(), 6);
  EXPECT_EQ(small.size(), QSize(60, 60));
}

TEST_F(MapTileTest, IdentifierAndTdveNumberLabels) {
  TFrameRadioBlock tile(map_.get());
  // The upper 16 bits hold the first number and the lower 16 the second, so (11 << 16) + 1 reads
  // "11-1".
  tile.SetBlockId((11u << 16) + 1);
  EXPECT_EQ(tile.LabelId->text().toStdString(), "11-1");
  TFrameRadioBlock tdve(map_.get());
  tdve.SetDeviceType(radionet::kKindTdve);
  tdve.SetMasterIndex(7);
  EXPECT_EQ(tdve.LabelId->text().toStdString(), "ТДВ-Э 7");
  // A tile of 50 by 43 that fills the area exactly counts as inside; one pixel to the right its
  // edge is at 51, past 50.
  EXPECT_TRUE(tdve.IsInside(0, 0, 50, 43));
  tdve.move(1, 0);
  EXPECT_FALSE(tdve.IsInside(0, 0, 50, 43));
}

TEST_F(MapTileTest, SectionRoundTripThroughTheTile) {
  TFrameRadioBlock tile(map_.get());
  tile.SetDeviceType(radionet::kKindRetransmitter);
  tile.SetBlockId((11u << 16) + 42);
  tile.SetZona(3);
  tile.RtrStatus = "Активен";
  tile.RtrTable.Add({BLOCK_ID{1, 2}, 5, -77});
  tile.move(123, 45);
  TFastIniFile ini("", true);
  tile.SaveToIni(*ini.AddSection("0"));
  TFrameRadioBlock back(map_.get());
  // Loading has to rebuild what the section does not hold as such: the label texts, the widget
  // position and the colour state, which follows from the status text of a retransmitter.
  ASSERT_TRUE(back.LoadFromIni(*ini.FindSection("0")));
  EXPECT_EQ(back.DeviceType, radionet::kKindRetransmitter);
  EXPECT_EQ(back.LabelId->text().toStdString(), "11-42");
  EXPECT_EQ(back.LabelZona->text().toStdString(), "3");
  EXPECT_EQ(back.pos(), QPoint(123, 45));
  EXPECT_EQ(back.RtrTable.Count(), 1);
  EXPECT_EQ(back.ColorState, radionet::kColorGood);
  ini.LoadFromBytes({});
}

TEST_F(MapTileTest, TheInformationListStartsSelected) {
  TFrameRadioBlock tile(map_.get());
  tile.SetDeviceType(radionet::kKindIrbas);
  tile.SetBlockId((21u << 16) + 300);
  tile.SetReceivers("5", "-80/-85", "", "");
  QListWidget list;
  // A leftover row shows that filling replaces the contents: row 0 must be the identifier
  // afterwards, not "old".
  list.addItem("old");
  tile.FillInfoList(&list);
  EXPECT_EQ(list.item(0)->text().toStdString(), "Радиоблок: 21-300");
  EXPECT_EQ(list.item(1)->text().toStdString(), "Тип: Ирбас-УВ");
  EXPECT_EQ(list.currentRow(), 0);
  tile.UpdateHint();
  // The single item "5" is stored as two entries, the best one and its copy, yet the hint counts
  // one receiver.
  EXPECT_TRUE(tile.Hint().contains(QString::fromUtf8("\nПриёмников: 1\n")));
  // The hint shows when the mouse rests on the tile.
  QHelpEvent rest(QEvent::ToolTip, QPoint(5, 5), QPoint(5, 5));
  QApplication::sendEvent(&tile, &rest);
  EXPECT_EQ(tile.toolTip(), tile.Hint());
}

TEST_F(MapTileTest, AddingALinkTwiceKeepsOneWithTheSecondValues) {
  TFrameRadioBlock a(map_.get());
  TFrameRadioBlock b(map_.get());
  a.move(10, 10);
  b.move(300, 200);
  b.AddLink(&a, "-70,0", 0x008000, -70);
  b.AddLink(&a, "-90,0", 0x0000FF, -90);
  // Links are kept one per other tile, so the second call updates text, colour and level instead
  // of adding.
  ASSERT_EQ(b.LinkCount(), 1);
  TMapLink* link = b.GetLink(0);
  EXPECT_EQ(link->Text().toStdString(), "-90,0");
  EXPECT_EQ(link->TextColor, 0x0000FFu);
  EXPECT_FLOAT_EQ(link->Level(), -90);
  EXPECT_EQ(link->parentWidget(), map_.get());
  // The centre offset of a 50 by 43 tile is 25 and 21 in whole pixels: 10 + 25 = 35 and 10 + 21 =
  // 31 for a, 325 and 221 for b.
  EXPECT_EQ(link->StartPoint, QPoint(35, 31));
  EXPECT_EQ(link->EndPoint, QPoint(325, 221));
  EXPECT_EQ(b.GetLink(1), nullptr);
  // Bold links get pen width 2.
  radionet::MapSetup().LinksBold = 1;
  a.AddLink(&b, "x", 0, -50);
  EXPECT_EQ(a.GetLink(0)->GetPenWidth(), 2);
  // Moving a tile and updating its links follows it.
  a.move(20, 10);
  b.UpdateLinks();
  // The link stores its end points, so a moved tile shows up in it after UpdateLinks: 20 + 25 =
  // 45.
  EXPECT_EQ(b.GetLink(0)->StartPoint, QPoint(45, 31));
  b.ClearLinks();
  EXPECT_EQ(b.LinkCount(), 0);
}

TEST_F(MapTileTest, TilesKeepInsideTheMapArea) {
  TFormMap form(nullptr);
  FormMap = &form;
  TFrameRadioBlock* tile = form.AddTile();
  tile->MoveTo(-50, 100000);
  EXPECT_EQ(tile->x(), 0);
  // Both axes are limited so that the whole tile stays in view: the largest y is the map height
  // less the tile height.
  EXPECT_EQ(tile->y(), form.MapHeight() - tile->height());
  tile->MoveTo(100000, 5);
  EXPECT_EQ(tile->x(), form.MapWidth() - tile->width());
  // The kind's picture comes from the map window.
  tile->SetDeviceType(radionet::kKindTdve);
  EXPECT_FALSE(tile->Image->pixmap().isNull());
  form.Modified = false;
  // The form is a local, so the global pointer has to be cleared before it goes out of scope.
  FormMap = nullptr;
}

// ---- the link control

class MapLinkTest : public MapTileTest {
 protected:
  // A link between tiles whose centres are `from` and `to`.
  TMapLink* Bind(QPoint from, QPoint to, const QString& text, float level) {
    // Replaces the pair of the previous call, so a link pointer obtained earlier must not be used
    // after the next Bind.
    from_ = std::make_unique<TFrameRadioBlock>(map_.get());
    to_ = std::make_unique<TFrameRadioBlock>(map_.get());
    // Turns a centre into a top left corner; 25 and 21 hold for the 50 by 43 layout only, so
    // BlockSize must stay 0 in these tests.
    from_->move(from - QPoint(25, 21));
    to_->move(to - QPoint(25, 21));
    from_->show();
    to_->show();
    to_->AddLink(from_.get(), text, radionet::kLinkBlack, level);
    return to_->GetLink(0);
  }
  std::unique_ptr<TFrameRadioBlock> from_;
  std::unique_ptr<TFrameRadioBlock> to_;
};

TEST_F(MapLinkTest, ColouredLineCoversTheCentresWidenedByThePen) {
  radionet::MapSetup().LinkType = 1;
  TMapLink* link = Bind({100, 100}, {300, 150}, "-70,0", -70);
  // The centres span 200 by 50; pen width 1 on each side moves the corner to 99, 99 and gives 202
  // by 52.
  EXPECT_EQ(link->geometry(), QRect(99, 99, 202, 52));
  // grab() paints the control at once, and LabelDrawn() reports on that painting.
  link->grab();
  EXPECT_FALSE(link->LabelDrawn());
}

TEST_F(MapLinkTest, BlackLineLabelOnlyWhenThereIsRoom) {
  TMapLink* link = Bind({100, 100}, {400, 300}, "-70,0", -70);
  link->grab();
  EXPECT_TRUE(link->LabelDrawn());
  // An empty text: sized for "-99,9" but nothing but the line is drawn.
  TMapLink* empty = Bind({100, 100}, {100, 110}, "", -70);
  // A vertical line with pen 1 would be 2 wide; more than that proves that the label's width was
  // reserved.
  EXPECT_GT(empty->width(), 2);
  empty->grab();
  EXPECT_FALSE(empty->LabelDrawn());
  // A short link has no room for its label.
  TMapLink* short_link = Bind({100, 100}, {110, 105}, "-70,0", -70);
  short_link->grab();
  EXPECT_FALSE(short_link->LabelDrawn());
}

TEST_F(MapLinkTest, TriangleBaseFollowsTheLevel) {
  radionet::MapSetup().LinkType = 2;
  const struct {
    float level;
    int width;
  } cases[] = {{-120, 3}, {-30, 27}, {-70, 15}};
  for (const auto& c : cases) {
    TMapLink* link = Bind({200, 50}, {200, 250}, "", c.level);
    // The width is twice the half base plus the centre column: half widths 1, 13 and 7 give 3, 27
    // and 15.
    EXPECT_EQ(link->width(), c.width) << c.level;
    EXPECT_EQ(link->PointA, QPoint(200 - (c.width - 1) / 2, 250)) << c.level;
    // The box of a triangle includes both end rows, 250 - 50 + 1 = 201, unlike the line box with
    // its pen margin.
    EXPECT_EQ(link->height(), 201);
  }
}

TEST_F(MapLinkTest, SameColourTwiceRepaintsOnceAndUnmovedTilesChangeNothing) {
  TMapLink* link = Bind({100, 100}, {300, 200}, "-70,0", -70);
  const int before = link->RepaintRequests();
  link->SetTextColor(0x00FF00);
  link->SetTextColor(0x00FF00);
  // Only the first call changes the colour from black; the equal second one must not ask for
  // another repaint.
  EXPECT_EQ(link->RepaintRequests(), before + 1);
  const QRect bounds = link->geometry();
  const int now = link->RepaintRequests();
  link->UpdateFromTo();
  EXPECT_EQ(link->RepaintRequests(), now);
  EXPECT_EQ(link->geometry(), bounds);
  EXPECT_EQ(TMapLink(nullptr).TextColor, radionet::kLinkYellow);
}

TEST_F(MapLinkTest, ScreenshotsOfTheThreeStyles) {
  map_->setStyleSheet("background: white;");
  map_->show();
  for (uint8_t type : {0, 1, 2}) {
    radionet::MapSetup().LinkType = type;
    TMapLink* link = Bind({60, 60}, {500, 200}, "-72,5", -72.5f);
    // Bind makes a black link; -72.5 lies between -75 and -60, so it becomes 0x008000.
    link->SetTextColor(radionet::LinkColorForLevel(-72.5));
    EXPECT_FALSE(testsupport::Screenshot(*map_, "radio_map_link_type_" + std::to_string(type)).empty());
  }
}

}  // namespace
