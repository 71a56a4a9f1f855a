// The register window of a KIO module: the cells and row colours of the
// channel table, the refresh of only what changed, the debug columns, the
// link quality, the menu's graph items; and the window opened from a tile's
// "Состояние" against the simulated KIO line, listed in the "Окно" menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>

#include <algorithm>
#include <memory>
#include <string>

#include "foundation/number_text.h"
#include "gas/ui/kio_form.h"
#include "gas/ui/kio_graph.h"
#include "gas/ui/kio_registers_form.h"
#include "gas/ui/kio_verify_form.h"
#include "sim/kio_bus_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using gas_ui::TFrameKioRegs;

// Tests the register table twice: as a bare TFrameKioRegs fed with hand-made blocks, then inside
// the window that a TFormKio opens and refreshes from polls. ModuleBlock gives the starting block,
// with the address in the low byte and its complement in the high one (5 gives 0xFA05), state
// words 0..11 zero and equal readings in all twelve channels; a test then alters single words.
// SetRegisters comes first and fills the table, UpdateRegisters then refreshes it by difference.
// Cells are read as Cell(column, row), with row 0 the heading and row n channel n.
gas::KioBlock ModuleBlock(int address) {
  gas::KioBlock b{};
  b[gas::kKioRegAddress] = static_cast<uint16_t>(address | ((~address & 0xFF) << 8));
  for (int i = 0; i < 12; ++i) {
    b[12 + static_cast<size_t>(i)] = 10;
    b[24 + static_cast<size_t>(i)] = 100;
    b[36 + static_cast<size_t>(i)] = 200;
  }
  return b;
}

TEST(KioRegisterView, CellsAndRowColoursFollowTheStateWords) {
  testsupport::EnsureApp();
  TFrameKioRegs frame(nullptr);
  gas::KioBlock b = ModuleBlock(5);
  b[3] = 0x02;   // channel 4: line break
  b[5] = 0x01;   // channel 6: off
  b[7] = 0x40;   // channel 8: alarm
  frame.SetRegisters(b);
  // A line break puts a dash for concentration and voltage, but the current is still shown.
  EXPECT_EQ(frame.Cell(2, 4), "-");
  EXPECT_EQ(frame.Cell(3, 4), "-");
  EXPECT_EQ(frame.Cell(4, 4), FormatFloat1(static_cast<float>(gas::KioCurrent(b, 3))));
  EXPECT_EQ(gas_ui::KioRowColour(b, 3), gas_ui::kKioRowFault);
  // The widget counts rows from 0 without the heading and takes the row first, so item(3, 2) is
  // Cell(2, 4).
  EXPECT_EQ(frame.StringGrid1->item(3, 2)->background().color(), QColor(0xFF, 0xFF, 0xCC));
  EXPECT_EQ(frame.Cell(1, 6), "ВЫКЛЮЧЕН");
  EXPECT_EQ(frame.Cell(2, 6), "");
  EXPECT_EQ(frame.Cell(4, 6), "");
  EXPECT_EQ(gas_ui::KioRowColour(b, 5), gas_ui::kKioRowOff);
  EXPECT_EQ(gas_ui::KioRowColour(b, 7), gas_ui::kKioRowAlarm);
  EXPECT_EQ(gas_ui::KioRowColour(b, 0), gas_ui::kKioRowNormal);
  EXPECT_EQ(frame.Cell(2, 1), FormatFloat2(0.1f));
  EXPECT_EQ(frame.Cell(0, 0), "№");
  EXPECT_EQ(frame.Cell(1, 0), "  Состояние канала  ");
  EXPECT_EQ(frame.LabelAdr->text().toStdString(), "5");
}

// An exact half of the last decimal shown rounds away from zero, on the
// reading as it reads in decimal: 150 steps of 0.1013 V are 15.195 V
// (15.20), 4096 steps of 500/65536 mA are 31.25 mA (31.3).
TEST(KioRegisterView, ExactHalvesRoundAwayFromZero) {
  testsupport::EnsureApp();
  struct Row {
    size_t reg;
    uint16_t word;
    int column;
    const char* text;
  };
  // 50 * 0.1013 = 5.065 gives 5.07, 12288 * 500 / 65536 = 93.75 gives 93.8, and 0xFFFB is the
  // signed -5, so -0.05.
  const Row rows[] = {
      {24, 150, 3, "15.20"}, {24, 50, 3, "5.07"},  {24, 450, 3, "45.59"}, {36, 4096, 4, "31.3"},
      {52, 4096, 6, "31.3"}, {64, 12288, 7, "93.8"}, {12, 5, 2, "0.05"},  {12, 0xFFFB, 2, "-0.05"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.reg) + " = " + std::to_string(row.word));
    TFrameKioRegs frame(nullptr);
    frame.pmDebug->trigger();  // the leak and tap columns
    gas::KioBlock b = ModuleBlock(5);
    b[row.reg] = row.word;
    frame.SetRegisters(b);
    std::string expected = row.text;
    // The cells use the system's decimal separator, so the expected text must follow it or the
    // test fails under a comma locale.
    std::replace(expected.begin(), expected.end(), '.', foundation::SystemDecimalSeparator());
    EXPECT_EQ(frame.Cell(row.column, 1), expected);
  }
}

TEST(KioRegisterView, AChannelSwitchedOnGetsStateAndConcentrationOnly) {
  testsupport::EnsureApp();
  TFrameKioRegs frame(nullptr);
  gas::KioBlock b = ModuleBlock(5);
  b[0] = 0x01;
  frame.SetRegisters(b);
  EXPECT_EQ(frame.Cell(3, 1), "");
  b[0] = 0;
  // The changed state word brings back state and concentration, while voltage and current stay
  // blank until their own words change; 100 to 101 in word 24 then fills the voltage alone.
  frame.UpdateRegisters(b);
  EXPECT_EQ(frame.Cell(1, 1), gas::KioStateText(b, 0));
  EXPECT_EQ(frame.Cell(2, 1), FormatFloat2(0.1f));
  EXPECT_EQ(frame.Cell(3, 1), "");
  EXPECT_EQ(frame.Cell(4, 1), "");
  b[24] = 101;
  frame.UpdateRegisters(b);
  EXPECT_EQ(frame.Cell(3, 1), FormatFloat2(static_cast<float>(gas::KioVoltage(b, 0))));
  EXPECT_EQ(frame.Cell(4, 1), "");
}

TEST(KioRegisterView, DebugColumnsQualityAndAnInvalidAddress) {
  testsupport::EnsureApp();
  TFrameKioRegs frame(nullptr);
  gas::KioBlock b = ModuleBlock(5);
  b[52] = 300;
  frame.SetRegisters(b);
  EXPECT_EQ(frame.StringGrid1->columnCount(), 6);
  frame.pmDebug->trigger();
  EXPECT_EQ(frame.StringGrid1->columnCount(), 8);
  EXPECT_EQ(frame.Cell(6, 0), "Ток утечки ,мА");
  EXPECT_EQ(frame.Cell(6, 1), FormatFloat1(static_cast<float>(gas::KioLeakCurrent(b, 0))));
  frame.SetLinkQuality(90.0);
  // The equal second value must not count as an update.
  frame.SetLinkQuality(90.0);
  EXPECT_EQ(frame.quality_updates, 1);
  EXPECT_EQ(frame.LabelQuality->text().toStdString(), FormatFloat1(90.0f) + " %");

  int graphs = 0;
  int series = -1;
  frame.open_graph = [&](int, int s) { ++graphs, series = s; };
  // Widget row 2 is channel 3, so the current graph has series 24 + 2 = 26.
  frame.StringGrid1->setCurrentCell(2, 1);
  frame.PopupMenu1->findChild<QAction*>("N4")->trigger();
  EXPECT_EQ(graphs, 1);
  EXPECT_EQ(series, 26);
  // Address 5 would need 0xFA in the high byte. Without a valid address the graph item must not
  // call open_graph, so the count stays at 1.
  b[gas::kKioRegAddress] = 0x0505;
  frame.SetRegisters(b);
  EXPECT_EQ(frame.LabelAdr->text().toStdString(), "---");
  frame.PopupMenu1->findChild<QAction*>("pmGraph")->trigger();
  EXPECT_EQ(graphs, 1);
}

constexpr int kRegsCom = 133;
constexpr int kRegsWait = 30000;

class KioRegistersWindowTest : public testsupport::MeterWindowTest<sim::KioBus, kRegsCom> {
 protected:
  void SetUp() override {
    testsupport::MeterWindowTest<sim::KioBus, kRegsCom>::SetUp();
    dialogs_ = std::make_unique<testsupport::ScriptedDialogs>();
  }
  void TearDown() override {
    // The window goes first, while the scripted dialogs and the connection it was given still
    // exist.
    window_.reset();
    dialogs_.reset();
    testsupport::MeterWindowTest<sim::KioBus, kRegsCom>::TearDown();
  }
  std::unique_ptr<testsupport::ScriptedDialogs> dialogs_;
  std::unique_ptr<gas_ui::TFormKio> window_;
};

TEST_F(KioRegistersWindowTest, TheTileStateOpensOneLiveRegisterWindow) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules.push_back(sim::KioModule::Make(5, 12, 12345));
    meter_.modules[0].regs[3] = 0x02;
  }
  window_ = std::make_unique<gas_ui::TFormKio>(nullptr, "5", kRegsCom, &connection_);
  window_->show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window_->tiles().Find(5) != nullptr; }));
  auto* state = window_->tiles().Find(5)->PopupMenu()->findChild<QAction*>("pmState");
  ASSERT_NE(state, nullptr);
  state->trigger();
  state->trigger();
  ASSERT_EQ(window_->registers().Count(), 1);
  gas_ui::TFormKioRegs* regs = window_->registers().FindByAddress(5);
  EXPECT_EQ(regs->windowTitle(), QString::fromUtf8("Адрес: 5"));
  // The low byte 255 keeps this tag apart from those of the graph windows, which carry the graph
  // index there, at most 36 in these tests.
  EXPECT_EQ(regs->Tag(), 5 * 256 + 255);
  // Only the system menu and the close button in the title.
  EXPECT_TRUE(regs->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(regs->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  // No events are pumped after the trigger, so the window must be filled from data already held as
  // it opens.
  EXPECT_EQ(regs->FrameKioRegs1->Cell(2, 4), "-");
  EXPECT_EQ(regs->FrameKioRegs1->LabelSerNum->text(), QString::fromUtf8("12-012345"));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Word 13 is the concentration of channel 2; 123 must show as 1.23 in column 2, row 2.
    meter_.modules[0].regs[12 + 1] = 123;
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return regs->FrameKioRegs1->Cell(2, 2) == FormatFloat2(1.23f); }));
  const QList<QAction*> items = window_->mWindow->actions();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0]->text(), QString::fromUtf8("Состояние А=5"));
  testsupport::Screenshot(*regs, "kio_registers");

  // Selects channel 3; the graph item then opens index 2, the concentration, for module 5.
  regs->FrameKioRegs1->StringGrid1->setCurrentCell(2, 1);
  regs->FrameKioRegs1->PopupMenu1->findChild<QAction*>("pmGraph")->trigger();
  EXPECT_NE(window_->graphs().Find(5, 2), nullptr);
  regs->FrameKioRegs1->PopupMenu1->findChild<QAction*>("pmPoverka")->trigger();
  EXPECT_EQ(window_->tests().Count(), 1);

  // Deleting the module closes its register window.
  window_->tiles().Find(5)->PopupMenu()->findChild<QAction*>("pmDelete")->trigger();
  // Treat regs as gone from here on, since its window has just been closed.
  EXPECT_EQ(window_->registers().Count(), 0);
}

}  // namespace
