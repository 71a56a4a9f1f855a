// The program's entry: application title, folders, the dialog handler and
// the main window.

#include <QApplication>
#include <QMainWindow>

#include "foundation/ping.h"
#include "foundation/program_globals.h"
#include "foundation/ui/qt_dialogs.h"
#include "shell/startup.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  ApplicationTitle = "ORMIX";
  QApplication::setApplicationName(QString::fromStdString(ApplicationTitle));
  InstallQtDialogHandler();
  InitProgramFolders();

  // The program-wide ping object lives from before the main window to the end.
  TPing program_ping;
  ProgramPing = &program_ping;
  struct PingReset {
    ~PingReset() { ProgramPing = nullptr; }
  } ping_reset;

  QMainWindow main_window;
  main_window.setObjectName("MainForm");
  main_window.setWindowTitle(QString::fromStdString(ApplicationTitle));
  main_window.resize(900, 600);
  main_window.show();
  return app.exec();
}
