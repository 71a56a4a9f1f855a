// The Mercury 200 and Mercury 203 windows against the simulated meter on a
// pseudo-terminal: the poll filling the grid (screenshots), the load-control
// choice written by the next poll, the command choice dialog (screenshot),
// the energy table window (screenshot), the settings kept; the Mercury 203
// window's relay write with its box, errors kept in the status bar, the
// speed items and the time-out entry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "electricity/ui/merc200_form.h"
#include "electricity/ui/merc203_form.h"
#include "electricity/ui/meters_windows.h"
#include "electricity/ui/par_table_form.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "services/current_connection.h"
#include "sim/mercury200_meter_sim.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

// These tests drive the two meter windows as a user would and check both what the window shows and
// what reached the simulated meter. The fixture holds the meter, which is touched through
// WithMeter, and the window under test talks to it over the COM number below. Polls are run by
// calling Timer1Timer directly instead of waiting for the timer. Message and entry boxes are
// answered from a list queued beforehand with Expect, so each answer has to be queued before the
// action that opens its box. Settings are read back only after close.
constexpr int kMerc200WindowCom = 77;

// A cell that was never filled has no item and reads as an empty string, so a missing value fails
// its comparison instead of dereferencing null.
std::string Merc200GridCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Swaps in a modal runner for the length of a scope and puts the former one back on leaving it.
// Keep the object in an inner block, as the tests do, so that dialogs opened afterwards go to the
// former runner again.
struct Merc200Runner {
  explicit Merc200Runner(ModalRunner runner) : previous(foundation::SetModalRunner(std::move(runner))) {}
  ~Merc200Runner() { foundation::SetModalRunner(previous); }
  ModalRunner previous;
};

class Merc200Window
    : public testsupport::MeterWindowTest<sim::Merc200Meter, kMerc200WindowCom, std::vector<uint8_t>> {
 protected:
  Merc200Window() { program_folder_too_ = false; }
  // Waits until the meter has recorded at least this many commands, then returns their command
  // bytes in the order heard. With 0 the condition already holds, so the call is just a snapshot
  // of what has been heard so far.
  std::vector<uint8_t> Heard(size_t at_least) {
    testsupport::WaitUntil([&] { return WithMeter([](sim::Merc200Meter& m) { return m.heard.size(); }) >= at_least; });
    return WithMeter([](sim::Merc200Meter& m) {
      std::vector<uint8_t> commands;
      for (const auto& h : m.heard) commands.push_back(h.command);
      return commands;
    });
  }
};

TEST_F(Merc200Window, PollFillsTheGridAndTheLoadControlChoiceIsWrittenNext) {
  // The key starts as false and the last read of it also defaults to false, so the true expected
  // after closing can only come from the item ticked in the window.
  ini_->WriteBool("Merc200", "Echo", false);
  auto window = electricity::MakeMerc200Window(nullptr, "00477780", kMerc200WindowCom);
  auto* form = static_cast<TMerc200*>(window.get());
  // The meter answers to the number, not the text: "00477780" in the window is 477780 here.
  WithMeter([](sim::Merc200Meter& m) {
    m.address = 477780;
    return 0;
  });
  EXPECT_EQ(Merc200, form);
  EXPECT_EQ(form->StringGrid1->rowCount(), 22);
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 1000);
  EXPECT_EQ(Merc200GridCell(form->StringGrid1, 21, 0), "Управление нагрузкой");

  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(form->PanelText(0), "Чтение номер 1");
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  // Searching backwards from position 0 can match only at the very start, so this is a "begins
  // with" test; what follows the bracket is left open.
  EXPECT_EQ(form->windowTitle().toStdString().rfind("Электросчетчик Меркурий-200 №00477780  [", 0), 0u);
  EXPECT_EQ(Merc200GridCell(form->StringGrid1, 1, 1), "12:34:56");
  EXPECT_EQ(Merc200GridCell(form->StringGrid1, 21, 1), "Не поддерживается");
  EXPECT_FALSE(form->Timer1->isActive());
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "electricity_merc200_window").empty());

  // The load-control row: the same text changes nothing, another choice
  // is written first by the next poll.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Выключено|Включено|Управление по лимитам", IDOK, "Не поддерживается");
  form->LoadControlClick();
  EXPECT_EQ(form->session().PendingLoadControl, -1);
  EXPECT_FALSE(form->Timer1->isActive());
  dialogs.Expect("Выключено|Включено", IDOK, "Выключено");
  // Emitting the grid's signal tests the connection to the load-control handler as well as the
  // handler, which was called directly above. Row 21 is the load-control row.
  form->StringGrid1->cellClicked(21, 1);
  EXPECT_EQ(form->session().PendingLoadControl, 0xAA);
  EXPECT_TRUE(form->Timer1->isActive());
  // Forgetting the first poll's commands makes the front of the list the first command of the next
  // poll. That one must be the write, 0x71, and it must leave 0xAA in the meter.
  WithMeter([](sim::Merc200Meter& m) {
    m.heard.clear();
    return 0;
  });
  form->Timer1Timer();
  EXPECT_EQ(Heard(1).front(), 0x71);
  EXPECT_EQ(WithMeter([](sim::Merc200Meter& m) { return m.load_control; }), 0xAA);

  form->mEcho->setChecked(true);
  form->close();
  EXPECT_TRUE(ParamsIni->ReadBool("Merc200", "Echo", false));
  EXPECT_EQ(ParamsIni->ReadInteger("Merc200", "ExchangeTimeOut", -1), 500);
}

TEST_F(Merc200Window, CommandChoiceAndEnergyTable) {
  auto form = std::make_unique<TMerc200>(nullptr, kMerc200WindowCom, "477780", false);
  {
    // OK with nothing ticked: the next poll stops with its box.
    Merc200Runner runner([](QDialog& dialog) {
      auto* cmd = static_cast<TM200Cmd*>(&dialog);
      EXPECT_EQ(cmd->CheckListBox1->count(), 19);
      EXPECT_EQ(cmd->CheckListBox1->item(18)->text().toStdString(), "Чтение управления нагрузкой (0x6d)");
      EXPECT_EQ(cmd->CheckListBox1->item(0)->checkState(), Qt::Checked);
      cmd->show();
      QApplication::processEvents();
      EXPECT_FALSE(testsupport::Screenshot(*cmd, "electricity_merc200_commands").empty());
      cmd->pmClearClick();
      return static_cast<int>(QDialog::Accepted);
    });
    form->mCmd->trigger();
  }
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Не заданы читаемые параметры...", IDOK);
  form->Timer1Timer();
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(form->PanelText(1), "Не заданы читаемые параметры...");
  {
    // Cancelled: the choice stays as it was.
    Merc200Runner runner([](QDialog& dialog) {
      // The ticks are changed before the dialog is rejected, so a flag still false afterwards, as
      // the emptied choice left it, shows that a cancelled dialog's changes are dropped.
      static_cast<TM200Cmd*>(&dialog)->pmSetClick();
      return static_cast<int>(QDialog::Rejected);
    });
    form->mCmd->trigger();
  }
  EXPECT_FALSE(form->session().ReadFlags[1]);

  form->SpeedButtonEnergy->click();
  // The checks below dereference the global, so the test has to stop here if the click opened no
  // table.
  ASSERT_NE(ParTable, nullptr);
  EXPECT_TRUE(ParTable->DataReceived);
  EXPECT_EQ(ParTable->PanelText(1).toStdString(), "Данные получены...");
  EXPECT_EQ(ParTable->StringGrid1->item(0, 1)->text().toStdString(), "Тариф 1");
  EXPECT_EQ(ParTable->StringGrid1->item(3, 0)->text().toStdString(), "За март (кВт*ч)");
  EXPECT_EQ(ParTable->windowTitle().toStdString().rfind("Накопленная энергия: ", 0), 0u);
  EXPECT_FALSE(testsupport::Screenshot(*ParTable, "electricity_merc200_energy").empty());
  ParTable->close();
  QApplication::processEvents();
}

// A serial number or address that is no whole number of its range opens no
// window and reaches no meter: never the last six characters' leading
// digits ("2624192a" is not meter 24192) nor a slip read as meter 0. The
// Mercury 203 window's "По адресу" refuses the same and keeps its address.
TEST_F(Merc200Window, TypedSerialNumbersAndAddressesAreTakenWhole) {
  using Maker = std::unique_ptr<QDialog> (*)(QWidget*, const std::string&, uint8_t);
  // The numeric rows sit one above each limit: 100000000 against 99999999 for the serial number,
  // 4294967296 against 4294967295 for the address. The empty text must be refused as well, not
  // read as 0.
  const struct {
    Maker make;
    const char* text;
    const char* box;
  } refused[] = {
      {&electricity::MakeMerc200Window, "2624192a", "Серийный номер: Значение «2624192a» не принято: введите число от 0 до 99999999"},
      {&electricity::MakeMerc200Window, "100000000", "Серийный номер: Значение «100000000» не принято"},
      {&electricity::MakeMerc200Window, "", "Серийный номер: Значение «» не принято"},
      {&electricity::MakeMerc203Window, "12a", "Адрес: Значение «12a» не принято: введите число от 0 до 4294967295"},
      {&electricity::MakeMerc203Window, "4294967296", "Адрес: Значение «4294967296» не принято"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    // A new script for each row makes the count of shown boxes below belong to that row alone.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(c.box, IDOK);
    std::unique_ptr<QDialog> window = c.make(nullptr, c.text, kMerc200WindowCom);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    if (window) window->close();
  }
  Merc200 = nullptr;
  FMerc203 = nullptr;
  EXPECT_TRUE(Heard(0).empty()) << "nothing went to a meter";

  WithMeter([](sim::Merc200Meter& m) {
    m.address = 1234567;
    return 0;
  });
  // Spaces around the number are accepted, but the session keeps the text as typed, which is why
  // the later comparison includes them.
  auto window = electricity::MakeMerc203Window(nullptr, " 1234567 ", kMerc200WindowCom);
  ASSERT_NE(window, nullptr);
  auto* form = static_cast<TFMerc203*>(window.get());
  // With the timer stopped, an inactive timer after the refused entry shows that the entry started
  // no poll.
  form->Timer1->stop();
  testsupport::ScriptedDialogs dialogs;
  // Two boxes follow one another: the entry box, answered with "12345x", then the refusal.
  dialogs.Expect("", IDOK, "12345x");  // "Адрес счетчика"
  dialogs.Expect("Значение «12345x» не принято: введите число от 0 до 4294967295", IDOK);
  form->mByAdr->trigger();
  EXPECT_EQ(form->session().AddressText, " 1234567 ");
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_TRUE(Heard(0).empty());
  form->close();
  FMerc203 = nullptr;
}

// One window runs through all the steps, and later ones lean on earlier state: the meter stays
// silent once the fault is set, which is what makes the second relay write fail.
TEST_F(Merc200Window, Mercury203WindowPollsWritesTheRelayAndKeepsErrorsInTheStatusBar) {
  WithMeter([](sim::Merc200Meter& m) {
    m.address = 1234567;
    return 0;
  });
  auto window = electricity::MakeMerc203Window(nullptr, "1234567", kMerc200WindowCom);
  auto* form = static_cast<TFMerc203*>(window.get());
  EXPECT_EQ(form->StringGrid1->rowCount(), 33);
  EXPECT_TRUE(form->BaudItems[5]->isChecked());
  EXPECT_EQ(form->session().Link.TimeOut, 300);
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(Merc200GridCell(form->StringGrid1, 0, 0), "Параметр[, ед]");
  EXPECT_EQ(Merc200GridCell(form->StringGrid1, 16, 0), "Номер версии прошивки");
  EXPECT_EQ(Merc200GridCell(form->StringGrid1, 27, 1), "563412");
  EXPECT_EQ(form->PanelText(2), "Последний успешный: 1234567");
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "electricity_merc203_window").empty());

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Реле успешно выключено...", IDOK);
  form->mReleOff->trigger();
  EXPECT_EQ(WithMeter([](sim::Merc200Meter& m) { return m.load_control; }), 0xAA);

  // A silent meter with "Сообщения только в статусной строке": no box.
  WithMeter([](sim::Merc200Meter& m) { return m.fault = sim::Merc200Meter::Fault::kSilent; });
  // A shorter wait than the initial 300 keeps the exchanges with the silent meter brief.
  form->session().Link.TimeOut = 50;
  form->mStatusOnly->setChecked(true);
  form->Timer1Timer();
  EXPECT_EQ(form->PanelText(1), "Меркурий-203 не отвечает...");
  EXPECT_FALSE(form->DataFresh());
  EXPECT_FALSE(form->Timer1->isActive());
  // Without it the failed write shows the exchange's box, then its own.
  form->mStatusOnly->setChecked(false);
  dialogs.Expect("Меркурий-203 не отвечает...", IDOK);
  dialogs.Expect("Не удалось включить реле ", IDOK);
  form->mReleOn->trigger();

  // The speed item and the time-out (at least 10).
  form->BaudItems[4]->trigger();
  EXPECT_FALSE(form->session().ChannelOpen);
  EXPECT_TRUE(form->BaudItems[4]->isChecked());
  EXPECT_FALSE(form->BaudItems[5]->isChecked());
  // An entry of 5 is raised to the minimum, so both the session and the saved setting hold 10,
  // neither the 5 typed nor the earlier 50.
  dialogs.Expect("", IDOK, "5");
  form->mTimeOut->trigger();
  EXPECT_EQ(form->session().Link.TimeOut, 10);
  EXPECT_TRUE(form->isVisible());
  form->close();
  // Each default differs from the value expected (-1, true, an empty font name), so a key that was
  // never written fails its check.
  EXPECT_EQ(ParamsIni->ReadInteger("FMerc203", "Baud", -1), 4);
  EXPECT_EQ(ParamsIni->ReadInteger("FMerc203", "TimeOut", -1), 10);
  EXPECT_FALSE(ParamsIni->ReadBool("FMerc203", "Echo", true));
  EXPECT_EQ(ParamsIni->ReadString("FMerc203", "Font_Name", ""), form->StringGrid1->font().family().toStdString());
}

}  // namespace
