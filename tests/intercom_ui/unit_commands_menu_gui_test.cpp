// The unit list's commands against the simulated ВТИ on a pseudo-terminal:
// an empty train-number field writes 255, 255, 255 to the 14 units of the
// first consist, the pop-up menu offers the row's commands, and the
// versions of all units are listed.

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "grid_export_check.h"
#include "intercom/ui/small_dialogs.h"
#include "intercom/ui/unit_commands_menu.h"
#include "intercom/ui/vti_form.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/vti_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "vti_window_fixture.h"

namespace {

constexpr int kCommandsCom = 56;

// Plays the operator in "Настройка ПУ": each dialog's caption and offered
// number are kept, and it is answered from the script (its result and the
// number typed); any other modal dialog, or one beyond the script, fails.
class TrainNumberAnswers {
 public:
  struct Seen {
    std::string caption;
    std::string offered;
  };
  // The runner installed here captures this, so the object must stay alive and in place until its
  // destructor puts the previous runner back.
  TrainNumberAnswers() {
    previous_ = foundation::SetModalRunner([this](QDialog& dialog) {
      auto* train = dynamic_cast<TFormTrainNum*>(&dialog);
      // A failure still returns Rejected, so the command that opened the dialog can finish instead
      // of waiting for an operator.
      if (!train || script_.empty()) {
        ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
        return int(QDialog::Rejected);
      }
      // Recorded before the scripted text goes in, so offered holds what the dialog itself
      // proposed.
      seen.push_back({train->windowTitle().toStdString(), train->EditTrainNum->text().toStdString()});
      const auto [result, typed] = script_.front();
      script_.pop_front();
      train->EditTrainNum->setText(QString::fromStdString(typed));
      return result;
    });
  }
  ~TrainNumberAnswers() { foundation::SetModalRunner(previous_); }
  void Answer(int result, std::string typed) { script_.emplace_back(result, std::move(typed)); }
  std::vector<Seen> seen;

 private:
  std::deque<std::pair<int, std::string>> script_;
  ModalRunner previous_;
};

class VtiUnitCommandsTest : public testsupport::VtiWindowFixture<kCommandsCom> {
 protected:
  // Returns the form only after the units are listed and the worker is idle, so a test's own
  // command does not mix with the start-up traffic. The checks are EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  std::unique_ptr<TFormVti> Open() {
    auto form = ShowVti();
    EXPECT_TRUE(WaitUnitsListed(*form));
    EXPECT_TRUE(WaitWorkerIdle(*form));
    return form;
  }
};

// The fourteen units are 0, 1 to 12 and 17. The test shows that the number lands at a different
// offset depending on the unit, and that the other offset is left alone.
TEST_F(VtiUnitCommandsTest, EmptyTrainNumberGoesToAllFourteenUnitsOfTheFirstConsist) {
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    for (int a = 1; a <= 12; ++a) vti_.units[static_cast<uint8_t>(a)] = sim::VtiLineUnit{};
    vti_.units[17] = sim::VtiLineUnit{};
    vti_.units[17].type = 8;
    // Bytes 32 to 42 cover both places a number may go, 32 to 34 and 40 to 42. With 0x11
    // everywhere, a write to the wrong place shows up.
    for (auto& [address, unit] : vti_.units)
      for (int i = 32; i < 43; ++i) unit.memory[i] = 0x11;
  }
  auto form = Open();
  testsupport::ScriptedDialogs dialogs;
  TrainNumberAnswers train;
  // The present number is read just before the dialog asks. Отмена writes
  // nothing; OK with an empty field writes "no number".
  train.Answer(QDialog::Rejected, "");
  form->Commands->mWriteTrainNum1->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return train.seen.size() == 1; }));
  // After the cancelled dialog, job 15 must not be waiting in the worker's queue.
  EXPECT_FALSE(form->Worker->tasks.Contains(15));
  train.Answer(QDialog::Accepted, "");
  form->Commands->mWriteTrainNum1->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return train.seen.size() == 2; }));
  EXPECT_EQ(train.seen[1].caption, "Настройка ПУ (Состав 1)");
  EXPECT_EQ(train.seen[1].offered, "");  // the present number 0 is not offered
  EXPECT_TRUE(dialogs.Shown().empty());
  // Memory is compared only when the queue is empty and the state is 2; an earlier look could find
  // units not yet written.
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form->Worker->tasks.Count() == 0 && form->Worker->state.load() == 2; }));
  std::lock_guard<std::mutex> lock(vti_.mutex);
  // Units 1 to 12 take the three bytes at 40, and byte 32 keeps its filler.
  for (int a : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
    const auto& m = vti_.units[static_cast<uint8_t>(a)].memory;
    EXPECT_EQ(std::vector<uint8_t>(m + 40, m + 43), (std::vector<uint8_t>{255, 255, 255})) << a;
    EXPECT_EQ(m[32], 0x11) << a;
  }
  // Units 0 and 17 take them at 32 instead, and here byte 40 must keep the filler.
  for (int a : {0, 17}) {
    const auto& m = vti_.units[static_cast<uint8_t>(a)].memory;
    EXPECT_EQ(std::vector<uint8_t>(m + 32, m + 35), (std::vector<uint8_t>{255, 255, 255})) << a;
    EXPECT_EQ(m[40], 0x11) << a;
  }
}

// "Экспорт в Microsoft Ecxel" of the unit list: a workbook named after the
// window with the column heads as its first row and the units below.
TEST_F(VtiUnitCommandsTest, UnitListIsExportedToAWorkbook) {
  auto form = Open();
  VtiUnitCommands& commands = *form->Commands;
  ASSERT_NE(commands.pmListMicrosoftEcxel, nullptr);
  EXPECT_EQ(commands.pmListMicrosoftEcxel->text().toStdString(), "Экспорт в Microsoft Ecxel");
  // Offered whatever row is selected, none included.
  form->StringGrid1->clearSelection();
  // Clearing the selection leaves the current cell in place, so that is removed separately.
  form->StringGrid1->setCurrentCell(-1, -1);
  // Called directly, this brings the actions up to date without opening the menu.
  commands.PopupMenuListPopup(false, false);
  EXPECT_TRUE(commands.pmListMicrosoftEcxel->isEnabled());
  EXPECT_TRUE(commands.PopupMenuList->actions().contains(commands.pmListMicrosoftEcxel));
  form->setWindowTitle(QString::fromUtf8("ВТИ 7.12"));
  ASSERT_GE(form->StringGrid1->rowCount(), 1);
  const QTableWidgetItem* type = form->StringGrid1->item(0, 1);
  ASSERT_NE(type, nullptr);
  const std::string workbook = testsupport::ExportedWorkbook(commands.pmListMicrosoftEcxel, dir_);
  // Cutting at "D1" leaves the window title and the first three column heads, so a different order
  // or an extra line before them fails.
  EXPECT_EQ(workbook.substr(0, workbook.find("D1")), "ВТИ 7.12\nA1 '№'\nB1 'Тип'\nC1 'S/N'\n") << workbook;
  EXPECT_NE(workbook.find("H1 'Изменилось'\n"), std::string::npos) << workbook;
  // The heads take sheet row 1, so grid row 0, column 1 is expected in cell B2.
  EXPECT_NE(workbook.find("B2 '" + type->text().toStdString() + "'\n"), std::string::npos) << workbook;
}

TEST_F(VtiUnitCommandsTest, PopupOffersTheRowsCommandsAndListsAllVersions) {
  auto form = Open();
  VtiUnitCommands& commands = *form->Commands;
  form->StringGrid1->setCurrentCell(1, 0);  // the ЛЗИ at address 1
  // The status is set before the popup handler runs, since the handler decides which actions are
  // enabled.
  form->Units.UnitStatus[1][0] = 0x20;
  commands.PopupMenuListPopup(false, false);
  EXPECT_TRUE(commands.pmSetPorog->isEnabled());
  EXPECT_FALSE(commands.pmRestart->isEnabled());
  EXPECT_FALSE(commands.pmSerNum->isVisible());
  EXPECT_FALSE(commands.pmProdDate->isVisible());
  // Only the second argument differs from the call before, and it alone brings the production date
  // action into view.
  commands.PopupMenuListPopup(false, true);
  EXPECT_TRUE(commands.pmProdDate->isVisible());
  // popup() returns at once, unlike exec(), so the open menu can be captured and then hidden.
  commands.PopupMenuList->popup(form->mapToGlobal(QPoint(200, 100)));
  EXPECT_FALSE(testsupport::Screenshot(*commands.PopupMenuList, "intercom_vti_unit_menu").empty());
  commands.PopupMenuList->hide();

  // "Результат тест-контроля...": the second answer byte of command 13.
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.storage.tk_result = 77;
  }
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Результат тест контроля: 77", IDOK);
  commands.pmTKresult->trigger();
  // The flag clears once the answer has been dealt with; the count is asserted next because
  // Shown()[0] needs an element.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !commands.AskTkResult; }));
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Тест-контроль");

  // An emptied log makes the count of 2 below mean one entry for each of the two units, addresses
  // 0 and 1.
  form->ListBoxLog->clear();
  commands.pmReadAllVerPO->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->ListBoxLog->count() == 2; }));
  EXPECT_EQ(form->ListBoxLog->item(0)->text().toStdString(), "Адрес: 0\n      Версия ПО: 5.29.7");
  // A unit of firmware 1.5 reports no build.
  EXPECT_EQ(form->ListBoxLog->item(1)->text().toStdString(), "Адрес: 1\n      Версия ПО: 1.5");
}

TEST_F(VtiUnitCommandsTest, SettingsOfAPassengerUnitOfferItsTrainNumberAndWriteOnlyAChange) {
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    std::fill(vti_.units[1].memory + 40, vti_.units[1].memory + 43, 255);  // no number
  }
  auto form = Open();
  VtiUnitCommands& commands = *form->Commands;
  form->Units.UnitStatus[1][0] = 0x20;
  form->StringGrid1->setCurrentCell(1, 0);
  testsupport::ScriptedDialogs dialogs;
  TrainNumberAnswers train;
  train.Answer(QDialog::Accepted, "1000");
  commands.mSlaveSetup->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return train.seen.size() == 1; }));
  EXPECT_EQ(train.seen[0].caption, "Настройка ПУ (Адрес ЛЗИ: 1)");
  EXPECT_EQ(train.seen[0].offered, "");
  // The unit's bytes started at 255, so 0x14 in byte 42 can only come from the write. 1000 is
  // 0x03E8, stored low byte first: 0xE8 at 40, 0x03 at 41. The lock is taken anew for each look,
  // so the simulator can work in between.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return vti_.units[1].memory[42] == 0x14;
  }));
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    EXPECT_EQ(vti_.units[1].memory[40], 0xE8);
    EXPECT_EQ(vti_.units[1].memory[41], 0x03);
  }
  // The same number again writes nothing; one outside 0..65535 is refused.
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form->Worker->tasks.Count() == 0 && form->Worker->state.load() == 2; }));
  // Counts the requests heard so far that begin with 0xF1 and carry 0x65 as their third byte;
  // comparing two counts shows whether a command wrote anything.
  const auto writes = [&] {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return std::count_if(vti_.heard.begin(), vti_.heard.end(),
                         [](const std::vector<uint8_t>& r) { return r[0] == 0xF1 && r[2] == 0x65; });
  };
  const auto before = writes();
  train.Answer(QDialog::Accepted, "1000");
  commands.mSlaveSetup->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return train.seen.size() == 2; }));
  EXPECT_EQ(train.seen[1].offered, "1000");
  train.Answer(QDialog::Accepted, "70000");
  dialogs.Expect("70000", IDOK);
  commands.mSlaveSetup->trigger();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == 1; }));
  // Three dialogs in all: the refused 70000 does not bring the question up again.
  EXPECT_EQ(train.seen.size(), 3u);
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form->Worker->tasks.Count() == 0 && form->Worker->state.load() == 2; }));
  // Compared only after the worker is idle, so a late write from either the repeated 1000 or the
  // refused 70000 would be counted.
  EXPECT_EQ(writes(), before);
}

// "Установить порог...": the unit's threshold is read, offered in "Выбор
// порога УЛЗ ЛЗИ" and written only when another item was chosen with
// "Установить"; the box names the unit and the threshold it reports.
TEST_F(VtiUnitCommandsTest, ThresholdIsOfferedInItsDialogAndWrittenOnlyWhenChanged) {
  auto form = Open();
  VtiUnitCommands& commands = *form->Commands;
  form->Units.UnitStatus[1][0] = 0x20;
  form->StringGrid1->setCurrentCell(1, 0);  // the ЛЗИ at address 1, threshold 24
  commands.PopupMenuListPopup(false, false);
  ASSERT_TRUE(commands.pmSetPorog->isEnabled());
  // The rows run in order on one unit, so each starts from the threshold the row before left. The
  // first stores 200, which is why the next three open on item 25; the last brings back 24.
  struct Case {
    const char* what;
    int offered;  // the item selected as the dialog opens
    int choose;
    int result;
    uint8_t stored;  // the unit's threshold afterwards
    const char* box;  // nullptr: nothing written, no box
  } cases[] = {
      {"24 is offered as 0.5*, 3.8 is written as 200", 3, 25, QDialog::Accepted, 200, "Установлен порог 3.8 [В]"},
      {"the item read is chosen again", 25, 25, QDialog::Accepted, 200, nullptr},
      {"closed without Установить", 25, 31, QDialog::Rejected, 200, nullptr},
      {"0.0 is written as 24", 25, 0, QDialog::Accepted, 24, "Установлен порог 0.5* [В]"},
  };
  std::vector<int> offered;
  const Case* current = nullptr;
  // Restores the runner on every way out, a failed ASSERT included. It is declared after offered
  // and current, so it is destroyed first and no installed runner refers to them once they are
  // gone.
  struct RunnerBack {
    ModalRunner previous;
    ~RunnerBack() { foundation::SetModalRunner(previous); }
  } runner_back;
  runner_back.previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto* porog = dynamic_cast<TFormPorogLzi*>(&dialog);
    if (!porog || !current) {
      ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
      return int(QDialog::Rejected);
    }
    // Only the first dialog is captured. It has to be shown explicitly, as this runner returns a
    // result without executing the dialog.
    if (offered.empty()) {
      EXPECT_EQ(porog->windowTitle().toStdString(), "Выбор порога УЛЗ ЛЗИ");
      porog->show();
      EXPECT_FALSE(testsupport::Screenshot(*porog, "intercom_vti_threshold_dialog").empty());
    }
    offered.push_back(porog->SelectedIndex());
    // The item is checked even when the row rejects the dialog, so the third row proves that a
    // changed choice alone writes nothing.
    porog->Items[current->choose]->setChecked(true);
    return current->result;
  });
  // The length is tested first, so requests shorter than three bytes are passed over rather than
  // indexed.
  const auto threshold_writes = [&] {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    return std::count_if(vti_.heard.begin(), vti_.heard.end(),
                         [](const std::vector<uint8_t>& r) { return r.size() > 2 && r[0] == 0xF1 && r[2] == 0xF5; });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    current = &c;
    const auto writes_before = threshold_writes();
    const size_t asked = offered.size();
    testsupport::ScriptedDialogs dialogs;
    if (c.box) dialogs.Expect(c.box, IDOK);
    commands.pmSetPorog->trigger();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return offered.size() == asked + 1; }));
    // Waiting for idle matters most where no write is expected: one that did happen would have
    // been heard by now.
    ASSERT_TRUE(WaitWorkerIdle(*form));
    EXPECT_EQ(offered.back(), c.offered);
    // The count grows by exactly one where a box is expected and not at all otherwise.
    EXPECT_EQ(threshold_writes(), writes_before + (c.box ? 1 : 0));
    {
      std::lock_guard<std::mutex> lock(vti_.mutex);
      EXPECT_EQ(vti_.units[1].threshold, c.stored);
    }
    ASSERT_EQ(dialogs.Shown().size(), c.box ? 1u : 0u);
    if (c.box) EXPECT_EQ(dialogs.Shown()[0].caption, "Адрес ЛЗИ: 1");
  }
}

}  // namespace
