// The shared pickers, the text viewer and the device search window, shown
// offscreen and driven through their controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QComboBox>
#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimeEdit>
#include <QTimer>

#include <functional>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/ui/find_device_form.h"
#include "foundation/ui/pickers.h"
#include "foundation/ui/qt_dialogs.h"
#include "foundation/ui/text_view_form.h"
#include "support/qt_app.h"
#include "support/qt_dialog_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

// Waits past one 500 ms tick of the search window's timer.
void WaitForBlink(TFindDevice* window) {
  // The timer can only fire while events are processed, so the wait pumps them. Running out of
  // time is not reported here; the caller's check of the header shows it.
  QElapsedTimer waited;
  waited.start();
  while (window->LabelHeader->isVisible() && waited.elapsed() < testsupport::kHungTestMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

QDateTime At(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

TEST(TimePresets, PeriodsStartOnMondayAndEndAtNowOrMidnight) {
  using foundation::TimePreset;
  // Fixed dates keep the expected periods independent of the day the test runs on.
  const QDateTime wednesday = At(2026, 12, 9, 15, 30);
  const QDateTime monday = At(2026, 12, 7, 9, 0);
  struct Case {
    TimePreset preset;
    QDateTime now, start, end;
  };
  // Finished periods end at the midnight that opens the next one, current ones end at the given
  // moment. Monday 7 December already belongs to the new week, so its last week is 30 November to
  // 7 December, the same as for Wednesday the 9th.
  const Case cases[] = {
      {TimePreset::kToday, wednesday, At(2026, 12, 9), wednesday},
      {TimePreset::kYesterday, wednesday, At(2026, 12, 8), At(2026, 12, 9)},
      {TimePreset::kThisWeek, wednesday, At(2026, 12, 7), wednesday},
      {TimePreset::kLastWeek, wednesday, At(2026, 11, 30), At(2026, 12, 7)},
      {TimePreset::kLastWeek, monday, At(2026, 11, 30), At(2026, 12, 7)},
      {TimePreset::kThisMonth, wednesday, At(2026, 12, 1), wednesday},
      {TimePreset::kThisYear, wednesday, At(2026, 1, 1), wednesday},
  };
  for (const Case& c : cases) {
    QDateTime start, end;
    foundation::PresetInterval(c.preset, c.now, start, end);
    EXPECT_EQ(start, c.start) << static_cast<int>(c.preset);
    EXPECT_EQ(end, c.end) << static_cast<int>(c.preset);
  }
  // Values count days from 30 December 1899 with the time as a fraction, so noon on the 31st is 1
  // + 12/24 = 1.5.
  EXPECT_DOUBLE_EQ(foundation::ToDateTimeValue(At(1899, 12, 31, 12)), 1.5);
  EXPECT_EQ(foundation::FromDateTimeValue(foundation::ToDateTimeValue(wednesday)), wednesday);
}

using SharedWindowsTest = testsupport::QtDialogFixture;
using testsupport::WhenShown;

TEST_F(SharedWindowsTest, IntervalPresetIsKeptAfterCancelAndOkCombinesDateAndTime) {
  // The steps are registered before ChooseInterval is called, because that call does not return
  // until the form has been closed.
  WhenShown<TTimeForm>([](TTimeForm* form) {
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Интервал времени"));
    EXPECT_EQ(form->PresetButtons[3]->text(), QString::fromUtf8("Предыдущая неделя"));
    EXPECT_EQ(form->CancelButton->text(), QString::fromUtf8("&Отмена"));
    form->PresetButtons[1]->click();  // "Предыдущие сутки"
    testsupport::Screenshot(*form, "time_form");
    form->CancelButton->click();
  });
  double start = 0, end = 0;
  // Cancel returns false, yet both values are written: the preset clicked before it gives
  // yesterday's midnight to today's midnight.
  EXPECT_FALSE(foundation::ChooseInterval(start, end));
  const QDate today = QDate::currentDate();
  EXPECT_EQ(foundation::FromDateTimeValue(start), QDateTime(today.addDays(-1), QTime(0, 0)));
  EXPECT_EQ(foundation::FromDateTimeValue(end), QDateTime(today, QTime(0, 0)));

  WhenShown<TTimeForm>([](TTimeForm* form) {
    form->StartDatePicker->setDate(QDate(2025, 3, 4));
    form->StartTimePicker->setTime(QTime(6, 30, 15));
    form->EndDatePicker->setDate(QDate(2025, 3, 5));
    form->EndTimePicker->setTime(QTime(0, 0));
    form->OKButton->click();
  });
  EXPECT_TRUE(foundation::ChooseInterval(start, end));
  // Each result joins the date of one control with the time of another, down to the seconds.
  EXPECT_EQ(foundation::FromDateTimeValue(start), QDateTime(QDate(2025, 3, 4), QTime(6, 30, 15)));
  EXPECT_EQ(foundation::FromDateTimeValue(end), QDateTime(QDate(2025, 3, 5), QTime(0, 0)));
}

TEST_F(SharedWindowsTest, OneTimeNowWritesOnlyOnOk) {
  double value = foundation::ToDateTimeValue(At(2020, 5, 6, 7, 8));
  WhenShown<TOneTimeForm>([](TOneTimeForm* form) {
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Время"));
    EXPECT_EQ(form->StartDatePicker->date(), QDate(2020, 5, 6));
    form->NowButton->click();
    EXPECT_EQ(form->StartDatePicker->date(), QDate::currentDate());
    form->CancelButton->click();
  });
  // Unlike the interval form, a cancelled form leaves the caller's value alone, even though Now
  // had already changed the pickers.
  EXPECT_FALSE(foundation::ChooseTime(value));
  EXPECT_EQ(foundation::FromDateTimeValue(value), At(2020, 5, 6, 7, 8));
  WhenShown<TOneTimeForm>([](TOneTimeForm* form) {
    form->NowButton->click();
    form->OKButton->click();
  });
  EXPECT_TRUE(foundation::ChooseTime(value));
  // Only the date is compared, since the clock moves on between the click and this check.
  EXPECT_EQ(foundation::FromDateTimeValue(value).date(), QDate::currentDate());
}

TEST_F(SharedWindowsTest, FolderChooserOpensAtTheFolderOrComplainsAndStillOpens) {
  testsupport::TempDir dir;
  const std::string folder = dir.File("Папка");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  WhenShown<TDirForm>([&folder](TDirForm* form) {
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Выберите папку..."));
    EXPECT_EQ(form->Folder().toStdString(), folder);
    EXPECT_GT(form->DriveComboBox->count(), 0);
    testsupport::Screenshot(*form, "dir_form");
    form->SetFolder(QString::fromStdString(folder + "/.."));
    form->OKButton->click();
  });
  std::string path = folder;
  EXPECT_TRUE(foundation::ChooseFolder(path));
  // The chosen path comes back exactly as it was set, with the ".." left unresolved.
  EXPECT_EQ(path, folder + "/..");

  // A folder that does not exist: the error box, then the list opens anyway.
  testsupport::ScriptedDialogs boxes;  // answers the error box; the chooser itself is the real window
  boxes.Expect("Папка \"" + dir.File("нет") + "\" не существует!", IDOK);
  // The inner call runs first: it removes the current handler and returns it for capture. The new
  // handler then sends folder requests to the real window and passes the rest, such as the error
  // box, to the scripted answers. The boxes object must therefore exist before this line.
  foundation::SetDialogHandler([previous = foundation::SetDialogHandler(nullptr)](const DialogRequest& request) {
    return request.kind == "folder" ? foundation::ShowPickerDialog(request) : previous(request);
  });
  WhenShown<TDirForm>([](TDirForm* form) { form->CancelButton->click(); });
  path = dir.File("нет");
  EXPECT_FALSE(foundation::ChooseFolder(path));
  // After a cancel the caller keeps the path it passed in, although that folder does not exist.
  EXPECT_EQ(path, dir.File("нет"));
}

TEST_F(SharedWindowsTest, TextViewerShowsTheTailFromALineStartWithNulsAsBlanks) {
  testsupport::TempDir dir;
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const std::string body(99990, 'x');
  // The limit is 100000 bytes. In the second case 6 + 99995 = 100001 bytes, so the tail starts
  // inside "first", and dropping the rest of that line leaves 99995. Without a line feed the tail
  // of 100000 loses 100 bytes, leaving 99900.
  const Case cases[] = {
      {std::string(100000, 'a'), std::string(100000, 'a')},                   // exactly the limit: whole
      {"first\n" + std::string(99995, 'b'), std::string(99995, 'b')},          // one more: loses its first line
      {std::string(100001, 'c'), std::string(99900, 'c')},                     // no line feed: 100 bytes go
      {std::string("a\0b", 3) + "\n", "a b\n"},                                 // NUL as blank
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = dir.File("log" + std::to_string(n++) + ".txt");
    testsupport::WriteFileBytes(name, c.bytes);
    std::string text;
    ASSERT_TRUE(foundation::ReadTextTail(name, false, text));
    EXPECT_EQ(text, c.shown) << name;
  }
  std::string oem;
  testsupport::WriteFileBytes(dir.File("oem.txt"), "\x8F\xE0\xA8\xA1\xAE\xE0");
  // With true the bytes are converted from a single-byte DOS encoding: six bytes become six
  // Cyrillic letters, which take twelve bytes in UTF-8.
  ASSERT_TRUE(foundation::ReadTextTail(dir.File("oem.txt"), true, oem));
  EXPECT_EQ(oem, "Прибор");

  // The window: caption, the view at the end, Esc closes and frees it.
  std::string lines;
  // 500 lines are enough to need scrolling, while at no more than 17 bytes each they stay near
  // 8500 bytes, far below the limit, so the whole text is expected.
  for (int i = 0; i < 500; ++i) lines += "строка " + std::to_string(i) + "\n";
  testsupport::WriteFileBytes(dir.File("journal.txt"), lines);
  // QPointer turns null when the form is destroyed, which is how the test sees that the window
  // frees itself.
  QPointer<TTextViewForm> viewer = new TTextViewForm(nullptr, "Журнал", dir.File("journal.txt"), false);
  viewer->show();
  QApplication::processEvents();
  EXPECT_EQ(viewer->windowTitle().toStdString(), "Журнал  [" + dir.File("journal.txt") + "]");
  EXPECT_TRUE(viewer->Memo->isReadOnly());
  EXPECT_EQ(viewer->Memo->toPlainText().toStdString(), lines);
  EXPECT_EQ(viewer->Memo->verticalScrollBar()->value(), viewer->Memo->verticalScrollBar()->maximum());
  // Without this check the one above would also pass for a text that fits the window, with both
  // values at 0.
  EXPECT_GT(viewer->Memo->verticalScrollBar()->maximum(), 0);
  testsupport::Screenshot(*viewer, "text_view_form");
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key goes to the text control, not to the form, because that is where it would arrive in
  // use; the form has to catch it from there.
  QApplication::sendEvent(viewer->Memo, &esc);
  // A deferred delete waits for the event loop, which this test does not enter, so it is carried
  // out here explicitly.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(viewer.isNull());

  // A missing file still gives a caption and an empty view. This form is never shown or closed, so
  // the test deletes it itself.
  auto* missing = new TTextViewForm(nullptr, "Журнал", dir.File("нет.txt"), false);
  EXPECT_EQ(missing->windowTitle().toStdString(), "Журнал  [" + dir.File("нет.txt") + "]");
  EXPECT_TRUE(missing->Memo->toPlainText().isEmpty());
  delete missing;
}

TEST_F(SharedWindowsTest, SearchWindowBreaksThenClosesWhenFinished) {
  QPointer<TFindDevice> window = new TFindDevice(nullptr);
  // The constructor publishes the window in the global FindDevice; the last check of this test
  // shows that destruction resets it to null.
  EXPECT_EQ(FindDevice, window.data());
  window->show();
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Поиск приборов"));
  EXPECT_EQ(window->LabelHeader->text(), QString::fromUtf8("Выполняется поиск ..."));
  EXPECT_EQ(window->CGauge1->maximum(), 240);
  window->SetProgress(17);
  window->SetParams("9600 8N1");
  window->AddFound("Адрес 3: СЭТ-4ТМ");
  window->AddFound("Адрес 9: СЭТ-4ТМ");
  EXPECT_EQ(window->CGauge1->value(), 17);
  EXPECT_EQ(window->LabelPos->text(), "17");
  EXPECT_EQ(window->LabelParams->text(), "9600 8N1");
  EXPECT_EQ(window->ListBox1->actions().at(0)->text(), QString::fromUtf8("Копировать в буфер обмена"));
  window->ListBox1->actions().at(0)->trigger();
  // The copy action takes the whole list without any selection and puts a space after each entry,
  // the last one included.
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("Адрес 3: СЭТ-4ТМ Адрес 9: СЭТ-4ТМ "));
  testsupport::Screenshot(*window, "find_device_form");

  // One button has two roles. During the search it only sets break_requested and disables itself,
  // leaving the window open; SetFinished enables it again with a new caption, and the next click
  // closes the window.
  window->BitBtnBreak->click();  // still searching: asks to break
  EXPECT_TRUE(window->break_requested);
  EXPECT_FALSE(window->BitBtnBreak->isEnabled());
  EXPECT_TRUE(window->isVisible());
  window->SetFinished(true);
  EXPECT_EQ(window->BitBtnBreak->text(), QString::fromUtf8("Закрыть"));
  EXPECT_TRUE(window->BitBtnBreak->isEnabled());
  WaitForBlink(window);  // the header blinks once finished
  EXPECT_FALSE(window->LabelHeader->isVisible());
  window->BitBtnBreak->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(FindDevice, nullptr);
}

}  // namespace
