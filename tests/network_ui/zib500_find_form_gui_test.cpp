// The ZIB-500 search window against the block simulator on the loopback
// interface (search by address): answers listed once and refreshed, an
// answer of another length, the details of a row, the network write as a
// 28-byte frame summing to 0, the settings write, the password asked for
// only where one is set and only until it was entered right, the restart.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <numeric>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "network/eth_block_exchange.h"
#include "network/ui/zib500_find_form.h"
#include "platform/codepage.h"
#include "sim/eth_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

bool ZibListed(const QListWidget* list, const std::string& text) {
  return !list->findItems(QString::fromStdString(text), Qt::MatchExactly).isEmpty();
}

TEST(Zib500Frames, ChecksumsAndFields) {
  network::Zib500Unit u;
  const uint8_t mac[6] = {0, 4, 0xA3, 0x50, 0, 1};
  std::memcpy(&u.record[8], mac, 6);
  u.record[32] = 2, u.record[33] = 15, u.record[34] = 1, u.record[35] = 2, u.record[36] = 44, u.record[37] = 1;
  EXPECT_EQ(u.Version(), "2.15");
  EXPECT_EQ(u.Serial(), "1-2-300");
  u.record[40] = 0xFF;
  EXPECT_EQ(u.Name(), "");
  network::Zib500Network net;
  net.ip = StrToIp("10.1.2.3");
  net.dhcp = true;
  const auto w = network::BuildZib500NetworkWrite(u, net);
  EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0) & 0xFF, 0);
  EXPECT_EQ(w[7], 19);
  EXPECT_EQ(w[8], 0x81);
  EXPECT_EQ(w[25], 1);
  const auto s = network::BuildZib500SettingsWrite(u, 3, 4, "Name", "Comment");
  EXPECT_EQ(std::accumulate(s.begin(), s.end(), 0) & 0xFF, 0);
  EXPECT_EQ(s[9], 2);  // version and serial as found
  const auto r = network::BuildZib500Restart(u);
  EXPECT_EQ(std::accumulate(r.begin(), r.end(), 0) & 0xFF, 0);
  std::memcpy(&u.record[121], "\x31\x33\x31\x00", 4);
  EXPECT_EQ(network::Zib500Password(u, network::Zib500MaskFromText("000102000000000000")), "123");
  EXPECT_EQ(network::Zib500MaskFromText("zz"), (std::array<uint8_t, 9>{}));
}

class Zib500FindFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(sim_.ok());
    network::SetBlockPort(sim_.Port());
    saved_params_ = ParamsIni;
    ParamsIni = nullptr;
    sim::EthBlock open = sim::SampleZib500(1, cp::Utf8ToCp1251("Котельная"), "");
    std::memcpy(&open.record[14], "\x7F\x00\x00\x01", 4);  // configured at the loopback address
    sim_.AddBlock(open);
    sim::EthBlock locked = sim::SampleZib500(2, "", "secret");
    std::memcpy(&locked.record[14], "\x7F\x00\x00\x01", 4);
    sim_.AddBlock(locked);
  }
  void TearDown() override {
    network::SetBlockPort(network::kBlockPort);
    ParamsIni = saved_params_;
  }
  sim::EthBlockSim sim_{"127.0.0.1", 0};
  TFastIniFile* saved_params_ = nullptr;
};

TEST_F(Zib500FindFormTest, SearchWriteAndRestart) {
  TFormFindZib form(nullptr);
  form.show();
  form.FormCreate();
  testsupport::ScriptedDialogs dialogs;
  // A typed address is taken whole: 127.0.0.300 is refused, not asked as
  // 127.0.0.44.
  for (const char* typed : {"127.0.0.300", "127.0.0", "127.0.0.1x"}) {
    dialogs.Expect("Введите IP адрес блока...", IDOK, typed);
    dialogs.Expect(std::string("Неверный IP адрес: \"") + typed + "\"", IDOK);
    form.SearchByIpClick();
  }
  dialogs.Expect("Введите IP адрес блока...", IDOK, "127.0.0.1");
  form.SearchByIpClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Found() == 2; }));
  EXPECT_EQ(form.StatusPanel0->text().toStdString(), "Найденo: 2");
  EXPECT_EQ(form.StringGrid1->item(0, 1)->text().toStdString(), "ZIB-510");
  EXPECT_EQ(form.StringGrid1->item(0, 2)->text().toStdString(), "Котельная");
  EXPECT_EQ(form.StringGrid1->item(1, 2)->text().toStdString(), "");
  EXPECT_EQ(form.StringGrid1->item(0, 3)->text().toStdString(), "00-04-A3-50-00-01");
  EXPECT_TRUE(ZibListed(form.ListBox1, "ZIB-510: 00-04-A3-50-00-02 добавлен в таблицу ..."));
  // A repeated answer refreshes its row; one of 129 bytes is reported.
  sim_.SendRawToLastFinder(sim_.Block(0).record);
  sim_.SendRawToLastFinder(std::vector<uint8_t>(129, 'Z'));
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return ZibListed(form.ListBox1, "Ответило неизвестное устройство ...Байтов=129 Ждали=130"); }));
  EXPECT_TRUE(ZibListed(form.ListBox1, "Повторный ответ от 00-04-A3-50-00-01 ..."));
  EXPECT_EQ(form.Found(), 2);

  // The details of row 1; nothing changed, nothing to write.
  form.StringGrid1->setCurrentCell(0, 1);
  EXPECT_EQ(form.EditIp->text().toStdString(), "127.0.0.1");
  EXPECT_EQ(form.LabelVersion->text().toStdString(), "2.15");
  EXPECT_EQ(form.LabelSerial->text().toStdString(), "1-2-300");
  EXPECT_EQ(form.LabelLink->text().toStdString(), "Full Duplex 100 Mb");
  EXPECT_EQ(form.MemoComment->toPlainText().toStdString(), "Boiler room");
  EXPECT_FALSE(form.ButtonWriteNet->isEnabled());
  EXPECT_FALSE(form.ButtonWriteSettings->isEnabled());
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::Screenshot(form, "zib500_find_form");
  }

  // An address with a slip is refused and nothing goes out (it once went
  // out as 0.0.0.0).
  const QString gateway = form.EditGateway->text();
  for (const char* typed : {"10.0.0.300", "10.0.0", ""}) {
    SCOPED_TRACE(typed);
    sim_.ClearLog();
    form.EditGateway->setText(typed);
    dialogs.Expect(std::string("Неверный IP адрес: \"") + typed + "\"", IDOK);
    form.WriteNetworkClick();
    EXPECT_TRUE(sim_.Log().empty());
  }
  form.EditGateway->setText(gateway);

  // Without a password: no dialog; the network write lands.
  form.EditDns->setText("8.8.8.8");
  ASSERT_TRUE(form.ButtonWriteNet->isEnabled());
  sim_.ClearLog();
  form.WriteNetworkClick();
  EXPECT_EQ(sim_.Log(), std::vector<std::string>{"ZW81"});
  EXPECT_EQ(form.EditDns->text().toStdString(), "8.8.8.8");
  EXPECT_EQ(sim_.Block(0).record[26], 8);
  EXPECT_FALSE(form.ButtonWriteNet->isEnabled());
  form.EditName->setText("Насосная");
  form.WriteSettingsClick();
  EXPECT_EQ(form.StringGrid1->item(0, 2)->text().toStdString(), "Насосная");

  // With a password: a wrong one refuses silently and is asked again; the
  // right one is asked only once.
  form.StringGrid1->setCurrentCell(1, 1);
  form.EditGroup->setText("9");
  sim_.ClearLog();
  dialogs.Expect("Введите пароль доступа...", IDOK, "wrong");
  form.WriteSettingsClick();
  EXPECT_TRUE(sim_.Log().empty());
  dialogs.Expect("Введите пароль доступа...", IDOK, "secret");
  form.WriteSettingsClick();
  EXPECT_EQ(sim_.Log(), std::vector<std::string>{"ZW82"});
  EXPECT_EQ(sim_.Block(1).record[38], 9);
  form.EditGroup->setText("10");
  form.WriteSettingsClick();
  EXPECT_EQ(sim_.Block(1).record[38], 10);
  // A group no byte holds is refused with the range and nothing is written
  // (266 once went out as 10).
  sim_.ClearLog();
  form.EditGroup->setText("266");
  dialogs.Expect("Значение «266» не принято: введите число от 0 до 255", IDOK);
  form.WriteSettingsClick();
  EXPECT_TRUE(sim_.Log().empty());
  form.EditGroup->setText("10");

  // Restart; a silent controller.
  form.RestartClick();
  EXPECT_TRUE(ZibListed(form.ListBox1, "Выполнен перезапуск ..."));
  EXPECT_EQ(sim_.Block(1).restarts, 1);
  sim_.SetFault(sim::EthBlockSim::Fault::kSilent);
  form.EditGroup->setText("11");
  form.WriteSettingsClick();
  EXPECT_TRUE(ZibListed(form.ListBox1, "Не удалось запиcать - не получен ответ от ЗИБ-ХХХ ..."));
  EXPECT_TRUE(ZibListed(form.ListBox1, "Настройки НЕ ЗАПИСАНЫ! ..."));
  form.close();
}

// A search by address from an interface the system does not hold cannot
// open its port: the message list and the status line say so; so does a
// row's restart, which opens the same way.
TEST_F(Zib500FindFormTest, ByAddressOpenFailureShowsInTheStatusLine) {
  TFormFindZib form(nullptr);
  form.show();
  form.FormCreate();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите IP адрес блока...", IDOK, "127.0.0.1");
  form.SearchByIpClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Found() == 2; }));
  form.ComboBox1->addItem("192.0.2.1");  // a documentation address, never local
  form.ComboBox1->setCurrentIndex(form.ComboBox1->count() - 1);
  form.ListBox1->clear();
  dialogs.Expect("Введите IP адрес блока...", IDOK, "127.0.0.1");
  form.SearchByIpClick();
  EXPECT_TRUE(ZibListed(form.ListBox1, "Не удалось открыть UDP порт 1030 (127.0.0.1)..."));
  EXPECT_EQ(form.StatusPanel0->text().toStdString(), "Не удалось открыть UDP порт 1030...");
  form.StatusPanel0->clear();
  form.StringGrid1->setCurrentCell(0, 1);
  form.RestartClick();
  EXPECT_EQ(form.StatusPanel0->text().toStdString(), "Не удалось открыть UDP порт 1030...");
  EXPECT_EQ(sim_.Block(0).restarts, 0);
  form.close();
}

}  // namespace
