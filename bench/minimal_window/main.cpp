// The floor of the start-up benchmark: the least Qt Widgets program, one
// empty main window shown and drawn once, then the end.

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(800, 600);
  window.show();
  // Queued behind the first showing's events, as the program does.
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return app.exec();
}
