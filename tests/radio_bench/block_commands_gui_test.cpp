// Block commands of the workbench on its own receiver over a simulated
// line: the zone determination packets of the three groups, and a TDV-K
// channel's pulse count written behind the access check.

#include "radiobench/ui/gpne_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>
#include <string>
#include <vector>

#include "foundation/access_password.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/receiver_host.h"
#include "radio/bench/tdvk_pulses.h"
#include "radiobench/ui/tdvk_counter_write.h"
#include "radio/packet_format.h"
#include "radio/tdve/tdve_receivers.h"
#include "sim/line_blocks_sim.h"
#include "sim/radio_air_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kCommandsTdve = 7;

struct CommandsOnAir {
  CommandsOnAir() {
    testsupport::EnsureApp();
    site.line.SetDevice(kCommandsTdve, sim::BlockDevice(sim::TdveBlock(kCommandsTdve, model)));
    ready = site.Ready();
    ini.WriteInteger("GpnE", "Period", 20);
    previous = radio::SetReceiverHostMaker({});
    radio_tdve::InstallTdveReceivers();
  }
  ~CommandsOnAir() { radio::SetReceiverHostMaker(previous); }
  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model = std::make_shared<sim::TdveModel>();
  testsupport::TempDir dir;
  TFastIniFile ini{dir.File("params.ini")};
  radio::ReceiverHostMaker previous;
  bool ready = false;
};

}  // namespace

TEST(TdvkPulses, ReadingOverWeightTowardZero) {
  EXPECT_EQ(radio::TdvkPulses("0,5", "10,3"), 20);
  EXPECT_EQ(radio::TdvkPulses("0.5", "-10.3"), -20);
  EXPECT_EQ(radio::TdvkPulses("0", "10"), std::nullopt);
  EXPECT_EQ(radio::TdvkPulses("", "10"), std::nullopt);
  EXPECT_EQ(radio::TdvkPulses("0,0001", "1000000"), std::nullopt) << "beyond 32 bits";
  // A text with anything left over is no number: "10,3x" is not read as
  // 10,3, nor "0,5 кг" as 0,5.
  EXPECT_EQ(radio::TdvkPulses("0,5", "10,3x"), std::nullopt);
  EXPECT_EQ(radio::TdvkPulses("0,5 кг", "10,3"), std::nullopt);
  EXPECT_EQ(radio::TdvkPulses("0.5", "1e3"), std::nullopt);
  EXPECT_EQ(radio::TdvkPulses(" 0,5 ", " 10.3 "), 20);
}

TEST(BlockCommandsOnAir, ZoneGroupsSendTheirPacketsThroughTheTdve) {
  CommandsOnAir air;
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kCommandsTdve, 0, air.site.connection.get(), &air.ini, air.dir.path(), air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  form.PageControl1->setCurrentWidget(form.TabSheetNet);
  form.mEnableRetrans->setChecked(false);
  form.EditId[2]->setText("9-300");
  form.UpDownZona[2]->setValue(5);
  form.UpDownLevel[2]->setValue(60);
  form.UpDownMasterNum->setValue(3);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.BitBtnSendZMClick(2); }));
  EXPECT_TRUE(form.mEnableRetrans->isChecked());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !sim::TdveTransmitted(*air.model).empty(); }));
  const std::vector<uint8_t> zone = sim::TdveTransmitted(*air.model)[0];
  ASSERT_EQ(zone.size(), 14u);
  EXPECT_EQ(zone[0], 14);
  EXPECT_EQ(zone[1], 'Z');
  EXPECT_EQ(zone[2] | zone[3] << 8, 300);
  EXPECT_EQ(zone[4], 9);
  EXPECT_EQ(zone[10], 3);
  EXPECT_EQ(zone[11], 5);
  EXPECT_EQ(zone[12], 60);
  EXPECT_EQ(sim::RadioAirCrc(zone.data(), 13), zone[13]);
  EXPECT_TRUE(radio::CheckPacketSignature(zone, form.tasks().password));
  form.show();
  testsupport::Screenshot(form, "gpne_radio_net_zones");
}

// A zone group's block is read whole as year-number: a slip, an empty
// field or a part out of range is refused with a box naming the text and
// the ranges and sends nothing (never the block of its leading digits); the
// first packet on the air is the one of the next good click.
TEST(BlockCommandsOnAir, AZoneGroupRefusesATypedBlockSlipAndSendsNothing) {
  CommandsOnAir air;
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kCommandsTdve, 0, air.site.connection.get(), &air.ini, air.dir.path(), air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  form.PageControl1->setCurrentWidget(form.TabSheetNet);
  form.mEnableRetrans->setChecked(false);
  for (const char* typed : {"9-300x", "9x-300", "abc", "", "9", "9-65536", "256-300", "-1-300"}) {
    SCOPED_TRACE(typed);
    form.EditId[1]->setText(QString::fromUtf8(typed));
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(std::string("Неверный номер радиоблока: ") + typed +
                       "\nВведите год и номер через \"-\" (год 0..255, номер 0..65535)",
                   IDOK);
    EXPECT_FALSE(form.BitBtnSendZMClick(1));
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_FALSE(form.mEnableRetrans->isChecked());
  }
  // Asked for by a master over the air, the refusal goes to the status
  // line: no box stops the station in its receive handler.
  form.EditId[0]->setText("9-300x");
  EXPECT_FALSE(form.BitBtnSendZMClick(0, false));
  EXPECT_EQ(form.StatusBar1[0]->text().toStdString(), "Неверный номер радиоблока: 9-300x");
  EXPECT_FALSE(form.mEnableRetrans->isChecked());
  // The search mask and the single reading's block are read the same way.
  for (const char* typed : {"255-65535x", "25x", "255-65536"}) {
    SCOPED_TRACE(typed);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, typed);
    dialogs.Expect(std::string("Неверный номер радиоблока: ") + typed, IDOK);
    form.mSearchClick();
    dialogs.Expect("", IDOK, typed);
    dialogs.Expect(std::string("Неверный номер радиоблока: ") + typed, IDOK);
    form.pmReadOneClick();
    EXPECT_EQ(dialogs.Shown().size(), 4u);
  }
  form.EditId[1]->setText(" 12-7 ");
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.BitBtnSendZMClick(1); }));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !sim::TdveTransmitted(*air.model).empty(); }));
  const std::vector<uint8_t> zone = sim::TdveTransmitted(*air.model)[0];
  ASSERT_EQ(zone.size(), 14u);
  EXPECT_EQ(zone[1], 'Z');
  EXPECT_EQ(zone[2] | zone[3] << 8, 7);
  EXPECT_EQ(zone[4], 12);
}

TEST(BlockCommandsOnAir, TdvkChannelPulsesAreQueuedBehindTheAccessCheck) {
  CommandsOnAir air;
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kCommandsTdve, 0, air.site.connection.get(), &air.ini, air.dir.path(), air.dir.path());
  bool number_shown = false;
  bool accept = true;
  std::string year = "21", number = "300";
  const auto previous = foundation::SetModalRunner([&](QDialog& d) {
    auto* write = dynamic_cast<radio_bench_ui::TFWrCnt*>(&d);
    if (!write) return static_cast<int>(QDialog::Rejected);
    number_shown = !write->PanelNumber->isHidden();
    write->EditYear->setText(QString::fromStdString(year));
    write->EditNum->setText(QString::fromStdString(number));
    write->ComboBoxCntNum->setCurrentIndex(2);
    write->EditVes->setText("0");
    EXPECT_FALSE(write->ButtonWrite->isEnabled());
    EXPECT_EQ(write->LabelPulses->text(), "-");
    write->EditVes->setText("0,5");
    write->EditUnits->setText("10,3");
    EXPECT_EQ(write->LabelPulses->text(), "20");
    write->show();
    testsupport::Screenshot(*write, "gpne_tdvk_counter_write");
    return static_cast<int>(accept ? QDialog::Accepted : QDialog::Rejected);
  });
  {
    // A wrong code: no dialog, nothing queued; then the right one.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, "wrong");
    dialogs.Expect("", IDOK, std::string(foundation::kServiceAccessCode));
    form.mWrTdvkCnt->trigger();
    EXPECT_FALSE(number_shown);
    EXPECT_EQ(form.tasks().Count(), 0);
    form.mWrTdvkCnt->trigger();
  }
  EXPECT_TRUE(number_shown);
  ASSERT_EQ(form.tasks().Count(), 1);
  const radio::RF_TASK& task = *form.tasks().Tasks()[0];
  EXPECT_EQ(task.Type(), 'P');
  EXPECT_EQ(task.Addressee(), 300u + (21u << 16));
  EXPECT_EQ(task.packet[10], 5) << "\"Канал 3\" is parameter 5";
  EXPECT_EQ(task.packet[11] | task.packet[12] << 8, 20);
  // The texts are kept for the next time; a cancel queues nothing.
  EXPECT_EQ(air.ini.ReadString("FWrCnt", "Ves", ""), "0,5");
  EXPECT_EQ(air.ini.ReadInteger("FWrCnt", "Chan", -1), 2);
  accept = false;
  form.mWrTdvkCnt->trigger();
  EXPECT_EQ(form.tasks().Count(), 1);
  // A block year of 277 or a number of 65836 is refused with the range, not
  // sent to block 21-300 by its low bits; "21x" is no year.
  accept = true;
  const struct {
    const char* year;
    const char* number;
    const char* refusal;
  } refused[] = {{"277", "300", "Значение «277» не принято: введите число от 0 до 255"},
                 {"21", "65836", "Значение «65836» не принято: введите число от 0 до 65535"},
                 {"21x", "300", "Значение «21x» не принято: введите число от 0 до 255"}};
  for (const auto& r : refused) {
    year = r.year;
    number = r.number;
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(r.refusal, IDOK);
    form.mWrTdvkCnt->trigger();
    EXPECT_EQ(form.tasks().Count(), 1) << r.year << "-" << r.number;
  }
  foundation::SetModalRunner(previous);
}
