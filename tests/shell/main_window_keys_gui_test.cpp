// The main window at the keyboard and at start: every menu of the menu bar
// has a mnemonic of its own, Enter in the site list connects, closing the
// progress window cancels like Esc, and the splash window stays above the
// main window while it shows.

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSplashScreen>
#include <QPaintEvent>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include <unistd.h>

#include "foundation/interface_language.h"
#include "foundation/program_globals.h"
#include "link/controller_connection.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "services/current_connection.h"
#include "services/progress_seam.h"
#include "shell/shell_helpers.h"
#include "shell/ui/main_form.h"
#include "shell/ui/progress_form.h"
#include "shell/ui/splash_screen.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/source_files.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The letter after the single '&' of a caption, upper-cased; "" without one.
QString Mnemonic(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return caption.mid(i + 1, 1).toUpper();
  }
  return QString();
}

class MainWindowKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    WriteFileBytes(prog_.File("ormix.iss"), "");
  }
  void TearDown() override {
    form_.reset();
    SiteCount = 0;
    EnglishUi = false;
  }
  void MakeForm() {
    form_ = std::make_unique<TMainForm>(prog_.path());
    form_->Startup();
    form_->show();
  }

  TempDir prog_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(MainWindowKeys, EveryMenuHasAMnemonicOfItsOwn) {
  for (const char* locale : {"ru_RU.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    testsupport::ScopedEnv language("LC_ALL", std::string(locale));
    MakeForm();
    EXPECT_EQ(EnglishUi, std::string(locale) == "C");
    std::set<QString> seen;
    const auto menus = form_->menuBar()->actions();
    ASSERT_GE(menus.size(), 3);
    for (const QAction* menu : menus) {
      const QString key = Mnemonic(menu->text());
      EXPECT_FALSE(key.isEmpty()) << menu->text().toStdString();
      EXPECT_TRUE(seen.insert(key).second) << menu->text().toStdString() << " repeats " << key.toStdString();
    }
    form_.reset();
  }
}

TEST_F(MainWindowKeys, EnterInTheSiteListConnects) {
  // A site of kind 7: the recorded controller file of the demo, named
  // relative to the folder the program starts in.
  sys::MakeFolders(prog_.File("site1"));
  WriteFileBytes(prog_.File("site1/controller.rec"),
                 testsupport::ReadFileBytes(testsupport::SourceFile("demo/site1/controller.rec")));
  WriteFileBytes(prog_.File("ormix.ini"), cp::Utf8ToCp1251("[OBJECT1]\r\nCfgPath=site1\r\nNAME=Дом\r\nCONNECTION=7\r\n"
                                                           "V2000=site1/controller.rec\r\n"));
  char saved_cwd[4096];
  ASSERT_NE(::getcwd(saved_cwd, sizeof saved_cwd), nullptr);
  ASSERT_EQ(::chdir(prog_.path().c_str()), 0);
  struct CwdBack {
    const char* path;
    ~CwdBack() { EXPECT_EQ(::chdir(path), 0); }
  } cwd_back{saved_cwd};
  MakeForm();
  ASSERT_EQ(SiteCount, 1);
  form_->SelectSite(0);
  form_->ListView->setFocus();
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    QKeyEvent enter(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(form_->ListView, &enter);
    ASSERT_NE(CurrentConnection, nullptr) << form_->StatusText().toStdString();
    EXPECT_EQ(ConnectedSiteIndex, 0);
    form_->aDisconnectExecute();
    EXPECT_EQ(CurrentConnection, nullptr);
  }
}

// The title bar's close button of the progress window is Esc: the operation
// learns it is cancelled, and the window stays until the operation ends.
TEST_F(MainWindowKeys, ClosingTheProgressWindowCancels) {
  MakeForm();
  TProgressForm progress(form_.get());
  ShowProgress(10, "Чтение таблицы оборудования... (Esc - прервать)");
  EXPECT_FALSE(SetProgress(1));
  EXPECT_FALSE(progress.close());
  EXPECT_TRUE(progress.isVisible());
  EXPECT_TRUE(SetProgress(2));
  ShowProgress(0, "");
  EXPECT_FALSE(progress.isVisible());
  EXPECT_TRUE(form_->isEnabled());
  // A new operation starts uncancelled.
  ShowProgress(5, "X");
  EXPECT_FALSE(SetProgress(1));
  ShowProgress(0, "");
}

TEST_F(MainWindowKeys, SplashStaysAboveTheMainWindowWhileItShows) {
  std::unique_ptr<QSplashScreen> splash = shell::MakeSplash();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  splash->show();
  MakeForm();
  shell::ShowSplashOverMainWindow(*splash, kSplashMinimumMs - 50);
  EXPECT_TRUE(splash->isVisible());
  // It closes when it has been shown for the least time.
  QElapsedTimer waited;
  waited.start();
  while (splash->isVisible() && waited.elapsed() < testsupport::kHungTestMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  EXPECT_FALSE(splash->isVisible());
}

// The start-up benchmark's end: the loop ends only after the first window
// other than the splash has been painted, not at its showing.
class PaintCounter : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST_F(MainWindowKeys, QuitAfterFirstPaintEndsTheLoopAfterTheWindowIsDrawn) {
  std::unique_ptr<QSplashScreen> splash = shell::MakeSplash();
  splash->show();
  QCoreApplication::processEvents();
  QElapsedTimer since_start;
  since_start.start();
  shell::QuitAfterFirstPaint(since_start);
  // The splash drawn again does not end it.
  splash->repaint();
  PaintCounter window;
  window.resize(300, 200);
  window.show();
  // A guard so that a missing paint fails here instead of hanging.
  bool guard_fired = false;
  QTimer::singleShot(20000, &window, [&guard_fired] {
    guard_fired = true;
    QCoreApplication::exit(5);
  });
  const int code = QCoreApplication::exec();
  EXPECT_FALSE(guard_fired);
  EXPECT_EQ(code, 0);
  EXPECT_GE(window.paints, 1);
  splash->close();
}

}  // namespace
