// The PSCh-3TA window against the simulated meter on a pseudo-terminal: the
// main read filling 21 rows (screenshot) and the settings kept, the error
// box of a silent meter, the address search with its dialog (screenshot),
// "Прервать", a table, the password change, and the settings dialog
// (screenshot) writing only what changed.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "electricity/ui/merc_find_form.h"
#include "electricity/ui/meters_windows.h"
#include "electricity/ui/psch3ta_form.h"
#include "electricity/ui/psch_set_form.h"
#include "electricity/ui/register_electricity.h"
#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "services/current_connection.h"
#include "sim/psch3ta_meter_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/operator_close.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

constexpr int kPsch3taWindowCom = 75;

template <class W>
W* Psch3taChild(QWidget& parent, const char* name) {
  W* child = parent.findChild<W*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

std::string Psch3taCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Installs a runner for the modal dialogs of a test and puts the old one
// back.
struct Psch3taRunner {
  explicit Psch3taRunner(ModalRunner runner) : previous(foundation::SetModalRunner(std::move(runner))) {}
  ~Psch3taRunner() { foundation::SetModalRunner(previous); }
  ModalRunner previous;
};

class Psch3taWindow : public testsupport::MeterWindowTest<sim::Psch3taMeter, kPsch3taWindowCom, std::string> {
 protected:
  Psch3taWindow() { program_folder_too_ = false; }
  void TearDown() override {
    electricity::DeleteMercFind();
    MeterWindowTest::TearDown();
  }
  std::unique_ptr<TFPsch3ta> Open(const std::string& text = "12") {
    auto form = std::make_unique<TFPsch3ta>(nullptr, kPsch3taWindowCom, text);
    FPsch3ta = form.get();
    return form;
  }
  std::vector<std::string> Requests() {
    return WithMeter([](sim::Psch3taMeter& m) { return m.requests; });
  }
  void ClearHeard() {
    WithMeter([](sim::Psch3taMeter& m) {
      m.requests.clear();
      m.group_commands.clear();
      return 0;
    });
  }
  // The commands heard (group requests whole, without their sum), waiting
  // for `expected` of them: group requests are not answered.
  std::vector<std::string> Commands(size_t expected) {
    testsupport::WaitUntil([&] { return Requests().size() >= expected; });
    std::vector<std::string> out;
    for (const std::string& r : Requests())
      out.push_back(r[0] == '@' ? r.substr(0, r.size() - 2) : r.substr(9, r.size() - 11));
    return out;
  }
};

TEST_F(Psch3taWindow, MainReadFillsTwentyOneRowsAndTheSettingsGoBack) {
  ini_->WriteBool("FPsch3ta", "Log", true);
  auto form = Open();
  EXPECT_EQ(form->windowTitle().toStdString(), "Электросчетчик ПСЧ-3ТА.04.1");
  EXPECT_EQ(form->StringGrid1->rowCount(), 45);
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 1000);
  EXPECT_TRUE(form->BaudItems[3]->isChecked());
  // The journal menu is there in an ordinary copy too, and keeps its
  // setting.
  ASSERT_NE(form->mLog, nullptr);
  EXPECT_TRUE(form->mLog->isChecked());
  EXPECT_TRUE(form->mLogMenu->menuAction()->isVisible());
  EXPECT_EQ(form->mLogMenu->title().toStdString(), "&Журнал обмена");
  EXPECT_EQ(form->mLog->text().toStdString(),
            "Вести журнал обмена с электросчетчиком ПСЧ-3ТА.04.1 (\"Psch3ta.log\")");

  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(form->PanelText(0), "Чтение номер 1");
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  EXPECT_EQ(form->PanelText(2), "Адрес: 12");
  EXPECT_EQ(form->windowTitle().toStdString().rfind("Электросчетчик ПСЧ-xТА №12  [", 0), 0u);
  EXPECT_EQ(Psch3taCell(form->StringGrid1, 0, 0), " Параметр");
  EXPECT_EQ(Psch3taCell(form->StringGrid1, 1, 1), "12:30:45");
  EXPECT_EQ(Psch3taCell(form->StringGrid1, 21, 0), "Статус разрешения однотарифного режима");
  for (int row = 1; row <= 21; ++row) EXPECT_FALSE(Psch3taCell(form->StringGrid1, row, 1).empty()) << row;
  const std::string energy = Psch3taCell(form->StringGrid1, 5, 1);
  EXPECT_TRUE(energy == "123.456 кВт*ч" || energy == "123,456 кВт*ч") << energy;
  EXPECT_FALSE(form->Timer1->isActive()) << "no auto-update: the timer waits for \"Обновить\"";
  EXPECT_NE(testsupport::ReadFileBytes(dir_.File("Psch3ta.log")).find("Получен правильный ответ ..."),
            std::string::npos);

  form->resize(838, 694);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "electricity_psch3ta_window").empty());

  // Auto-update: the next read 10 s later.
  form->CheckBoxAuto->click();
  form->Timer1Timer();
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 10000);

  form->BaudItems[5]->trigger();
  EXPECT_FALSE(form->session().ChannelOpen);
  form->close();
  EXPECT_EQ(ParamsIni->ReadInteger("FPsch3ta", "BaudRate", -1), 9600);
  EXPECT_EQ(ParamsIni->ReadInteger("FPsch3ta", "ExchangeTimeOut", -1), 500);
  EXPECT_GT(ParamsIni->ReadInteger("FPsch3ta", "Col0", -1), 0);

  // A stored speed not among the six is not taken: the window opens at
  // 2400 and ticks it.
  ParamsIni->WriteInteger("FPsch3ta", "BaudRate", 19200);
  ParamsIni->WriteInteger("FPsch3ta", "ExchangeTimeOut", 10);
  auto again = Open("12,abcde");
  EXPECT_EQ(again->session().BaudRate, 2400);
  for (size_t i = 0; i < again->BaudItems.size(); ++i)
    EXPECT_EQ(again->BaudItems[i]->isChecked(), TFPsch3ta::kBauds[i] == 2400) << TFPsch3ta::kBauds[i];
  EXPECT_EQ(again->session().ExchangeTimeOut, 50);
  EXPECT_EQ(std::string(again->session().Record.password), "abcde");
}

TEST_F(Psch3taWindow, SilentMeterShowsTheBoxAndStopsThePoll) {
  WithMeter([](sim::Psch3taMeter& m) { return m.fault = sim::Psch3taMeter::Fault::kSilent; });
  auto form = Open();
  form->session().ExchangeTimeOut = 50;
  form->CheckBoxAuto->setChecked(true);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Электросчетчик ПСЧ-3ТА.04.1 не отвечает...", IDOK);
  form->Timer1Timer();
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
  EXPECT_EQ(form->PanelText(1), "Электросчетчик ПСЧ-3ТА.04.1 не отвечает...");
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_TRUE(form->CheckBoxAuto->isChecked()) << "the box stays; \"Обновить\" resumes";
  EXPECT_EQ(Commands(10).size(), 10u);
  form->SpeedButtonRenew->click();
  EXPECT_TRUE(form->Timer1->isActive());
}

// A silent meter polled by the window's timer: each request is tried ten
// times, each try waiting its time-out. An Esc, a click on "Закрыть окно" or
// the window's close, posted from another thread once the meter has heard
// the poll's first request, is taken within half a second; the poll ends
// with no further try and no error box.
TEST_F(Psch3taWindow, ASilentMeterLetsTheWindowCloseDuringThePoll) {
  WithMeter([](sim::Psch3taMeter& m) { return m.fault = sim::Psch3taMeter::Fault::kSilent; });
  for (const auto& [way, name] : testsupport::kCloseWays) {
    SCOPED_TRACE(name);
    ClearHeard();
    auto form = Open();
    testsupport::ScriptedDialogs dialogs;
    std::atomic<bool> finished{false};
    QElapsedTimer posted;
    std::atomic<qint64> taken_ms{-1};
    size_t heard_at_close = 0;
    QObject::connect(form.get(), &QDialog::finished, [&] {
      if (posted.isValid()) taken_ms = posted.elapsed();
      heard_at_close = Requests().size();
      finished = true;
    });
    form->show();
    const std::function<void()> post = testsupport::PrepareClose(way, form.get(), form->SpeedButtonClose);
    // The poll's first request heard, the operator's event is posted from
    // outside the window's thread, which is then inside the exchange.
    std::atomic<bool> stop{false};
    std::thread operator_thread([&] {
      if (!testsupport::WaitUntil([&] { return stop || !Requests().empty(); })) return;
      if (stop) return;
      posted.start();
      post();
    });
    const bool ended = testsupport::PumpEventsUntil([&] { return finished.load(); });
    const qint64 poll_ended_ms = posted.isValid() ? posted.elapsed() : -1;
    stop = true;
    operator_thread.join();
    ASSERT_TRUE(ended);
    EXPECT_GE(taken_ms.load(), 0);
    EXPECT_LT(taken_ms.load(), 500) << "the window takes the event during the exchange";
    EXPECT_LT(poll_ended_ms, 500) << "the poll ends with the window";
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(dialogs.Shown().empty()) << "no error box over a closed window";
    EXPECT_EQ(Requests().size(), heard_at_close) << "no try after the close";
    EXPECT_LT(heard_at_close, 10u) << "the ten tries of the silent meter are not waited out";
  }
}

TEST_F(Psch3taWindow, SearchFindsTheMeterAndBreakReturnsWithoutABox) {
  WithMeter([](sim::Psch3taMeter& m) { return m.address = 500; });
  auto form = Open();
  // Long enough for the meter at 500 to answer in time on a loaded machine;
  // the few silent addresses asked cost one time-out each.
  form->session().ExchangeTimeOut = 500;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Задайте адрес 0..999", IDOK, "499");
  form->mStartAdr->trigger();
  ASSERT_NE(MercFind, nullptr);
  EXPECT_EQ(MercFind->Label1->text().toStdString(), "Выполняется поиск электросчетчиков ПСЧ-3ТА...");
  EXPECT_EQ(MercFind->CGauge1->maximum(), 999);
  EXPECT_TRUE(form->session().Searching);
  form->Timer1Timer();  // 499: silent, one attempt, no box
  form->Timer1Timer();  // 500
  EXPECT_EQ(MercFind->FoundAddresses, "500");
  MercFind->Timer1Timer();
  EXPECT_EQ(MercFind->CGauge1->value(), 500);
  EXPECT_FALSE(testsupport::Screenshot(*MercFind, "electricity_psch3ta_search").empty());
  EXPECT_EQ(Commands(2).size(), 2u);
  form->session().SearchAddress = 998;
  form->Timer1Timer();  // 999
  dialogs.Expect("Найдены электросчетчики: 500", IDOK);
  form->Timer1Timer();
  EXPECT_EQ(MercFind, nullptr);
  EXPECT_FALSE(form->session().Searching);
  EXPECT_EQ(form->session().Record.address, 500);
  // The next tick reads the meter found.
  form->Timer1Timer();
  EXPECT_EQ(form->PanelText(2), "Адрес: 500");
  EXPECT_TRUE(form->DataFresh());

  // "Прервать": back to 500, no box (an unexpected box fails the test).
  dialogs.Expect("Задайте адрес 0..999", IDOK, "10");
  form->mStartAdr->trigger();
  ASSERT_NE(MercFind, nullptr);
  form->Timer1Timer();
  MercFind->BitBtnBreak->click();
  form->Timer1Timer();
  EXPECT_EQ(MercFind, nullptr);
  EXPECT_EQ(form->session().Record.address, 500);
  EXPECT_EQ(dialogs.Shown().size(), 3u);

  // An address out of range is refused with the prompt's words.
  dialogs.Expect("Задайте адрес 0..999", IDOK, "1000");
  dialogs.Expect("Задайте адрес 0..999", IDOK);
  form->mByAdr->trigger();
  EXPECT_EQ(form->session().Record.address, 500);
}

TEST_F(Psch3taWindow, TableAddressAndPassword) {
  auto form = Open();
  form->CheckBoxAuto->setChecked(true);
  form->mHolidays->trigger();
  EXPECT_FALSE(form->CheckBoxAuto->isChecked());
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(Psch3taCell(form->StringGrid1, 1, 0), "Таблица праздничных дней");
  EXPECT_EQ(Psch3taCell(form->StringGrid1, 17, 0), "День номер 16");
  EXPECT_EQ(Psch3taCell(form->StringGrid1, 2, 1), "01  янв");
  EXPECT_EQ(form->PanelText(0), "Данные получены...");
  EXPECT_TRUE(form->DataFresh());

  testsupport::ScriptedDialogs dialogs;
  ClearHeard();
  // A password that is not five characters 0..9 A..Z is refused with a box
  // naming its form; nothing is sent (a longer one is not cut to five).
  for (const char* typed : {"ab", "abcdefg", "ab-de"}) {
    SCOPED_TRACE(typed);
    dialogs.Expect("Задайте 5 символов 0..9 A..Z", IDOK, typed);
    dialogs.Expect(std::string("Пароль: Значение «") + typed + "» не принято: введите 5 символов 0..9 A..Z", IDOK);
    form->mChangeParol->trigger();
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(std::string(form->session().Record.password), "70358");
  }
  dialogs.Expect("Задайте 5 символов 0..9 A..Z", IDOK, "abcde");
  dialogs.Expect("Установлен новый пароль: ABCDE", IDOK);
  form->mChangeParol->trigger();
  EXPECT_EQ(std::string(form->session().Record.password), "ABCDE");

  dialogs.Expect("Задайте адрес 0..999", IDOK, "77");
  dialogs.Expect("Установлен новый адрес 77", IDOK);
  form->mChangeAdr->trigger();
  EXPECT_EQ(form->session().Record.address, 77);
  EXPECT_EQ(WithMeter([](sim::Psch3taMeter& m) { return m.address; }), 77);

  ClearHeard();
  dialogs.Expect("Время и дата установлены групповой командой...", IDOK);
  form->SpeedButtonSetTime->click();
  EXPECT_EQ(Commands(2).size(), 2u);
  EXPECT_EQ(dialogs.Shown().back().caption, "ОК");
}

// A connection text whose address is not 0..999 or whose password is not
// five characters opens no window: a box names the field, nothing is sent.
TEST_F(Psch3taWindow, ConnectionTextsAreTakenWholeOrOpenNoWindow) {
  const struct {
    const char* typed;
    const char* box;
  } refused[] = {
      {"1012", "Адрес электросчетчика: Значение «1012» не принято: введите число от 0 до 999"},
      {"12a", "Адрес электросчетчика: Значение «12a» не принято: введите число от 0 до 999"},
      {"12,2896912", "Пароль: Значение «2896912» не принято: введите 5 символов 0..9 A..Z"},
      {"12,289", "Пароль: Значение «289» не принято: введите 5 символов 0..9 A..Z"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.typed);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(c.box, IDOK);
    std::unique_ptr<QDialog> window = electricity::MakePsch3taWindow(nullptr, c.typed, kPsch3taWindowCom);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    if (window) window->close();
    FPsch3ta = nullptr;
  }
  EXPECT_TRUE(Requests().empty());
  std::unique_ptr<QDialog> window = electricity::MakePsch3taWindow(nullptr, "12,28969", kPsch3taWindowCom);
  ASSERT_NE(window, nullptr);
  auto& form = dynamic_cast<TFPsch3ta&>(*window);
  EXPECT_EQ(form.session().Record.address, 12);
  EXPECT_EQ(std::string(form.session().Record.password), "28969");
  form.Timer1->stop();
  window->close();
  FPsch3ta = nullptr;
}

TEST_F(Psch3taWindow, SettingsDialogWritesOnlyWhatChanged) {
  WithMeter([](sim::Psch3taMeter& m) { return m.power_limit = 100; });
  auto form = Open();
  ASSERT_TRUE(form->session().InitPort());
  struct Case {
    const char* name;
    std::function<void(TFPSCHSet&)> edit;
    std::vector<std::string> written;
  };
  const std::vector<Case> cases = {
      {"no change", [](TFPSCHSet&) {}, {}},
      {"display time", [](TFPSCHSet& d) { Psch3taChild<QSpinBox>(d, "UpDownIndTime")->setValue(9); }, {"^WYNYNYNYN", "^T09"}},
      {"power limit", [](TFPSCHSet& d) { Psch3taChild<QSpinBox>(d, "UpDownPowerLimit")->setValue(123); }, {"C", "@70358L05123"}},
      {"no transitions", [](TFPSCHSet& d) { d.RadioGroupSeazon->button(2)->click(); }, {"@70358ZN"}},
      {"power control", [](TFPSCHSet& d) { d.RadioGroupRegim->button(3)->click(); }, {"GC"}},
  };
  bool shot = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t reads = 8;
    ClearHeard();
    Psch3taRunner runner([&](QDialog& dialog) {
      auto* set = dynamic_cast<TFPSCHSet*>(&dialog);
      EXPECT_NE(set, nullptr);
      if (!set) return int(QDialog::Rejected);
      EXPECT_EQ(FPSCHSet, set);
      EXPECT_EQ(set->windowTitle().toStdString(), "Настройка электросчетчика ПСЧ-xТА");
      EXPECT_EQ(Psch3taChild<QSpinBox>(*set, "UpDownCategory")->value(), 5);
      EXPECT_EQ(Psch3taChild<QTabWidget>(*set, "PageControl1")->count(), 6);
      if (!shot) {
        set->show();
        QApplication::processEvents();
        EXPECT_FALSE(testsupport::Screenshot(*set, "electricity_psch3ta_settings").empty());
        shot = true;
      }
      c.edit(*set);
      return int(QDialog::Accepted);
    });
    form->SpeedButtonSetupClick();
    const std::vector<std::string> heard = Commands(reads + c.written.size());
    ASSERT_GE(heard.size(), reads);
    EXPECT_EQ(heard[0], "C");
    EXPECT_EQ(std::vector<std::string>(heard.begin() + reads, heard.end()), c.written);
    EXPECT_EQ(FPSCHSet, nullptr);
  }

  // The page buttons act at once, also when the dialog is then cancelled.
  ClearHeard();
  Psch3taRunner runner([&](QDialog& dialog) {
    auto* set = dynamic_cast<TFPSCHSet*>(&dialog);
    if (!set) return int(QDialog::Rejected);
    Psch3taChild<QSpinBox>(*set, "UpDownHoliday")->setValue(3);
    Psch3taChild<QPushButton>(*set, "ButtonHRead")->click();
    EXPECT_EQ(Psch3taChild<QLineEdit>(*set, "EditHDay")->text().toStdString(), "8");
    EXPECT_EQ(Psch3taChild<QLineEdit>(*set, "EditHMonth")->text().toStdString(), "3");
    EXPECT_EQ(Psch3taChild<QLabel>(*set, "LabelHResult")->text().toStdString(), "Прочитано...");
    Psch3taChild<QLineEdit>(*set, "EditTHour")->setText("6");
    Psch3taChild<QLineEdit>(*set, "EditTMinute")->setText("30");
    Psch3taChild<QPushButton>(*set, "ButtonWrTarif")->click();  // no tariff chosen
    EXPECT_EQ(Psch3taChild<QLabel>(*set, "LabelTResult")->text().toStdString(), "Не удалось записать...");
    set->RadioGroupPikDay->button(1)->click();
    set->RadioGroupPikNum->button(0)->click();
    // A typed hour, minute or length outside its range or with a leftover
    // is refused with the range on the page's label and nothing is sent
    // (an hour of 24 or "18,5" is not written as 24 or 18).
    const struct {
      const char* hour;
      const char* minute;
      const char* length;
      const char* label;
    } refused[] = {
        {"24", "0", "60", "Значение «24» не принято: введите число от 0 до 23"},
        {"18,5", "0", "60", "Значение «18,5» не принято: введите число от 0 до 23"},
        {"18", "", "60", "Значение «» не принято: введите число от 0 до 59"},
        {"18", "0", "256", "Значение «256» не принято: введите число от 0 до 255"},
    };
    for (const auto& r : refused) {
      Psch3taChild<QLineEdit>(*set, "EditPHour")->setText(r.hour);
      Psch3taChild<QLineEdit>(*set, "EditPMinute")->setText(r.minute);
      Psch3taChild<QLineEdit>(*set, "EditPLength")->setText(r.length);
      Psch3taChild<QPushButton>(*set, "ButtonWrPik")->click();
      EXPECT_EQ(Psch3taChild<QLabel>(*set, "LabelPResult")->text().toStdString(), r.label);
    }
    Psch3taChild<QLineEdit>(*set, "EditPHour")->setText("18");
    Psch3taChild<QLineEdit>(*set, "EditPMinute")->setText("0");
    Psch3taChild<QLineEdit>(*set, "EditPLength")->setText("60");
    Psch3taChild<QPushButton>(*set, "ButtonWrPik")->click();
    EXPECT_EQ(Psch3taChild<QLabel>(*set, "LabelPResult")->text().toStdString(), "Записано...");
    return int(QDialog::Rejected);
  });
  form->SpeedButtonSetupClick();
  const std::vector<std::string> heard = Commands(11);
  ASSERT_EQ(heard.size(), 11u);
  EXPECT_EQ(heard[8], "]R03");
  EXPECT_EQ(heard[9], "C") << "the zone goes out for the category read just before";
  EXPECT_EQ(heard[10], "@70358A05111800060B01");
}

// The line search's "Приборы" entry for this meter behind a line adapter:
// the family registers the window by its class name, and it opens with the
// typed address and password on the adapter's line address and reads.
TEST_F(Psch3taWindow, OpensBehindALineAdapterFromTheLineSearch) {
  devkit::ForgetFamily("electricity");
  devkit::RegisterFamily("electricity", &electricity::RegisterElectricity);
  const devkit::AdapterWindowMaker* make = devkit::FindAdapterInstrumentWindow("TFPsch3ta");
  ASSERT_NE(make, nullptr);
  std::unique_ptr<QDialog> window = (*make)(nullptr, "12", kPsch3taWindowCom);
  auto* form = dynamic_cast<TFPsch3ta*>(window.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(FPsch3ta, form);
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(form->PanelText(2), "Адрес: 12");
  form->close();
  devkit::ForgetFamily("electricity");
}

}  // namespace
