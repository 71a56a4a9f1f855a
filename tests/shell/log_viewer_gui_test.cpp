// A device window's "show the journal" opens the program's text viewer
// through the main window's services.
#include "shell/ui/main_form_services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>

#include "foundation/ui/text_view_form.h"
#include "link/serial_log.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace {

// Writes one line to a journal in a temporary folder, closes it, and shows it while a main-window
// services object is installed. The viewer is then looked up among the application's top-level
// widgets, and its title and text are checked.
TEST(SerialLogViewer, ShowOpensTheTextViewerAtTheJournal) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  SERIAL_LOG log(dir.File("serial.log"));
  ASSERT_TRUE(log.open());
  log.write_line("Передача блока...");
  log.close();
  shell::TMainFormServices main_window(nullptr);
  // The installed pointer outlives this test but main_window does not, so the previous one goes
  // back right after the call.
  services::MainWindowServices* previous = services::InstallMainWindowServices(&main_window);
  log.show(nullptr, "Журнал обмена");
  services::InstallMainWindowServices(previous);

  TTextViewForm* viewer = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = qobject_cast<TTextViewForm*>(w)) viewer = v;
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->windowTitle().toStdString(), "Журнал обмена  [" + dir.File("serial.log") + "]");
  EXPECT_TRUE(viewer->Memo->toPlainText().contains(QString::fromUtf8("Передача блока...")));
  // Left alive, it would still turn up in topLevelWidgets() for later tests.
  delete viewer;
}

}  // namespace
