// The ECL Comfort 210 window against the simulated regulator on a
// pseudo-terminal: a read cycle into the grid (screenshot), the cycle's
// timer with and without "Автообновление" and after "Обновить", the
// application switch that empties the grid, errors that end a cycle and
// errors that let it go on, the register write on a double click, the
// time-out floor, the clock dialog, the settings kept and the main
// window's entry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "devkit/stored_timeout.h"
#include "devkit/ui/family_kit.h"
#include "engineering/ecl_tables.h"
#include "engineering/ui/ecl_form.h"
#include "engineering/ui/register_engineering.h"
#include "foundation/ui/modal_runner.h"
#include "sim/ecl_regulator_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/scripted_dialogs.h"
#include "support/stored_timeout_cases.h"
#include "support/window_test.h"

namespace {

using engineering_ui::TFComfort210;
using sim::EclRegulator;

constexpr int kEclWindowCom = 95;

class EclWindow : public testsupport::MeterWindowTest<EclRegulator, kEclWindowCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    // Every parameter of every table, its value the parameter number's
    // last four digits.
    for (int app = 0; app < engineering::kEclApplications; ++app)
      for (const auto& row : engineering::EclRows(app))
        meter_.registers[static_cast<uint16_t>(row.reg - 1)] = static_cast<uint16_t>(row.reg % 10000);
    ini_->WriteInteger("FComfort210", "TimeOut", 1500);  // a loaded machine answers late
  }
  std::unique_ptr<TFComfort210> Open() { return std::make_unique<TFComfort210>(nullptr, "1", kEclWindowCom); }
  std::string JournalText() {
    std::ifstream in(dir_.File("Ecl210.log"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Events until the condition holds (a generous limit for a loaded machine).
  template <class Condition>
  bool WaitFor(Condition done) {
    QDeadlineTimer limit(testsupport::kHungTestMs);
    while (!done() && !limit.hasExpired()) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
  }
};

TEST_F(EclWindow, ReadCycleFillsTheGridAndTimesTheNext) {
  auto form = Open();
  EXPECT_EQ(form->objectName().toStdString(), "FComfort210");
  EXPECT_EQ(form->Cell(3, 0), "Default");
  EXPECT_EQ(form->Application(), 0);
  EXPECT_TRUE(form->mParity[2]->isChecked());
  EXPECT_TRUE(form->mSpeed[2]->isChecked());
  EXPECT_TRUE(form->mModbus->isChecked());
  EXPECT_FALSE(form->JournalMenuShown());

  form->Timer1Timer();
  EXPECT_EQ(form->Cell(0, 1), "11178");
  EXPECT_EQ(form->Cell(1, 1), "Temp. max. (flow temp. limit, max.)");
  EXPECT_EQ(form->Cell(2, 1), "1178");
  EXPECT_EQ(form->Cell(3, 1), "90 °C");
  EXPECT_EQ(form->Cell(0, 58), "2050");
  EXPECT_EQ(form->Cell(2, 58), "2050");
  EXPECT_TRUE(form->RowRead(1));
  EXPECT_TRUE(form->RowRead(58));
  EXPECT_EQ(form->Cell(0, 59), "");
  EXPECT_EQ(form->PanelText(0), "Чтение номер 1");
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  EXPECT_EQ(form->PanelText(2), "Slave: 1");
  EXPECT_EQ(form->windowTitle().toStdString().rfind("Теплорегулятор ECL COMFORT  [", 0), 0u);
  EXPECT_FALSE(form->PollTimer()->isActive());
  EXPECT_EQ(form->PollTimer()->interval(), 1000);

  form->resize(900, 650);
  form->show();
  QApplication::processEvents();
  form->PollTimer()->stop();
  EXPECT_FALSE(testsupport::Screenshot(*form, "engineering_ecl210_window").empty());

  form->CheckBoxAuto->setChecked(true);
  form->Timer1Timer();
  EXPECT_TRUE(form->PollTimer()->isActive());
  EXPECT_EQ(form->PollTimer()->interval(), 6000);
  form->CheckBoxAuto->setChecked(false);
  form->Timer1Timer();
  EXPECT_FALSE(form->PollTimer()->isActive());

  // "Обновить" starts the next cycle by the timer, a second later.
  const int before = form->ReadCounter();
  form->SpeedButtonRenewClick();
  EXPECT_TRUE(form->PollTimer()->isActive());
  EXPECT_EQ(form->PollTimer()->interval(), 1000);
  EXPECT_TRUE(WaitFor([&] { return form->ReadCounter() > before && !form->PollTimer()->isActive(); }));
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  form->close();
}

TEST_F(EclWindow, ApplicationSwitchEmptiesTheGrid) {
  auto form = Open();
  form->ChooseApplication(6);  // A368.1, 70 rows
  form->Timer1Timer();
  EXPECT_EQ(form->Cell(0, 70), "2050");
  EXPECT_EQ(form->Cell(0, 1), "11178");
  form->ChooseApplication(5);  // A266.2, 39 rows
  for (int r = 1; r < 72; ++r) {
    EXPECT_EQ(form->Cell(0, r) + form->Cell(1, r) + form->Cell(2, r) + form->Cell(3, r), "") << r;
    EXPECT_FALSE(form->RowRead(r));
  }
  form->Timer1Timer();
  EXPECT_EQ(form->Cell(0, 1), "12178");
  EXPECT_EQ(form->Cell(2, 1), "2178");
  EXPECT_EQ(form->Cell(0, 39), "2050");
  for (int r = 40; r < 72; ++r) EXPECT_EQ(form->Cell(0, r) + form->Cell(1, r), "") << r;
  form->close();
  EXPECT_EQ(ini_->ReadInteger("FComfort210", "App", -1), 5);
}

TEST_F(EclWindow, ErrorsEndTheCycleOnlyOnTheFirstRowOrABadAnswer) {
  // A parameter the regulator does not hold: its error answer is told in
  // the status line and the journal, the row stays unread, the cycle goes on.
  meter_.registers.erase(11030);  // parameter 11031, row 6
  ini_->WriteBool("FComfort210", "Log", true);
  auto form = Open();
  form->journal().enable(true);
  form->CheckBoxAuto->setChecked(true);
  form->Timer1Timer();
  EXPECT_TRUE(form->RowRead(5));
  EXPECT_FALSE(form->RowRead(6));
  EXPECT_EQ(form->Cell(2, 6), "");
  EXPECT_TRUE(form->RowRead(7));
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  EXPECT_TRUE(form->PollTimer()->isActive());  // the end of the cycle enables it again
  const std::string journal = JournalText();
  EXPECT_NE(journal.find("Теплорегулятор выдал сообщение об ошибке 0x84..."), std::string::npos);
  EXPECT_NE(journal.find("Нет ответа от теплорегулятора ..."), std::string::npos);

  // The first row silent: a box, the cycle ends, the timer stays off.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = EclRegulator::Fault::kSilent;
    meter_.fault_count = 1;
  }
  form->session().timeout = 300;
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Нет ответа от теплорегулятора ...", IDOK);
    form->Timer1Timer();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
  }
  EXPECT_FALSE(form->PollTimer()->isActive());
  EXPECT_EQ(form->PollTimer()->interval(), 1000);
  // The values read before stay, unmarked.
  EXPECT_EQ(form->Cell(2, 2), "1177");
  EXPECT_FALSE(form->RowRead(2));
  EXPECT_EQ(form->PanelText(1), "Нет ответа от теплорегулятора ...");

  // A broken answer on a later row ends the cycle without a box.
  form->session().timeout = 1500;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = EclRegulator::Fault::kNone;
    meter_.registers[11176] = 1;
  }
  form->Timer1Timer();
  EXPECT_EQ(form->PanelText(1), "Данные получены...");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = EclRegulator::Fault::kWrongChecksum;
    meter_.fault_count = -1;
  }
  // The first row's bad answer ends the cycle with its box.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Ошибочные данные в ответе теплорегулятора ...", IDOK);
    form->Timer1Timer();
  }
  EXPECT_FALSE(form->RowRead(1));
  EXPECT_EQ(form->Cell(2, 1), "");
  EXPECT_FALSE(form->RowRead(2));  // nothing read after the row that failed
  form->close();
}

TEST_F(EclWindow, DoubleClickWritesAndTimeOutHasAFloor) {
  auto form = Open();
  testsupport::ScriptedDialogs dialogs;
  // A row never read: nothing is asked.
  form->StringGrid1->setCurrentCell(3, 1);
  form->StringGrid1DblClick();
  EXPECT_TRUE(dialogs.Shown().empty());
  form->Timer1Timer();
  form->StringGrid1->setCurrentCell(1, 1);
  // A value no register holds is refused with the range (70001 was once
  // written as 4465); one it holds is written.
  dialogs.Expect("Введите значение регистра", IDOK, "70001");
  dialogs.Expect("Значение «70001» не принято: введите число от -32768 до 65535", IDOK);
  form->StringGrid1DblClick();
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Temp. max. (flow temp. limit, max.)");
  EXPECT_EQ(dialogs.Shown()[0].value, "1178");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_TRUE(meter_.writes.empty());
  }
  dialogs.Expect("Введите значение регистра", IDOK, "4465");
  form->StringGrid1DblClick();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_FALSE(meter_.writes.empty());
    EXPECT_EQ(meter_.writes.back(), std::make_pair(uint16_t{11177}, uint16_t{4465}));
  }
  // Not a number: said so, nothing sent.
  dialogs.Expect("Введите значение регистра", IDOK, "12x");
  dialogs.Expect("неверное значение", IDOK);
  form->StringGrid1DblClick();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(meter_.writes.size(), 1u);
  }
  // A write that gets no answer shows its box.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = EclRegulator::Fault::kSilent;
    meter_.fault_count = 1;
  }
  form->session().timeout = 300;
  dialogs.Expect("Введите значение регистра", IDOK, "5");
  dialogs.Expect("Нет ответа от теплорегулятора ...", IDOK);
  form->StringGrid1DblClick();

  dialogs.Expect("Введите значение в мс 5...", IDOK, "3");
  form->mTimeOutClick();
  EXPECT_EQ(form->session().timeout, 5);
  form->close();
  EXPECT_EQ(ini_->ReadInteger("FComfort210", "TimeOut", 0), 5);
  EXPECT_EQ(ini_->ReadInteger("FComfort210", "Parity", -1), 2);
  EXPECT_EQ(ini_->ReadInteger("FComfort210", "ComModbus", -1), 1);
  EXPECT_EQ(ini_->ReadInteger("FComfort210", "Baud", -1), 2);
}

TEST_F(EclWindow, ClockDialogReadsAndWrites) {
  meter_.SetClock(7, 45, 20, 11, 2031, 1);
  auto form = Open();
  int runs = 0;
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* clock = dynamic_cast<engineering_ui::TFormEclTime*>(&dialog);
    if (!clock) return static_cast<int>(QDialog::Rejected);
    ++runs;
    clock->show();  // reads the regulator's clock
    QApplication::processEvents();
    EXPECT_EQ(clock->windowTitle().toStdString(), "Время в контроллере ECL");
    EXPECT_EQ(clock->UpDownHour->value(), 7);
    EXPECT_EQ(clock->UpDownMin->value(), 45);
    EXPECT_EQ(clock->UpDownDate->value(), 20);
    EXPECT_EQ(clock->UpDownMonth->value(), 11);
    EXPECT_EQ(clock->UpDownYear->value(), 2031);
    EXPECT_TRUE(clock->CheckBoxSummer->isChecked());
    EXPECT_FALSE(testsupport::Screenshot(*clock, "engineering_ecl210_clock").empty());
    clock->UpDownHour->setValue(9);
    clock->UpDownYear->setValue(2040);
    clock->CheckBoxSummer->setChecked(false);
    clock->ButtonWriteClick();
    clock->hide();
    return static_cast<int>(QDialog::Rejected);
  });
  form->SpeedButtonTimeClick();
  foundation::SetModalRunner(previous);
  EXPECT_EQ(runs, 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(meter_.registers[64044], 9);
    EXPECT_EQ(meter_.registers[64045], 45);
    EXPECT_EQ(meter_.registers[64048], 2040);
    EXPECT_EQ(meter_.registers[10197], 0);
    EXPECT_EQ(meter_.writes.size(), 6u);
  }
  EXPECT_EQ(form->PanelText(0), "Запись");
  form->close();
}

TEST_F(EclWindow, MainWindowEntryAndLineAdapterInstrument) {
  devkit::ForgetFamily("engineering");
  devkit::RegisterFamily("engineering", &engineering_ui::RegisterEngineering);
  const devkit::MenuEntry* found = nullptr;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries())
    if (entry.family == "engineering" && entry.name == "aECL210") found = &entry;
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->caption.toStdString(), "ECL COMFORT 210/310 ...");
  ASSERT_TRUE(found->direct_tool);
  EXPECT_EQ(found->direct_tool->prompt, "Сетевой адрес ECL 210");
  EXPECT_EQ(found->direct_tool->data_key, "ECL210");
  std::unique_ptr<QDialog> window = found->direct_tool->make_window(nullptr, "260", kEclWindowCom);
  auto* form = dynamic_cast<TFComfort210*>(window.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->session().slave, 4);  // the address's low byte
  window->close();
  const devkit::AdapterWindowMaker* maker = devkit::FindAdapterInstrumentWindow("TFComfort210");
  ASSERT_NE(maker, nullptr);
  std::unique_ptr<QDialog> behind = (*maker)(nullptr, "1", kEclWindowCom);
  ASSERT_NE(dynamic_cast<TFComfort210*>(behind.get()), nullptr);
  behind->close();
  devkit::ForgetFamily("engineering");
}

// The stored answer time-out comes back within what the window's own box
// lets through (5 ms up; no longer than a window waits for an answer); a
// value that is no number is the default.
TEST_F(EclWindow, AStoredTimeOutOpensWithinItsRange) {
  for (const auto& c : testsupport::StoredTimeoutCases(200, 5, devkit::kLongestAnswerTimeoutMs, 1500)) {
    testsupport::StoreTimeout(*ini_, "FComfort210", "TimeOut", c);
    auto form = Open();
    EXPECT_EQ(form->session().timeout, c.expected) << testsupport::Describe(c);
  }
}

}  // namespace
