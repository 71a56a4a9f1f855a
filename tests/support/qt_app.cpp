#include "support/qt_app.h"

#include <QApplication>
#include <cstdlib>

#include "foundation/number_text.h"

namespace testsupport {

QApplication& EnsureApp() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "ormix-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  // As the program does right after making its application object (Qt has
  // set the user's locale for every category).
  foundation::UseCNumericLocale();
  return *app;
}

}  // namespace testsupport
