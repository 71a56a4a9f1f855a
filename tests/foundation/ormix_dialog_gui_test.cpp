// The dialog base: however a dialog ends (its close box, Esc, reject(),
// accept(), done()), its closeEvent runs once, sees the result it ends with,
// and a closeEvent that says no keeps it open; exec() and finished() give
// the result the caller asked for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "support/qt_app.h"

namespace {

// A dialog that counts its close events, notes the result each one saw, and
// may refuse (as "save changes?" answered Cancel does) or end itself without
// QDialog's closeEvent (as windows that hide at once do).
class ClosingWorkDialog : public ormix_dialog {
 public:
  bool refuse = false;
  bool accept_without_base = false;
  int close_events = 0;
  std::vector<int> results_seen;
  std::vector<int> finished;

  ClosingWorkDialog() {
    connect(this, &QDialog::finished, this, [this](int r) { finished.push_back(r); });
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++close_events;
    results_seen.push_back(result());
    if (refuse) {
      event->ignore();
      return;
    }
    if (accept_without_base) {
      event->accept();
      return;
    }
    QDialog::closeEvent(event);
  }
};

void PressEscOn(QWidget& w) {
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&w, &esc);
}

struct EndingWay {
  const char* name;
  std::function<void(ClosingWorkDialog&)> end;
  int result;  // what the window ends with
};

const EndingWay kEndingWays[] = {
    {"close box", [](ClosingWorkDialog& d) { d.close(); }, QDialog::Rejected},
    {"Esc", [](ClosingWorkDialog& d) { PressEscOn(d); }, QDialog::Rejected},
    {"reject", [](ClosingWorkDialog& d) { d.reject(); }, QDialog::Rejected},
    {"accept", [](ClosingWorkDialog& d) { d.accept(); }, QDialog::Accepted},
    {"done(5)", [](ClosingWorkDialog& d) { d.done(5); }, 5},
};

TEST(OrmixDialog, EveryWayOfEndingRunsTheCloseEventOnce) {
  testsupport::EnsureApp();
  for (const EndingWay& way : kEndingWays) {
    for (const bool without_base : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (without_base ? ", closeEvent ends the window itself" : ""));
      ClosingWorkDialog d;
      d.accept_without_base = without_base;
      d.show();
      way.end(d);
      EXPECT_EQ(d.close_events, 1);
      EXPECT_FALSE(d.isVisible());
      // The close box of a window that ends itself owes no result: it never
      // called done().
      if (without_base && std::string(way.name) == "close box") continue;
      EXPECT_EQ(d.result(), way.result);
      EXPECT_EQ(d.finished, std::vector<int>{way.result});
    }
  }
}

TEST(OrmixDialog, TheCloseEventSeesTheResultAskedFor) {
  testsupport::EnsureApp();
  for (const EndingWay& way : kEndingWays) {
    if (std::string(way.name) == "close box") continue;
    SCOPED_TRACE(way.name);
    ClosingWorkDialog d;
    d.show();
    way.end(d);
    EXPECT_EQ(d.results_seen, std::vector<int>{way.result});
  }
}

TEST(OrmixDialog, ACloseEventThatSaysNoKeepsTheWindowOpen) {
  testsupport::EnsureApp();
  for (const EndingWay& way : kEndingWays) {
    SCOPED_TRACE(way.name);
    ClosingWorkDialog d;
    d.refuse = true;
    d.show();
    way.end(d);
    EXPECT_EQ(d.close_events, 1) << "asked";
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.finished.empty());
    // Asked again, it agrees: the window ends.
    d.refuse = false;
    way.end(d);
    EXPECT_EQ(d.close_events, 2);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.finished, std::vector<int>{way.result});
  }
}

TEST(OrmixDialog, ExecReturnsTheResultOfEachWay) {
  testsupport::EnsureApp();
  for (const EndingWay& way : kEndingWays) {
    SCOPED_TRACE(way.name);
    ClosingWorkDialog d;
    QTimer::singleShot(0, &d, [&] { way.end(d); });
    EXPECT_EQ(d.exec(), way.result);
    EXPECT_EQ(d.close_events, 1);
  }
}

// A hidden window has nothing to close: done() ends it as QDialog does,
// without a close event (a window refused before it was shown saves no
// layout it never had).
TEST(OrmixDialog, DoneOnAHiddenWindowSendsNoCloseEvent) {
  testsupport::EnsureApp();
  ClosingWorkDialog d;
  d.done(QDialog::Accepted);
  EXPECT_EQ(d.close_events, 0);
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(OrmixDialog, ADeleteOnCloseWindowGoesOnEsc) {
  testsupport::EnsureApp();
  QPointer<ClosingWorkDialog> d = new ClosingWorkDialog;
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->show();
  PressEscOn(*d);
  EXPECT_EQ(d->close_events, 1);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(d.isNull());
}

}  // namespace
