// The Mercury 225.11 window against the simulated concentrator on a
// pseudo-terminal: the parameter read with its meter table and three-phase
// note (screenshot), the last packets, the error report of a silent
// concentrator and of a wrong answer length, the setting commands with
// their checks, the search by address and the settings kept, and a long
// table broken off with Esc.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTableWidget>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "electricity/ui/merc225_form.h"
#include "electricity/ui/meters_windows.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "sim/merc225_plc_sim.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

std::string Merc225Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

class Merc225Window : public testsupport::MeterWindowTest<sim::Merc225Plc, 142> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    auto records = sim::Merc225Plc::Record(0x00, 12, 5);
    const auto unknown = sim::Merc225Plc::Record(0x20, 1, 1);
    records.insert(records.end(), unknown.begin(), unknown.end());
    meter_.values[1] = records;
    meter_.values[3] = sim::Merc225Plc::Record(0x1F, 4321, 9);
    meter_.last_packets[2] = sim::Merc225Plc::Record(0x41, 70000, 3);
  }
  std::unique_ptr<TFormMerc225> Open(const std::string& text = "", int timeout = 400) {
    ParamsIni->WriteInteger("FormMerc225", "TimeOut", timeout);
    auto form = electricity::MakeMerc225Window(nullptr, text, kCom);
    FormMerc225 = dynamic_cast<TFormMerc225*>(form.get());
    return std::unique_ptr<TFormMerc225>(static_cast<TFormMerc225*>(form.release()));
  }
  template <typename F>
  auto Plc(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  // The data bytes of the requests heard from `from` on.
  std::vector<std::vector<uint8_t>> Heard(size_t from = 0) {
    return Plc([from](sim::Merc225Plc& p) {
      return std::vector<std::vector<uint8_t>>(p.requests.begin() + static_cast<std::ptrdiff_t>(from),
                                               p.requests.end());
    });
  }
};

TEST_F(Merc225Window, ParameterReadFillsTheGridAndTheMeterTable) {
  auto form = Open();
  EXPECT_EQ(form->session().Address, 0x2FFF) << "no address text: the broadcast address";
  EXPECT_EQ(form->windowTitle().toStdString(), "Концентратор PLC-1  Меркурий 225.11");
  EXPECT_EQ(form->StringGrid1->rowCount(), 33);
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_TRUE(form->BaudItems[2]->isChecked()) << "38400 by default";
  form->Timer1Timer();
  const QTableWidget* grid = form->StringGrid1;
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Сетевой HEX адрес", "2001"},
      {"Размер сети", "18"},
      {"Прозрачный режим", "ДА"},
      {"Нулевой порог", "НЕТ"},
      {"Режим работы", "Master (SR)"},
      {"Переход на зимнее время", "НЕТ"},
      {"Запрет функционирования PLC-интерфейса", "ДА"},
      {"Дата/Время", "21/06/2024  10:15:30 (срд)"},
      {"Расчётный день", "-1"},
      {"Версия ПО", "PLC-1 v2.05"},
      {"Счётчик 1", "  T1=12.5 (20/06/2024 10:15 Ур=3)  0x20"},
      {"Счётчик 3", "  xT=4321.9 (20/06/2024 10:15 Ур=3)"},
      {"", "x - трёхфазный счётчик "},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(Merc225Cell(grid, static_cast<int>(i) + 1, 0), rows[i].first) << i;
    EXPECT_EQ(Merc225Cell(grid, static_cast<int>(i) + 1, 1), rows[i].second) << i;
  }
  // Meters 1 to 16 were asked: network size 18 less two.
  const auto heard = Heard();
  ASSERT_EQ(heard.size(), 5u + 16u);
  EXPECT_EQ(heard[5], (std::vector<uint8_t>{0x85, 1, 0}));
  EXPECT_EQ(heard.back(), (std::vector<uint8_t>{0x85, 16, 0}));
  EXPECT_EQ(form->session().Address, 0x2001) << "the address read is used from now on";
  EXPECT_EQ(form->PanelText(0), "Чтение номер 1");
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  EXPECT_EQ(form->PanelText(2), "Адрес: 2001");
  EXPECT_NE(form->windowTitle().toStdString().find("Концентратор PLC-1  Меркурий 225.11  ["), std::string::npos);
  EXPECT_FALSE(form->Timer1->isActive()) << "no auto-refresh";
  form->resize(760, 600);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "electricity_merc225_window").empty());

  // Auto-refresh: the next read ten seconds on.
  form->CheckBoxAuto->setChecked(true);
  form->Timer1Timer();
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 10000);
  EXPECT_EQ(form->PanelText(0), "Чтение номер 2");

  // The last packets: from row 2 on, their own colour.
  form->CheckBoxAuto->setChecked(false);
  const size_t before = Heard().size();
  form->mReadLastClick();
  EXPECT_TRUE(form->LastPacketsShown());
  EXPECT_EQ(Merc225Cell(grid, 1, 1), "Последние пакеты");
  EXPECT_EQ(Merc225Cell(grid, 2, 0), "Счётчик 2");
  EXPECT_EQ(Merc225Cell(grid, 2, 1), "  t2=70000.3 (20/06/2024 10:15 Ур=3)");
  EXPECT_EQ(Merc225Cell(grid, 3, 1), "");
  const auto last = Heard(before);
  ASSERT_EQ(last.size(), 16u);
  EXPECT_EQ(last[0], (std::vector<uint8_t>{0x82, 1, 0}));
  form->StringGrid1->setCurrentCell(2, 0);
  form->pmCopyRowClick();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Счётчик 2:  t2=70000.3 (20/06/2024 10:15 Ур=3)");
  form->close();
}

TEST_F(Merc225Window, FailuresStopTheTimerWithTheirTexts) {
  auto form = Open("2001", 200);
  EXPECT_EQ(form->session().Address, 0x2001);
  testsupport::ScriptedDialogs dialogs;
  Plc([](sim::Merc225Plc& p) { return p.fault = sim::Merc225Plc::Fault::kSilent; });
  dialogs.Expect("Меркурий-225 не отвечает...", IDOK);
  form->Timer1Timer();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
  EXPECT_EQ(form->PanelText(1), "Меркурий-225 не отвечает...");
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(Heard().size(), 1u) << "one exchange of one time-out";

  // A header CRC error is retried silently, then reported after the 11th.
  Plc([](sim::Merc225Plc& p) { return p.fault = sim::Merc225Plc::Fault::kWrongChecksum; });
  dialogs.Expect("Ошибка в контрольной сумме CRC24 ответа...", IDOK);
  form->Timer1Timer();
  EXPECT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(form->session().Attempts, 11);

  // Only in the status line.
  form->mStatusOnly->setChecked(true);
  Plc([](sim::Merc225Plc& p) { return p.fault = sim::Merc225Plc::Fault::kSilent; });
  form->Timer1->start();
  form->Timer1Timer();
  EXPECT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(form->PanelText(1), "Меркурий-225 не отвечает...");
  EXPECT_FALSE(form->Timer1->isActive());
  form->mStatusOnly->setChecked(false);

  // The configuration answer one byte short: no configuration rows.
  Plc([](sim::Merc225Plc& p) {
    p.fault = sim::Merc225Plc::Fault::kNone;
    return p.raw_answers[0x80] = {0x80, 18, 0};
  });
  dialogs.Expect("Ошибка в длине ответа...", IDOK);
  form->Timer1->start();
  form->Timer1Timer();
  EXPECT_EQ(Merc225Cell(form->StringGrid1, 1, 1), "2001");
  EXPECT_EQ(Merc225Cell(form->StringGrid1, 2, 1), "");
  EXPECT_FALSE(form->Timer1->isActive());
  // A meter answer of N = 13: its record reaches into the data sum.
  Plc([](sim::Merc225Plc& p) {
    p.raw_answers.erase(0x80);
    std::vector<uint8_t> data = {0x85, 0, 0};
    const auto r = sim::Merc225Plc::Record(0x01, 3, 1);
    data.insert(data.end(), r.begin(), r.end() - 1);
    return p.raw_answers[0x85] = data;
  });
  form->Timer1Timer();
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  EXPECT_NE(Merc225Cell(form->StringGrid1, 11, 1).find(" !!!Len=0"), std::string::npos);
  form->close();
}

TEST_F(Merc225Window, SettingCommandsCheckTheirValues) {
  auto form = Open();
  testsupport::ScriptedDialogs dialogs;
  // Before a configuration read the address, size and mode commands refuse.
  for (QAction* item : {form->mSetAdr, form->mSetNetSize, form->mTranspOn, form->mPLCOn, form->mZeroPorogOff}) {
    dialogs.Expect("Необходимо прочитать концентратор...", IDOK);
    item->trigger();
  }
  EXPECT_TRUE(Heard().empty());
  // The billing day runs at any time: -3 goes out as FD.
  dialogs.Expect("", IDOK, "-3");
  dialogs.Expect("Установлен расчётный день: -3", IDOK);
  form->mSetDay->trigger();
  EXPECT_EQ(Heard().back(), (std::vector<uint8_t>{0x09, 0xFD}));
  EXPECT_EQ(form->BillingDay, -3);
  // Outside -10..10 or not one whole number: refused with the range,
  // nothing sent ("-3,5" is not read as -3).
  for (const char* typed : {"11", "-3,5", "3x"}) {
    dialogs.Expect("", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от -10 до 10", IDOK);
    form->mSetDay->trigger();
  }
  EXPECT_EQ(Heard().size(), 1u) << "refused: nothing";
  EXPECT_EQ(form->BillingDay, -3);

  form->Timer1Timer();
  size_t heard = Heard().size();
  dialogs.Expect("", IDOK, "2FFF");
  dialogs.Expect("Неправильный адрес:2FFF", IDOK);
  form->mSetAdr->trigger();
  dialogs.Expect("", IDOK, "20");
  dialogs.Expect("Неправильный адрес:20", IDOK);
  form->mSetAdr->trigger();
  EXPECT_EQ(Heard().size(), heard);
  dialogs.Expect("", IDOK, "2FFE");
  dialogs.Expect("Установлен адрес концентратора: 2FFE", IDOK);
  form->mSetAdr->trigger();
  EXPECT_EQ(Heard().back(), (std::vector<uint8_t>{0x06, 0xFE, 0x2F}));
  EXPECT_EQ(form->session().Address, 0x2FFE);
  EXPECT_EQ(form->AddressText, "2FFE");

  // Network size: 100 goes out as 96; 15, 4100 and "100,5" are refused
  // with the range and the size in force does nothing.
  heard = Heard().size();
  for (const char* typed : {"15", "4100", "100,5"}) {
    dialogs.Expect("", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 16 до 4096", IDOK);
    form->mSetNetSize->trigger();
  }
  EXPECT_EQ(Heard().size(), heard);
  dialogs.Expect("", IDOK, "100");
  dialogs.Expect("Установлен размер сети: 96", IDOK);
  form->mSetNetSize->trigger();
  EXPECT_EQ(Heard().back(), (std::vector<uint8_t>{0x00, 96, 0, 0x25}));
  EXPECT_EQ(form->NetworkSize, 96);
  heard = Heard().size();
  dialogs.Expect("", IDOK, "100");
  form->mSetNetSize->trigger();
  EXPECT_EQ(Heard().size(), heard) << "the size in force";

  // A failed transparent-mode command keeps the changed bit in the window;
  // the configuration is read again before each write, so nothing went out.
  Plc([](sim::Merc225Plc& p) { return p.fault = sim::Merc225Plc::Fault::kSilent; });
  heard = Heard().size();
  dialogs.Expect("Меркурий-225 не отвечает...", IDOK);
  form->mTranspOff->trigger();
  EXPECT_EQ(form->Config, 0x24);
  ASSERT_EQ(Heard().size(), heard + 1);
  EXPECT_EQ(Heard().back(), (std::vector<uint8_t>{0x80})) << "the read, not the write";
  Plc([](sim::Merc225Plc& p) { return p.fault = sim::Merc225Plc::Fault::kNone; });
  dialogs.Expect("Нулевой порог включён...", IDOK);
  form->mZeroPorogOn->trigger();
  EXPECT_EQ(Heard().back(), (std::vector<uint8_t>{0x00, 96, 0, 0x27})) << "transparent as the concentrator holds it";
  dialogs.Expect("PLC интерфейс включён...", IDOK);
  form->mPLCOn->trigger();
  EXPECT_EQ(Heard().back(), (std::vector<uint8_t>{0x00, 96, 0, 0x07}));

  // UART speed 19200: code 1 out, 19200 checked, the port set up again.
  dialogs.Expect("Установлена скорость: 19200", IDOK);
  form->SetBaudItems[1]->trigger();
  EXPECT_EQ(Heard().back(), (std::vector<uint8_t>{0x08, 1}));
  EXPECT_TRUE(form->BaudItems[1]->isChecked());
  EXPECT_FALSE(form->session().PortReady);

  dialogs.Expect("Установлено: ", IDOK);
  form->mSetTime->trigger();
  ASSERT_EQ(Heard().back().size(), 8u);
  EXPECT_EQ(Heard().back()[0], 0x01);
  EXPECT_EQ(dialogs.Shown().back().caption, "Время");

  // Search by address and broadcast: the next read a second later.
  dialogs.Expect("Введите HEX адрес концентратора", IDOK, " 2001 ");
  form->mByAdr->trigger();
  EXPECT_EQ(form->session().Address, 0x2001);
  EXPECT_EQ(form->AddressText, "2001");
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 1000);
  form->mFindAll->trigger();
  EXPECT_EQ(form->session().Address, 0x2FFF);
  form->close();
}

// A typed address is read whole wherever it is typed: a text of more than
// two bytes ("20011" once went out as 2001) or with a slip is refused with
// the box "Неправильный адрес:" and the text, and nothing goes to a
// concentrator at an address the operator did not type.
TEST_F(Merc225Window, ATypedAddressIsReadWhole) {
  const char* const refused[] = {"20011", "2FFE1", "2001h", "20 01 1"};
  // Opening: the box, and no read until an address is chosen.
  for (const char* typed : refused) {
    SCOPED_TRACE(typed);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(std::string("Неправильный адрес:") + typed, IDOK);
    auto form = Open(typed);
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->session().Address, electricity::kMerc225Broadcast);
    form->close();
  }
  EXPECT_TRUE(Heard().empty());
  // The set-address command and the search by address.
  auto form = Open("2001");
  form->Timer1Timer();
  ASSERT_EQ(Merc225Cell(form->StringGrid1, 1, 1), "2001");
  const size_t heard = Heard().size();
  testsupport::ScriptedDialogs dialogs;
  for (const char* typed : refused) {
    SCOPED_TRACE(typed);
    dialogs.Expect("", IDOK, typed);  // "Введите сетевой HEX адрес 2001..2FFE"
    dialogs.Expect(std::string("Неправильный адрес:") + typed, IDOK);
    form->mSetAdr->trigger();
    dialogs.Expect("Введите HEX адрес концентратора", IDOK, typed);
    dialogs.Expect(std::string("Неправильный адрес:") + typed, IDOK);
    form->mByAdr->trigger();
    EXPECT_EQ(form->session().Address, 0x2001);
    EXPECT_EQ(form->AddressText, "2001");
    EXPECT_TRUE(form->session().PortReady) << "no new search started";
  }
  EXPECT_EQ(Heard().size(), heard) << "nothing sent";
  form->close();
}

// A setting is reported only when the concentrator's answer is this
// command's and carries the value sent: an answer of the right length with
// another value, or another command's answer, is a failure and the window
// keeps what it had.
TEST_F(Merc225Window, ASettingAnsweredWithAnotherValueIsNotReportedAsSet) {
  auto form = Open();
  testsupport::ScriptedDialogs dialogs;
  form->Timer1Timer();
  ASSERT_EQ(form->NetworkSize, 18);
  struct Case {
    const char* name;
    uint8_t code;
    std::vector<uint8_t> answer;
    QAction* item;
    const char* typed;
  };
  const Case cases[] = {
      {"billing day, another day", 0x09, {0x09, 5}, form->mSetDay, "-3"},
      {"billing day, the speed answer", 0x09, {0x08, 0xFD}, form->mSetDay, "-3"},
      {"network size, another size", 0x00, {0x00, 18, 0, 0x25}, form->mSetNetSize, "96"},
      {"transparent mode, the bit not changed", 0x00, {0x00, 18, 0, 0x25}, form->mTranspOff, nullptr},
      {"address, another address", 0x06, {0x06, 0x01, 0x20}, form->mSetAdr, "2FFE"},
      {"speed, another speed", 0x08, {0x08, 2}, form->SetBaudItems[1], nullptr},
      // The clock set answered with the concentrator's old clock (Friday
      // 21/06/2024 10:15:30), not the computer's time sent.
      {"clock, the old clock", 0x01, {0x01, 30, 15, 10, 4, 20, 5, 24}, form->mSetTime, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plc([&c](sim::Merc225Plc& p) { return p.raw_answers[c.code] = c.answer; });
    const size_t heard = Heard().size();
    if (c.typed) dialogs.Expect("", IDOK, c.typed);
    dialogs.Expect("Ответ не соответствует запросу...", IDOK);
    c.item->trigger();
    EXPECT_GT(Heard().size(), heard) << "the command went out";
    EXPECT_EQ(dialogs.Shown().back().text, "Ответ не соответствует запросу...");
    Plc([&c](sim::Merc225Plc& p) { return p.raw_answers.erase(c.code); });
  }
  EXPECT_EQ(form->BillingDay, -1);
  EXPECT_EQ(form->NetworkSize, 18);
  EXPECT_EQ(form->session().Address, 0x2001);
  EXPECT_EQ(form->AddressText, "2001");
  EXPECT_TRUE(form->BaudItems[2]->isChecked()) << "the speed in force";
  EXPECT_TRUE(form->session().PortReady);
  // The concentrator's own answers still set.
  dialogs.Expect("", IDOK, "-3");
  dialogs.Expect("Установлен расчётный день: -3", IDOK);
  form->mSetDay->trigger();
  EXPECT_EQ(form->BillingDay, -3);
  form->close();
}

TEST_F(Merc225Window, SettingsAreKeptAndALongTableCanBeBrokenOff) {
  ParamsIni->WriteInteger("FormMerc225", "Baud", 5);
  ParamsIni->WriteBool("FormMerc225", "Echo", true);
  auto form = Open("", 5);
  EXPECT_TRUE(form->BaudItems[2]->isChecked()) << "a stored Baud outside 0..2 is 38400";
  EXPECT_EQ(form->session().TimeOut, 10u) << "a stored time-out below 10 is 10";
  EXPECT_TRUE(form->session().Echo);
  Plc([](sim::Merc225Plc& p) {
    p.echo = true;
    return p.network_size = 4096;
  });
  form->session().TimeOut = 400;
  // Esc while the meter table runs: the read ends between two meters.
  int asked = 0;
  QTimer esc;
  esc.setInterval(20);
  QObject::connect(&esc, &QTimer::timeout, form.get(), [&] {
    if (!form->Reading() || Heard().size() < 10) return;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &key);
    asked = static_cast<int>(Heard().size());
  });
  esc.start();
  form->Timer1Timer();
  esc.stop();
  EXPECT_GT(asked, 0);
  EXPECT_LT(Heard().size(), 100u) << "not all 4094 meters";
  EXPECT_EQ(form->PanelText(1), "Чтение прервано...");
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_FALSE(form->Reading());

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, "5");
  form->mTimeOutClick();
  EXPECT_EQ(form->session().TimeOut, 10u);
  form->m9600Click(0);
  form->close();
  EXPECT_EQ(ParamsIni->ReadInteger("FormMerc225", "Baud", -1), 0);
  EXPECT_EQ(ParamsIni->ReadInteger("FormMerc225", "TimeOut", -1), 10);
  EXPECT_TRUE(ParamsIni->ReadBool("FormMerc225", "Echo", false));
}

}  // namespace
