// The archive upload window: its guards before an upload, the single
// window, the data file, and the hand-over from the LOBUS archive window.

#include "gasverify/ui/archive_upload_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/window_placement.h"
#include "gasverify/ui/lobus_archive_form.h"
#include "link/link_settings.h"
#include "sim/fume_vault_server_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace gasverify_ui {
namespace {

std::string LastLine(const TFormFumeVault& form) {
  return form.ListBoxInfo->count() ? form.ListBoxInfo->item(form.ListBoxInfo->count() - 1)->text().toStdString() : "";
}

// The program-wide network settings a test changes, put back afterwards.
struct ScopedNetworkSettings {
  std::string local = LocalNetInterface;
  int32_t timeout = TcpConnectionTimeout;
  ~ScopedNetworkSettings() {
    LocalNetInterface = local;
    TcpConnectionTimeout = timeout;
  }
};

// The program settings while it lives hold the client key the simulated
// server knows (section [FumeVault], key "Key"), or none.
class ScopedClientKey {
 public:
  explicit ScopedClientKey(const char* key = sim::FumeVaultServerSim::kDefaultKey)
      : ini_(dir_.File("params.ini")), saved_(ParamsIni) {
    if (*key) ini_.WriteString("FumeVault", "Key", key);
    ParamsIni = &ini_;
  }
  ~ScopedClientKey() { ParamsIni = saved_; }

 private:
  testsupport::TempDir dir_;
  TFastIniFile ini_;
  TFastIniFile* saved_;
};

void CloseAndDelete(QWidget* w) {
  w->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ArchiveUploadFormGuiTest, GuardsBeforeAnUploadAndOneWindowOnly) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  QPointer<TFormFumeVault> form = OpenFumeVault(nullptr, "");
  ASSERT_TRUE(form);
  EXPECT_EQ(FormFumeVault, form.data());
  EXPECT_EQ(form->windowTitle().toStdString(), "Передача архивов на сервер \"Fume Vault\"");
  // Blanks only: cleared, nothing starts.
  form->EditAdr->setText("   ");
  form->ButtonStartClick();
  EXPECT_EQ(form->EditAdr->text().toStdString(), "");
  EXPECT_EQ(form->ListBoxInfo->count(), 0);
  // An empty port becomes 1338 without starting.
  form->EditAdr->setText(" 127.0.0.1 ");
  form->EditPort->setText("");
  form->ButtonStartClick();
  EXPECT_EQ(form->EditPort->text().toStdString(), "1338");
  EXPECT_EQ(form->EditAdr->text().toStdString(), "127.0.0.1");
  EXPECT_FALSE(form->Uploading());
  EXPECT_EQ(form->ListBoxInfo->count(), 0);
  // A typed port that is no port is refused with the range and stays as
  // typed; nothing starts.
  for (const char* typed : {"70000", "13x8", "0"}) {
    SCOPED_TRACE(typed);
    form->EditPort->setText(typed);
    dialogs.Expect("введите число от 1 до 65535", IDOK);
    form->ButtonStartClick();
    EXPECT_EQ(form->EditPort->text().toStdString(), typed);
    EXPECT_FALSE(form->Uploading());
    EXPECT_EQ(form->ListBoxInfo->count(), 0);
  }
  form->EditPort->setText("1338");
  // Empty data: the error line, no upload.
  form->ButtonStartClick();
  EXPECT_EQ(LastLine(*form), "Ошибка - нет данных для отправления на сервер");
  EXPECT_FALSE(form->Uploading());
  EXPECT_TRUE(form->ButtonStart->isEnabled());
  // A second opener is told to wait and gets the open window.
  dialogs.Expect("Дождитесь завершения отправки данных...", IDOK);
  EXPECT_EQ(OpenFumeVault(nullptr, "{\"x\":1}"), form.data());
  EXPECT_EQ(dialogs.Shown().back().caption, "Внимание");
  EXPECT_EQ(form->data, "") << "the open window keeps its data";
  // Saving the empty data writes an empty file.
  testsupport::TempDir dir;
  const std::string path = dir.File("a.json");
  dialogs.Expect("", IDOK, path);
  ASSERT_TRUE(form->mSaveClick());
  EXPECT_EQ(testsupport::ReadFileBytes(path), "");
  EXPECT_EQ(LastLine(*form), "Длина данных: 0");
  // Loading an empty file changes nothing; a file with data is taken up to a zero byte.
  const size_t lines = form->ListBoxInfo->count();
  dialogs.Expect("", IDOK, path);
  EXPECT_FALSE(form->mLoadClick());
  EXPECT_EQ(static_cast<size_t>(form->ListBoxInfo->count()), lines);
  testsupport::WriteFileBytes(path, std::string("{\"a\":1}\0junk", 12));
  dialogs.Expect("", IDOK, path);
  ASSERT_TRUE(form->mLoadClick());
  EXPECT_EQ(form->data, "{\"a\":1}");
  EXPECT_EQ(LastLine(*form), "Длина данных: 7");
  testsupport::Screenshot(*form, "archive_upload");
  CloseAndDelete(form);
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(FormFumeVault, nullptr);
}

TEST(ArchiveUploadFormGuiTest, LobusArchiveHandsItsJsonToTheUploadWindow) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  TFormLobusArchive archive(nullptr, gasverify::LobusView::Daily, 345 + 12 * 65536);
  archive.NextRecord();
  std::vector<uint8_t> p(40, 0);
  p[1] = 'H';
  p[10] = 1;
  p[11] = 24;
  p[12] = 3;
  p[13] = 5;
  p[14] = 10;
  p[24] = 123;
  archive.TakeDailyAnswer(p);
  archive.ButtonToFumeVaultClick();
  ASSERT_NE(FormFumeVault, nullptr);
  EXPECT_EQ(FormFumeVault->data, archive.BuildArchiveJson(false));
  EXPECT_NE(FormFumeVault->data.find("\"vl\":123.0000"), std::string::npos);
  CloseAndDelete(FormFumeVault);
  EXPECT_EQ(FormFumeVault, nullptr);
}

// "Прервать..." stops an upload that waits for a silent server, well
// within the network time-out, and the window is idle again.
TEST(ArchiveUploadFormGuiTest, StopEndsAnUploadWaitingForTheServer) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  ScopedNetworkSettings restore;
  ScopedClientKey key;
  TcpConnectionTimeout = 60;
  sim::FumeVaultServerSim server;
  ASSERT_TRUE(server.ok());
  server.SetFault(sim::FumeVaultServerSim::Fault::kSilent);
  QPointer<TFormFumeVault> form = OpenFumeVault(nullptr, "{\"a\":1}");
  form->EditAdr->setText("127.0.0.1");
  form->EditPort->setText(QString::number(server.Port()));
  form->ButtonStartClick();
  ASSERT_TRUE(form->Uploading());
  EXPECT_FALSE(form->ButtonStart->isEnabled());
  EXPECT_EQ(form->ButtonStop->text().toStdString(), "Прервать...");
  // Wait for the thread's line that it waits for the greeting.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while (LastLine(*form) != "Ожидание сообщения сервера..." && std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ASSERT_EQ(LastLine(*form), "Ожидание сообщения сервера...");
  const auto start = std::chrono::steady_clock::now();
  form->ButtonStopClick();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(form->Uploading());
  EXPECT_EQ(LastLine(*form), "Прервано пользователем...");
  EXPECT_EQ(form->ButtonStop->text().toStdString(), "Закрыть");
  EXPECT_TRUE(form->ButtonStart->isEnabled());
  CloseAndDelete(form);
}

}  // namespace
}  // namespace gasverify_ui

namespace gasverify_ui {
namespace {

std::vector<std::string> Lines(const TFormFumeVault& form) {
  std::vector<std::string> lines;
  for (int i = 0; i < form.ListBoxInfo->count(); ++i) lines.push_back(form.ListBoxInfo->item(i)->text().toStdString());
  return lines;
}

// Starts an upload and waits until the window is idle again (its timer saw
// the end).
void UploadAndWait(TFormFumeVault& form, uint16_t port) {
  form.EditAdr->setText("127.0.0.1");
  form.EditPort->setText(QString::number(port));
  form.ButtonStartClick();
  ASSERT_TRUE(form.Uploading());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !form.Uploading(); }));
  EXPECT_TRUE(form.ButtonStart->isEnabled());
  EXPECT_EQ(form.ButtonStop->text().toStdString(), "Закрыть");
}

// The window against the simulated server: the interface line shows the
// program's local network interface setting ("0.0.0.0" when none is set),
// the data reaches the server, and the connection time-out setting bounds
// the wait for a silent server.
TEST(ArchiveUploadFormGuiTest, UploadShowsTheLocalInterfaceAndKeepsTheTimeOutSetting) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  ScopedNetworkSettings restore;
  ScopedClientKey key;
  sim::FumeVaultServerSim server;
  ASSERT_TRUE(server.ok());
  QPointer<TFormFumeVault> form = OpenFumeVault(nullptr, "{\"a\":1},{\"b\":2}");
  TcpConnectionTimeout = 20;
  struct Case {
    const char* setting;
    const char* shown;
  };
  for (const Case& c : {Case{"127.0.0.1", "Сетевой интерфейс: 127.0.0.1"}, Case{"", "Сетевой интерфейс: 0.0.0.0"}}) {
    SCOPED_TRACE(c.setting);
    LocalNetInterface = c.setting;
    UploadAndWait(*form, server.Port());
    const std::vector<std::string> lines = Lines(*form);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Сервер: 127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(lines[1], c.shown);
    EXPECT_EQ(lines.end()[-2], "Данные успешно отправлены...");
  }
  ASSERT_TRUE(server.WaitForUploads(2));
  EXPECT_EQ(server.Uploads()[1].data, "{\"a\":1},{\"b\":2}");
  EXPECT_EQ(server.Uploads()[1].closing, "{\"st\":2}");

  // One second of time-out: the silent server is given up long before the
  // exchange's own default.
  TcpConnectionTimeout = 1;
  server.SetFault(sim::FumeVaultServerSim::Fault::kSilent);
  const auto start = std::chrono::steady_clock::now();
  UploadAndWait(*form, server.Port());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  const std::vector<std::string> lines = Lines(*form);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Ошибка - cервер не отвечает"), lines.end());
  testsupport::Screenshot(*form, "archive_upload_done");
  CloseAndDelete(form);
}

// With the key the server does not know, the refused login is shown as an
// error, never as sent; with no key set nothing is sent at all.
TEST(ArchiveUploadFormGuiTest, ARefusedLoginIsNotShownAsSent) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  ScopedNetworkSettings restore;
  TcpConnectionTimeout = 20;
  LocalNetInterface = "127.0.0.1";
  sim::FumeVaultServerSim server;
  ASSERT_TRUE(server.ok());
  QPointer<TFormFumeVault> form = OpenFumeVault(nullptr, "{\"a\":1}");
  {
    ScopedClientKey wrong("00000000000000000000000000000000");
    UploadAndWait(*form, server.Port());
    const std::vector<std::string> lines = Lines(*form);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Данные успешно отправлены..."), 0);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.end()[-2], "Ошибка - сервер не принял данные");
    ASSERT_TRUE(server.WaitForUploads(1));
    EXPECT_FALSE(server.Uploads()[0].auth_ok);
  }
  {
    ScopedClientKey none("");
    form->ButtonStartClick();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !form->Uploading(); }));
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return LastLine(*form).empty() && form->ListBoxInfo->count() > 2; }));
    const std::vector<std::string> lines = Lines(*form);
    EXPECT_EQ(lines.end()[-2], "Ошибка - не задан ключ клиента");
    EXPECT_EQ(server.Connections(), 1) << "nothing more was sent";
  }
  CloseAndDelete(form);
}

}  // namespace
}  // namespace gasverify_ui

namespace gasverify_ui {
namespace {

// The window's placement is kept in the placement file under its form name,
// and its address and port in the per-window settings.
TEST(ArchiveUploadFormGuiTest, PlacementAddressAndPortAreKept) {
  testsupport::EnsureApp();
  testsupport::ScriptedDialogs dialogs;
  testsupport::ScopedDataFolder folders;
  testsupport::TempDir dir;
  PositionFileName = dir.File("position.ini");
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved_ini = ParamsIni;
  ParamsIni = &ini;
  {
    TMYIniFile file(PositionFileName);
    foundation::WriteWindowPlacement(file, "FormFumeVault", TWindowBounds{30, 40, 420, 500});
  }
  QPointer<TFormFumeVault> form = OpenFumeVault(nullptr, "");
  EXPECT_EQ(form->pos(), QPoint(30, 40));
  EXPECT_EQ(form->size(), QSize(420, 500));
  form->EditAdr->setText("10.0.0.7");
  form->EditPort->setText("1400");
  form->move(50, 60);
  form->resize(440, 520);
  CloseAndDelete(form);
  EXPECT_TRUE(form.isNull());
  {
    TMYIniFile file(PositionFileName);
    EXPECT_EQ(file.ReadInteger("FormFumeVault", "Width", 0), 440);
    EXPECT_EQ(file.ReadInteger("FormFumeVault", "Left", 0), 50);
  }
  form = OpenFumeVault(nullptr, "");
  EXPECT_EQ(form->EditAdr->text().toStdString(), "10.0.0.7");
  EXPECT_EQ(form->EditPort->text().toStdString(), "1400");
  EXPECT_EQ(form->size(), QSize(440, 520));
  CloseAndDelete(form);
  ParamsIni = saved_ini;
}

}  // namespace
}  // namespace gasverify_ui
