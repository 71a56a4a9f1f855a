// The code-reader block test window against the block simulator on the
// loopback interface: the state page's values (voltages, cover, serial
// number, version), the Ethernet loop worker that stops when its page is
// left, the key table read once with a key deleted, and a door command.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>

#include "foundation/fast_ini_file.h"
#include "link/link_settings.h"
#include "network/eth_block_exchange.h"
#include "network/ui/zdt2_test_form.h"
#include "sim/eth_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

std::string ZdtTstText(const QLabel* label) { return label->text().toStdString(); }

TEST(Zdt2TestTexts, VoltagesAndQuality) {
  EXPECT_EQ(network::ZdtLineVoltageText(network::ZdtLineAccumulate(0, 194)), "+24.1 Вольт");
  EXPECT_EQ(network::ZdtSupplyVoltageText(125), "+12.0 Вольт");
  EXPECT_EQ(network::ZdtLineAccumulate(3104, 0), 3104u - 194u);
  EXPECT_EQ(network::ZdtLoopQuality(10, 10), 110u);
  EXPECT_EQ(network::ZdtLoopQuality(10, 0), 10u);
  EXPECT_EQ(network::ZdtLoopQuality(0, 0), 0u);
}

class Zdt2TestFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(sim_.ok());
    network::SetBlockPort(sim_.Port());
    saved_params_ = ParamsIni;
    ParamsIni = nullptr;
    saved_wait_ = TimeOutUdp;
    TimeOutUdp = 1000;
    sim::EthBlock b = sim::SampleEthBlock(3, 2, 2, 7);
    auto at = [&](size_t answer_byte) -> uint8_t& { return b.state[answer_byte - 3]; };
    at(4) = 0x08;  // call button not pressed
    at(6) = 0;     // open button pressed
    at(21) = 1;    // cover closed
    at(22) = 194;
    at(23) = 125;
    at(25) = 5;
    at(50) = 12, at(51) = 34, at(52) = 56;
    at(53) = 7, at(54) = 2;
    sim_.AddBlock(b);
    record_.Marker = 'I';
    record_.Ip = StrToIp("127.0.0.1");
    record_.Mac = StrToMac("00-04-A3-03-00-02");
  }
  void TearDown() override {
    network::SetBlockPort(network::kBlockPort);
    ParamsIni = saved_params_;
    TimeOutUdp = saved_wait_;
  }
  sim::EthBlockSim sim_{"127.0.0.1", 0};
  ZIB_FIND_INFO_DRBF record_;
  TFastIniFile* saved_params_ = nullptr;
  int32_t saved_wait_ = 0;
};

TEST_F(Zdt2TestFormTest, StateLoopKeysAndDoor) {
  TZdt2Tst form(nullptr, record_);
  form.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return ZdtTstText(form.LabelLine) != "?"; }));
  EXPECT_EQ(ZdtTstText(form.LabelLine), "+24.1 Вольт");
  EXPECT_EQ(ZdtTstText(form.LabelSupply), "+12.0 Вольт");
  EXPECT_EQ(ZdtTstText(form.LabelCover), "Крышка закрыта");
  EXPECT_EQ(ZdtTstText(form.LabelCall), "Не нажата");
  EXPECT_EQ(ZdtTstText(form.LabelOpen), "НАЖАТА");
  EXPECT_EQ(ZdtTstText(form.LabelRestarts), "5");
  EXPECT_EQ(ZdtTstText(form.LabelSerial), "12-34-56");
  EXPECT_EQ(ZdtTstText(form.LabelVersion), "2.7");
  EXPECT_EQ(ZdtTstText(form.StatusPanels[0]), "UDP порт 1030 открыт...");
  testsupport::Screenshot(form, "zdt2_test_form");

  // The loop runs in its worker while its page is shown, and only then.
  form.PageControl1->setCurrentWidget(form.TabLoop);
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form.Worker() && form.Worker()->BlocksAnswered >= 5; }));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return ZdtTstText(form.LabelQuality) == "100 %"; }));
  form.PageControl1->setCurrentWidget(form.TabState);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Worker() == nullptr; }));
  sim_.ClearLog();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return sim_.Log().size() >= 3; }));
  const auto log = sim_.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "L"), 0);

  // The keys: read once; the master key marked; a deleted key written.
  form.PageControl1->setCurrentWidget(form.TabKeys);
  EXPECT_TRUE(form.KeysLoaded());
  ASSERT_EQ(form.ListBoxKeys->count(), 100);
  EXPECT_NE(form.ListBoxKeys->item(0)->text().toStdString().find(" (Мастер-ключ)"), std::string::npos);
  EXPECT_EQ(ZdtTstText(form.LabelKeyCount), "Всего ключей: 100");
  form.ListBoxKeys->setCurrentRow(5);
  form.pmDelKeyClick();
  EXPECT_EQ(ZdtTstText(form.StatusPanels[2]), "Ключ записан...");
  EXPECT_EQ(form.ListBoxKeys->item(5)->text().toStdString(), "FFFFFFFFFFFFFFFF - нет");
  const auto keys_log = sim_.Log();
  EXPECT_NE(std::find(keys_log.begin(), keys_log.end(), "K@5"), keys_log.end());

  // A typed key code is 16 hexadecimal digits: a character that is none
  // (which would count as 0) or a short code is refused naming what is
  // wanted, and nothing is written.
  {
    const std::string valid = form.ListBoxKeys->item(0)->text().toStdString().substr(0, 16);
    testsupport::ScriptedDialogs dialogs;
    sim_.ClearLog();
    for (const std::string& typed : {valid.substr(0, 15) + "X", valid + "0", valid.substr(0, 8), std::string("G") + valid.substr(1)}) {
      SCOPED_TRACE(typed);
      dialogs.Expect("Значение «" + typed + "» не принято: введите код ключа из 16 шестнадцатеричных цифр", IDOK);
      form.ListBoxKeys->setCurrentRow(6);
      form.EditKey->setText(QString::fromStdString(typed));
      form.ButtonWriteKey->click();
    }
    const auto refused_log = sim_.Log();
    EXPECT_EQ(std::find(refused_log.begin(), refused_log.end(), "K@6"), refused_log.end());
    form.EditKey->setText(QString::fromStdString(valid));
    form.ButtonWriteKey->click();
    EXPECT_EQ(ZdtTstText(form.StatusPanels[2]), "Ключ записан...");
  }

  // The door: the chosen mode, then a silent block.
  form.ComboMode->setCurrentIndex(3);
  form.DoorClick(0);
  EXPECT_EQ(ZdtTstText(form.StatusPanels[2]), "Реле включено...");
  const auto door_log = sim_.Log();
  EXPECT_NE(std::find(door_log.begin(), door_log.end(), "N 03 1E"), door_log.end());
  sim_.SetFault(sim::EthBlockSim::Fault::kSilent);
  form.DoorClick(2);
  EXPECT_EQ(ZdtTstText(form.StatusPanels[2]), "Нет UDP ответа...");
  form.close();
}

}  // namespace
