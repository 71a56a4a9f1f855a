// The "Датчик MIPEX" window on a pseudo-terminal against the simulated
// element: a good poll fills the fields and the caption, a spoiled record
// leaves "-", a silent element is reported, the span command is sent or
// refused, and the window's entry in the devices menu. The window leaves a
// screenshot.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QKeyEvent>
#include <QSplitter>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/number_text.h"
#include "gas/mipex.h"
#include "foundation/ui/late_charts.h"
#include "gas/ui/mipex_form.h"
#include "gas/ui/register_gas_windows.h"
#include "sim/mipex_sim.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "link/serial_log.h"
#include "platform/safe_file.h"
#include "support/loopback_peers.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/stored_timeout_cases.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

using gas_ui::TFormMipex;

// The fixture serves this port and the windows open it; the number one higher is used below as a
// port that cannot be opened.
constexpr int kMipexFormCom = 79;

// The element behind the fixture's per-chunk feed.
struct MipexLine {
  sim::MipexElement element;
  // Bytes are gathered here across calls, so a command that arrives in several chunks is still
  // handed to the element joined up.
  std::string pending;
  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk) {
    pending.append(chunk.begin(), chunk.end());
    return element.Take(pending);
  }
};

// Expected texts are written with a point, and the window shows the system's separator, so the
// first point is swapped: "1.34 %" becomes "1,34 %" on a system with a comma. Text without a point
// comes back unchanged.
std::string MipexFormSep(std::string text) {
  const size_t point = text.find('.');
  if (point != std::string::npos) text[point] = foundation::SystemDecimalSeparator();
  return text;
}

// Runs the window against the simulated element. Settings go into ParamsIni before a window is
// built, because the window reads them in its constructor, and the tests read them back after
// close().
class MipexFormTest : public testsupport::MeterWindowTest<MipexLine, kMipexFormCom> {
 protected:
  void SetUp() override {
    testsupport::MeterWindowTest<MipexLine, kMipexFormCom>::SetUp();
    // Long enough for a normal answer, yet a poll of the silent element does not hold the test up
    // for long.
    ParamsIni->WriteInteger("FormMipex", "TimeOut", 600);
  }
  // The element is shared with the code that serves the port, so it is changed and read under the
  // mutex.
  void SetFault(sim::MipexElement::Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.element.fault = fault;
  }
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.element.commands;
  }
  // Compares whole lines, including the leading "<" or ">" and a trailing carriage return, so a
  // part of a line does not count as found.
  static bool Listed(TFormMipex& window, const std::string& text) {
    for (int k = 0; k < window.ListBoxMsg->count(); ++k)
      if (window.ListBoxMsg->item(k)->text().toStdString() == text) return true;
    return false;
  }
};

TEST_F(MipexFormTest, TheFirstPollFillsTheFieldsAndTheCaption) {
  TFormMipex window(nullptr, kMipexFormCom);
  window.show();
  // The window makes its first poll by itself once shown, so the test has to run the event loop
  // until the poll has been counted.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.polls() >= 1; }));
  EXPECT_EQ(window.good_polls(), 1);
  EXPECT_EQ(window.windowTitle().toStdString(), "Датчик MIPEX №123456");
  EXPECT_EQ(window.LabelStatus->text().toStdString(), "0: Нормальный режим, температура не меняется");
  EXPECT_EQ(window.LabelTemperature->text().toStdString(), MipexFormSep("2000  17.3 °C"));
  EXPECT_EQ(window.LabelUser->text().toStdString(), MipexFormSep("1.34 %"));
  EXPECT_EQ(window.StatusResult->text().toStdString(), "ОК: 1");
  // The poll lamp: green after a good poll, red after a failed one, its
  // shade changing with every poll.
  const QColor good_lamp = window.lamp();
  // Which of the two greens shows depends on the number of polls so far, so both are accepted.
  EXPECT_TRUE(good_lamp == QColor(0x00, 0x80, 0x00) || good_lamp == QColor(0x00, 0xFF, 0x00))
      << good_lamp.name().toStdString();
  ASSERT_EQ(window.Chart->Points(0).size(), 1);
  // Series 0 holds the concentration from the user field, 134 hundredths as 1.34; series 1 gets
  // its own value from the same poll.
  EXPECT_DOUBLE_EQ(window.Chart->Points(0)[0].y(), 1.34);
  EXPECT_DOUBLE_EQ(window.Chart->Points(1)[0].y(), 1.29);
  EXPECT_EQ(window.Chart->Points(2).size(), 1);
  // Three status panels: the port, the poll's result and an empty last one.
  ASSERT_NE(window.StatusPanel2, nullptr);
  EXPECT_TRUE(window.StatusPanel2->isVisible());
  EXPECT_TRUE(window.StatusPanel2->text().isEmpty());
  EXPECT_GE(window.StatusPanel2->width(), 50);
  EXPECT_LT(window.StatusPort->geometry().right(), window.StatusResult->geometry().left());
  // The first panel names the port as the connection describes it.
  const std::string port_text = connection_.AdapterDescribe(100);
  EXPECT_FALSE(port_text.empty());
  EXPECT_EQ(window.StatusPort->text().toStdString(), port_text);
  EXPECT_LT(window.StatusResult->geometry().right(), window.StatusPanel2->geometry().left());
  EXPECT_NE(testsupport::Screenshot(window, "mipex_form"), "");

  SetFault(sim::MipexElement::Fault::kWrongChecksum);
  // Called directly, Poll has finished when it returns, so the checks below need no event loop. A
  // failed poll adds no point to the chart.
  window.Poll();
  EXPECT_EQ(window.Chart->Points(0).size(), 1);
  window.ClearChart();
  EXPECT_TRUE(window.Chart->Points(0).empty());
  EXPECT_TRUE(window.Chart->Points(1).empty());
  // ClearChart empties the first two series and leaves the third with its point.
  EXPECT_EQ(window.Chart->Points(2).size(), 1);
  EXPECT_EQ(window.good_polls(), 1);
  EXPECT_EQ(window.LabelStatus->text().toStdString(), "-");
  EXPECT_EQ(window.LabelSerial->text().toStdString(), "-");
  const QColor failed_lamp = window.lamp();
  EXPECT_TRUE(failed_lamp == QColor(0xFF, 0x00, 0x00) || failed_lamp == QColor(0xFF, 0x80, 0x80))
      << failed_lamp.name().toStdString();

  SetFault(sim::MipexElement::Fault::kSilent);
  window.Poll();
  EXPECT_TRUE(Listed(window, "Датчик MIPEX не отвечает..."));
  EXPECT_EQ(window.StatusResult->text().toStdString(), "Датчик MIPEX не отвечает...");
  EXPECT_EQ(window.lamp().red(), 0xFF);
  // Two failed polls in a row give two different reds, so the operator can see that polling goes
  // on even when the result does not change.
  EXPECT_NE(window.lamp(), failed_lamp);
  window.close();
}

TEST_F(MipexFormTest, SpanIsSentOrRefused) {
  // Answers the message boxes from a script. Each Expect has to come before the call that opens
  // the box, since that call does not return until the box is closed.
  testsupport::ScriptedDialogs dialogs_;
  TFormMipex window(nullptr, kMipexFormCom);
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.polls() >= 1; }));
  window.EditPgs->setText("1,34");
  window.SendSpan();
  // "<" marks a line received from the element, and the reply's carriage return stays in the list
  // entry.
  EXPECT_TRUE(Listed(window, "<OK\r"));
  // Outside the range or finer than hundredths: refused with the range, the
  // typed text kept (never reset to 1.34 nor cut to 2.10), nothing sent.
  for (const char* typed : {"0,19", "2,105"}) {
    window.EditPgs->setText(typed);
    dialogs_.Expect("» не принято: введите число от 0", IDOK);
    window.SendSpan();
    EXPECT_EQ(window.EditPgs->text().toStdString(), typed);
  }
  // Closing stores whatever the field holds, so a valid value is put back in place of the refused
  // "2,105" before the check of the PGS setting.
  window.EditPgs->setText("1.34");
  const auto sent = Commands();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "CALB 0134"), 1);
  // Counts span commands of any value, so a refused entry sent in a corrected form, such as CALB
  // 0210 for "2,105", would be noticed too.
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("CALB", 0) == 0; }), 1);
  window.close();
  EXPECT_EQ(ParamsIni->ReadString("FormMipex", "PGS", ""), "1.34");
}

TEST(MipexRegistration, TheWindowOpensFromTheDevicesMenu) {
  // Clears an earlier registration of the family, so the entry found below comes from RegisterGas.
  // The family is forgotten again at the end, so later tests do not inherit it.
  devkit::ForgetFamily("gas");
  devkit::RegisterFamily("gas", &gas_ui::RegisterGas);
  bool menu = false;
  // The flag gathers over the whole menu, so the entry may stand anywhere in it. direct_tool is
  // tested before it is dereferenced, since an entry may have none.
  for (const devkit::MenuEntry& entry : devkit::MenuEntries())
    menu |= entry.name == "aMIPEX" && entry.direct_tool && entry.caption.toStdString() == "Датчик MIPEX ..." &&
            entry.direct_tool->prompt.empty() && entry.direct_tool->status == "Работа с MIPEX...";
  EXPECT_TRUE(menu);
  devkit::ForgetFamily("gas");
}

}  // namespace

namespace {

// Adds scripted dialogs as a member, so they are in place before the test body builds its window
// and last until that window is gone.
class MipexFormSetupTest : public MipexFormTest {
 protected:
  testsupport::ScriptedDialogs dialogs_;
};

TEST_F(MipexFormSetupTest, TheTimeoutIsTypedAndErrorsCanBeBoxed) {
  TFormMipex window(nullptr, kMipexFormCom);
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.polls() >= 1; }));
  // The third argument is the text typed into the input box before it is confirmed.
  dialogs_.Expect("Введите таймаут в мс", IDOK, "250");
  window.SetTimeout();
  EXPECT_EQ(window.timeout_ms(), 250);
  // Not a number, too small or too large: refused with its range, the
  // time-out kept (5 ms is not raised to 10 behind the operator's back).
  for (const char* text : {"5", "-3", "300abc", "9999999"}) {
    // A refused entry opens two boxes, the input and then the message with the range, so both
    // answers are queued, in that order, before SetTimeout runs.
    dialogs_.Expect("Введите таймаут в мс", IDOK, text);
    dialogs_.Expect("от 10 до 600000", IDOK);
    window.SetTimeout();
    EXPECT_EQ(window.timeout_ms(), 250) << text;
  }
  // The lower limit itself is accepted: 10 passes where 5 was refused.
  dialogs_.Expect("Введите таймаут в мс", IDOK, "10");
  window.SetTimeout();
  EXPECT_EQ(window.timeout_ms(), 10);
  // Raised again from 10 ms before the silent poll; this is also the value expected in the
  // settings after closing.
  dialogs_.Expect("Введите таймаут в мс", IDOK, "300");
  window.SetTimeout();
  // With this item checked, a failed poll also opens a message box, so its answer has to be queued
  // before Poll is called.
  window.MenuErrors->setChecked(true);
  SetFault(sim::MipexElement::Fault::kSilent);
  dialogs_.Expect("Датчик MIPEX не отвечает...", IDOK);
  window.Poll();
  ASSERT_FALSE(dialogs_.Shown().empty());
  EXPECT_EQ(dialogs_.Shown().back().caption, "ВНИМАНИЕ");
  window.close();
  EXPECT_EQ(ParamsIni->ReadInteger("FormMipex", "TimeOut", 0), 300);
}

}  // namespace

namespace {

TEST_F(MipexFormTest, AServiceCopyKeepsTheExchangeLog) {
  // The presence of this file, empty as it is, makes the folder a service copy. It must exist
  // before the window is built, as must the Log setting.
  ASSERT_TRUE(sys::WriteFileAtomically(dir_.File("ormix.iss"), ""));
  ParamsIni->WriteBool("FormMipex", "Log", true);
  {
    // The window lives in its own block, so it is closed and destroyed before the log file is
    // read.
    TFormMipex window(nullptr, kMipexFormCom);
    window.show();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.polls() >= 1; }));
    EXPECT_TRUE(window.MenuLog->menuAction()->isVisible());
    EXPECT_TRUE(window.MenuLogOn->isChecked());
    EXPECT_TRUE(window.log().on());
    window.close();
  }
  std::ifstream in(DataFolder + "Mipex.log");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Установка посл.интерфейса: скорость=9600 Четность: НЕТ"), std::string::npos);
  // Two bytes are the poll request, "F" and a carriage return, so the log covers the exchange as
  // well as the port settings.
  EXPECT_NE(text.find(" Посылаем байт: 2"), std::string::npos);
}

// The element behind a network serial converter: the first status panel
// names that port as the connection describes it, not a local COM.
TEST_F(MipexFormTest, ThePortPanelNamesARemotePort) {
  // The peer never answers, and no answer is needed: the window is not even shown, so the panel
  // must be filled by the constructor. The port number is taken from the peer, which is why the
  // expected text is built from it.
  testsupport::LoopbackUdpPeer converter(testsupport::SilentHandler);
  TRawRS232Connection remote(kPortRawUdp, "127.0.0.1", converter.port());
  // The connection is handed in from outside and declared first, so it outlives the window. The
  // panel must follow it and not the port number 1 passed beside it.
  TFormMipex window(nullptr, 1, &remote);
  const std::string port_text = remote.AdapterDescribe(100);
  EXPECT_EQ(port_text, "UDP 127.0.0.1:" + std::to_string(converter.port()));
  EXPECT_EQ(window.StatusPort->text().toStdString(), port_text);
}

TEST_F(MipexFormTest, OutsideAServiceCopyTheLogStaysOff) {
  // The same setting as in the service copy test, but without the marker file, so the stored wish
  // alone must not switch the log on.
  ParamsIni->WriteBool("FormMipex", "Log", true);
  TFormMipex window(nullptr, kMipexFormCom);
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.polls() >= 1; }));
  EXPECT_FALSE(window.MenuLogOn->isChecked());
  EXPECT_FALSE(window.log().on());
  EXPECT_FALSE(window.MenuLog->menuAction()->isVisible());
  // Ctrl+Shift+L brings the log menu back; the log itself stays off.
  QKeyEvent keys(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  // Sent straight to the window, so the shortcut works here without keyboard focus and has been
  // handled when the call returns.
  QCoreApplication::sendEvent(&window, &keys);
  EXPECT_TRUE(window.MenuLog->menuAction()->isVisible());
  EXPECT_FALSE(window.log().on());
  window.close();
}

}  // namespace

namespace {

TEST_F(MipexFormTest, APortThatDoesNotOpenStopsThePolling) {
  // Automatic polling is on from the start, so the box found cleared below was cleared by the
  // failed opening.
  ParamsIni->WriteBool("FormMipex", "Auto", true);
  TFormMipex window(nullptr, kMipexFormCom + 1);  // no such port
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !window.CheckAuto->isChecked(); }));
  // An attempt that fails at opening the port does not count as a poll.
  EXPECT_EQ(window.polls(), 0);
  // rfind with position 0 checks only the start of the text; what follows the colon is left open,
  // as it may differ between systems.
  EXPECT_EQ(window.StatusResult->text().toStdString().rfind("Ошибка подключения: ", 0), 0u);
  window.close();
}

TEST_F(MipexFormTest, TheMessageListCopiesItsLines) {
  TFormMipex window(nullptr, kMipexFormCom);
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.polls() >= 1; }));
  // One command adds three lines to the list: the heading, the request after ">" and the reply
  // after "<".
  window.SendPlain("Версия ПО:", gas::kMipexVersionCommand);
  ASSERT_GE(window.ListBoxMsg->count(), 3);
  for (QAction* a : window.ListBoxMsg->actions())
    if (a->text() == QString::fromUtf8("Копировать всё")) a->trigger();
  const std::string copied = QGuiApplication::clipboard()->text().toStdString();
  // Lines are joined with a line feed and keep their own carriage returns, so ">SREV?\r" followed
  // by the next entry reads "\r\n", while the heading ends in "\n" alone.
  EXPECT_NE(copied.find("Версия ПО:\n>SREV?\r\n<SREV 3.12\r"), std::string::npos) << copied;
  for (QAction* a : window.ListBoxMsg->actions())
    if (a->text() == QString::fromUtf8("Очистить")) a->trigger();
  EXPECT_EQ(window.ListBoxMsg->count(), 0);
  window.close();
}

// Beside "?", the long button asks the same automatic-zero state; the
// command panel keeps the width the operator gave it.
TEST_F(MipexFormTest, TheAutoZeroStateButtonAndTheCommandPanelWidth) {
  ParamsIni->WriteInteger("FormMipex", "Panel", 400);
  {
    TFormMipex window(nullptr, kMipexFormCom);
    // Wide enough for the panel to get its 400 and later 450 pixels without being squeezed by the
    // rest of the window.
    window.resize(1200, 600);
    window.show();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.polls() >= 1; }));
    EXPECT_EQ(window.PanelCommands->width(), 400);
    QPushButton* state = nullptr;
    // The button is looked up by its caption among the panel's children, so a changed caption
    // fails the test at the null check below.
    for (QPushButton* b : window.PanelCommands->findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8("Проверка статуса алгоритма автообнуления")) state = b;
    ASSERT_NE(state, nullptr);
    // Removes what the first poll may have written, so that items 0 to 2 are the heading, request
    // and reply of this click.
    window.ListBoxMsg->clear();
    state->click();
    ASSERT_GE(window.ListBoxMsg->count(), 3);
    EXPECT_EQ(window.ListBoxMsg->item(0)->text().toStdString(), "Состояние алгоритма автообнуления:");
    EXPECT_EQ(window.ListBoxMsg->item(1)->text().toStdString(), ">AZERO?\r");
    // Matches both ON and OFF: the test is about the question being asked, not about the state the
    // element happens to be in.
    EXPECT_NE(window.ListBoxMsg->item(2)->text().toStdString().find("<AZERO O"), std::string::npos);
    auto* splitter = window.findChild<QSplitter*>("SplitterCommands");
    const QList<int> sizes = splitter->sizes();
    // The sum of the two sizes is kept, so the splitter has no need to rescale them and the
    // command panel, second in the list, gets exactly 450.
    splitter->setSizes({sizes[0] + sizes[1] - 450, 450});
    window.close();
  }
  // The stored width was 400 before, so 450 shows that closing saved the moved splitter.
  EXPECT_EQ(ParamsIni->ReadInteger("FormMipex", "Panel", 0), 450);
}

// The chart's menu: the legend shown at first and kept in the settings as
// the operator leaves it; the chart copied as a picture and as a drawing.
TEST_F(MipexFormTest, TheChartLegendIsKeptAndTheChartIsCopied) {
  QAction* legend = nullptr;
  {
    TFormMipex window(nullptr, kMipexFormCom);
    window.show();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.polls() >= 1; }));
    for (QAction* a : window.Chart->Widget()->actions())
      if (a->text() == QString::fromUtf8("Легенда")) legend = a;
    // The chart's menu holds the very action the window exposes as MenuLegend, so there is one
    // check mark and not two to keep in step.
    ASSERT_EQ(legend, window.MenuLegend);
    EXPECT_TRUE(legend->isChecked());
    EXPECT_TRUE(window.Chart->LegendVisible());
    legend->trigger();
    EXPECT_FALSE(window.Chart->LegendVisible());

    // Emptied before each copy, so a picture or drawing found afterwards must come from the action
    // just triggered.
    QGuiApplication::clipboard()->clear();
    for (QAction* a : window.Chart->Widget()->actions())
      if (a->text() == QString::fromUtf8("Копировать изображение BMP")) a->trigger();
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
    QGuiApplication::clipboard()->clear();
    for (QAction* a : window.Chart->Widget()->actions())
      if (a->text() == QString::fromUtf8("Копировать WMF")) a->trigger();
    ASSERT_NE(QGuiApplication::clipboard()->mimeData(), nullptr);
    // The menu item says WMF, but what it puts on the clipboard is an SVG drawing.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/svg+xml"));
    window.close();
  }
  // The fallback is true, so false can only come from a stored value, not from a missing key.
  EXPECT_FALSE(ParamsIni->ReadBool("FormMipex", "Leg", true));
  // Not shown on purpose of the check: the legend's state has to be restored while the window is
  // being built.
  TFormMipex again(nullptr, kMipexFormCom);
  EXPECT_FALSE(again.MenuLegend->isChecked());
  EXPECT_FALSE(again.Chart->LegendVisible());
  again.close();
}

// The stored answer time-out comes back within what the window's own box
// lets through (10 ms to 10 minutes); a value that is no number is the
// default.
TEST_F(MipexFormTest, AStoredTimeOutOpensWithinItsRange) {
  for (const auto& c : testsupport::StoredTimeoutCases(gas::kMipexDefaultTimeoutMs, gas::kMipexMinTimeoutMs, 600000,
                                                       600)) {
    // Stored before the window is built, since the time-out is read in the constructor; a new
    // window is made for every case, and none needs to be shown or polled.
    testsupport::StoreTimeout(*ParamsIni, "FormMipex", "TimeOut", c);
    TFormMipex window(nullptr, kMipexFormCom);
    EXPECT_EQ(window.timeout_ms(), c.expected) << testsupport::Describe(c);
  }
}

}  // namespace
