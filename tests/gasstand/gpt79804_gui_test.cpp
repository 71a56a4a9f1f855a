// The GPT79804 window against the simulated tester on a pseudo-terminal:
// a test step from its button (screenshot), "MEAS?" before the port was
// set up, the time-out dialog, and the window opened from the main
// window's registered entry.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <QAction>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"

#include "devkit/ui/family_kit.h"
#include "gasstand/ui/gpt79804_form.h"
#include "sim/gpt79804_sim.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

// Works TFormGPT79804 through its own buttons, menu actions and public methods while the fixture's
// simulated tester stands behind COM number 87. A command leaves the form over that port and the
// simulator records it in heard; the tests compare that record, the panel text, ParamsIni and the
// journal in DataFolder with what the form should have done. The tests touch meter_ only with
// mutex_ held. Dialogs are answered by a ScriptedDialogs object, which has to exist, with its
// answers queued, before the click or trigger that raises one.
constexpr int kGptWindowCom = 87;

class Gpt79804Window : public testsupport::MeterWindowTest<sim::Gpt79804Tester, kGptWindowCom> {
 protected:
  std::unique_ptr<gasstand_ui::TFormGPT79804> Open() {
    // The constructor takes its time-out from ParamsIni, so the 2000 ms is set afterwards to
    // replace whatever was kept there.
    auto form = std::make_unique<gasstand_ui::TFormGPT79804>(nullptr, kGptWindowCom);
    form->Link().set_timeout_ms(2000);
    return form;
  }
};

TEST_F(Gpt79804Window, TheGbStepShowsTheTestersLastAnswer) {
  {
    // The inner block ends the lock before the click below, so the test does not hold meter_ while
    // the form talks to it.
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.acknowledge = true;
  }
  auto form = Open();
  EXPECT_EQ(form->objectName().toStdString(), "FormGPT79804");
  EXPECT_EQ(form->windowTitle().toStdString(), "Прибор GPT79804");
  testsupport::ScriptedDialogs dialogs;
  form->ButtonT1->click();
  EXPECT_EQ(form->PanelText(1), ">GB ,PASS ,025.0A,057mOhm");
  ASSERT_GT(form->ListBoxCmd->count(), 12);
  EXPECT_EQ(form->ListBoxCmd->item(0)->text().toStdString(), "*CLS");
  {
    // Index 11 is the twelfth command heard, so eleven others come before it; at() throws on a
    // shorter record instead of reading past its end.
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(meter_.heard.at(11), "FUNC:TEST ON");
  }
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "gasstand_gpt79804_window").empty());
  form->close();
}

TEST_F(Gpt79804Window, MeasBeforeTheSetUpCannotBeSentAndTheTimeOutIsTyped) {
  auto form = Open();
  testsupport::ScriptedDialogs dialogs;
  // click() runs the handler, dialog included, before it returns, so the answer has to be queued
  // first.
  dialogs.Expect("Не удалось послать запрос...", IDOK);
  form->Button3->click();
  EXPECT_EQ(form->PanelText(1), "Не удалось послать запрос...");
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty record shows that the request was refused before anything reached the port, not
    // sent and left unanswered.
    EXPECT_TRUE(meter_.heard.empty());
  }
  // A positive entry that is too small is raised to the limit: 3 becomes 10.
  dialogs.Expect("Введите таймаут в мс", IDOK, "3");
  form->mTimeOut->trigger();
  EXPECT_EQ(form->Link().timeout_ms(), 10u) << "never below 10 ms";
  // One trigger raises two dialogs here, the entry and then its refusal, so both are queued in
  // that order. A negative entry is refused, not raised to 10 as the 3 was.
  dialogs.Expect("Введите таймаут в мс", IDOK, "-5");
  dialogs.Expect("не принято", IDOK);
  form->mTimeOut->trigger();
  EXPECT_EQ(form->Link().timeout_ms(), 10u) << "a refused entry changes nothing";
}

// A set-up that fails is in the journal (the next command tries again and
// journals it again); the command list's pop-up "Очистить" empties it.
TEST_F(Gpt79804Window, AFailedSetUpIsJournalledAndTheListPopUpClearsTheList) {
  {
    auto form = std::make_unique<gasstand_ui::TFormGPT79804>(nullptr, kGptWindowCom + 100);  // no such port
    testsupport::ScriptedDialogs dialogs;
    // The journal is switched on before the click, since the set-up line looked for below is
    // written by that click.
    form->findChild<QAction*>("mLog")->trigger();
    dialogs.Expect("Ошибка подключения: ", IDOK);
    form->Button1->click();
    // rfind with position 0 matches at the start of the text only, so this checks the prefix and
    // leaves the reason after it open.
    EXPECT_EQ(form->PanelText(1).rfind("Ошибка подключения: ", 0), 0u) << form->PanelText(1);
    form->close();
  }
  {
    // The form has been closed and destroyed by the end of the block above, so reading the journal
    // does not depend on when it is flushed.
    std::ifstream in(DataFolder + "GPT79804.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Установка посл.интерфейса: скорость=115200 Четность: NO"), std::string::npos);
  }
  auto form = Open();
  testsupport::ScriptedDialogs dialogs;
  form->ButtonSend->click();
  // The list must hold something first, or the count of 0 at the end would prove nothing.
  ASSERT_GT(form->ListBoxCmd->count(), 0);
  ASSERT_NE(form->pmName, nullptr);
  EXPECT_EQ(form->pmName->text().toStdString(), "Очистить");
  EXPECT_TRUE(form->ListBoxCmd->actions().contains(form->pmName));
  form->pmName->trigger();
  EXPECT_EQ(form->ListBoxCmd->count(), 0);
  form->close();
}

TEST_F(Gpt79804Window, RegisteredEntryOpensTheWindow) {
  // An earlier registration is dropped first, so the entry found below comes from this call.
  devkit::ForgetFamily("gasstand");
  devkit::RegisterFamily("gasstand", &gasstand_ui::RegisterGpt79804);
  bool found = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aGPT79804") continue;
    found = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Прибор GPT79804 ...");
    EXPECT_EQ(entry.direct_tool->status, "Работа с GPT79804...");
    auto window = entry.direct_tool->make_window(nullptr, "", kGptWindowCom);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName().toStdString(), "FormGPT79804");
  }
  // The loop checks nothing if the name is absent, so finding the entry is a check of its own.
  EXPECT_TRUE(found);
  devkit::ForgetFamily("gasstand");
}

TEST_F(Gpt79804Window, SettingsAreKeptAndTheJournalHoldsTheExchange) {
  {
    auto form = Open();
    testsupport::ScriptedDialogs dialogs;
    form->mShowErrors->trigger();
    dialogs.Expect("таймаут", IDOK, "2500");
    form->TimeOutClick();
    form->findChild<QAction*>("mLog")->trigger();
    form->SendCommand("*idn?");
    form->close();
  }
  // The defaults passed to both reads differ from the expected values, so a key that was never
  // written fails the test.
  EXPECT_FALSE(ParamsIni->ReadBool("FormGPT79804", "ShowErrors", true));
  EXPECT_EQ(ParamsIni->ReadInteger("FormGPT79804", "TimeOut", 0), 2500);
  std::ifstream in(DataFolder + "GPT79804.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Установка посл.интерфейса: скорость=115200 Четность: NO"), std::string::npos);
  EXPECT_NE(text.str().find("> *idn?"), std::string::npos);
  EXPECT_NE(text.str().find("< "), std::string::npos);

  // Read back by the next window; a time-out written by hand stays within 60 s.
  auto again = std::make_unique<gasstand_ui::TFormGPT79804>(nullptr, kGptWindowCom);
  EXPECT_FALSE(again->mShowErrors->isChecked());
  EXPECT_EQ(again->Link().timeout_ms(), 2500u);
  again->close();
  // A negative value from the ini is raised to the 10 ms limit, while the same kind of value typed
  // into the dialog is refused.
  ParamsIni->WriteInteger("FormGPT79804", "TimeOut", -1);
  auto clamped = std::make_unique<gasstand_ui::TFormGPT79804>(nullptr, kGptWindowCom);
  EXPECT_EQ(clamped->Link().timeout_ms(), 10u);
  clamped->close();
}

}  // namespace
