#pragma once
// GUI tests of the real dialogs behind the dialog seam: a fixture that
// installs the Qt handler for the test (and restores the previous handler),
// and a helper that acts on a dialog once it is up. Header only: the test
// program links the window library that holds InstallQtDialogHandler.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "foundation/dialog_seam.h"
#include "foundation/ui/qt_dialogs.h"
#include "support/qt_app.h"

namespace testsupport {

// Runs `act` on the first visible top-level widget of class `Dialog` once
// one is up (polled every 10 ms from the event loop the dialog runs).
template <class Dialog>
void WhenShown(std::function<void(Dialog*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<Dialog*>(w);
      if (dialog && dialog->isVisible()) {
        timer->stop();
        timer->deleteLater();
        act(dialog);
        return;
      }
    }
  });
  timer->start();
}

class QtDialogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    previous_ = foundation::SetDialogHandler(nullptr);
    foundation::InstallQtDialogHandler();
  }
  void TearDown() override { foundation::SetDialogHandler(previous_); }
  DialogHandler previous_;
};

}  // namespace testsupport
