// The SPT941 and SPT943 windows against the simulated calculators on a
// pseudo-terminal (screenshots), the SPT941's archive through the archive
// selection dialog (screenshot), the dialog keeping its choice when
// cancelled, and the journal menu of an ordinary copy.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "heat/ui/arch_sel_form.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/spt_forms.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/spt94x_meter_sim.h"
#include "support/data_folder.h"
#include "support/key_chord.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// Runs the two heat meter windows against one simulated meter that answers on a pseudo-terminal
// mapped as a COM port. The tests trigger menu actions and call the timer slot directly, so each
// exchange has ended when the next line checks the grid, the session or the recorded requests. The
// fixture puts its own connection and settings file behind the program's globals, and Start must
// run before a window is built because the window works through them. The responder and the test
// body share the meter, so both take the mutex once the responder is running.
constexpr int kSptWindowCom = 84;

// A cell that has no item reads as an empty string, so a missing value shows up as a failed
// comparison and not as a null dereference.
std::string SptCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Installs a runner for the modal dialogs of a test and puts the old one
// back.
struct SptRunner {
  // SetModalRunner hands back the runner it replaces, so saving and installing are one step. The
  // destructor restores it even when an ASSERT leaves the test early.
  explicit SptRunner(ModalRunner runner) : previous(foundation::SetModalRunner(std::move(runner))) {}
  ~SptRunner() { foundation::SetModalRunner(previous); }
  ModalRunner previous;
};

class SptWindows : public ::testing::Test {
 protected:
  // An ordinary method and not SetUp, because each test picks the meter model and the simulator
  // has to be built for it.
  void Start(bool spt943) {
    testsupport::EnsureApp();
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kSptWindowCom);
    // Replaced before the responder starts, so this assignment needs no lock.
    meter_ = sim::Spt94xMeter(spt943);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) {
      std::lock_guard<std::mutex> lock(mutex_);
      return meter_.Take(chunk);
    });
    saved_connection_ = CurrentConnection;
    CurrentConnection = &connection_;
    saved_ini_ = ParamsIni;
    // ini_ owns the settings and ParamsIni only points at them; TearDown takes the global back
    // before the object is destroyed.
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    // Written before a window is built. The short time-out keeps an unanswered exchange from
    // holding the test up.
    ini_->WriteInteger("FSpt941", "ExchangeTimeOut", 300);
    ini_->WriteInteger("FSpt943", "ExchangeTimeOut", 300);
    DataFolder = dir_.path();
    ProgramFolder = dir_.path();
  }
  void TearDown() override {
    ParamsIni = saved_ini_;
    // Restored only while the fixture's connection is still the current one, so a connection put
    // there by someone else is left in place.
    if (CurrentConnection == &connection_) CurrentConnection = saved_connection_;
    pty_.StopPeer();
  }
  // Returns a copy made under the lock, so a test can index it while the responder may still be
  // adding requests.
  std::vector<std::vector<uint8_t>> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.requests;
  }

  testsupport::ScopedDataFolder saved_folders_;
  testsupport::TempDir dir_;
  // Declared before the mutex and the meter, hence destroyed after them. The responder uses both,
  // which is why TearDown stops the peer before any member goes.
  testsupport::PtyPair pty_;
  std::mutex mutex_;
  sim::Spt94xMeter meter_;
  TRawRS232Connection connection_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
};

TEST_F(SptWindows, Spt941PollsAtNineThousandSixHundredAndReadsAnArchive) {
  Start(false);
  // The channel at 4800 already: the window checks that speed.
  ASSERT_TRUE(connection_.AdapterOpen(kSptWindowCom, 5, 0, 0, 0));
  auto form = std::make_unique<TFSpt941>(nullptr, "1", kSptWindowCom);
  EXPECT_EQ(form->objectName().toStdString(), "FSpt941");
  EXPECT_EQ(form->StringGrid1->rowCount(), 67);
  EXPECT_TRUE(form->m4800->isChecked());
  EXPECT_TRUE(form->Timer2->isActive());
  EXPECT_FALSE(form->mLogMenu->menuAction()->isVisible()) << "an ordinary copy hides the journal";
  // Ctrl+Shift+L brings the hidden journal menu into view.
  testsupport::PressKeys(*form, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(form->mLogMenu->menuAction()->isVisible());

  // The new speed is chosen before the poll, so the exchange that follows has to carry the change
  // to the meter.
  form->m9600->trigger();
  form->Timer1Timer();
  ASSERT_TRUE(form->DataFresh()) << form->PanelText(1);
  const auto requests = Requests();
  // Guards the indexing below: the speed change is looked for in the second request.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[1][2], 0x42);
  EXPECT_EQ(requests[1][3], 2);
  // The session numbers speeds differently from the connection: 9600 is 2 here, while the channel
  // was opened above with 5 for 4800.
  EXPECT_EQ(form->session().SpeedCode, 2);
  EXPECT_EQ(SptCell(form->StringGrid1, 15, 0), "Накопленная тепловая энергия Q (MWh)");
  EXPECT_EQ(SptCell(form->StringGrid1, 17, 1), "12:34:56");
  EXPECT_EQ(form->PanelText(2), "Номер: 1");
  // One poll leaves the timer stopped here; the SPT943 test ticks CheckBoxAuto first and finds it
  // running at 6000 ms.
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 1000);
  form->resize(700, 600);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_spt941_window").empty());

  // The archive of 5 March, "23-24": the request carries 00:00 of 5 March.
  ini_->WriteInteger("FArchSel", "Date", static_cast<int>(QDate(1899, 12, 30).daysTo(QDate(2024, 3, 5))));
  // The dialog starts from these saved values. The date is a day count from 30 December 1899, so 5
  // March 2024 is stored as 45356; type 0 is the hourly archive.
  ini_->WriteInteger("FArchSel", "Type", 0);
  ini_->WriteInteger("FArchSel", "Hour", 23);
  bool shot = false;
  // Accepts the archive dialog and rejects any other, so an unexpected modal dialog cannot block
  // the test. The flag is declared first because the runner refers to it.
  SptRunner runner([&shot](QDialog& dialog) {
    if (auto* choice = dynamic_cast<TFArchSel*>(&dialog)) {
      dialog.show();
      QApplication::processEvents();
      shot = !testsupport::Screenshot(dialog, "heat_arch_sel_dialog").empty();
      EXPECT_EQ(choice->ComboBoxHour->currentText().toStdString(), "23-24");
      return QDialog::Accepted;
    }
    return QDialog::Rejected;
  });
  form->mSelArch->trigger();
  EXPECT_TRUE(shot);
  const auto after = Requests();
  ASSERT_FALSE(after.empty());
  const std::vector<uint8_t>& archive = after.back();
  // The four bytes after the command are year, month, day and hour. The year counts from 1900, so
  // 2024 gives 124; the hour of "23-24" is sent as 0 while the day stays 5.
  EXPECT_EQ(archive[2], 0x48);
  EXPECT_EQ((std::vector<uint8_t>{archive[3], archive[4], archive[5], archive[6]}),
            (std::vector<uint8_t>{124, 3, 5, 0}));
  EXPECT_EQ(SptCell(form->StringGrid1, 1, 0), "Время архивации (почасовой архив)");
  EXPECT_EQ(SptCell(form->StringGrid1, 4, 1), "10.5");
  EXPECT_FALSE(form->CheckBoxAuto->isChecked());

  // The archive names stay through a resize while the record is shown; a
  // poll that ends before the database still clears the archive state, and
  // the next resize puts the parameter names back.
  form->resize(720, 600);
  QApplication::processEvents();
  EXPECT_EQ(SptCell(form->StringGrid1, 4, 0), "Средняя температура в трубе 1 (°С)");
  {
    // The lock has its own scope because the responder needs the same mutex to answer the poll
    // below.
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.error_code = 3;
  }
  {
    testsupport::ScriptedDialogs dialogs;
    // Queued before the poll, since the box appears while Timer1Timer is still running.
    dialogs.Expect("Ответ СПТ94x: Нет данных...", IDOK);
    form->Timer1Timer();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Сообщение от СПТ941");
  }
  EXPECT_EQ(SptCell(form->StringGrid1, 4, 0), "Средняя температура в трубе 1 (°С)") << "a repaint keeps the names";
  // The size must differ from the current 720 by 600, as Qt sends no resize event for an unchanged
  // size.
  form->resize(700, 600);
  QApplication::processEvents();
  EXPECT_EQ(SptCell(form->StringGrid1, 4, 0), "Температура теплоносителя в трубе 1 (°С)");
  EXPECT_EQ(SptCell(form->StringGrid1, 15, 0), "Накопленная тепловая энергия Q (MWh)");
  form->close();
  // Closing saves the session's speed code; the default of -1 would reveal a key that was never
  // written.
  EXPECT_EQ(ParamsIni->ReadInteger("FSpt941", "Baud", -1), 2);
}

// The SPT941's typed number and search start: one whole number 0..100, or
// refused with the range and nothing changed or started ("24,7" is not 24
// and 356 is not its low byte 100).
TEST_F(SptWindows, Spt941TypedNumbersOutsideTheirFieldAreRefusedWithTheRange) {
  Start(false);
  auto form = std::make_unique<TFSpt941>(nullptr, "1", kSptWindowCom);
  const int before = form->session().Number;
  testsupport::ScriptedDialogs dialogs;
  const char* const refused[] = {"24,7", "24.7", "24,7x", "101", "356", "-1", ""};
  for (const char* typed : refused) {
    // Each attempt meets two boxes in this order: the prompt, answered with the typed text, and
    // then the refusal.
    dialogs.Expect("Задайте номер 0..100", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 100", IDOK);
    form->mNT->trigger();
    EXPECT_EQ(form->session().Number, before) << typed;
    dialogs.Expect("Задайте номера 0..100", IDOK, typed);
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 100", IDOK);
    form->mFind->trigger();
    EXPECT_FALSE(form->session().SearchMode) << typed;
  }
  // Spaces around a whole number are accepted.
  dialogs.Expect("Задайте номер 0..100", IDOK, " 24 ");
  form->mNT->trigger();
  EXPECT_EQ(form->session().Number, 24);
  form->Timer1->stop();
  form->close();
}

// The number a window opens with is taken whole: a text that is no number
// 0..255 opens no window (a box names the field and its range) and nothing
// goes to a meter; it is never read from its leading digits or kept to its
// low byte (300 is not meter 44).
TEST_F(SptWindows, OpeningNumbersOutsideAByteOpenNoWindow) {
  Start(false);
  using Maker = std::unique_ptr<QDialog> (*)(QWidget*, const std::string&, uint8_t);
  for (const Maker make : {&heat::MakeSpt941Window, &heat::MakeSpt943Window}) {
    for (const char* text : {"300", "12a", "", "-1", "1,5"}) {
      SCOPED_TRACE(text);
      // A fresh script for each text, so the count of one box below belongs to this case alone.
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect(std::string("Номер: Значение «") + text + "» не принято: введите число от 0 до 255", IDOK);
      std::unique_ptr<QDialog> window = make(nullptr, text, kSptWindowCom);
      EXPECT_EQ(window, nullptr);
      EXPECT_EQ(dialogs.Shown().size(), 1u);
      if (window) window->close();
    }
  }
  FSpt941 = nullptr;
  FSpt943 = nullptr;
  EXPECT_TRUE(Requests().empty()) << "nothing went to a meter";
  // The upper limit itself is accepted, again with spaces around it.
  std::unique_ptr<QDialog> window = heat::MakeSpt941Window(nullptr, " 255 ", kSptWindowCom);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(dynamic_cast<TFSpt941&>(*window).session().Number, 255);
  dynamic_cast<TFSpt941&>(*window).Timer1->stop();
  window->close();
  // The global can outlive the window, which is freed when the test ends, so it is cleared for the
  // tests that follow.
  FSpt941 = nullptr;
}

TEST_F(SptWindows, ArchiveDialogKeepsTheChoiceWhenCancelled) {
  Start(false);
  {
    // The inner scope ends this dialog before a second one reads the settings.
    TFArchSel dialog(nullptr);
    EXPECT_EQ(dialog.Date(), QDate(2006, 9, 20)) << "no saved date: the calendar's own";
    dialog.MonthCalendar1->setSelectedDate(QDate(2025, 1, 15));
    // Type 1 hides the hour list, yet the index set while it is hidden is still saved and read
    // back.
    dialog.RGTypeItems->button(1)->click();
    EXPECT_TRUE(dialog.ComboBoxHour->isHidden());
    dialog.ComboBoxHour->setCurrentIndex(7);
    dialog.reject();
  }
  EXPECT_EQ(ini_->ReadInteger("FArchSel", "Type", -1), 1);
  EXPECT_EQ(ini_->ReadInteger("FArchSel", "Hour", -1), 7);
  TFArchSel again(nullptr);
  EXPECT_EQ(again.Date(), QDate(2025, 1, 15));
  EXPECT_EQ(again.TypeIndex(), 1);
  EXPECT_EQ(again.HourIndex(), 7);
  EXPECT_FALSE(again.LabelDate->text().isEmpty());
}

TEST_F(SptWindows, Spt943PollAndItsErrorBox) {
  Start(true);
  auto form = std::make_unique<TFSpt943>(nullptr, "1", kSptWindowCom);
  EXPECT_EQ(form->objectName().toStdString(), "FSpt943");
  EXPECT_EQ(form->StringGrid1->rowCount(), 69);
  // Ticked before the poll, because the end of the poll decides whether the timer runs on.
  form->CheckBoxAuto->setChecked(true);
  form->Timer1Timer();
  ASSERT_TRUE(form->DataFresh()) << form->PanelText(1);
  EXPECT_EQ(SptCell(form->StringGrid1, 44, 1), "2008.25");
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 6000);
  form->resize(700, 600);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_spt943_window").empty());

  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.error_code = 3;
  }
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Ответ СПТ94x: Нет данных...", IDOK);
  form->Timer1Timer();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
  // An error answer stops the automatic polling even though the box was ticked.
  EXPECT_FALSE(form->Timer1->isActive());
  form->close();
}

}  // namespace
