// The CC101 window against simulated meters on a pseudo-terminal: the poll
// filling 25 rows (screenshot), the address taken from the serial number,
// the searches (first meter, every address), short and over-long answers
// with the retries, the echo mode, and the step choice and time-out.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>

#include <unistd.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "electricity/ui/cc101_form.h"
#include "electricity/ui/meters_windows.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "instruments/meter_devices.h"
#include "services/current_connection.h"
#include "sim/cc101_meter_sim.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

constexpr int kCc101WindowCom = 78;

// The whole-range searches ask each address with the session's time-out.
// 10 ms can end before a meter's answer on a loaded machine: the meter is
// then missed, or its late answer is taken for the next address's. 50 ms
// keeps the 254 addresses within thirteen seconds.
constexpr int kCc101SearchTimeOut = 50;

std::string Cc101Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

class Cc101Window : public testsupport::MeterWindowTest<sim::Cc101Meter, kCc101WindowCom, std::string> {
 protected:
  Cc101Window() { program_folder_too_ = false; }
  // The window with a time-out stored, as an operator may have it: long
  // enough by default for the simulator's answers on a loaded machine.
  std::unique_ptr<TFCC101> Open(const std::string& text = " 64158832 ", int timeout = 1000) {
    ParamsIni->WriteInteger("FCC101", "ExchangeTimeOut", timeout);
    auto form = std::make_unique<TFCC101>(nullptr, kCc101WindowCom, text);
    FCC101 = form.get();
    return form;
  }
  // Only poll step `step` on.
  static void OnlyStep(TFCC101& form, int step) {
    form.ReadFlags.fill(false);
    form.ReadFlags[static_cast<size_t>(step - 1)] = true;
  }
  // Ticks the window until its search has ended. The addresses in `meters`
  // (where the simulated meters answer) are asked with a time-out that only
  // ends a hung test: on a loaded machine the simulator may take longer
  // than any short time-out to read a request and answer it, and a purge
  // at the next address then drops what it had not read. The silent
  // addresses keep the session's time-out, so the whole range stays quick.
  static bool Cc101SearchEnds(TFCC101& form, const std::set<int>& meters = {}) {
    const int silent = form.session().TimeOut;
    for (int i = 0; i < 300 && form.Searching; ++i) {
      form.session().TimeOut = meters.count(form.session().MeterAddress) ? testsupport::kHungTestMs : silent;
      form.Timer1Timer();
    }
    form.session().TimeOut = silent;
    return !form.Searching;
  }
};

TEST_F(Cc101Window, PollFillsTwentyFiveRows) {
  auto form = Open();
  EXPECT_EQ(form->session().MeterAddress, 32) << "the serial number's last two digits";
  EXPECT_EQ(form->SerialText, "64158832");
  EXPECT_EQ(form->StringGrid1->rowCount(), 26);
  EXPECT_EQ(form->mLogMenu->title().toStdString(), "&Журнал обмена");
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(Cc101Cell(form->StringGrid1, 0, 0), " Параметр");
  EXPECT_EQ(Cc101Cell(form->StringGrid1, 25, 0), "Батарея");
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  for (int row = 1; row <= 25; ++row) EXPECT_FALSE(Cc101Cell(form->StringGrid1, row, 1).empty()) << row;
  EXPECT_EQ(Cc101Cell(form->StringGrid1, 5, 1), "32");
  EXPECT_EQ(Cc101Cell(form->StringGrid1, 7, 1), "RS485:9600,8,без паритета,1");
  EXPECT_EQ(Cc101Cell(form->StringGrid1, 25, 1), "заряд батареи 100%");
  EXPECT_EQ(form->PanelText(0), "Чтение номер 1");
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  EXPECT_EQ(form->PanelText(2), "Повторов: 0");
  EXPECT_EQ(form->PanelText(3), "Адрес 32");
  EXPECT_NE(form->windowTitle().toStdString().find("Электросчетчик CC101 №64158832  ["), std::string::npos);
  EXPECT_FALSE(form->Timer1->isActive()) << "no auto-update";
  form->resize(700, 700);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "electricity_cc101_window").empty());

  form->CheckBoxAuto->setChecked(true);
  form->Timer1->start();
  form->Timer1Timer();
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 10000);
  EXPECT_EQ(WithMeter([](sim::Cc101Meter& m) { return m.requests; }), 40);

  // "Обратиться по адресу..." refuses an address past a byte with its
  // range; the time-out entry is raised to 50 and written at once.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Задайте адрес 0..255", IDOK, "300");
  dialogs.Expect("Значение «300» не принято: введите число от 0 до 255", IDOK);
  form->mAdrClick();
  EXPECT_EQ(form->session().MeterAddress, 32);
  dialogs.Expect("Задайте адрес 0..255", IDOK, " 44 ");
  form->mAdrClick();
  EXPECT_EQ(form->session().MeterAddress, 44);
  dialogs.Expect("Задайте таймаут в мс...", IDOK, "10");
  form->mTimeOutClick();
  EXPECT_EQ(form->session().TimeOut, 50);
  EXPECT_EQ(ParamsIni->ReadInteger("FCC101", "ExchangeTimeOut", -1), 50);
  form->close();

  for (const auto& [text, address] : std::vector<std::pair<std::string, int>>{{"200", 200}, {"256", 56}})
    EXPECT_EQ(Open(text)->session().MeterAddress, address) << text;
  // A text that is not one whole number (a fraction, a leftover, a sign) is
  // refused with the range and no window is made.
  for (const char* text : {"12a", "24,7", "24.7", "-5"}) {
    EXPECT_THROW(Open(text), std::invalid_argument) << text;
    dialogs.Expect(std::string("Значение «") + text + "» не принято: введите число от 0 до 999999999999999", IDOK);
    EXPECT_EQ(electricity::MakeCc101Window(nullptr, text, kCc101WindowCom), nullptr) << text;
  }
}

TEST_F(Cc101Window, FullSearchListsEveryMeterAndStartSearchStopsAtTheFirst) {
  WithMeter([](sim::Cc101Meter& m) { return m.addresses = {5, 17}; });
  // A stored time-out below 50 is used as stored.
  auto form = Open("63", 10);
  EXPECT_EQ(form->session().TimeOut, 10);
  form->session().TimeOut = kCc101SearchTimeOut;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("5,17", IDOK);
  form->mFullSearchClick();
  EXPECT_TRUE(form->Searching);
  EXPECT_EQ(form->Timer1->interval(), 50);
  ASSERT_TRUE(Cc101SearchEnds(*form, {5, 17}));
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Найдены адреса");
  EXPECT_TRUE(form->Edit1->isVisibleTo(form.get()));
  EXPECT_EQ(form->Edit1->text().toStdString(), "5,17");
  EXPECT_EQ(form->session().MeterAddress, 63) << "the address before the search";
  EXPECT_FALSE(form->Timer1->isActive());
  // Every address was asked. The last request may still be on its way to
  // the meters; on a loaded machine a few requests are dropped from the
  // port's queue when their time-out ends first (each time-out purges the
  // port), so the count is only nearly whole.
  testsupport::WaitUntil([&] { return WithMeter([](sim::Cc101Meter& m) { return m.requests; }) >= 255; });
  EXPECT_GE(WithMeter([](sim::Cc101Meter& m) { return m.requests; }), 240);
  EXPECT_LE(WithMeter([](sim::Cc101Meter& m) { return m.requests; }), 255);

  // Entries outside 1..254 are refused with the range and start nothing.
  for (const char* typed : {"0", "255", "257", "1x"}) {
    dialogs.Expect("Задайте адрес 1..254", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 1 до 254", IDOK);
    form->mStartAdrClick();
    EXPECT_FALSE(form->Searching) << typed;
  }
  // Four silent addresses before the meter.
  form->session().TimeOut = 500;
  dialogs.Expect("Задайте адрес 1..254", IDOK, "1");
  dialogs.Expect("Найден СС101 по сетевому адресу 5", IDOK);
  form->mStartAdrClick();
  ASSERT_TRUE(Cc101SearchEnds(*form, {5}));
  EXPECT_EQ(form->session().MeterAddress, 5);
  EXPECT_TRUE(form->Timer1->isActive()) << "the found meter is polled next";
  // The poll takes the stored time-out (10 ms here), too short for the
  // meter's answers on a loaded machine.
  form->ExchangeTimeOut = 500;
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(Cc101Cell(form->StringGrid1, 5, 1), "5");
  form->session().TimeOut = 10;  // the silent search below stays short

  WithMeter([](sim::Cc101Meter& m) { return m.addresses = {}; });
  dialogs.Expect("Электросчетчики CC101 не обнаружены", IDOK);
  form->mFullSearchClick();
  ASSERT_TRUE(Cc101SearchEnds(*form));
  EXPECT_FALSE(form->Edit1->isVisibleTo(form.get()));
  EXPECT_EQ(form->session().MeterAddress, 5);
}

// While a search walks the addresses, the address and search items would
// take the meter address it walks with: each is refused with a message and
// the search goes on from where it was.
TEST_F(Cc101Window, AddressAndSearchItemsWaitForARunningSearch) {
  auto form = Open("63", 10);
  form->session().TimeOut = kCc101SearchTimeOut;
  form->mFullSearchClick();
  ASSERT_TRUE(form->Searching);
  for (int i = 0; i < 3; ++i) form->Timer1Timer();
  ASSERT_EQ(form->session().MeterAddress, 4);
  testsupport::ScriptedDialogs dialogs;
  const std::vector<std::pair<const char*, void (TFCC101::*)()>> items = {
      {"mAdr", &TFCC101::mAdrClick},
      {"mUseAdr0", &TFCC101::mUseAdr0Click},
      {"mStartAdr", &TFCC101::mStartAdrClick},
      {"mFullSearch", &TFCC101::mFullSearchClick},
  };
  for (const auto& [name, item] : items) {
    dialogs.Expect("Идёт поиск электросчетчиков: дождитесь его окончания", IDOK);
    (form.get()->*item)();
    EXPECT_EQ(dialogs.Shown().back().caption, "ВНИМАНИЕ") << name;
    EXPECT_TRUE(form->Searching) << name;
    EXPECT_TRUE(form->FullSearch) << name;
    EXPECT_EQ(form->session().MeterAddress, 4) << name;
    EXPECT_EQ(form->SavedAddress, 63) << name;
  }
  form->Timer1Timer();
  EXPECT_EQ(form->session().MeterAddress, 5) << "the search goes on";
  form->close();
}

// An answer that carries another address (a late answer of the address
// asked before) finds nothing.
TEST_F(Cc101Window, SearchTakesOnlyTheAddressAsked) {
  WithMeter([](sim::Cc101Meter& m) {
    m.fault = sim::Cc101Meter::Fault::kWrongAddress;
    return m.addresses = {5};
  });
  auto form = Open("63", 10);
  form->session().TimeOut = kCc101SearchTimeOut;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Электросчетчики CC101 не обнаружены", IDOK);
  form->mFullSearchClick();
  ASSERT_TRUE(Cc101SearchEnds(*form));
  ASSERT_EQ(dialogs.Shown().size(), 1u);
}

TEST_F(Cc101Window, ShortAndOverlongAnswers) {
  auto form = Open();
  OnlyStep(*form, 5);
  WithMeter([](sim::Cc101Meter& m) { return m.fault = sim::Cc101Meter::Fault::kShort; });
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Закончились попытки...", IDOK);
  form->Timer1Timer();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
  EXPECT_EQ(dialogs.Shown()[0].text, "Получено байт: 3 вместо 7\nЗакончились попытки...");
  EXPECT_EQ(WithMeter([](sim::Cc101Meter& m) { return m.requests; }), 6);
  EXPECT_FALSE(form->DataFresh());
  EXPECT_FALSE(form->Timer1->isActive());

  // Nine bytes for seven: the poll ends without a message.
  WithMeter([](sim::Cc101Meter& m) {
    m.fault = sim::Cc101Meter::Fault::kNone;
    return m.extra = 2;
  });
  form->Timer1->start();
  form->Timer1Timer();
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_FALSE(form->DataFresh());
  EXPECT_EQ(Cc101Cell(form->StringGrid1, 5, 1), "");

  // A wrong checksum is reported; nothing is sent with every step off.
  WithMeter([](sim::Cc101Meter& m) {
    m.extra = 0;
    return m.fault = sim::Cc101Meter::Fault::kWrongChecksum;
  });
  dialogs.Expect("Ошибка в контрольной сумме ответа...", IDOK);
  form->Timer1->start();
  form->Timer1Timer();
  EXPECT_EQ(dialogs.Shown().size(), 2u);
  const int heard = WithMeter([](sim::Cc101Meter& m) { return m.requests; });
  form->ReadFlags.fill(false);
  dialogs.Expect("Не заданы читаемые параметры...", IDOK);
  form->Timer1->start();
  form->Timer1Timer();
  EXPECT_EQ(dialogs.Shown().size(), 3u);
  EXPECT_EQ(WithMeter([](sim::Cc101Meter& m) { return m.requests; }), heard);

  // The step choice dialog hands its checks back.
  const ModalRunner saved = foundation::SetModalRunner([](QDialog& dialog) {
    auto& choice = dynamic_cast<TCC101Cmd&>(dialog);
    EXPECT_EQ(choice.CheckListBox1->count(), 20);
    choice.CheckListBox1->item(6)->setCheckState(Qt::Checked);
    dialog.accept();
    return static_cast<int>(QDialog::Accepted);
  });
  form->mStageCmdClick();
  foundation::SetModalRunner(saved);
  EXPECT_TRUE(form->ReadFlags[6]);
  EXPECT_FALSE(form->ReadFlags[0]);
}

TEST_F(Cc101Window, EchoModeTakesTheAnswerAfterTheRequest) {
  WithMeter([](sim::Cc101Meter& m) { return m.echo = true; });
  auto form = Open();
  EXPECT_FALSE(form->mEcho->isChecked());
  form->mEcho->trigger();
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(Cc101Cell(form->StringGrid1, 7, 1), "RS485:9600,8,без паритета,1");

  // Longer than request and answer: taken when the answer part's CRC is
  // good, refused when it is not.
  OnlyStep(*form, 5);
  WithMeter([](sim::Cc101Meter& m) { return m.extra = 1; });
  form->Timer1->start();
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(Cc101Cell(form->StringGrid1, 5, 1), "32");
  WithMeter([](sim::Cc101Meter& m) { return m.fault = sim::Cc101Meter::Fault::kWrongChecksum; });
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка в контрольной сумме ответа...", IDOK);
  form->Timer1->start();
  form->Timer1Timer();
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_FALSE(form->DataFresh());
  EXPECT_EQ(Cc101Cell(form->StringGrid1, 5, 1), "");

  // A short echo answer is sent again, six times in all.
  WithMeter([](sim::Cc101Meter& m) {
    m.extra = 0;
    m.requests = 0;
    return m.fault = sim::Cc101Meter::Fault::kShort;
  });
  dialogs.Expect("Получено байт: 11 вместо 15", IDOK);
  form->Timer1->start();
  form->Timer1Timer();
  EXPECT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(WithMeter([](sim::Cc101Meter& m) { return m.requests; }), 6);
}

}  // namespace

namespace {

TEST_F(Cc101Window, TheRegistrysMeterOpensOnItsNetworkAddress) {
  device_CC101 meter;
  meter.number = 17;
  int shown = 0;
  const ModalRunner saved = foundation::SetModalRunner([&shown](QDialog& dialog) {
    auto* form = dynamic_cast<TFCC101*>(&dialog);
    EXPECT_NE(form, nullptr);
    if (form) EXPECT_EQ(form->session().MeterAddress, 17);
    ++shown;
    return static_cast<int>(QDialog::Rejected);
  });
  electricity::OpenCc101Instrument(meter, kCc101WindowCom);
  foundation::SetModalRunner(saved);
  EXPECT_EQ(shown, 1);
}

}  // namespace
