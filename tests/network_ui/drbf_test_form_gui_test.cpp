// The line adapter test window against the block simulator on the
// loopback interface: the state page's values and indicators, the
// Ethernet loop's counts, the serial loop over the UDP serial channel and
// over TCP port 4001 (an echo, then a silent port; and socat as the echo),
// the terminal over UDP, HEX blocks over TCP (one too long refused), and the
// second variant's pages.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <numeric>

#include "foundation/fast_ini_file.h"
#include "link/link_settings.h"
#include "link/tcp_client_thread.h"
#include "network/eth_block_exchange.h"
#include "network/ui/drbf_test_form.h"
#include "sim/eth_block_sim.h"
#include "support/event_pump.h"
#include "support/loopback_peers.h"
#include "support/qt_app.h"
#include "support/free_port.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

std::string DrbfTstLabel(const QLabel* label) { return label->text().toStdString(); }

class DrbfTestFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(sim_.ok());
    network::SetBlockPort(sim_.Port());
    saved_params_ = ParamsIni;
    ParamsIni = nullptr;
    saved_wait_ = TimeOutUdp;
    TimeOutUdp = 1000;
  }
  void TearDown() override {
    network::SetBlockPort(network::kBlockPort);
    ParamsIni = saved_params_;
    TimeOutUdp = saved_wait_;
  }
  ZIB_FIND_INFO_DRBF Adapter(int major, int minor) {
    sim::EthBlock b = sim::SampleEthBlock(1, 3, major, minor);
    std::iota(b.state.begin(), b.state.end(), uint8_t{1});
    b.state[16] = 0x20;  // cover closed
    b.state[18] = 0x04;  // CTS active, jumper absent
    b.state[19] = 0x00;  // RTS active
    b.state[33] = 0;     // second variant: relay off, 100 Mbit/s full duplex
    b.state[34] = 5;
    sim_.AddBlock(b);
    ZIB_FIND_INFO_DRBF r;
    r.Marker = 'I';
    r.Ip = StrToIp("127.0.0.1");
    r.Mac = StrToMac("00-04-A3-01-00-03");
    r.VersionH = static_cast<uint8_t>(major);
    r.VersionL = static_cast<uint8_t>(minor);
    return r;
  }
  sim::EthBlockSim sim_{"127.0.0.1", 0};
  TFastIniFile* saved_params_ = nullptr;
  int32_t saved_wait_ = 0;
};

TEST_F(DrbfTestFormTest, StateEthernetLoopSerialLoopAndTerminal) {
  TDrbfeTst form(nullptr, Adapter(1, 4));
  testsupport::LoopbackTcpServer echo;
  form.SerialTcpPort = echo.port();
  form.show();
  // The state page: values and indicators from the 20-byte state.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return DrbfTstLabel(form.LabelCover) == "Крышка закрыта"; }));
  EXPECT_EQ(form.PageControl1->tabText(form.PageControl1->indexOf(form.TabRsLoop)).toStdString(), "Тест-петля RS-232");
  EXPECT_EQ(DrbfTstLabel(form.StateValues[0]), std::to_string(1 | 2 << 8));
  EXPECT_EQ(DrbfTstLabel(form.LabelRts), "Сигнал RTS - активный");
  EXPECT_EQ(DrbfTstLabel(form.LabelCts), "Сигнал CTS - активный");
  EXPECT_EQ(DrbfTstLabel(form.LabelJumper), "Перемычка отсутствует");
  EXPECT_EQ(DrbfTstLabel(form.StatusPanels[1]), "UDP порт 1030 открыт...");
  EXPECT_EQ(DrbfTstLabel(form.StatusPanels[0]), "127.0.0.1");
  EXPECT_FALSE(form.PageControl1->isTabVisible(form.PageControl1->indexOf(form.TabState2)));
  testsupport::Screenshot(form, "drbf_test_form");
  // A silent adapter: every value "?".
  sim_.SetFault(sim::EthBlockSim::Fault::kSilent);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return DrbfTstLabel(form.StateValues[0]) == "?"; }));
  EXPECT_NE(DrbfTstLabel(form.StatusPanels[3]).find("Состояние не получено..."), std::string::npos);
  sim_.SetFault(sim::EthBlockSim::Fault::kNone, 0);

  // The Ethernet loop.
  form.PageControl1->setCurrentWidget(form.TabEthLoop);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Worker()->BlocksAnswered >= 3; }));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return DrbfTstLabel(form.LabelQuality) == "100 %"; }));
  EXPECT_EQ(form.Worker()->BlocksLost, 0u);

  // The serial loop over the UDP channel: the first tick has no answer yet.
  form.ComboLoopLink->setCurrentIndex(1);
  form.PageControl1->setCurrentWidget(form.TabRsLoop);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Sent() >= 1; }));
  EXPECT_EQ(DrbfTstLabel(form.LabelResult), "Ошибка... Нет ответа по RS-232...");
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Good() >= 3; }));
  EXPECT_EQ(DrbfTstLabel(form.LabelResult), "OK");

  // Over TCP 4001: the echo answers; a silent port does not.
  form.ComboLoopLink->setCurrentIndex(0);
  form.LabelPercentClick();
  const bool tcp_good = testsupport::PumpEventsUntil([&] { return form.Good() >= 3; });
  ASSERT_TRUE(tcp_good) << DrbfTstLabel(form.LabelResult) << " | " << DrbfTstLabel(form.StatusPanels[2]) << " | "
                        << DrbfTstLabel(form.StatusPanels[3]) << " sent " << form.Sent();
  EXPECT_EQ(DrbfTstLabel(form.LabelResult), "OK");
  echo.SetHandler([](size_t, const testsupport::Bytes&) { return std::vector<testsupport::Bytes>{}; });
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return DrbfTstLabel(form.LabelResult) == "Ошибка... Нет ответа по RS-232..."; }));

  // The terminal over UDP: a typed key goes out and comes back.
  form.ComboTermLink->setCurrentIndex(1);
  form.PageControl1->setCurrentWidget(form.TabTerminal);
  form.TerminalKey('A');
  // (A loop byte still in the channel may show up first.)
  const bool typed = testsupport::PumpEventsUntil(
      [&] { return form.ListBox1->count() > 0 && form.ListBox1->item(0)->text().count('A') == 2; });
  std::string lines;
  for (int i = 0; i < form.ListBox1->count(); ++i) lines += "[" + form.ListBox1->item(i)->text().toStdString() + "]";
  EXPECT_TRUE(typed) << lines << DrbfTstLabel(form.StatusPanels[3]);

  // A HEX block on TCP 4001: one of more bytes than the box takes is
  // refused with a box naming the limit and sends nothing (once its first
  // 254 bytes went out); the next block goes whole.
  const size_t connection = echo.AcceptedCount();
  form.ComboTermLink->setCurrentIndex(0);
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        return form.TcpClient() && form.TcpClient()->GetState() == TTcpClientThread::kConnected &&
               echo.AcceptedCount() > connection;
      }));
  for (const std::string& block : {std::string(255, ','), std::string(300, ',') + "5A"}) {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("HEX байты через запятую", IDOK, block);
    dialogs.Expect("Пакет: не более 254 байтов", IDOK);
    form.ButtonHexClick();
    EXPECT_EQ(dialogs.Shown().size(), 2u);
  }
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("HEX байты через запятую", IDOK, "A5,,5A");
    form.ButtonHexClick();
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return echo.ReceivedFrom(connection).size() >= 3; }));
  EXPECT_EQ(echo.ReceivedFrom(connection), (testsupport::Bytes{0xA5, 0x00, 0x5A}));
  EXPECT_FALSE(form.ListBox1->findItems(QString::fromUtf8("Послано 3 байт:  A5,,5A"), Qt::MatchExactly).isEmpty());
  form.close();
}

TEST_F(DrbfTestFormTest, SerialLoopThroughSocatAsTheSerialEcho) {
  // socat stands for the device behind the adapter's port 4001: every byte
  // comes back. Its one connection is the window's; it is seen listening
  // from its open sockets, not by a connection.
  pid_t socat = -1;
  const uint16_t port = testsupport::StartOnFreePort([&](uint16_t p) {
    socat = testsupport::SpawnProgram({"socat", "TCP-LISTEN:" + std::to_string(p) + ",bind=127.0.0.1,reuseaddr", "PIPE"});
    if (testsupport::WaitUntilProgramListens(socat, p)) return testsupport::PeerStart::kUp;
    testsupport::StopProgram(socat);
    socat = -1;
    return testsupport::PeerStart::kPortTaken;
  });
  ASSERT_NE(port, 0) << "socat did not come up listening";
  TDrbfeTst form(nullptr, Adapter(1, 4));
  form.SerialTcpPort = port;
  form.show();
  form.ComboLoopLink->setCurrentIndex(0);
  form.PageControl1->setCurrentWidget(form.TabRsLoop);
  const bool good = testsupport::PumpEventsUntil([&] { return form.Good() >= 3; });
  EXPECT_TRUE(good) << DrbfTstLabel(form.LabelResult);
  form.LabelPercentClick();  // counts from here
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Good() >= 3; }));
  EXPECT_EQ(DrbfTstLabel(form.LabelResult), "OK");
  EXPECT_EQ(DrbfTstLabel(form.LabelPercent), "100 %");
  // The echo stopped (the connection stays): no answer over RS-232.
  ::kill(socat, SIGSTOP);
  EXPECT_TRUE(testsupport::PumpEventsUntil(
      [&] { return DrbfTstLabel(form.LabelResult) == "Ошибка... Нет ответа по RS-232..."; }))
      << DrbfTstLabel(form.LabelResult);
  form.close();
  ::kill(socat, SIGCONT);
  testsupport::StopProgram(socat);
}

TEST_F(DrbfTestFormTest, SecondVariantShowsItsOwnPages) {
  TDrbfeTst form(nullptr, Adapter(2, 0));
  form.show();
  EXPECT_TRUE(form.SecondVariant());
  EXPECT_FALSE(form.PageControl1->isTabVisible(form.PageControl1->indexOf(form.TabState)));
  EXPECT_FALSE(form.PageControl1->isTabVisible(form.PageControl1->indexOf(form.TabEthLoop)));
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TabRsLoop);
  EXPECT_TRUE(form.ComboLoopLink->isHidden());
  form.PageControl1->setCurrentWidget(form.TabState2);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return DrbfTstLabel(form.LabelLink) != "?"; }));
  EXPECT_EQ(DrbfTstLabel(form.LabelLink), "100 Full Duplex");
  EXPECT_EQ(DrbfTstLabel(form.LabelRelay), "ВЫКЛЮЧЕНО");
  EXPECT_EQ(DrbfTstLabel(form.State2Values[0]), std::to_string(2 | 3 << 8));
  form.RelayClick(true);
  // The relay command reaches the block; the status text it leaves may be
  // replaced by the next state poll on a slow machine, the relay label not.
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] {
        const auto log = sim_.Log();
        return std::find(log.begin(), log.end(), "N 1") != log.end();
      }));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return DrbfTstLabel(form.LabelRelay) == "Включено"; }));
  form.close();
}

// The RTS signal is turned over from the state it shows; while it shows
// none (the adapter fell silent) a click on it sends nothing.
TEST_F(DrbfTestFormTest, RtsClickTurnsOverTheStateShownAndNothingWithoutOne) {
  TDrbfeTst form(nullptr, Adapter(1, 4));
  form.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return DrbfTstLabel(form.LabelRts) == "Сигнал RTS - активный"; }));
  auto rts = [&] {
    std::vector<std::string> out;
    for (const std::string& e : sim_.Log())
      if (e.rfind("T ", 0) == 0) out.push_back(e);
    return out;
  };
  sim_.ClearLog();
  form.ShapeRtsClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !rts().empty(); }));
  EXPECT_EQ(rts(), std::vector<std::string>{"T 0"}) << "made passive";
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return DrbfTstLabel(form.LabelRts) == "Сигнал RTS - пассивный"; }));
  sim_.SetFault(sim::EthBlockSim::Fault::kSilent);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return DrbfTstLabel(form.StateValues[0]) == "?"; }));
  sim_.ClearLog();
  form.ShapeRtsClick();
  // The worker's next turns pass; the signal, had it been asked for, goes
  // out among them.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return sim_.Log().size() >= 3; }));
  EXPECT_TRUE(rts().empty()) << "a signal that shows no state sends nothing";
  sim_.SetFault(sim::EthBlockSim::Fault::kNone, 0);
  form.close();
}

}  // namespace
