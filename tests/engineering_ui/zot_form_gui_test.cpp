// The ZOT pump control block window on the controller simulator over a
// pseudo-terminal (the block model at line address 40): identity and the
// retry question, the state page's labels, lamps and chart (screenshot),
// the series groups, the set-point page read and written (and a field
// without a number refused), a set point from the chart's menu, the
// statistics and their reset, the pump and the lamp test, and the line
// search's opener.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "engineering/ui/register_engineering.h"
#include "engineering/ui/zot_form.h"
#include "foundation/number_text.h"
#include "foundation/ui/late_charts.h"
#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "sim/zot_block_sim.h"
#include "support/ask_flag.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "ui_zot_form.h"

namespace {

using engineering_ui::TFormZot;

constexpr uint8_t kZotWindowAt = 40;

// The expected texts are written with a point, while the form shows numbers with the system's
// decimal separator: where that is a comma, "187.0" becomes "187,0". All points in the text are
// replaced, so it suits only texts whose points are decimal ones.
std::string ZotWindowLocal(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

// Puts a simulated block on the line at address 40 and makes the site's connection the global
// CurrentConnection. The form's constructor gets just a parent and an address, so the connection
// has to be in place before a test creates the form. TearDown puts the former pointer back,
// because site_ and its connection end with the fixture.
class ZotWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    block_ = sim::ZotBlock(kZotWindowAt);
    site_.line.SetDevice(kZotWindowAt, sim::BlockDevice(block_));
    // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test runs
    // against a line that did not come up.
    ASSERT_TRUE(site_.Ready());
    saved_ = CurrentConnection;
    CurrentConnection = site_.connection.get();
  }
  void TearDown() override { CurrentConnection = saved_; }
  std::string Text(QLabel* label) { return label->text().toStdString(); }

  testsupport::TempDir dir_;
  // Built from dir_.path(), so dir_ must stay declared above it. Members are destroyed in reverse
  // order, which also ends this setting before the directory object goes.
  testsupport::ScopedDataFolder data_{dir_.path()};
  linebus::PtySite site_;
  // The same state the simulated device was built from. Through it the tests read the block's
  // memory, change its measurements, set faults and list the commands it took while the form talks
  // to the device.
  std::shared_ptr<sim::BlockState> block_;
  testsupport::AskFlag ask_{1};
  testsupport::Setting<int32_t> tries_{TestOpros, 2};
  TZVDConnection* saved_ = nullptr;
};

// Polls are made by calling Timer1Timer directly, so the number of points in each series is
// exactly the number of calls. The inner scope destroys the form before the last check, which
// needs the window gone.
TEST_F(ZotWindow, StatePageShowsTheBlockAndItsChart) {
  {
    TFormZot form(nullptr, kZotWindowAt);
    // ask_ starts the flag at 1. It reads 0 while the window exists and must be 1 again after the
    // scope, or other code would inherit the window's setting.
    EXPECT_EQ(AskOnRetryExhausted, 0);
    auto& ui = form.ui();
    EXPECT_EQ(form.windowTitle().toStdString(), "Блок управления насосом A=40");
    EXPECT_EQ(form.PanelText(0), "ID=211 [ЗОТ Блок управления насосом]");
    EXPECT_EQ(form.PanelText(1), "Версия ПО: 515");
    EXPECT_EQ(ui.Gauge1->value(), 100);
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    EXPECT_EQ(form.PollTimer()->interval(), 1000);

    form.Timer1Timer();
    EXPECT_EQ(Text(ui.LabelGUA), ZotWindowLocal("A: 220.1 В"));
    EXPECT_EQ(Text(ui.LabelGIC), ZotWindowLocal("C: 5.30 A"));
    EXPECT_EQ(Text(ui.LabelGPQ), ZotWindowLocal("PQ: -0.420 кВар"));
    EXPECT_EQ(Text(ui.LabelGE), ZotWindowLocal("123.456 кВт*ч"));
    EXPECT_EQ(form.PanelText(2), "Успешно получено: 1");
    EXPECT_EQ(form.LampColour(4), engineering::kZotGreen);
    EXPECT_EQ(form.LampColour(0), engineering::kZotGrey);
    EXPECT_EQ(form.Chart1->Points(engineering::kZotUA).size(), 1);
    EXPECT_EQ(form.Chart1->Points(engineering::kZotUMaxLine).front().y(), 242.0);
    EXPECT_TRUE(form.Chart1->SeriesVisible(engineering::kZotUA));
    EXPECT_FALSE(form.Chart1->SeriesVisible(engineering::kZotIA));
    ui.CheckBoxI->setChecked(true);
    EXPECT_TRUE(form.Chart1->SeriesVisible(engineering::kZotIB));
    form.Timer1Timer();
    // The current series were still hidden during the first poll, yet they hold two points now:
    // hiding a series does not stop it from collecting.
    EXPECT_EQ(form.Chart1->Points(engineering::kZotIA).size(), 2);

    form.resize(1000, 700);
    form.show();
    // Stopped before events are processed, so that a timer tick that has come due cannot add a
    // poll of its own to those the test makes.
    form.PollTimer()->stop();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::Screenshot(form, "engineering_zot_window").empty());

    // A block that falls silent: yellow lamps, empty labels, no box.
    block_->SetFault(sim::BlockState::Fault::kSilent);
    form.Timer1Timer();
    EXPECT_EQ(form.LampColour(12), engineering::kZotYellow);
    EXPECT_EQ(Text(ui.LabelGUA), "");
    EXPECT_EQ(form.PanelText(2), "Ошибка чтения");
    // The gauge stood at 100 before the first poll; one failed poll is enough to bring it down.
    EXPECT_LT(ui.Gauge1->value(), 100);
    form.close();
  }
  EXPECT_EQ(AskOnRetryExhausted, 1);
}

// A click on a series shows its point labels; another hides them.
TEST_F(ZotWindow, ClickOnASeriesTogglesItsPointLabels) {
  TFormZot form(nullptr, kZotWindowAt);
  form.Timer1Timer();
  EXPECT_FALSE(form.Chart1->PointLabelsVisible(engineering::kZotUA));
  form.Chart1ClickSeries(engineering::kZotUA);
  EXPECT_TRUE(form.Chart1->PointLabelsVisible(engineering::kZotUA));
  EXPECT_FALSE(form.Chart1->PointLabelsVisible(engineering::kZotIA));
  form.Chart1ClickSeries(engineering::kZotUA);
  EXPECT_FALSE(form.Chart1->PointLabelsVisible(engineering::kZotUA));
  // Shown, the labels stand beside the points.
  form.Chart1ClickSeries(engineering::kZotUA);
  form.resize(1000, 700);
  form.show();
  // As in the state page test, no timed poll may run while the window is painted for the
  // screenshot.
  form.PollTimer()->stop();
  QApplication::processEvents();
  EXPECT_TRUE(form.Chart1->PointLabelsVisible(engineering::kZotUA));
  EXPECT_FALSE(testsupport::Screenshot(form, "engineering_zot_point_labels").empty());
  form.close();
}

// One window goes through the pages in the order 1, 2, 3, 0, and later steps depend on earlier
// ones. The 123.45 written from the set-point page is what the chart menu's dialog offers later,
// and the 190.5 entered there is what the refused automatic set points must leave alone.
TEST_F(ZotWindow, SetPointsStatisticsPumpAndLamps) {
  TFormZot form(nullptr, kZotWindowAt);
  auto& ui = form.ui();
  form.PageControl1->setCurrentIndex(1);
  EXPECT_FALSE(form.PollTimer()->isActive());
  // No read button is pressed: changing the page is enough to fetch the set points and to stop the
  // polling.
  EXPECT_EQ(ui.EditUMin->text().toStdString(), ZotWindowLocal("187.0"));
  EXPECT_EQ(ui.EditIMax->text().toStdString(), ZotWindowLocal("8.00"));
  EXPECT_EQ(ui.EditPQMin->text().toStdString(), ZotWindowLocal("-1.000"));
  EXPECT_EQ(ui.EditDelay->text().toStdString(), "10");
  EXPECT_EQ(form.PanelText(2), "Уставки получены");

  ui.EditUMin->setText("123,459");
  ui.EditDelay->setText("15");
  ui.ButtonWriteUst->click();
  EXPECT_EQ(form.PanelText(2), "Успешно записано");
  // The word holds hundredths and the surplus digit is cut off: 123.459 becomes 12345, where
  // rounding would give 12346. The delay in word 144 is stored unscaled, 15 as 15.
  EXPECT_EQ(sim::ZotMemoryWord(*block_, 128), 12345);
  EXPECT_EQ(sim::ZotMemoryWord(*block_, 144), 15);
  // A field without a number: said so, nothing written.
  ui.EditUMax->clear();
  // A valid new value next to the empty field. If the fields were written one by one up to the bad
  // one, word 128 would become 20000; it must keep 12345, so the whole page is checked before
  // anything is sent.
  ui.EditUMin->setText("200");
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Неверное значение уставки", IDOK);
    ui.ButtonWriteUst->click();
  }
  EXPECT_EQ(form.PanelText(2), "Ошибка записи");
  EXPECT_EQ(sim::ZotMemoryWord(*block_, 128), 12345);

  form.PageControl1->setCurrentIndex(2);
  // The statistics page polls too, but every 5000 ms instead of the state page's 1000 ms.
  EXPECT_EQ(form.PollTimer()->interval(), 5000);
  EXPECT_TRUE(form.PollTimer()->isActive());
  EXPECT_EQ(Text(ui.LabelN), "70000");
  EXPECT_EQ(Text(ui.LabelT), "1 сут 1 ч 0 мин");
  EXPECT_EQ(form.PanelText(2), "Статистика прочитана");
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Действительно обнулить статистику ?", IDNO);
    ui.ButtonReset->click();
    EXPECT_EQ(Text(ui.LabelN), "70000");
    // Queued after the first answer has been used up, so the same button is tried with a refusal,
    // which keeps 70000, and then with consent, which shows 0.
    dialogs.Expect("Действительно обнулить статистику ?", IDYES);
    ui.ButtonReset->click();
  }
  EXPECT_EQ(Text(ui.LabelN), "0");

  form.PageControl1->setCurrentIndex(3);
  EXPECT_FALSE(form.PollTimer()->isActive());
  // Drops the commands recorded so far, so that the list below holds just the two lamp commands.
  block_->ClearTaken();
  ui.ButtonLampAlarmOn->click();
  EXPECT_EQ(form.PanelText(2), "Успешно");
  ui.ButtonLampWorkOff->click();
  const auto taken = block_->Taken();
  // Fatal on purpose: the next lines index both elements.
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0], std::make_pair(uint8_t{8}, uint8_t{4}));
  EXPECT_EQ(taken[1], std::make_pair(uint8_t{8}, uint8_t{32}));

  form.PageControl1->setCurrentIndex(0);
  ui.ButtonOff->click();
  EXPECT_EQ(form.PanelText(2), "Насос выключен");
  // The lamp colour comes from what a poll reads, so switching the pump off shows only after
  // another poll.
  form.Timer1Timer();
  EXPECT_EQ(form.LampColour(4), engineering::kZotGrey);  // "Работа" went out
  ui.ButtonOn->click();
  EXPECT_EQ(form.PanelText(2), "Насос включен");

  // A set point from the chart's menu, read again into its line.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, "190,5");
    form.pmSetPoint[0]->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Введите U мин");
    EXPECT_EQ(dialogs.Shown()[0].value, ZotWindowLocal("123.5"));  // 123.45 V to one place
  }
  EXPECT_EQ(form.PanelText(2), "Уставка записана");
  // The entered 190,5 is stored in hundredths as 19050, and the session's line for the chart holds
  // the same value as 190.5.
  EXPECT_EQ(sim::ZotMemoryWord(*block_, 128), 19050);
  EXPECT_DOUBLE_EQ(form.session().set_lines[0], 190.5);

  // Automatic set points with too small a current in the block.
  sim::SetZotMeasure(*block_, 3, 40);
  sim::SetZotMeasure(*block_, 4, 50);
  sim::SetZotMeasure(*block_, 5, 57);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Слишком маленький ток потребления...", IDOK);
    form.pmAutoUst->trigger();
  }
  // The word still holds the value from the menu: the refusal came before any set point was
  // written.
  EXPECT_EQ(sim::ZotMemoryWord(*block_, 128), 19050);
  form.close();
}

// Registration is global, so the family is forgotten first, to start from a known state, and again
// at the end, to leave nothing for other tests. The opener is only looked up, not called, so no
// connection is used.
TEST_F(ZotWindow, LineSearchOpensItForItsKind) {
  devkit::ForgetFamily("engineering");
  devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
  EXPECT_NE(devkit::FindLineBlockWindow(35, devkit::LineBlockCommand::kTest), nullptr);
  devkit::ForgetFamily("engineering");
}

}  // namespace
