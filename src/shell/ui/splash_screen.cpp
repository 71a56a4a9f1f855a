#include "shell/ui/splash_screen.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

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

namespace {

// Watches every event of the application; at the first paint of a window
// (not the splash window) it queues the end of the loop, which so runs after
// that paint, with its children's, is done; then it goes.
class FirstPaintWatch : public QObject {
 public:
  explicit FirstPaintWatch(const QElapsedTimer& since_start)
      : QObject(QCoreApplication::instance()), since_start_(since_start) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && widget->isWindow() && qobject_cast<QSplashScreen*>(widget) == nullptr) {
        painted_ = true;
        std::fprintf(stderr, "first paint after %lld ms\n", static_cast<long long>(since_start_.elapsed()));
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        // Its time-out goes with it.
        deleteLater();
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const QElapsedTimer& since_start_;
  bool painted_ = false;
};

}  // namespace

void shell::QuitAfterFirstPaint(const QElapsedTimer& since_start) {
  auto* watch = new FirstPaintWatch(since_start);
  QCoreApplication::instance()->installEventFilter(watch);
  QTimer::singleShot(kFirstPaintWaitMs, watch, [] {
    std::fprintf(stderr, "no window was drawn within %d ms\n", kFirstPaintWaitMs);
    QCoreApplication::exit(3);
  });
}
