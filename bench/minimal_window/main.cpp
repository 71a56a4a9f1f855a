// The floor of the start-up benchmark: the least Qt Widgets program, one
// empty main window shown, then the end after its first paint.

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

namespace {

class FirstPaintQuit : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(800, 600);
  // Ends after the window's first paint, as the program does with
  // ORMIX_QUIT_AFTER_START: the end is queued behind the paint.
  FirstPaintQuit quit_after_paint;
  window.installEventFilter(&quit_after_paint);
  // A window never drawn ends the run as a failure instead of a hang.
  QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
  window.show();
  return app.exec();
}
