// The base tool window's panels, its background operation and the layout it
// keeps in "position_ex.ini".

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/ormix_form.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

// Drives the panels on a shown form, because isVisible() on a child is false while its window is
// hidden.
TEST(OrmixFormPanels, SayErrorStatusAndProgress) {
  testsupport::EnsureApp();
  TOrmixForm form(nullptr);
  form.show();
  form.ShowSay("Идет опрос...");
  EXPECT_TRUE(form.MessagePanel()->isVisible());
  EXPECT_EQ(form.MessageLabel()->text(), "Идет опрос...");
  // The bar takes the position as given: 5 of 10 reads back as 5, not as 50 percent.
  form.SetProgressPanel(5, 10);
  EXPECT_TRUE(form.ProgressPanel()->isVisible());
  EXPECT_EQ(form.ProgressBar()->value(), 5);

  // The error panel: head and text in their own labels; the message and
  // progress panels go.
  form.ShowError("Нет ответа", "Ошибка");
  EXPECT_TRUE(form.ErrorPanel()->isVisible());
  EXPECT_EQ(form.ErrorHeadLabel()->text(), "Ошибка");
  EXPECT_EQ(form.ErrorTextLabel()->text(), "Нет ответа");
  EXPECT_FALSE(form.MessagePanel()->isVisible());
  EXPECT_FALSE(form.ProgressPanel()->isVisible());
  // An empty text takes the error panel down, even though a head is still passed.
  form.ShowError("", "Ошибка");
  EXPECT_FALSE(form.ErrorPanel()->isVisible());

  form.SetStatus("ОК");
  EXPECT_TRUE(form.StatusLine()->isVisible());
  // ShowError takes the message panel down again, so the error panel and the status line are what
  // HidePanels finds on screen. The loop still checks all four, and the casts give their different
  // pointer types one common type.
  form.ShowSay("x");
  form.ShowError("y", "Ошибка");
  form.HidePanels();
  for (QWidget* w : {static_cast<QWidget*>(form.MessagePanel()), static_cast<QWidget*>(form.ErrorPanel()),
                     static_cast<QWidget*>(form.ProgressPanel()), static_cast<QWidget*>(form.StatusLine())})
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

TEST(OrmixFormWorker, WorkerAndUiStepAlternateUntilStopped) {
  testsupport::EnsureApp();
  TOrmixForm form(nullptr);
  // The worker thread writes this while the main thread reads it, so it is atomic. ui_calls can
  // stay a plain int because the worker never touches it.
  std::atomic<int> worker_calls{0};
  int ui_calls = 0;
  bool ui_on_main_thread = true;
  std::atomic<bool> worker_off_main{true};
  const auto main_id = std::this_thread::get_id();
  int data = 7;
  // Each step gets its own pointer: &data goes to the worker, &form to the UI step. The last
  // argument is the pause between rounds, here none.
  ASSERT_TRUE(form.StartBackgroundThread(
      [&](void* d) {
        if (std::this_thread::get_id() == main_id) worker_off_main = false;
        EXPECT_EQ(d, &data);
        ++worker_calls;
      },
      &data,
      [&](void* d) {
        if (std::this_thread::get_id() != main_id) ui_on_main_thread = false;
        EXPECT_EQ(d, &form);
        // Counted before the comparison: in the first round the worker stands at 1 and ui_calls
        // has just become 1. Compared before the increment, it would be 1 against 0.
        ++ui_calls;
        // The worker waits for the UI step: never more than one ahead.
        EXPECT_LE(worker_calls.load(), ui_calls);
      },
      &form, 0));
  EXPECT_TRUE(form.BackgroundThreadRunning());
  // One operation at a time.
  EXPECT_FALSE(form.StartBackgroundThread([](void*) {}, nullptr, nullptr, nullptr, 0));
  // The UI step runs on the main thread, so events must be pumped here. A plain sleep would leave
  // the worker waiting for a step that never comes.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return ui_calls >= 5; }));
  form.StopBackgroundThread();
  EXPECT_FALSE(form.BackgroundThreadRunning());
  const int after_stop = ui_calls;
  // Gives a UI step still queued at the stop its chance to run; the count must not move.
  QCoreApplication::processEvents();
  EXPECT_EQ(ui_calls, after_stop);  // no UI step after the stop
  EXPECT_TRUE(ui_on_main_thread);
  EXPECT_TRUE(worker_off_main);
  form.StopBackgroundThread();  // a second stop does nothing
  // It can be started again.
  EXPECT_TRUE(form.StartBackgroundThread([](void*) {}, nullptr, nullptr, nullptr, 1));
}

TEST(OrmixFormWorker, PauseIsCutShortByStopAndDestructorStops) {
  testsupport::EnsureApp();
  // Declared before the form, so the counter outlives the thread that increments it.
  std::atomic<int> calls{0};
  auto form = std::make_unique<TOrmixForm>(nullptr);
  ASSERT_TRUE(form->StartBackgroundThread([&](void*) { ++calls; }, nullptr, nullptr, nullptr, 60000));
  // The form may go only after the first call, so that the stop meets a worker that has its long
  // pause ahead of it.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return calls.load() >= 1; }));
  const auto start = std::chrono::steady_clock::now();
  form.reset();  // stops the thread sleeping its long pause
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The stop ends the pause without letting another round begin.
  EXPECT_EQ(calls.load(), 1);
}

// A form with one three-column grid, enough to have a size, a font and column widths to keep. Its
// object names matter: "LayoutForm" is the section in the ini file and "Grid" starts the key of
// each column.
class LayoutForm final : public TOrmixForm {
 public:
  LayoutForm() : TOrmixForm(nullptr) {
    setObjectName("LayoutForm");
    grid = new QTreeWidget(ClientArea());
    grid->setObjectName("Grid");
    grid->setColumnCount(3);
    auto* layout = new QVBoxLayout(ClientArea());
    layout->addWidget(grid);
  }
  // Owned by the client area, its Qt parent, so the form does not delete it.
  QTreeWidget* grid;
};

TEST(OrmixFormLayout, SizeFontAndColumnsComeBack) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  // Makes the folder of the test the data folder, which is where position_ex.ini is then looked
  // for. Declared after dir, it is undone before the folder goes.
  testsupport::ScopedDataFolder data_folder(dir.path());
  {
    LayoutForm form;
    form.show();
    form.setGeometry(40, 50, 610, 420);
    QFont f = form.font();
    f.setPointSize(13);
    form.setFont(f);
    // Sections count from 0 here but from 1 in the file: section 1 is stored as Grid_col2.
    form.grid->header()->resizeSection(1, 177);
    form.close();
  }
  // The first form is gone by now, so these values come from the file and not from a living
  // window.
  TMYIniFile ini(dir.File("position_ex.ini"));
  EXPECT_EQ(ini.ReadInteger("LayoutForm", "Width", 0), 610);
  EXPECT_EQ(ini.ReadInteger("LayoutForm", "Grid_col2", 0), 177);
  {
    // A fresh form with the same object names finds the stored section; nothing sets its size,
    // font or columns by hand.
    LayoutForm form;
    form.show();
    EXPECT_EQ(form.width(), 610);
    EXPECT_EQ(form.height(), 420);
    EXPECT_EQ(form.font().pointSize(), 13);
    EXPECT_EQ(form.grid->header()->sectionSize(1), 177);
  }
}

}  // namespace
