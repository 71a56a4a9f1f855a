#include "shell/ui/splash_screen.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>
#include <QString>
#include <QTimer>

#include <algorithm>

#include "foundation/program_globals.h"
#include "shell/shell_helpers.h"
#include "shell/ui/main_form.h"

std::unique_ptr<QSplashScreen> shell::MakeSplash() {
  QPixmap picture(420, 220);
  picture.fill(QColor(0x20, 0x40, 0x70));
  QPainter painter(&picture);
  painter.setPen(Qt::white);
  QFont title_font = painter.font();
  title_font.setPointSize(36);
  title_font.setBold(true);
  painter.setFont(title_font);
  painter.drawText(picture.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, QString::fromStdString(ApplicationTitle));
  QFont version_font = painter.font();
  version_font.setPointSize(11);
  version_font.setBold(false);
  painter.setFont(version_font);
  painter.drawText(picture.rect().adjusted(0, 100, 0, 0), Qt::AlignCenter,
                   QString::fromUtf8("версия ") + shell::ProgramVersionText());
  painter.end();
  // Without the hint the main window, shown after it, covers it at once.
  return std::make_unique<QSplashScreen>(picture, Qt::WindowStaysOnTopHint);
}

void shell::ShowSplashOverMainWindow(QSplashScreen& splash, qint64 elapsed_ms) {
  splash.raise();
  const qint64 remaining = std::max<qint64>(0, kSplashMinimumMs - elapsed_ms);
  QTimer::singleShot(static_cast<int>(remaining), &splash, &QWidget::close);
}
