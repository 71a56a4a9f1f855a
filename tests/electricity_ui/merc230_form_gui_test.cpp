// The Mercury 230 window against the simulated meter on a pseudo-terminal:
// a poll filling the grid (screenshot), the timer's arming, the error box
// that stops it, the journal menu's reveal and the settings, the energy
// table window (screenshot, export text, closing while it fills), the
// search dialog (screenshot, break, one search at a time), the address
// change's checks and the opening from the instrument registry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <string>

#include "electricity/merc230_pty_fixture.h"
#include "electricity/ui/merc230_form.h"
#include "electricity/ui/merc_find_form.h"
#include "electricity/ui/meters_windows.h"
#include "electricity/ui/par_table_form.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/modal_runner.h"
#include "instruments/device_windows.h"
#include "instruments/meter_devices.h"
#include "services/current_connection.h"
#include "support/data_folder.h"
#include "support/layout_check.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

void Key(QWidget* widget, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(widget, &press);
}

class Merc230Window : public testsupport::Merc230Pty {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    Merc230Pty::SetUp();
    saved_connection_ = CurrentConnection;
    CurrentConnection = &connection_;
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    DataFolder = dir_.path();
  }
  void TearDown() override {
    electricity::DeleteMercFind();
    ParamsIni = saved_ini_;
    CurrentConnection = saved_connection_;
  }
  std::unique_ptr<TMerc230> Open(const std::string& address = "17") {
    auto form = std::make_unique<TMerc230>(nullptr, testsupport::kMerc230Com, address);
    form->session().ExchangeTimeOut = 1000;
    form->ExchangeTimeOut = 1000;
    return form;
  }

  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
  testsupport::ScopedDataFolder saved_folders_;
};

TEST_F(Merc230Window, PollFillsTheGridGreenAndArmsTheTimer) {
  auto form = Open();
  EXPECT_EQ(form->windowTitle().toStdString(), "Merc230");
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 1000);
  EXPECT_EQ(form->StringGrid1->rowCount(), 47);
  EXPECT_EQ(Cell(form->StringGrid1, 0, 0), " Параметр");
  EXPECT_EQ(Cell(form->StringGrid1, 0, 1), " Значение");
  const struct {
    QToolButton* button;
    const char* caption;
  } buttons[] = {{form->SpeedButtonRenew, "Обновить"},
                 {form->SpeedButtonEnergy, "Накопленная энергия"},
                 {form->SpeedButtonSetTime, "Установить время"},
                 {form->SpeedButton1, "Смена адреса"},
                 {form->SpeedButtonClose, "Закрыть окно"}};
  for (const auto& b : buttons) EXPECT_EQ(b.button->text().toStdString(), b.caption);
  EXPECT_EQ(form->mLogES->actions().size(), 36 + 5);  // the items and the separators of their groups
  EXPECT_EQ(form->JournalItems[20]->objectName().toStdString(), "mExRetMin");
  EXPECT_FALSE(form->mLogMenu->menuAction()->isVisible()) << "no service copy";

  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(form->PanelText(0), "ОК");
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  EXPECT_EQ(form->PanelText(2), "Адрес: 17");
  EXPECT_EQ(form->windowTitle().toStdString().rfind("Меркурий-230 адрес 17  [", 0), 0u);
  EXPECT_EQ(Cell(form->StringGrid1, 27, 0), "Напряжения по фазам");
  EXPECT_EQ(Cell(form->StringGrid1, 27, 1), "U1=229,05 В  U2=230,00 В  U3=229,99 В");
  // The user's decimal separator ("," under ru_RU, "." under C).
  EXPECT_EQ(Cell(form->StringGrid1, 41, 1), std::string("1234") + foundation::SystemDecimalSeparator() + "567");
  EXPECT_FALSE(form->Timer1->isActive()) << "without auto-update the pass leaves the timer stopped";
  EXPECT_EQ(form->Timer1->interval(), 1000);

  form->CheckBoxAuto->click();
  EXPECT_TRUE(form->Timer1->isActive());
  form->Timer1Timer();
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 10000);
  EXPECT_EQ(form->PanelText(0), "ОК");

  form->resize(799, 652);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "meters_merc230_window").empty());
  {
    // The value column whole in the grid's visible part ("Интерфейсы" holds
    // the longest value): the window widened to it, none hidden behind the
    // scroll bar.
    testsupport::ScopedViewCutsFail view_cuts;
    EXPECT_TRUE(testsupport::TextFaults(form.get()).empty());
    EXPECT_LE(form->StringGrid1->columnWidth(0) + form->StringGrid1->columnWidth(1),
              form->StringGrid1->viewport()->width());
  }

  // Ctrl+Shift+L reveals the journal menu; Esc closes and writes the settings.
  Key(form.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(form->mLogMenu->menuAction()->isVisible());
  form->mClearOnRenew->setChecked(true);
  Key(form.get(), Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(ParamsIni->ReadBool("Merc230", "ClearOnRenew", false));
  EXPECT_EQ(ParamsIni->ReadInteger("Merc230", "ExchangeTimeOut", 0), 1000);
}

TEST_F(Merc230Window, StatusPanelsAndTheValueColumnHoldTheirWholeTexts) {
  auto form = Open();
  form->resize(799, 652);
  form->show();
  form->Timer1Timer();
  ASSERT_EQ(form->PanelText(2), "Адрес: 17");
  QApplication::processEvents();
  // The status panels; the frame's refusal label, hidden while nothing is
  // refused, is no panel.
  QList<QLabel*> panels = form->StatusBar1->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  panels.removeIf([](const QLabel* label) { return label->objectName() == "RefusalLabel"; });
  ASSERT_EQ(panels.size(), 3);
  for (int i : {0, 2}) {
    const QLabel* panel = panels[i];
    EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(panel->text()))
        << i << " \"" << panel->text().toStdString() << "\"";
  }
  const QFontMetrics metrics(form->StringGrid1->font());
  for (int row = 1; row < form->StringGrid1->rowCount(); ++row) {
    const QString text = QString::fromStdString(Cell(form->StringGrid1, row, 1));
    EXPECT_GT(form->StringGrid1->columnWidth(1), metrics.horizontalAdvance(text)) << row << " " << text.toStdString();
  }
  // A long message is cut in its own panel; the window keeps its width
  // (its own, or what its value column asked for).
  const int width = form->width();
  EXPECT_GE(width, 799);
  form->SetPanel(1, std::string(300, 'x'));
  QApplication::processEvents();
  EXPECT_EQ(form->width(), width);
  EXPECT_GE(panels[2]->width(), panels[2]->fontMetrics().horizontalAdvance(panels[2]->text()));
  form->close();
}

TEST_F(Merc230Window, ErrorsStopThePollWithTheBoxAndTheTimeoutIsKept) {
  testsupport::ScriptedDialogs dialogs;
  auto form = Open();
  Meter([](sim::Mercury230Meter& m) { m.silent = true; return 0; });
  form->CheckBoxAuto->setChecked(true);
  dialogs.Expect("Меркурий-230 не отвечает...", IDOK);
  form->Timer1Timer();
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(form->PanelText(1), "Меркурий-230 не отвечает...");
  EXPECT_EQ(dialogs.Shown().back().caption, "ВНИМАНИЕ");
  EXPECT_FALSE(form->DataFresh());
  EXPECT_TRUE(form->CheckBoxAuto->isChecked()) << "the check box stays as it was";

  // A meter without clock: no box, the set-time button goes.
  Meter([](sim::Mercury230Meter& m) {
    m.silent = false;
    m.has_clock = false;
    return 0;
  });
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_TRUE(form->SpeedButtonSetTime->isHidden());
  EXPECT_EQ(Cell(form->StringGrid1, 1, 1), "-");

  // The time-out: under 50 becomes 50 and is written at once.
  dialogs.Expect("Задайте таймаут в мс...", IDOK, "10");
  form->mTimeout->trigger();
  EXPECT_EQ(form->ExchangeTimeOut, 50);
  EXPECT_EQ(ParamsIni->ReadInteger("Merc230", "ExchangeTimeOut", 0), 50);
}

TEST_F(Merc230Window, ServiceCopyShowsTheJournalMenuAndKeepsTheStoredFlag) {
  ParamsIni->WriteBool("Merc230", "Log", true);
  {
    auto plain = Open();  // no marker: journaling off whatever was stored
    EXPECT_FALSE(plain->mLog->isChecked());
    EXPECT_FALSE(plain->Log()->on());
  }
  ProgramFolder = dir_.path();
  testsupport::WriteFileBytes(dir_.File("ormix.iss"), "");
  auto form = Open();
  EXPECT_TRUE(form->mLogMenu->menuAction()->isVisible());
  EXPECT_TRUE(form->mLog->isChecked());
  EXPECT_TRUE(form->Log()->on());
  EXPECT_EQ(form->Log()->file_name(), dir_.File("Merc230.log"));
  form->mLog->trigger();  // off
  EXPECT_FALSE(form->Log()->on());
  form->close();
  EXPECT_FALSE(ParamsIni->ReadBool("Merc230", "Log", true));
}

TEST_F(Merc230Window, WithoutAConnectionThePollAndCommandsOnlyReport) {
  testsupport::ScriptedDialogs dialogs;
  CurrentConnection = nullptr;
  auto form = Open();
  dialogs.Expect("Не удалось послать запрос...", IDOK);
  form->Timer1Timer();
  EXPECT_FALSE(form->Timer1->isActive());
  dialogs.Expect("Не удалось послать запрос...", IDOK);
  form->mM230ResetClick();
  EXPECT_TRUE(Requests().empty());
}

TEST_F(Merc230Window, EnergyTableFillsExportsAndSurvivesClosing) {
  Meter([](sim::Mercury230Meter& m) {
    m.energy_arrays[0x0000] = {1234005, -1, 0, 7};
    return 0;
  });
  auto form = Open();
  form->Timer1Timer();
  form->SpeedButtonEnergyClick();
  ASSERT_NE(ParTable, nullptr);
  TParTable* table = ParTable;
  EXPECT_EQ(table->windowTitle().toStdString(), "Накопленная энергия: " + form->windowTitle().toStdString());
  EXPECT_TRUE(table->DataReceived);
  EXPECT_EQ(table->PanelText(1).toStdString(), "Данные получены...");
  EXPECT_EQ(table->PanelText(0).toStdString().rfind("Время чтения: ", 0), 0u);
  EXPECT_EQ(Cell(table->StringGrid1, 0, 1), "Активная +");
  EXPECT_EQ(Cell(table->StringGrid1, 1, 0), "От сброса по сумме тарифов (кВт*ч)");
  EXPECT_EQ(Cell(table->StringGrid1, 1, 1), "1234,005");
  EXPECT_EQ(Cell(table->StringGrid1, 1, 2), "НЕТ");
  EXPECT_EQ(Cell(table->StringGrid1, 27, 0), "От сброса за декабрь (кВт*ч)");

  // The CSV text: ";" between cells, decimal commas kept, CR LF after rows.
  const std::string csv = foundation::GridFileText(table->StringGrid1, true);
  EXPECT_NE(csv.find("Параметр;Активная +;Активная -;Реактивная +;Реактивная -\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("От сброса по сумме тарифов (кВт*ч);1234,005;НЕТ;0,000;0,007\r\n"), std::string::npos);

  // Layout: 40 and 15 percent of the grid's visible width, none narrower
  // than its texts, every column in view; the window never narrower than
  // 200 pixels nor than its columns' texts.
  const auto columns_in_view = [table] {
    int sum = 0;
    for (int c = 0; c < table->StringGrid1->columnCount(); ++c) sum += table->StringGrid1->columnWidth(c);
    return sum <= table->StringGrid1->viewport()->width();
  };
  table->resize(1000, 400);
  QApplication::processEvents();
  const int visible = table->StringGrid1->viewport()->width();
  EXPECT_EQ(table->StringGrid1->columnWidth(0), visible * 40 / 100);
  EXPECT_EQ(table->StringGrid1->columnWidth(4), visible * 15 / 100);
  EXPECT_TRUE(columns_in_view());
  table->resize(600, 400);
  EXPECT_GT(table->StringGrid1->columnWidth(0), 240) << "40 percent of 600 would cut the row names";
  EXPECT_LT(QFontMetrics(table->StringGrid1->font()).horizontalAdvance(
                QString::fromStdString(Cell(table->StringGrid1, 3, 0))),  // the longest row name
            table->StringGrid1->columnWidth(0));
  EXPECT_GE(table->StringGrid1->columnWidth(4), 90);
  table->resize(100, 400);
  QApplication::processEvents();
  EXPECT_GE(table->width(), 200);
  EXPECT_TRUE(columns_in_view());
  table->resize(671, 597);
  QApplication::processEvents();
  EXPECT_TRUE(columns_in_view());
  EXPECT_FALSE(testsupport::Screenshot(*table, "meters_energy_table").empty());
  Key(table, Qt::Key_Return);
  EXPECT_EQ(ParTable, nullptr);

  // Closed while the window lets messages run before its first request:
  // the read stops at once, nothing is written into the closed window.
  Meter([](sim::Mercury230Meter& m) { m.requests.clear(); return 0; });
  QTimer::singleShot(0, [] {
    if (ParTable) ParTable->close();
  });
  form->SpeedButtonEnergyClick();
  EXPECT_LE(Requests().size(), 2u);
  QApplication::processEvents();
}

TEST_F(Merc230Window, SearchDialogShowsTheProbesAndBreaksOff) {
  testsupport::ScriptedDialogs dialogs;
  auto form = Open();
  form->Timer1Timer();  // the poll opens the channel the search relies on
  Meter([](sim::Mercury230Meter& m) {
    m.address = 2;
    m.requests.clear();
    m.request_addresses.clear();
    return 0;
  });
  dialogs.Expect("Задайте адрес 1..240", IDOK, "1");
  form->mStartAdrClick();
  ASSERT_NE(MercFind, nullptr);
  TMercFind* find = MercFind;
  EXPECT_EQ(find->windowTitle().toStdString(), "Поиск электросчетчиков");
  EXPECT_EQ(find->Label1->text().toStdString(), "Выполняется поиск электросчетчиков \"МЕРКУРИЙ-230\"");
  EXPECT_TRUE(find->LabelBaud->isHidden());
  EXPECT_EQ(find->BitBtnBreak->text().toStdString(), "      Прервать");
  form->Timer1Timer();
  form->Timer1Timer();
  form->Timer1Timer();
  EXPECT_EQ(Meter([](sim::Mercury230Meter& m) { return m.request_addresses; }), Bytes({1, 2, 3}));
  find->Timer1Timer();
  EXPECT_EQ(find->Label2->text().toStdString(), "Текущий  адрес поиска: 3");
  EXPECT_EQ(find->EditFound->text().toStdString(), "2");
  EXPECT_EQ(find->CGauge1->value(), 3);
  EXPECT_EQ(form->PanelText(1), "Запрос параметров счетчика 3");

  // One search at a time; Esc does nothing to the dialog.
  form->mFindAllClick();
  EXPECT_EQ(MercFind, find);
  find->show();
  Key(find, Qt::Key_Escape);
  EXPECT_TRUE(find->isVisible());
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*find, "meters_search_dialog").empty());

  find->BitBtnBreak->click();
  EXPECT_FALSE(find->BitBtnBreak->isEnabled());
  form->Timer1Timer();
  EXPECT_EQ(MercFind, nullptr);
  EXPECT_FALSE(form->session().Searching);
  EXPECT_EQ(form->session().Request.Address, 2) << "the first meter found";
  EXPECT_TRUE(dialogs.Shown().size() == 1) << "no report after a break";
}

TEST_F(Merc230Window, AddressChangeAndClockRefuseWithoutAnExchange) {
  testsupport::ScriptedDialogs dialogs;
  auto form = Open("0");
  dialogs.Expect("Установить время прибору на нулевом адресе нельзя", IDOK);
  form->SpeedButtonSetTimeClick();
  dialogs.Expect("Адрес с нулевого сменить нельзя", IDOK);
  form->mChangeAddrClick();
  dialogs.Expect("Запись в прибор на нулевом адресе не допускается", IDOK);
  form->pmKoefTrIClick();
  EXPECT_TRUE(Requests().empty());

  auto meter = Open("17");
  meter->Timer1Timer();
  Meter([](sim::Mercury230Meter& m) { m.requests.clear(); return 0; });
  // 256 is refused as itself, never as address 0; "18x" is no number alone.
  const std::pair<const char*, const char*> refused[] = {
      {"0", "Задан неверный адрес 0."},    {"241", "Задан неверный адрес 241."},
      {"17", "Новый адрес 17 должен"},     {"256", "Задан неверный адрес 256."},
      {"18x", "Значение «18x» не принято: введите число от 1 до 240"}};
  for (const auto& [typed, refusal] : refused) {
    dialogs.Expect("", IDOK, typed);  // the input box, offering 18
    dialogs.Expect(refusal, IDOK);
    meter->mChangeAddrClick();
  }
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(dialogs.Shown()[dialogs.Shown().size() - 2].value, "18");

  dialogs.Expect("", IDOK, "18");
  dialogs.Expect("Адрес упешно изменен с 17 на 18", IDOK);
  meter->mChangeAddrClick();
  EXPECT_EQ(Requests().back(), Bytes({0x03, 0x05, 18}));
  EXPECT_EQ(meter->session().Request.Address, 18);
  EXPECT_FALSE(meter->session().ChannelOpen);
  EXPECT_TRUE(meter->Timer1->isActive());
  meter->Timer1Timer();
  EXPECT_EQ(meter->PanelText(2), "Адрес: 18");
  EXPECT_TRUE(meter->DataFresh());

  // A journal: the grid's title row and ten records.
  meter->ReadJournalItem(0);
  EXPECT_EQ(Cell(meter->StringGrid1, 1, 0), "Журнал времени включения/выключения прибора");
  EXPECT_EQ(Cell(meter->StringGrid1, 1, 1), "Включение  -  Выключение");
  EXPECT_EQ(Cell(meter->StringGrid1, 2, 0), "Запись 1");
  EXPECT_EQ(Cell(meter->StringGrid1, 2, 1), "12:30:00  01/11/26 - 12:31:00  01/11/26");
  EXPECT_EQ(Cell(meter->StringGrid1, 12, 0), "");
  EXPECT_FALSE(meter->CheckBoxAuto->isChecked());
}

// A typed ratio or address that is not one whole number of its field is
// refused with the field's range: nothing goes to the meter, nothing is
// kept (a ratio of 65536 is not written as 0, an address of 24,7 is not 24).
TEST_F(Merc230Window, TypedRatiosAndAddressesOutsideTheirFieldAreRefusedWithTheRange) {
  testsupport::ScriptedDialogs dialogs;
  auto meter = Open("17");
  meter->Timer1Timer();
  Meter([](sim::Mercury230Meter& m) { m.requests.clear(); return 0; });
  const uint16_t kt = meter->session().Kt;
  for (const char* typed : {"24,7", "24.7", "24,7x", "65536"}) {
    SCOPED_TRACE(typed);
    dialogs.Expect("коэффициенты трансформации", IDYES);
    dialogs.Expect("", IDOK, typed);  // the current ratio's box
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 65535", IDOK);
    meter->pmKoefTrIClick();
  }
  // The ratios were read again for the boxes; nothing was written.
  for (const Bytes& r : Requests()) EXPECT_NE(r.front(), 0x03) << "a write went out";
  EXPECT_EQ(meter->session().Kt, kt);
  Meter([](sim::Mercury230Meter& m) { m.requests.clear(); return 0; });

  meter->Timer1->stop();
  for (const char* typed : {"24,7", "241"}) {
    SCOPED_TRACE(typed);
    dialogs.Expect("", IDOK, typed);  // "Задайте адрес 1..240"
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 1 до 240", IDOK);
    meter->mByAdrClick();
    EXPECT_EQ(meter->session().Request.Address, 17);
    EXPECT_FALSE(meter->Timer1->isActive());
  }
  EXPECT_TRUE(Requests().empty());
}

// The typed "address[,password]" is taken whole: an address that is no
// byte or a password that is not six bytes opens no window (a box names the
// field and its form) and nothing goes to a meter; it is never read as the
// address's low byte or the password's first six characters.
TEST_F(Merc230Window, TypedAddressTextsAreTakenWholeOrOpenNoWindow) {
  const struct {
    const char* typed;
    const char* box;
  } refused[] = {
      {"273", "Сетевой адрес прибора: Значение «273» не принято: введите число от 0 до 255"},
      {"17a", "Сетевой адрес прибора: Значение «17a» не принято: введите число от 0 до 255"},
      {"17,1234567", "Пароль 2 уровня: Значение «1234567» не принято: введите 6 символов или 6 байтов вида x05"},
      {"17,12", "Пароль 2 уровня: Значение «12» не принято"},
      {"17,", "Пароль 2 уровня: Значение «» не принято"},
      {"17,x05 x09 x03 x07 x01 x04 x05", "Пароль 2 уровня: Значение «x05 x09 x03 x07 x01 x04 x05» не принято"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.typed);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(c.box, IDOK);
    std::unique_ptr<QDialog> window = electricity::MakeMerc230Window(nullptr, c.typed, testsupport::kMerc230Com);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    if (window) window->close();
    QApplication::processEvents();
  }
  EXPECT_TRUE(Requests().empty()) << "nothing went to a meter";
  std::unique_ptr<QDialog> window =
      electricity::MakeMerc230Window(nullptr, "17,x05x09x03x07x01x04", testsupport::kMerc230Com);
  ASSERT_NE(window, nullptr);
  auto& form = dynamic_cast<TMerc230&>(*window);
  EXPECT_EQ(form.session().Request.Address, 17);
  EXPECT_EQ(Merc230PasswordToText(form.session().Request.Password), "x05 x09 x03 x07 x01 x04");
  form.Timer1->stop();
  window->close();
}

TEST_F(Merc230Window, TheRegistryOpensTheWindowOnTheInstrumentsPort) {
  electricity::RegisterInstrumentWindows();
  ASSERT_NE(instruments::FindDeviceWindowOpener(5), nullptr);
  device_MERC230 meter;
  meter.type = 5;
  meter.set_conn("COM" + std::to_string(testsupport::kMerc230Com));
  meter.set_addr("12");
  std::string seen_title;
  std::string seen_address;
  int seen_channel = -1;
  TZVDConnection* seen_connection = nullptr;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto& window = dynamic_cast<TMerc230&>(dialog);
    EXPECT_EQ(Merc230, &window);
    seen_channel = window.session().Channel;
    seen_address = std::to_string(window.session().Request.Address) + "," +
                   Merc230PasswordToText(window.session().Request.Password);
    seen_connection = CurrentConnection;
    seen_title = window.windowTitle().toStdString();
    return 0;
  });
  CurrentConnection = nullptr;
  meter.show_window();
  foundation::SetModalRunner(previous);
  EXPECT_EQ(seen_channel, testsupport::kMerc230Com);
  EXPECT_EQ(seen_address, "12,x02 x02 x02 x02 x02 x02");
  EXPECT_EQ(meter.window_address_text(), "12,x2 x2 x2 x2 x2 x2");
  EXPECT_NE(seen_connection, nullptr);
  EXPECT_EQ(seen_title, "Merc230");
  EXPECT_EQ(CurrentConnection, nullptr) << "disconnected after the window";
  EXPECT_EQ(Merc230, nullptr);
  instruments::SetDeviceWindowOpener(5, nullptr);
}

}  // namespace
