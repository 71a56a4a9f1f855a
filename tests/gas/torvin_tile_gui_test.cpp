// The ТОРВИН-Д tile and its list: the readings shown from a status block,
// the badge and selection colours, the popup menu's service items and the
// correction item by firmware version, the layout on the panel, and the
// ".trvd" file with a save that fails half-way. The tiles leave a
// screenshot.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "gas/torvin_list_file.h"
#include "gas/ui/torvin_tile.h"
#include "platform/safe_file.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/write_fault.h"

namespace {

using gas_ui::TFrameTorvinD;
using gas_ui::TORVIND_LIST;

// Looks the label up by its object name. A wrong name is reported as a failure and gives an empty
// text, so the test runs on to its other labels instead of reading through a null pointer.
std::string LabelText(TFrameTorvinD& tile, const char* name) {
  QLabel* label = tile.findChild<QLabel*>(name);
  if (label == nullptr) {
    ADD_FAILURE() << "no label " << name;
    return "";
  }
  return label->text().toStdString();
}

// Asks isHidden and not isVisible: a child of a panel that has not been shown yet is never visible
// in Qt, while isHidden tells whether the tile itself hid the label.
bool LabelShown(TFrameTorvinD& tile, const char* name) { return !tile.findChild<QLabel*>(name)->isHidden(); }

// The number's point as the user's separator (the first point only).
std::string Sep(std::string text) {
  // Only the first point is replaced because the units have points of their own: in "P=760.0
  // мм.рт.ст" the one after 760 changes and those of the unit stay. The first point of the text
  // passed in must therefore be the decimal one.
  const size_t point = text.find('.');
  if (point != std::string::npos) text[point] = foundation::SystemDecimalSeparator();
  return text;
}

// The normal status block, with a plain reading in each measuring register. The tests copy it and
// overwrite single registers, so a change of value here has to be carried into the expected texts
// of the tests.
gas::TorvinStatusBlock Block() {
  gas::TorvinStatusBlock block{};
  block[0] = 5;
  block[1] = 0x0123;
  block[2] = 0x0000;
  // Sixteenths of a degree: 0x0190 is 400, and 400 / 16 = 25.00.
  block[3] = 0x0190;  // 25.00 °C
  block[4] = 10132;   // 1013.2 mbar
  // Tenths of a degree, shown with two decimals: 215 reads as 21.50.
  block[5] = 215;
  block[6] = 8192;    // 50 %
  // The scale is 165 degrees over 16384 steps, less 40: 8192 * 165 / 16384 = 82.5, and 82.5 - 40 =
  // 42.5.
  block[7] = 8192;    // 42.5 °C
  block[8] = 0x0202;
  return block;
}

// The panel is the parent widget of the tiles. The lists are locals of the test bodies, so they
// are gone before the fixture's panel is destroyed.
class TorvinTileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is made, so this comes before the
    // panel.
    testsupport::EnsureApp();
    panel_ = std::make_unique<QWidget>();
    // The width decides the columns: tiles stand 255 apart from an offset of 8, so 700 holds two
    // of them and a third would end at 773.
    panel_->resize(700, 500);
  }
  // The pressure unit belongs to no tile or list, so a unit chosen by one test would carry over
  // into the next one without this reset.
  void TearDown() override { gas_ui::SetTorvinDPressureUnitForWindow(0); }
  std::unique_ptr<QWidget> panel_;
  testsupport::TempDir dir_;
};

TEST_F(TorvinTileTest, ReadingsInTheWindowsPressureUnit) {
  TORVIND_LIST list(panel_.get());
  TFrameTorvinD* tile = list.AddTile(5);
  struct Row {
    int unit;
    const char* pressure;
  };
  // One register value, 10132, in three units: 1013.2 mbar, 101.32 kPa, and 1013.2 * 0.75006 =
  // 759.96, which rounds to 760.0 mm. The unit is set before the tile is updated, since the text
  // is checked after that update.
  const Row rows[] = {{1, "P=1013.2 мБар"}, {2, "P=101.32 кПа"}, {0, "P=760.0 мм.рт.ст"}};
  for (const Row& row : rows) {
    gas_ui::SetTorvinDPressureUnitForWindow(row.unit);
    tile->UpdateFromRegisters(Block());
    EXPECT_EQ(LabelText(*tile, "LabelPressure"), Sep(row.pressure));
  }
  // Register 1 gives the lower four digits and register 2 the upper four: 0x0123 and 0x0000 read
  // as 00000123.
  EXPECT_EQ(LabelText(*tile, "LabelSerNum"), "S/N: 00000123");
  EXPECT_EQ(LabelText(*tile, "LabelDsTemperature"), Sep("T=25.00 °C"));
  EXPECT_EQ(LabelText(*tile, "LabelHumidity"), Sep("H=50.0 %"));
  EXPECT_EQ(LabelText(*tile, "LabelHumidityT"), Sep("T=42.50 °C"));
  EXPECT_EQ(LabelText(*tile, "LabelPressureT"), Sep("T=21.50 °C"));
  EXPECT_EQ(LabelText(*tile, "LabelVerPO"), "v 2.2");
  // The address given to AddTile and register 0 are both 5, so this check does not tell which of
  // them the label shows.
  EXPECT_EQ(LabelText(*tile, "LabelSlave"), "5");
  panel_->show();
  EXPECT_NE(testsupport::Screenshot(*tile, "torvin_tile"), "");
}

// An exact half of the last decimal shown rounds away from zero, on the
// reading as it reads in decimal: 402/16 °C is 25.125 (25.13), 1024 of
// 16384 is 6.25 % (6.3), 10240 steps of 165/16384 °C less 40 are 63.125
// (63.13).
TEST_F(TorvinTileTest, ExactHalvesRoundAwayFromZero) {
  TORVIND_LIST list(panel_.get());
  TFrameTorvinD* tile = list.AddTile(5);
  struct Row {
    size_t reg;
    uint16_t word;
    const char* label;
    const char* text;
  };
  // The halves are exact in binary too, so the rounding rule alone decides. 2 / 16 = 0.125 gives
  // 0.13, where rounding to even would give 0.12. 3072 / 16384 is 18.75 %, shown as 18.8. 2048
  // steps are 20.625 - 40 = -19.375, which goes to -19.38, away from zero and not upwards.
  const Row rows[] = {
      {3, 402, "LabelDsTemperature", "T=25.13 °C"}, {3, 2, "LabelDsTemperature", "T=0.13 °C"},
      {6, 1024, "LabelHumidity", "H=6.3 %"},         {6, 3072, "LabelHumidity", "H=18.8 %"},
      {7, 10240, "LabelHumidityT", "T=63.13 °C"},    {7, 2048, "LabelHumidityT", "T=-19.38 °C"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.reg) + " = " + std::to_string(row.word));
    // Each row starts from a fresh block, so just one register differs from the normal readings.
    gas::TorvinStatusBlock block = Block();
    block[row.reg] = row.word;
    tile->UpdateFromRegisters(block);
    EXPECT_EQ(LabelText(*tile, row.label), Sep(row.text));
  }
}

TEST_F(TorvinTileTest, StateCodesAndAnOutOfRangeTemperature) {
  TORVIND_LIST list(panel_.get());
  TFrameTorvinD* tile = list.AddTile(5);
  gas::TorvinStatusBlock block = Block();
  // 0x0820 is 2080, and 2080 / 16 = 130. The label shows a question mark in place of the number.
  block[3] = 0x0820;  // 130 °C
  // In the pressure and humidity registers these top values are state codes and no readings: the
  // label then names the sensor chip and the state.
  block[4] = 0xFFFD;
  block[6] = 0xFFFA;
  tile->UpdateFromRegisters(block);
  EXPECT_EQ(LabelText(*tile, "LabelDsTemperature"), "?");
  EXPECT_EQ(LabelText(*tile, "LabelPressure"), "MS5540C: Нет микр. датчика");
  // Register 5 still holds a good 215, so it is the code in the pressure register that hides this
  // label. The humidity pair below works the same way with register 7.
  EXPECT_FALSE(LabelShown(*tile, "LabelPressureT"));
  EXPECT_EQ(LabelText(*tile, "LabelHumidity"), "CC2D23S: Нет подтверждения ACK");
  EXPECT_FALSE(LabelShown(*tile, "LabelHumidityT"));
  block[3] = 0x8000;
  tile->UpdateFromRegisters(block);
  EXPECT_EQ(LabelText(*tile, "LabelDsTemperature"), "DS18B20: Ещё не прочитан");
}

TEST_F(TorvinTileTest, MenuItemsFollowServiceModeAndVersion) {
  TORVIND_LIST list(panel_.get());
  TFrameTorvinD* first = list.AddTile(5);
  // Switched on between the two AddTile calls: the mode has to reach a tile that already exists
  // and also one that is added later.
  list.SetServiceMenus(true);
  TFrameTorvinD* later = list.AddTile(6);
  for (TFrameTorvinD* tile : {first, later}) {
    // The menu is brought up to date by PrepareMenu, so it is called before the items are looked
    // at, here and after each later change.
    tile->PrepareMenu();
    for (const char* name : {"pmSerNum", "pmReadPO", "pmReadInfo", "pmRestartPO"})
      EXPECT_TRUE(tile->PopupMenu1->findChild<QAction*>(name)->isVisible()) << name;
  }
  list.SetServiceMenus(false);
  first->PrepareMenu();
  EXPECT_FALSE(first->PopupMenu1->findChild<QAction*>("pmSerNum")->isVisible());
  struct Row {
    uint16_t version;
    bool corr;
  };
  // The version that disables the correction comes first and the one that enables it second, so
  // the same tile has to switch the item back on.
  for (const Row row : {Row{0x0301, false}, Row{0x0202, true}}) {
    gas::TorvinStatusBlock block = Block();
    block[8] = row.version;
    first->UpdateFromRegisters(block);
    first->PrepareMenu();
    EXPECT_EQ(first->PopupMenu1->findChild<QAction*>("pmCorr")->isEnabled(), row.corr) << row.version;
  }
  int graph = -1;
  // The graph kind starts at -1, so a handler that was not called cannot pass for one that was
  // called with 2.
  first->OnGraph = [&](TFrameTorvinD&, int kind) { graph = kind; };
  first->PopupMenu1->findChild<QAction*>("pmGtaphP")->trigger();
  EXPECT_EQ(graph, 2);
  // An item without a handler does nothing.
  first->PopupMenu1->findChild<QAction*>("pmDel")->trigger();
}

TEST_F(TorvinTileTest, TilesAreFoundByAddressAndLaidOutInColumns) {
  TORVIND_LIST list(panel_.get());
  TFrameTorvinD* five = list.AddTile(5);
  // An address already in the list gives back its tile, and the count stays at 1.
  EXPECT_EQ(list.AddTile(5), five);
  EXPECT_EQ(list.Count(), 1);
  // Six more tiles make seven, with indexes 0 to 6.
  for (int a = 6; a <= 11; ++a) list.AddTile(a);
  // Object names count from 1, indexes from 0.
  EXPECT_EQ(list.GetTile(6)->objectName(), "FrameTorvinD7");
  // With two columns, filled row by row, index 6 stands in column 0 of row 3: y = 8 + 3 * 123 =
  // 377. Index 1 is the second tile of the first row.
  EXPECT_EQ(list.GetTile(6)->pos(), QPoint(8, 8 + 3 * 123));
  EXPECT_EQ(list.GetTile(1)->pos(), QPoint(8 + 255, 8));
  EXPECT_EQ(list.GetTile(7), nullptr);
  // A panel narrower than a tile keeps one column.
  panel_->resize(100, 500);
  list.Arrange();
  EXPECT_EQ(list.GetTile(1)->pos(), QPoint(8, 8 + 123));
  list.GetTile(2)->SetPendingAddress(40);
  EXPECT_EQ(list.FindByPendingAddress(40), list.GetTile(2));
  // Modbus device addresses end at 247. The refused value leaves the earlier 40 in place.
  list.GetTile(2)->SetPendingAddress(248);  // refused
  EXPECT_EQ(list.GetTile(2)->pending_address, 40);
  list.Select(list.GetTile(3));
  EXPECT_TRUE(list.GetTile(3)->selected);
  EXPECT_FALSE(list.GetTile(4)->selected);
  panel_->resize(700, 500);
  list.Arrange();
  panel_->show();
  EXPECT_NE(testsupport::Screenshot(*panel_, "torvin_tiles"), "");
}

TEST_F(TorvinTileTest, TheListFileRoundTripAndAFailedSaveKeepsTheOldFile) {
  const std::string path = dir_.File("line.trvd");
  {
    TORVIND_LIST list(panel_.get());
    // The two serial numbers have four and eight digits: the file keeps 1234 without leading
    // zeros, and after loading it reads as 00001234.
    list.AddTile(3)->serial = gas::NumberToNibbles(1234);
    list.AddTile(9)->serial = gas::NumberToNibbles(12345678);
    ASSERT_TRUE(list.SaveToFile(path));
  }
  std::string bytes;
  // These bytes are also what the file is compared with after the failed save.
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes));
  EXPECT_NE(bytes.find("[TorvinD0]"), std::string::npos);
  EXPECT_NE(bytes.find("SerNum=1234\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("[TorvinD1]"), std::string::npos);
  EXPECT_NE(bytes.find("SerNum=12345678"), std::string::npos);
  TORVIND_LIST loaded(panel_.get());
  ASSERT_TRUE(loaded.LoadFromFile(path));
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.GetTile(0)->address, 3);
  EXPECT_EQ(gas::NibblesToHexText(loaded.GetTile(0)->serial), "00001234");
  EXPECT_EQ(loaded.GetTile(1)->address, 9);
  EXPECT_EQ(gas::NibblesToHexText(loaded.GetTile(1)->serial), "12345678");
  {
    testsupport::ScopedWriteFault fault(path, 10);
    // The extra tile makes the new contents differ from the old. Without it, a save that did go
    // through would leave the same bytes and the comparison below would prove nothing.
    loaded.AddTile(20);
    EXPECT_FALSE(loaded.SaveToFile(path));
  }
  std::string after;
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, after));
  EXPECT_EQ(after, bytes);
  // The list ends at a gap; a tile without a serial number has none.
  std::vector<gas::TorvinListEntry> entries;
  // Section 1 is missing, so reading stops there and address 8 is not taken, yet the call
  // succeeds. Lines that end in a bare LF are accepted as well.
  ASSERT_TRUE(gas::TorvinListFromBytes("[TorvinD0]\nAdr=7\n[TorvinD2]\nAdr=8\n", "line.trvd", &entries, nullptr));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].address, 7);
  EXPECT_EQ(gas::NibblesToHexText(entries[0].serial), "00000000");
}

// An address that is not one whole number would load as 0, the Modbus
// broadcast, or as its leading digits: the file is refused with its line
// named, and the list on the panel stays as it was.
TEST_F(TorvinTileTest, AListWithAnAddressThatIsNoNumberIsRefusedWithItsLine) {
  struct Row {
    const char* name;
    const char* text;
    const char* refusal;  // empty: loaded
    int address;  // of the second tile when loaded
  };
  const char* kOk = "[TorvinD0]\r\nAdr=4\r\nSerNum=12\r\n";
  const Row rows[] = {
      {"letters", "[TorvinD1]\r\nAdr=abc\r\nSerNum=5\r\n", "в строке 5: Adr=abc", 0},
      {"empty", "[TorvinD1]\r\nSerNum=5\r\nAdr=\r\n", "в строке 6: Adr=", 0},
      {"trailing letter", "[TorvinD1]\r\nAdr=7x\r\n", "в строке 5: Adr=7x", 0},
      {"no address", "[TorvinD1]\r\nSerNum=5\r\n", "неверное значение [TorvinD1] Adr", 0},
      {"blanks around", "[TorvinD1]\r\nAdr= 7 \r\n", "", 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir_.File("refused.trvd");
    ASSERT_TRUE(sys::WriteFileAtomically(path, std::string(kOk) + row.text));
    TORVIND_LIST list(panel_.get());
    // This tile stands for the list already on the panel. A good file replaces it, so the count
    // becomes 2 and not 3; a refused one must leave it alone, even though the file's first section
    // was good.
    list.AddTile(20);
    std::string error;
    const bool loaded = list.LoadFromFile(path, &error);
    if (*row.refusal == 0) {
      EXPECT_TRUE(loaded) << error;
      ASSERT_EQ(list.Count(), 2);
      EXPECT_EQ(list.GetTile(0)->address, 4);
      EXPECT_EQ(list.GetTile(1)->address, row.address);
      continue;
    }
    EXPECT_FALSE(loaded);
    // A search backwards from position 0 can match only at the start, so this checks how the
    // message begins.
    EXPECT_EQ(error.rfind("Файл " + path + " не загружен: неверное значение", 0), 0u) << error;
    EXPECT_NE(error.find(row.refusal), std::string::npos) << error;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetTile(0)->address, 20);
  }
}

}  // namespace
