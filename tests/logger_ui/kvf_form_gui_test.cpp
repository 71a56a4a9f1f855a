// The logger window against the simulated logger on a pseudo-terminal: the
// configuration read as the window opens and written back unchanged, the
// firmware generations' differences, the production date and port rules,
// the settings files, the pin-state poll, the exchange failures' boxes, the
// modem and server check stopped by leaving its page, and the main
// window's entry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "foundation/fast_ini_file.h"
#include "logger/kvf_frames.h"
#include "logger/ui/kvf_form.h"
#include "logger/ui/kvf_frame_widgets.h"
#include "logger/ui/register_logger.h"
#include "sim/kvf_logger_sim.h"
#include "support/fake_com.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

// Drives the logger window through its real widgets while a simulated logger answers, then checks
// both what the window shows and which frames the logger heard. A typical test opens the window,
// waits for the configuration read to turn its lamp green, edits fields or the simulator's state,
// presses a button and looks at the frames by their command letter. The simulated logger is shared
// state reached under a lock, and its record of heard frames grows until a test clears it. Boxes
// are answered from a script, so an expected box has to be queued before the action that opens it.
constexpr int kKvfWindowCom = 85;

bool KvfLampIs(const logger_ui::KvfLamp* lamp, QColor colour) { return lamp->Colour() == colour; }

// The simulated logger and its mutex come from the base fixture. Window settings live in
// ParamsIni, which a test may change while the window is open.
class KvfWindow : public testsupport::MeterWindowTest<sim::KvfLogger, kKvfWindowCom> {
 protected:
  // Runs f with the lock held and returns its result by value, so what a test gets is a copy that
  // stays valid after the lock is gone. The mutex is not recursive: f must not call WithLogger
  // again, nor start an exchange that needs the logger to answer.
  template <class F>
  auto WithLogger(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  // The window shown; its configuration read has ended well.
  std::unique_ptr<logger_ui::TFormKvf> OpenAndRead() {
    auto form = std::make_unique<logger_ui::TFormKvf>(nullptr, kKvfWindowCom);
    form->show();
    // EXPECT is used because a fatal gtest assertion cannot stand in a function that returns a
    // value. After a failed read the test therefore goes on with the window as it is, and the
    // status line is printed to tell why.
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return KvfLampIs(form->ShapeRead, QColor(0, 255, 0)); }))
        << form->PanelText(1);
    return form;
  }
  // Picks the heard frames whose first byte is the given command letter, in the order they
  // arrived. They cover everything since the last clearing, so a test that counts the frames of
  // one press has to clear the record or note the count first.
  std::vector<std::vector<uint8_t>> HeardOf(char letter) {
    return WithLogger([letter](sim::KvfLogger& l) {
      std::vector<std::vector<uint8_t>> frames;
      for (const auto& frame : l.heard)
        if (frame[0] == static_cast<uint8_t>(letter)) frames.push_back(frame);
      return frames;
    });
  }
};

TEST_F(KvfWindow, ReadsAsItOpensAndWritesTheSameRecordBack) {
  // The served blocks are copied before the window exists, so the later write is compared with
  // what was read and not with a state the write itself has changed.
  const auto served_main = meter_.main_block;
  const auto served_interface = meter_.interface_block;
  const auto served_channels = meter_.channels;
  auto form = OpenAndRead();
  EXPECT_EQ(form->objectName().toStdString(), "FormKvf");
  EXPECT_EQ(form->windowTitle().toStdString().rfind("Устройство сбора данных ЕЗМ-GSM [", 0), 0u);
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  EXPECT_EQ(form->PanelText(0).find("Подключение: "), 0u);
  EXPECT_EQ(form->LabelVersion->text().toStdString(), "Версия ПО: 1.3");
  EXPECT_EQ(form->LabelPlata->text().toStdString(), "Плата: KVF-582-7");
  EXPECT_EQ(form->EditSerNum->text().toStdString(), "100234");
  EXPECT_EQ(form->EditSrvName->text().toStdString(), "gks.example.org");
  EXPECT_EQ(form->EditPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form->RadioGroupType[0]->ItemIndex(), 2);  // analog input
  EXPECT_FALSE(form->FrameKvfAnalog[0]->isHidden());
  // The expected text is made by the window's own formatter, so this checks the value 1241 and not
  // how a decimal sign is written.
  EXPECT_EQ(form->FrameKvfAnalog[0]->EditAnK->text().toStdString(), logger_ui::KvfFloatText("0.000##", 1241));
  EXPECT_EQ(form->RadioGroupType[4]->ItemIndex(), 2);  // U5 output
  EXPECT_EQ(form->RadioGroupU5Output->ItemIndex(), 1);
  EXPECT_EQ(form->ComboBoxBaudRate->currentText().toStdString(), "19200");
  EXPECT_EQ(form->EditModbusSlave->text().toStdString(), "17");
  EXPECT_FALSE(form->ButtonSetTime->isHidden());
  EXPECT_TRUE(form->PollTimer()->isActive());
  form->resize(760, 600);
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "logger_kvf_window").empty());

  form->SpeedButtonWrite->click();
  // The write runs to its end inside click(), so the lamp can be judged at once without pumping
  // events.
  ASSERT_TRUE(KvfLampIs(form->ShapeWrite, QColor(0, 255, 0))) << form->PanelText(1);
  EXPECT_EQ(form->PanelText(1), "Данные записаны ...");
  const auto w = HeardOf('W');
  ASSERT_EQ(w.size(), 1u);
  // In a 'W' frame the main block follows the letter directly, so block byte i is frame byte 1 +
  // i. Comparing byte by byte names the offset that a screen field failed to carry through.
  for (size_t i = 0; i < served_main.size(); ++i) EXPECT_EQ(served_main[i], w[0][1 + i]) << "main block byte " << i;
  const auto x = HeardOf('X');
  ASSERT_EQ(x.size(), 1u);
  EXPECT_TRUE(std::equal(served_interface.begin(), served_interface.end(), x[0].begin() + 1));
  const auto u = HeardOf('U');
  // Each channel has its own 'U' frame: the letter, the channel number, then the record from byte
  // 2. The numbers must run from 0 to 15 in order.
  ASSERT_EQ(u.size(), 16u);
  for (size_t n = 0; n < 16; ++n) {
    EXPECT_EQ(u[n][1], n);
    EXPECT_TRUE(std::equal(served_channels[n].begin(), served_channels[n].end(), u[n].begin() + 2)) << n;
  }
  // The last set command of a write is number 253 with the save word, which is the one that makes
  // the logger store to flash. It must come after the blocks, and one press must give one flash
  // write.
  EXPECT_EQ(WithLogger([](sim::KvfLogger& l) { return l.sets.back(); }),
            (std::pair<uint8_t, uint32_t>{253, logger::kKvfSaveWord}));
  EXPECT_EQ(WithLogger([](sim::KvfLogger& l) { return l.flash_writes; }), 1);

  // A firmware with another save word: the word is a setting.
  WithLogger([](sim::KvfLogger& l) { return l.save_word = 0x1234; });
  // The setting is changed with the window already open, so the word has to be read at the time of
  // the write, not remembered from opening. The flash count rising to 2 shows that the logger took
  // the new word.
  ParamsIni->WriteInteger("FormKvf", "SaveWord", 0x1234);
  form->SpeedButtonWrite->click();
  EXPECT_EQ(WithLogger([](sim::KvfLogger& l) { return l.sets.back(); }), (std::pair<uint8_t, uint32_t>{253, 0x1234}));
  EXPECT_EQ(WithLogger([](sim::KvfLogger& l) { return l.flash_writes; }), 2);
  form->close();
}

TEST_F(KvfWindow, SecondGenerationFirmwareDropsTheU5OutputForTheOutPage) {
  WithLogger([](sim::KvfLogger& l) {
    l.ver_major = 2;
    l.ver_minor = 1;
    // Block byte 232 holds the OUT type as a code, not as the list index: 248 shows as item 3, and
    // item 1 is written back as 249. Byte 233 with 90 ticks the history box and must return as 90.
    l.main_block[232] = 248;  // OUT: +24 V supply
    l.main_block[233] = 90;
    l.interface_block[0] = 4;  // AKRON-01, above what firmware 2.1 takes
    return 0;
  });
  auto form = OpenAndRead();
  // With the output choice gone, U5 has two kinds left. The type the logger served for it is no
  // longer on the list, so the selection falls back to the first item.
  EXPECT_EQ(form->RadioGroupType[4]->Count(), 2);
  EXPECT_EQ(form->RadioGroupType[4]->ItemIndex(), 0);
  EXPECT_TRUE(form->PageControl1->isTabVisible(form->PageControl1->indexOf(form->TabSheetOut)));
  EXPECT_EQ(form->RadioGroupOutType->ItemIndex(), 3);
  EXPECT_TRUE(form->CheckBoxOutHistory->isChecked());
  EXPECT_FALSE(form->GroupBoxTest232->isHidden());
  // Device type 4 is not offered for firmware 2.1, so the group falls back to item 0. The write
  // then sends 0 and does not carry the unsupported 4 through unseen.
  EXPECT_EQ(form->RadioGroupDeviceType->ItemIndex(), 0);
  form->RadioGroupOutType->SetItemIndex(1);
  form->SpeedButtonWrite->click();
  const auto w = HeardOf('W');
  ASSERT_EQ(w.size(), 1u);
  // The input types start at block byte 160, one byte per input, so U5 is at 164; the extra 1
  // skips the command letter.
  EXPECT_EQ(w[0][1 + 160 + 4], 255);  // U5 written as not used
  EXPECT_EQ(w[0][1 + 232], 249);
  EXPECT_EQ(w[0][1 + 233], 90);
  EXPECT_EQ(HeardOf('X')[0][1], 0);  // device type 0
  form->close();

  // Only the major number changes, which makes the firmware 1.1. The third choice, the hidden OUT
  // page and the hidden loop test therefore depend on the generation, and a newly opened window
  // must set them up again from what it reads.
  WithLogger([](sim::KvfLogger& l) { return l.ver_major = 1; });
  auto first = OpenAndRead();
  EXPECT_EQ(first->RadioGroupType[4]->Count(), 3);
  EXPECT_EQ(first->RadioGroupType[4]->ItemText(2).toStdString(), "ВЫХОД");
  EXPECT_FALSE(first->PageControl1->isTabVisible(first->PageControl1->indexOf(first->TabSheetOut)));
  // The first generation has no RS-232 loop test.
  EXPECT_TRUE(first->GroupBoxTest232->isHidden());
  first->close();
}

TEST_F(KvfWindow, ProductionDateAndServerPortRules) {
  auto form = OpenAndRead();
  // Service mode opens the production date for editing and shows the modem panel; without it the
  // dates below could not be typed by a user.
  form->EnterServiceMode();
  EXPECT_TRUE(form->EditProdTime->isEnabled());
  EXPECT_FALSE(form->PanelModem->isHidden());
  struct Case {
    const char* typed;
    uint32_t expected;
  };
  // 15 June 2023 12:30:00 is 23 years, 6 leap days and 165 days after 2000.
  const uint32_t june_2023 = ((23 * 365 + 6 + 165) * 86400u) + 12 * 3600 + 30 * 60;
  // The order of the cases matters. A date in 2021 is written as all ones, meaning no date; the
  // 2023 date is taken; and hour 25 is no time at all, so the date accepted just before it is
  // written again.
  for (const Case& c : {Case{"12:30:00 15/06/2021", 0xFFFFFFFFu}, Case{"12:30:00 15/06/2023", june_2023},
                        Case{"25:30:00 15/06/2024", june_2023}}) {
    form->EditProdTime->setText(QString::fromUtf8(c.typed));
    form->EditSrvPort->setText("0");
    WithLogger([](sim::KvfLogger& l) { return l.heard.clear(), 0; });
    form->SpeedButtonWriteClick();
    const auto w = HeardOf('W');
    ASSERT_EQ(w.size(), 1u) << c.typed;
    // The date is at frame bytes 5 to 8, low byte first. The top byte is widened to unsigned
    // before the shift, because 0xFF << 24 does not fit a signed int.
    const uint32_t written = w[0][5] | w[0][6] << 8 | w[0][7] << 16 | static_cast<uint32_t>(w[0][8]) << 24;
    EXPECT_EQ(written, c.expected) << c.typed;
    EXPECT_EQ(w[0][13] | w[0][14] << 8, 3000) << "SrvPort 0 is written as 3000";
  }
  // A port no 16 bits hold, a slip in a factor or a temperature limit no
  // byte holds: refused with the range, nothing is sent (70000 once went
  // out as 4464, "1,5x" as 1.5).
  testsupport::ScriptedDialogs dialogs;
  const std::pair<QLineEdit*, const char*> refused[] = {{form->EditSrvPort, "70000"},
                                                        {form->FrameKvfAnalog[0]->EditAnK, "1,5x"},
                                                        {form->EditModbusSlave, "256"},
                                                        {form->FrameHMSAnPeriod->EditHour, "19"}};
  // One field is spoilt at a time and then restored, so a refusal can be put down to that field
  // and the next round starts from values that pass. Clearing the record before the press is what
  // lets an empty 'W' list prove that nothing was sent.
  for (const auto& [edit, text] : refused) {
    const QString kept = edit->text();
    edit->setText(QString::fromUtf8(text));
    WithLogger([](sim::KvfLogger& l) { return l.heard.clear(), 0; });
    // The expected text stops before the limits, since they differ from field to field.
    dialogs.Expect(std::string("Значение «") + text + "» не принято: введите число от", IDOK);
    form->SpeedButtonWriteClick();
    EXPECT_TRUE(HeardOf('W').empty()) << text;
    edit->setText(kept);
  }
  form->close();
}

TEST_F(KvfWindow, SettingsFilesThroughTheMenu) {
  auto form = OpenAndRead();
  testsupport::ScriptedDialogs dialogs;
  const std::string path = dir_.File("site.uspd");
  // The path is queued first because the menu action opens its file dialog and finishes within
  // trigger().
  dialogs.Expect("", IDOK, path);
  form->mSaveSettings->trigger();
  TFastIniFile ini(path);
  EXPECT_TRUE(ini.SectionExists("MODBUS_0"));
  // The file has a MODBUS section for channel 0 and none for channel 1, so sections are not
  // written for every channel regardless of use.
  EXPECT_FALSE(ini.SectionExists("MODBUS_1"));
  EXPECT_EQ(ini.ReadString("CFG", "SrvName", ""), "gks.example.org");
  ini.WriteString("CFG", "SrvName", "other.example.net");
  ini.WriteString("CFG", "Password", std::string(25, 'k'));
  // The window loads from disk, so the edits made in memory have to be saved before the file is
  // opened again.
  ASSERT_TRUE(ini.Save());
  dialogs.Expect("", IDOK, path);
  form->mLoadSettings->trigger();
  EXPECT_EQ(form->EditSrvName->text().toStdString(), "other.example.net");
  // A password longer than the field allows is cut, not refused: 25 letters in the file become 19
  // on the screen.
  EXPECT_EQ(form->EditPassword->text().toStdString(), std::string(19, 'k'));
  // A cancelled dialog changes nothing.
  dialogs.Expect("", IDCANCEL);
  form->mLoadSettings->trigger();
  EXPECT_EQ(form->EditSrvName->text().toStdString(), "other.example.net");
  form->close();
}

TEST_F(KvfWindow, PinStatePollOnTheMainPageOnly) {
  auto form = OpenAndRead();
  // The timer is stopped so that polls come from the direct calls below and the count of 'S'
  // frames does not depend on elapsed time. The call itself sets the interval to 2000 ms.
  form->PollTimer()->stop();
  form->Timer1Timer();
  EXPECT_EQ(form->PollTimer()->interval(), 2000);
  EXPECT_EQ(form->FrameKvfState[0]->LabelType->text().toStdString(), "Ан. вход");
  EXPECT_EQ(form->FrameKvfState[0]->LabelValue->text().toStdString(),
            logger_ui::KvfFloatText("0.000##", 4.25));
  EXPECT_EQ(form->FrameKvfState[5]->LabelType->text().toStdString(), "RS-xxx Rx");
  EXPECT_EQ(form->FrameKvfState[2]->ShapeAlarm->Colour(), QColor(Qt::red));
  const size_t polls = HeardOf('S').size();
  form->PageControl1->setCurrentWidget(form->TabSheetSettings);
  // A tick away from the main page sends no 'S' frame, which leaves the line free while other
  // pages are in use.
  form->Timer1Timer();
  EXPECT_EQ(HeardOf('S').size(), polls);
  form->PageControl1->setCurrentWidget(form->TabSheetMain);
  WithLogger([](sim::KvfLogger& l) { return l.fault = sim::KvfLogger::Fault::kSilent; });
  // The wait is shortened after the page is back in front, so the silent logger costs the test a
  // fraction of a second. An unanswered poll replaces the old value with a dash and turns the lamp
  // yellow, so a stale reading does not stay on view.
  form->Link().AnswerWait = 200;
  form->Timer1Timer();
  EXPECT_EQ(form->FrameKvfState[3]->LabelValue->text().toStdString(), "-");
  EXPECT_EQ(form->ShapeReadAll->Colour(), QColor(Qt::yellow));
  form->close();
}

TEST_F(KvfWindow, ExchangeFailuresOfTheReadShowTheirBox) {
  struct Case {
    sim::KvfLogger::Fault fault;
    const char* text;
  };
  // The logger answers on an in-memory line, inside the write of each
  // request: its answer waits in the receiver before the window starts to
  // wait for it, however loaded the machine, and a short answer waits out
  // the short answer time at each of its eleven attempts.
  auto* port = new testsupport::FakeCom;
  // The responder is set before the line takes ownership of the port. It locks the logger for each
  // request, so no exchange may be started from inside WithLogger.
  port->SetResponder([this](const testsupport::FakeCom::Bytes& request) {
    return WithLogger([&](sim::KvfLogger& l) { return l.Take(request); });
  });
  TRawRS232Connection line(kPortLocal, std::unique_ptr<COM>(port));
  // The global connection keeps the address of a local object. The line is declared outside the
  // loop, so it outlives each form that exchanges over it.
  CurrentConnection = &line;
  for (const Case& c : {Case{sim::KvfLogger::Fault::kShort, "Получено байт: 241 вместо 242"},
                        Case{sim::KvfLogger::Fault::kWrongChecksum, "Ошибка контрольной суммы (команда C)..."},
                        Case{sim::KvfLogger::Fault::kSilent, "Устройство ЕЗМ-GSM не отвечает..."}}) {
    WithLogger([&](sim::KvfLogger& l) { return l.fault = c.fault; });
    // This form is not shown; its read is started by the direct call below, after the shorter wait
    // and the expected box are in place.
    logger_ui::TFormKvf form(nullptr, kKvfWindowCom);
    form.Link().AnswerWait = 150;
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(c.text, IDOK);
    form.SpeedButtonReadClick();
    // A failed read may show one box, however many attempts it took, and the status line repeats
    // the same text. A new dialog script per case keeps the count separate.
    ASSERT_EQ(dialogs.Shown().size(), 1u) << c.text;
    EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
    EXPECT_EQ(form.PanelText(1), c.text);
    EXPECT_TRUE(KvfLampIs(form.ShapeRead, QColor(Qt::red)));
    EXPECT_TRUE(HeardOf('W').empty());
    form.close();
    WithLogger([](sim::KvfLogger& l) { return l.heard.clear(), 0; });
  }
}

TEST_F(KvfWindow, LeavingTheGprsPageStopsTheCheckWithTheModemOff) {
  WithLogger([](sim::KvfLogger& l) { return l.creg_line = "", 0; });
  auto form = OpenAndRead();
  form->PageControl1->setCurrentWidget(form->TabSheet1);
  EXPECT_EQ(form->RadioGroupSim->ItemIndex(), 0);
  {
    // A port that is no whole number of 0..65535 starts no check (70000 is
    // not port 4464, "30,5" not 30).
    testsupport::ScriptedDialogs dialogs;
    const QString kept = form->EditSrvPort->text();
    // The text is refused before the check starts, so CheckRunning stays false after each press.
    // The original port has to be put back afterwards, or the real check further down would be
    // refused as well.
    for (const char* typed : {"70000", "30,5", "-1"}) {
      dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 65535", IDOK);
      form->EditSrvPort->setText(typed);
      form->ButtonCheckServer->click();
      EXPECT_FALSE(form->CheckRunning()) << typed;
    }
    form->EditSrvPort->setText(kept);
  }
  form->ButtonCheckServer->click();
  EXPECT_TRUE(form->CheckRunning());
  EXPECT_FALSE(form->SpeedButton2->isEnabled());
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form->RichEdit1->toPlainText().contains(QString::fromUtf8("Регистрация в GPRS сети...")); }));
  // Inside the 80 s wait for the registration: leave the page.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->RichEdit1->toPlainText().contains(QStringLiteral("<\\r\\n")); }));
  // Leaving the page has to end the check from within the call: it returns in under 2 s although
  // the registration wait could last 80 s, and the running flag and the button are already back to
  // rest.
  QElapsedTimer clock;
  clock.start();
  form->PageControl1->setCurrentWidget(form->TabSheetMain);
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_FALSE(form->CheckRunning());
  EXPECT_TRUE(form->SpeedButton2->isEnabled());
  // The last command the logger received is set 2 with value 0, which switches the modem off.
  // Without it, leaving the page would leave the modem on.
  EXPECT_EQ(WithLogger([](sim::KvfLogger& l) { return l.sets.back(); }), (std::pair<uint8_t, uint32_t>{2, 0}));
  // The closing line reaches the log through the event loop after the page change, so it is waited
  // for and not checked at once.
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form->RichEdit1->toPlainText().endsWith(QString::fromUtf8("Проверка завершена...")); }));
  form->close();
}

TEST_F(KvfWindow, TheMainWindowEntryOpensTheWindow) {
  // The family is dropped and registered anew so that the menu holds this test's own registration,
  // and dropped again at the end so that later tests do not inherit it.
  devkit::ForgetFamily("logger");
  devkit::RegisterFamily("logger", &logger_ui::RegisterLogger);
  // Without this flag a menu lacking the entry would pass, since the loop would skip everything
  // and check nothing.
  bool found = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aKVF") continue;
    found = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Устройство ЕЗМ-GSM ...");
    EXPECT_EQ(entry.direct_tool->status, "Работа с ЕЗМ-GSM устройством...");
    // The logger has no network address, so there is no prompt and the window is made with an
    // empty address text. Making it must also set the global FormKvf to that same window.
    EXPECT_TRUE(entry.direct_tool->prompt.empty());
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "", kKvfWindowCom);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName().toStdString(), "FormKvf");
    EXPECT_EQ(logger_ui::FormKvf, window.get());
    window->close();
  }
  EXPECT_TRUE(found);
  devkit::ForgetFamily("logger");
}

}  // namespace
