// The auto-read windows offscreen: the job list and the job editor (cells,
// column headers, keys, OK and Cancel), and the runner window opened from
// the main window's menu running a job over simulated sites, one of them
// dead, with "Дочитать", the stop button and the timed start.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>

#include <cstring>
#include <memory>
#include <string>

#include "autoread/auto_read_runner.h"
#include "autoread/ui/auto_read_form.h"
#include "autoread/ui/autoread_windows.h"
#include "autoread/ui/zadan_forms.h"
#include "autoread/zadan.h"
#include "autoread_sites.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "link/controller_connection.h"
#include "platform/codepage.h"
#include "services/current_connection.h"
#include "shell/ui/main_form.h"
#include "foundation/my_ini_file.h"
#include "support/ask_flag.h"
#include "support/event_pump.h"
#include "support/temp_dir.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

using autoreadtest::SimSites;

// The cell must already hold an item: QTableWidget::item returns null for a cell that was never
// filled, and the result is used unchecked.
std::string Text(const QTableWidget* grid, int row, int column) {
  return grid->item(row, column)->text().toStdString();
}

// Strips the clock stamp so that tests can compare the bare message. Only the first run of three
// blanks is cut, so indentation that belongs to the message survives, and a line without such a
// run is returned whole.
std::vector<std::string> Lines(const QListWidget* list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list->count(); ++i) {
    const std::string text = list->item(i)->text().toStdString();
    // Each line starts with the time and three blanks.
    const size_t blanks = text.find("   ");
    lines.push_back(blanks == std::string::npos ? text : text.substr(blanks + 3));
  }
  return lines;
}

// Matches a whole message, not a part of it, so the expected text must carry every quote, digit
// and blank of the line.
bool HasLine(const QListWidget* list, const std::string& line) {
  const auto lines = Lines(list);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Answers modal dialogs from code while it lives, so a test never waits for a person.
// SetModalRunner hands back the previous runner, which the destructor reinstates; scopes must
// therefore end in the reverse order of their creation, as block scoping ensures. Runners here
// capture locals by reference, so those locals have to be declared before the scope.
class ModalScope {
 public:
  explicit ModalScope(ModalRunner runner) : saved_(foundation::SetModalRunner(std::move(runner))) {}
  ~ModalScope() { foundation::SetModalRunner(saved_); }

 private:
  ModalRunner saved_;
};

// ZadanJobs is global and shared by all tests of the program, so it is emptied both before and
// after each test; jobs left by one test would otherwise appear in the next one's windows.
class AutoReadWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    for (SZadan& job : ZadanJobs) job = SZadan();
  }
  void TearDown() override {
    // No event loop runs between tests, so windows waiting for deleteLater are destroyed here
    // explicitly, before the hooks and jobs are reset.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    autoread::SetSiteHooks({});
    for (SZadan& job : ZadanJobs) job = SZadan();
  }
};

// The job, the start time and the attempts kept in "position.ini" are read
// whole: a damaged one (or one beyond its field) shows what the window
// shows without it, never its leading digits or a number cut into range
// (once "7x" attempts showed 7 and 20000 showed 10000).
TEST_F(AutoReadWindows, DamagedKeptChoicesShowTheWindowsDefaults) {
  testsupport::TempDir dir;
  testsupport::Setting<std::string> positions{PositionFileName, dir.File("position.ini")};
  // The first four fields are the stored strings, the last three what the window must show. Job,
  // time and attempts fall back separately: "3x" gives job 0 but keeps 18:30. Hour and minute
  // stand or fall together: "18" with "3O" (a letter O) gives 00:00. Out of range counts as
  // damaged too: job "10" when the last index is 9, hour "24", minute "60", attempts "0" or
  // "20000" against limits of 1 and 10000.
  const struct {
    const char* job;
    const char* hour;
    const char* minute;
    const char* attempts;
    int shown_job;
    const char* shown_time;
    int shown_attempts;
  } cases[] = {
      {"3", "18", "30", "25", 3, "18:30", 25},     {"3x", "18", "30", "7x", 0, "18:30", 1},
      {"3", "7x", "30", "20000", 3, "00:00", 1},   {"10", "18", "3O", "", 0, "00:00", 1},
      {"-1", "24", "30", "0", 0, "00:00", 1},      {"", "18", "60", "2.5", 0, "00:00", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.job) + " " + c.hour + ":" + c.minute + " x" + c.attempts);
    {
      // The inner block ends this object's life before the form is built, so the form opens the
      // file after the writer has finished with it.
      TMYIniFile ini(PositionFileName);
      const char* const stored[4] = {c.job, c.hour, c.minute, c.attempts};
      // The keys count from 1: PARAM1 is the job, PARAM2 the hour, PARAM3 the minute and PARAM4
      // the attempts.
      for (int k = 0; k < 4; ++k) ini.WriteString("TAvtoReadForm", "PARAM" + std::to_string(k + 1), stored[k]);
    }
    // The form is never shown, so the kept choices must already be in its controls when the
    // constructor returns.
    auto* form = new TAvtoReadForm(nullptr);
    EXPECT_EQ(form->JobBox->currentIndex(), c.shown_job);
    EXPECT_EQ(form->TimePicker->time().toString("HH:mm").toStdString(), c.shown_time);
    EXPECT_EQ(form->AttemptsEdit->value(), c.shown_attempts);
    delete form;
  }
}

TEST_F(AutoReadWindows, JobListAndEditor) {
  SimSites sites(5);
  std::string bytes(352, '\0');
  std::memcpy(bytes.data(), "Night", 5);
  // The masks start at byte 100, four bytes a site with the lowest byte first, so site index 3
  // begins at byte 112. 0x81 sets bits 0 and 7, which the editor must show as "ДА" in columns 2
  // and 9 of the row for "Дом 4".
  bytes[100 + 3 * 4] = static_cast<char>(0x81);
  // File numbers count from 1 and job indexes from 0: ZADAN2.DAT becomes ZadanJobs[1] and row 1 of
  // the list. It has to exist before LoadAllZadans runs.
  testsupport::WriteFileBytes(sites.data().File("ZADAN2.DAT"), bytes);
  LoadAllZadans();

  TZadanListForm list(nullptr, autoread::ListedSites());
  list.show();
  EXPECT_EQ(list.windowTitle().toStdString(), "Список заданий");
  EXPECT_EQ(list.Grid->rowCount(), 10);
  EXPECT_EQ(list.Grid->horizontalHeaderItem(2)->text().toStdString(), "Задействовано объектов");
  EXPECT_EQ(list.CloseButton->text().toStdString(), "&Закрыть");
  EXPECT_EQ(list.CloseButton->toolTip().toStdString(), "Закрыть окно списка заданий");
  for (int row = 0; row < 10; ++row) {
    EXPECT_EQ(Text(list.Grid, row, 0), std::to_string(row + 1));
    EXPECT_EQ(Text(list.Grid, row, 1), row == 1 ? "Night" : "");
    EXPECT_EQ(Text(list.Grid, row, 2), row == 1 ? "1" : "0");
  }
  testsupport::Screenshot(list, "autoread_job_list");

  // The editor of job 2, as the operator works it.
  int editors = 0;
  // Called once for each editor opened; the counter picks the script, the first one saving and the
  // second cancelling. The buttons set the dialog's result, which is passed back as the modal
  // result, so EditJob sees what an operator's click would give.
  ModalScope modal([&](QDialog& dialog) {
    auto* editor = qobject_cast<TZadanForm*>(&dialog);
    if (editor == nullptr) return static_cast<int>(QDialog::Rejected);
    ++editors;
    QTableWidget* grid = editor->Grid;
    if (editors == 1) {
      EXPECT_EQ(editor->windowTitle().toStdString(), "Задание на автосчитывание");
      EXPECT_EQ(editor->NameGroup->title().toStdString(), "Название задания");
      EXPECT_EQ(editor->NameEdit->text().toStdString(), "Night");
      const char* headers[] = {"№", "объект", "Кс", "Время", "сост. Датч.", "Статистика",
                               "вер. Фнв", "вер. Омвр", "Журнал", "Таблица"};
      for (int c = 0; c < 10; ++c) EXPECT_EQ(grid->horizontalHeaderItem(c)->text().toStdString(), headers[c]);
      EXPECT_EQ(grid->rowCount(), 5);
      EXPECT_EQ(Text(grid, 3, 0), "4");
      EXPECT_EQ(Text(grid, 3, 1), "Дом 4");
      for (int c = 2; c < 10; ++c) EXPECT_EQ(Text(grid, 3, c), c == 2 || c == 9 ? "ДА" : "") << c;
      EXPECT_EQ(editor->ClearButton->toolTip().toStdString(), "Очистить задание по всем объектам");
      EXPECT_EQ(editor->OkButton->toolTip().toStdString(), "Сохранить изменения в задании");
      EXPECT_EQ(editor->CancelButton->toolTip().toStdString(), "Выход без сохранения изменений");
      // The number and name columns do not toggle.
      editor->ToggleCell(0, 0);
      editor->ToggleCell(0, 1);
      EXPECT_EQ(Text(grid, 0, 0), "1");
      EXPECT_EQ(Text(grid, 0, 1), "Дом 1");
      // The "Журнал" header sets, then clears the column.
      editor->HeaderClick(8);
      for (int r = 0; r < 5; ++r) EXPECT_EQ(Text(grid, r, 8), "ДА");
      editor->HeaderClick(8);
      for (int r = 0; r < 5; ++r) EXPECT_EQ(Text(grid, r, 8), "");
      // Double click, and Space on the current cell.
      emit grid->cellDoubleClicked(0, 3);
      // Space acts on the current cell, so the cell is chosen before the key is sent. sendEvent
      // delivers at once, so the toggle is in place by the time OK is clicked.
      grid->setCurrentCell(4, 4);
      QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
      QApplication::sendEvent(grid, &space);
      editor->NameEdit->setText(QString::fromUtf8("Ночное чтение"));
      editor->show();
      testsupport::Screenshot(*editor, "autoread_job_editor");
      editor->OkButton->click();
    } else {
      // Cleared, but cancelled: nothing changes.
      editor->ClearClick();
      for (int c = 2; c < 10; ++c) EXPECT_EQ(Text(grid, 0, c), "");
      editor->CancelButton->click();
    }
    return dialog.result();
  });
  list.EditJob(1);
  // Guards the checks inside the modal runner: had no editor opened, they would have been skipped
  // silently.
  ASSERT_EQ(editors, 1);
  // Read back from the file rather than from ZadanJobs, to prove that OK reached the disk. The
  // double click on row 0, column 3 became the clock step, Space on row 4, column 4 the device
  // states, and site index 3 kept its two steps from the file; the "Журнал" column left nothing
  // behind.
  SZadan saved;
  ASSERT_TRUE(LoadZadan(saved, autoread::ZadanFilePath(2)));
  EXPECT_EQ(autoread::ZadanName(saved), "Ночное чтение");
  EXPECT_EQ(saved.masks[0], kStepClock);
  EXPECT_EQ(saved.masks[3], kStepChecksums | kStepTable);
  EXPECT_EQ(saved.masks[4], kStepDeviceStates);
  EXPECT_EQ(Text(list.Grid, 1, 1), "Ночное чтение");
  // Three sites now have a non-empty mask: indexes 0, 3 and 4.
  EXPECT_EQ(Text(list.Grid, 1, 2), "3");

  list.EditJob(1);
  ASSERT_EQ(editors, 2);
  // The editor was cleared before Cancel, so a mask still in place shows that edits stay out of
  // the global job until OK.
  EXPECT_EQ(ZadanJobs[1].masks[0], kStepClock);
}

// The runner window through the main window's menu, against two simulated
// sites of which the second does not answer.
TEST_F(AutoReadWindows, RunnerWindowRunsFromTheMainMenu) {
  SimSites sites(2);
  sites.Sim(1).SetFault(sim::Fault::kNoReply);
  testsupport::WriteFileBytes(sites.data().File("ormix.iss"), "");
  SZadan job;
  autoread::SetZadanName(job, "Ночь");
  job.masks[0] = kStepControllerVersion | kStepTable;
  job.masks[1] = kStepTable;
  // SetUp emptied ZadanJobs and the job goes only to disk, so the windows below can show it only
  // if the program itself loads ZADAN1.DAT.
  ASSERT_TRUE(SaveZadan(job, sites.data().File("ZADAN1.DAT")));
  auto main = std::make_unique<TMainForm>(sites.data().path());
  main->Startup();
  main->show();
  ASSERT_EQ(SiteCount, 2);

  QMenu* menu = main->TopMenu(TMainForm::kConfigMenu);
  auto* run_action = main->findChild<QAction*>("aAvtoRead");
  auto* jobs_action = main->findChild<QAction*>("aZadan");
  ASSERT_NE(run_action, nullptr);
  ASSERT_NE(jobs_action, nullptr);
  EXPECT_EQ(run_action->text().toStdString(), "Автосчитывание ...");
  EXPECT_EQ(jobs_action->text().toStdString(), "Задания на автосчитывание ...");
  EXPECT_TRUE(menu->actions().contains(run_action));
  EXPECT_TRUE(menu->actions().contains(jobs_action));
  {
    // Stays false when no dialog opens, when it is of another type or when its row is wrong. The
    // null test comes first because the cast fails for any other dialog.
    bool shown = false;
    ModalScope modal([&](QDialog& dialog) {
      auto* list = qobject_cast<TZadanListForm*>(&dialog);
      shown = list != nullptr && Text(list->Grid, 0, 1) == "Ночь" && Text(list->Grid, 0, 2) == "2";
      return static_cast<int>(QDialog::Accepted);
    });
    jobs_action->trigger();
    EXPECT_TRUE(shown);
  }

  run_action->trigger();
  // QPointer turns null when the window is destroyed, which the end of the test relies on. The
  // second trigger must bring back this same window, not create another.
  QPointer<TAvtoReadForm> form = autoread::AutoReadWindow();
  ASSERT_FALSE(form.isNull());
  run_action->trigger();
  EXPECT_EQ(autoread::AutoReadWindow(), form.data());
  EXPECT_EQ(form->windowTitle().toStdString(), "Автосчитывание");
  EXPECT_EQ(form->JobGroup->title().toStdString(), "Задание");
  EXPECT_EQ(form->ProgressGroup->title().toStdString(), "Ход выполнения задания");
  EXPECT_EQ(form->JobBox->count(), 10);
  EXPECT_EQ(form->JobBox->itemText(0).toStdString(), "1. Ночь [2]");
  // An unnamed job leaves its place empty, hence the two blanks between the number and the site
  // count.
  EXPECT_EQ(form->JobBox->itemText(9).toStdString(), "10.  [0]");
  EXPECT_EQ(form->RunNowButton->text().toStdString(), "&Выполнить немедленно");
  EXPECT_EQ(form->StopButton->toolTip().toStdString(), "Прервать выполнение задания...");
  EXPECT_EQ(form->TimedButton->text().toStdString(), "В&ыполнить в...");
  EXPECT_FALSE(form->RestButton->isEnabled());
  EXPECT_EQ(form->AttemptsEdit->minimum(), 1);
  EXPECT_EQ(form->AttemptsEdit->maximum(), 10000);
  EXPECT_EQ(form->AttemptsEdit->singleStep(), 5);

  // No job chosen.
  form->JobBox->setCurrentIndex(-1);
  form->RunNowButton->click();
  EXPECT_TRUE(HasLine(form->ProgressList, "Задание не выбрано !"));

  // Job 1 at once, two attempts a site.
  form->JobBox->setCurrentIndex(0);
  form->AttemptsEdit->setValue(2);
  form->RunNowButton->click();
  // Events are pumped until the closing line appears, so nothing below depends on the run having
  // finished inside the click.
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return HasLine(form->ProgressList, "<<<<< ЗАДАНИЕ ВЫПОЛНЕНО >>>>>"); }));
  EXPECT_FALSE(HasLine(form->ProgressList, "Задание не выбрано !"));  // a new run clears the list
  EXPECT_EQ(Lines(form->ProgressList).front(), "<<<<< НАЧАЛО ВЫПОЛНЕНИЯ ЗАДАНИЯ \"Ночь\" >>>>>");
  EXPECT_TRUE(HasLine(form->ProgressList, "*** Считывание с \"Дом 2\" (попытка №2) ***"));
  EXPECT_TRUE(HasLine(form->ProgressList, "ОК (20 устройств)"));
  // Only the dead site is left after its two attempts; the first one succeeded and is not counted.
  EXPECT_EQ(form->RestButton->text().toStdString(), "&Дочитать 1 объектов");
  EXPECT_TRUE(form->RestButton->isEnabled());
  EXPECT_TRUE(form->RunNowButton->isEnabled());
  EXPECT_EQ(CurrentConnection, nullptr);
  EXPECT_EQ(form->ProgressList->currentRow(), form->ProgressList->count() - 1);
  testsupport::Screenshot(*form, "autoread_runner_progress");

  // "Дочитать" once the second site answers.
  sites.Sim(1).SetFault(sim::Fault::kNone);
  form->RestButton->click();
  // The closing line alone would not do: the previous run ended with the same words. The opening
  // line of the second reading tells the two runs apart.
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return HasLine(form->ProgressList, "<<<<< ДОЧИТЫВАНИЕ ЗАДАНИЯ \"Ночь\" >>>>>") &&
                   Lines(form->ProgressList).back() == "<<<<< ЗАДАНИЕ ВЫПОЛНЕНО >>>>>"; }));
  EXPECT_EQ(form->RestButton->text().toStdString(), "&Дочитать 0 объектов");
  EXPECT_FALSE(form->RestButton->isEnabled());

  // The stop button while idle only says so.
  form->StopClick();
  EXPECT_EQ(Lines(form->ProgressList).back(), "Прерывание текущей операции - ждите...");
  // Cleared by hand, so that a request made while idle cannot carry over into the timed run below.
  AvtoReadStopRequest = false;

  // Timed start at 03:00, window's clock at 10:00: not today; the next
  // night once the clock passes 03:00, and the toggle is released.
  QTime now(10, 0);
  // The clock captures the local by reference, so each assignment to it moves the window's time.
  // The window must be gone before the local is, which the close at the end of the test sees to.
  form->SetClock([&] { return now; });
  form->TimePicker->setTime(QTime(3, 0));
  form->TimedButton->setChecked(true);
  // A started run clears the list and writes its own lines, so an unchanged count is the sign that
  // nothing began.
  const int lines_before = form->ProgressList->count();
  form->TimerTick();
  now = QTime(23, 59, 59);
  form->TimerTick();
  // Lets any start that a tick may have posted take place now, so that the count check would
  // notice it.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(form->ProgressList->count(), lines_before);
  now = QTime(2, 59, 59);
  form->TimerTick();
  // A tick while another window's exchange holds the current connection
  // starts nothing; the start stays armed for the first tick after it.
  main->SelectSite(0);
  main->aConnectExecute();
  ASSERT_NE(CurrentConnection, nullptr);
  // Marks the connection as busy, as an exchange in another window would. EndUse must follow
  // before the tick that is expected to start the job.
  ASSERT_TRUE(CurrentConnection->BeginUse());
  now = QTime(3, 0, 1);
  form->TimerTick();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(form->ProgressList->count(), lines_before);
  CurrentConnection->EndUse();
  now = QTime(3, 0, 2);
  // 03:00 was already passed at the 03:00:01 tick, so this start at 03:00:02 comes from the one
  // held back, not from a fresh crossing of the set time.
  form->TimerTick();
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return Lines(form->ProgressList).back() == "<<<<< ЗАДАНИЕ ВЫПОЛНЕНО >>>>>" &&
                   HasLine(form->ProgressList, "<<<<< НАЧАЛО ВЫПОЛНЕНИЯ ЗАДАНИЯ \"Ночь\" >>>>>"); }));
  EXPECT_FALSE(form->TimedButton->isChecked());

  // Each button's words in the operator log.
  const std::string operator_log = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(OperatorLogFileName));
  for (const char* text : {"Выполнить автосчитывание", "Выполнить дочитывание", "Прервать текущую операцию",
                           "Выполнить отложенное автосчитывание"})
    EXPECT_NE(operator_log.find(text), std::string::npos) << text;

  // "..." edits the selected job: saved to its file, its item rewritten.
  {
    ModalScope modal([](QDialog& dialog) {
      auto* editor = qobject_cast<TZadanForm*>(&dialog);
      if (editor == nullptr) return static_cast<int>(QDialog::Rejected);
      editor->NameEdit->setText(QString::fromUtf8("Утро"));
      editor->ClearClick();
      editor->OkButton->click();
      return dialog.result();
    });
    // Must run inside the block, while the scripted answer is installed. The script clears all
    // steps, which is why the item ends in [0] and the saved job counts no sites.
    form->EditJobClick();
  }
  EXPECT_EQ(form->JobBox->currentIndex(), 0);
  EXPECT_EQ(form->JobBox->itemText(0).toStdString(), "1. Утро [0]");
  SZadan saved;
  ASSERT_TRUE(LoadZadan(saved, sites.data().File("ZADAN1.DAT")));
  EXPECT_EQ(autoread::ZadanName(saved), "Утро");
  EXPECT_EQ(CountZadanSites(saved, 2), 0);

  form->close();
  // Closing only schedules the deletion. Flushing it here destroys the runner window while the
  // main window and the captured clock still exist, and lets both the pointer and AutoReadWindow
  // be checked for null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(autoread::AutoReadWindow(), nullptr);
  main.reset();
}

}  // namespace
