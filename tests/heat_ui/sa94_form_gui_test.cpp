// The SA-94/2M window against the simulated meter on a pseudo-terminal: a
// whole read into the grid (screenshot), the error box of a meter that
// sends too much, the settings of "FSa94" kept in "params.ini", and the
// window opened from the main window's registered entry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/register_heat.h"
#include "heat/ui/sa94_form.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/sa94_meter_sim.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/run_program.h"
#include "support/scoped_locale.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/meter_window_test.h"
#include "support/window_test.h"

namespace {

// The fixture's template argument and the constructor argument of each window opened here,
// including the one made through the registered entry, so window and simulated meter agree on the
// port number.
constexpr int kSa94WindowCom = 82;

// A cell that has no item reads as an empty string, so an expected "" holds both for a cell never
// filled and for one filled with empty text.
std::string Sa94Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

class Sa94Window : public testsupport::MeterWindowTest<sim::Sa94Meter, kSa94WindowCom> {
 protected:
  std::unique_ptr<TFSa94> Open() { return std::make_unique<TFSa94>(nullptr, "123456", kSa94WindowCom); }
};

TEST_F(Sa94Window, ReadFillsTheGridAndTheSettingsGoBack) {
  auto form = Open();
  EXPECT_EQ(form->objectName().toStdString(), "FSa94");
  EXPECT_EQ(form->windowTitle().toStdString(), "Теплосчетчик SA-94/2M");
  EXPECT_EQ(form->StringGrid1->rowCount(), 17);
  EXPECT_TRUE(form->m2400->isChecked()) << "the default speed";
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 50);
  EXPECT_EQ(Sa94Cell(form->StringGrid1, 0, 0), " Параметр");
  EXPECT_EQ(Sa94Cell(form->StringGrid1, 1, 0), "Расход теплоносителя в прямом трубопроводе (т/ч)");
  EXPECT_EQ(form->mLogMenu, nullptr) << "no exchange journal";

  // The wait is shortened on the session, not in the form's own ExchangeTimeOut, which is the
  // setting that the timeout dialog changes further down. The direct call to Timer1Timer runs a
  // whole poll before it returns, so the results can be checked on the next line without pumping
  // events.
  form->session().ExchangeTimeOut = 300;
  form->Timer1Timer();
  EXPECT_TRUE(form->DataFresh());
  EXPECT_EQ(form->PanelText(0), "Чтение номер 1");
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  // rfind with position 0 only tests the start of the title. The number joins the title with the
  // poll, and what follows the "[" is left unchecked.
  EXPECT_EQ(form->windowTitle().toStdString().rfind("Теплосчетчик SA-94/2M №123456  [", 0), 0u);
  EXPECT_EQ(Sa94Cell(form->StringGrid1, 1, 1), "36");
  EXPECT_EQ(Sa94Cell(form->StringGrid1, 2, 1), "34.2");
  EXPECT_EQ(Sa94Cell(form->StringGrid1, 11, 1), "12:34:56");
  EXPECT_EQ(Sa94Cell(form->StringGrid1, 14, 1), "");
  EXPECT_FALSE(form->Timer1->isActive()) << "without auto-update the timer waits for \"Обновить\"";

  form->resize(680, 441);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_sa94_window").empty());

  // Auto-update: the next poll 3 s later.
  form->CheckBoxAuto->click();
  // The poll is called by hand instead of waiting for the timer. The interval then has to be 3000,
  // no longer the 50 ms that the window opened with.
  form->Timer1Timer();
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 3000);

  // "Таймаут...": 10 and text both become 50, written at once.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Задайте таймаут в мс...", IDOK, "10");
  form->mTimeOut->trigger();
  EXPECT_EQ(form->ExchangeTimeOut, 50);
  EXPECT_EQ(ParamsIni->ReadInteger("FSa94", "ExchangeTimeOut", -1), 50);
  // 700 is written over the 50 left by the first answer. Without it the last check would pass even
  // if the answer "abc" stored nothing.
  ParamsIni->WriteInteger("FSa94", "ExchangeTimeOut", 700);
  dialogs.Expect("Задайте таймаут в мс...", IDOK, "abc");
  form->mTimeOut->trigger();
  EXPECT_EQ(ParamsIni->ReadInteger("FSa94", "ExchangeTimeOut", -1), 50);

  // Another speed opens the channel again at the next poll.
  form->m4800->trigger();
  EXPECT_FALSE(form->session().Channel.port_open);
  form->close();
  // The key holds 2 for the 4800 entry, not the speed itself, so a change in the numbering would
  // make stored settings select another speed.
  EXPECT_EQ(ParamsIni->ReadInteger("FSa94", "Baud", -1), 2);

  // "Baud" survives the reopening on a new connection (the main window
  // disconnects after each window).
  TRawRS232Connection fresh;
  CurrentConnection = &fresh;
  // Declared after the connection it opens on, this window is also destroyed before it.
  auto again = Open();
  EXPECT_TRUE(again->m4800->isChecked());
  EXPECT_EQ(again->ExchangeTimeOut, 50);
  again->close();
}

// The grid's exports after a poll: the CSV file with ';' between cells and
// the decimal point written as a comma, and the workbook, read back by
// openpyxl, with its sheet named after the meter (on a Russian desktop too;
// the '/' that a sheet name may not hold becomes '_'). The boxes after the
// CSV save are answered no.
TEST_F(Sa94Window, ExportsWriteCommasInCellsAndNameTheSheetAfterTheMeter) {
  // A Russian LC_NUMERIC makes the C library write decimal commas. The grid must still show "34.2"
  // under it, so the commas found later in the CSV file come from the export and not from the
  // poll.
  testsupport::ScopedLocale russian_numbers(LC_NUMERIC, testsupport::kRussianLocale);
  auto form = Open();
  form->session().ExchangeTimeOut = 300;
  form->Timer1Timer();
  ASSERT_TRUE(form->DataFresh());
  ASSERT_EQ(Sa94Cell(form->StringGrid1, 2, 1), "34.2");

  testsupport::ScriptedDialogs dialogs;
  const std::string csv = dir_.File("sa94.csv");
  // The three expectations follow the order of the export's dialogs: the file path, the notice
  // that the report is saved, and the offer to open it, which is declined so that nothing is
  // started for the CSV file.
  dialogs.Expect("", IDOK, csv);
  dialogs.Expect("Отчет сохранен", IDOK);
  dialogs.Expect("Открыть сохраненный файл ?", IDNO);
  EXPECT_EQ(form->pmToExcel->text().toStdString(), "Экспорт в CSV - файл для Microsoft Excel");
  form->pmToExcel->trigger();
  const std::string text = testsupport::ReadFileBytes(csv);
  // A whole number passes unchanged and 34.2 becomes "34,2" in its cell. The last search makes
  // sure that the form with a point is left nowhere in the file.
  EXPECT_NE(text.find("Расход теплоносителя в прямом трубопроводе (т/ч);36"), std::string::npos) << text;
  EXPECT_NE(text.find(";34,2"), std::string::npos) << text;
  EXPECT_EQ(text.find("34.2"), std::string::npos) << text;

  // The workbook's path is not asked for in a dialog. A stub script named in ORMIX_OPENER stands
  // in for the program that would open the file and records its arguments, the first of which is
  // the path.
  const std::string opener = dir_.File("opener.sh");
  testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(dir_.File("args.txt")));
  testsupport::ScopedEnv env("ORMIX_OPENER", opener);
  form->pmMicrosoftEcxel->trigger();
  const auto args = testsupport::ReadRecordedArguments(dir_.File("args.txt"));
  ASSERT_TRUE(args.has_value());
  // The grid counts rows and columns from 0 and the sheet from 1, so the cell at row 2, column 1,
  // which held "34.2", is B3: row 2 + 1, second column. The grid's heading row is therefore row 1
  // of the sheet.
  const std::string script = dir_.File("read.py");
  std::ofstream(script) << "import sys, openpyxl\n"
                           "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                           "print(ws.title)\n"
                           "print(ws['B3'].value)\n";
  ASSERT_TRUE(testsupport::RunProgram({"/usr/bin/python3", script, args->at(0)}, dir_.File("out.txt")));
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.File("out.txt")), "Теплосчетчик SA-94_2M\n34.2\n");
  // The window chose this path itself, so the test deletes the workbook explicitly.
  std::remove(args->at(0).c_str());
  form->close();
}

TEST_F(Sa94Window, TooMuchDataAfterTheWakeUpShowsTheBox) {
  {
    // The fault is set under the fixture's mutex, and the inner block releases it before the
    // window polls, so the lock is not held while the meter has to answer.
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::Sa94Meter::Fault::kGarbled;
  }
  auto form = Open();
  // Without auto-update the timer stops after a good poll too. Switching it on first means that
  // the stopped timer below can only be the result of the error.
  form->CheckBoxAuto->setChecked(true);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Получено слишком много данных - SA-94/2M не найден...", IDOK);
  form->Timer1Timer();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
  EXPECT_EQ(form->PanelText(1), "Получено слишком много данных - SA-94/2M не найден...");
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_FALSE(form->DataFresh());
  // The error leaves the window idle even in auto-update; this button is what starts the timer
  // again.
  form->SpeedButtonRenew->click();
  EXPECT_TRUE(form->Timer1->isActive());
  form->close();
}

TEST_F(Sa94Window, RegisteredEntriesOpenTheWindow) {
  // Registration is state shared by the whole test program. Forgetting the family first gives a
  // known start, and forgetting it again at the end leaves nothing for later tests.
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  // If the entry were absent, the loop would skip everything and its checks would never run; the
  // flag turns that into a failure.
  bool direct = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aSA94") continue;
    direct = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Теплосчетчик SA-94/2M ...");
    EXPECT_EQ(entry.direct_tool->prompt, "Шестизначный номер SA-94/2M");
    EXPECT_EQ(entry.direct_tool->data_key, "SA94");
    EXPECT_EQ(entry.direct_tool->default_address, "000000");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "123456", kSa94WindowCom);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName().toStdString(), "FSa94");
    // The global FSa94 has to point to the window that the entry has just made.
    EXPECT_EQ(FSa94, window.get());
    window->close();
  }
  EXPECT_TRUE(direct);
  const devkit::AdapterWindowMaker* adapter = devkit::FindAdapterInstrumentWindow("TFSa94");
  ASSERT_NE(adapter, nullptr);
  bool opener = false;
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
    opener = opener || entry.instrument_type == heat::kSa94InstrumentType;
  EXPECT_TRUE(opener);
  devkit::ForgetFamily("heat");
}

}  // namespace
