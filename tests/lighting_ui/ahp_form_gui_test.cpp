// The lighting cabinet window against the simulated cabinet on a
// pseudo-terminal (Modbus TCP frames at 38400 baud): the first poll on the
// window's timer fills the grid and the contactor menu (screenshot), the
// clock, scenario and contactor dialogs write what they show, a silent
// cabinet gives the box and stops the automatic update, and the main
// window's entry opens the window with the address kept under "AHP".

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QScrollBar>
#include <QMenu>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "lighting/ahp_device.h"
#include "lighting/ui/ahp_form.h"
#include "lighting/ui/register_lighting.h"
#include "sim/ahp_cabinet_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/stored_timeout_cases.h"
#include "support/window_test.h"

namespace {

using lighting_ui::TFormAhp;
using sim::AhpCabinet;

constexpr int kAhpWindowCom = 97;

class AhpWindow : public testsupport::MeterWindowTest<AhpCabinet, kAhpWindowCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    meter_.slave = 3;
    meter_.LoadDefault(2);
    ParamsIni->WriteInteger("FormAhp", "TimeOut", 2000);
  }
  void TearDown() override {
    foundation::SetModalRunner(nullptr);
    MeterWindowTest::TearDown();
  }
  template <class Condition>
  bool WaitFor(Condition done) {
    QDeadlineTimer limit(testsupport::kHungTestMs);
    while (!done() && !limit.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
  static std::string Cell(const TFormAhp& form, int row, int column) {
    const QTableWidgetItem* item = form.StringGrid1->item(row, column);
    return item ? item->text().toStdString() : std::string();
  }
  static int RowOf(const TFormAhp& form, const std::string& reg) {
    for (int r = 0; r < form.StringGrid1->rowCount(); ++r)
      if (Cell(form, r, 0) == reg) return r;
    return -1;
  }
  bool FirstPollDone(TFormAhp& form) {
    return WaitFor([&] { return form.session().polls >= 1 && form.session().data_valid; });
  }
};

TEST_F(AhpWindow, FirstPollFillsTheGridAndTheContactorMenu) {
  TFormAhp form(nullptr, "3", kAhpWindowCom);
  form.show();
  ASSERT_TRUE(FirstPollDone(form)) << form.PanelText(1);
  EXPECT_EQ(form.StringGrid1->rowCount(), 41 + 2 + 8 + 2 * 10);
  EXPECT_EQ(Cell(form, 0, 1), "ID пункта питания");
  EXPECT_EQ(Cell(form, RowOf(form, "11"), 2), "8970199012345678901");
  EXPECT_EQ(Cell(form, RowOf(form, "50"), 3), "Эс.");
  EXPECT_EQ(Cell(form, RowOf(form, "9010"), 2), "Нет связи");
  EXPECT_EQ(Cell(form, RowOf(form, "203"), 3), "Конт.2");
  // The register column is a grey bold title column; the read rows are green
  // beside it (bright for the meter's values).
  const int voltage = RowOf(form, "50");
  EXPECT_EQ(form.StringGrid1->item(voltage, 0)->background().color(), QColor(0xEF, 0xEF, 0xEF));
  EXPECT_TRUE(form.StringGrid1->item(voltage, 0)->font().bold());
  EXPECT_EQ(form.StringGrid1->item(voltage, 2)->background().color(), QColor(0x00, 0xFF, 0x00));
  EXPECT_EQ(form.StringGrid1->item(RowOf(form, "9010"), 2)->background().color(), QColor(0xBB, 0xFF, 0xBB));
  ASSERT_EQ(form.mKont->actions().size(), 2);
  EXPECT_EQ(form.mKont->actions()[1]->text().toStdString(), "Контактор 2");
  EXPECT_EQ(form.PanelText(1), "Данные получены...");
  EXPECT_FALSE(form.PollTimer()->isActive());  // "Автообновление" is off
  EXPECT_EQ(form.windowTitle().toStdString().rfind("Шкаф АХП  [", 0), 0u);
  form.resize(800, 640);
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(form, "lighting_ahp_window").empty());
  form.close();
}

TEST_F(AhpWindow, ResizingKeepsTheWidthAndSharesTheColumns) {
  TFormAhp form(nullptr, "3", kAhpWindowCom);
  form.show();
  ASSERT_TRUE(FirstPollDone(form)) << form.PanelText(1);
  form.resize(120, 500);
  QApplication::processEvents();
  EXPECT_GE(form.width(), 200);
  EXPECT_EQ(form.StringGrid1->font().pointSize(), 10);
  // At 1100 pixels the name, value and note columns share the rest 50:40:10;
  // at the window's least width the long parameter names need more than half
  // of it: the name column takes what they need, the value and note columns
  // give the room back down to their own needs, and every column stays in
  // view.
  const int least = form.minimumWidth();
  EXPECT_LT(least, 1100);
  for (int width : {least, 1100}) {
    form.resize(width, 500);
    QApplication::processEvents();
    EXPECT_EQ(form.width(), width);
    QTableWidget* grid = form.StringGrid1;
    const int first = QFontMetrics(grid->font()).horizontalAdvance(QString::fromUtf8("    Регистр    "));
    EXPECT_EQ(grid->columnWidth(0), std::max(first, foundation::ColumnNeed(grid, 0))) << width;
    int client = grid->contentsRect().width();
    if (grid->verticalScrollBar()->isVisible()) client -= grid->verticalScrollBar()->width();
    const int rest = client - grid->columnWidth(0);
    const int name_need = foundation::ColumnNeed(grid, 1);
    const int value_need = foundation::ColumnNeed(grid, 2);
    int columns = 0;
    for (int c = 0; c < 4; ++c) {
      EXPECT_GE(grid->columnWidth(c), foundation::ColumnNeed(grid, c)) << width << " column " << c;
      columns += grid->columnWidth(c);
    }
    EXPECT_LE(columns, client) << width;
    if (width == least) {
      EXPECT_GT(name_need, rest * 50 / 100) << width;
      EXPECT_EQ(grid->columnWidth(1), name_need) << width;
    } else {
      EXPECT_GE(rest * 50 / 100, name_need) << width;
      EXPECT_EQ(grid->columnWidth(1), rest * 50 / 100) << width;
      EXPECT_GE(rest * 40 / 100, value_need) << width;
      EXPECT_EQ(grid->columnWidth(2), rest * 40 / 100) << width;
    }
  }
  // Asked for less, the window keeps its least width.
  form.resize(least - 100, 500);
  QApplication::processEvents();
  EXPECT_EQ(form.width(), least);
  form.close();
}

TEST_F(AhpWindow, DialogsWriteWhatTheyShow) {
  TFormAhp form(nullptr, "3", kAhpWindowCom);
  form.show();
  ASSERT_TRUE(FirstPollDone(form));
  meter_.ClearRequests();

  // The clock dialog opens with the cabinet's clock (15.12.2019 11:30:45).
  bool shown = false;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto& clock = dynamic_cast<lighting_ui::TFormAhpTime&>(dialog);
    EXPECT_EQ(clock.Get().year, 2019);
    EXPECT_EQ(clock.Get().day, 15);
    EXPECT_EQ(clock.Get().second, 45);
    clock.EditMonth->setValue(12);
    clock.EditHour->setValue(8);
    EXPECT_FALSE(testsupport::Screenshot(dialog, "lighting_ahp_time").empty());
    shown = true;
    return int(QDialog::Accepted);
  });
  form.mTime->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(meter_.Get(4), 0x130C);
  EXPECT_EQ(meter_.Get(5), 15 * 256 + 8);

  // The scenario dialog: activation at 7:05.
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto& scen = dynamic_cast<lighting_ui::TFormAhpScen&>(dialog);
    EXPECT_EQ(scen.Edit2->value(), 3);  // read from the cabinet
    scen.EditHour->setValue(7);
    scen.EditMin->setValue(5);
    EXPECT_FALSE(testsupport::Screenshot(dialog, "lighting_ahp_scenario").empty());
    return int(QDialog::Accepted);
  });
  form.mScen->trigger();
  EXPECT_EQ(meter_.Get(9007), 0x0500);
  EXPECT_EQ(meter_.Get(9006), 10 * 256 + 7);
  EXPECT_EQ(meter_.Get(9002), lighting::kAhpLockValue);

  // Contactor 2's mode register holds 3 + ... : the simulator gives 1 + 2 % 4 = 3.
  form.session().image[203] = 9;  // a mode outside 1..4: no item chosen
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto& kont = dynamic_cast<lighting_ui::TFormAhpKont&>(dialog);
    EXPECT_EQ(kont.windowTitle().toStdString(), "Контактор 2");
    EXPECT_EQ(kont.Selected(), -1);
    EXPECT_FALSE(testsupport::Screenshot(dialog, "lighting_ahp_contactor").empty());
    return int(QDialog::Accepted);
  });
  meter_.Set(8002, 0);
  form.mKont->actions()[1]->trigger();
  EXPECT_EQ(meter_.Get(8002), 3);

  // "Отмена" writes nothing.
  meter_.ClearRequests();
  foundation::SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
  form.mTime->trigger();
  form.mScen->trigger();
  form.mKont->actions()[0]->trigger();
  EXPECT_TRUE(meter_.Requests().empty());
  form.close();
}

TEST_F(AhpWindow, SilentCabinetGivesTheBoxAndStopsTheUpdate) {
  TFormAhp form(nullptr, "3", kAhpWindowCom);
  form.show();
  ASSERT_TRUE(FirstPollDone(form));
  form.CheckBoxAuto->setChecked(true);
  form.session().timeout = 300;
  meter_.fault = AhpCabinet::Fault::kSilent;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Нет ответа от контроллера ...", IDOK);
  form.SpeedButtonRenew->click();
  EXPECT_EQ(form.PanelText(1), "Нет ответа от контроллера ...");
  EXPECT_FALSE(form.PollTimer()->isActive());
  EXPECT_FALSE(form.session().data_valid);
  EXPECT_EQ(form.StringGrid1->rowCount(), 41);
  form.close();
}

TEST_F(AhpWindow, TimeOutAndSettingsAreKept) {
  {
    TFormAhp form(nullptr, "3", kAhpWindowCom);
    testsupport::ScriptedDialogs dialogs;
    // Below 5 ms, no number or longer than a minute: refused with the range
    // and the time-out stays (these were once stored as 5 ms).
    const int kept = form.session().timeout;
    for (const char* typed : {"3", "-10", "abc", "0", "60001"}) {
      dialogs.Expect("", IDOK, typed);
      dialogs.Expect("введите число от 5 до 60000", IDOK);
      form.mTimeOut->trigger();
      EXPECT_EQ(form.session().timeout, kept) << typed;
    }
    dialogs.Expect("", IDOK, "5");
    form.mTimeOut->trigger();
    EXPECT_EQ(form.session().timeout, 5);
    dialogs.Expect("", IDOK, "750");
    form.mTimeOut->trigger();
    EXPECT_EQ(ParamsIni->ReadInteger("FormAhp", "TimeOut", 0), 750);
    form.close();
  }
  TFormAhp again(nullptr, "3", kAhpWindowCom);
  EXPECT_EQ(again.session().timeout, 750);
  again.close();
}

TEST_F(AhpWindow, MainWindowEntryTakesTheKeptAddress) {
  devkit::ForgetFamily("lighting");
  devkit::RegisterFamily("lighting", &lighting_ui::RegisterLighting);
  foundation::WriteIniDataString("AHP", "3");
  bool seen = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aAHP") continue;
    seen = true;
    EXPECT_EQ(entry.caption.toStdString(), "Шкаф АХП ...");
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_TRUE(entry.direct_tool->prompt.empty());
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "", kAhpWindowCom);
    auto* form = dynamic_cast<TFormAhp*>(window.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->session().slave, 3);
    EXPECT_EQ(form->session().port, kAhpWindowCom);
    window->close();
  }
  EXPECT_TRUE(seen);
  devkit::ForgetFamily("lighting");
}

// A kept address that is no slave address 0..255 ("7x" once opened the
// window on slave 0, the broadcast, and polled it): the window opens, asks
// nothing of the line, on its timer or on "Обновить", and says why.
TEST_F(AhpWindow, AKeptAddressThatIsNoSlaveAsksNothingAndSaysWhy) {
  devkit::ForgetFamily("lighting");
  devkit::RegisterFamily("lighting", &lighting_ui::RegisterLighting);
  const devkit::MenuEntry* cabinet = nullptr;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries())
    if (entry.name == "aAHP") cabinet = &entry;
  ASSERT_TRUE(cabinet != nullptr && cabinet->direct_tool);
  for (const char* kept : {"7x", "abc", "256", "-1", "3.5", " "}) {
    SCOPED_TRACE(kept);
    foundation::WriteIniDataString("AHP", kept);
    std::unique_ptr<QDialog> window = cabinet->direct_tool->make_window(nullptr, "", kAhpWindowCom);
    auto* form = dynamic_cast<TFormAhp*>(window.get());
    ASSERT_NE(form, nullptr);
    const std::string why = "Адрес шкафа АХП: " + foundation::FieldRangeMessage(kept, 0, 255);
    form->show();
    // The refusal is shown once, in the window's refusal box.
    EXPECT_TRUE(WaitFor([&] { return form->RefusalText() == why; })) << form->RefusalText();
    form->SpeedButtonRenew->click();
    EXPECT_EQ(form->RefusalText(), why);
    EXPECT_NE(form->PanelText(1), why);
    EXPECT_FALSE(form->PollTimer()->isActive());
    EXPECT_EQ(form->session().polls, 0u);
    EXPECT_TRUE(meter_.Requests().empty());
    EXPECT_TRUE(pty_.Received().empty()) << pty_.Received().size() << " bytes went to the line";
    window->close();
  }
  devkit::ForgetFamily("lighting");
}

TEST_F(AhpWindow, RegistryInstrumentOpensTheWindow) {
  devkit::ForgetFamily("lighting");
  devkit::RegisterFamily("lighting", &lighting_ui::RegisterLighting);
  const devkit::WindowOpener* open = nullptr;
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
    if (entry.instrument_type == device_AHP_TCP::kAhpType) open = &entry.open;
  ASSERT_NE(open, nullptr);
  device_AHP_TCP cabinet;
  cabinet.set_addr("3");
  bool opened = false;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* form = dynamic_cast<TFormAhp*>(&dialog);
    opened = form != nullptr && form->session().slave == 3 && form->session().port == kAhpWindowCom;
    return int(QDialog::Rejected);
  });
  (*open)(nullptr, cabinet, kAhpWindowCom);
  EXPECT_TRUE(opened);
  devkit::ForgetFamily("lighting");
}

// The window takes the stored time-out within its box (5 to 60000 ms), the
// default when it is no number; the cabinet instrument takes the same, but
// never less than its own least of 50 ms (a stored 10 ms is 10 ms in the
// window and 50 ms for the instrument).
TEST_F(AhpWindow, TheWindowAndTheInstrumentReadTheStoredTimeOutEachWithItsLeast) {
  for (const auto& c : testsupport::StoredTimeoutCases(200, 5, 60000, 10)) {
    testsupport::StoreTimeout(*ParamsIni, "FormAhp", "TimeOut", c);
    EXPECT_EQ(lighting::AhpInstrumentTimeout(), std::max(c.expected, 50)) << testsupport::Describe(c);
    TFormAhp form(nullptr, "3", kAhpWindowCom);
    EXPECT_EQ(form.session().timeout, c.expected) << testsupport::Describe(c);
    form.close();
  }
}

}  // namespace
