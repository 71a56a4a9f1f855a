// The workbench with the program's own receivers and server: a packet its
// TDV-E hears on the simulated line reaches the workbench's list and, as a
// "TDVE=" line, a client logged in to its radio packet server; a "SEND="
// block of a full-access client goes out through the TDV-E; the menu opens
// the server's settings.

#include "radiobench/ui/gpne_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include <arpa/inet.h>

#include <array>
#include <memory>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/tcp_server.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/receiver_host.h"
#include "radiobench/ui/block_dialogs.h"
#include "radiocounters/ui/counter_dialogs.h"
#include "radio/frames/ui/frame_retrans.h"
#include "radio/packet_format.h"
#include "radio/received_packet.h"
#include "radio/send_path.h"
#include "radio/server/radio_client.h"
#include "radio/server/ui/pack_server_form.h"
#include "radio/tdve/tdve_receivers.h"
#include "radio/viewer/ui/view_packet_form.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/free_port.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace {

constexpr uint8_t kBenchRadioTdve = 7;

TEST(WorkbenchRadio, HeardPacketsReachTheListAndTheServersClientsAndClientsSendBack) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kBenchRadioTdve, model);
  site.line.SetDevice(kBenchRadioTdve, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  ini.WriteInteger("Name", "RadioServerEnabled", 1);
  ini.WriteInteger("GpnE", "Period", 20);

  auto previous = radio::SetReceiverHostMaker({});
  radio_tdve::InstallTdveReceivers();
  {
    // The workbench starts its server on the port of its settings; one that
    // another process took meanwhile is given up for a new one.
    std::unique_ptr<TGpnE> bench;
    const uint16_t port = testsupport::StartOnFreePort([&](uint16_t p) {
      ini.WriteInteger("Name", "RadioServerPort", p);
      bench = std::make_unique<TGpnE>(nullptr, kBenchRadioTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
      if (bench->RadioServer() != nullptr && bench->RadioServer()->ListeningPort() == p) return testsupport::PeerStart::kUp;
      bench.reset();
      return testsupport::PeerStart::kPortTaken;
    });
    ASSERT_NE(port, 0);
    TGpnE& form = *bench;
    ASSERT_TRUE(form.HasReceivers());
    // The viewer's command buttons reach this workbench's queue.
    const auto* viewer_host = radio_viewer_ui::SetViewerCommandHost(nullptr);
    radio_viewer_ui::SetViewerCommandHost(viewer_host);
    ASSERT_NE(viewer_host, nullptr);
    EXPECT_NE(viewer_host->bench.tasks, nullptr);
    // "Коррекция" asks the three flow corrections, each preset to "0.0".
    ASSERT_TRUE(viewer_host->Correction);
    std::string preset;
    auto correction_runner = foundation::SetModalRunner([&](QDialog& d) {
      auto* dialog = dynamic_cast<TFGazCor*>(&d);
      if (!dialog) return static_cast<int>(QDialog::Rejected);
      preset = (dialog->EditMin->text() + "|" + dialog->EditMid->text() + "|" + dialog->EditMax->text()).toStdString();
      dialog->EditMin->setText("1,5");
      dialog->EditMax->setText("-2");
      return static_cast<int>(QDialog::Accepted);
    });
    const auto typed = viewer_host->Correction(&form);
    foundation::SetModalRunner(correction_runner);
    EXPECT_EQ(preset, "0.0|0.0|0.0");
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(*typed, (std::array<std::string, 3>{"1,5", "0.0", "-2"}));

    // A full-access client of the workbench's server.
    RECEIVED_PACKETS client_ring;
    radio_server::TRadioClientThread client(
        radio_server::MakeRadioClientEntry(port, "Соседний", "127.0.0.1", "pelor", "pelor"), &client_ring, nullptr,
        nullptr);
    client.Start();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return client.full_access(); }));

    // Packets are read off the state page only.
    form.PageControl1->setCurrentWidget(form.TabSheetPackets);
    const std::vector<uint8_t> heard = {0x0C, 'G', 0x7B, 0x00, 0x0A, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    model->Hear(heard, 120);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.LabelPacketCounter->text() == "1"; }));
    BUFFER_PACKET relayed;
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return client_ring.Pop(relayed); }));
    EXPECT_EQ(relayed.Info.Source, 254);
    EXPECT_EQ(relayed.Info.Level, 120);
    EXPECT_EQ(std::vector<uint8_t>(relayed.Bytes().begin(), relayed.Bytes().end()), heard);

    // A packet of an unsigned type sent back by the client goes out through
    // the workbench's TDV-E with its CRC set (once the window let sending
    // begin: 30 ticks of its timer off the state page).
    for (int i = 0; i < form.PageControl1->count(); ++i) {
      if (form.PageControl1->widget(i) != form.TabSheetState) {
        form.PageControl1->setCurrentIndex(i);
        break;
      }
    }
    std::vector<uint8_t> back = {0x06, '+', 0x01, 0x02, 0x03, 0x00};
    back[5] = radio::Crc8Maxim(back, 5);
    const bool sent = testsupport::PumpEventsUntil(
        [&] {
          if (!sim::TdveTransmitted(*model).empty()) return true;
          client.QueueSend("SEND=06" "2B010203" "00\r\n");
          testsupport::PumpEvents(200);
          return !sim::TdveTransmitted(*model).empty();
        });
    ASSERT_TRUE(sent);
    EXPECT_EQ(sim::TdveTransmitted(*model)[0], back);
    client.Stop();

    // The viewer's retransmitter commands reach the workbench: the table
    // request goes out at once as a 'q' wrapped in an 'r'; the number change
    // asks the new number and queues its write.
    const radio::RETRANS_ADDR retrans = radio::MakeRetransAddr(0x0015'0123u, 2);
    const size_t before = sim::TdveTransmitted(*model).size();
    viewer_host->bench.AskRetransTable(TTDVE{}, retrans);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return sim::TdveTransmitted(*model).size() > before; }));
    EXPECT_EQ(sim::TdveTransmitted(*model).back().at(1), 'r');
    const int queued = viewer_host->bench.tasks->Count();
    auto number_runner = foundation::SetModalRunner([&](QDialog& d) {
      auto* dialog = dynamic_cast<TAskId*>(&d);
      if (!dialog || dialog->windowTitle().toStdString() != "Новый номер ретранслятора")
        return static_cast<int>(QDialog::Rejected);
      dialog->EditNum->setText("124");
      return static_cast<int>(QDialog::Accepted);
    });
    viewer_host->bench.ChangeRetransSerial(TTDVE{}, retrans);
    foundation::SetModalRunner(number_runner);
    EXPECT_EQ(viewer_host->bench.tasks->Count(), queued + 1);

    // The route question of the viewer's commands: a route heard directly
    // goes as it is while access through a retransmitter is off; a route
    // marked for a retransmitter (a nested packet's) is offered for
    // choosing, and Cancel drops the command.
    form.mNeedRetrans->setChecked(false);
    std::vector<std::string> offered;
    int answer = QDialog::Rejected;
    auto choice_runner = foundation::SetModalRunner([&](QDialog& d) {
      auto* dialog = dynamic_cast<TSelRetrans*>(&d);
      if (!dialog) return static_cast<int>(QDialog::Rejected);
      TFrameRetrans& frame = *dialog->FrameRetrans1;
      offered.push_back(dialog->windowTitle().toStdString() + "|" + frame.ComboBox1->currentText().toStdString() +
                        "|" + std::to_string(frame.UpDownZona->value()) +
                        (frame.CheckBoxUseRetrans->isChecked() ? "|ticked" : "|clear"));
      frame.ComboBox1->setEditText("21-300");
      return answer;
    });
    radio::RETRANS_ADDR direct{};
    EXPECT_TRUE(viewer_host->bench.AskRetransIfNeeded(direct));
    EXPECT_TRUE(offered.empty());
    radio::RETRANS_ADDR marked = retrans;
    EXPECT_FALSE(viewer_host->bench.AskRetransIfNeeded(marked));
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], "Выбор ретранслятора|21-291|2|ticked");
    answer = QDialog::Accepted;
    EXPECT_TRUE(viewer_host->bench.AskRetransIfNeeded(marked));
    EXPECT_EQ(marked.Id.Value(), 0x0015'012Cu);
    EXPECT_TRUE(marked.Enabled);
    EXPECT_EQ(marked.Zone, 2);
    foundation::SetModalRunner(choice_runner);

    // The settings dialog from the workbench's menu.
    QAction* item = form.findChild<QAction*>("mRadioServer");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "Сервер радиопакетов...");
    bool shown = false;
    auto runner = foundation::SetModalRunner([&](QDialog& d) {
      auto* server_form = dynamic_cast<TFormPackServer*>(&d);
      shown = server_form != nullptr;
      return static_cast<int>(QDialog::Rejected);
    });
    item->trigger();
    foundation::SetModalRunner(runner);
    EXPECT_TRUE(shown);
  }
  radio::SetReceiverHostMaker(previous);
  // Closed, it leaves the viewer without a workbench.
  EXPECT_EQ(radio_viewer_ui::SetViewerCommandHost(nullptr), nullptr);
}

}  // namespace
