// The trip-log viewer against a real FTP server (pyftpdlib on 127.0.0.1)
// that serves the recorder's log folder: the connection dialog, the
// filtered listing, reading a log into the site folder and charting it,
// moving a log into the dated archive twice, deleting, and a server that
// cannot be reached.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QListWidget>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ui/modal_runner.h"
#include "lift/trip_log.h"
#include "lift/trip_transfer.h"
#include "lift/ui/graph_ig_form.h"
#include "platform/folders.h"
#include "recorder/ui/recorder_ftp_form.h"
#include "site/site_list.h"
#include "support/ask_flag.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/source_files.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/write_fault.h"
#include "support/event_pump.h"

namespace {

// pyftpdlib serving `root` for the user root/secret; the port it chose.
class TripFtpPeer {
 public:
  explicit TripFtpPeer(const std::string& root) {
    const std::string port_file = program_.Dir().File("port");
    program_.Start({"/usr/bin/python3", testsupport::SourceFile("tests/recorder/recorder_peers.py"), "ftp",
                    "--port-file", port_file, "--root", root});
    std::string port;
    if (program_.WaitUntil([&] { return !(port = testsupport::ReadFileBytes(port_file)).empty(); }, testsupport::kHungTestMs))
      port_ = std::atoi(port.c_str());
  }
  int port() const { return port_; }

 private:
  testsupport::RunningProgram program_;
  int port_ = 0;
};

std::string FtpTripFile(uint8_t raw) {
  std::string out(212, '\0');
  const double trip = 45358.5;
  std::memcpy(&out[4], &trip, 8);
  const uint8_t block[5] = {32, 64, 48, 16, 160};
  std::memcpy(&out[12], block, 5);
  for (int i = 0; i < 96; ++i) out[static_cast<size_t>(20 + 2 * i)] = static_cast<char>(raw);
  return out;
}

class TripLogFtp : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    SiteRecords[0] = SObjectRecord();
    SiteRecords[0].Folder = site.path();
    log_dir = root.path() + "mnt/dos/log/";
    std::filesystem::create_directories(log_dir);
    for (const char* name : {"A.ig2", "B.IFG", "C.ifgz", "D.ifg"})
      testsupport::WriteFileBytes(log_dir + name, FtpTripFile(100));
    viewer = lift_ui::OpenTripLogViewer(nullptr, 0, 5, true);
  }
  void TearDown() override {
    if (GraphIG) GraphIG->close();
    QApplication::processEvents();
  }
  void UseServer(int port) {
    viewer->options().ftp_host = "127.0.0.1:" + std::to_string(port);
    viewer->options().ftp_user = "root";
    viewer->options().ftp_password = "secret";
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    for (int i = 0; i < viewer->ListBox2->count(); ++i) out.push_back(viewer->ListBox2->item(i)->text().toStdString());
    return out;
  }
  void Select(const char* name) {
    const auto found = viewer->ListBox2->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    viewer->ListBox2->setCurrentItem(found[0]);
  }

  testsupport::TempDir root, site;
  std::string log_dir;
  TGraphIG* viewer = nullptr;
  testsupport::Setting<int> site_count{SiteCount, 1};
};

// The FTP password is kept in the desktop's keyring: an older version's
// settings file still lends its password (no keyring runs here), and the
// file written at closing holds none.
TEST_F(TripLogFtp, AnOlderSettingsFilesPasswordIsUsedButNeverWrittenBack) {
  viewer->close();
  QApplication::processEvents();
  const std::string settings = site.File("GraphIg.ini");
  testsupport::WriteFileBytes(settings, "[FTP]\r\nHost=127.0.0.1:21\r\nUser=root\r\nPassword=old secret\r\n");
  viewer = lift_ui::OpenTripLogViewer(nullptr, 0, 5, true);
  EXPECT_EQ(viewer->options().ftp_password, "old secret");
  viewer->close();
  QApplication::processEvents();
  const std::string written = testsupport::ReadFileBytes(settings);
  EXPECT_NE(written.find("User=root"), std::string::npos) << written;
  EXPECT_EQ(written.find("old secret"), std::string::npos) << written;
}

TEST_F(TripLogFtp, DialogListingReadAndArchive) {
  TripFtpPeer peer(root.path());
  ASSERT_GT(peer.port(), 0);
  // "FTP": the connection dialog, its time-out in seconds.
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto& form = dynamic_cast<recorder::TFDiFTP&>(dialog);
    form.findChild<QLineEdit*>("EditHost")->setText(QString("127.0.0.1:%1").arg(peer.port()));
    form.findChild<QLineEdit*>("EditUser")->setText("root");
    form.findChild<QLineEdit*>("EditPassword")->setText("secret");
    form.findChild<QLineEdit*>("EditTimeOut")->setText("5");
    form.ButtonOKClick();
    return form.result();
  });
  viewer->Action("Ftp1")->trigger();
  foundation::SetModalRunner(previous);
  EXPECT_EQ(viewer->options().ftp_timeout, 5000);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"A.ig2", "D.ifg"}));
  EXPECT_TRUE(viewer->ListBox2->isVisible());
  EXPECT_GT(viewer->ListBox1->count(), 0);  // the client's status lines

  // Activating a line reads the log into the site folder and charts it.
  Select("A.ig2");
  emit viewer->ListBox2->itemActivated(viewer->ListBox2->currentItem());
  EXPECT_EQ(viewer->RemotePath(), "/mnt/dos/log/A.ig2");
  EXPECT_EQ(viewer->CurrentFile(), site.File("A.ig2"));
  EXPECT_EQ(testsupport::ReadFileBytes(site.File("A.ig2")), FtpTripFile(100));
  EXPECT_EQ(viewer->ChartData().series[lift::kSeriesValue].points.size(), 96u);
  EXPECT_EQ(viewer->StatusText(2), "Настройки в норме. Зона нуля= 0-223 Зона 4-х резисторов= 191-207");
  testsupport::Screenshot(*viewer, "lift_trip_log_ftp");

  // Moving twice on one day keeps the first copy as ".old".
  const QDate today = QDate::currentDate();
  const std::string day =
      site.File("Архив/" + lift::ArchiveDayName(today.year(), today.month(), today.day()) + "/");
  Select("A.ig2");
  viewer->MoveToArchive();
  EXPECT_FALSE(sys::FileExists(log_dir + "A.ig2"));
  EXPECT_EQ(testsupport::ReadFileBytes(day + "A.ig2"), FtpTripFile(100));
  testsupport::WriteFileBytes(log_dir + "A.ig2", FtpTripFile(7));
  ASSERT_TRUE(viewer->ReadRemoteList());
  Select("A.ig2");
  viewer->MoveToArchive();
  EXPECT_EQ(testsupport::ReadFileBytes(day + "A.ig2"), FtpTripFile(7));
  EXPECT_EQ(testsupport::ReadFileBytes(day + "A.ig2.old"), FtpTripFile(100));
  EXPECT_FALSE(sys::FileExists(log_dir + "A.ig2"));

  // Deleting: the line goes, and so does the remote file.
  Select("D.ifg");
  viewer->DeleteCurrentFile();
  EXPECT_FALSE(sys::FileExists(log_dir + "D.ifg"));
  EXPECT_TRUE(Listed().empty());
  EXPECT_TRUE(sys::FileExists(log_dir + "B.IFG"));
}

// Moving into the archive touches the local copy only once the new one has
// come whole: a transfer that fails, or a disk that fills half-way, leaves
// the archived copy where and as it was, makes no ".old", and keeps the
// file on the recorder.
TEST_F(TripLogFtp, AFailedMoveKeepsTheArchivedCopy) {
  TripFtpPeer peer(root.path());
  ASSERT_GT(peer.port(), 0);
  UseServer(peer.port());
  const QDate today = QDate::currentDate();
  const std::string day =
      site.File("Архив/" + lift::ArchiveDayName(today.year(), today.month(), today.day()) + "/");
  ASSERT_TRUE(viewer->ReadRemoteList());
  Select("A.ig2");
  viewer->MoveToArchive();
  ASSERT_EQ(testsupport::ReadFileBytes(day + "A.ig2"), FtpTripFile(100));

  // Listed, then gone from the recorder before the transfer.
  testsupport::WriteFileBytes(log_dir + "A.ig2", FtpTripFile(7));
  ASSERT_TRUE(viewer->ReadRemoteList());
  std::filesystem::remove(log_dir + "A.ig2");
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Не удалось прочитать файл через FTP соединение...", IDOK);
    Select("A.ig2");
    viewer->MoveToArchive();
    EXPECT_EQ(dialogs.Shown().size(), 1u);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(day + "A.ig2"), FtpTripFile(100));
  EXPECT_FALSE(sys::FileExists(day + "A.ig2.old"));

  // The disk fills while the new copy is written.
  testsupport::WriteFileBytes(log_dir + "A.ig2", FtpTripFile(7));
  ASSERT_TRUE(viewer->ReadRemoteList());
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Не удалось записать файл " + day + "A.ig2", IDOK);
    testsupport::ScopedWriteFault fault(day + "A.ig2", 10);
    Select("A.ig2");
    viewer->MoveToArchive();
    EXPECT_EQ(dialogs.Shown().size(), 1u);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(day + "A.ig2"), FtpTripFile(100));
  EXPECT_TRUE(sys::FileExists(log_dir + "A.ig2"));  // still on the recorder
}

TEST_F(TripLogFtp, DeleteAllAndAnUnreachableServer) {
  testsupport::WriteFileBytes(log_dir + "E.ifg", FtpTripFile(1));
  {
    TripFtpPeer peer(root.path());
    ASSERT_GT(peer.port(), 0);
    UseServer(peer.port());
    viewer->Action("Recorder1")->trigger();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A.ig2", "D.ifg", "E.ifg"}));
    viewer->DeleteAllFiles();
    EXPECT_TRUE(Listed().empty());
    for (const char* gone : {"A.ig2", "D.ifg", "E.ifg"}) EXPECT_FALSE(sys::FileExists(log_dir + gone)) << gone;
    EXPECT_TRUE(sys::FileExists(log_dir + "C.ifgz"));
  }
  // The server is gone: the listing reports it and the window stays usable.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Не удалось подсодиниться к FTP...", IDOK);
  EXPECT_FALSE(viewer->ReadRemoteList());
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "FTP сообщение");
}

}  // namespace
