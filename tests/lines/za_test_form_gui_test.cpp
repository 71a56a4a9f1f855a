// The КЗА panel window on a controller simulator over a pseudo-terminal:
// caption and information labels, the grids filled and painted by state,
// a changed signal logged and repainted, a control channel switched from
// its grid, the names written by "О&К", and a screenshot.

#include "lines/ui/za_test_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QFontMetrics>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include "block_window_fixture.h"
#include "lines/ui/line_block_form.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "support/artifact_png.h"
#include "support/window_test.h"
#include "support/data_folder.h"
#include "support/layout_check.h"
#include "support/temp_dir.h"

namespace {

// Checks the panel window against a simulated controller that holds the signals and control
// states, and a simulated adapter that supplies the identity. Each test opens the form on name
// files in its own temporary folder, and the opening already reads the controller once. Later
// steps change the controller's state or make its reads fail, call Refresh and compare the grids,
// the log and the status text. The layout test repeats this at several widths.
constexpr uint8_t kZaAdapter = 58;
constexpr uint8_t kZaRow = 4;

// Fixes the constructor's argument in a type of its own, because the fixture takes its site as a
// template argument.
struct ZaPtySite : linebus::PtySite {
  ZaPtySite() : PtySite(400) {}
};

class ZaWindow : public blocktest::BlockOnLine<ZaPtySite> {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    auto adapter = std::make_shared<sim::BlockState>();
    adapter->address = kZaAdapter;
    adapter->id = 57;
    adapter->version = 0x0096;
    Place(kZaAdapter, adapter, 28);
    site.controller.WithState([](sim::ControllerState& s) {
      // Bits are active low, so 0xFF means eight signals off. In the states the first byte holds
      // the flags, and 0x03 gives both phrases of the control status; the other eight bytes are
      // the 64 channels, where 0xFE turns on channel 1 alone.
      s.panel_signals[kZaRow].fill(0xFF);
      s.panel_states[kZaRow] = {0x03, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      return 0;
    });
  }
  std::unique_ptr<TZaTestForm> Open(int count) {
    return std::make_unique<TZaTestForm>(nullptr, "Пульт 1", kZaAdapter, kZaRow, 3, 7, count,
                                         dir.File("za58.txt"), dir.File("cntrl58.txt"));
  }
  testsupport::TempDir dir;
  // Declared after dir, since it is built from dir's path and must be destroyed before the folder
  // goes.
  testsupport::ScopedDataFolder data{dir.path()};
};

TEST_F(ZaWindow, ShowsSignalsAndControlsAndLogsAChange) {
  // The names are read when the form opens, so the file is written first, in code page 1251. It
  // names three of the eight signals.
  ASSERT_TRUE(sys::WriteFileAtomically(dir.File("za58.txt"), cp::Utf8ToCp1251("вход\r\nдверь\r\nнасос\r\n")));
  auto form = Open(8);
  EXPECT_EQ(form->windowTitle().toStdString(), "Сигналы КЗА из ФНВ: Пульт 1");
  EXPECT_TRUE(form->TimerAllowed());
  EXPECT_EQ(form->PollTimer()->interval(), 2000);
  EXPECT_EQ(form->findChild<QLabel*>("LabelDispatcher")->text().toStdString(), "Диспетчерская №3");
  EXPECT_EQ(form->findChild<QLabel*>("LabelPoint")->text().toStdString(), "Пункт №7");
  EXPECT_EQ(form->LabelIdentity->text().toStdString().rfind("ДРБФ ID=57 VER=150 [", 0), 0u);
  ASSERT_EQ(form->GridSignals->rowCount(), 8);
  EXPECT_EQ(form->GridSignals->item(1, 1)->text().toStdString(), "дверь");
  EXPECT_EQ(form->GridSignals->item(1, 2)->text().toStdString(), "выкл");  // the opening's refresh
  EXPECT_EQ(form->GridControls->rowCount(), 64);
  EXPECT_EQ(form->GridControls->item(0, 2)->text().toStdString(), "ВКЛ");
  EXPECT_EQ(form->GridControls->item(0, 0)->background().color(), lines::ScreenColour(lines::Colour::kYellow));
  EXPECT_EQ(form->GridControls->item(1, 0)->background().color(), lines::ScreenColour(lines::Colour::kWhite));
  EXPECT_EQ(form->LabelControlStatus->text().toStdString(), "данные достоверны; есть команды управления");
  EXPECT_EQ(form->StatusPanels()->currentMessage().toStdString(),
            "Сигналы: считаны успешно, Управление: считано успешно");

  site.controller.WithState([](sim::ControllerState& s) {
    // 0xFD has bit 1 clear, which is signal 2 in row 1. The log then has one row, so the opening's
    // read was taken as the starting state and not logged as changes.
    s.panel_signals[kZaRow][0] = 0xFD;  // signal 2 on
    return 0;
  });
  form->Refresh();
  ASSERT_EQ(form->GridSignalLog->rowCount(), 1);
  EXPECT_EQ(form->GridSignalLog->item(0, 1)->text().toStdString(), "№2  дверь");
  EXPECT_EQ(form->GridSignalLog->item(0, 2)->text().toStdString(), "ВКЛ");
  EXPECT_EQ(form->GridSignals->item(1, 2)->text().toStdString(), "ВКЛ");

  form->GridControls->setCurrentCell(0, 1);
  // The click acts on the grid's current row and reverses its state: channel 1 is on, so it is
  // switched off.
  form->SwitchControlClick();
  const auto written = site.controller.WithState([](sim::ControllerState& s) { return s.panel_controls; });
  ASSERT_EQ(written.size(), 1u);
  // The panel's row comes first, then the channel counted from 0 and the off state, both 0.
  EXPECT_EQ(written[0], (std::array<uint8_t, 3>{kZaRow, 0, 0}));

  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "lines_za_test_form").empty());

  form->GridSignals->item(7, 1)->setText(QString::fromUtf8("свет"));
  // The button saves all eight names, so the unnamed signals in between keep their places and the
  // last name stays at index 7.
  form->BtnOk->click();
  const auto names = lines::ReadPanelNames(dir.File("za58.txt"));
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(names[0], "вход");
  EXPECT_EQ(names[7], "свет");
}

// The window as opened, at its own size and made as narrow as the operator
// can: the status text and the information labels in full, no column
// narrower than its head.
TEST_F(ZaWindow, IsDrawnUsable) {
  ASSERT_TRUE(sys::WriteFileAtomically(dir.File("za58.txt"), cp::Utf8ToCp1251("вход\r\nдверь\r\nнасос\r\n")));
  auto form = Open(8);
  // A poll in the middle of the checks could replace the status text being measured.
  form->PollTimer()->stop();
  testsupport::ShowLaidOut(form.get());
  EXPECT_FALSE(form->StatusPanels()->currentMessage().isEmpty());
  EXPECT_FALSE(testsupport::Screenshot(*form, "lines_za_test_layout").empty());
  EXPECT_TRUE(testsupport::CheckLayout(form.get()));
  // Qt does not go below the window's minimum size, so this gives the narrowest window possible.
  form->resize(1, 1);
  testsupport::ShowLaidOut(form.get());
  EXPECT_FALSE(testsupport::Screenshot(*form, "lines_za_test_narrow").empty());
  EXPECT_TRUE(testsupport::CheckLayout(form.get()));
  // Both reads failing: the status names both errors, in full.
  site.controller.SetFault(sim::Fault::kWrongEcho);
  form->Refresh();
  site.controller.SetFault(sim::Fault::kNone);
  testsupport::ShowLaidOut(form.get());
  EXPECT_FALSE(testsupport::Screenshot(*form, "lines_za_test_errors").empty());
  EXPECT_TRUE(testsupport::CheckLayout(form.get()));
  // The controller's real refusal of both reads, its longest status: wider
  // than the window's 640 px, shown whole on hover.
  const uint16_t version = site.connection->GetFullVersionNumber();
  // With this version number the connection refuses both reads. The old number is put back right
  // after the refresh, so only that refresh is affected.
  site.connection->SetVersionNumber(240);
  form->Refresh();
  site.connection->SetVersionNumber(version);
  const std::string refused = "Данная версия ФНВ не поддерживает запрошенную функцию";
  const QString status = form->StatusPanels()->currentMessage();
  EXPECT_EQ(status.toStdString(), "Сигналы: " + refused + ", Управление: " + refused);
  form->resize(640, form->height());
  testsupport::ShowLaidOut(form.get());
  // Makes sure the text really overflows at this width; otherwise the tooltip check would prove
  // nothing about a cut status.
  EXPECT_GT(QFontMetrics(form->StatusPanels()->font()).horizontalAdvance(status), form->StatusPanels()->width());
  EXPECT_EQ(form->StatusPanels()->toolTip(), status);
  EXPECT_FALSE(testsupport::Screenshot(*form, "lines_za_test_refused").empty());
  EXPECT_TRUE(testsupport::CheckLayout(form.get()));
  form->close();
}

TEST_F(ZaWindow, ACountOfZeroGivesAllSignals) {
  // The count passes through SignalCountOf before the window gets it, and 0 ends as 256 rows, not
  // as an empty grid.
  auto form = Open(lines::KzaPanel::SignalCountOf(0));
  EXPECT_EQ(form->GridSignals->rowCount(), 256);
}

}  // namespace
