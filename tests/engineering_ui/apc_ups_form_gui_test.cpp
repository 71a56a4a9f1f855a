// The APC UPS window against the simulated UPS on a pseudo-terminal: the
// first tick fills the identity, settings and values (screenshot), an alert
// line and its clearing, the test and setting buttons, the timer's interval
// after the identity, and the openers the window registers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "engineering/ui/apc_ups_form.h"
#include "engineering/ui/register_engineering.h"
#include "link/controller_connection.h"
#include "sim/apc_ups_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/window_test.h"
#include "ui_apc_ups_form.h"

namespace {

using engineering_ui::TUpsTestForm;
using sim::ApcUps;

// The fixture's template argument and the windows opened below share this number, and the caption
// check after the first tick expects it back.
constexpr int kApcWindowCom = 92;

class ApcWindow : public testsupport::MeterWindowTest<ApcUps, kApcWindowCom> {
 protected:
  std::string Text(QLabel* label) { return label->text().toStdString(); }
};

// One window lives through the whole test, so the order counts: the buttons work on what the first
// tick filled in, and the last poll is counted from the exchanges made before it.
TEST_F(ApcWindow, TickFillsTheWindowAndButtonsRunTheirCommands) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Canned answers are keyed by the command letter. The single answer to L feeds two checks:
    // 230.4 lands in A7, and the trailing exclamation mark, the UPS's line failure alert, adds the
    // row about running from batteries.
    meter_.answers['G'] = "T";
    meter_.answers['L'] = "230.4!";
  }
  // Saved before the form is constructed, since the flag is expected to be 0 while the window is
  // open; the last line of the test puts this value back.
  const uint8_t prompt = AskOnRetryExhausted;
  TUpsTestForm form(nullptr, kApcWindowCom);
  EXPECT_EQ(AskOnRetryExhausted, 0);  // no retry question while open
  EXPECT_EQ(form.windowTitle().toStdString().rfind("Блок бесперебойного питания APC UPS [", 0), 0u);
  EXPECT_EQ(form.StatusHint(), "ОК.");
  EXPECT_EQ(form.PollTimer()->interval(), 200);
  // The tick is called directly, so the checks below need no event loop and no waiting for the 200
  // ms interval.
  form.TimerTimer();
  // The caption names the port the window opened, not the default one.
  EXPECT_EQ(form.windowTitle().toStdString(),
            "Блок бесперебойного питания APC UPS [COM" + std::to_string(kApcWindowCom) + "]");
  auto& ui = form.ui();
  EXPECT_EQ(Text(ui.Label), "Подключение напрямую через RS-232");
  EXPECT_EQ(Text(ui.A1), "Smart-UPS 1000  05/10/11");
  EXPECT_EQ(Text(ui.A7), "230.4");
  EXPECT_EQ(Text(ui.A11), "Высокая");
  EXPECT_EQ(Text(ui.Label16), "336");
  EXPECT_EQ(form.P2->value(), 34);
  EXPECT_EQ(Text(ui.Label15), "Текущая загрузка 34%");
  EXPECT_EQ(form.P1->value(), 100);
  EXPECT_EQ(Text(ui.Label8), "Заряд батарей 100%");
  EXPECT_EQ(ui.LabelG->toolTip().toStdString(), "Причина переключения: line voltage notch or spike");
  EXPECT_EQ(form.PollTimer()->interval(), 2000);
  // A whole tick with all its readings counts as one exchange. The text may go on after this
  // prefix, hence the match at position 0 only.
  EXPECT_EQ(form.StatusText().rfind("Обменов: 1, Ошибок: 0", 0), 0u) << form.StatusText();
  ASSERT_EQ(form.ALarmLB->count(), 1);
  EXPECT_NE(form.ALarmLB->item(0)->text().toStdString().find(" Нет напряжения ! UPS работает от батарей !"),
            std::string::npos);

  form.resize(900, 700);
  form.show();
  // Stopped before events are processed, so that no timer tick polls again during the screenshot.
  form.PollTimer()->stop();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(form, "engineering_apc_ups_window").empty());

  emit form.ALarmLB->itemDoubleClicked(form.ALarmLB->item(0));
  EXPECT_EQ(form.ALarmLB->count(), 0);

  ui.ButtonPanel->click();
  EXPECT_EQ(Text(ui.ResLabel1), "Выполнен.");
  ui.ButtonBattery->click();
  EXPECT_EQ(Text(ui.ResLabel3), "Идет тестирование...");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The next result query gets a failure code, and its text must replace the "in progress" text
    // in the same label.
    meter_.answers['X'] = "BT";
  }
  ui.ButtonResult->click();
  EXPECT_EQ(Text(ui.ResLabel3), "Ошибка: не хватает емкости !");
  ui.ButtonCalibrate->click();
  EXPECT_EQ(Text(ui.ResLabel4), "Идет калибровка...");
  ui.ButtonA11->click();
  EXPECT_EQ(Text(ui.A11), "Средняя");
  ui.ButtonA13->click();
  EXPECT_EQ(Text(ui.A13), "264");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The letter, a plus and the letter again, with nothing between: the setting is queried,
    // stepped to its next value and queried once more.
    EXPECT_NE(meter_.heard.find("s+s"), std::string::npos);
    EXPECT_NE(meter_.heard.find("u+u"), std::string::npos);
  }
  // A test button holds the next poll back two seconds: the timer's next
  // tick after that polls again.
  const uint32_t before = form.session().exchanges;
  form.PollTimer()->start();
  // Bounds the wait: if no poll comes, the loop ends and the count check below fails instead of
  // hanging.
  QDeadlineTimer limit(testsupport::kHungTestMs);
  while (form.session().exchanges == before && !limit.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(form.session().exchanges, before + 1);
  form.close();
  AskOnRetryExhausted = prompt;
}

TEST_F(ApcWindow, OpenersAreRegistered) {
  // Clears any earlier registration, so the entries found below come from the call that follows.
  devkit::ForgetFamily("engineering");
  devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
  const devkit::MenuEntry* found = nullptr;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries())
    if (entry.family == "engineering" && entry.name == "aDirectAPC") found = &entry;
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->caption.toStdString(), "Тест APC Smart UPS ...");
  ASSERT_TRUE(found->direct_tool);
  // With no prompt there is no address to ask for, which is why the window is made with an empty
  // string.
  EXPECT_TRUE(found->direct_tool->prompt.empty());
  EXPECT_EQ(found->direct_tool->status, "UPS Подключен...");
  std::unique_ptr<QDialog> window = found->direct_tool->make_window(nullptr, "", kApcWindowCom);
  EXPECT_NE(dynamic_cast<TUpsTestForm*>(window.get()), nullptr);
  window->close();
  // The remaining lookups check only that a maker is registered under each key; no window is
  // opened through them.
  EXPECT_NE(devkit::FindAdapterInstrumentWindow("TUpsTestForm"), nullptr);
  EXPECT_NE(devkit::FindLineBlockWindow(31, devkit::LineBlockCommand::kTest), nullptr);
  EXPECT_NE(devkit::FindTableRowWindow(21, devkit::TableRowAction::kTest), nullptr);
  devkit::ForgetFamily("engineering");
}

}  // namespace
