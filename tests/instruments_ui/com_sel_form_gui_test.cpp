// The direct connection dialog, offscreen: its controls and texts, the kept
// choice and histories, the protocol's default ports, and what
// SelectDirectConnection installs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/interface_language.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "instruments/ui/com_sel_form.h"
#include "instruments_ui/com_sel_fixture.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "support/qt_dialog_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {


// Tests of the direct connection dialog at two levels. Some build TComSelForm directly and read
// its widgets; the others go through RunComSel, whose lambda edits and closes the shown dialog,
// and then check the returned flag, the port, the connection and the two ini files. "position.ini"
// carries the window parameters from one dialog to the next, while ParamsIni carries the address
// and port histories. A connection handed back through `current` belongs to the test, which has to
// delete it. U turns UTF-8 literals into QString so that Cyrillic captions can be compared with
// widget texts.
QString U(const char* text) { return QString::fromUtf8(text); }

// Nothing has been written to the temporary "position.ini" at this point, so what is checked here
// is how the form looks when each of its kept parameters is missing.
TEST_F(ComSelFixture, ShowsTheControlsAndTextsOnFirstUse) {
  TComSelForm form(nullptr);
  EXPECT_EQ(form.objectName(), "ComSelForm");
  EXPECT_EQ(form.windowTitle(), U("Выбор COM порта"));
  EXPECT_EQ(form.OKButton->text(), U("О&К"));
  EXPECT_TRUE(form.OKButton->isDefault());
  EXPECT_EQ(form.OKButton->toolTip(), U("Подтвердить выбор последовательного порта"));
  EXPECT_EQ(form.CancelButton->text(), U("О&тменить"));
  EXPECT_EQ(form.CancelButton->toolTip(), U("Отменить выбор последовательного порта"));
  ASSERT_EQ(form.PageControl->count(), 2);
  EXPECT_EQ(form.PageControl->tabText(0), U("Локальный порт"));
  EXPECT_EQ(form.PageControl->tabText(1), U("Сетевой порт"));
  EXPECT_EQ(form.PageControl->currentIndex(), 0);
  EXPECT_EQ(form.ListView->headerItem()->text(0), U("Порт"));
  EXPECT_EQ(form.ListView->headerItem()->text(1), U("Устройство"));
  EXPECT_EQ(form.ListView->columnWidth(0), 70);
  EXPECT_EQ(form.ListView->columnWidth(1), 160);
  EXPECT_FALSE(form.ListView->header()->sectionsClickable());
  // Fatal on a mismatch, because the loop below dereferences three rows without checking them for
  // null.
  ASSERT_EQ(form.ListView->topLevelItemCount(), 3);
  const char* captions[] = {"COM1", "COM3", "COM12"};
  const char* devices[] = {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyACM1"};
  const int numbers[] = {1, 3, 12};
  for (int i = 0; i < 3; ++i) {
    QTreeWidgetItem* row = form.ListView->topLevelItem(i);
    EXPECT_EQ(row->text(0), captions[i]);
    EXPECT_EQ(row->text(1), devices[i]);
    // The COM number travels in the row's user data and is not derived from the row's position:
    // row 2 stands for port 12. Code that needs the port must read this value, not the index.
    EXPECT_EQ(row->data(0, Qt::UserRole).toInt(), numbers[i]);
  }
  // PARAM1 absent reads as 0: the first row is focused.
  EXPECT_EQ(form.SelectedLocalPort(), 1);
  EXPECT_EQ(form.ProtoRG->title(), U("Протокол"));
  ASSERT_EQ(form.ProtoButtons->buttons().size(), 3);
  EXPECT_EQ(form.ProtoButtons->button(0)->text(), "UDP");
  EXPECT_EQ(form.ProtoButtons->button(1)->text(), "TCP/IP");
  EXPECT_EQ(form.ProtoButtons->button(2)->text(), "VortanUDP");
  EXPECT_EQ(form.ProtocolIndex(), 0);
  EXPECT_EQ(form.ParamsGroup->title(), U("Параметры"));
  EXPECT_EQ(form.AddrLabel->text(), U("Адрес узла:"));
  EXPECT_EQ(form.PortLabel->text(), U("Порт:"));
  EXPECT_TRUE(form.ComboBoxRemoteCOMAddr->isEditable());
  EXPECT_TRUE(form.ComboBoxRemotePort->isEditable());
  // The empty window parameter replaces the design address.
  EXPECT_EQ(form.ComboBoxRemoteCOMAddr->currentText(), "");
  EXPECT_EQ(form.ComboBoxRemotePort->currentText(), "");
  // An empty port box stays empty on screen but counts as 4001 when its number is asked for.
  EXPECT_EQ(form.NetworkPortNumber(), 4001);

  // Shown without a modal loop, so the test can go on to switch pages and fill the boxes between
  // the two screenshots.
  form.show();
  EXPECT_FALSE(testsupport::Screenshot(form, "direct_connection_local").empty());
  form.PageControl->setCurrentIndex(1);
  form.ComboBoxRemoteCOMAddr->setEditText("192.168.1.200");
  form.ComboBoxRemotePort->setEditText("4001");
  EXPECT_FALSE(testsupport::Screenshot(form, "direct_connection_network").empty());
}

TEST_F(ComSelFixture, EnglishCaptionsAndNoHints) {
  // The language flag is global and is needed just while the constructor sets the captions. It
  // goes back at once, so the tests that follow in this process still get the Russian texts.
  EnglishUi = true;
  TComSelForm form(nullptr);
  EnglishUi = false;
  EXPECT_EQ(form.windowTitle(), "Select COM port");
  EXPECT_EQ(form.ProtoRG->title(), "Protocol");
  EXPECT_EQ(form.ParamsGroup->title(), "Parameters");
  EXPECT_EQ(form.AddrLabel->text(), "Address:");
  EXPECT_EQ(form.PortLabel->text(), "Port:");
  EXPECT_EQ(form.PageControl->tabText(0), "Local port");
  EXPECT_EQ(form.PageControl->tabText(1), "Network port");
  EXPECT_EQ(form.ListView->headerItem()->text(0), "Port");
  EXPECT_EQ(form.ListView->headerItem()->text(1), "Device");
  EXPECT_EQ(form.OKButton->text(), "OK");
  EXPECT_EQ(form.CancelButton->text(), "Cancel");
  EXPECT_TRUE(form.OKButton->toolTip().isEmpty());
  EXPECT_TRUE(form.CancelButton->toolTip().isEmpty());
}

TEST_F(ComSelFixture, KeptChoiceSelectsRowPageAndProtocol) {
  struct Case {
    std::string param3;
    int protocol;
  };
  // PARAM3 holds the protocol index plus 2: "3" gives 1 (TCP/IP) and "4" gives 2 (VortanUDP).
  // Values outside 2..4, an empty one and a text that is no number fall back to 0 (UDP).
  const Case cases[] = {{"", 0}, {"0", 0}, {"1", 0}, {"2", 0}, {"3", 1}, {"4", 2}, {"5", 0}, {"x", 0}};
  for (const Case& c : cases) {
    // The order is row index, page, protocol, address, port. The row "2" and the page "1" stay the
    // same through the cases, so a bad PARAM3 is also shown not to disturb the other four.
    WriteParams({"2", "1", c.param3, "10.0.0.7", "4002"});
    TComSelForm form(nullptr);
    EXPECT_EQ(form.ProtocolIndex(), c.protocol) << "PARAM3 " << c.param3;
    // PARAM1 is a zero-based row, not a COM number: 2 means the third row, whose port is 12.
    EXPECT_EQ(form.SelectedLocalPort(), 12);
    EXPECT_TRUE(form.ListView->topLevelItem(2)->isSelected());
    EXPECT_EQ(form.PageControl->currentIndex(), 1);
    EXPECT_EQ(form.ComboBoxRemoteCOMAddr->currentText(), "10.0.0.7");
    EXPECT_EQ(form.ComboBoxRemotePort->currentText(), "4002");
  }
  // A row index past the list focuses nothing.
  WriteParams({"7", "0", "2", "", ""});
  TComSelForm form(nullptr);
  // -1 is the answer for "no row focused"; the list has three rows, so index 7 matches none of
  // them.
  EXPECT_EQ(form.SelectedLocalPort(), -1);
}

TEST_F(ComSelFixture, ProtocolClickGivesItsDefaultPort) {
  struct Case {
    const char* before;
    int protocol;
    const char* after;
  };
  // Each case is the text before the click, the button clicked and the text after it. A port that
  // does not suit the protocol is replaced: 5000 becomes 4001 under TCP/IP but 1030 under UDP. One
  // that suits it stays, as 4002 does under UDP and 1030 under VortanUDP.
  const Case cases[] = {
      {"", 0, ""},          // empty counts as 4001: kept
      {"4001", 2, "4001"},  {"4002", 0, "4002"}, {"5000", 1, "4001"},
      {"5000", 0, "1030"},  {"1030", 1, "4001"}, {"abc", 2, "abc"},  // not a number: 4001
      {"1030", 2, "1030"},  {"70000", 1, "70000"},  // not a port: left for OK to refuse
      {"40,01", 0, "40,01"},
  };
  for (const Case& c : cases) {
    // Each case gets its own form, so it does not start from the button and text that the case
    // before it left behind.
    TComSelForm form(nullptr);
    form.PageControl->setCurrentIndex(1);
    form.ComboBoxRemotePort->setEditText(c.before);
    // UDP is already checked in a form with no kept choice, so the case 5000 to 1030 also shows
    // that a click applies the default port even when the protocol does not change.
    form.ProtoButtons->button(c.protocol)->click();
    EXPECT_EQ(form.ProtocolIndex(), c.protocol);
    EXPECT_EQ(form.ComboBoxRemotePort->currentText(), c.after) << c.before << " protocol " << c.protocol;
  }
}

TEST_F(ComSelFixture, NetworkPageWithEmptyPortInstallsUdpOn4001) {
  int port = 0;
  TZVDConnection* current = nullptr;
  ASSERT_TRUE(RunComSel(
      [](TComSelForm* form) {
        // The global ComSelForm points at the dialog while it runs and is null again once the call
        // has returned, which is checked below.
        EXPECT_EQ(ComSelForm, form);
        form->PageControl->setCurrentIndex(1);
        form->ComboBoxRemoteCOMAddr->setEditText("192.168.5.9");
        form->ComboBoxRemotePort->setEditText("");
        form->OKButton->click();
      },
      &port, &current));
  EXPECT_EQ(ComSelForm, nullptr);
  ASSERT_NE(current, nullptr);
  // Takes ownership before the next fatal check, so the connection is freed even if the test stops
  // there.
  std::unique_ptr<TZVDConnection> owned(current);
  auto* raw = dynamic_cast<TRawRS232Connection*>(current);
  ASSERT_NE(raw, nullptr);
  // A network choice hands back 1 as the port. The remote port number is found in the connection
  // itself, not in this value.
  EXPECT_EQ(port, 1);
  EXPECT_EQ(raw->port_kind(), kPortRawUdp);
  EXPECT_EQ(raw->GetVersionString(200), "UDP 192.168.5.9:4001");
  EXPECT_FALSE(raw->IsOpen()) << "the dialog does not open the connection";
  // The histories and the window parameters are kept.
  EXPECT_EQ(ParamsIni->ReadString("ComSelForm", "IpHist0", ""), "192.168.5.9");
  // The history receives the number in effect, 4001, whereas PARAM5 below keeps the box as it was
  // typed, empty.
  EXPECT_EQ(ParamsIni->ReadString("ComSelForm", "PortHist0", ""), "4001");
  // Row 0, page 1 (network), protocol 0 + 2, the address, and the untouched empty port text.
  EXPECT_EQ(ReadParams(), (std::vector<std::string>{"0", "1", "2", "192.168.5.9", ""}));
}

// A typed network port that is not one port number is refused at OK with
// the range: the dialog stays open, nothing is installed and no history is
// kept (70000 once installed port 4001). On the local page the port box is
// not used: OK goes on, only its port is not kept.
TEST_F(ComSelFixture, NetworkPortOutsideItsRangeIsRefusedAtOk) {
  testsupport::ScriptedDialogs dialogs;
  // One value above the range, one with a comma, one with a letter after the digits and one below
  // the range. Reading leading digits alone would let "4001x" pass as 4001.
  for (const char* typed : {"70000", "40,01", "4001x", "-1"}) {
    SCOPED_TRACE(typed);
    int port = 0;
    TZVDConnection* current = nullptr;
    // The answer has to be scripted before the dialog runs, because the click on OK brings up the
    // message box inside the lambda.
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 65535", IDOK);
    EXPECT_FALSE(RunComSel(
        [&](TComSelForm* form) {
          form->PageControl->setCurrentIndex(1);
          form->ComboBoxRemoteCOMAddr->setEditText("10.1.1.1");
          form->ComboBoxRemotePort->setEditText(typed);
          form->OKButton->click();
          EXPECT_TRUE(form->isVisible());
          // A refused OK leaves the dialog open, and RunComSel cancels it just when a check has
          // failed. Without this call a passing test would never return from the dialog.
          form->reject();
        },
        &port, &current));
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(port, 0);
    // The address was acceptable by itself, yet it is not kept either: the port is checked before
    // any history is written.
    EXPECT_EQ(ParamsIni->ReadString("ComSelForm", "IpHist0", ""), "");
    EXPECT_EQ(ParamsIni->ReadString("ComSelForm", "PortHist0", ""), "");
  }
  EXPECT_EQ(dialogs.Shown().size(), 4u);
}

TEST_F(ComSelFixture, ProtocolsGiveTheirPortKinds) {
  const struct {
    int protocol;
    int kind;
    const char* name;
  } cases[] = {{1, kPortRawTcp, "TCP 10.1.1.1:5001"}, {2, kPortLineAdapterUdp, ""}};
  for (const auto& c : cases) {
    int port = 0;
    TZVDConnection* current = nullptr;
    ASSERT_TRUE(RunComSel(
        [&](TComSelForm* form) {
          form->PageControl->setCurrentIndex(1);
          // The protocol is clicked before the port is typed, since a click may replace the port
          // text with the protocol's default.
          form->ProtoButtons->button(c.protocol)->click();
          form->ComboBoxRemoteCOMAddr->setEditText("10.1.1.1");
          form->ComboBoxRemotePort->setEditText("5001");
          form->OKButton->click();
        },
        &port, &current));
    std::unique_ptr<TZVDConnection> owned(current);
    auto* raw = dynamic_cast<TRawRS232Connection*>(current);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(port, 1);
    EXPECT_EQ(raw->port_kind(), c.kind);
    // An empty name in the table means the version text is not compared for that kind.
    if (*c.name) {
      EXPECT_EQ(raw->GetVersionString(200), c.name);
    }
    // The kept value is the button index plus 2, so TCP/IP is written as "3" and VortanUDP as "4",
    // the same coding the constructor reads back.
    EXPECT_EQ(ReadParams()[2], std::to_string(c.protocol + 2));
  }
}

TEST_F(ComSelFixture, AddressHistoryKeepsTheLastTenMostRecentFirst) {
  // Eleven accepted dialogs against a history of ten entries, so the last round has to push one
  // out. Each round uses a new address and a new port, 5001 to 5011.
  for (int i = 1; i <= 11; ++i) {
    int port = 0;
    TZVDConnection* current = nullptr;
    ASSERT_TRUE(RunComSel(
        [i](TComSelForm* form) {
          form->PageControl->setCurrentIndex(1);
          form->ComboBoxRemoteCOMAddr->setEditText(QString("10.0.0.%1").arg(i));
          form->ComboBoxRemotePort->setEditText(QString::number(5000 + i));
          form->OKButton->click();
        },
        &port, &current));
    // Freed in each round; the next one starts with a null `current`, as the call refuses to run
    // while a connection is installed.
    delete current;
  }
  std::vector<std::string> addresses;
  std::vector<std::string> ports;
  for (int i = 0; i < 10; ++i) {
    addresses.push_back(ParamsIni->ReadString("ComSelForm", "IpHist" + std::to_string(i), ""));
    ports.push_back(ParamsIni->ReadString("ComSelForm", "PortHist" + std::to_string(i), ""));
  }
  EXPECT_EQ(addresses.front(), "10.0.0.11");
  EXPECT_EQ(addresses.back(), "10.0.0.2") << "the eleventh pushed the first out";
  EXPECT_EQ(ports.front(), "5011");
  EXPECT_EQ(ports.back(), "5002");

  // The next dialog offers them, and choosing one moves it to the top; a
  // port already in the history leaves the port history as it was.
  int port = 0;
  TZVDConnection* current = nullptr;
  ASSERT_TRUE(RunComSel(
      [](TComSelForm* form) {
        // A failure here leaves just the lambda. RunComSel then sees the failure and cancels the
        // dialog, so the outer ASSERT_TRUE ends the test instead of hanging.
        ASSERT_EQ(form->ComboBoxRemoteCOMAddr->count(), 10);
        EXPECT_EQ(form->ComboBoxRemoteCOMAddr->itemText(0), "10.0.0.11");
        EXPECT_EQ(form->ComboBoxRemotePort->itemText(9), "5002");
        EXPECT_EQ(form->ComboBoxRemoteCOMAddr->currentText(), "10.0.0.11") << "the kept address";
        form->ComboBoxRemoteCOMAddr->setCurrentIndex(5);  // 10.0.0.6
        form->ComboBoxRemotePort->setEditText("5004");
        form->OKButton->click();
      },
      &port, &current));
  delete current;
  // Address 6 moves from entry 5 to entry 0. The five that stood above it, 11 to 7, each shift
  // down by one, and entries 6 to 9 keep their places, so no address is duplicated or lost.
  EXPECT_EQ(ParamsIni->ReadString("ComSelForm", "IpHist0", ""), "10.0.0.6");
  EXPECT_EQ(ParamsIni->ReadString("ComSelForm", "IpHist1", ""), "10.0.0.11");
  EXPECT_EQ(ParamsIni->ReadString("ComSelForm", "IpHist6", ""), "10.0.0.5");
  EXPECT_EQ(ParamsIni->ReadString("ComSelForm", "IpHist9", ""), "10.0.0.2");
  // 5004 was at entry 7 and stays there: unlike an address, a known port is not moved to the top.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(ParamsIni->ReadString("ComSelForm", "PortHist" + std::to_string(i), ""), ports[i]) << i;
  }
}

TEST_F(ComSelFixture, LocalPortRowAndDoubleClick) {
  // OK on a focused row: that COM number and a local connection.
  int port = 0;
  TZVDConnection* current = nullptr;
  ASSERT_TRUE(RunComSel(
      [](TComSelForm* form) {
        form->ListView->setCurrentItem(form->ListView->topLevelItem(1));
        form->OKButton->click();
      },
      &port, &current));
  std::unique_ptr<TZVDConnection> owned(current);
  auto* raw = dynamic_cast<TRawRS232Connection*>(current);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(port, 3);
  EXPECT_EQ(raw->port_kind(), kPortLocal);
  // The row index is kept, not the COM number: row 1, although the port handed back is 3.
  EXPECT_EQ(ReadParams()[0], "1");
  const std::string histories = ParamsIni->ReadString("ComSelForm", "PortHist0", "");
  EXPECT_EQ(histories, "4001") << "OK keeps the histories whatever the page";
  owned.reset();

  // A double click with no focused row leaves the dialog open; on a row it
  // closes with OK, keeps the window parameters and leaves the histories.
  ParamsIni->EraseSection("ComSelForm");
  // Cleared because a non-null `current` makes SelectDirectConnection refuse the call.
  current = nullptr;
  ASSERT_TRUE(RunComSel(
      [](TComSelForm* form) {
        form->ListView->setCurrentItem(nullptr);
        // Called directly, since without a row there is no item to send with the signal. The
        // second attempt below goes through the signal and so also covers its connection to the
        // slot.
        form->ListViewDblClick();
        EXPECT_TRUE(form->isVisible());
        form->ComboBoxRemoteCOMAddr->setEditText("10.9.9.9");
        QTreeWidgetItem* row = form->ListView->topLevelItem(2);
        form->ListView->setCurrentItem(row);
        emit form->ListView->itemDoubleClicked(row, 0);
      },
      &port, &current));
  owned.reset(current);
  EXPECT_EQ(port, 12);
  // Row 2, local page, UDP, and the address typed on the page that was not in use: the window
  // parameters are taken from both pages.
  EXPECT_EQ(ReadParams(), (std::vector<std::string>{"2", "0", "2", "10.9.9.9", ""}));
  // The section was erased before this dialog, so its absence proves that the double click wrote
  // no history.
  EXPECT_FALSE(ParamsIni->SectionExists("ComSelForm"));
}

TEST_F(ComSelFixture, CancelAndNoRowInstallNothingAndCancelKeepsThePreviousChoice) {
  WriteParams({"1", "1", "3", "10.0.0.1", "6000"});
  // An arbitrary value that no listed port has, so any write to `port` would show.
  int port = 77;
  TZVDConnection* current = nullptr;
  EXPECT_FALSE(RunComSel(
      [](TComSelForm* form) {
        // The page and the address are both changed before the cancel, so that a write of either
        // would show up in the parameters read below.
        form->PageControl->setCurrentIndex(0);
        form->ComboBoxRemoteCOMAddr->setEditText("10.0.0.2");
        form->CancelButton->click();
      },
      &port, &current));
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(port, 77);
  EXPECT_EQ(ReadParams(), (std::vector<std::string>{"1", "1", "3", "10.0.0.1", "6000"}));
  EXPECT_FALSE(ParamsIni->SectionExists("ComSelForm"));

  // OK on the local page with no focused row.
  EXPECT_FALSE(RunComSel(
      [](TComSelForm* form) {
        EXPECT_EQ(form->ComboBoxRemoteCOMAddr->currentText(), "10.0.0.1") << "the previous choice";
        EXPECT_EQ(form->ProtocolIndex(), 1);
        // The kept PARAM2 opened the network page, so the test has to go to the local one, where
        // OK needs a focused row.
        form->PageControl->setCurrentIndex(0);
        form->ListView->setCurrentItem(nullptr);
        form->OKButton->click();
      },
      &port, &current));
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(port, 77);
}

TEST_F(ComSelFixture, AnInstalledConnectionRefusesTheCall) {
  // This connection lives on the stack, so the call may neither delete nor replace it; the pointer
  // is compared afterwards.
  TRawRS232Connection installed;
  TZVDConnection* current = &installed;
  int port = 5;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Подключение занято !\nОтключитесь от ФНВ и попробуйте снова.", IDOK);
  // Called without RunComSel, as no dialog should appear: the refusal comes from the non-null
  // `current`, and the message box is the whole exchange with the operator.
  EXPECT_FALSE(SelectDirectConnection(&port, &current));
  EXPECT_EQ(current, &installed);
  EXPECT_EQ(port, 5);
  EXPECT_EQ(ComSelForm, nullptr);
}

}  // namespace
