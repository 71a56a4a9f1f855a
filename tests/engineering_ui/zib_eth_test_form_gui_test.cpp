// The ZIB-5XX Ethernet test window and password dialog, as the ZIB-500
// search opens them through its hooks: loop requests against the simulated
// controller on the loopback interface, garbled and missing echoes, a
// missing or closed socket, the period track bar, and the password dialog
// remembering its text without writing it anywhere.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

#include <cstring>
#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "engineering/ui/register_engineering.h"
#include "engineering/ui/zib_eth_test_form.h"
#include "engineering/ui/zib_pass_form.h"
#include "foundation/program_globals.h"
#include "foundation/udp_socket.h"
#include "foundation/ui/modal_runner.h"
#include "network/eth_block_exchange.h"
#include "network/ui/zib500_find_form.h"
#include "sim/eth_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using engineering_ui::TFormZibEthTest;
using engineering_ui::TFormZibPass;


std::string ZibTestStatus(const TFormZibEthTest& form) { return form.StatusBar1->currentMessage().toStdString(); }

// Registers the engineering family afresh for each test, so network::ZibHooks() holds the hooks
// the tests call. The tests then reach the windows through a modal runner, a function that is
// handed the dialog and returns its result.
class ZibHookWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    devkit::ForgetFamily("engineering");
    devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
  }
  void TearDown() override {
    // The runners are lambdas that may hold references to a test's local variables, which are gone
    // by now, so the runner must not outlive the test.
    foundation::SetModalRunner(nullptr);
    devkit::ForgetFamily("engineering");
  }
};

TEST_F(ZibHookWindows, EthernetTestCountsTheControllersEchoes) {
  // Port 0 lets the system pick a free port, so the socket below has to take the real number from
  // controller.Port().
  sim::EthBlockSim controller("127.0.0.1", 0);
  ASSERT_TRUE(controller.ok());
  controller.AddBlock(sim::SampleZib500(7, "Котельная", ""));
  TUDP socket(false, false);
  ASSERT_TRUE(socket.OpenBound("127.0.0.1", 0, "127.0.0.1", controller.Port()));
  MacAddress mac;
  const sim::EthBlock block = controller.Block(0);
  // Bytes 8 to 13 of the block's record, six in all, are the MAC address the hook is given.
  std::copy(block.record.begin() + 8, block.record.begin() + 14, mac.b);

  ASSERT_TRUE(network::ZibHooks().ethernet_test) << "the family registers the search's Ethernet test";
  bool shown = false;
  // The hook creates the form itself, so the runner is the only place where the test can get at
  // it. ASSERT macros return void and do not compile in a lambda that returns int, hence EXPECT_NE
  // followed by an explicit return.
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* form = dynamic_cast<TFormZibEthTest*>(&dialog);
    EXPECT_NE(form, nullptr);
    if (!form) return int{QDialog::Rejected};
    shown = true;
    EXPECT_EQ(form->windowTitle().toStdString(), "Тест ETHERNET");
    EXPECT_EQ(form->Socket, &socket);
    EXPECT_EQ(form->LabelSent->text().toStdString(), "---");
    // The longest period: an echo later than one period would not count,
    // and a loaded machine may be slow to answer.
    form->TrackBar1->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(form->Timer1->interval(), 500);
    form->show();
    // The runner blocks the hook's call, so the timer ticks only while events are pumped here.
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form->Counters().answers >= 3; }));
    EXPECT_GE(form->Counters().sent, 3u);
    // Each accepted echo adds 64 bytes, so three answers make 192.
    EXPECT_EQ(form->Counters().bytes, form->Counters().answers * 64);
    // The label is waited for separately, because a tick may write its text before the counter
    // moves on.
    EXPECT_TRUE(testsupport::PumpEventsUntil(
        [&] { return form->LabelAnswers->text().toUInt() >= 3; }));
    EXPECT_EQ(ZibTestStatus(*form).rfind("Получено данных: ", 0), 0u) << ZibTestStatus(*form);
    testsupport::Screenshot(*form, "zib_eth_test_form");

    // Garbled echoes are not counted, while the requests go on.
    controller.SetFault(sim::EthBlockSim::Fault::kGarbled);
    // Two further requests let the good echoes still under way arrive before the answers are
    // noted; the next four must then leave that number alone. With 5 sent, the baseline is taken
    // at 7 and compared at 11.
    uint32_t from = form->Counters().sent;
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form->Counters().sent >= from + 2; }));
    const uint32_t answers = form->Counters().answers;
    from = form->Counters().sent;
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form->Counters().sent >= from + 4; }));
    EXPECT_EQ(form->Counters().answers, answers);
    form->ButtonOK->click();
    return form->result();
  });
  network::ZibHooks().ethernet_test(nullptr, socket, mac);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(socket.IsOpen()) << "the window leaves the search's socket open";
  // At least 3 + 2 + 4 = 9 requests were sent by then; asking for 7 leaves room for the last ones
  // not yet being in the log.
  int echoes = 0;
  for (const std::string& e : controller.Log()) echoes += e == "ZL";
  EXPECT_GE(echoes, 7);
}

TEST_F(ZibHookWindows, SilentControllerMissingOrClosedSocket) {
  sim::EthBlockSim controller("127.0.0.1", 0);
  controller.AddBlock(sim::SampleZib500(3, "", ""));
  controller.SetFault(sim::EthBlockSim::Fault::kSilent);
  TUDP socket(false, false);
  ASSERT_TRUE(socket.OpenBound("127.0.0.1", 0, "127.0.0.1", controller.Port()));
  TFormZibEthTest form(nullptr);
  // With the timer stopped, the only ticks are the direct calls below, so the counts are exact.
  form.Timer1->stop();
  form.Timer1Timer();  // without a socket
  EXPECT_EQ(ZibTestStatus(form), "Ошибка UDP ...");
  EXPECT_EQ(form.Counters().sent, 0u);

  form.Socket = &socket;
  // A tick shows the totals before it counts its own request: the third one displays 2 although 3
  // have been sent, which is the number the counter still has after the socket is closed.
  for (int tick = 0; tick < 3; ++tick) form.Timer1Timer();
  EXPECT_EQ(form.LabelSent->text().toStdString(), "2");
  EXPECT_EQ(form.LabelAnswers->text().toStdString(), "0");
  EXPECT_EQ(form.LabelQuality->text().toStdString(), engineering::ZibEchoQualityText({2, 0, 0}));
  EXPECT_EQ(ZibTestStatus(form), "Получено данных: 0");

  socket.Close();
  form.Timer1Timer();
  EXPECT_EQ(ZibTestStatus(form), "UDP не открыт...");
  EXPECT_EQ(form.Counters().sent, 3u) << "nothing is sent on a closed socket";
}

TEST_F(ZibHookWindows, PeriodFollowsOnlyTheEngineersMoves) {
  TFormZibEthTest form(nullptr);
  EXPECT_EQ(form.Timer1->interval(), 100);
  EXPECT_EQ(form.TrackBar1->toolTip().toStdString(), "100 мс");
  // QSlider's setValue reports a changed value but no user action, while triggerAction acts like a
  // key press or a click on the groove. Only the latter may change the period.
  form.TrackBar1->setValue(300);  // not the engineer's move
  EXPECT_EQ(form.Timer1->interval(), 100);
  form.TrackBar1->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(form.Timer1->interval(), 20);
  EXPECT_EQ(form.TrackBar1->toolTip().toStdString(), "20 мс");
  // One page step is 10 ms here, so 20 becomes 30.
  form.TrackBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(form.Timer1->interval(), 30);
}

TEST_F(ZibHookWindows, PasswordDialogOffersTheLastTextAgain) {
  ASSERT_TRUE(network::ZibHooks().ask_password);
  // The remembered text is shared by the whole process, so an earlier test's password would
  // otherwise show up in the first dialog.
  TFormZibPass::Remembered().clear();
  foundation::SetModalRunner([](QDialog& dialog) {
    auto* form = dynamic_cast<TFormZibPass*>(&dialog);
    EXPECT_NE(form, nullptr);
    if (!form) return int{QDialog::Rejected};
    EXPECT_EQ(form->windowTitle().toStdString(), "Пароль доступа");
    EXPECT_EQ(form->EditPass->text().toStdString(), "");
    EXPECT_EQ(form->EditPass->echoMode(), QLineEdit::Password);
    form->EditPass->setText("секрет9");
    testsupport::Screenshot(*form, "zib_pass_form");
    form->ButtonCancel->click();
    return form->result();
  });
  std::string typed;
  // Cancelling returns false yet still fills in the text, so a caller has to go by the result and
  // not by whether the string is empty.
  EXPECT_FALSE(network::ZibHooks().ask_password(nullptr, typed));
  EXPECT_EQ(typed, "секрет9");

  // Cancelled or not, the text comes back; "Показать" shows it; an empty
  // text confirmed is an empty password.
  foundation::SetModalRunner([](QDialog& dialog) {
    // A cast to a reference throws std::bad_cast if another dialog turns up, so no null check is
    // needed.
    auto& form = dynamic_cast<TFormZibPass&>(dialog);
    EXPECT_EQ(form.EditPass->text().toStdString(), "секрет9");
    form.CheckBoxShow->click();
    EXPECT_EQ(form.EditPass->echoMode(), QLineEdit::Normal);
    form.CheckBoxShow->click();
    EXPECT_EQ(form.EditPass->echoMode(), QLineEdit::Password);
    form.EditPass->clear();
    form.ButtonOK->click();
    return form.result();
  });
  // Starts non-empty, so that the empty string afterwards proves the dialog's text was copied out.
  typed = "x";
  EXPECT_TRUE(network::ZibHooks().ask_password(nullptr, typed));
  EXPECT_EQ(typed, "");
  EXPECT_EQ(TFormZibPass::Remembered(), "");
}

// The search window itself opens both: the password dialog before a write
// to a locked controller, the loop test from "Тест ETHERNET".
TEST_F(ZibHookWindows, SearchWindowOpensThePasswordDialogAndTheLoopTest) {
  sim::EthBlockSim controllers("127.0.0.1", 0);
  ASSERT_TRUE(controllers.ok());
  sim::EthBlock locked = sim::SampleZib500(4, "", "pass7");
  std::memcpy(&locked.record[14], "\x7F\x00\x00\x01", 4);  // configured at the loopback address
  controllers.AddBlock(locked);
  // The block port is a setting for the whole process; it points the search at the simulator's
  // port and is put back at the end, as is ParamsIni.
  network::SetBlockPort(controllers.Port());
  TFastIniFile* saved_params = ParamsIni;
  ParamsIni = nullptr;  // no password mask
  TFormZibPass::Remembered().clear();
  {
    TFormFindZib form(nullptr);
    form.show();
    form.FormCreate();
    testsupport::ScriptedDialogs dialogs;
    // The answer has to be queued before the click, since the address is asked for inside
    // SearchByIpClick.
    dialogs.Expect("Введите IP адрес блока...", IDOK, "127.0.0.1");
    form.SearchByIpClick();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Found() == 1; }));
    form.StringGrid1->setCurrentCell(0, 1);

    std::vector<std::string> shown;
    // One runner serves both kinds of dialog and notes each in order. The entry is added before
    // the size is tested, so the first password dialog sees size 1 and types the wrong password,
    // and the second sees 2 and types the right one.
    foundation::SetModalRunner([&](QDialog& dialog) {
      if (auto* pass = dynamic_cast<TFormZibPass*>(&dialog)) {
        shown.push_back("pass:" + pass->EditPass->text().toStdString());
        pass->EditPass->setText(shown.size() == 1 ? "wrong" : "pass7");
        pass->ButtonOK->click();
        return pass->result();
      }
      auto* test = dynamic_cast<TFormZibEthTest*>(&dialog);
      EXPECT_NE(test, nullptr);
      if (!test) return int{QDialog::Rejected};
      shown.push_back("test");
      test->TrackBar1->triggerAction(QAbstractSlider::SliderToMaximum);
      test->show();
      EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return test->Counters().answers >= 2; }));
      test->ButtonOK->click();
      return test->result();
    });
    form.EditGroup->setText("9");
    // Drops the search's own requests from the log, so that whatever appears afterwards comes from
    // the writes.
    controllers.ClearLog();
    form.WriteSettingsClick();  // the wrong password: nothing written
    EXPECT_TRUE(controllers.Log().empty());
    form.WriteSettingsClick();  // offered the last text, then the right one
    // The whole log is compared, so the right password must lead to exactly one request.
    EXPECT_EQ(controllers.Log(), std::vector<std::string>{"ZW82"});
    form.EthTestClick();
    EXPECT_EQ(shown, (std::vector<std::string>{"pass:", "pass:wrong", "test"}));
    EXPECT_FALSE(form.Search().Socket().IsOpen()) << "the search closes its socket after the test";
    form.close();
  }
  network::SetBlockPort(network::kBlockPort);
  ParamsIni = saved_params;
}

}  // namespace
