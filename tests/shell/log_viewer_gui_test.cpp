// A device window's "show the journal" opens the program's text viewer once
// the shell has installed it.
#include "shell/ui/log_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>

#include "foundation/ui/text_view_form.h"
#include "link/serial_log.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace {

TEST(SerialLogViewer, ShowOpensTheTextViewerAtTheJournal) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  SERIAL_LOG log(dir.File("serial.log"));
  ASSERT_TRUE(log.open());
  log.write_line("Передача блока...");
  log.close();
  const SerialLogViewer previous = link_layer::SetSerialLogViewer(nullptr);
  shell::InstallSerialLogViewer();
  log.show(nullptr, "Журнал обмена");
  link_layer::SetSerialLogViewer(previous);

  TTextViewForm* viewer = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = qobject_cast<TTextViewForm*>(w)) viewer = v;
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->windowTitle().toStdString(), "Журнал обмена  [" + dir.File("serial.log") + "]");
  EXPECT_TRUE(viewer->Memo->toPlainText().contains(QString::fromUtf8("Передача блока...")));
  delete viewer;
}

}  // namespace
