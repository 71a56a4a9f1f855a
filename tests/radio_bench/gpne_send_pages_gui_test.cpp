// The TDV-E workbench's send page (its zone groups and the manual request
// sent through the block on the simulated line), the colour of its
// transmissions on the graph, the radio password's prompt, the TDV-K
// channel write kept for service copies, and the task panel's polling
// button.

#include "radiobench/ui/gpne_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/program_globals.h"
#include "foundation/ui/frame_graph.h"
#include "platform/safe_file.h"
#include "radio/bench/receiver_host.h"
#include "radio/packet_files.h"
#include "radio/packet_format.h"
#include "radio/tdve/tdve_receivers.h"
#include "radio_bench/workbench_on_line.h"
#include "support/event_pump.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kSendPagesTdve = 6;

struct SendPagesOnLine : testsupport::WorkbenchOnLine {
  SendPagesOnLine() : WorkbenchOnLine(kSendPagesTdve) {}
};

// Restores the program folder a test points elsewhere.
struct SendPagesProgramFolder {
  explicit SendPagesProgramFolder(const std::string& folder) : saved(ProgramFolder) { ProgramFolder = folder; }
  ~SendPagesProgramFolder() { ProgramFolder = saved; }
  std::string saved;
};

// Counts the list polling the workbench asks of its receivers.
class SendPagesListHost : public radio::ReceiverHost {
 public:
  explicit SendPagesListHost(int& starts, int& stops) : starts_(starts), stops_(stops) {}
  bool StartMain(const radio::MainReceiverSetup&) override { return true; }
  void StartListPolling(const radio::TdvePollingPlan&, const std::vector<radio::RADIOCLIENT_ENTRY>&) override {
    ++starts_;
  }
  void StopListPolling() override { ++stops_; }
  void StopAll() override {}
  radio::TdveSender* FindReceiver(uint8_t) override { return nullptr; }
  radio::RadioClientSender* FindClient(std::string_view) override { return nullptr; }
  float MainQuality() const override { return 0; }

 private:
  int& starts_;
  int& stops_;
};

std::vector<std::string> SendPagesTabs(QTabWidget* pages) {
  std::vector<std::string> tabs;
  for (int i = 0; i < pages->count(); ++i)
    if (pages->isTabVisible(i)) tabs.push_back(pages->tabText(i).toStdString());
  return tabs;
}

}  // namespace

// Outside a service copy the TDV-K channel write is not offered and
// "Наладка" (the engineer's surname, the FTP password) is; a service copy
// (the marker beside the program) offers the write.
TEST(GpnESendPages, TheTdvkChannelWriteIsOfferedInAServiceCopyOnly) {
  SendPagesOnLine line;
  ASSERT_TRUE(line.ready);
  SendPagesProgramFolder folder(line.dir.path());
  {
    auto form = line.Open();
    EXPECT_FALSE(form->mWrTdvkCnt->isVisible());
    EXPECT_FALSE(form->mJournal->menuAction()->isVisible());
    auto* naladka = form->findChild<QMenu*>("mNaladka");
    ASSERT_NE(naladka, nullptr);
    EXPECT_TRUE(naladka->menuAction()->isVisible());
    EXPECT_EQ(naladka->title().toStdString(), "Наладка");
    EXPECT_TRUE(form->mSettings->actions().contains(naladka->menuAction()));
    std::vector<std::string> items;
    for (QAction* a : naladka->actions()) items.push_back(a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Фамилия наладчика...", "Пароль FTP..."}));
    // Its surname item asks with its prompt and keeps what was typed.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите фамилию наладчика...", IDOK, "Иванов");
    naladka->actions()[0]->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Фамилия");
    EXPECT_EQ(form->settings().naladchik, "Иванов");
  }
  ASSERT_TRUE(sys::WriteFileAtomically(line.dir.File("ormix.iss"), ""));
  auto form = line.Open();
  EXPECT_TRUE(form->mWrTdvkCnt->isVisible());
  EXPECT_TRUE(form->mJournal->menuAction()->isVisible());
}

// "Пароль..." asks with its prompt, starting from the password in use, and
// signs with what was typed.
TEST(GpnESendPages, ThePasswordIsAskedWithItsPrompt) {
  SendPagesOnLine line;
  ASSERT_TRUE(line.ready);
  auto form = line.Open();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите пароль - 8 символов", IDOK, "12345678");
  form->findChild<QAction*>("mPassword")->trigger();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Пароль");
  EXPECT_EQ(dialogs.Shown()[0].text, "Введите пароль - 8 символов");
  EXPECT_EQ(dialogs.Shown()[0].value, "58302947");
  EXPECT_EQ(form->settings().password, "12345678");
  EXPECT_EQ(form->send_path().password, "12345678");
}

// The graph's menu picks the colour of the transmissions, starting from the
// one in use; it marks the next transmissions and is kept.
TEST(GpnESendPages, TheGraphsMenuPicksTheColourOfTransmissions) {
  SendPagesOnLine line;
  ASSERT_TRUE(line.ready);
  line.ini->WriteInteger("GpnE", "SendPacketColor", 0x00FF00);
  {
    auto form = line.Open();
    ASSERT_NE(form->pmSendColor, nullptr);
    EXPECT_TRUE(form->Graph->PopupMenu2->actions().contains(form->pmSendColor));
    EXPECT_EQ(form->pmSendColor->text().toStdString(), "Цвет передаваемых пакетов");
    {
      testsupport::ScriptedDialogs cancelled;
      cancelled.Expect("", IDCANCEL);
      form->pmSendColor->trigger();
      EXPECT_EQ(form->send_path().send_color, 0x00FF00u);
    }
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, std::to_string(0x0000FF));
    form->pmSendColor->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, "color");
    EXPECT_EQ(dialogs.Shown()[0].value, std::to_string(0x00FF00));
    EXPECT_EQ(form->send_path().send_color, 0x0000FFu);
    EXPECT_EQ(form->settings().send_packet_color, 0x0000FF);
    form->reject();
  }
  EXPECT_EQ(line.ini->ReadInteger("GpnE", "SendPacketColor", 0), 0x0000FF);
}

// "Послать радиопакет" holds "Зона маршрутизации" with the stored zone
// groups (kept at close), the manual request and the periodic packet.
TEST(GpnESendPages, TheSendPageHoldsTheZoneGroupsAndTheManualRequest) {
  SendPagesOnLine line;
  ASSERT_TRUE(line.ready);
  line.ini->WriteString("GpnE", "Id1", "12-345");
  line.ini->WriteInteger("GpnE", "Z1", 7);
  line.ini->WriteInteger("GpnE", "L1", 66);
  line.ini->WriteString("GpnE", "EditPacket", "01,02");
  {
    auto form = line.Open();
    EXPECT_EQ(SendPagesTabs(form->PageControlSend),
              (std::vector<std::string>{"Зона маршрутизации", "Ручной запрос", "Периодический пакет"}));
    EXPECT_TRUE(form->TabSheetZone->isAncestorOf(form->EditId[0]));
    EXPECT_TRUE(form->TabSheetZone->isAncestorOf(form->UpDownMasterNum));
    EXPECT_TRUE(form->TabSheetNet->isAncestorOf(form->ButtonZona));
    EXPECT_EQ(form->EditId[0]->text().toStdString(), "0-0");
    EXPECT_EQ(form->EditId[1]->text().toStdString(), "12-345");
    EXPECT_EQ(form->UpDownZona[1]->value(), 7);
    EXPECT_EQ(form->UpDownLevel[1]->value(), 66);
    EXPECT_EQ(form->EditId[2]->text().toStdString(), "9-3333");
    EXPECT_EQ(form->UpDownLevel[2]->value(), 100);
    EXPECT_EQ(form->EditPacket->text().toStdString(), "01,02");
    form->mShowSend->trigger();
    form->show();
    form->PageControl1->setCurrentWidget(form->TabSheetSend);
    testsupport::Screenshot(*form, "gpne_send_zone");
    form->PageControlSend->setCurrentWidget(form->TabSheet2);
    testsupport::Screenshot(*form, "gpne_send_manual");
    form->EditId[2]->setText("3-44");
    form->UpDownZona[2]->setValue(9);
    form->EditPacket->setText("5A,01");
    form->reject();
  }
  EXPECT_EQ(line.ini->ReadString("GpnE", "Id2", ""), "3-44");
  EXPECT_EQ(line.ini->ReadInteger("GpnE", "Z2", 0), 9);
  EXPECT_EQ(line.ini->ReadString("GpnE", "Id1", ""), "12-345");
  EXPECT_EQ(line.ini->ReadString("GpnE", "EditPacket", ""), "5A,01");
}

// The manual request goes through the block as typed with its CRC-8 after
// it; "Проверка" shows the check symbols of at least three bytes.
TEST(GpnESendPages, TheManualRequestGoesAsTypedWithItsCrc) {
  SendPagesOnLine line;
  ASSERT_TRUE(line.ready);
  line.ini->WriteInteger("GpnE", "Period", 20);
  auto previous = radio::SetReceiverHostMaker({});
  radio_tdve::InstallTdveReceivers();
  {
    auto form = line.Open();
    ASSERT_TRUE(form->HasReceivers());
    form->mShowSend->trigger();
    form->show();
    form->PageControl1->setCurrentWidget(form->TabSheetSend);
    form->PageControlSend->setCurrentWidget(form->TabSheet2);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->send_path().busy_countdown == 0; }));

    form->EditPacket->setText("5A");
    form->ButtonCheckprov->click();
    EXPECT_TRUE(form->LabelProv->text().isEmpty()) << "no check symbols below three bytes";
    form->EditPacket->setText("5a,ff,31,7");
    form->ButtonCheckprov->click();
    const std::vector<uint8_t> typed{0x5A, 0xFF, 0x31, 0x07};
    EXPECT_EQ(form->LabelProv->text().toStdString(), radio::CheckSymbolsText(typed, "58302947"));
    EXPECT_NE(form->LabelProv->text().toStdString().find("(пакет-4 байтов)"), std::string::npos);

    form->BitBtnTrans->click();
    const uint8_t crc = radio::Crc8Maxim(typed, typed.size());
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", crc);
    EXPECT_EQ(form->LabelCRC->text().toStdString(), hex);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !sim::TdveTransmitted(*line.model).empty(); }));
    std::vector<uint8_t> expected = typed;
    expected.push_back(crc);
    EXPECT_EQ(sim::TdveTransmitted(*line.model)[0], expected);
    // A text without a byte sends nothing.
    form->EditPacket->setText(",,");
    form->BitBtnTrans->click();
    EXPECT_EQ(form->LabelCRC->text().toStdString(), hex);
    // More bytes than a packet takes are refused with a box naming the
    // limit, by "Послать" and by "Проверка" alike: nothing goes out (once
    // the first 128 did) and the labels keep what they showed.
    std::string bytes_129;
    for (int i = 0; i < 129; ++i) bytes_129 += "5A,";
    const std::string prov = form->LabelProv->text().toStdString();
    for (QPushButton* button : {form->BitBtnTrans, form->ButtonCheckprov}) {
      SCOPED_TRACE(button->objectName().toStdString());
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Пакет: не более 128 байтов", IDOK);
      form->EditPacket->setText(QString::fromStdString(bytes_129));
      button->click();
      EXPECT_EQ(dialogs.Shown().size(), 1u);
      EXPECT_EQ(form->LabelCRC->text().toStdString(), hex);
      EXPECT_EQ(form->LabelProv->text().toStdString(), prov);
    }
    // The next packet is the second to go out.
    form->EditPacket->setText("33");
    form->BitBtnTrans->click();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return sim::TdveTransmitted(*line.model).size() >= 2; }));
    EXPECT_EQ(sim::TdveTransmitted(*line.model)[1],
              (std::vector<uint8_t>{0x33, radio::Crc8Maxim(std::vector<uint8_t>{0x33}, 1)}));
  }
  radio::SetReceiverHostMaker(previous);
}

// The task panel's polling button starts and stops the polling by the list
// as the menu item does, and is down exactly while it runs.
TEST(GpnESendPages, TheTaskPanelsPollingButtonWorksAsTheMenuItem) {
  SendPagesOnLine line;
  ASSERT_TRUE(line.ready);
  int starts = 0;
  int stops = 0;
  auto previous =
      radio::SetReceiverHostMaker([&] { return std::make_unique<SendPagesListHost>(starts, stops); });
  {
    auto form = line.Open();
    ASSERT_NE(form->SpeedButtonOprosTdve, nullptr);
    EXPECT_EQ(form->SpeedButtonOprosTdve->toolTip().toStdString(),
              "Запуск/остановка опроса по списку дополнительных блоков ТДВ-Э");
    EXPECT_TRUE(form->PanelTasks->isAncestorOf(form->SpeedButtonOprosTdve));
    EXPECT_TRUE(form->PanelTasks->isAncestorOf(form->SpeedButtonRadioServer));
    EXPECT_FALSE(form->SpeedButtonOprosTdve->isChecked());
    form->SpeedButtonOprosTdve->click();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(form->mOprosTdve->isChecked());
    EXPECT_TRUE(form->SpeedButtonOprosTdve->isChecked());
    EXPECT_FALSE(form->PanelDevice->isHidden());
    form->SpeedButtonOprosTdve->click();
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(form->mOprosTdve->isChecked());
    EXPECT_FALSE(form->SpeedButtonOprosTdve->isChecked());
    EXPECT_TRUE(form->PanelDevice->isHidden());
    // The device panel's stop lifts the button too.
    form->mOprosTdve->trigger();
    EXPECT_TRUE(form->SpeedButtonOprosTdve->isChecked());
    form->pmStopThreads->trigger();
    EXPECT_FALSE(form->SpeedButtonOprosTdve->isChecked());
    EXPECT_EQ(starts, 2);
  }
  radio::SetReceiverHostMaker(previous);
}
