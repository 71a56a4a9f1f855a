// The line blocks' windows that the equipment-table editor opens by a row's
// TYPE through the kit's table-row registry, on simulated blocks over a
// pseudo-terminal: the ЕГЗ window chosen by the detector's ID and version
// as the editor reads them, and the ЛБН8 contacts named by the row's
// legends.

#include <QLabel>

#include "block_window_fixture.h"
#include "devkit/ui/family_kit.h"
#include "lines/ui/egz_test_form.h"
#include "lines/ui/lbn8_test_form.h"
#include "lines/ui/lbn_test_form.h"
#include "lines/ui/register_line_blocks.h"

namespace {

constexpr uint8_t kTableRowBlock = 43;

class TableRowWindows : public blocktest::BlockWindow {
 protected:
  void SetUp() override { devkit::RegisterFamily("lines", &lines::RegisterLineBlocks); }
  void TearDown() override {
    devkit::ForgetFamily("lines");
    BlockWindow::TearDown();
  }
  // Opens the row's test window; the class the modal loop saw.
  std::string OpenRow(uint8_t type, const devkit::TableRowDevice& row,
                      const std::function<void(QDialog&)>& look = nullptr) {
    const devkit::TableRowOpener* open = devkit::FindTableRowWindow(type, devkit::TableRowAction::kTest);
    if (!open) return "none";
    std::string shown;
    const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
      shown = dialog.metaObject()->className();
      if (dynamic_cast<TEgz2sTst*>(&dialog)) shown = "TEgz2sTst";
      else if (dynamic_cast<TEgzTestForm*>(&dialog)) shown = "TEgzTestForm";
      else if (dynamic_cast<TLbn8TestForm*>(&dialog)) shown = "TLbn8TestForm";
      else if (dynamic_cast<TLbnTestForm*>(&dialog)) shown = "TLbnTestForm";
      if (look) look(dialog);
      return static_cast<int>(QDialog::Rejected);
    });
    (*open)(nullptr, row);
    foundation::SetModalRunner(previous);
    return shown;
  }
};

TEST_F(TableRowWindows, TheLbnTriggerLabelsTakeTheRowsLegends) {
  Place(kTableRowBlock, 3, sim::LbnBlock(kTableRowBlock));
  devkit::TableRowDevice row;
  row.address = kTableRowBlock;
  row.legends[1] = "Дверь";
  row.legends[7] = std::string(120, 'x');
  for (uint8_t type : {3, 31}) {
    row.type = type;
    const std::string shown = OpenRow(type, row, [](QDialog& dialog) {
      auto& form = dynamic_cast<TLbnTestForm&>(dialog);
      EXPECT_EQ(form.L[0]->text().toStdString(), "Дверь");
      EXPECT_EQ(form.L[1]->text().toStdString(), "K2");
      EXPECT_EQ(form.L[6]->text().size(), 100);
    });
    EXPECT_EQ(shown, "TLbnTestForm") << int(type);
  }
  EXPECT_NE(devkit::FindTableRowWindow(22, devkit::TableRowAction::kTest), nullptr);
}

TEST_F(TableRowWindows, TheEgzWindowFollowsTheDetectorsVersion) {
  devkit::TableRowDevice row;
  row.address = kTableRowBlock;
  row.type = 2;
  const struct {
    uint16_t version;
    const char* window;
  } kCases[] = {{99, "TEgzTestForm"}, {100, "TEgz2sTst"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.version);
    Place(kTableRowBlock, 2, sim::EgzBlock(kTableRowBlock, c.version));
    EXPECT_EQ(OpenRow(2, row), c.window);
    EXPECT_EQ(OpenRow(18, row), c.window);
    BlockWindow::TearDown();
  }
}

TEST_F(TableRowWindows, TheLbn8ContactsTakeTheRowsLegendsAndEveryTestableTypeHasAWindowOrNot) {
  Place(kTableRowBlock, 34, sim::Lbn8Block(kTableRowBlock));
  devkit::TableRowDevice row;
  row.address = kTableRowBlock;
  row.type = 30;
  row.legends[2] = "Окно кухни";
  const std::string shown = OpenRow(30, row, [](QDialog& dialog) {
    auto& form = dynamic_cast<TLbn8TestForm&>(dialog);
    EXPECT_EQ(form.KCaption[1]->text().toStdString(), "Окно кухни");
    EXPECT_EQ(form.KCaption[0]->text().toStdString(), "Контакт 1");
  });
  EXPECT_EQ(shown, "TLbn8TestForm");
  // The line blocks' own types; the others are other families' (or not
  // built yet) and the editor says so.
  for (int type : {2, 4, 5, 6, 7, 10, 11, 12, 16, 17, 18, 19, 24, 30})
    EXPECT_NE(devkit::FindTableRowWindow(static_cast<uint8_t>(type), devkit::TableRowAction::kTest), nullptr) << type;
  EXPECT_NE(devkit::FindTableRowWindow(17, devkit::TableRowAction::kSignalMonitor), nullptr);
  EXPECT_NE(devkit::FindTableRowWindow(1, devkit::TableRowAction::kManualTest), nullptr);
  for (int type : {6, 17, 21})
    EXPECT_NE(devkit::FindTableRowWindow(static_cast<uint8_t>(type), devkit::TableRowAction::kSetup), nullptr) << type;
  EXPECT_EQ(devkit::FindTableRowWindow(3, devkit::TableRowAction::kSetup), nullptr);
}

}  // namespace
