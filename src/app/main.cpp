// The program's entry: application title, the dialog handler, the data
// folder's lock, the splash window, the start-up windows in their order, and the exception box for
// anything that escapes.

#include <QElapsedTimer>
#include <QSplashScreen>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/secrets/keyring.h"
#include "foundation/number_text.h"
#include "foundation/ping.h"
#include "foundation/program_globals.h"
#include "foundation/ui/late_icons.h"
#include "foundation/message_log.h"
#include "foundation/ui/qt_dialogs.h"
#include "link/ui/exchange_log_window.h"
#include "platform/folder_lock.h"
#include "shell/shell_helpers.h"
#include "shell/startup.h"
#include "shell/ui/main_form.h"
#include "shell/ui/main_form_recorder.h"
#include "shell/ui/ormix_application.h"
#include "shell/ui/progress_form.h"
#include "shell/ui/splash_screen.h"

int main(int argc, char* argv[]) {
  QElapsedTimer since_start;
  since_start.start();
  TOrmixApplication app(argc, argv);
  // The same style (the platform's, or the one asked for with -style), with
  // the bars' extension icons read when one is first shown: reading one
  // loads every image-format plugin.
  QApplication::setStyle(new foundation::LateIconStyle(QApplication::style()->name()));
  // Qt has just set the user's locale for every category; numbers in files
  // and in the libraries' output keep the point.
  foundation::UseCNumericLocale();
  ApplicationTitle = "ORMIX";
  QApplication::setApplicationName(QString::fromStdString(ApplicationTitle));
  foundation::InstallQtDialogHandler();
  // Remembered passwords go to the desktop's keyring (its module is opened
  // with the first one asked for).
  foundation::InstallDesktopKeyring();
  shell::SetCommandLineParams(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));

  try {
    // "dr <file>": the house recorder editor alone, no splash, no main window.
    const SStartupSwitches switches = shell::ParseStartupSwitches(shell::CommandLineParams());
    if (!switches.recorder_file.empty()) return shell::RunRecorderFileMode(switches.recorder_file);

    // One running program per data folder, held to the end; a second start
    // on a held folder says who holds it and ends before it writes a file.
    shell::InitProgramFolders();
    sys::FolderLock data_folder_lock;
    std::string refusal;
    if (!shell::LockDataFolder(DataFolder, data_folder_lock, &refusal)) {
      // Also on the error output, for a start from a terminal or a script.
      std::fprintf(stderr, "%s\n", refusal.c_str());
      ShowErrorMessage("%s", refusal.c_str());
      return 1;
    }

    std::unique_ptr<QSplashScreen> splash;
    if (shell::SplashWanted()) {
      splash = shell::MakeSplash();
      splash->show();
      QApplication::processEvents();
    }

    // The program-wide ping object lives from before the main window to the end.
    TPing program_ping;
    ProgramPing = &program_ping;
    struct PingReset {
      ~PingReset() { ProgramPing = nullptr; }
    } ping_reset;

    // The start-up windows in their order (those whose subsystems exist).
    TMainForm main_form;
    TProgressForm progress_form(&main_form);
    // The exchange log window comes last; it belongs to the application (no
    // owner), is made hidden when a transport first asks for it, and goes
    // first.
    link_ui::ExchangeLogWindowScope exchange_log_window;

    main_form.Startup();
    const bool quit_after_start = shell::QuitAfterStartWanted();
    if (quit_after_start) shell::QuitAfterFirstPaint(since_start);
    main_form.ShowAtStart();
    if (splash) shell::ShowSplashOverMainWindow(*splash, since_start.elapsed());
    if (quit_after_start) return app.exec();
    main_form.RunStartupSwitches();
    return app.exec();
  } catch (...) {
    shell::ShowCurrentException();
    return 1;
  }
}
