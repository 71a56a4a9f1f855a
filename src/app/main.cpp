// The program's entry: application title, the dialog handler, the splash
// window, the start-up windows in their order, and the exception box for
// anything that escapes.

#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ping.h"
#include "foundation/program_globals.h"
#include "foundation/ui/qt_dialogs.h"
#include "link/ui/exchange_log_window.h"
#include "shell/shell_helpers.h"
#include "shell/ui/main_form.h"
#include "shell/ui/ormix_application.h"
#include "shell/ui/progress_form.h"

namespace {

std::unique_ptr<QSplashScreen> MakeSplash() {
  QPixmap picture(420, 220);
  picture.fill(QColor(0x20, 0x40, 0x70));
  QPainter painter(&picture);
  painter.setPen(Qt::white);
  QFont title_font = painter.font();
  title_font.setPointSize(36);
  title_font.setBold(true);
  painter.setFont(title_font);
  painter.drawText(picture.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter,
                   QString::fromStdString(ApplicationTitle));
  QFont version_font = painter.font();
  version_font.setPointSize(11);
  version_font.setBold(false);
  painter.setFont(version_font);
  painter.drawText(picture.rect().adjusted(0, 100, 0, 0), Qt::AlignCenter,
                   QString::fromUtf8("версия ") + ProgramVersionText());
  painter.end();
  return std::make_unique<QSplashScreen>(picture);
}

}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer since_start;
  since_start.start();
  TOrmixApplication app(argc, argv);
  ApplicationTitle = "ORMIX";
  QApplication::setApplicationName(QString::fromStdString(ApplicationTitle));
  InstallQtDialogHandler();
  SetCommandLineParams(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));

  try {
    std::unique_ptr<QSplashScreen> splash;
    if (SplashWanted()) {
      splash = MakeSplash();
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
    // owner), stays hidden until a transport shows it, and goes first.
    Tform_transspy exchange_log_window(nullptr);

    main_form.Startup();
    main_form.show();
    if (splash) {
      const qint64 remaining = std::max<qint64>(0, kSplashMinimumMs - since_start.elapsed());
      QTimer::singleShot(static_cast<int>(remaining), splash.get(), &QWidget::close);
    }
    return app.exec();
  } catch (...) {
    ShowCurrentException();
    return 1;
  }
}
