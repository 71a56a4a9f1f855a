// The generic command window on a simulated line over a pseudo-terminal:
// its caption, the answer boxes of an answered and of a silent request, the
// counters and the status line, the burst, the collision mark, auto-repeat,
// the kept inputs, the opening from the line search, and a screenshot.

#include "lines/ui/all_test_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>
#include <string>

#include "controllers/controller_kinds.h"
#include "controllers/fnv_m_connection.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "lines/ui/search_form.h"
#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "site/controller_identity.h"
#include "site/found_device_list.h"
#include "site/site_list.h"
#include "sim/fnv_m_sim.h"
#include "support/fake_com.h"
#include "support/ask_flag.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

// Works TAllTestForm through its widgets and SingleRequest, then compares labels, status line and
// counters with what a simulated line recorded. The form is handed no connection or settings: it
// uses the globals CurrentConnection and ParamsIni, so a test must point them at its own objects
// before constructing a form and put them back afterwards. The fixture does this on a
// pseudo-terminal site, the collision test swaps in its own connection, and the long command test
// builds its own simulator without the fixture. The fixture puts devices at 5 and 6 and none at 9,
// while the long command test places one at 9 on its own line.
constexpr uint8_t kDevice = 5;
constexpr uint8_t kWordDevice = 6;
constexpr uint8_t kSilent = 9;

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
std::string Text(const QLabel* label) { return label->text().toStdString(); }
std::string Status(const TAllTestForm& form) { return form.StatusBar->currentMessage().toStdString(); }

// Holds the simulated site and the globals the form reads. Members are destroyed in reverse order,
// so ini_ goes while the folder its file lives in still exists.
class AllTestWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    site.line.SetDevice(kDevice, sim::PlainDevice(45, 0x0304));
    sim::LineDevice word = sim::PlainDevice(20, 0x0101);
    // The word is low byte first: 0xFE, 0xFF is 0xFFFE, which the form shows as 65534 unsigned and
    // -2 signed.
    word.commands[7] = [](uint8_t) { return sim::Answer(0xFE, 0xFF); };
    site.line.SetDevice(kWordDevice, word);
    ASSERT_TRUE(site.Ready());
    saved_connection_ = CurrentConnection;
    CurrentConnection = site.connection.get();
    saved_ini_ = ParamsIni;
    // A new file in the test's own folder means the form starts from its defaults, command 255 for
    // one, and not from inputs kept by another run.
    ini_ = std::make_unique<TFastIniFile>(dir.File("params.ini"));
    ParamsIni = ini_.get();
  }
  void TearDown() override {
    ParamsIni = saved_ini_;
    CurrentConnection = saved_connection_;
  }
  // Builds the caption with the program's own kind and model lookups, so a comparison checks the
  // layout, id and version but not the names themselves. The version is printed in decimal: 0x0304
  // appears as VER=772.
  std::string ExpectedCaption(uint8_t address, uint8_t id, uint16_t version) {
    SRufDevice d;
    d.id = id;
    d.address = address;
    d.version = version;
    // The kind comes from the live connection, so the device must be on the line and the site
    // connected when this is called.
    d.kind = static_cast<uint8_t>(site.connection->DetectDeviceType(address));
    return GetDeviceKindName(d) + " ID=" + std::to_string(id) + " VER=" + std::to_string(version) + " [" +
           GetDeviceModelName(d) + "]";
  }

  testsupport::TempDir dir;
  linebus::PtySite site;
  // Starts the retry question switched on, so a test can see the form turn it off while open and
  // restore 1 on closing.
  testsupport::AskFlag ask{1};
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
};

// Follows one window from opening to closing: defaults, a byte answer, a word answer, then what
// closing writes back.
TEST_F(AllTestWindow, CaptionAnswersCountersAndScreenshot) {
  TAllTestForm form(nullptr, kDevice);
  EXPECT_EQ(AskOnRetryExhausted, 0) << "the retry question is off while the window is open";
  EXPECT_EQ(form.windowTitle().toStdString(), ExpectedCaption(kDevice, 45, 0x0304));
  EXPECT_EQ(Text(form.AddrEdit), "5");
  EXPECT_EQ(Text(form.AddrLabel), "0x05");
  EXPECT_EQ(Text(form.CmdEdit), "255");
  EXPECT_EQ(Text(form.CmdLabel), "0xFF");
  EXPECT_EQ(Text(form.QualityLabel), "Качество связи  100%");
  EXPECT_EQ(form.PageControl->count(), 1) << "no long command over a serial controller";
  EXPECT_EQ(form.PageControl->tabText(0).toStdString(), "Обычная команда 3>2");
  EXPECT_EQ(Text(form.PeriodLabel), "50 мсек");
  EXPECT_EQ(form.TrackBar->toolTip().toStdString(), "Частота опроса устройства: 50 мсек");
  EXPECT_EQ(form.aBurst->text().toStdString(), "Выполнить 3000 опросов с максимальной быстротой");

  // Command 255 returns the device id in the second byte: 45 is 0x2D, shown in binary as two
  // groups of four bits.
  form.OnceButton->click();
  EXPECT_EQ(Text(form.D1Edit), "0");
  EXPECT_EQ(Text(form.D2Edit), "45");
  EXPECT_EQ(Text(form.D2HexLabel), "0x2D");
  EXPECT_EQ(Text(form.D2BinLabel), "0010-1101");
  // The id read that filled the caption is not counted; the count starts with the button's
  // request.
  EXPECT_EQ(form.counters().answers(), 1u);
  // The time varies from run to run, so any number is accepted there, while the counts and their
  // padding are matched exactly. The rate is still 0 after a single request.
  EXPECT_TRUE(QRegularExpression("^Опросов:     1  Ошибок:     0  Время опроса: +\\d+ мс  Опросов/сек:   0$")
                  .match(form.StatusBar->currentMessage())
                  .hasMatch())
      << Status(form);

  // A word answer, typed in hexadecimal.
  form.AddrEdit->setText("x6");
  // The label shows the base that was not typed: a decimal 5 gave 0x05, and a hexadecimal x6 gives
  // 6.
  EXPECT_EQ(Text(form.AddrLabel), "6");
  EXPECT_EQ(form.windowTitle().toStdString(), ExpectedCaption(kWordDevice, 20, 0x0101));
  EXPECT_EQ(form.counters().answers(), 0u) << "a new address starts the counts again";
  form.CmdEdit->setText("7");
  form.OnceButton->click();
  EXPECT_EQ(Text(form.D1Edit), "254");
  EXPECT_EQ(Text(form.D2Edit), "255");
  EXPECT_EQ(Text(form.D1BinLabel), "1111-1110");
  EXPECT_EQ(Text(form.D2BinLabel), "1111-1111");
  // 254 + 255 * 256 = 65534, and the same 16 bits read as signed are -2.
  EXPECT_EQ(Text(form.UnsignedLabel), "unsidned: 65534");
  EXPECT_EQ(Text(form.SignedLabel), "  sidned: -2");

  form.resize(720, 330);
  form.show();
  QApplication::processEvents();
  // Without the environment variable the picture goes to the current directory.
  const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
  EXPECT_TRUE(form.grab().save(QString(binary_dir ? binary_dir : ".") + "/lines_all_test_form.png", "PNG"));
  // Closing is what restores the retry question and stores the inputs, so the checks below must
  // follow it.
  form.reject();
  EXPECT_EQ(AskOnRetryExhausted, 1);
  // Read through the same ini object the form wrote to, so this shows the value was stored under
  // the key, not that it has reached the disk.
  EXPECT_EQ(ini_->ReadString("AllTestForm", "Cmd", ""), "7");
  EXPECT_EQ(ini_->ReadString("AllTestForm", "Data", ""), "0");
}

// Covers a request without an answer, one with a wrong echo, recovery, and numbers refused before
// sending.
TEST_F(AllTestWindow, SilentAddressTurnsTheAnswersYellowAndStopsTheRepeat) {
  TAllTestForm form(nullptr, kSilent);
  EXPECT_EQ(form.windowTitle().toStdString(), "Устройство не отвечает");
  EXPECT_EQ(Status(form), "Ошибка чтения ID датчика (ком.255)");
  EXPECT_EQ(Text(form.QualityLabel), "Качество связи  0%");
  form.StopOnErrorCheck->setChecked(true);
  form.AutoRepeatCheck->setChecked(true);
  // Called directly instead of waiting for the repeat timer, so exactly one failure is made before
  // the checks.
  form.SingleRequest();
  EXPECT_FALSE(form.AutoRepeatCheck->isChecked()) << "the first failure ends auto-repeat";
  for (QLineEdit* edit : {form.D1Edit, form.D2Edit}) {
    EXPECT_EQ(Text(edit), "---");
    EXPECT_NE(edit->styleSheet().indexOf("yellow"), -1);
  }
  EXPECT_EQ(Text(form.D1HexLabel), "0x--");
  EXPECT_EQ(Text(form.D2BinLabel), "--------");
  // One error, not two: the failed id read at opening left its own message but is not counted.
  EXPECT_EQ(form.counters().errors(), 1u);
  EXPECT_TRUE(Status(form).rfind("Опросов:     0  Ошибок:     1", 0) == 0) << Status(form);

  // A controller that echoes wrongly: the request fails the same way.
  form.AddrEdit->setText("5");
  // The fault is set after the address, because changing the address makes the form read the new
  // device's id, and that exchange could use up the single fault meant for the request below.
  site.controller.SetFault(sim::Fault::kWrongEcho, 1);
  form.SingleRequest();
  EXPECT_EQ(Text(form.D2Edit), "---");
  // Still 1 because the new address started the counts again.
  EXPECT_EQ(form.counters().errors(), 1u);

  // The next answered request gives the boxes their face back.
  form.SingleRequest();
  EXPECT_EQ(Text(form.D2Edit), "45");
  EXPECT_EQ(form.D1Edit->styleSheet().toStdString(), "");

  // A number no byte holds is refused in the status line and sends nothing
  // (address 300 once asked device 44, a command of 0x1FF command 255).
  for (auto [edit, text] : {std::pair{form.AddrEdit, "300"}, {form.CmdEdit, "0x1FF"}, {form.DataEdit, "-1"}}) {
    form.AddrEdit->setText("5");
    form.CmdEdit->setText("7");
    form.DataEdit->setText("0");
    edit->setText(text);
    // Cleared after the edits, since changing the address can itself send an id request; whatever
    // is recorded from here on would come from SingleRequest.
    site.line.ClearTranscript();
    const uint64_t counted = form.counters().answers() + form.counters().errors();
    form.SingleRequest();
    EXPECT_TRUE(site.line.Transcript().empty()) << text;
    EXPECT_EQ(form.counters().answers() + form.counters().errors(), counted) << text;
    EXPECT_EQ(Status(form), std::string("Значение «") + text + "» не принято: введите число от 0 до 255");
  }
  form.reject();
}

TEST_F(AllTestWindow, BurstShowsCountsAndRateWithoutTouchingTheCounters) {
  TAllTestForm form(nullptr, kDevice);
  // Drops the exchanges made while the window opened, which would otherwise be counted with the
  // burst's 3000.
  site.line.ClearTranscript();
  form.aBurst->trigger();
  // A loaded machine may starve the simulated controller past a try's time
  // now and then: such a request counts as an error, the burst still makes
  // its 3000 requests.
  const QRegularExpressionMatch m =
      QRegularExpression("^Опросов: (\\d+)  Ошибок: (\\d+)  Время опроса: (\\d+) мс  Опросов/сек: (\\d+)$")
          .match(form.StatusBar->currentMessage());
  ASSERT_TRUE(m.hasMatch()) << Status(form);
  const long answered = m.captured(1).toLong();
  const long failed = m.captured(2).toLong();
  EXPECT_EQ(answered + failed, 3000L);
  EXPECT_LE(failed, 30L) << "nearly every request of the burst is answered";
  const long ms = m.captured(3).toLong();
  // The rate is worked out from all 3000 requests, failed ones included, in whole numbers: 7000 ms
  // gives 428. A time of 0 ms is taken as 1 to avoid dividing by zero.
  EXPECT_EQ(m.captured(4).toLong(), 3000L * 1000 / (ms ? ms : 1));
  if (failed == 0) {
    EXPECT_EQ(site.line.Transcript().size(), 3000u);
  } else {
    // A failed request may or may not have reached the line, so only the answered ones are certain
    // to be recorded: with 3 failures, at least 2997.
    EXPECT_GE(site.line.Transcript().size(), static_cast<size_t>(3000 - failed));
  }
  EXPECT_EQ(form.counters().answers() + form.counters().errors(), 0u);
  form.reject();
}

// A controller that reports answers of several devices at one address with
// error 85, as the line-bus controllers with collision detection do.
class CollisionReporting : public TRS232Connection {
 public:
  using TRS232Connection::TRS232Connection;
  // Runs the real exchange, then overwrites the last error for the chosen address. The result and
  // the answer bytes are left alone, so the form sees a successful request that also carries error
  // 85.
  bool LineExchange(uint8_t address, uint8_t data, uint8_t command, uint8_t value, uint8_t* answer1, uint8_t* answer2,
                    int32_t attempts, int32_t tries) override {
    const bool ok = TRS232Connection::LineExchange(address, data, command, value, answer1, answer2, attempts, tries);
    if (address == collision_address) SetLastError(85);
    return ok;
  }
  // -1 equals no uint8_t address, so nothing is marked until a test sets a real one.
  int collision_address = -1;
};

TEST_F(AllTestWindow, CollisionMarkFollowsErrorEightyFive) {
  // Two devices at address 4 answer together: the line carries the AND of
  // their answers.
  site.line.SetDevice(4, sim::CollidingDevices(sim::PlainDevice(0x2D, 1), sim::PlainDevice(0x36, 1)));
  // The fixture's connection is dropped before the replacement opens its port.
  site.connection.reset();
  auto connection = std::make_unique<CollisionReporting>("47");
  ASSERT_TRUE(connection->Open() && connection->Connect());
  connection->SetVersionNumber(site.Version());
  connection->collision_address = 4;
  CurrentConnection = connection.get();
  TAllTestForm form(nullptr, 4);
  // isVisible is true only when the parents are shown as well, so the window must be on screen for
  // the mark to be tested.
  form.show();
  form.SingleRequest();
  // 0x2D is 0010 1101 and 0x36 is 0011 0110; their AND is 0010 0100, so the box shows 36.
  EXPECT_EQ(Text(form.D2Edit), std::to_string(0x2D & 0x36));
  EXPECT_TRUE(form.ShapeZalip->isVisible());
  // Address 5 is not the collision address, so its answer comes without error 85.
  form.AddrEdit->setText("5");
  form.SingleRequest();
  EXPECT_FALSE(form.ShapeZalip->isVisible()) << "the next answered request hides the mark";
  form.reject();
  // site.connection was reset above, so this makes the global null instead of leaving it on a
  // local object about to be destroyed. TearDown then restores the pointer saved in SetUp.
  CurrentConnection = site.connection.get();
}

TEST_F(AllTestWindow, AutoRepeatPollsOnTheFastTimerUntilUnchecked) {
  // Written before the form is constructed, because the form takes its kept inputs from the ini
  // when it opens.
  ini_->WriteString("AllTestForm", "LongData", "1 2 3");
  TAllTestForm form(nullptr, kDevice);
  EXPECT_EQ(Text(form.EditLongData), "1 2 3") << "kept even where the long page is not offered";
  form.TrackBar->setValue(5);
  EXPECT_EQ(Text(form.PeriodLabel), "5 мсек");
  // The button moves the slider by one, so polling below runs with a setting of 4 ms.
  form.MinusButton->click();
  EXPECT_EQ(form.TrackBar->value(), 4);
  form.AutoRepeatCheck->setChecked(true);
  QElapsedTimer clock;
  // The polls come from a timer, which fires only while events are processed; the time limit ends
  // the loop if no answers arrive.
  clock.start();
  while (form.counters().answers() < 5 && clock.elapsed() < testsupport::kHungTestMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_GE(form.counters().answers(), 5u);
  form.AutoRepeatCheck->setChecked(false);
  QApplication::processEvents();
  // The count is taken after pending events have run, so a tick already queued at the uncheck is
  // not mistaken for continued polling.
  const uint32_t stopped_at = form.counters().answers();
  testsupport::PumpEvents(100);
  EXPECT_EQ(form.counters().answers(), stopped_at);
  form.reject();
}

// Delivers a key press straight to the widget, without needing focus and before returning. No
// release follows, so a space sent to a button does not click it.
void Type(QWidget* widget, Qt::Key key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
}

TEST_F(AllTestWindow, KeyFilterSpaceBarAndStatusBarReset) {
  TAllTestForm form(nullptr, kDevice);
  form.show();
  form.DataEdit->clear();
  // Z and the comma are dropped, while digits, x, the plus sign and F pass with their case kept.
  for (auto [key, text] : {std::pair{Qt::Key_1, "1"}, {Qt::Key_Z, "z"}, {Qt::Key_X, "x"}, {Qt::Key_Plus, "+"},
                           {Qt::Key_Comma, ","}, {Qt::Key_F, "F"}})
    Type(form.DataEdit, key, text);
  EXPECT_EQ(Text(form.DataEdit), "1x+F");
  // After a leading b the box takes binary digits only: of 2, 1, a and 0, the 1 and the 0 remain.
  form.DataEdit->setText("b");
  for (auto [key, text] : {std::pair{Qt::Key_2, "2"}, {Qt::Key_1, "1"}, {Qt::Key_A, "a"}, {Qt::Key_0, "0"}})
    Type(form.DataEdit, key, text);
  EXPECT_EQ(Text(form.DataEdit), "b10");
  // The long data box holds a list, so the comma and the space that separate its numbers are let
  // through here.
  form.EditLongData->clear();
  for (auto [key, text] : {std::pair{Qt::Key_1, "1"}, {Qt::Key_Comma, ","}, {Qt::Key_Space, " "}, {Qt::Key_2, "2"}})
    Type(form.EditLongData, key, text);
  EXPECT_EQ(Text(form.EditLongData), "1, 2");

  // The space bar stops the auto-repeat.
  form.AutoRepeatCheck->setChecked(true);
  // Sent to a button to show that the key works outside the edit boxes. No events are processed
  // between the check and the key, so the repeat timer gets no turn and the count of exactly 1
  // below holds.
  Type(form.OnceButton, Qt::Key_Space, " ");
  EXPECT_FALSE(form.AutoRepeatCheck->isChecked());

  // A double click on the status bar resets both counters.
  form.SingleRequest();
  ASSERT_EQ(form.counters().answers(), 1u);
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(form.StatusBar, &click);
  EXPECT_EQ(form.counters().answers() + form.counters().errors(), 0u);
  form.reject();
}

// Opens the window twice from the search form, without and with a selected row, and checks that
// the controller's poll is off while it is open and on again afterwards.
TEST_F(AllTestWindow, ManualTestOfTheSearchOpensTheWindowWithThePollOff) {
  // Bit 0 is the one the test reads as the poll; it starts set so that switching it off and back
  // can be seen.
  site.controller.WithState([](sim::ControllerState& s) { s.poll_low = 0x81; });
  SiteRecords[0] = SObjectRecord();
  SiteRecords[0].Folder = dir.path();
  testsupport::Setting<int> count{SiteCount, 1};
  CurrentRufSearchList->Clear();
  SRufDevice d;
  d.id = 45;
  d.address = kDevice;
  CurrentRufSearchList->Add(d);
  auto* search = new TSearchForm(nullptr, false, 0);
  std::vector<int> addresses;
  // Starts true so that the test fails if the window is never opened. The second opening
  // overwrites the first one's value.
  bool poll_on_while_open = true;
  // Replaces the running of modal dialogs: the lambda inspects the window and returns at once,
  // where a real modal loop would leave trigger() waiting for a user.
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    // The reference cast throws if the search opens some other dialog.
    auto& form = dynamic_cast<TAllTestForm&>(dialog);
    addresses.push_back(std::stoi(Text(form.AddrEdit)));
    poll_on_while_open = site.controller.WithState([](sim::ControllerState& s) { return (s.poll_low & 1) != 0; });
    EXPECT_TRUE(site.connection->busy());
    return static_cast<int>(QDialog::Rejected);
  });
  search->aManualTest->trigger();  // no focused row: address 255
  search->ListView->setCurrentItem(search->ListView->topLevelItem(0));
  search->aManualTest->trigger();
  // The lambda refers to this test's locals, so the earlier runner must be back before they go out
  // of scope.
  foundation::SetModalRunner(previous);
  EXPECT_EQ(addresses, (std::vector<int>{255, kDevice}));
  EXPECT_FALSE(poll_on_while_open);
  EXPECT_TRUE(site.controller.WithState([](sim::ControllerState& s) { return (s.poll_low & 1) != 0; }));
  EXPECT_FALSE(site.connection->busy());
  search->close();
  // Delivers pending deferred deletions at once, since no event loop runs after this point to do
  // it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Over the ФНВ-М controllers: the long command page.
TEST(AllTestWindowFnvM, LongCommandPageSendsTheTypedBytesAndShowsTheAnswer) {
  testsupport::EnsureApp();
  // The kinds table says which connections carry the long command.
  controllers::RegisterControllerConnectionKinds();
  testsupport::AskFlag ask{1};
  sim::LineBusSim line;
  sim::FnvMSim fnvm(line);
  line.SetDevice(9, sim::PlainDevice(45, 0x0304));
  // The fixed answer has four different bytes, so any change in their order shows in the labels
  // checked below.
  fnvm.SetBlockDevice(9, [](uint8_t, const std::vector<uint8_t>&) {
    return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{0x00, 0x0A, 0x01, 0xF4});
  });
  auto port = std::make_unique<testsupport::FakeCom>();
  port->SetResponder([&fnvm](const std::vector<uint8_t>& block) { return fnvm.Feed(block); });
  TFNV_MConnection connection("1", std::move(port));
  ASSERT_TRUE(connection.Open() && connection.Connect()) << connection.GetLastErrorText();
  TZVDConnection* saved = CurrentConnection;
  CurrentConnection = &connection;
  {
    // The inner scope destroys the form while CurrentConnection still points to a live connection.
    TAllTestForm form(nullptr, 9);
    ASSERT_EQ(form.PageControl->count(), 2);
    EXPECT_EQ(form.PageControl->tabText(1).toStdString(), "Длинная команда");
    form.PageControl->setCurrentWidget(form.LongPage);
    EXPECT_EQ(Text(form.EditLongAdr), "9") << "the first page's address is copied";
    form.EditLongCmd->setText("0x10");
    EXPECT_EQ(Text(form.LongCmdLabel), "16");
    // Commas, spaces and three number styles are mixed on purpose; b11 is binary 3, so the bytes
    // are 1, 2, 3, 4.
    form.EditLongData->setText("1, 0x02 b11 ,4");
    EXPECT_EQ(Text(form.LongDataLabel), "0x01 0x02 0x03 0x04");
    // With this item checked the hexadecimal label swaps the bytes of each pair: 00 0A 01 F4 is
    // shown as 0A 00 F4 01. The decimal box keeps the order received.
    form.ModbusItem->setChecked(true);
    form.SingleRequest();
    ASSERT_FALSE(fnvm.Frames().empty());
    // ESC, 4, sequence, address, command, length, the four bytes, check.
    const std::vector<uint8_t> frame = fnvm.Frames().back();
    // Three leading bytes, then address, command and length, four data bytes and the check: 3 + 3
    // + 4 + 1 = 11. The comparison below leaves out the leading bytes and the check.
    ASSERT_EQ(frame.size(), 11u);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 3, frame.end() - 1), (std::vector<uint8_t>{9, 0x10, 4, 1, 2, 3, 4}));
    EXPECT_EQ(Text(form.EditLongAnswer), "0 10 1 244");
    EXPECT_EQ(Text(form.LabelLongAnswerHex), "0x0A 0x00 0xF4 0x01");
    // A data number no byte holds (300 once went out as 44) and more numbers
    // than a long command carries (the first 64 once went out) are refused
    // in the status line and send nothing.
    std::string sixty_five;
    for (int i = 1; i <= 65; ++i) sixty_five += std::to_string(i) + ", ";
    const struct {
      std::string data;
      std::string status;
    } refused[] = {
        {"1 300", "Значение «300» не принято: введите число от 0 до 255"},
        {sixty_five, "Данные: не более 64 байтов"},
    };
    for (const auto& r : refused) {
      SCOPED_TRACE(r.data);
      const size_t frames = fnvm.Frames().size();
      // Switched on again for each case, to show that a refused input also ends the repeat.
      form.AutoRepeatCheck->setChecked(true);
      form.EditLongData->setText(QString::fromStdString(r.data));
      EXPECT_EQ(Text(form.LongDataLabel), "?");
      form.SingleRequest();
      EXPECT_EQ(fnvm.Frames().size(), frames);
      EXPECT_EQ(Status(form), r.status);
      EXPECT_FALSE(form.AutoRepeatCheck->isChecked());
    }
    // 64 numbers go whole.
    std::string sixty_four;
    for (int i = 1; i <= 64; ++i) sixty_four += std::to_string(i) + ", ";
    form.EditLongData->setText(QString::fromStdString(sixty_four));
    form.SingleRequest();
    ASSERT_FALSE(fnvm.Frames().empty());
    const std::vector<uint8_t> whole = fnvm.Frames().back();
    // Six bytes come before the data and one check byte after it, 71 in all. The length is at
    // index 5 and the data starts at index 6.
    ASSERT_EQ(whole.size(), 6u + 64u + 1u);
    EXPECT_EQ(whole[5], 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(whole[6 + static_cast<size_t>(i)], i + 1) << i;
    // Valid data again, so what follows fails for want of an answer and not because the input is
    // refused.
    form.EditLongData->setText("1, 0x02 b11 ,4");
    // A silent address: the answer turns yellow and empty.
    form.EditLongAdr->setText("20");
    form.SingleRequest();
    EXPECT_EQ(Text(form.EditLongAnswer), "");
    EXPECT_NE(form.EditLongAnswer->styleSheet().indexOf("yellow"), -1);
    EXPECT_EQ(Text(form.LabelLongAnswerHex), "");
    EXPECT_EQ(form.counters().errors(), 1u);
    form.reject();
  }
  // The connection is local to this test, so the global is moved off it before it is destroyed.
  CurrentConnection = saved;
}

}  // namespace
