// The relay commands of a retransmitter tile on the workbench's own
// receiver over a simulated line, with an always-listening retransmitter in
// the TDV-E's air: "Включить реле (замкнуть)" writes its EPROM byte 1 and
// "ВЫКЛЮЧИТЬ реле электросчётчика" sends parameter 8 with the address of a
// meter kept for it (none kept: nothing); each goes wrapped for it, and its wrapped OK completes the task.

#include "radiobench/ui/gpne_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTabWidget>

#include <memory>
#include <string>
#include <vector>

#include "electricity/ui/merc_radio_forms.h"
#include "foundation/fast_ini_file.h"
#include "foundation/merc_fields.h"
#include "foundation/ui/modal_runner.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/receiver_host.h"
#include "radio/frames/ui/retrans_tile.h"
#include "radio/tdve/tdve_receivers.h"
#include "sim/line_blocks_sim.h"
#include "sim/radio_air_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

constexpr uint8_t kRelayTdve = 7;
constexpr uint32_t kRelayRetransId = 5 + (20u << 16);

std::vector<uint8_t> RelayZoneAnswer() {
  std::vector<uint8_t> m{0, 'Z', 5, 0, 20, 62, 0, 0, 0, 0, 0, 1, 0, 0};
  m[0] = static_cast<uint8_t>(m.size());
  m.back() = sim::RadioAirCrc(m.data(), m.size() - 1);
  return m;
}

QAction* RelayTileAction(QMenu* menu, const std::string& text) {
  for (QAction* a : menu->actions()) {
    if (a->text().toStdString() == text) return a;
    if (a->menu())
      if (QAction* inner = RelayTileAction(a->menu(), text)) return inner;
  }
  return nullptr;
}

}  // namespace

TEST(RetransRelaysOnAir, TileRelayCommandsReachTheRetransmitterAndItsOkCompletesThem) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  site.line.SetDevice(kRelayTdve, sim::BlockDevice(sim::TdveBlock(kRelayTdve, model)));
  ASSERT_TRUE(site.Ready());
  auto retrans = std::make_shared<sim::RetransRadioDevice>(5, 20);
  retrans->Attach(model);
  // The first relay write is not taken: it goes again after its time-out.
  retrans->SetFault(sim::RetransRadioDevice::Fault::kSilent, 1);
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  ini.WriteInteger("GpnE", "Period", 20);
  auto previous = radio::SetReceiverHostMaker({});
  radio_tdve::InstallTdveReceivers();
  {
    TGpnE form(nullptr, kRelayTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
    ASSERT_TRUE(form.HasReceivers());
    form.PageControl1->setCurrentWidget(form.TabSheetNet);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
    model->Hear(RelayZoneAnswer(), 140);
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return form.TabSheetNet->findChild<TFrameRtr*>("FrameRtr1") != nullptr; }));
    auto* tile = form.TabSheetNet->findChild<TFrameRtr*>("FrameRtr1");
    QAction* close_relay = RelayTileAction(tile->PopupMenu1, "Включить реле (замкнуть)");
    QAction* meter_off = RelayTileAction(tile->PopupMenu1, "ВЫКЛЮЧИТЬ реле электросчётчика");
    ASSERT_NE(close_relay, nullptr);
    ASSERT_NE(meter_off, nullptr);
    ASSERT_NE(RelayTileAction(tile->PopupMenu1, "Выключить реле (разомкнуть)"), nullptr);
    ASSERT_NE(RelayTileAction(tile->PopupMenu1, "Включить реле электросчётчика"), nullptr);

    // The retransmitter's relay output: closed is 0x00 at EPROM 1.
    close_relay->trigger();
    ASSERT_EQ(form.tasks().Count(), 1);
    radio::RF_TASK* relay = form.tasks().Tasks()[0].get();
    EXPECT_EQ(relay->Addressee(), kRelayRetransId);
    EXPECT_EQ(relay->retrans.Zone, 1) << "the tile's zone";
    // A short repeat keeps the test brisk; the first send is lost on purpose.
    relay->answerTimeout = 1500;
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return relay->Finished(); })) << relay->text;
    EXPECT_EQ(relay->state, radio::RF_TASK::kDone);
    EXPECT_GE(relay->tries, 2u);
    sim::RetransRadioDevice::State state = retrans->Snapshot();
    EXPECT_EQ(state.eprom[1], 0x00);
    ASSERT_FALSE(state.taken.empty());
    EXPECT_EQ(state.taken.back().type, 'E');

    // The meter's relay: nothing without a meter kept for the retransmitter.
    meter_off->trigger();
    ASSERT_EQ(form.tasks().Count(), 1) << "no kept meter: nothing queued";
    // One of the meters kept for it is chosen in "Выбор электросчётчика";
    // a typed address that is no meter's is refused first.
    MercRadioRecord kept;
    kept.Serial(1)[0] = 1;
    kept.Serial(1)[1] = 2;
    kept.Serial(1)[2] = 3;
    kept.Serial(1)[3] = 4;
    ASSERT_TRUE(form.SaveMercuryRadioSettings(BLOCK_ID{5, 20}, kept));
    std::vector<std::string> offered;
    std::string shown_first;
    int runs = 0;
    const ModalRunner saved = foundation::SetModalRunner([&](QDialog& dialog) {
      auto& choice = dynamic_cast<TFormSelMerc&>(dialog);
      offered.clear();
      for (int i = 0; i < choice.ComboBox1->count(); ++i) offered.push_back(choice.ComboBox1->itemText(i).toStdString());
      shown_first = choice.ComboBox1->currentText().toStdString();
      if (runs++ == 0) choice.ComboBox1->setEditText("12x");
      dialog.accept();
      return static_cast<int>(QDialog::Accepted);
    });
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Неверный сетевой адрес электросчётчика", IDOK);
      meter_off->trigger();
    }
    EXPECT_EQ(offered, std::vector<std::string>{"16909060"});
    EXPECT_EQ(shown_first, "16909060");
    ASSERT_EQ(form.tasks().Count(), 1) << "nothing queued for a wrong address";
    meter_off->trigger();
    foundation::SetModalRunner(saved);
    ASSERT_EQ(form.tasks().Count(), 2);
    radio::RF_TASK* meter = form.tasks().Tasks()[1].get();
    EXPECT_EQ(meter->text, "Управление реле электросчётчика...");
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return meter->Finished(); })) << meter->text;
    EXPECT_EQ(meter->state, radio::RF_TASK::kDone);
    state = retrans->Snapshot();
    ASSERT_EQ(state.taken.back().type, 'P');
    const std::vector<uint8_t>& p = state.taken.back().inner;
    ASSERT_EQ(p.size(), 17u);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 10, p.begin() + 16), (std::vector<uint8_t>{8, 1, 2, 3, 4, 0xAA}));
  }
  radio::SetReceiverHostMaker(previous);
}
