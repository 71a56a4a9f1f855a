// The SET-4TM02.2 window against the simulated meter on an in-memory line
// (the line keeps the parity the window sets): the poll filling 24 rows
// (screenshot), the stored settings and their fall-backs, the speed and
// parity selection ticking its menu items, the search dialog and the
// address search (screenshots), the interface dialog (screenshot), the
// writes' refusals at address 0, the energy table and a journal.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <string>

#include "electricity/set4tm_fake_line.h"
#include "electricity/ui/merc_find_form.h"
#include "electricity/ui/par_table_form.h"
#include "electricity/ui/set4tm_dialogs.h"
#include "electricity/ui/meters_windows.h"
#include "electricity/ui/set4tm_form.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "services/current_connection.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Finds a child by widget type and object name together. EXPECT is used because ASSERT cannot
// stand in a function that returns a value, so a name that is not found is reported but null still
// comes back, and a caller that dereferences it at once will crash after the report.
template <class W>
W* Child(QWidget& parent, const char* name) {
  W* child = parent.findChild<W*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// A cell that was never given an item has a null item pointer, and this reads it as an empty
// string. A comparison with "" therefore holds both for an untouched cell and for one with empty
// text.
std::string Set4tmCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Each test gets its own temporary folder, settings file and simulated line, and the program's
// globals are pointed at them for the length of the test. The form reads those globals, so they
// must be set before Open is called.
class Set4Window : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application object before the first widget is built, so this comes ahead of
    // everything else.
    testsupport::EnsureApp();
    saved_connection_ = CurrentConnection;
    CurrentConnection = line_.connection.get();
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    DataFolder = dir_.path();
  }
  void TearDown() override {
    // The search window is held by the global MercFind and not by the form, so a test that stops
    // half-way at an ASSERT could otherwise hand it on to the next test.
    electricity::DeleteMercFind();
    ParamsIni = saved_ini_;
    CurrentConnection = saved_connection_;
  }
  // The text must read as a valid address, since value() is taken without a check. The session
  // values are set after construction and so replace what the constructor left: a short time-out
  // keeps silent exchanges quick, and the comma is what cell texts such as "221,05" rely on.
  std::unique_ptr<TFSet4Tm2> Open(const std::string& address = "5") {
    auto form = std::make_unique<TFSet4Tm2>(nullptr, 3, electricity::ReadSet4Tm2AddressText(address).value());
    form->session().ExchangeTimeOut = 60;
    form->session().DecimalSeparator = ',';
    return form;
  }

  // Members are destroyed in reverse order, so the folder declared first outlives the settings
  // file that lies in it. TearDown has run by then, so ParamsIni and CurrentConnection no longer
  // point at objects about to go.
  testsupport::TempDir dir_;
  testsupport::Set4FakeLine line_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
  testsupport::ScopedDataFolder saved_folders_;
};

// Installs a runner for the modal dialogs of a test and puts the old one
// back.
struct Runner {
  // SetModalRunner hands back the runner it replaces, which is kept for the destructor. The
  // lambdas used in the tests capture locals by reference, so a Runner must not outlive them;
  // hence the inner blocks around it.
  explicit Runner(ModalRunner runner) : previous(foundation::SetModalRunner(std::move(runner))) {}
  ~Runner() { foundation::SetModalRunner(previous); }
  ModalRunner previous;
};

TEST_F(Set4Window, PollFillsTwentyFourRowsAndTheSettingsGoBack) {
  auto form = Open();
  EXPECT_EQ(form->windowTitle().toStdString(), "Электросчетчик СЭТ-4ТМ02.2");
  EXPECT_EQ(form->StringGrid1->rowCount(), 45);
  EXPECT_EQ(form->Timer1->interval(), 1000);
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_TRUE(form->BaudItems[5]->isChecked());
  EXPECT_TRUE(form->ParityItems[0]->isChecked());
  EXPECT_EQ(form->mLogES->actions().size(), 13 + 1);
  EXPECT_EQ(form->SpeedButtonFind->text().toStdString(), "Поиск");
  EXPECT_EQ(form->pmToExcel->text().toStdString(), "Экспорт в CSV - файл для Microsoft Excel и Open Office");

  // The tick is called directly instead of waiting for the timer, so the whole poll has finished
  // when the next line runs.
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  EXPECT_EQ(form->PanelText(2), "Адрес: 5");
  EXPECT_EQ(Set4tmCell(form->StringGrid1, 0, 0), " Параметр");
  EXPECT_EQ(Set4tmCell(form->StringGrid1, 24, 0), "Коэффициент мощности по фазе 3");
  EXPECT_EQ(Set4tmCell(form->StringGrid1, 17, 1), "U1=221,05 В  U2=230,00 В  U3=229,99 В");
  // Row 0 is the heading and rows 1 to 24 hold the parameters, so row 25 is the first that the
  // poll must leave empty although the grid has 45 rows.
  EXPECT_EQ(Set4tmCell(form->StringGrid1, 25, 0), "");
  // rfind with start position 0 can match only at the beginning, so this is a prefix test; what
  // follows the bracket is left open.
  EXPECT_EQ(form->windowTitle().toStdString().rfind("СЭТ-4ТМ2 адрес 5  [", 0), 0u);
  EXPECT_FALSE(form->Timer1->isActive());

  form->resize(838, 694);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "electricity_set4tm_window").empty());

  form->BaudItems[3]->trigger();
  form->ParityItems[3]->trigger();
  form->close();
  EXPECT_EQ(ParamsIni->ReadInteger("FSet4Tm2", "Baud", -1), 3);
  EXPECT_EQ(ParamsIni->ReadInteger("FSet4Tm2", "Parity", -1), 3);
  // 252 is binary 11111100, bits 2 to 7, and 5 is binary 101, bits 0 and 2. Neither mask was
  // touched here, so these are the values a form has with an empty settings file.
  EXPECT_EQ(ParamsIni->ReadInteger("FSet4Tm2", "BaudMask", -1), 252);
  EXPECT_EQ(ParamsIni->ReadInteger("FSet4Tm2", "ParityMask", -1), 5);
  EXPECT_EQ(ParamsIni->ReadInteger("FSet4Tm2", "TimeOut", -1), 60);

  // Stored settings out of range fall back: 9600, no parity.
  ParamsIni->WriteInteger("FSet4Tm2", "Baud", 9);
  // One value lies above its range (9) and the other below it (-1), so both kinds of bad index are
  // tried.
  ParamsIni->WriteInteger("FSet4Tm2", "Parity", -1);
  auto again = Open();
  EXPECT_TRUE(again->BaudItems[5]->isChecked());
  EXPECT_TRUE(again->ParityItems[0]->isChecked());
  // Mark parity reaches the line.
  again->ParityItems[3]->trigger();
  // A ticked item proves only the menu. The parity in use shows in the record of an exchange, so a
  // poll has to run first.
  again->Timer1Timer();
  // back() on an empty record is undefined, so the test must stop here and not merely note the
  // failure.
  ASSERT_FALSE(line_.Line().empty());
  EXPECT_EQ(line_.Line().back().parity, 3);
}

TEST_F(Set4Window, SelectionAtOneAddressTicksTheMenuItemsFound) {
  line_.Meter([](sim::Set4TmMeter& m) {
    m.line_baud = 4800;
    m.line_parity = 1;
  });
  testsupport::ScriptedDialogs dialogs;
  auto form = Open("1");
  // The meter's answer at the right speed must come within the time-out on a
  // loaded machine; the six settings tried before it stay silent.
  form->session().ExchangeTimeOut = 1000;
  // The dialogs come up inside trigger(), so both answers have to be queued beforehand and in the
  // order they appear. The window was opened at address 1, while the address typed is 5.
  dialogs.Expect("Задайте адрес подбора 0..240", IDOK, "5");
  dialogs.Expect("По адресу 5 удалось найти счетчик :4800,EVEN", IDOK);
  form->pmFindBaudParity->trigger();
  EXPECT_TRUE(form->BaudItems[4]->isChecked());
  EXPECT_TRUE(form->ParityItems[1]->isChecked());
  EXPECT_TRUE(form->Timer1->isActive());
  // The simulated meter was moved to 4800 with parity 1, so fresh data needs the selection to
  // reach the line and not just the menu ticks.
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh()) << "the poll runs at the speed and parity found";
}

TEST_F(Set4Window, SearchDialogAndAnAddressSearchWithItsBreak) {
  auto form = Open();
  form->show();
  // Counts the runs of the dialog. Without it the checks inside the lambda would pass unnoticed if
  // the dialog never opened.
  int shown = 0;
  {
    Runner runner([&](QDialog& dialog) {
      // A cast to a reference throws when the dialog is of another type, so a wrong dialog cannot
      // slip through.
      auto& find = dynamic_cast<TSet4FindPar&>(dialog);
      ++shown;
      EXPECT_EQ(Child<QLineEdit>(find, "EditTimeOut")->text().toStdString(), "60");
      EXPECT_TRUE(Child<QCheckBox>(find, "CheckBoxBaud")->isChecked());
      EXPECT_TRUE(Child<QCheckBox>(find, "CheckBoxParity")->isChecked());
      // The list has items for bits 0 to 5 only, so of 252 the ticks cover bits 2 to 5: 4 + 8 + 16
      // + 32 = 60.
      EXPECT_EQ(find.GetBaudMask(), 60) << "252 ticks the six items of bits 2..5";
      EXPECT_EQ(find.GetParityMask(), 5);
      find.show();
      QApplication::processEvents();
      EXPECT_FALSE(testsupport::Screenshot(find, "electricity_set4tm_search_parameters").empty());
      // Neither selection: OK keeps the masks and the time-out only.
      Child<QCheckBox>(find, "CheckBoxBaud")->setChecked(false);
      Child<QCheckBox>(find, "CheckBoxParity")->setChecked(false);
      Child<QListWidget>(find, "CheckListBoxBaud")->item(0)->setCheckState(Qt::Checked);
      Child<QLineEdit>(find, "EditTimeOut")->setText("20");
      return static_cast<int>(QDialog::Accepted);
    });
    form->SpeedButtonFind->click();
  }
  EXPECT_EQ(shown, 1);
  // With both selections cleared, accepting the dialog stores the settings but must not start a
  // search.
  EXPECT_EQ(MercFind, nullptr);
  // The 60 read from the ticks plus bit 0 from the item ticked in the dialog gives 61.
  EXPECT_EQ(form->session().BaudMask, 61);
  EXPECT_EQ(form->session().ExchangeTimeOut, 100) << "at least 100 ms";

  // A search time-out that is not one whole number of the range is refused
  // with it: no search starts and nothing is kept ("150,5" is not 150).
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Значение «150,5» не принято: введите число от 100 до 60000", IDOK);
    Runner runner([&](QDialog& dialog) {
      auto& find = dynamic_cast<TSet4FindPar&>(dialog);
      // Unticking item 0 would turn the mask back from 61 to 60 if it were stored, so the 61
      // checked below shows that a bad time-out holds back the other fields as well.
      Child<QListWidget>(find, "CheckListBoxBaud")->item(0)->setCheckState(Qt::Unchecked);
      Child<QLineEdit>(find, "EditTimeOut")->setText("150,5");
      return static_cast<int>(QDialog::Accepted);
    });
    form->mFindAllParity->trigger();
  }
  EXPECT_EQ(MercFind, nullptr);
  EXPECT_EQ(form->session().BaudMask, 61) << "nothing kept";
  EXPECT_EQ(form->session().ExchangeTimeOut, 100);

  {
    Runner runner([&](QDialog& dialog) {
      auto& find = dynamic_cast<TSet4FindPar&>(dialog);
      find.ButtonStandartClick();
      Child<QSpinBox>(find, "UpDownAdr")->setValue(5);
      Child<QLineEdit>(find, "EditTimeOut")->setText("100");
      return static_cast<int>(QDialog::Accepted);
    });
    form->mFindAllParity->trigger();
  }
  ASSERT_NE(MercFind, nullptr);
  EXPECT_EQ(MercFind->Label1->text().toStdString(), "Выполняется поиск электросчетчиков СЭТ-4ТМ");
  EXPECT_EQ(form->Timer1->interval(), 100);
  // Set in the session directly, because the dialog would not take less than 100. It shortens the
  // search steps that follow.
  form->session().ExchangeTimeOut = 20;
  form->Timer1Timer();  // address 5, 9600 NONE: the meter answers
  EXPECT_EQ(MercFind->FoundAddresses, "5(9600,NONE)");
  EXPECT_EQ(MercFind->LabelBaud->text().toStdString(), "Cкорость:9600,NONE");
  EXPECT_EQ(form->Timer1->interval(), 70);
  MercFind->Timer1Timer();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*MercFind, "electricity_set4tm_search").empty());
  // A second start while MercFind exists must leave the running search as it is; the break below
  // still has to end it.
  form->mFindAll->trigger();  // one search at a time
  MercFind->BitBtnBreak->click();
  // The end is checked after one more tick of the form: the search window is gone, the flag is
  // down, and the timer is back from the search interval to the 1000 ms of polling.
  form->Timer1Timer();
  EXPECT_EQ(MercFind, nullptr);
  EXPECT_FALSE(form->session().Searching);
  EXPECT_EQ(form->session().Request.Address, 5);
  EXPECT_EQ(form->Timer1->interval(), 1000);
}

TEST_F(Set4Window, TheSearchEndsWithItsReportAfterAddress240) {
  testsupport::ScriptedDialogs dialogs;
  auto form = Open();
  form->Timer1Timer();  // the line is set up by a poll
  // Drops the exchanges of the poll, so the count of 1 below covers the search alone.
  line_.ClearLine();
  dialogs.Expect("Задайте адрес 1..240", IDOK, "240");
  form->mStartAdr->trigger();
  ASSERT_NE(MercFind, nullptr);
  // The simulated meter is at address 5 and stays silent at 240, so the step lasts the full
  // time-out; 10 ms keeps it short.
  form->session().ExchangeTimeOut = 10;
  form->Timer1Timer();
  ASSERT_EQ(line_.Line().size(), 1u);
  EXPECT_EQ(line_.Line().back().address, 240);
  // Address 240 is the last one, so the first tick tries it and the second finds nothing left and
  // reports. The report opens inside that second tick and must be expected before it.
  dialogs.Expect("Электросчетчики СЭТ-4ТМ не найдены...", IDOK);
  form->Timer1Timer();
  EXPECT_EQ(MercFind, nullptr);
  EXPECT_EQ(dialogs.Shown().back().caption, "ВНИМАНИЕ");
  EXPECT_TRUE(form->Timer1->isActive());
  // The search had moved the request to 240, so a 5 here shows that the window's own address was
  // put back.
  EXPECT_EQ(form->session().Request.Address, 5);
}

TEST_F(Set4Window, InterfaceDialogBuildsTheInterfaceByte) {
  auto form = Open();
  form->show();
  form->Timer1Timer();  // the access channel is open
  {
    Runner runner([&](QDialog& dialog) {
      auto& par = dynamic_cast<TSet4Par&>(dialog);
      EXPECT_FALSE(Child<QPushButton>(par, "BitBtnOk")->isEnabled());
      EXPECT_EQ(par.ChannelIndex(), 0);
      Child<QRadioButton>(par, "Chan1")->click();
      Child<QRadioButton>(par, "Parity1")->click();
      // A channel is already chosen when the dialog opens, and parity alone is not enough: OK
      // stays disabled until a speed is picked too.
      EXPECT_FALSE(Child<QPushButton>(par, "BitBtnOk")->isEnabled());
      Child<QRadioButton>(par, "Baud2")->click();
      EXPECT_TRUE(Child<QPushButton>(par, "BitBtnOk")->isEnabled());
      EXPECT_EQ(par.BaudIndex(), 2);
      par.show();
      QApplication::processEvents();
      EXPECT_FALSE(testsupport::Screenshot(par, "electricity_set4tm_interface").empty());
      // Clicking the real button matters: a disabled one ignores the click and result() would stay
      // at rejected, so no write would follow.
      Child<QPushButton>(par, "BitBtnOk")->click();
      return par.result();
    });
    form->mRS->trigger();
  }
  // The last exchange is the write itself, and comparing its body checks that the choices made in
  // the dialog reach the command sent. The address is recorded apart from the body.
  EXPECT_EQ(line_.Line().back().body, (Bytes{0x03, 0x15, 50}));
  EXPECT_EQ(form->PanelText(0), "Настройка интерфейса...Успешно...");
}

TEST_F(Set4Window, WritesAtTheBroadcastAddressAreRefusedBeforeAnyExchange) {
  testsupport::ScriptedDialogs dialogs;
  auto form = Open("0");
  dialogs.Expect("Установка времени по нулевому адресе не допускается", IDOK);
  form->SpeedButtonSetTime->click();
  dialogs.Expect("Установка адреса по нулевому адресе не допускается", IDOK);
  form->mChangeAddr->trigger();
  dialogs.Expect("Запись в счетчик по нулевому адресе не допускается", IDOK);
  form->mKu->trigger();
  // No poll has run in this test, so an empty record means that neither opening the window nor the
  // three refused commands sent anything.
  EXPECT_TRUE(line_.Line().empty());

  // 240 is the highest address a meter may have, so the prompt has to offer one from the start of
  // the range.
  auto meter = Open("240");
  dialogs.Expect("", IDOK, "0");  // the new address, offering 1
  dialogs.Expect("Задан неверный адрес 0. Адрес должен быть от 1 до 240 !", IDOK);
  meter->mChangeAddr->trigger();
  // The refusal is the last dialog shown, so the prompt with its offered value is the one before
  // it.
  EXPECT_EQ(dialogs.Shown()[dialogs.Shown().size() - 2].value, "1");
  EXPECT_TRUE(line_.Line().empty());
}

TEST_F(Set4Window, EnergyTableAndAJournal) {
  // The meter's 1000 must appear as 0,100 in the table, which is a division by 10000 shown with
  // three decimals and the session's comma.
  line_.Meter([](sim::Set4TmMeter& m) { m.energies[0x0000] = {1000, 0, 0, 0}; });
  auto form = Open();
  form->Timer1Timer();
  form->SpeedButtonEnergy->click();
  ASSERT_NE(ParTable, nullptr);
  EXPECT_TRUE(ParTable->DataReceived);
  EXPECT_EQ(Set4tmCell(ParTable->StringGrid1, 1, 1), "0,100");
  EXPECT_EQ(Set4tmCell(ParTable->StringGrid1, 27, 0), "От сброса за декабрь (кВт*ч)");
  ParTable->close();

  form->JournalItems[11]->trigger();  // journal 40
  EXPECT_EQ(Set4tmCell(form->StringGrid1, 1, 0), "Журнал времени сброса максимумов мощности по первому массиву профиля");
  EXPECT_EQ(Set4tmCell(form->StringGrid1, 1, 1), "Время  -  Причина");
  EXPECT_EQ(Set4tmCell(form->StringGrid1, 2, 1), "08:20:10  01/11/25  - сброс от интерфейсной команды");
  // The journal is written into the same grid that the poll fills, so automatic polling has to be
  // off or the next tick would overwrite it.
  EXPECT_FALSE(form->CheckBoxAuto->isChecked());
  EXPECT_FALSE(form->Timer1->isActive());
}

}  // namespace

namespace {

TEST_F(Set4Window, TimeOutAndAddressChange) {
  testsupport::ScriptedDialogs dialogs;
  auto form = Open();
  dialogs.Expect("", IDOK, "3");
  form->mTimeOut->trigger();
  // A plain number below the least is raised, here 3 to 10, whereas the texts in the loop below
  // are refused and leave the 10 in place.
  EXPECT_EQ(form->session().ExchangeTimeOut, 10) << "raised to the least";
  // A sign, a fraction or more than a window may wait: refused, kept.
  for (const char* typed : {"-5", "150,5", "1000000"}) {
    dialogs.Expect("", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 10 до 60000", IDOK);
    form->mTimeOut->trigger();
    EXPECT_EQ(form->session().ExchangeTimeOut, 10) << typed;
  }
  // Puts back the time-out of Open, as the exchanges from here on need an answer from the meter.
  form->session().ExchangeTimeOut = 60;
  form->Timer1Timer();
  dialogs.Expect("", IDOK, "5");
  dialogs.Expect("Новый адрес 5 должен отличаться от старого 5 !", IDOK);
  form->SpeedButton1->click();
  // 262 is refused, never taken as 6 (262 modulo 256); "6,0" is no address.
  dialogs.Expect("", IDOK, "262");
  dialogs.Expect("Задан неверный адрес 262. Адрес должен быть от 1 до 240 !", IDOK);
  form->SpeedButton1->click();
  dialogs.Expect("", IDOK, "6,0");
  dialogs.Expect("Значение «6,0» не принято: введите число от 1 до 240", IDOK);
  form->SpeedButton1->click();
  // Checked after all three refusals: the same address, one out of range and one that is not a
  // whole number must each leave the request at 5.
  EXPECT_EQ(form->session().Request.Address, 5);
  dialogs.Expect("", IDOK, "6");
  dialogs.Expect("Адрес упешно изменен с 5 на 6", IDOK);
  form->SpeedButton1->click();
  // The form must follow the meter to 6. If only one of them changed, the poll below would ask at
  // an address where nobody answers.
  EXPECT_EQ(form->session().Request.Address, 6);
  EXPECT_TRUE(form->Timer1->isActive());
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh()) << "the meter answers at its new address";
}

// The address typed at the main window's prompt that is no byte is refused
// with its range: no window opens and nothing goes to the line (300 is not
// meter 44).
TEST_F(Set4Window, TypedAddressOutOfRangeOpensNoWindow) {
  // The cases cover plain text, digits followed by a letter, values above a byte and a negative
  // one. "256,583914" has a well-formed password, so the address alone must cause the refusal.
  for (const char* text : {"abc", "7x", "300", "256,583914", "-1"}) {
    SCOPED_TRACE(text);
    // Built anew for each text, so the count of exactly one message below belongs to that text
    // only.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("от 0 до 255", IDOK);
    EXPECT_EQ(electricity::MakeSet4Tm2Window(nullptr, text, 3), nullptr);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_TRUE(foundation::HoldsFieldRangeMessage(dialogs.Shown()[0].text)) << dialogs.Shown()[0].text;
  }
  EXPECT_TRUE(line_.Line().empty()) << "nothing sent";
  // The counter-check: the same call with a good address and password does give a window, so the
  // nulls above come from the texts.
  EXPECT_NE(electricity::MakeSet4Tm2Window(nullptr, "44,583914", 3), nullptr);
}

// A typed password that is not six characters opens no window either: it
// is never cut to its first six ("5839145" is not "583914") nor swapped for
// the default password.
TEST_F(Set4Window, TypedPasswordOfOtherThanSixCharactersOpensNoWindow) {
  // The passwords have seven characters, four characters, and six letters that are Cyrillic. The
  // last shows that the right length is not enough, since the characters must be ASCII too.
  for (const char* text : {"44,5839145", "44,5839", "44,пароль"}) {
    SCOPED_TRACE(text);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Пароль 2 уровня: Значение «", IDOK);
    EXPECT_EQ(electricity::MakeSet4Tm2Window(nullptr, text, 3), nullptr);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_NE(dialogs.Shown()[0].text.find("введите 6 символов ASCII"), std::string::npos) << dialogs.Shown()[0].text;
  }
  EXPECT_TRUE(line_.Line().empty()) << "nothing sent";
}

}  // namespace
