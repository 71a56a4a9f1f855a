// The receiver threshold dialog and the error list of the workbench: the
// stored item and its complement preset the dialog (a broken complement
// the last item), its texts and Esc; a receiver's error line carries the
// time of day, the site and the text.

#include "radio/bench/tdve_workbench.h"
#include "radiobench/ui/gpne_form.h"
#include "radiobench/ui/gpne_log.h"
#include "radiobench/ui/tdve_porog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <regex>

#include "foundation/fast_ini_file.h"
#include "link/line_bus_fixture.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// The item is accepted when the check byte is its complement and it lies within 0 to 15; otherwise
// the last item, 15, is chosen. 7 with 248 adds up to 255 and is kept, while 7 with 7 is broken.
// 16 with 239 is a proper pair but names no item, so it gives 15 as well.
TEST(TdveThreshold, TheStoredItemAndItsComplementPresetTheDialog) {
  struct Case {
    uint8_t item, check;
    int preset;
  };
  for (const Case& c : {Case{7, 248, 7}, Case{7, 7, 15}, Case{0, 255, 0}, Case{16, 239, 15}})
    EXPECT_EQ(radio::ThresholdPreselect(c.item, c.check), c.preset) << int(c.item) << " " << int(c.check);
}

TEST(TdveThreshold, TheDialogShowsItsItemsAndEscWritesNothing) {
  // Qt needs the application object before the first widget is created.
  testsupport::EnsureApp();
  TFormTdvePorog dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Настройка порога блока ТДВ-Э");
  EXPECT_EQ(dialog.RadioGroupPorog->title().toStdString(), "Порог приемника");
  // Items 0 and 1 share the same voltage text, so the number in front is what tells them apart.
  EXPECT_EQ(dialog.PorogItems[0]->text().toStdString(), "0 - 0,21 В");
  EXPECT_EQ(dialog.PorogItems[1]->text().toStdString(), "1 - 0,21 В");
  EXPECT_EQ(dialog.PorogItems[15]->text().toStdString(), "15 - 3,13 В");
  EXPECT_EQ(dialog.ButtonSetPorog->text().toStdString(), "Записать");
  EXPECT_TRUE(dialog.ButtonSetPorog->isDefault());
  dialog.SetItemIndex(7);
  dialog.show();
  testsupport::Screenshot(dialog, "tdve_threshold_dialog");
  // Sent straight to the dialog, so it is handled at once, without an event loop or keyboard
  // focus. QDialog answers Escape by rejecting.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&dialog, &esc);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // The same dialog is used again after Escape has closed it: the click must replace the rejected
  // result, and the item chosen earlier must still be selected.
  dialog.ButtonSetPorog->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.ItemIndex(), 7);
}

TEST(TdveThreshold, AReceiverErrorIsListedWithTheTimeOfDayAndItsSite) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  constexpr uint8_t kTdve = 9;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kTdve, model);
  linebus::MemorySite site;
  site.line.SetDevice(kTdve, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  auto form = std::make_unique<TGpnE>(nullptr, kTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
  // With both timers stopped, the error reported below is the one entry expected in the list.
  form->Timer1->stop();
  form->Timer2->stop();
  // Opens the error list window and with it sets FormGpneLog, which the test uses from here on.
  form->mDebugWindow->trigger();
  ASSERT_NE(FormGpneLog, nullptr);
  // The line starts with the date in the user's short form and the time
  // (a run across midnight may see either day).
  const QString day_before = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
  form->OnReceiverError(0, kTdve, "Не выполнена РУФ команда...");
  const QString day_after = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
  ASSERT_EQ(FormGpneLog->ListBox1->count(), 1);
  const std::string line = FormGpneLog->ListBox1->item(0)->text().toStdString();
  // With no sites loaded the name is empty, and the line then has nothing between its two colons
  // but a space.
  const std::string name = SiteRecords.empty() ? std::string() : SiteRecords[0].Name;
  // The date and the site name are plain text inside a pattern, so their special characters get a
  // backslash: 07.03.26 becomes 07\.03\.26. Without this a dot would match any character and a
  // bracket in a name could break the pattern.
  const auto escaped = [](const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  };
  const std::string rest = " [0-2][0-9]:[0-5][0-9]:[0-5][0-9]: " + escaped(name) + ": Не выполнена РУФ команда\\.\\.\\.";
  // The whole line has to match, with the day taken before or the day taken after the call.
  EXPECT_TRUE(std::regex_match(line, std::regex(escaped(day_before.toStdString()) + rest)) ||
              std::regex_match(line, std::regex(escaped(day_after.toStdString()) + rest)))
      << line;
  FormGpneLog->show();
  testsupport::Screenshot(*FormGpneLog, "gpne_error_list");
  // The log window goes with the form, and the global pointer must be cleared with it; a stale
  // pointer would be used by the next form.
  form.reset();
  EXPECT_EQ(FormGpneLog, nullptr);
}

}  // namespace
