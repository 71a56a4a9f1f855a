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
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QSlider>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QCheckBox>
#include <QTimer>

#include "foundation/access_password.h"
#include "foundation/checksums.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "link/link_settings.h"
#include "network/eth_block_exchange.h"
#include "network/lbne_texts.h"
#include "network/ui/ohr_set_form.h"
#include "network/ui/tm_key_form.h"
#include "foundation/ui/modal_runner.h"
#include "sim/eth_block_sim.h"
#include "sim/modbus_tcp_slave_sim.h"
#include "site/ds1990_key.h"
#include "support/memory_keyring.h"
#include "support/data_folder.h"
#include "support/key_chord.h"
#include "support/loopback_peers.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

// How long a step may take on a loaded machine under the sanitizers.
constexpr int kLbneWaitMs = 20000;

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
  // The zone write's "Управление зонами ОК..." goes out in the same poll
  // cycle as the state reply that follows it, so the status line may show
  // it for no event at all: the block's log above is the evidence.
  form.ButtonArm->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Logged("Z FF 00"); }));

  // Silent: after the attempts "?" everywhere, and yellow lamps send nothing.
  TimeOutUdp = 10;
  sim_.SetFault(F::kSilent);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.LabelSN->text() == QString::fromUtf8("Сер.номер: ?"); }));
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
      [&] { return form.StatusPanels[3]->text() == QString::fromUtf8("Не удается прочитать счётчики..."); }));
  EXPECT_TRUE(form.LabelCntInfo->text().isEmpty());
  form.close();
}

}  // namespace

namespace {

// A valid key code (family 01, serial, 1-Wire CRC in byte 7).
std::array<uint8_t, 8> LbnePagesKey(uint8_t serial) {
  std::array<uint8_t, 8> code = {0x01, serial, 0x22, 0x33, 0x44, 0x55, 0x66, 0};
  code[7] = foundation::OneWireCrc8(code.data(), 7);
  return code;
}

TEST_F(LbneTestFormTest, SerialLoopAndTerminalOverTcpAndUdp) {
  testsupport::LoopbackTcpServer echo;  // the jumpered serial port behind TCP 4001
  TLbneTest form(nullptr, record_);
  form.SerialTcpPort = echo.port();
  form.resize(900, 520);
  form.show();
  form.PageControl1->setCurrentWidget(form.TabRsLoop);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.LabelRS232->text() == "OK"; }));
  EXPECT_TRUE(form.LabelRpocRS->text().endsWith(" %"));
  EXPECT_TRUE(form.StatusPanels[3]->text().startsWith(QString::fromUtf8("Послано в RS-232: 3")));
  testsupport::Screenshot(form, "lbne_test_form_rs_loop");
  // The echo stops: no answer on the next byte.
  echo.SetHandler([](size_t, const testsupport::Bytes&) { return std::vector<testsupport::Bytes>{}; });
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form.LabelRS232->text() == QString::fromUtf8("Ошибка... Нет ответа по RS-232..."); }));

  // The same through the block's UDP pass-through: 'B' once, then 'P'.
  form.RadioLoopUdp->click();
  EXPECT_TRUE(form.RadioTerminalUdp->isChecked());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.LabelRS232->text() == "OK"; }));
  EXPECT_TRUE(Logged("B"));
  EXPECT_TRUE(Logged("P"));

  // Terminal through the pass-through: a typed character goes out and its
  // echo comes back on the same line.
  form.PageControl1->setCurrentWidget(form.TabTerminal);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.ListBox1->count() >= 1; }));
  form.Button3->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.ListBox1->count() == 1; }));
  form.TerminalKey('A');
  // The last test byte's echo may still come in ahead of the typed one.
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form.ListBox1->count() >= 1 && form.ListBox1->item(form.ListBox1->count() - 1)->text().endsWith("AA"); }));
  EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "Получен символ: 0x41");

  // Back on TCP: a HEX block goes out as bytes, and the answers are listed
  // one per line. A loop byte ('0'..'9') that the loop test queued just
  // before its TCP client was dropped can still go out first on the
  // terminal's connection: the echo does not answer it, and it is not
  // counted.
  const auto loop_byte = [](uint8_t b) { return b >= '0' && b <= '9'; };
  echo.SetHandler([loop_byte](size_t, const testsupport::Bytes& got) {
    testsupport::Bytes answer;
    for (uint8_t b : got)
      if (!loop_byte(b)) answer.push_back(b);
    if (answer.empty()) return std::vector<testsupport::Bytes>{};
    return std::vector<testsupport::Bytes>{answer};
  });
  const size_t connection = echo.AcceptedCount();  // the terminal's own, not the loop test's
  form.RadioTerminalTcp->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form.TcpClient()->GetState() == TTcpClientThread::kConnected && echo.AcceptedCount() > connection; }));
  form.Button3->click();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("HEX байты через запятую", IDOK, "1,,FF");
  form.ButtonSend->click();
  const auto block_bytes = [&] {
    testsupport::Bytes bytes = echo.ReceivedFrom(connection);
    std::erase_if(bytes, loop_byte);
    return bytes;
  };
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return block_bytes().size() >= 3; }));
  EXPECT_EQ(block_bytes(), (testsupport::Bytes{0x01, 0x00, 0xFF}));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    const auto found = form.ListBox1->findItems(QString::fromUtf8("Ответ 2: FF"), Qt::MatchExactly);
    return !found.isEmpty();
  }));
  EXPECT_FALSE(form.ListBox1->findItems(QString::fromUtf8("Послано 3 байт:  1,,FF"), Qt::MatchExactly).isEmpty());
  EXPECT_FALSE(form.ListBox1->findItems(QString::fromUtf8("Ответ 0: 01"), Qt::MatchExactly).isEmpty());
  testsupport::Screenshot(form, "lbne_test_form_terminal");
  // A block of more bytes than the box takes is refused with a box naming
  // the limit and sends nothing (once its first 254 bytes went out): the
  // next block's bytes are the first to arrive after it.
  const size_t before = block_bytes().size();
  for (const std::string& block : {std::string(255, ','), std::string(300, ',') + "5A"}) {
    testsupport::ScriptedDialogs refused;
    refused.Expect("HEX байты через запятую", IDOK, block);
    refused.Expect("Пакет: не более 254 байтов", IDOK);
    form.ButtonSend->click();
    EXPECT_EQ(refused.Shown().size(), 2u);
  }
  {
    testsupport::ScriptedDialogs next;
    next.Expect("HEX байты через запятую", IDOK, "A5");
    form.ButtonSend->click();
  }
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return block_bytes().size() > before; }));
  const testsupport::Bytes after = block_bytes();
  EXPECT_EQ(testsupport::Bytes(after.begin() + static_cast<std::ptrdiff_t>(before), after.end()), (testsupport::Bytes{0xA5}));
  form.close();
}

TEST_F(LbneTestFormTest, KeysPageReadsChangesAndDeletes) {
  testsupport::TempDir folder;
  testsupport::ScopedDataFolder data(folder.path());
  sim::EthBlockSim block("127.0.0.1", 0);
  sim::EthBlock b = sim::SampleEthBlock(2, 7, 1, 4);
  const auto key0 = LbnePagesKey(0x10), key1 = LbnePagesKey(0x11), shown = LbnePagesKey(0x12);
  std::fill(b.memory.begin() + 224, b.memory.begin() + 224 + 800, 0xFF);
  std::copy(key0.begin(), key0.end(), b.memory.begin() + 224);
  std::copy(key1.begin(), key1.end(), b.memory.begin() + 232);
  b.state[47] = 1;  // relay 1 opens the door
  b.state[52] = 1;
  std::copy(shown.begin(), shown.end(), b.state.begin() + 38);
  b.state[46] = 37;
  b.state[61] = 1;
  block.AddBlock(b);
  network::SetBlockPort(block.Port());
  record_.Mac = StrToMac("00-04-A3-02-00-07");
  record_.VersionH = 1;
  TLbneTest form(nullptr, record_);
  form.resize(900, 520);
  form.show();
  form.PageControl1->setCurrentWidget(form.TabKeys);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.ListBox2->count() == 100; }));
  EXPECT_EQ(form.ListBox2->item(0)->text().toStdString(), Ds1990CodeToHex(key0.data()) + " - Ключ без имени");
  EXPECT_EQ(form.ListBox2->item(2)->text().toStdString(), "FFFFFFFFFFFFFFFF - нет");
  EXPECT_EQ(form.LabelKCnt->text().toStdString(), "Всего ключей: 100");
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !form.LabelTmTime->text().isEmpty(); }));
  EXPECT_EQ(form.LabelTmTime->text().toStdString(), "3.7 сек назад...");
  EXPECT_EQ(form.EditTm->text().toStdString(), Ds1990CodeToHex(shown.data()));
  EXPECT_EQ(form.LabelUseDallas->text().toStdString(), "Реле 1 используется для открывания двери...");
  EXPECT_FALSE(form.LedDoor->isHidden());
  EXPECT_EQ(std::vector<uint8_t>(network::LastPresentedKey().code, network::LastPresentedKey().code + 8),
            std::vector<uint8_t>(shown.begin(), shown.end()));
  form.ListBox2->setCurrentRow(0);
  EXPECT_EQ(form.LabelKeyPos->text().toStdString(), "Ключ: 0");
  EXPECT_FALSE(form.LabelKeyOhrana->isHidden());
  testsupport::Screenshot(form, "lbne_test_form_keys");

  // A name only: stored in Keys.ini, nothing written to the block.
  block.ClearLog();
  QTimer::singleShot(0, [&] {
    auto* editor = static_cast<TTmKeyForm*>(form.findChild<QDialog*>("TmKeyForm"));
    ASSERT_NE(editor, nullptr);
    editor->EditName->setText(QString::fromUtf8("Охрана"));
    editor->BitBtnOK->click();
  });
  form.ListBox2DblClick();
  EXPECT_EQ(form.ListBox2->item(0)->text().toStdString(), Ds1990CodeToHex(key0.data()) + " - Охрана");
  SDs1990Key probe;
  std::copy(key0.begin(), key0.end(), probe.code);
  EXPECT_EQ(network::FindKeyName(probe), 0);
  // A new code at line 1: command 75 for index 1. The form's polls are held
  // meanwhile, so that no state reply overwrites the write's status text.
  const QList<QTimer*> polls = form.findChildren<QTimer*>();
  for (QTimer* poll : polls) poll->stop();
  form.ListBox2->setCurrentRow(1);
  QTimer::singleShot(0, [&] {
    auto* editor = static_cast<TTmKeyForm*>(form.findChild<QDialog*>("TmKeyForm"));
    ASSERT_NE(editor, nullptr);
    editor->EditKey->setText(QString::fromStdString(Ds1990CodeToHex(shown.data())));
    editor->BitBtnOK->click();
  });
  form.ListBox2DblClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return block.Block(0).memory[232 + 1] == 0x12; }));
  EXPECT_TRUE(std::find(block.Log().begin(), block.Log().end(), "K@1") != block.Log().end());
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form.StatusPanels[3]->text() == QString::fromUtf8("Ключ записан..."); }));
  for (QTimer* poll : polls) poll->start();
  // Deleting line 0 writes eight 0xFF bytes.
  form.ListBox2->setCurrentRow(0);
  form.pmDelKeyClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return block.Block(0).memory[224] == 0xFF; }));
  EXPECT_EQ(form.ListBox2->item(0)->text().toStdString(), "FFFFFFFFFFFFFFFF - нет");
  form.close();
}

// A register write and a coil lamp's write show "OK" only on their own
// answer: an answer naming another register or coil, another quantity or
// value, or the late answer of the write before, is not taken for it, nor
// is its own when a second one comes with it (which is its own cannot be
// told). The
// peer answers the page's reads with zeros (the coil lamps turn silver and
// can be clicked) and each write with its echo: 12 bytes of function 16,
// the 11 bytes of the block's short function-5 frame.
TEST_F(LbneTestFormTest, ModbusWriteAnsweredForAnotherWriteIsNotOk) {
  enum Echo { kOwn, kOtherAddress, kOtherQuantityOrValue, kOfWriteBefore, kOwnTwice };
  auto echo = std::make_shared<std::atomic<int>>(kOwn);
  auto before = std::make_shared<testsupport::Bytes>();
  testsupport::LoopbackTcpServer peer([echo, before](size_t, const testsupport::Bytes& r) {
    if (r.size() == 12 && r[7] >= 1 && r[7] <= 4) {
      const size_t data = r[7] <= 2 ? (((r[10] << 8) | r[11]) + 7u) / 8u : 2u * ((r[10] << 8) | r[11]);
      testsupport::Bytes answer(9 + data, 0);
      answer[5] = static_cast<uint8_t>(3 + data);
      answer[7] = r[7];
      answer[8] = static_cast<uint8_t>(data);
      return std::vector<testsupport::Bytes>{answer};
    }
    const bool registers = r.size() >= 12 && r[7] == 16;
    const bool coil = r.size() == 11 && r[7] == 5;
    if (!registers && !coil) return std::vector<testsupport::Bytes>{};
    testsupport::Bytes own(r.begin(), r.begin() + (registers ? 12 : 11));
    if (registers) own[5] = 6;
    testsupport::Bytes answer = own;
    if (*echo == kOtherAddress) answer[9] = static_cast<uint8_t>(answer[9] + 1);
    if (*echo == kOtherQuantityOrValue) answer[registers ? 11 : 10] ^= registers ? 0x01 : 0xFF;
    if (*echo == kOfWriteBefore && !before->empty() && before->size() == answer.size()) answer = *before;
    if (*echo == kOwnTwice) answer.insert(answer.end(), own.begin(), own.end());
    *before = own;
    return std::vector<testsupport::Bytes>{answer};
  });
  TLbneTest form(nullptr, record_);
  form.ModbusTcpPort = peer.port();
  form.resize(900, 520);
  form.show();
  form.PageControl1->setCurrentWidget(form.TabModBus);
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form.StatusPanels[3]->text().startsWith(QString::fromUtf8("Регистры получены...")); }));
  testsupport::ScriptedDialogs dialogs;
  for (const int fault : {kOtherAddress, kOtherQuantityOrValue, kOfWriteBefore, kOwnTwice}) {
    SCOPED_TRACE(fault);
    *echo = kOwn;
    dialogs.Expect("HEX значение", IDOK, "1111");
    form.Button40002->click();
    EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "OK");
    *echo = fault;
    dialogs.Expect("HEX значение", IDOK, "2222");
    form.Button40001->click();
    EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "Ответ не соответствует запросу...");

    *echo = kOwn;
    form.ShapeCoils[2]->click();
    EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "OK") << "coil 3";
    *echo = fault;
    form.ShapeCoils[1]->click();
    EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "Ответ не соответствует запросу...") << "coil 2";
  }
  form.close();
}

TEST_F(LbneTestFormTest, ModbusPageAgainstLibmodbus) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  TLbneTest form(nullptr, record_);
  form.ModbusTcpPort = slave.port();
  form.resize(900, 520);
  form.show();
  form.PageControl1->setCurrentWidget(form.TabModBus);
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form.StatusPanels[3]->text().startsWith(QString::fromUtf8("Регистры получены...")); }));
  EXPECT_EQ(form.StatusPanels[2]->text().toStdString(), "MODBUS TCP порт 502 открыт...");
  EXPECT_EQ(form.StringGrid1->item(0, 0)->text().toStdString(), "30001");
  EXPECT_EQ(form.StringGrid1->item(0, 1)->text().toStdString(), "07D0");   // 2000
  EXPECT_EQ(form.StringGrid1->item(35, 1)->text().toStdString(), "07F3");  // 2035
  EXPECT_EQ(form.Edit40001->text().toStdString(), "03E8");
  EXPECT_EQ(form.Edit40002->text().toStdString(), "03E9");
  EXPECT_NE(form.ShapeCoils[0]->styleSheet(), form.ShapeCoils[1]->styleSheet());  // coil 0 set, coil 1 clear
  testsupport::Screenshot(form, "lbne_test_form_modbus");

  // A typed register is 1 to 4 hexadecimal digits: "12345" and "ff-z" are
  // refused with what is wanted and write nothing (not 0x2345, not 0xFF);
  // "2345" writes 0x2345 to 40001 by function 16.
  testsupport::ScriptedDialogs dialogs;
  for (const char* typed : {"12345", "ff-z"}) {
    dialogs.Expect("HEX значение", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите шестнадцатеричное число от 0 до FFFF",
                   IDOK);
    form.Button40001->click();
    EXPECT_EQ(slave.HoldingRegister(0), 0x03E8) << typed;
  }
  dialogs.Expect("HEX значение", IDOK, "2345");
  form.Button40001->click();
  EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "OK");
  EXPECT_EQ(slave.HoldingRegister(0), 0x2345);
  // The block's own short function-5 frame (11 bytes, length 5): a standard
  // server reads the request by its function's full size and leaves the
  // frame unanswered.
  form.ShapeCoilClick(1);
  EXPECT_EQ(form.StatusPanels[3]->text().toStdString(), "Нет TCP ответа...");
  EXPECT_FALSE(slave.Coil(1));

  // Leaving the page closes the connection.
  form.PageControl1->setCurrentWidget(form.TabState);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !form.ModbusOpen(); }));
  EXPECT_EQ(form.StatusPanels[2]->text().toStdString(), "MODBUS TCP порт 502 закрыт...");
  form.close();
}

// The coil lamps show the coils as last read: when the reads fail they show
// no state, and a click on one sends nothing (not the lamp's old state
// turned over).
TEST_F(LbneTestFormTest, ModbusCoilLampsShowNoStateAfterAFailedRead) {
  auto silent = std::make_shared<std::atomic<bool>>(false);
  auto coil_writes = std::make_shared<std::atomic<int>>(0);
  testsupport::LoopbackTcpServer peer([silent, coil_writes](size_t, const testsupport::Bytes& r) {
    if (r.size() == 11 && r[7] == 5) ++*coil_writes;
    if (*silent || r.size() != 12 || r[7] < 1 || r[7] > 4) return std::vector<testsupport::Bytes>{};
    // The reads answered: coil 1 on, the rest zeros.
    const size_t data = r[7] <= 2 ? (((r[10] << 8) | r[11]) + 7u) / 8u : 2u * ((r[10] << 8) | r[11]);
    testsupport::Bytes answer(9 + data, 0);
    answer[5] = static_cast<uint8_t>(3 + data);
    answer[7] = r[7];
    answer[8] = static_cast<uint8_t>(data);
    if (r[7] == 1) answer[9] = 0x01;
    return std::vector<testsupport::Bytes>{answer};
  });
  TLbneTest form(nullptr, record_);
  form.ModbusTcpPort = peer.port();
  form.resize(900, 520);
  form.show();
  form.PageControl1->setCurrentWidget(form.TabModBus);
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form.StatusPanels[3]->text().startsWith(QString::fromUtf8("Регистры получены...")); }));
  const QString on = form.ShapeCoils[0]->styleSheet(), off = form.ShapeCoils[1]->styleSheet();
  EXPECT_NE(on, off) << "coil 1 on, coil 2 off";
  *silent = true;
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form.StatusPanels[3]->text() == QString::fromUtf8("Нет TCP ответа..."); }));
  for (QToolButton* lamp : form.ShapeCoils) {
    EXPECT_NE(lamp->styleSheet(), on) << "no state shown";
    EXPECT_NE(lamp->styleSheet(), off) << "no state shown";
  }
  form.ShapeCoilClick(1);
  testsupport::PumpEvents(300);
  EXPECT_EQ(*coil_writes, 0) << "a lamp that shows no state sends nothing";
  form.close();
}

// One poll's input-register read is answered well after the answer time,
// with the value the block had before it changed. A Modbus TCP answer
// carries our transaction number 0 whatever it answers, so on the same
// connection that answer would pass for a later poll's read of the same
// function and length: the old value shown as the new one. The block takes
// 50 ms over every answer, so the late one comes alone, not together with
// the next one's. After a request left unanswered the window sends the next
// one on a new connection: the first value it shows after the change is
// the new one, and a register written while the answer is on its way is not
// reported "OK".
TEST_F(LbneTestFormTest, ModbusLateAnswerOfAPollPassesForNoLaterRequest) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  slave.SetAnswerDelayUs(50000);
  std::vector<std::string> shown;  // what row 30001 shows after the change
  TLbneTest form(nullptr, record_);
  form.ModbusTcpPort = slave.port();
  form.resize(900, 520);
  form.show();
  form.PageControl1->setCurrentWidget(form.TabModBus);
  auto status = [&form] { return form.StatusPanels[3]->text().toStdString(); };
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form.StatusPanels[3]->text().startsWith(QString::fromUtf8("Регистры получены...")); }));
  ASSERT_EQ(form.StringGrid1->item(0, 1)->text().toStdString(), "07D0");

  // Between polls every request has had its answer: the next one taken is
  // the next poll's first read, and its answer is held back.
  const size_t before = slave.Requests().size();
  slave.DelayNextAnswerUs(1500000);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return slave.Requests().size() > before; }));
  ASSERT_EQ(slave.Requests()[before].function, 4);
  slave.SetInputRegister(0, 0x0BAD);
  EXPECT_EQ(status(), "Нет TCP ответа...");
  form.StringGrid1->item(0, 1)->setText(QString());
  QObject::connect(form.StringGrid1, &QTableWidget::itemChanged, &form, [&shown](QTableWidgetItem* item) {
    if (item->row() == 0 && item->column() == 1) shown.push_back(item->text().toStdString());
  });

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("HEX значение", IDOK, "2345");
  form.Button40001->click();
  EXPECT_NE(status(), "OK");

  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown.front(), "0BAD");
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "07D0"), 0);
  EXPECT_TRUE(form.StatusPanels[3]->text().startsWith(QString::fromUtf8("Регистры получены..."))) << status();
  form.close();
}

TEST_F(LbneTestFormTest, JournalPageAndCounterWrite) {
  sim::EthBlockSim block("127.0.0.1", 0);
  sim::EthBlock b = sim::SampleEthBlock(2, 8, 1, 4);
  b.state[60] = 50;  // newer firmware: the journal instead of the serial pages
  b.state[61] = 1;
  auto record = [&](uint32_t time, uint16_t flags) {
    for (int i = 0; i < 4; ++i) b.journal.push_back(static_cast<uint8_t>(time >> (8 * i)));
    b.journal.push_back(static_cast<uint8_t>(flags));
    b.journal.push_back(static_cast<uint8_t>(flags >> 8));
  };
  record(network::LbneSecondsSince2000(2024, 5, 17, 8, 30, 15), 0x8001);  // ДТ and input 1
  record(network::LbneSecondsSince2000(2024, 5, 17, 8, 31, 0), 0x1200);   // ETH and P2
  block.AddBlock(b);
  network::SetBlockPort(block.Port());
  record_.Mac = StrToMac("00-04-A3-02-00-08");
  record_.VersionH = 1;
  TLbneTest form(nullptr, record_);
  form.resize(900, 520);
  form.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.PageControl1->isTabVisible(8); }));
  EXPECT_FALSE(form.PageControl1->isTabVisible(form.PageControl1->indexOf(form.TabTerminal)));
  EXPECT_FALSE(form.PageControl1->isTabVisible(form.PageControl1->indexOf(form.TabCounters)));
  // Showing the page clears the journal grid (to its title row and one
  // empty row), once: the poll tick after it does not show the page again,
  // which would wipe the records read meanwhile.
  form.StringGrid2->setRowCount(4);
  form.PageControl1->setCurrentWidget(form.TabLog);
  ASSERT_EQ(form.StringGrid2->rowCount(), 2);
  ASSERT_NE(form.StringGrid2->item(0, 2), nullptr);
  form.StringGrid2->setRowCount(5);
  form.Timer1Timer();
  EXPECT_EQ(form.StringGrid2->rowCount(), 5);
  form.pmLogClearClick();
  // The block hands each journal record out once: a reply that came after
  // the wait would lose the records for good, so on a loaded machine the
  // read waits as long as the program's own default.
  TimeOutUdp = 3000;
  form.ButtonReadLog->click();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.StringGrid2->rowCount() == 3; }));
  EXPECT_EQ(form.StringGrid2->item(0, 2)->text().toStdString(), "ДТ");
  EXPECT_EQ(form.StringGrid2->item(1, 1)->text().toStdString(), "08:30:15 17/05/2024");
  EXPECT_EQ(form.StringGrid2->item(1, 2)->text().toStdString(), "1");
  EXPECT_EQ(form.StringGrid2->item(1, 10)->text().toStdString(), "1");
  EXPECT_TRUE(form.StringGrid2->item(1, 5)->text().isEmpty());
  EXPECT_EQ(form.StringGrid2->item(2, 0)->text().toStdString(), "2");
  EXPECT_EQ(form.StringGrid2->item(2, 5)->text().toStdString(), "1");
  EXPECT_EQ(form.StringGrid2->item(2, 7)->text().toStdString(), "1");
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::Screenshot(form, "lbne_test_form_journal");
  }
  form.ButtonSetTimeClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form.StatusPanels[3]->text() == QString::fromUtf8("Время установлено успешно..."); }));
  form.pmLogClearClick();
  EXPECT_EQ(form.StringGrid2->rowCount(), 2);
  form.close();

  // Ctrl+W on the counters page of an older block: the access code, then
  // the value; text that is no number writes 0.
  sim::EthBlockSim lbne("127.0.0.1", 0);
  sim::EthBlock c = sim::SampleEthBlock(2, 9, 1, 4);
  c.state[60] = 4;
  c.state[61] = 1;
  c.counters[4] = 9;
  lbne.AddBlock(c);
  network::SetBlockPort(lbne.Port());
  record_.Mac = StrToMac("00-04-A3-02-00-09");
  TLbneTest counters(nullptr, record_);
  counters.resize(900, 520);
  counters.show();
  counters.PageControl1->setCurrentWidget(counters.TabCounters);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return counters.StringGridCnt->item(1, 1)->text() == "9"; }));
  counters.StringGridCnt->setCurrentCell(1, 1);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите пароль", IDOK, "1111");
  testsupport::PressKeys(counters, Qt::Key_W, Qt::ControlModifier);  // a wrong code: nothing more
  dialogs.Expect("Введите пароль", IDOK, std::string(foundation::kServiceAccessCode));
  dialogs.Expect("Новое значение", IDOK, "777");
  testsupport::PressKeys(counters, Qt::Key_W, Qt::ControlModifier);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return lbne.Block(0).counters[5] == 3; }));
  const auto log = lbne.Log();
  EXPECT_TRUE(std::find(log.begin(), log.end(), "t@1") != log.end());
  EXPECT_EQ(lbne.Block(0).counters[4], 777 & 0xFF);
  // The code is kept: the next write asks only for the value. A value that
  // is no counter value is refused with the range, not written as 0.
  dialogs.Expect("Новое значение", IDOK, "abc");
  dialogs.Expect("Значение «abc» не принято: введите число от 0 до 4294967295", IDOK);
  testsupport::PressKeys(counters, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(dialogs.Shown().size(), 5u);
  dialogs.Expect("Новое значение", IDOK, "0");
  testsupport::PressKeys(counters, Qt::Key_W, Qt::ControlModifier);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return lbne.Block(0).counters[5] == 0; }));
  EXPECT_EQ(dialogs.Shown().size(), 6u);
  counters.close();
}

}  // namespace

namespace {

// "Настройка шлейфов" behind F2: the loop threshold grid filled from the
// block's settings; a changed lower bound writes the thresholds and
// nothing else, a cancelled grid writes nothing.
TEST_F(LbneTestFormTest, LoopThresholdGridBehindF2) {
  TLbneTest form(nullptr, record_);
  form.resize(900, 520);
  form.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.SettingsRead(); }));
  EXPECT_TRUE(form.ButtonLoopSettings->isHidden());
  QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
  QApplication::sendEvent(&form, &f2);
  EXPECT_FALSE(form.ButtonLoopSettings->isHidden());

  std::string lower_before;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto& grid = dynamic_cast<TOhrSet&>(dialog);
    lower_before = grid.Cell(1, 2).toStdString();
    grid.StringGrid1->setCurrentCell(2, 1);
    grid.TrackBar1->setValue(grid.TrackBar1->value() == 159 ? 160 : 159);
    grid.BitBtnOK->click();
    return grid.result();
  });
  sim_.ClearLog();
  form.ButtonLoopSettings->click();
  foundation::SetModalRunner(previous);
  EXPECT_FALSE(lower_before.empty());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Logged("w@112/16"); })) << [&] {
    std::string all = lower_before + ":";
    for (const auto& e : sim_.Log()) all += " " + e;
    return all;
  }();
  EXPECT_FALSE(Logged("w@104/8"));

  const ModalRunner before_cancel = foundation::SetModalRunner([](QDialog& dialog) {
    dynamic_cast<TOhrSet&>(dialog).SetCell(3, 1, "7");
    return static_cast<int>(QDialog::Rejected);
  });
  sim_.ClearLog();
  form.ButtonLoopSettings->click();
  foundation::SetModalRunner(before_cancel);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return Logged("E@104") || Logged("2@0") || !sim_.Log().empty(); }));
  EXPECT_FALSE(Logged("w@104/8"));
  EXPECT_FALSE(Logged("w@112/16"));

  // A code of 300 is refused at OK with the range: the grid stays open and
  // nothing is written (300 was once written as code 44).
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Значение «300» не принято: введите число от 0 до 255", IDOK);
  const ModalRunner before_refusal = foundation::SetModalRunner([](QDialog& dialog) {
    auto& grid = dynamic_cast<TOhrSet&>(dialog);
    grid.SetCell(1, 1, "300");
    grid.BitBtnOK->click();
    return grid.result();
  });
  sim_.ClearLog();
  form.ButtonLoopSettings->click();
  foundation::SetModalRunner(before_refusal);
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return Logged("E@104") || Logged("2@0") || !sim_.Log().empty(); }));
  EXPECT_FALSE(Logged("w@112/16"));
  EXPECT_FALSE(Logged("w@104/8"));
  form.close();
}

}  // namespace

namespace {

// The window takes its caption and the key reader's LED from the block's
// search record before any state came; it keeps its HEX block and the
// access code in its own settings section, the HEX block offered as
// "55,01,FE,..." until another was typed, and a kept access code lets
// Ctrl+W ask for the value alone.
TEST_F(LbneTestFormTest, WindowFollowsItsRecordAndKeepsItsHexBlockAndAccessCode) {
  struct Case {
    uint8_t mode;
    const char* caption;
    bool led;
  };
  for (const Case& c : {Case{1, "Тесты ЛБН-Е", false}, Case{2, "Тесты БНМ-Е", true}}) {
    record_.VersionH = c.mode;
    TLbneTest form(nullptr, record_);
    EXPECT_EQ(form.windowTitle().toStdString(), c.caption);
    EXPECT_EQ(!form.TmLed->isHidden(), c.led) << c.caption;
  }

  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  ParamsIni = &ini;
  // An access code an older version kept in the file moves into the keyring.
  testsupport::MemoryKeyring keyring;
  ini.WriteString("LbneTest", "KalibPass", std::string(foundation::kServiceAccessCode));
  record_.VersionH = 1;  // a ЛБН-Е of firmware 4: the counters page is there
  testsupport::ScriptedDialogs dialogs;
  int closed_width = 0;  // wider than the least width, which holds every page's caption
  {
    TLbneTest form(nullptr, record_);
    closed_width = form.minimumSizeHint().width() + 60;
    form.resize(closed_width, 520);
    form.show();
    ASSERT_EQ(form.width(), closed_width);
    dialogs.Expect("HEX байты через запятую", IDCANCEL);
    form.ButtonSend->click();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].value, "55,01,FE,0F,01,03,00,00,01,97");
    form.PageControl1->setCurrentWidget(form.TabCounters);
    form.StringGridCnt->setCurrentCell(1, 1);
    dialogs.Expect("Новое значение", IDCANCEL);
    testsupport::PressKeys(form, Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(dialogs.Shown()[1].text, "Новое значение");
    form.close();
  }
  EXPECT_EQ(ini.ReadString("LbneTest", "Packet", ""), "55,01,FE,0F,01,03,00,00,01,97");
  EXPECT_EQ(ini.ReadString("LbneTest", "KalibPass", "absent"), "");
  EXPECT_EQ(keyring.Secrets().at(foundation::kServiceAccessName), foundation::kServiceAccessCode);
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_TRUE(ini.LoadBounds("LbneTest", left, top, width, height));
  EXPECT_EQ(width, closed_width);
  ini.WriteString("LbneTest", "Packet", "01,02");
  {
    TLbneTest form(nullptr, record_);
    EXPECT_EQ(form.width(), closed_width);  // the size it was closed at
    form.show();
    dialogs.Expect("HEX байты через запятую", IDCANCEL);
    form.ButtonSend->click();
    ASSERT_EQ(dialogs.Shown().size(), 3u);
    EXPECT_EQ(dialogs.Shown()[2].value, "01,02");
    form.close();
  }
  ParamsIni = nullptr;
}

}  // namespace
