// The CE102 and EE8003/EE8005 windows, which keep their settings and
// journal but exchange nothing: the stored speed and pause brought into
// range and written back, the time-out and address entries, the copy of an
// empty row (screenshots of both); the EE800x speed items opening the
// channel on a pseudo-terminal and reporting a port that cannot be opened.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QTableWidget>
#include <QTimer>

#include <memory>
#include <string>

#include "electricity/ui/ce102_form.h"
#include "electricity/ui/ee800x_form.h"
#include "electricity/ui/meters_windows.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "link/controller_connection.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

// The line answers nothing: these windows send nothing.
struct Ce102QuietLine {
  int chunks = 0;
  std::vector<uint8_t> Take(const std::vector<uint8_t>&) {
    ++chunks;
    return {};
  }
};

using Ce102Window = testsupport::MeterWindowTest<Ce102QuietLine, 143>;

std::string Ce102Repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(Ce102Window, KeepsItsSettingsAndSendsNothing) {
  ParamsIni->WriteInteger("FormCE102", "Baud", 7);
  auto made = electricity::MakeCe102Window(nullptr, "12,pass", kCom);
  auto* form = dynamic_cast<TFormCE102*>(made.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(FormCE102, form);
  EXPECT_EQ(form->windowTitle().toStdString(), "Электросчётчик CE102");
  EXPECT_EQ(form->AddressText, "") << "the opening text is not used";
  EXPECT_EQ(form->BaudIndex, 5);
  EXPECT_TRUE(form->BaudItems[5]->isChecked()) << "9600";
  EXPECT_EQ(form->StringGrid1->rowCount(), 60);
  EXPECT_EQ(form->StringGrid1->item(0, 0)->text().toStdString(), "Параметр[, ед]");
  EXPECT_TRUE(form->Timer1->isActive());

  testsupport::ScriptedDialogs dialogs;
  for (const auto& [typed, stored] : std::vector<std::pair<std::string, int>>{{"5", 10}, {"10", 10}, {"250", 250}}) {
    dialogs.Expect("", IDOK, typed);
    form->mTimeOutClick();
    EXPECT_EQ(form->ExchangeTimeOut, stored) << typed;
  }
  // A sign, a fraction or a time-out longer than a window may wait is
  // refused with the range and the time-out stays as it was.
  for (const char* typed : {"-4", "24,7", "600000"}) {
    dialogs.Expect("", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 10 до 60000", IDOK);
    form->mTimeOutClick();
    EXPECT_EQ(form->ExchangeTimeOut, 250) << typed;
  }
  // An address longer than the meter takes (63 characters) is refused
  // whole with the field and its limit, never cut; the address stays.
  for (const std::string& typed : {std::string(70, '7'), std::string(64, '7'), Ce102Repeated("ж", 64)}) {
    dialogs.Expect("Введите адрес счётчика", IDOK, typed);
    dialogs.Expect("Адрес: не более 63 символов", IDOK);
    form->mByAdrClick();
    EXPECT_EQ(dialogs.Shown().back().caption, "ВНИМАНИЕ");
    EXPECT_EQ(form->AddressText, "") << typed;
  }
  for (const std::string& typed : {Ce102Repeated("ж", 63), std::string(63, '7')}) {
    dialogs.Expect("Введите адрес счётчика", IDOK, typed);
    form->mByAdrClick();
    EXPECT_EQ(form->AddressText, typed);
  }
  form->mBroadcastFindClick();
  dialogs.Expect("Введите адрес счётчика", IDOK, "");
  form->mByAdrClick();
  EXPECT_EQ(dialogs.Shown().back().value, "") << "the prompt starts empty after the broadcast item";

  form->StringGrid1->setCurrentCell(3, 0);
  form->pmCopyRowClick();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), ":");

  // Ticks and the command and search items send nothing.
  form->Timer1->setInterval(1);
  for (QAction* item : {form->mRenew, form->pmWriteAdr, form->mFindAll}) item->trigger();
  for (int i = 0; i < 5; ++i) {
    QTimer::singleShot(5, [] {});
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  form->BaudItems[2]->trigger();
  EXPECT_EQ(form->BaudIndex, 2);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "electricity_ce102_window").empty());
  form->close();
  EXPECT_EQ(ParamsIni->ReadInteger("FormCE102", "Baud", -1), 2);
  EXPECT_EQ(ParamsIni->ReadInteger("FormCE102", "TimeOut", -1), 250);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(meter_.chunks, 0);
  }

  // A stored speed outside 0..5 is written back as 5.
  ParamsIni->WriteInteger("FormCE102", "Baud", -1);
  auto again = electricity::MakeCe102Window(nullptr, "", kCom);
  again->close();
  EXPECT_EQ(ParamsIni->ReadInteger("FormCE102", "Baud", -1), 5);
}

using Ee800xWindow = testsupport::MeterWindowTest<Ce102QuietLine, 144>;

TEST_F(Ee800xWindow, SpeedItemsOpenTheChannel) {
  ParamsIni->WriteInteger("FormEE800x", "Pause", 300);
  auto made = electricity::MakeEe800xWindow(nullptr, " 20 ", kCom);
  auto* form = dynamic_cast<TFormEE800x*>(made.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle().toStdString(), "Электросчётчик ЭЭ8003/ЭЭ8005");
  EXPECT_EQ(form->DeviceAddress, 20);
  EXPECT_EQ(form->Pause, 500);
  EXPECT_TRUE(form->PauseItems[1]->isChecked()) << "0.5 c";
  EXPECT_EQ(form->BaudIndex, 5);
  EXPECT_FALSE(form->ChannelOpen) << "no channel before a speed is chosen";
  for (QAction* item : form->BaudItems) EXPECT_FALSE(item->isChecked());
  EXPECT_EQ(form->StringGrid1->columnCount(), 3);
  EXPECT_EQ(form->StringGrid1->rowCount(), 14);

  form->BaudItems[3]->trigger();
  EXPECT_TRUE(form->ChannelOpen);
  ASSERT_EQ(form->ListBox1->count(), 1);
  EXPECT_EQ(form->ListBox1->item(0)->text().toStdString(), "TAG: 3 ");
  EXPECT_EQ(form->PanelText(0), "Чтение  0   COM 9600   Пауза 500 мс");
  int32_t port = 0, speed = 0, stop = 0, parity = 0;
  ASSERT_TRUE(connection_.AdapterGetSettings(&port, &speed, &stop, &parity));
  EXPECT_EQ(speed, 6);
  EXPECT_EQ(port, kCom);

  // With the test output on, each status text goes to the list too.
  form->mTestInfo->trigger();
  form->PauseItems[0]->trigger();
  EXPECT_EQ(form->Pause, 250);
  EXPECT_EQ(form->ListBox1->item(form->ListBox1->count() - 1)->text().toStdString(),
            "Чтение  0   COM 9600   Пауза 250 мс");

  testsupport::ScriptedDialogs dialogs;
  // 32 or more is the last address 31, never the low byte (260 is not 4).
  for (const auto& [typed, address] :
       std::vector<std::pair<std::string, int>>{{"40", 31}, {"300", 31}, {"20", 20}, {"260", 31}, {"7", 7}}) {
    dialogs.Expect("", IDOK, typed);
    form->mDevAddressClick();
    EXPECT_EQ(form->DeviceAddress, address) << typed;
  }
  for (const char* typed : {"2,5", "-1", "20x"}) {
    dialogs.Expect("", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 31", IDOK);
    form->mDevAddressClick();
    EXPECT_EQ(form->DeviceAddress, 7) << typed;
  }
  EXPECT_EQ(dialogs.Shown().back().caption, "Адрес прибора");

  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "electricity_ee800x_window").empty());

  // A port that cannot be opened: the text in panel 1 and in the list.
  form->Channel = 199;
  form->BaudItems[6]->trigger();
  EXPECT_FALSE(form->ChannelOpen);
  const std::string error = form->PanelText(1);
  EXPECT_EQ(error.rfind("Не удалось инициализировать последовательный порт: ", 0), 0u) << error;
  EXPECT_EQ(form->ListBox1->item(form->ListBox1->count() - 1)->text().toStdString(), error);
  form->close();
  EXPECT_EQ(ParamsIni->ReadInteger("FormEE800x", "Pause", -1), 250);
}

}  // namespace
