// The ТОРВИН-Д settings dialogs: the error indication keeps the high bits,
// the periods are read with either separator and only changed ones are
// written (a text that is no period is refused), the corrections show
// their scale and write the positions that changed; and the window opens
// each when its registers arrive. Each dialog leaves a screenshot.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "foundation/ui/modal_runner.h"
#include "gas/ui/torvin_dialogs.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using gas_ui::TFormTorvinDCorr;
using gas_ui::TFormTorvinDErr;
using gas_ui::TFormTorvinDInterval;

std::vector<std::pair<uint16_t, uint16_t>> Writes(gas::TORVIND_TASK_LIST& tasks) {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  gas::TorvinDTask task;
  while (tasks.TakeFirst(task)) {
    EXPECT_EQ(task.kind, gas::kTorvinTaskWrite);
    EXPECT_EQ(task.slave, 7);
    out.emplace_back(task.first, task.values[0]);
  }
  return out;
}

std::string DialogSep(std::string text) {
  const size_t point = text.find('.');
  if (point != std::string::npos) text[point] = foundation::SystemDecimalSeparator();
  return text;
}

class TorvinDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::EnsureApp(); }
  testsupport::ScriptedDialogs dialogs_;
  gas::TORVIND_TASK_LIST tasks_;
};

// The dialog shows the register as read; OK queues only the bits the
// operator changed, to go over the register as the sensor holds it then.
TEST_F(TorvinDialogsTest, ErrorIndicationWritesOnlyTheBitsTheOperatorChanged) {
  TFormTorvinDErr dialog(nullptr, 7, 0x0035);
  EXPECT_TRUE(dialog.bits[0]->isChecked());
  EXPECT_FALSE(dialog.bits[1]->isChecked());
  EXPECT_TRUE(dialog.bits[2]->isChecked());
  dialog.bits[1]->setChecked(true);
  dialog.bits[2]->setChecked(false);
  EXPECT_EQ(dialog.NewValue(), 0x0033);
  dialog.QueueChanges(tasks_);
  gas::TorvinDTask task;
  ASSERT_TRUE(tasks_.TakeFirst(task));
  EXPECT_EQ(task.kind, gas::kTorvinTaskWriteBits);
  EXPECT_EQ(task.slave, 7);
  EXPECT_EQ(task.first, 13);
  EXPECT_EQ(task.values[1], 0x0006) << "the bits changed";
  EXPECT_EQ(task.values[0], 0x0002) << "their new values";
  EXPECT_FALSE(tasks_.TakeFirst(task));
  EXPECT_NE(testsupport::Screenshot(dialog, "torvin_error_indication"), "");
}

TEST_F(TorvinDialogsTest, PeriodsAreReadWithEitherSeparatorAndOnlyChangesAreWritten) {
  struct Row {
    const char* text;
    int written;  // -1: nothing written
  };
  const Row rows[] = {{"2,50", 50}, {"2.5", 50}, {"0.07", 1}, {"2,00", -1}, {"0", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    TFormTorvinDInterval dialog(nullptr, 7, {40, 40, 60});
    EXPECT_EQ(dialog.EditT->text().toStdString(), DialogSep("2.00"));
    dialog.EditT->setText(QString::fromUtf8(row.text));
    ASSERT_TRUE(dialog.QueueChanges(tasks_));
    const auto writes = Writes(tasks_);
    if (row.written < 0)
      EXPECT_TRUE(writes.empty());
    else
      EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, uint16_t>>{{1026, static_cast<uint16_t>(row.written)}}));
  }
  // "Стандарт" of the pressure: 40 where it held another value.
  TFormTorvinDInterval dialog(nullptr, 7, {40, 100, 60});
  dialog.findChild<QPushButton*>("ButtonBarStandart")->click();
  ASSERT_TRUE(dialog.QueueChanges(tasks_));
  EXPECT_EQ(Writes(tasks_), (std::vector<std::pair<uint16_t, uint16_t>>{{1027, 40}}));
  // A text that is no period is refused with its range; nothing is written.
  dialog.EditH->setText("abc");
  dialogs_.Expect("abc", IDOK);
  dialog.SetTarget(&tasks_);
  dialog.accept();
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_TRUE(Writes(tasks_).empty());
  EXPECT_NE(testsupport::Screenshot(dialog, "torvin_periods"), "");
}

TEST_F(TorvinDialogsTest, CorrectionsShowTheirScaleAndWriteChangedPositions) {
  TFormTorvinDCorr dialog(nullptr, 7, {-16, 5000, 100});
  EXPECT_EQ(dialog.EditT->text().toStdString(), DialogSep("-1.000"));
  // Read outside its range: shown as read, held at the end, written so.
  EXPECT_EQ(dialog.EditBar->text().toStdString(), DialogSep("500.0"));
  EXPECT_EQ(dialog.UpDownBar->value(), 1000);
  dialog.findChild<QPushButton*>("UpDownTZero")->click();
  EXPECT_EQ(dialog.EditT->text().toStdString(), DialogSep("0.000"));
  dialog.QueueChanges(tasks_);
  EXPECT_EQ(Writes(tasks_), (std::vector<std::pair<uint16_t, uint16_t>>{{1029, 0}, {1030, 1000}}));
  EXPECT_NE(testsupport::Screenshot(dialog, "torvin_corrections"), "");
}

}  // namespace
