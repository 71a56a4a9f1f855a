// The CE303 window against the simulated meter on a pseudo-terminal: a
// read filling rows 1 to 56 (screenshot) and the settings kept, a meter
// silent after the sign-on, the address write with its button reminder,
// the time-out entry and a stored speed out of range.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QClipboard>
#include <QFontDialog>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "electricity/ui/ce303_form.h"
#include "electricity/ui/meters_windows.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/find_device_form.h"
#include "foundation/ui/modal_runner.h"
#include "services/current_connection.h"
#include "sim/ce303_meter_sim.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

constexpr int kCe303WindowCom = 79;

std::string Ce303Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

class Ce303Window : public testsupport::MeterWindowTest<sim::Ce303Meter, kCe303WindowCom, std::string> {
 protected:
  Ce303Window() { program_folder_too_ = false; }
  void TearDown() override {
    delete FindDevice;
    MeterWindowTest::TearDown();
  }
  std::unique_ptr<TFCE303> Open(const std::string& text = " 2,777777 ") {
    auto form = std::make_unique<TFCE303>(nullptr, kCe303WindowCom, text);
    FCE303 = form.get();
    form->session().TimeOut = 200;
    return form;
  }
};

TEST_F(Ce303Window, ReadFillsFiftySixRows) {
  auto form = Open();
  EXPECT_EQ(form->session().AddressText, "2");
  EXPECT_EQ(form->session().Password, "777777");
  EXPECT_EQ(form->StringGrid1->rowCount(), 60);
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_TRUE(form->BaudItems[5]->isChecked());
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(form->PanelText(0), "ОК");
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  EXPECT_EQ(form->PanelText(2), "Адрес: 2");
  for (int row = 1; row <= 56; ++row) EXPECT_FALSE(Ce303Cell(form->StringGrid1, row, 1).empty()) << row;
  EXPECT_EQ(Ce303Cell(form->StringGrid1, 1, 1), "EKT");
  EXPECT_EQ(Ce303Cell(form->StringGrid1, 3, 1), "0123");
  EXPECT_EQ(Ce303Cell(form->StringGrid1, 8, 0), "Напряжение A, Вольт");
  EXPECT_EQ(Ce303Cell(form->StringGrid1, 10, 1), "228.50");
  EXPECT_EQ(Ce303Cell(form->StringGrid1, 56, 0), "Параметр текущего температурного режима");
  EXPECT_FALSE(form->Timer1->isActive()) << "no auto-update";
  form->resize(804, 497);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "electricity_ce303_window").empty());

  form->StringGrid1->setCurrentCell(8, 0);
  form->pmCopyRowClick();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Напряжение A, Вольт:229.87");

  form->CheckBoxAuto->setChecked(true);
  form->Timer1Timer();
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 10000);
  form->m300Click(3);
  EXPECT_FALSE(form->session().SpeedApplied);
  form->close();
  EXPECT_EQ(ParamsIni->ReadInteger("FCE303", "Baud", -1), 3);
  EXPECT_EQ(ParamsIni->ReadInteger("FCE303", "TimeOut", -1), 200);

  ParamsIni->WriteInteger("FCE303", "Baud", 7);
  auto again = Open("5");
  EXPECT_EQ(again->session().BaudIndex, 5);
  EXPECT_TRUE(again->BaudItems[5]->isChecked());
  EXPECT_EQ(again->session().Password, "");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, "5");
  again->mTimeOutClick();
  EXPECT_EQ(again->session().TimeOut, 10u) << "raised to the least";
  // Anything but one whole number of the window's range is refused with the
  // range and the time-out stays.
  for (const char* typed : {"x", "-3", "24,7", "60001"}) {
    dialogs.Expect("", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 10 до 60000", IDOK);
    again->mTimeOutClick();
    EXPECT_EQ(again->session().TimeOut, 10u) << typed;
  }
}

TEST_F(Ce303Window, GridFontIsChosenAndKeptForTheNextWindow) {
  auto form = Open();
  QFont font = form->StringGrid1->font();
  font.setPointSize(font.pointSize() + 5);
  const ModalRunner saved = foundation::SetModalRunner([&font](QDialog& dialog) {
    dynamic_cast<QFontDialog&>(dialog).setCurrentFont(font);
    dialog.accept();
    return static_cast<int>(QDialog::Accepted);
  });
  EXPECT_EQ(form->pmFont->text().toStdString(), "Шрифт ...");
  form->pmFont->trigger();
  EXPECT_EQ(form->StringGrid1->font().pointSize(), font.pointSize());
  // A cancelled dialog keeps the font.
  foundation::SetModalRunner([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
  form->pmFont->trigger();
  EXPECT_EQ(form->StringGrid1->font().pointSize(), font.pointSize());
  foundation::SetModalRunner(saved);
  form->close();
  EXPECT_TRUE(ParamsIni->ValueExists("FCE303", "Font_Name"));
  EXPECT_EQ(ParamsIni->ReadInteger("FCE303", "Baud", -1), 5) << "the rest of the section is kept";

  auto again = Open();
  EXPECT_EQ(again->StringGrid1->font().pointSize(), font.pointSize());
}

TEST_F(Ce303Window, SilentOptionSelectStopsAfterTwoRows) {
  WithMeter([](sim::Ce303Meter& m) { return m.ignore_option_select = true; });
  auto form = Open();
  form->CheckBoxAuto->setChecked(true);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Счётчик CE303 не отвечает...", IDOK);
  form->Timer1Timer();
  EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
  EXPECT_EQ(Ce303Cell(form->StringGrid1, 1, 1), "EKT");
  EXPECT_EQ(Ce303Cell(form->StringGrid1, 2, 1), "CE303v11");
  EXPECT_EQ(Ce303Cell(form->StringGrid1, 3, 1), "");
  EXPECT_EQ(form->PanelText(1), "Счётчик CE303 не отвечает...");
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_FALSE(form->DataFresh());
  // Only in the status line when asked so.
  form->mStatusOnly->trigger();
  form->Timer1Timer();
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

TEST_F(Ce303Window, AddressWriteTakesOneAck) {
  auto form = Open();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите адрес счётчика", IDOK, "7");
  dialogs.Expect("Дважды нажите кнопку ДСТП", IDOK);
  dialogs.Expect("Успешно записан новый адрес...", IDOK);
  form->pmWriteAdrClick();
  EXPECT_EQ(WithMeter([](sim::Ce303Meter& m) { return m.address; }), "7");
  EXPECT_TRUE(WithMeter([](sim::Ce303Meter& m) { return m.password_ok; }));
  EXPECT_EQ(form->GetAddress(), "2") << "the window keeps the old address";
  dialogs.Expect("Введите адрес счётчика", IDOK, "7");
  form->mByAdrClick();
  EXPECT_EQ(form->GetAddress(), "7");
  EXPECT_TRUE(form->Timer1->isActive());
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
}

// The meter takes an address of at most 64 characters with the window's
// opening text and a password of at most 33: a longer one opens no window
// (the box names the field and its limit) and nothing goes to the meter;
// one that fits is kept whole.
TEST_F(Ce303Window, OpeningTextLongerThanTheMeterTakesOpensNoWindow) {
  struct Opening {
    std::string text;
    const char* refusal;  // nullptr: the window opens
    std::string address;
    std::string password;
  };
  const std::vector<Opening> openings = {
      {std::string(65, '7'), "Адрес: не более 64 символов", "", ""},
      {"2," + std::string(34, '5'), "Пароль: не более 33 символов", "", ""},
      {std::string(65, '7') + "," + std::string(34, '5'), "Адрес: не более 64 символов", "", ""},
      {std::string(64, '7') + "," + std::string(33, '5'), nullptr, std::string(64, '7'), std::string(33, '5')},
  };
  for (const Opening& o : openings) {
    FCE303 = nullptr;
    testsupport::ScriptedDialogs dialogs;
    if (o.refusal) dialogs.Expect(o.refusal, IDOK);
    std::unique_ptr<QDialog> made = electricity::MakeCe303Window(nullptr, o.text, kCe303WindowCom);
    if (o.refusal) {
      EXPECT_EQ(made, nullptr) << o.text;
      EXPECT_EQ(FCE303, nullptr) << o.text;
      EXPECT_THROW(TFCE303(nullptr, kCe303WindowCom, o.text), std::invalid_argument) << o.text;
      continue;
    }
    ASSERT_NE(made, nullptr) << o.text;
    EXPECT_EQ(FCE303, made.get());
    EXPECT_EQ(FCE303->session().AddressText, o.address);
    EXPECT_EQ(FCE303->session().Password, o.password);
    made->close();
  }
  EXPECT_TRUE(WithMeter([](sim::Ce303Meter& m) { return m.heard.empty(); })) << "nothing went to the meter";
}

// "По адресу" takes an address of at most 63 characters: a longer one is
// refused with the field and its limit, the window keeps its address and
// starts no read; one of 63 is taken whole and read with.
TEST_F(Ce303Window, TypedAddressLongerThanTheMeterTakesIsRefused) {
  auto form = Open();
  form->Timer1->stop();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите адрес счётчика", IDOK, std::string(64, '7'));
  dialogs.Expect("Адрес: не более 63 символов", IDOK);
  form->mByAdr->trigger();
  EXPECT_EQ(dialogs.Shown().back().caption, "ВНИМАНИЕ");
  EXPECT_EQ(form->GetAddress(), "2") << "the address stays";
  EXPECT_FALSE(form->Timer1->isActive()) << "no read starts";
  EXPECT_TRUE(WithMeter([](sim::Ce303Meter& m) { return m.heard.empty(); })) << "nothing went to the meter";

  dialogs.Expect("Введите адрес счётчика", IDOK, std::string(63, '7'));
  form->mByAdrClick();
  EXPECT_EQ(form->GetAddress(), std::string(63, '7'));
  EXPECT_TRUE(form->Timer1->isActive());
  WithMeter([](sim::Ce303Meter& m) { return m.address = std::string(63, '7'); });
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  const std::vector<std::string> heard = WithMeter([](sim::Ce303Meter& m) { return m.heard; });
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), "/?" + std::string(63, '7') + "!\r\n") << "the sign-on with the address as typed";
}

// Ticks the window until its search has ended; false after 20 s.
bool Ce303SearchEnds(TFCE303& form) {
  testsupport::WaitUntil([&] {
    QApplication::processEvents();
    if (!form.Searching()) return true;
    form.Timer1Timer();
    ::usleep(5000);
    return !form.Searching();
  });
  QApplication::processEvents();
  return !form.Searching();
}

TEST_F(Ce303Window, SearchListsTheMeterWithItsSerialNumber) {
  auto form = Open();
  form->session().TimeOut = 100;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите начальный адрес поиска", IDOK, "1");
  dialogs.Expect("Введите конечный адрес поиска", IDOK, "3");
  form->SpeedButtonFind->click();
  ASSERT_TRUE(form->Searching());
  ASSERT_NE(FindDevice, nullptr);
  EXPECT_EQ(FindDevice->LabelHeader->text().toStdString(), "Поиск электросчётчиков CE303...");
  ASSERT_TRUE(Ce303SearchEnds(*form));
  ASSERT_EQ(FindDevice->ListBox1->count(), 1);
  EXPECT_EQ(FindDevice->ListBox1->item(0)->text().toStdString(), "2  S/N:0123");
  EXPECT_EQ(FindDevice->LabelSteps->text().toStdString(), "2");
  EXPECT_EQ(FindDevice->LabelParams->text().toStdString(), "9600");
  EXPECT_EQ(FindDevice->BitBtnBreak->text().trimmed().toStdString(), "Закрыть");
  FindDevice->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*FindDevice, "electricity_ce303_search").empty());
  EXPECT_EQ(form->GetAddress(), "2");
  delete FindDevice;

  // A start above 240, or a bound that is not one whole number, is refused
  // with the range and starts nothing; an end before the start neither.
  dialogs.Expect("Введите начальный адрес поиска", IDOK, "241");
  dialogs.Expect("Значение «241» не принято: введите число от 0 до 240", IDOK);
  form->mFindAllClick();
  dialogs.Expect("Введите начальный адрес поиска", IDOK, "1");
  dialogs.Expect("Введите конечный адрес поиска", IDOK, "2,5");
  dialogs.Expect("Значение «2,5» не принято: введите число от 0 до 240", IDOK);
  form->mFindAllClick();
  dialogs.Expect("Введите начальный адрес поиска", IDOK, "5");
  dialogs.Expect("Введите конечный адрес поиска", IDOK, "4");
  dialogs.Expect("Неправильный диапазон адресов поиска: 5 - 4", IDOK);
  form->mFindAllClick();
  EXPECT_FALSE(form->Searching());
  EXPECT_EQ(FindDevice, nullptr);

  // Closing the window during a long search joins the thread.
  dialogs.Expect("Введите начальный адрес поиска", IDOK, "3");
  dialogs.Expect("Введите конечный адрес поиска", IDOK, "240");
  form->mFindAllClick();
  ASSERT_TRUE(form->Searching());
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    ::usleep(5000);
  }
  form->close();
  EXPECT_FALSE(form->Searching());
  form.reset();
  QApplication::processEvents();
}

// The address write signs on through the session the search thread
// drives: while the search runs it is refused with a message, and once the
// search is broken off and has ended it writes as ever.
TEST_F(Ce303Window, AddressWriteWaitsForARunningSearch) {
  auto form = Open();
  form->session().TimeOut = 100;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите начальный адрес поиска", IDOK, "3");
  dialogs.Expect("Введите конечный адрес поиска", IDOK, "240");
  form->mFindAllClick();
  ASSERT_TRUE(form->Searching());
  dialogs.Expect("Идёт поиск счётчиков: новый адрес можно записать после его окончания", IDOK);
  form->pmWriteAdr->trigger();
  ASSERT_EQ(dialogs.Shown().size(), 3u);
  EXPECT_EQ(dialogs.Shown().back().caption, "ВНИМАНИЕ");
  EXPECT_TRUE(form->Searching());
  EXPECT_EQ(WithMeter([](sim::Ce303Meter& m) { return m.address; }), "2");

  ASSERT_NE(FindDevice, nullptr);
  FindDevice->BitBtnBreak->click();
  ASSERT_TRUE(Ce303SearchEnds(*form));
  dialogs.Expect("Введите адрес счётчика", IDOK, "7");
  dialogs.Expect("Дважды нажите кнопку ДСТП", IDOK);
  dialogs.Expect("Успешно записан новый адрес...", IDOK);
  form->pmWriteAdrClick();
  EXPECT_EQ(WithMeter([](sim::Ce303Meter& m) { return m.address; }), "7");
}

}  // namespace
