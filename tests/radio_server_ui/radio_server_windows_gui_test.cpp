// The radio packet server's windows: the settings dialog through the
// workbench's server object (what OK, a bad port and Esc do), the log
// window of distant servers' notices, and the test connection window
// against the program's own server on a loopback port.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "foundation/fast_ini_file.h"
#include "foundation/tcp_server.h"
#include "foundation/ui/modal_runner.h"
#include "radio/receiver_lists.h"
#include "radio/server/radio_server.h"
#include "radio/server/ui/pack_server_form.h"
#include "radio/server/ui/radio_log_form.h"
#include "radio/server/ui/radio_server_test.h"
#include "radio/server/server_test_client.h"
#include "radio/server/ui/server_tools.h"
#include "support/free_port.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// Installs a modal runner for the test's span.
struct ServerUiRunner {
  // SetModalRunner hands back the runner it replaces, and the destructor puts that one back. A
  // scope left early by a failed ASSERT therefore doesn't leave its lambda, with references to
  // dead locals, installed for the next dialog.
  explicit ServerUiRunner(ModalRunner r) { previous = foundation::SetModalRunner(std::move(r)); }
  ~ServerUiRunner() { foundation::SetModalRunner(previous); }
  ModalRunner previous;
};

// One server object goes through the dialogs in turn, so the blocks depend on their order: the
// port 3600 stored by the second block is what the later ones expect to find unchanged.
TEST(RadioServerWindows, SettingsDialogAppliesOnlyChangesAndEscAppliesNothing) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  QWidget owner;
  radio_server_ui::WorkbenchServer tools(&owner, &ini, dir.path(), nullptr);
  EXPECT_FALSE(tools.Running());

  // OK without a change: nothing marked, nothing stored.
  std::string shot;
  {
    // The runner works on the dialog in place of a user, and the number it returns counts as the
    // dialog's result, so returning Accepted stands for OK without a click on the button.
    ServerUiRunner runner([&](QDialog& d) {
      auto& form = dynamic_cast<TFormPackServer&>(d);
      // The global points to the dialog while it is open and is null again once OpenSettings has
      // returned.
      EXPECT_EQ(FormPackServer, &form);
      EXPECT_EQ(form.windowTitle().toStdString(), "Сервер радиопакетов");
      EXPECT_EQ(form.PageAccess->currentWidget(), form.TabSheetConnections);
      EXPECT_EQ(form.EditPort->text().toStdString(), "3600");
      EXPECT_EQ(form.EditLogin->text().toStdString(), "tavi");
      EXPECT_EQ(form.UpDownMaxClients->value(), 1);
      EXPECT_FALSE(form.CheckBoxEnabled->isChecked());
      // Turning the page is no change of a setting: Changed() is still false after this OK.
      form.PageAccess->setCurrentIndex(1);
      shot = testsupport::Screenshot(form, "radio_server_settings");
      return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_TRUE(tools.OpenSettings(2));
  }
  EXPECT_FALSE(shot.empty());
  EXPECT_EQ(FormPackServer, nullptr);
  EXPECT_FALSE(tools.server().Changed());
  // The default "none" tells a key that was never written from one written with 3600, which
  // reading with a default of 3600 could not.
  EXPECT_EQ(ini.ReadString("Name", "RadioServerPort", "none"), "none");

  // A port that is not a number: 3600, marked changed although it was
  // 3600, so the settings are applied and stored.
  {
    ServerUiRunner runner([](QDialog& d) {
      auto& form = dynamic_cast<TFormPackServer&>(d);
      form.EditPort->setText("abc");
      form.EditLoginFull->setText("мастер");
      form.UpDownMaxClients->setValue(3);
      return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_TRUE(tools.OpenSettings(0));
  }
  EXPECT_EQ(tools.server().GetPort(), 3600);
  EXPECT_EQ(tools.server().GetLoginFull(), "мастер");
  EXPECT_EQ(tools.server().GetMaxClients(), 3);
  // Applying clears the changed mark, so the values read from the ini file below are what shows
  // that the settings were stored.
  EXPECT_FALSE(tools.server().Changed());
  EXPECT_EQ(ini.ReadString("Name", "RadioServerLoginFull", ""), "мастер");
  EXPECT_EQ(ini.ReadInteger("Name", "RadioServerPort", 0), 3600);

  // OK refuses a port outside 0..65535 or with anything left over, with the
  // range: 70000 is not kept as 4464 nor as the default.
  for (const char* typed : {"70000", "4000x"}) {
    SCOPED_TRACE(typed);
    testsupport::ScriptedDialogs dialogs;
    // The message must be expected before the dialog runs, because it comes up inside click() and
    // is answered there with IDOK.
    dialogs.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 65535", IDOK);
    // It starts as true so that the check below fails if the runner is never called.
    bool accepted = true;
    ServerUiRunner runner([&](QDialog& d) {
      auto& form = dynamic_cast<TFormPackServer&>(d);
      form.EditPort->setText(typed);
      // The range check hangs on the button, so it is really clicked here. Returning Accepted, as
      // the blocks above do, would go past it.
      form.Button1->click();
      accepted = form.result() == QDialog::Accepted;
      return static_cast<int>(QDialog::Rejected);
    });
    tools.OpenSettings(0);
    // The port is 3600 both before and by default, so GetPort() alone can't tell a refusal from a
    // fall back to the default; this flag does. Cut to 16 bits, 70000 would give 70000 - 65536 =
    // 4464.
    EXPECT_FALSE(accepted);
    EXPECT_EQ(tools.server().GetPort(), 3600);
  }

  // Esc: the dialog closes and nothing is applied.
  {
    ServerUiRunner runner([](QDialog& d) {
      auto& form = dynamic_cast<TFormPackServer&>(d);
      form.EditLogin->setText("кто-то");
      form.EditPort->setText("4000");
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      // sendEvent delivers the key before it returns, so form.result() already holds the outcome
      // of Esc on the next line.
      QApplication::sendEvent(&form, &esc);
      return form.result();
    });
    EXPECT_FALSE(tools.OpenSettings(0));
  }
  EXPECT_EQ(tools.server().GetLogin(), "tavi");
  EXPECT_EQ(tools.server().GetPort(), 3600);
}

TEST(RadioServerWindows, NoticesOpenTheLogWindowAgainAfterItWasClosed) {
  testsupport::EnsureApp();
  QWidget owner;
  radio_server_ui::ShowServerNotice(&owner, "Сервер перезапущен");
  ASSERT_NE(FRadioLog, nullptr);
  // Kept to show that the second notice goes into the same window as a new line. The pointer must
  // not be used after the events are pumped below, when the closed window is gone.
  TFRadioLog* first = FRadioLog;
  radio_server_ui::ShowServerNotice(&owner, "Второе сообщение");
  EXPECT_EQ(FRadioLog, first);
  EXPECT_EQ(first->windowTitle().toStdString(), "Лог сообщений серверов радиопакетов");
  EXPECT_EQ(first->Memo1->toPlainText().toStdString(), "Сервер перезапущен\nВторое сообщение");
  EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(testsupport::Screenshot(*first, "radio_server_log").empty());
  first->close();
  // The global is cleared during close(), before the window itself is freed, so a notice arriving
  // in between finds no window and opens a new one.
  EXPECT_EQ(FRadioLog, nullptr);
  testsupport::PumpEvents(50);  // the closed window frees itself
  radio_server_ui::ShowServerNotice(&owner, "Третье");
  ASSERT_NE(FRadioLog, nullptr);
  // The new window starts with an empty memo: the two earlier notices are not carried over.
  EXPECT_EQ(FRadioLog->Memo1->toPlainText().toStdString(), "Третье");
  FRadioLog->close();
}

// The program's server on a free loopback port, served from the test's
// event loop.
struct ServerUiPeer {
  // Sets up the limited login "tavi" and the full-access login "pelor" before starting. The
  // serving thread is created last, so ServeClients() never runs while ports are still being
  // tried.
  ServerUiPeer() {
    server.log_folder = dir.path();
    server.listen_host = "127.0.0.1";
    server.host_name = "peer";
    server.SetLogin("tavi");
    server.SetPassword("tavi");
    server.SetLoginFull("pelor");
    server.SetPasswordFull("pelor");
    server.SetMaxClients(2);
    // The server counts as up when it really listens on the port offered; otherwise kPortTaken
    // asks for another one. The tests check for port 0 before they use the peer.
    port = testsupport::StartOnFreePort([this](uint16_t p) {
      server.SetPort(p);
      server.Start();
      return server.ListeningPort() == p ? testsupport::PeerStart::kUp : testsupport::PeerStart::kPortTaken;
    });
    serving = std::thread([this] {
      while (!stop) {
        server.ServeClients();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  // The thread is joined before Stop(), so the server isn't stopped in the middle of a
  // ServeClients() call.
  ~ServerUiPeer() {
    stop = true;
    serving.join();
    server.Stop();
  }
  // Declared before the server, so the log folder is removed after the server that writes to it is
  // destroyed.
  testsupport::TempDir dir;
  radio_server::RADIOSERVER server;
  // Atomic because the test's thread sets it while the serving thread reads it.
  std::atomic<bool> stop{false};
  std::thread serving;
  uint16_t port = 0;
};

// Compares the whole row, not a part of it, so "OK Full ORMIX_peer" doesn't match a row with
// anything added.
bool ServerUiListHas(QListWidget* list, const std::string& text) {
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->text().toStdString() == text) return true;
  }
  return false;
}

// The events carry key code 0 and just the text, and go to the window itself rather than to an
// edit field, so the window's own key handling has to pick the characters up.
void ServerUiType(QWidget& window, const QString& text) {
  for (QChar c : text) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&window, &key);
  }
}

TEST(RadioServerWindows, TestWindowLogsInTakesTheServersNameAndSendsTypedLines) {
  testsupport::EnsureApp();
  ServerUiPeer peer;
  ASSERT_NE(peer.port, 0);
  // The name is left empty so that the one the server reports can take its place: host name "peer"
  // arrives as "ORMIX_peer".
  radio::RADIOCLIENT_ENTRY entry = *radio::MakeRadioServerEntry(
      "", "127.0.0.1:" + std::to_string(peer.port), "pelor", "pelor");
  // Declared after the peer, so the window is destroyed while its server is still running.
  TRadioServerTest window(nullptr);
  EXPECT_EQ(RadioServerTest, &window);
  window.Setup(entry);
  EXPECT_EQ(window.StatusBar1[0]->text().toStdString(), "IP  127.0.0.1:" + std::to_string(peer.port));
  EXPECT_EQ(window.windowTitle().toStdString(), "Сервер радиопакетов: ");
  window.show();
  // The server's name reaches the window after its line, in an event of its
  // own that the client thread posts once it has answered the line.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] {
    return ServerUiListHas(window.ListBox1, "OK Full ORMIX_peer") &&
           !radio::RadioServerEntryName(window.entry()).empty();
  }));
  EXPECT_TRUE(ServerUiListHas(window.ListBox1, "Login:pelor"));
  // The list shows the lines the client sends as well, with the password masked.
  EXPECT_TRUE(ServerUiListHas(window.ListBox1, "Password:*****"));
  EXPECT_EQ(radio::RadioServerEntryName(window.entry()), "ORMIX_peer");
  EXPECT_EQ(window.StatusBar1[1]->text().toStdString(), "ПОДКЛЮЧЁН...");

  // A typed line shows the send panel; Enter sends it, the server answers.
  ServerUiType(window, "N");
  EXPECT_TRUE(window.PanelSend->isVisible());
  // The key that opens the panel is also the first character of the line, so it isn't lost.
  EXPECT_EQ(window.EditSend->text().toStdString(), "N");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(&window, &enter);
  EXPECT_FALSE(window.PanelSend->isVisible());
  EXPECT_TRUE(window.EditSend->text().isEmpty());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return ServerUiListHas(window.ListBox1, "Log is ON"); }));
  EXPECT_FALSE(testsupport::Screenshot(window, "radio_server_test").empty());

  // Esc first hides a started line, then closes the window.
  ServerUiType(window, "x");
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&window, &esc);
  EXPECT_FALSE(window.PanelSend->isVisible());
  EXPECT_TRUE(window.isVisible());
  // The same event object can be sent again, since sendEvent doesn't take ownership of it. With
  // the panel already hidden, this second Esc closes the window.
  QApplication::sendEvent(&window, &esc);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST(RadioServerWindows, TestWindowReportsARefusedLogin) {
  testsupport::EnsureApp();
  ServerUiPeer peer;
  ASSERT_NE(peer.port, 0);
  // The login is right and the password wrong. The entry has a name this time, which shows in the
  // title and must survive the refusal.
  radio::RADIOCLIENT_ENTRY entry =
      *radio::MakeRadioServerEntry("Мой", "127.0.0.1:" + std::to_string(peer.port), "tavi", "неверно");
  TRadioServerTest window(nullptr);
  window.Setup(entry);
  EXPECT_EQ(window.windowTitle().toStdString(), "Сервер радиопакетов: Мой");
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return window.StatusBar1[2]->text().toStdString() == "Неправильный логин/пароль"; }));
  // The reason stands in the third field, while the second still shows the login stage instead of
  // the connected text.
  EXPECT_EQ(window.StatusBar1[1]->text().toStdString(), "Авторизация?");
  // The window stays open, the name as it was.
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(radio::RadioServerEntryName(window.entry()), "Мой");
  window.close();
}

TEST(RadioServerWindows, BlockSplittingFollowsTheClient) {
  using radio_server::TClientTestThread;
  // Text without a line end still counts as a line, which lets a prompt such as "Login:" through.
  EXPECT_EQ(TClientTestThread::SplitBlock("Login:"), (std::vector<std::string>{"Login:"}));
  // A lone "\r" at the end is taken off the tail and the tail is kept.
  EXPECT_EQ(TClientTestThread::SplitBlock("A\r\nB\r\ntail\r"), (std::vector<std::string>{"A", "B", "tail"}));
  // A tail closed by a lone "\n" is not returned, unlike one closed by "\r".
  EXPECT_EQ(TClientTestThread::SplitBlock("A\r\nrest\n"), (std::vector<std::string>{"A"}));
  // An empty block gives no lines, not one empty line.
  EXPECT_TRUE(TClientTestThread::SplitBlock("").empty());
}

}  // namespace
