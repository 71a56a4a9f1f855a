// The FTP objects of lighting sites: "Fnvpkftp.ini" (sections OBJ0, OBJ1,
// OBJ3 load two sites, a repeated address replaces a site, names beyond
// the 32 kept), the machine-readable listing lines, and a real FTP server
// (pyftpdlib on 127.0.0.1, chrooted to a folder holding
// /mnt/flash/etc/scenes/): listing with sizes and dates, download, edit,
// upload and the new size, a wrong password; the window "Объекты FTP"
// opened by the R-DMX window against the same server.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTableWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "devkit/stored_timeout.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "lighting/dmx_script.h"
#include "lighting/lighting_ftp.h"
#include "lighting/ui/lighting_ftp_transfer.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "lighting/ui/dmx_form.h"
#include "lighting/ui/dmx_script_form.h"
#include "lighting/ui/lighting_ftp_form.h"
#include "lighting/ui/register_lighting.h"
#include "support/ask_flag.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "support/source_files.h"
#include "support/stored_timeout_cases.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"
#include "support/event_pump.h"

namespace {

// pyftpdlib serving `root` for root/secret; the port it chose.
class SceneFtpPeer {
 public:
  // `plain`: a server without MLSD, answering listings with LIST lines.
  explicit SceneFtpPeer(const std::string& root, bool plain = false) {
    // The peer picks its own port and reports it through this file, which lies in the running
    // program's own folder, so peers of different tests do not read each other's number.
    const std::string port_file = program_.Dir().File("port");
    // Both scripts take the same two options; the recorder script also needs the word "ftp" in
    // front of them to choose the kind of server.
    program_.Start(plain ? std::vector<std::string>{"/usr/bin/python3",
                                                    testsupport::SourceFile("tests/lighting_ui/ftp_without_mlsd.py"),
                                                    "--port-file", port_file, "--root", root}
                         : std::vector<std::string>{"/usr/bin/python3",
                                                    testsupport::SourceFile("tests/recorder/recorder_peers.py"), "ftp",
                                                    "--port-file", port_file, "--root", root});
    std::string port;
    // The condition stores what it read into port and tests it for text in one step, so polling
    // goes on while the file is still empty and the loop ends with the number already at hand.
    if (program_.WaitUntil([&] { return !(port = testsupport::ReadFileBytes(port_file)).empty(); }, testsupport::kHungTestMs))
      port_ = std::atoi(port.c_str());
  }
  int port() const { return port_; }

 private:
  testsupport::RunningProgram program_;
  // Stays 0 when no port was reported in time; the tests assert port() > 0 before they connect, so
  // a server that did not start fails there and not as a puzzling transfer error.
  int port_ = 0;
};

}  // namespace

TEST(LightingFtpSites, SectionsUpToTheFirstGapAndAddressesReplace) {
  testsupport::TempDir dir;
  const std::string path = dir.File("Fnvpkftp.ini");
  // OBJ2 is left out on purpose: loading counts up from OBJ0 and ends at the first missing
  // section, so OBJ3 is not reached. CountFIDER=40 is more than the 32 names kept, and just the
  // first of them is given.
  testsupport::WriteFileBytes(path,
                              "[OBJ0]\r\nName=Парк\r\nAdr=10.0.0.1\r\nLogin=root\r\nPassword=p\r\nCountDMX=2\r\n"
                              "NameDMX0=Фонтан\r\nNameDMX1=Аллея\r\nCountFIDER=40\r\nNameFIDER0=Ф1\r\n"
                              "[OBJ1]\r\nName=Мост\r\nAdr=10.0.0.2\r\nLogin=admin\r\n"
                              "[OBJ3]\r\nName=Лишний\r\nAdr=10.0.0.3\r\n");
  lighting::FTP_FNVPK_LIST sites;
  sites.LoadFromFile(path);
  ASSERT_EQ(sites.Count(), 2);
  EXPECT_EQ(sites.At(0)->Name, "Парк");
  EXPECT_EQ(sites.At(0)->NameDMX[1], "Аллея");
  EXPECT_EQ(sites.At(0)->CountFider, 40) << "the count as read";
  EXPECT_EQ(sites.At(1)->Login, "admin");
  // An index past the end gives a null pointer, so callers can probe a row without asking Count()
  // first.
  EXPECT_EQ(sites.At(2), nullptr);

  lighting::FTP_FNVPK added;
  added.SetDefaults();
  EXPECT_EQ(added.Name, "Новый");
  EXPECT_EQ(added.Address, "192.168.1.1");
  // The address is the key of the list: this one equals that of the second site, so Put overwrites
  // index 1 in place and the order of the sites holds.
  added.Address = "10.0.0.2";
  added.Name = "Мост 2";
  sites.Put(added);
  ASSERT_EQ(sites.Count(), 2) << "the same address replaces";
  EXPECT_EQ(sites.At(1)->Name, "Мост 2");

  ASSERT_TRUE(sites.SaveToFile(path));
  lighting::FTP_FNVPK_LIST back;
  back.LoadFromFile(path);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.At(0)->NameFider[0], "Ф1");
  EXPECT_EQ(back.At(0)->CountFider, 40);
  // The saved file is read key by key here, because a loaded list holds 32 names and could not
  // show what was written beyond them. A count of 40 gives the keys NameFIDER0 to NameFIDER39.
  TFastIniFile ini(path);
  EXPECT_TRUE(ini.ValueExists("OBJ0", "NameFIDER39")) << "names beyond the kept ones are written empty";
  EXPECT_FALSE(ini.SectionExists("OBJ2"));

  // A write that fails half-way leaves the old list.
  const std::string before = testsupport::ReadFileBytes(path);
  // The list in memory must differ from the file before the failing save; with equal contents the
  // comparison below would pass even if the file had been rewritten.
  sites.Delete(0);
  {
    // The fault is confined to this block, so the file is read back below with the fault gone.
    testsupport::ScopedWriteFault fault(path, 10);
    EXPECT_FALSE(sites.SaveToFile(path));
  }
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
}

TEST(LightingFtpListing, FactsNamesAndPlainLines) {
  lighting::FTP_FILE file;
  // The name is what follows the last slash, without the folders in front of it. The modify fact
  // is year, month, day, hour, minute and second run together: 20141231235958 becomes 23:59:58 on
  // 31/12/2014.
  ASSERT_TRUE(lighting::ParseFtpFactLine("type=file;size=1234;modify=20141231235958;perm=r; /a/b/scene1.dst", &file));
  EXPECT_EQ(file.Name, "scene1.dst");
  EXPECT_EQ(file.Size, 1234);
  EXPECT_EQ(lighting::FtpFileTimeText(file.Time), "23:59:58  31/12/2014");
  // A classic LIST line is refused although it names a file, since it carries no "fact=value;"
  // part.
  EXPECT_FALSE(lighting::ParseFtpFactLine("-rw-r--r--    1 0 0  1234 Dec 31 23:59 scene1.dst", &file));
  EXPECT_FALSE(lighting::ParseFtpFactLine("size=1;", &file)) << "no name";
  lighting::FTP_FILE_LIST files;
  // Of the four lines the third has no facts and is skipped, and the fourth meets a name already
  // present: a.dst goes from size 1 to size 3 and the count stays at 2.
  lighting::ParseFtpListing("size=1; a.dst\r\nsize=2; b.dst\r\ndrwx plain\r\nsize=3; a.dst\r\n", &files);
  ASSERT_EQ(files.Count(), 2);
  EXPECT_EQ(files.FindByName("a.dst")->Size, 3) << "a repeated name replaces";
}

TEST(LightingFtpServer, ListDownloadEditUploadAndAWrongPassword) {
  // The server's tree and the client's copies lie in separate folders, so a change on one side can
  // reach the other only through a transfer.
  testsupport::TempDir root, local;
  // The folder is built under the temporary root, which the server shows as its own "/"; the
  // client therefore sees it as /mnt/flash/etc/scenes/, the path expected in the status text.
  const std::string scenes = root.path() + "mnt/flash/etc/scenes/";
  std::filesystem::create_directories(scenes);
  lighting::DMX512FRAME_LIST script;
  script.SetLen(8);
  script.Add()->Value[0] = 5;
  ASSERT_TRUE(lighting::SaveScriptFile(scenes + "evening.dst", script));
  testsupport::WriteFileBytes(scenes + "calendar.ini", "[Days]\r\n");
  SceneFtpPeer peer(root.path());
  ASSERT_GT(peer.port(), 0);

  lighting::FTP_FNVPK site;
  // The login is not set below, so the one from SetDefaults is used and has to be the "root" the
  // peer accepts.
  site.SetDefaults();
  site.Address = "127.0.0.1";
  site.Password = "secret";
  lighting::FTP_FILE_LIST files;
  std::string listing;
  // The port is handed over explicitly because the peer chose it at start-up. The files and the
  // raw listing text come back through the two pointers.
  lighting::FtpOutcome out = lighting::ReadSiteDirectory(site, 20000, &files, &listing, peer.port());
  ASSERT_TRUE(out.ok) << out.status;
  EXPECT_EQ(out.status, "Каталог: /mnt/flash/etc/scenes/");
  ASSERT_NE(files.FindByName("evening.dst"), nullptr) << listing;
  const int32_t first_size = files.FindByName("evening.dst")->Size;
  // The size from the listing is checked against the bytes on disk, so the expectation does not
  // depend on how the script file is laid out.
  EXPECT_EQ(first_size, static_cast<int32_t>(testsupport::ReadFileBytes(scenes + "evening.dst").size()));
  EXPECT_TRUE(files.FindByName("evening.dst")->Time.isValid());
  EXPECT_NE(files.FindByName("calendar.ini"), nullptr);

  const std::string copy = local.File("evening.dst");
  out = lighting::DownloadSiteFile(site, 20000, "evening.dst", copy, peer.port());
  ASSERT_TRUE(out.ok) << out.status;
  EXPECT_EQ(out.status, "Файл получен...");
  lighting::DMX512FRAME_LIST edited;
  ASSERT_TRUE(lighting::LoadScriptFile(copy, edited));
  ASSERT_EQ(edited.Count(), 1);
  // Two more frames make the script file longer than the first one, which the size comparison
  // after the upload relies on.
  edited.Add();
  edited.Add();
  ASSERT_TRUE(lighting::SaveScriptFile(copy, edited));
  out = lighting::UploadSiteFile(site, 20000, "evening.dst", copy, peer.port());
  ASSERT_TRUE(out.ok) << out.status;
  EXPECT_EQ(out.status, "Файл записан ...");
  // The same list object is filled again, so a larger size found in it proves that the new listing
  // replaced the old entry.
  out = lighting::ReadSiteDirectory(site, 20000, &files, &listing, peer.port());
  ASSERT_TRUE(out.ok);
  ASSERT_NE(files.FindByName("evening.dst"), nullptr);
  EXPECT_GT(files.FindByName("evening.dst")->Size, first_size);
  // The comparison byte by byte shows that neither direction converts line ends or text.
  EXPECT_EQ(testsupport::ReadFileBytes(scenes + "evening.dst"), testsupport::ReadFileBytes(copy));

  site.Password = "wrong";
  out = lighting::ReadSiteDirectory(site, 20000, &files, &listing, peer.port());
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.status, "Не установлено FTP соединение...");
  EXPECT_EQ(out.box_caption, "FTP сообщение");
  EXPECT_EQ(out.box_text.find("wrong"), std::string::npos) << "the password is never shown";
  // The list still held the files of the last good listing; a failed read must empty it, or the
  // operator would see the old files as current.
  EXPECT_EQ(files.Count(), 0);
  // Taken before the failing download: the local file must not be opened for writing, and so
  // emptied, before the server has accepted the login.
  const std::string before = testsupport::ReadFileBytes(copy);
  out = lighting::DownloadSiteFile(site, 20000, "evening.dst", copy, peer.port());
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(testsupport::ReadFileBytes(copy), before) << "the local copy stays";
}

TEST(LightingFtpWindow, OpenedFromTheDmxWindowListsAndDownloads) {
  testsupport::EnsureApp();
  testsupport::TempDir root, data;
  // Redirects the data folder for the whole test, so the window reads its site list from here and
  // puts downloads here, and the user's own files are not touched.
  testsupport::ScopedDataFolder folder(data.path());
  const std::string scenes = root.path() + "mnt/flash/etc/scenes/";
  std::filesystem::create_directories(scenes);
  testsupport::WriteFileBytes(scenes + "night.dst", "[Setup]\r\nCount=0\r\n");
  testsupport::WriteFileBytes(scenes + "NIGHT2.DST", "x");
  SceneFtpPeer peer(root.path());
  ASSERT_GT(peer.port(), 0);
  // The second site reaches the same server under another host name. With the same address text it
  // would replace the first site, as the address is the key of the list.
  testsupport::WriteFileBytes(data.File("Fnvpkftp.ini"),
                              "[OBJ0]\r\nName=Парк\r\nAdr=127.0.0.1\r\nLogin=root\r\nPassword=secret\r\n"
                              "[OBJ1]\r\nName=Мост\r\nAdr=localhost\r\nLogin=root\r\nPassword=wrong\r\n");

  std::unique_ptr<QDialog> window = lighting_ui::MakeDmxWindow(nullptr, "5", 98);
  auto* dmx = dynamic_cast<lighting_ui::TDmxForm*>(window.get());
  ASSERT_NE(dmx, nullptr);
  // No controller is connected in this test, so the polling timer is stopped before events are
  // run.
  dmx->PollTimer()->stop();
  ASSERT_NE(dmx->mFtp, nullptr);
  EXPECT_EQ(dmx->mFtp->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
  dmx->mFtp->trigger();
  lighting_ui::TFormFnvpkFTP* ftp = lighting_ui::FormFnvpkFTP;
  ASSERT_NE(ftp, nullptr);
  dmx->mFtp->trigger();
  EXPECT_EQ(lighting_ui::FormFnvpkFTP, ftp) << "one window";
  EXPECT_EQ(ftp->windowTitle().toStdString(), "Объекты FTP");
  // Must be set before the first read: the window connects to the port in this field, and the peer
  // listens on one of its own choice.
  ftp->Port = peer.port();
  ASSERT_EQ(ftp->StringGrid1->rowCount(), 2);
  EXPECT_EQ(ftp->StringGrid1->item(0, 1)->text().toStdString(), "Парк");
  EXPECT_TRUE(ftp->ButtonRead->isEnabled());
  // Upload needs both a valid listing of the site and a chosen local file; neither exists yet.
  EXPECT_FALSE(ftp->ButtonPut->isEnabled());

  ftp->ButtonRead->click();
  ASSERT_TRUE(ftp->ListingValid) << ftp->StatusText();
  EXPECT_EQ(ftp->StatusText(), "Каталог: /mnt/flash/etc/scenes/");
  ASSERT_EQ(ftp->ListRemote->rowCount(), 2);
  // The test does not rely on the order of the two rows: night is the row of night.dst and 1 -
  // night is the other one.
  int night = ftp->ListRemote->item(0, 0)->text() == "night.dst" ? 0 : 1;
  // The text is 7 + 2 bytes for "[Setup]" with its line end and 7 + 2 for "Count=0", 18 in all.
  EXPECT_EQ(ftp->ListRemote->item(night, 1)->text().toStdString(), "18");
  EXPECT_FALSE(ftp->ListRemote->item(night, 2)->text().isEmpty());
  ftp->ListRemote->selectRow(night);
  EXPECT_TRUE(ftp->ButtonGet->isEnabled());
  ftp->ButtonGet->click();
  EXPECT_EQ(ftp->StatusText(), "Файл получен...");
  // Downloads go to a folder per site, named after the site's Name and not its address.
  EXPECT_EQ(testsupport::ReadFileBytes(data.path() + "FTP/Парк/night.dst"), "[Setup]\r\nCount=0\r\n");
  ftp->ListRemote->selectRow(1 - night);
  ftp->ButtonGet->click();
  // Both files are listed without a call to FillLocalList, so a finished download refreshes the
  // local list by itself.
  ASSERT_EQ(ftp->ListLocal->rowCount(), 2);
  for (int row = 0; row < 2; ++row) {
    ftp->ListLocal->selectRow(row);
    const bool lower = ftp->ListLocal->item(row, 0)->text() == "night.dst";
    EXPECT_EQ(ftp->ButtonChange->isEnabled(), lower) << "capitals .DST do not open the editor";
    EXPECT_TRUE(ftp->ButtonPut->isEnabled());
  }
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*ftp, "lighting_ftp_objects").empty());
  {
    // The site grid: the name 4 pixels in from the cell's left edge (where
    // the grid's font puts its first ink when drawn 4 pixels in); the
    // selected row blue but its number grey like the title row.
    const QImage cells = ftp->StringGrid1->viewport()->grab().toImage();
    // Row 1 is measured because row 0 is the selected one; here the name is dark ink on a light
    // background, which the search below needs.
    const QRect name = ftp->StringGrid1->visualItemRect(ftp->StringGrid1->item(1, 1));
    // Walks the columns from left to right and gives the distance from the area's left edge to the
    // first column with a dark pixel, or -1 if there is none. As the result is relative, a cell
    // inside the grid and a separate image can be compared directly.
    const auto first_ink = [](const QImage& image, const QRect& area) {
      for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
          if (image.pixelColor(x, y).lightness() < 128) return x - area.left();
      return -1;
    };
    // A glyph has some empty space of its own at the left, so its ink starts a little after the
    // pen position. The same text is therefore drawn 4 pixels in with the same font and cell size,
    // and that image gives the expected distance.
    QImage drawn(name.size(), QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
      QPainter painter(&drawn);
      painter.setFont(ftp->StringGrid1->font());
      painter.setPen(Qt::black);
      painter.drawText(QRect(4, 0, name.width() - 4, name.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       ftp->StringGrid1->item(1, 1)->text());
    }
    const int expected = first_ink(drawn, drawn.rect());
    // Rules out -1: if neither image had any ink, the comparison below would pass without having
    // measured anything.
    ASSERT_GE(expected, 4);
    EXPECT_EQ(first_ink(cells, name), expected) << "the name starts 4 pixels in";
    const QRect selected = ftp->StringGrid1->visualItemRect(ftp->StringGrid1->item(0, 1));
    // The pixel one in from the corner lies left of the text, which begins 4 pixels in, so it
    // shows the background alone.
    EXPECT_EQ(cells.pixelColor(selected.left() + 1, selected.top() + 1), QColor(0, 0, 255));
    const QRect number = ftp->StringGrid1->visualItemRect(ftp->StringGrid1->item(0, 0));
    EXPECT_EQ(cells.pixelColor(number.left() + 1, number.top() + 1), QColor(0xEF, 0xEF, 0xEF));
  }

  // Another site: the remote list empties, upload waits for its listing;
  // its wrong password gives the box.
  ftp->SelectSite(1);
  EXPECT_EQ(ftp->ListRemote->rowCount(), 0);
  EXPECT_FALSE(ftp->ButtonPut->isEnabled());
  {
    // The script of dialogs must be in place before the read, as the failed login opens its
    // message box during that call.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Не установлено FTP соединение...", IDOK);
    EXPECT_FALSE(ftp->ReadRemoteDirectory());
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "FTP сообщение");
    EXPECT_EQ(dialogs.Shown()[0].text.find("wrong"), std::string::npos);
  }
  EXPECT_EQ(ftp->StatusText(), "Не установлено FTP соединение...");
  EXPECT_FALSE(ftp->ListingValid);

  // Closing the R-DMX window closes it and keeps the site list.
  dmx->close();
  // Closing only posts the deletion of the window, and plain event processing does not carry out
  // deferred deletes here, so they are delivered by name before the global pointer is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(lighting_ui::FormFnvpkFTP, nullptr);
  lighting::FTP_FNVPK_LIST kept;
  kept.LoadFromFile(data.File("Fnvpkftp.ini"));
  EXPECT_EQ(kept.Count(), 2);
}

// The stored FTP time-out comes back between a second and the longest wait
// of a window (the window has no box for it); a value that is no number is
// the default.
TEST(LightingFtpWindow, AStoredTimeOutOpensWithinItsRange) {
  testsupport::EnsureApp();
  testsupport::TempDir data;
  testsupport::ScopedDataFolder folder(data.path());
  TFastIniFile ini(data.File("params.ini"));
  // Points the global settings file at the temporary one. It is declared after ini and so
  // destroyed before it, which keeps the global from pointing at a dead object.
  const testsupport::Setting<TFastIniFile*> params(ParamsIni, &ini);
  for (const auto& c : testsupport::StoredTimeoutCases(20000, 1000, devkit::kLongestAnswerTimeoutMs, 4000)) {
    // The value has to be stored before the window is built, as the time-out is read in the
    // constructor; each case therefore gets a window of its own.
    testsupport::StoreTimeout(ini, "FormFnvpkFTP", "Timeout", c);
    lighting_ui::TFormFnvpkFTP ftp(nullptr);
    EXPECT_EQ(ftp.Timeout, c.expected) << testsupport::Describe(c);
  }
}

// The column widths of the site grid and of both file lists, and the site
// grid's height, are kept in the window's section and come back with the
// next window.
TEST(LightingFtpWindow, ColumnWidthsAndGridHeightAreKept) {
  testsupport::EnsureApp();
  testsupport::TempDir data;
  testsupport::ScopedDataFolder folder(data.path());
  TFastIniFile ini(data.File("params.ini"));
  const testsupport::Setting<TFastIniFile*> params(ParamsIni, &ini);
  int height = 0;
  {
    // Created with new because closing deletes it; the second window below lives on the stack and
    // is not closed.
    auto* ftp = new lighting_ui::TFormFnvpkFTP(nullptr);
    ftp->show();
    // Each table gets a different column and a different width, so settings mixed up between the
    // three would show.
    ftp->StringGrid1->setColumnWidth(1, 177);
    ftp->ListRemote->setColumnWidth(0, 233);
    ftp->ListLocal->setColumnWidth(2, 199);
    // Read after show(), when the layout has given the grid its height, and before close(), after
    // which the pointer must not be used.
    height = ftp->StringGrid1->height();
    ftp->close();  // frees itself
  }
  EXPECT_EQ(ini.ReadInteger("FormFnvpkFTP", "SGH", 0), height);
  lighting_ui::TFormFnvpkFTP again(nullptr);
  EXPECT_EQ(again.StringGrid1->columnWidth(1), 177);
  EXPECT_EQ(again.ListRemote->columnWidth(0), 233);
  EXPECT_EQ(again.ListLocal->columnWidth(2), 199);
  // The second window is not shown, so its grid has no final height yet; the value it read from
  // the settings is compared instead.
  EXPECT_EQ(again.StoredGridHeight, height);
}

TEST(LightingFtpServer, ServerWithoutMlsdListsNothing) {
  // Plain LIST lines carry no facts: the listing succeeds and is empty.
  testsupport::TempDir root;
  const std::string scenes = root.path() + "mnt/flash/etc/scenes/";
  std::filesystem::create_directories(scenes);
  testsupport::WriteFileBytes(scenes + "evening.dst", "[Setup]\r\nCount=0\r\n");
  // The second argument picks the server without MLSD, so the client gets LIST lines in place of
  // fact lines.
  SceneFtpPeer peer(root.path(), true);
  ASSERT_GT(peer.port(), 0);
  lighting::FTP_FNVPK site;
  site.SetDefaults();
  site.Address = "127.0.0.1";
  site.Password = "secret";
  lighting::FTP_FILE_LIST files;
  std::string listing;
  const lighting::FtpOutcome out = lighting::ReadSiteDirectory(site, 20000, &files, &listing, peer.port());
  ASSERT_TRUE(out.ok) << out.status;
  // The raw text holds the file's name, so the transfer itself worked and the empty list comes
  // from the parser skipping lines without facts.
  EXPECT_NE(listing.find("evening.dst"), std::string::npos) << "the LIST lines came";
  EXPECT_EQ(files.Count(), 0);
}

TEST(LightingFtpWindow, SiteDialogKeepsNamesUpToTheFirstEmptyRow) {
  testsupport::EnsureApp();
  testsupport::TempDir data;
  testsupport::ScopedDataFolder folder(data.path());
  lighting_ui::TFormFnvpkFTP window(nullptr);
  lighting::FTP_FNVPK site;
  site.SetDefaults();
  // The site starts with one DMX name so that clearing that row in the dialog has a count to bring
  // down from 1 to 0.
  site.CountDMX = 1;
  site.NameDMX[0] = "Старое";
  foundation::SetModalRunner([](QDialog& dialog) {
    auto* edit = dynamic_cast<lighting_ui::TFormPkFtpEdit*>(&dialog);
    EXPECT_NE(edit, nullptr);
    if (!edit) return int{QDialog::Rejected};
    EXPECT_EQ(edit->DmxName(0), "Старое");
    // The rows have the indexes 0 to 31; an index outside them gives an empty text.
    EXPECT_EQ(edit->DmxName(32), "") << "outside the rows";
    edit->EditName->setText("Сквер");
    edit->EditAdr->setText("10.1.1.1");
    // The spaces around the name are there to be trimmed: the site receives it without them.
    edit->SetFeederName(0, " Ф1 ");
    edit->SetFeederName(1, "Ф2");
    // Index 2 is left empty, so counting stops there: the count is 2 and this name, though typed,
    // is dropped from the site.
    edit->SetFeederName(3, "Ф4");
    edit->SetDmxName(0, "");
    return int{QDialog::Accepted};
  });
  // EditSite changes the site in place and returns true when the dialog is accepted.
  EXPECT_TRUE(window.EditSite(site));
  foundation::SetModalRunner(nullptr);
  EXPECT_EQ(site.Name, "Сквер");
  EXPECT_EQ(site.Address, "10.1.1.1");
  EXPECT_EQ(site.CountFider, 2) << "rows 1 and 2 only";
  EXPECT_EQ(site.NameFider[0], "Ф1");
  EXPECT_EQ(site.NameFider[3], "");
  EXPECT_EQ(site.CountDMX, 0);
  window.close();
}

TEST(LightingFtpWindow, ChangeOpensALocalScriptInTheEditor) {
  testsupport::EnsureApp();
  testsupport::TempDir data;
  testsupport::ScopedDataFolder folder(data.path());
  testsupport::WriteFileBytes(data.File("Fnvpkftp.ini"), "[OBJ0]\r\nName=Парк\r\nAdr=10.9.9.9\r\n");
  // The folder must carry the site's Name, since that is where the window looks for the local
  // files of the selected site.
  std::filesystem::create_directories(data.path() + "FTP/Парк");
  const std::string path = data.path() + "FTP/Парк/show.dst";
  lighting::DMX512FRAME_LIST script;
  script.SetLen(4);
  script.Add();
  script.Add();
  ASSERT_TRUE(lighting::SaveScriptFile(path, script));
  lighting_ui::TFormFnvpkFTP window(nullptr);
  // The local list is filled by the constructor for the first site, without any connection.
  ASSERT_EQ(window.ListLocal->rowCount(), 1);
  window.ListLocal->selectRow(0);
  ASSERT_TRUE(window.ButtonChange->isEnabled());
  EXPECT_FALSE(window.ButtonPut->isEnabled()) << "no listing yet";
  bool ran = false;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* editor = dynamic_cast<lighting_ui::TFormDmxScript*>(&dialog);
    EXPECT_NE(editor, nullptr);
    if (!editor) return int{QDialog::Rejected};
    ran = true;
    // The editor is inspected without being run, so its timer is stopped first to keep the script
    // as loaded.
    editor->Timer1->stop();
    EXPECT_EQ(editor->FileName, path);
    EXPECT_EQ(editor->Frames.Count(), 2);
    EXPECT_EQ(editor->Frames.GetLen(), 4);
    return int{QDialog::Accepted};
  });
  window.ButtonChange->click();
  // The runner is global and its lambda holds references to path and ran, so it must be removed
  // before they go out of scope.
  foundation::SetModalRunner(nullptr);
  // Without this flag a button that opened no editor would pass, because the checks inside the
  // runner would not be reached.
  EXPECT_TRUE(ran);
  window.close();
}

namespace {

// `count` Russian letters, "абв...я" over and over.
std::string RussianLetters(int count) {
  QString text;
  // Steps through the 32 letters from U+0430 and starts over. A letter depends only on its
  // position, so the first n letters of a longer text equal RussianLetters(n); the tests use this
  // to state what a cut text must be. Each letter is one byte in code page 1251 and two in UTF-8.
  for (int i = 0; i < count; ++i) text += QChar(0x0430 + i % 32);
  return text.toStdString();
}

}  // namespace

// The site texts are cut to their fields' widths in letters, as code page
// 1251 stores them: a Russian name keeps 127 (63) letters, none is cut in
// half, and the file saved back holds no '?'.
TEST(LightingFtpSites, RussianTextsAreCutAtLettersNotBytes) {
  testsupport::TempDir dir;
  const std::string path = dir.File("Fnvpkftp.ini");
  struct Field {
    const char* key;
    int letters;
    int kept;
  };
  // The lengths lie on both sides of the limits: 130 is cut to 127 and 64 to 63, while 63 letters
  // fill a name field exactly and stay whole. A limit counted in UTF-8 bytes would keep about half
  // of each.
  const Field fields[] = {{"Name", 130, 127}, {"Login", 70, 63}, {"Password", 64, 63},
                          {"NameDMX0", 63, 63}, {"NameFIDER0", 100, 63}, {"Adr", 40, 40}};
  // Both counts must be at least 1, or the names at index 0 would not be read.
  std::string file = "[OBJ0]\r\nCountDMX=1\r\nCountFIDER=1\r\n";
  for (const Field& f : fields) file += std::string(f.key) + "=" + RussianLetters(f.letters) + "\r\n";
  // The file is stored in code page 1251, so the text built in UTF-8 is converted before it is
  // written.
  testsupport::WriteFileBytes(path, cp::Utf8ToCp1251(file));
  lighting::FTP_FNVPK_LIST sites;
  sites.LoadFromFile(path);
  ASSERT_EQ(sites.Count(), 1);
  const lighting::FTP_FNVPK& site = *sites.At(0);
  // These pointers stand in the same order as the table above, because the loop pairs them by
  // index; a new field has to be added at the same place in both.
  const std::string* read[] = {&site.Name, &site.Login, &site.Password, &site.NameDMX[0], &site.NameFider[0],
                               &site.Address};
  for (size_t i = 0; i < std::size(fields); ++i)
    EXPECT_EQ(*read[i], RussianLetters(fields[i].kept)) << fields[i].key;

  ASSERT_TRUE(sites.SaveToFile(path));
  const std::string saved = testsupport::ReadFileBytes(path);
  // Half of a two-byte letter has no match in code page 1251 and would be written as '?'. Nothing
  // in the input contains that sign, so finding one can only mean a broken letter.
  EXPECT_EQ(saved.find('?'), std::string::npos) << "no letter was cut in half";
  lighting::FTP_FNVPK_LIST back;
  back.LoadFromFile(path);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.At(0)->Name, site.Name);
  EXPECT_EQ(back.At(0)->NameFider[0], site.NameFider[0]);
}

TEST(LightingFtpWindow, SiteDialogCutsRussianTextsAtLetters) {
  testsupport::EnsureApp();
  testsupport::TempDir data;
  testsupport::ScopedDataFolder folder(data.path());
  lighting_ui::TFormFnvpkFTP window(nullptr);
  lighting::FTP_FNVPK site;
  site.SetDefaults();
  foundation::SetModalRunner([](QDialog& dialog) {
    auto* edit = dynamic_cast<lighting_ui::TFormPkFtpEdit*>(&dialog);
    EXPECT_NE(edit, nullptr);
    if (!edit) return int{QDialog::Rejected};
    // The dialog must apply the same limits as loading from a file: 200 letters become 127, 64 and
    // 70 become 63, and 40 and 63 pass unchanged.
    edit->EditName->setText(QString::fromStdString(RussianLetters(200)));
    edit->EditLogin->setText(QString::fromStdString(RussianLetters(64)));
    edit->EditPassword->setText(QString::fromStdString(RussianLetters(40)));
    edit->SetFeederName(0, RussianLetters(70));
    edit->SetDmxName(0, RussianLetters(63));
    return int{QDialog::Accepted};
  });
  EXPECT_TRUE(window.EditSite(site));
  foundation::SetModalRunner(nullptr);
  EXPECT_EQ(site.Name, RussianLetters(127));
  EXPECT_EQ(site.Login, RussianLetters(63));
  EXPECT_EQ(site.Password, RussianLetters(40));
  EXPECT_EQ(site.NameFider[0], RussianLetters(63));
  EXPECT_EQ(site.NameDMX[0], RussianLetters(63));
  window.close();
}

// The statuses the operator sees while a listing, a download and an upload
// go over a connection that went through; a refused login shows none.
TEST(LightingFtpWindow, ConnectedTransfersShowTheirStatus) {
  testsupport::EnsureApp();
  testsupport::TempDir root, data;
  testsupport::ScopedDataFolder folder(data.path());
  const std::string scenes = root.path() + "mnt/flash/etc/scenes/";
  std::filesystem::create_directories(scenes);
  testsupport::WriteFileBytes(scenes + "day.dst", "[Setup]\r\nCount=0\r\n");
  SceneFtpPeer peer(root.path());
  ASSERT_GT(peer.port(), 0);
  testsupport::WriteFileBytes(data.File("Fnvpkftp.ini"),
                              "[OBJ0]\r\nName=Сквер\r\nAdr=127.0.0.1\r\nLogin=root\r\nPassword=secret\r\n"
                              "[OBJ1]\r\nName=Мост\r\nAdr=localhost\r\nLogin=root\r\nPassword=wrong\r\n");
  // The window has no owner here, so no other window closes it and the test does so itself at the
  // end.
  lighting_ui::TFormFnvpkFTP* ftp = lighting_ui::ShowLightingFtp(nullptr);
  ASSERT_NE(ftp, nullptr);
  ftp->Port = peer.port();
  ftp->SelectSite(0);

  // Every status shown while events run, in order.
  std::vector<std::string> seen;
  QTimer watch;
  // An interval of 0 fires on each pass of the event loop, so a status is recorded only if the
  // window lets events run while it is shown. One that is set and replaced in between would be
  // missed, and the operator would not see it either.
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const std::string now = ftp->StatusText();
    if (seen.empty() || seen.back() != now) seen.push_back(now);
  });
  watch.start();
  const auto shown = [&](const std::string& text) { return std::find(seen.begin(), seen.end(), text) != seen.end(); };

  ftp->ButtonRead->click();
  ASSERT_TRUE(ftp->ListingValid) << ftp->StatusText();
  EXPECT_TRUE(shown("FTP соединение...Чтение каталога...")) << testing::PrintToString(seen);
  EXPECT_EQ(ftp->StatusText(), "Каталог: /mnt/flash/etc/scenes/");

  // Cleared before each step, so a text recorded for the previous transfer cannot satisfy the next
  // check.
  seen.clear();
  ASSERT_EQ(ftp->ListRemote->rowCount(), 1);
  ftp->ListRemote->selectRow(0);
  ftp->ButtonGet->click();
  EXPECT_TRUE(shown("FTP соединение...Чтение файла...")) << testing::PrintToString(seen);
  EXPECT_EQ(ftp->StatusText(), "Файл получен...");

  seen.clear();
  // The local copy is changed behind the window's back, so the list is refilled by hand. The new
  // text has the same length as the old one, which is why the upload is checked by content and not
  // by size.
  testsupport::WriteFileBytes(data.path() + "FTP/Сквер/day.dst", "[Setup]\r\nCount=1\r\n");
  ftp->FillLocalList();
  ASSERT_EQ(ftp->ListLocal->rowCount(), 1);
  ftp->ListLocal->selectRow(0);
  ASSERT_TRUE(ftp->ButtonPut->isEnabled());
  ftp->ButtonPut->click();
  EXPECT_TRUE(shown("FTP соединение...Запись файла...")) << testing::PrintToString(seen);
  EXPECT_EQ(testsupport::ReadFileBytes(scenes + "day.dst"), "[Setup]\r\nCount=1\r\n");

  // A refused login never claims a connection.
  seen.clear();
  ftp->SelectSite(1);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Не установлено FTP соединение...", IDOK);
    EXPECT_FALSE(ftp->ReadRemoteDirectory());
  }
  // The test is for a text that begins with these words. The refusal message contains them too,
  // but further on, so it does not count as a claimed connection.
  for (const std::string& text : seen) EXPECT_EQ(text.rfind("FTP соединение", 0), std::string::npos) << text;
  EXPECT_EQ(ftp->StatusText(), "Не установлено FTP соединение...");
  // The timer's handler reads the window through ftp, so it must be stopped before the window is
  // closed and deleted.
  watch.stop();
  ftp->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
