// The ЛБН-Е test window against the block simulator on the loopback
// interface: settings first, then the state page with its loop texts,
// lamps and serial number; relay and zone lamps send their commands; a
// silent block turns the page to "?" and yellow lamps that send nothing.

#include "network/ui/lbne_test_form.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "foundation/fast_ini_file.h"
#include "link/link_settings.h"
#include "network/eth_block_exchange.h"
#include "sim/eth_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

using F = sim::EthBlockSim::Fault;

class LbneTestFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(sim_.ok());
    network::SetBlockPort(sim_.Port());
    saved_wait_ = TimeOutUdp;
    TimeOutUdp = 300;
    saved_params_ = ParamsIni;
    ParamsIni = nullptr;
    sim::EthBlock b = sim::SampleEthBlock(2, 5, 2, 4);
    b.state[20] = 255;  // loop 1 open
    b.state[21] = 0;    // loop 2 shorted
    b.state[22] = 211;  // loop 3 at 4.7 kOhm
    b.state[37] = 1;
    b.state[54] = 1;
    b.state[57] = 3, b.state[58] = 14, b.state[59] = 15;
    b.state[60] = 4;
    b.state[61] = 2;      // a БНМ-Е
    b.state[8] = 0x01;    // zone 1 armed
    b.state[55] = 0x04;   // loop 3 in alarm
    b.memory[128 + 2] = 2;  // loop 3: security passive
    sim_.AddBlock(b);
    record_.Ip = StrToIp("127.0.0.1");
    record_.Mac = StrToMac("00-04-A3-02-00-05");
    record_.VersionH = 2;
    record_.VersionL = 4;
  }
  void TearDown() override {
    network::SetBlockPort(network::kBlockPort);
    TimeOutUdp = saved_wait_;
    ParamsIni = saved_params_;
  }

  bool Logged(const std::string& entry) {
    const auto log = sim_.Log();
    return std::find(log.begin(), log.end(), entry) != log.end();
  }

  sim::EthBlockSim sim_{"127.0.0.1", 0};
  ZIB_FIND_INFO_DRBF record_;
  int32_t saved_wait_ = 0;
  TFastIniFile* saved_params_ = nullptr;
};

TEST_F(LbneTestFormTest, StatePageAndItsCommands) {
  TLbneTest form(nullptr, record_);
  form.RelayBlock[5] = 0x02;
  form.RelayBlock[1] = 0x03;
  form.resize(900, 520);
  form.show();
  EXPECT_EQ(form.Rele[1]->toolTip().toStdString(), "Реле2\nПрограмма:Тревога\n Шлейф 1\n Шлейф 2");
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.SettingsRead(); }));
  EXPECT_TRUE(Logged("E@104"));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.LabelSN->text() != QString::fromUtf8("Сер.номер: ?"); }));
  EXPECT_EQ(form.windowTitle().toStdString(), "Тесты БНМ-Е");
  EXPECT_EQ(form.LabelSN->text().toStdString(), "Сер.номер: 3-14-15");
  EXPECT_EQ(form.Loops[0]->Label1->text().toStdString(), "R=Обрыв");
  EXPECT_EQ(form.Loops[1]->Label1->text().toStdString(), "R=0 ом");
  EXPECT_EQ(form.Loops[2]->Label1->text().toStdString(), "R=4к7");
  EXPECT_EQ(form.LabelLid->text().toStdString(), "Крышка закрыта");
  EXPECT_EQ(form.StateLabels[0]->text().toStdString(), "Замкнут");
  EXPECT_EQ(form.StateLabels[2]->text().toStdString(), "Тревога");
  EXPECT_EQ(form.TypeLabels[2]->text().toStdString(), "Охр.пасс.");
  EXPECT_FALSE(form.GroupZones->isHidden());
  EXPECT_FALSE(form.Loops[0]->ShapeNorma->isHidden());
  testsupport::Screenshot(form, "lbne_test_form");

  // Relay 2 on: command 78 with 01 1E; zone 4 armed: command 90 with 03 01.
  form.Rele[1]->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Logged("N 01 1E"); }));
  form.ZoneLamps[3]->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Logged("Z 03 01"); }));
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form.StatusPanels[3]->text() == QString::fromUtf8("Управление зонами ОК..."); }));
  form.ButtonArm->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Logged("Z FF 00"); }));

  // Silent: after the attempts "?" everywhere, and yellow lamps send nothing.
  TimeOutUdp = 10;
  sim_.SetFault(F::kSilent);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.LabelSN->text() == QString::fromUtf8("Сер.номер: ?"); },
                                           15000));
  EXPECT_EQ(form.StateLabels[0]->text().toStdString(), "?");
  EXPECT_EQ(form.LabelRef->text().toStdString(), "U=?");
  EXPECT_TRUE(form.GroupZones->isHidden());
  form.Rele[0]->click();
  EXPECT_NE(form.Thread()->RequestedCommand, network::kLbneRelay);
  form.close();
}

}  // namespace

namespace {

TEST_F(LbneTestFormTest, LoopSerialAndCounterPages) {
  // A ЛБН-Е of firmware 4: the counters page is there.
  sim::EthBlockSim lbne("127.0.0.1", 0);
  sim::EthBlock b = sim::SampleEthBlock(2, 6, 1, 4);
  const uint8_t serial[14] = {0x10, 0x27, 5, 0, 0, 1, 0, 2, 9, 9, 3, 0, 4, 0};
  std::copy(serial, serial + 14, b.state.begin());
  b.state[60] = 4;
  b.state[61] = 1;
  b.counters[0] = 0x39, b.counters[1] = 0x30;  // counter 1: 12345
  b.counters[4 * 7] = 7;                        // counter 8: 7
  b.counters[32 + 1] = 1;                       // counter 2 stopped
  b.counters[88] = 1;
  b.counters[89] = 42;
  lbne.AddBlock(b);
  network::SetBlockPort(lbne.Port());
  record_.Mac = StrToMac("00-04-A3-02-00-06");
  record_.VersionH = 1;
  TLbneTest form(nullptr, record_);
  form.resize(900, 520);
  form.show();
  ASSERT_GE(form.PageControl1->indexOf(form.TabCounters), 0);

  form.PageControl1->setCurrentWidget(form.TabLoop);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.LabelBlock->text().toInt() >= 2; }));
  EXPECT_EQ(form.LabelErrBlock->text().toStdString(), "0");
  EXPECT_EQ(form.LabelProc->text().toStdString(), "100 %");
  EXPECT_TRUE(form.StatusPanels[3]->text().startsWith(QString::fromUtf8("Качество связи: ")));
  testsupport::Screenshot(form, "lbne_test_form_loop");

  form.PageControl1->setCurrentWidget(form.TabRs);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.RsLabels[0]->text() == "10000"; }));
  std::vector<std::string> shown;
  for (QLabel* l : form.RsLabels) shown.push_back(l->text().toStdString());
  EXPECT_EQ(shown, (std::vector<std::string>{"10000", "5", "256", "512", "0", "3", "4"}));
  lbne.ClearLog();
  form.ButtonClearError->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    const auto log = lbne.Log();
    return std::find(log.begin(), log.end(), "C") != log.end();
  }));

  form.PageControl1->setCurrentWidget(form.TabCounters);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !form.StringGridCnt->item(0, 1)->text().isEmpty(); }));
  EXPECT_EQ(form.StringGridCnt->item(0, 1)->text().toStdString(), "12345");
  EXPECT_EQ(form.StringGridCnt->item(7, 1)->text().toStdString(), "7");
  EXPECT_EQ(form.LabelCntInfo->text().toStdString(), "Нет изменений счетчиков шлейфов...");
  EXPECT_EQ(form.LabelCntTime->text().toStdString(), "Сохранение в EPROM через 42 секунд...");
  EXPECT_NE(form.CounterLamps[1]->styleSheet(), form.CounterLamps[0]->styleSheet());
  EXPECT_TRUE(form.StatusPanels[3]->text().startsWith(QString::fromUtf8("Счётчики прочитаны...")));
  testsupport::Screenshot(form, "lbne_test_form_counters");

  TimeOutUdp = 10;
  lbne.SetFault(F::kSilent);
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form.StatusPanels[3]->text() == QString::fromUtf8("Не удается прочитать счётчики..."); }, 15000));
  EXPECT_TRUE(form.LabelCntInfo->text().isEmpty());
  form.close();
}

}  // namespace
