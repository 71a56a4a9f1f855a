// The talk unit's production test window of the line device tests with the
// intercom family's step frame: once the family has registered it, the
// guided-test page shows the frame in place of its own grid and marks in it
// the steps of a test loaded from the archive; without it the page keeps
// its grid and loads the same test.

#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTableWidget>

#include <string>

#include "foundation/program_globals.h"
#include "intercom/ui/lzi_test_frame.h"
#include "lines/lzi_guided_test.h"
#include "lines/ui/lzi_step_view.h"
#include "lines/ui/lzi_test_form.h"
#include "platform/safe_file.h"
#include "services/current_connection.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kLziUnit = 22;

TEST(LziTestWindowFrame, GuidedPageShowsTheRegisteredFrameAndKeepsItsGridWithoutOne) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  testsupport::ScopedDataFolder data(dir.path() + "/");
  testsupport::ScopedEnv xdg("XDG_DATA_HOME", dir.path() + "/common");
  // No controller: the window opens without the unit's identity.
  TZVDConnection* const saved_connection = CurrentConnection;
  CurrentConnection = nullptr;
  struct Restore {
    lines::LziStepViewMaker maker;
    TZVDConnection* connection;
    ~Restore() {
      lines::SetLziStepViewMaker(std::move(maker));
      CurrentConnection = connection;
    }
  } restore{lines::SetLziStepViewMaker(nullptr), saved_connection};

  // An archived test: steps 1..10 passed with their values, 11 failed.
  lines::LziResults results;
  results.tested = {2024, 3, 15, 10, 20, 0};
  results.adjuster = "Петров";
  results.serial = "21-03456";
  for (int n = 1; n <= lines::kLziSteps; ++n)
    results.steps[static_cast<size_t>(n)] = {n != 11, n == 11 ? "21-03456" : std::to_string(n * 3), true};
  const std::string archive = dir.File("archive.ini");
  ASSERT_TRUE(sys::WriteFileAtomically(archive, lines::LziArchiveText(results)));

  for (const bool registered : {true, false}) {
    SCOPED_TRACE(registered ? "frame registered" : "no frame");
    if (registered)
      intercom_ui::RegisterLziTestFrame();
    else
      lines::SetLziStepViewMaker(nullptr);
    TLziTestForm form(nullptr, kLziUnit);
    auto* tabs = form.findChild<QTabWidget*>("PageControl1");
    auto* page = form.findChild<QWidget*>("TabAuto");
    auto* grid = form.findChild<QTableWidget*>("GridSteps");
    ASSERT_TRUE(tabs && page && grid);
    tabs->setCurrentWidget(page);
    form.resize(900, 600);
    form.show();
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Архив (*.ini)", IDOK, archive);
    form.BtnArchiveClick();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(form.guided().results().adjuster, "Петров");

    // The frame has no meta-object of its own: found by its name.
    auto* frame = dynamic_cast<TFrameLziTest*>(form.findChild<QWidget*>("FrameLziTest"));
    if (!registered) {
      EXPECT_EQ(frame, nullptr);
      EXPECT_TRUE(grid->isVisibleTo(&form));
      EXPECT_EQ(grid->item(0, 2)->text().toStdString(), "OK  3");
      EXPECT_EQ(grid->item(10, 2)->text().toStdString(), "Ошибка  21-03456");
      continue;
    }
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisibleTo(&form));
    EXPECT_TRUE(page->isAncestorOf(frame));
    EXPECT_FALSE(grid->isVisibleTo(&form));
    for (int n = 1; n <= lines::kLziSteps; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(frame->Mark(n), n == 11 ? 1 : 2);
      EXPECT_EQ(frame->StringGrid1->item(n - 1, 2)->text().toStdString(), n == 11 ? "21-03456" : std::to_string(n * 3));
      EXPECT_EQ(frame->StringGrid1->item(n - 1, 3)->text().toStdString(), n == 11 ? "Ошибка" : "OK");
    }
    EXPECT_EQ(frame->StringGrid1->currentRow(), 10);
    EXPECT_FALSE(testsupport::Screenshot(form, "intercom_lzi_test_window_frame").empty());
  }
}

}  // namespace
