// The ФНВ-МЕ search window against the block simulator on the loopback
// interface (search by address): answers listed once, unknown and repeated
// answers as messages, the restart with the controller's password, the
// serial test opened for the chosen row; and the serial loop test window
// against a TCP echo (the jumpered port) and a silent port.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "link/link_settings.h"
#include "network/eth_block_exchange.h"
#include "network/ui/fnvme_find_form.h"
#include "network/ui/fnvme_rs_test_form.h"
#include "sim/eth_block_sim.h"
#include "support/event_pump.h"
#include "support/layout_check.h"
#include "support/loopback_peers.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

bool FnvMeListed(const QListWidget* list, const std::string& text) {
  return !list->findItems(QString::fromStdString(text), Qt::MatchExactly).isEmpty();
}

class FnvMeFindFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(sim_.ok());
    network::SetBlockPort(sim_.Port());
    saved_params_ = ParamsIni;
    ParamsIni = nullptr;
    sim::EthBlock first = sim::SampleFnvMe(1, "Entrance 1");
    first.record[13] = 127, first.record[14] = 0, first.record[15] = 0, first.record[16] = 1;  // its own IP
    sim_.AddBlock(first);
    sim_.AddBlock(sim::SampleFnvMe(2, ""));
  }
  void TearDown() override {
    network::SetBlockPort(network::kBlockPort);
    ParamsIni = saved_params_;
  }
  sim::EthBlockSim sim_{"127.0.0.1", 0};
  TFastIniFile* saved_params_ = nullptr;
};

// The window as first shown and after blocks were found: its columns as
// wide as their heads, the text and address columns sharing the grid.
TEST_F(FnvMeFindFormTest, IsDrawnUsable) {
  TFindFNVME form(nullptr);
  testsupport::ShowLaidOut(&form);
  form.FormCreate();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите IP адрес блока...", IDOK, "127.0.0.1");
  form.SpeedButtonIPClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Found() == 2; }));
  testsupport::ShowLaidOut(&form);
  EXPECT_FALSE(testsupport::Screenshot(form, "fnvme_find_layout").empty());
  EXPECT_TRUE(testsupport::CheckLayout(&form));
  EXPECT_GE(form.StringGrid1->columnWidth(2), form.StringGrid1->fontMetrics().horizontalAdvance("00-04-A3-0E-00-01"));
  form.reject();
}

TEST_F(FnvMeFindFormTest, SearchByAddressRestartAndSerialTest) {
  TFindFNVME form(nullptr);
  form.show();
  form.FormCreate();
  testsupport::ScriptedDialogs dialogs;
  // A typed address is taken whole: 127.0.0.300 is refused, not asked as
  // 127.0.0.44.
  for (const char* typed : {"127.0.0.300", "127.0.0", "127.0.0.1x"}) {
    dialogs.Expect("Введите IP адрес блока...", IDOK, typed);
    dialogs.Expect(std::string("Неверный IP адрес: \"") + typed + "\"", IDOK);
    form.SpeedButtonIPClick();
  }
  dialogs.Expect("Введите IP адрес блока...", IDOK, "127.0.0.1");
  form.SpeedButtonIPClick();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.Found() == 2; }));
  EXPECT_EQ(form.StatusPanel0->text().toStdString(), "Найдено ФНВ-МЕ: 2");
  EXPECT_EQ(form.StringGrid1->item(0, 1)->text().toStdString(), "Entrance 1");
  EXPECT_EQ(form.StringGrid1->item(0, 2)->text().toStdString(), "00-04-A3-0E-00-01");
  EXPECT_EQ(form.StringGrid1->item(0, 3)->text().toStdString(), "127.0.0.1");
  EXPECT_TRUE(form.StringGrid1->item(1, 1)->text().isEmpty());  // text starting with 255
  EXPECT_TRUE(FnvMeListed(form.ListBox1, "Доступ к ФНВ-МЕ по IP адресу: 127.0.0.1"));
  EXPECT_TRUE(FnvMeListed(form.ListBox1, "ФНВ-МЕ : 00-04-A3-0E-00-02 добавлен в таблицу ..."));

  // A repeated answer and a short one, as messages only.
  sim_.SendRawToLastFinder(sim_.Block(0).record);
  sim_.SendRawToLastFinder(std::vector<uint8_t>(62, 'I'));
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return FnvMeListed(form.ListBox1, "Ответило неизвестное устройство ...Байтов=62 Ждали=63"); }));
  EXPECT_TRUE(FnvMeListed(form.ListBox1, "Повторный ответ от 127.0.0.1 ..."));
  EXPECT_EQ(form.Found(), 2);
  testsupport::Screenshot(form, "fnvme_find_form");

  // Restart of row 1 at its own address, with its password and MAC.
  form.StringGrid1->setCurrentCell(0, 1);
  form.pmResetClick();
  EXPECT_TRUE(FnvMeListed(form.ListBox1, "Выполнен перезапуск ФНВ-МЕ ..."));
  EXPECT_EQ(sim_.Block(0).restarts, 1);
  EXPECT_EQ(sim_.Block(1).restarts, 0);

  // F5 opens the serial test for the chosen controller.
  std::string tested;
  form.OpenRsTest = [&](const IpAddress& ip) { tested = IpToStr(ip); };
  form.StringGrid1->setCurrentCell(1, 1);
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QApplication::sendEvent(&form, &f5);
  EXPECT_EQ(tested, "10.77.0.2");
  form.ButtonOKClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.ResultIp, "10.77.0.2");
}

// A search by address from an interface the system does not hold cannot
// open its port: the message list and the status line say so. The clear
// button empties the messages.
TEST_F(FnvMeFindFormTest, ByAddressOpenFailureShowsInStatusAndClearEmptiesMessages) {
  TFindFNVME form(nullptr);
  form.show();
  form.FormCreate();
  form.ComboBox1->addItem("192.0.2.1");  // a documentation address, never local
  form.ComboBox1->setCurrentIndex(form.ComboBox1->count() - 1);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите IP адрес блока...", IDOK, "127.0.0.1");
  form.SpeedButtonIPClick();
  EXPECT_TRUE(FnvMeListed(form.ListBox1, "Не удалось открыть UDP порт 1030 (127.0.0.1)..."));
  EXPECT_EQ(form.StatusPanel0->text().toStdString(), "Не удалось открыть UDP порт 1030...");
  EXPECT_EQ(form.Found(), 0);
  ASSERT_GT(form.ListBox1->count(), 0);
  form.SpeedButtonClear->click();
  EXPECT_EQ(form.ListBox1->count(), 0);
  form.reject();
}

TEST(FnvMeRsTest, JumperedPortClosesAfterElevenEchoesSilentPortCountsErrors) {
  testsupport::EnsureApp();
  TFastIniFile* saved = ParamsIni;
  ParamsIni = nullptr;
  testsupport::LoopbackTcpServer echo;
  int beeps = 0;
  {
    TFnvMeRSTst test(nullptr, StrToIp("127.0.0.1"));
    test.Port = echo.port();
    test.Beep = [&](int, int) { ++beeps; };
    test.show();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return test.Sent() >= 2; }));
    testsupport::Screenshot(test, "fnvme_rs_test");
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !test.isVisible(); }));
    EXPECT_EQ(test.result(), QDialog::Accepted);
    EXPECT_EQ(test.LabelStat->text().toStdString(), "Послано в RS-232 байтов: 10 Ошибок: 0");
    EXPECT_EQ(test.Matched(), 11);
    EXPECT_EQ(beeps, 12);  // eleven echoes and the closing tone
    EXPECT_EQ(test.StatusPanel0->text().toStdString(), "Окрыт TCP порт 3001...");
  }
  testsupport::LoopbackTcpServer silent([](size_t, const testsupport::Bytes&) {
    return std::vector<testsupport::Bytes>{};
  });
  {
    TFnvMeRSTst test(nullptr, StrToIp("127.0.0.1"));
    test.Port = silent.port();
    test.Beep = [](int, int) {};
    test.show();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return test.Sent() >= 4; }));
    EXPECT_EQ(test.Label1->text().toStdString(), "Ошибка..Нет ответа по RS-232...");
    EXPECT_EQ(test.Matched(), 0);
    EXPECT_EQ(test.LabelStat->text().toStdString(),
              "Послано в RS-232 байтов: " + std::to_string(test.Sent() - 1) + " Ошибок: " +
                  std::to_string(test.Sent() - 1));
    test.close();
  }
  {
    // Nothing listens: the window says so and sends nothing.
    uint16_t closed_port = 0;
    {
      testsupport::LoopbackTcpServer gone;
      closed_port = gone.port();
    }
    TFnvMeRSTst test(nullptr, StrToIp("127.0.0.1"));
    test.Port = closed_port;
    test.show();
    EXPECT_EQ(test.StatusPanel0->text().toStdString(), "Не удалось открыть TCP порт 3001...");
    test.close();
  }
  ParamsIni = saved;
}

}  // namespace

namespace {

// The loop test keeps its place and size and its two menu checks in its
// settings section, and opens where it was closed.
TEST(FnvMeRsTest, KeepsItsPlaceAndChecks) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  testsupport::LoopbackTcpServer silent([](size_t, const testsupport::Bytes&) {
    return std::vector<testsupport::Bytes>{};
  });
  int shown_height = 0;
  {
    TFnvMeRSTst test(nullptr, StrToIp("127.0.0.1"));
    test.Port = silent.port();
    test.Beep = [](int, int) {};
    test.show();
    test.resize(610, 290);
    shown_height = test.height();  // at least the layout's own height
    test.mSound->setChecked(false);
    test.close();
  }
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_TRUE(ini.LoadBounds("FnvMeRSTst", left, top, width, height));
  EXPECT_EQ(width, 610);
  EXPECT_EQ(height, shown_height);
  EXPECT_FALSE(ini.ReadBool("FnvMeRSTst", "Sound", true));
  EXPECT_TRUE(ini.ReadBool("FnvMeRSTst", "Auto", false));
  {
    TFnvMeRSTst test(nullptr, StrToIp("127.0.0.1"));
    test.Port = silent.port();
    test.Beep = [](int, int) {};
    test.show();
    EXPECT_EQ(test.width(), 610);
    EXPECT_FALSE(test.mSound->isChecked());
    test.close();
  }
  ParamsIni = saved;
}

}  // namespace
