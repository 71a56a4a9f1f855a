// The recorder configuration editor offscreen, against real peers on
// 127.0.0.1: pyftpdlib holding the recorder's DEVICE.INI under its root and
// a python HTTP server taking the restart request. The grid, the FTP window
// and its remembered connections, a channel edit sent back by FTP, the
// restart, the channel editor's checks and templates; a screenshot of each
// window.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QCheckBox>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devkit/stored_timeout.h"
#include "devkit/ui/family_kit.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "platform/codepage.h"
#include "recorder/channel_lines.h"
#include "recorder/channel_templates.h"
#include "recorder/ui/channel_editor.h"
#include "recorder/ui/recorder_editor.h"
#include "recorder/ui/recorder_ftp_form.h"
#include "recorder/ui/register_recorder.h"
#include "recorder_editor_folders.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/layout_check.h"
#include "support/loopback_peers.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/source_files.h"
#include "support/stored_timeout_cases.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

const char kUser[] = "root";
const char kPassword[] = "secret";

const char kDeviceIni[] =
    ";=====\r\n"
    "<INCLUDE defines.inc>\r\n"
    "#FNV:5 ; Подъезд 1\r\n"
    ">1.2.3.4:dtKD,kd0;Вход\r\n"
    ">1.2.7.4:dtKD,kd1;Выход\r\n"
    "SPEED=9600\r\n"
    "SPEED=19200\r\n"
    "[DIRECT]\r\n"
    "#ZFRT:7\r\n"
    "#\r\n"
    "#FNV:9\r\n"
    ">1.2.0.4:dtFloat,x,5\r\n";

const char kDeviceTxt[] =
    "[FNV]\r\nBLOCK=Блок контроля датчиков\r\nCOLOR=0x00FF00\r\nSHEETS=Общие\r\n<SPEED>\r\nTYPE=INT\r\n"
    "[ZFRT]\r\nBLOCK=Лифтовый блок\r\nCOLOR=0xFFFF00\r\n";

// A peer program of recorder_peers.py; the port it chose.
class Peer {
 public:
  Peer(const std::string& mode, const std::vector<std::string>& options) {
    const std::string port_file = program_.Dir().File("port");
    std::vector<std::string> argv = {"/usr/bin/python3", testsupport::SourceFile("tests/recorder/recorder_peers.py"),
                                     mode, "--port-file", port_file};
    argv.insert(argv.end(), options.begin(), options.end());
    program_.Start(argv);
    std::string port;
    if (program_.WaitUntil([&] { return !(port = testsupport::ReadFileBytes(port_file)).empty(); }, testsupport::kHungTestMs))
      port_ = std::atoi(port.c_str());
  }
  int port() const { return port_; }
  std::string Output() const { return program_.Output(); }

 private:
  testsupport::RunningProgram program_;
  int port_ = 0;
};

class RecorderEditor : public testsupport::RecorderEditorFolders {
 protected:
  void SetUp() override { PrepareFolders(kDeviceTxt, kDeviceIni, "#FNV:1\r\n"); }
  void TearDown() override {
    foundation::SetModalRunner(previous_runner_);
    LeaveFolders();
  }

  Peer& Ftp() {
    if (!ftp_) ftp_ = std::make_unique<Peer>("ftp", std::vector<std::string>{"--root", root_.path(), "--user", kUser,
                                                                            "--password", kPassword});
    EXPECT_GT(ftp_->port(), 0) << ftp_->Output();
    return *ftp_;
  }

  // Answers the FTP window: fills it with the connection (or takes a
  // remembered line), unticks the local-copy box and presses OK.
  void AnswerFtpWindow(const std::string& password, int remembered_line = -1) {
    previous_runner_ = foundation::SetModalRunner([this, password, remembered_line](QDialog& dialog) {
      auto* form = dynamic_cast<recorder::TFDiFTP*>(&dialog);
      if (form == nullptr) return static_cast<int>(QDialog::Rejected);
      const auto edit = [form](const char* name) { return form->findChild<QLineEdit*>(name); };
      if (remembered_line >= 0) {
        auto* list = form->findChild<QComboBox*>("ComboBoxList");
        list->setCurrentIndex(remembered_line);
        emit list->activated(remembered_line);
      } else {
        edit("EditHost")->setText(QStringLiteral("127.0.0.1:%1").arg(Ftp().port()));
        edit("EditUser")->setText(kUser);
        edit("EditPassword")->setText(QString::fromStdString(password));
        edit("EditTimeOut")->setText("30");  // seconds: pyftpdlib is slow on a loaded machine
      }
      form->findChild<QCheckBox*>("CheckBoxLocal")->setChecked(false);
      if (!screenshot_taken_) {
        testsupport::Screenshot(*form, "recorder_ftp_window");
        screenshot_taken_ = true;
      }
      EXPECT_TRUE(form->findChild<QPushButton*>("ButtonOK")->isVisibleTo(form));
      form->ButtonOKClick();
      return form->result();
    });
  }

  std::string Cell(recorder::TFDiEdit& editor, int row, int column) {
    QTableWidgetItem* item = editor.Grid()->item(row - 1, column);
    return item ? item->text().toStdString() : std::string();
  }

  std::unique_ptr<Peer> ftp_;
  ModalRunner previous_runner_;
  bool screenshot_taken_ = false;
};

TEST_F(RecorderEditor, ShowsBlocksChannelsAndExtraColumnsOfALocalFile) {
  testsupport::WriteFileBytes(work_.File("Device.ini"), cp::Utf8ToCp1251(kDeviceIni));
  recorder::TFDiEdit editor(nullptr, true, work_.File("Device.ini"));
  ASSERT_EQ(editor.Grid()->rowCount(), 4);
  EXPECT_EQ(Cell(editor, 1, 1), "FNV");
  EXPECT_EQ(Cell(editor, 1, 2), "5");
  EXPECT_EQ(Cell(editor, 1, 3), "Блок контроля датчиков");
  EXPECT_EQ(Cell(editor, 1, 4), "2 (1.2.*.4)");
  EXPECT_EQ(Cell(editor, 1, 5), " Подъезд 1");
  EXPECT_EQ(Cell(editor, 2, 6), "DIRECT");
  EXPECT_EQ(Cell(editor, 2, 4), "0");
  EXPECT_EQ(Cell(editor, 3, 1), "#");
  EXPECT_EQ(Cell(editor, 3, 3), "Ошибка в строке");
  EXPECT_EQ(Cell(editor, 4, 0), "4");
  EXPECT_EQ(editor.StatusText(3).toStdString(), "Режим: Локальный файл");
  // An extra column shows the block's last value of the parameter.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("SPEED", IDOK, "SPEED");
  editor.AddColumnClick();
  ASSERT_EQ(editor.Grid()->columnCount(), 8);
  EXPECT_EQ(Cell(editor, 1, 7), "19200");
  testsupport::Screenshot(editor, "recorder_editor");
  // A roll-back copy of the file was made at the first load.
  EXPECT_TRUE(std::filesystem::exists(work_.File("OLD")));
}

// "Изменить настройки..." of the grid menu acts as a double click on the
// cell the menu was asked for over: the address, the comment, or nothing
// off the blocks.
TEST_F(RecorderEditor, TheSettingsItemOfTheGridMenuActsOnTheCellUnderThePointer) {
  testsupport::WriteFileBytes(work_.File("Device.ini"), cp::Utf8ToCp1251(kDeviceIni));
  recorder::TFDiEdit editor(nullptr, true, work_.File("Device.ini"));
  editor.show();
  QTableWidget* grid = editor.Grid();
  auto* settings = editor.findChild<QAction*>("pmSettings");
  ASSERT_NE(settings, nullptr);
  auto ask_menu_over = [&](int row, int column) {
    const QPoint at = grid->visualItemRect(grid->item(row, column)).center();
    emit grid->customContextMenuRequested(at);
  };
  struct Case {
    int row;
    int column;
    const char* prompt;
  };
  const Case cases[] = {{0, 2, "Введите значение адреса 0..255"}, {1, 5, "Введите текст..."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    grid->selectRow(3);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(c.prompt, IDCANCEL);
    ask_menu_over(c.row, c.column);
    settings->trigger();
    EXPECT_EQ(grid->currentRow(), c.row) << "the block under the pointer is the one edited";
    for (QMenu* menu : editor.findChildren<QMenu*>()) menu->hide();
  }
  // Asked for below the last block: nothing opens.
  {
    testsupport::ScriptedDialogs dialogs;
    emit grid->customContextMenuRequested(QPoint(2, grid->viewport()->height() - 2));
    settings->trigger();
    for (QMenu* menu : editor.findChildren<QMenu*>()) menu->hide();
  }
}

// Without the block catalogue beside the program the box names the folder
// it was looked for in, and the file's blocks are shown all the same.
TEST_F(RecorderEditor, WithoutTheBlockCatalogueTheBoxNamesItsFolderAndTheFileIsShown) {
  ASSERT_EQ(::unlink(program_.File("device.txt").c_str()), 0);
  testsupport::WriteFileBytes(work_.File("Device.ini"), cp::Utf8ToCp1251(kDeviceIni));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Не могу открыть файл: device.txt\nПапка: " + program_.File(""), IDOK);
  recorder::TFDiEdit editor(nullptr, true, work_.File("Device.ini"));
  ASSERT_EQ(editor.Grid()->rowCount(), 4);
  EXPECT_EQ(Cell(editor, 1, 1), "FNV");
  EXPECT_EQ(Cell(editor, 1, 2), "5");
  EXPECT_EQ(Cell(editor, 2, 6), "DIRECT");
  EXPECT_EQ(Cell(editor, 4, 0), "4");
}

// The stored FTP time-out of "Dr.ini" comes back within what the FTP
// window's box can mean (whole seconds: one second up, no longer than a
// window waits); a value that is no number is the default.
TEST_F(RecorderEditor, AStoredTimeOutOpensWithinItsRange) {
  testsupport::WriteFileBytes(work_.File("Device.ini"), cp::Utf8ToCp1251(kDeviceIni));
  for (const auto& c : testsupport::StoredTimeoutCases(2000, 1000, devkit::kLongestAnswerTimeoutMs, 4000)) {
    std::string dr = "[FTP]\r\nHost=127.0.0.1\r\n";
    if (c.present) dr += "TimeOut=" + c.stored + "\r\n";
    testsupport::WriteFileBytes(work_.File("Dr.ini"), dr);
    recorder::TFDiEdit editor(nullptr, true, work_.File("Device.ini"));
    EXPECT_EQ(editor.FtpTimeoutMs(), c.expected) << testsupport::Describe(c);
  }
}

// The editor as opened on a file with no stored column widths: the block
// grid's columns show their heads and texts in full and use the grid's
// width, and the command panel's captions can be read on its gradient.
TEST_F(RecorderEditor, IsDrawnUsable) {
  testsupport::WriteFileBytes(work_.File("Device.ini"), cp::Utf8ToCp1251(kDeviceIni));
  recorder::TFDiEdit editor(nullptr, true, work_.File("Device.ini"));
  editor.resize(900, 500);
  testsupport::ShowLaidOut(&editor);
  EXPECT_FALSE(testsupport::Screenshot(editor, "recorder_editor_layout").empty());
  EXPECT_TRUE(testsupport::CheckLayout(&editor));
  QTableWidget* grid = editor.Grid();
  int used = 0;
  for (int column = 0; column < grid->columnCount(); ++column) used += grid->columnWidth(column);
  EXPECT_GE(used, grid->viewport()->width() - 2);
  // "Блок контроля датчиков", the title of the first block, in full.
  EXPECT_GE(grid->columnWidth(3), grid->fontMetrics().horizontalAdvance(QString::fromUtf8("Блок контроля датчиков")));
}

// The coloured grid: every block cell fades downwards from the block's
// colour, the selected row lies on blue, column 0 and the title row fade from
// white; the command panel is the grey gradient. Without colouring the cells
// are plain.
TEST_F(RecorderEditor, TheColouredGridFadesEachCellAndThePanelIsAGreyGradient) {
  testsupport::WriteFileBytes(work_.File("Device.ini"), cp::Utf8ToCp1251(kDeviceIni));
  recorder::TFDiEdit editor(nullptr, true, work_.File("Device.ini"));
  editor.resize(900, 600);
  editor.show();
  QTableWidget* grid = editor.Grid();
  grid->selectRow(1);
  const auto fades_by_three = [](const QImage& image, const QRect& cell, int x) {
    const QColor top = image.pixelColor(x, cell.top());
    const QColor third = image.pixelColor(x, cell.top() + 3);
    return third.red() == std::max(0, top.red() - 9) && third.green() == std::max(0, top.green() - 9) &&
           third.blue() == std::max(0, top.blue() - 9);
  };
  QImage cells = grid->viewport()->grab().toImage();
  const QRect plain = grid->visualRect(grid->model()->index(0, 2));
  const QRect selected = grid->visualRect(grid->model()->index(1, 2));
  const QRect number = grid->visualRect(grid->model()->index(0, 0));
  const int x = plain.right() - 2;  // right of the short address text
  EXPECT_TRUE(fades_by_three(cells, plain, x));
  EXPECT_NE(cells.pixelColor(x, plain.top()), QColor(Qt::white));
  EXPECT_EQ(cells.pixelColor(x, selected.top()), QColor(0, 0, 255));
  EXPECT_EQ(cells.pixelColor(x, selected.top() + 3), QColor(0, 0, 246));
  EXPECT_EQ(cells.pixelColor(number.right() - 2, number.top()), QColor(Qt::white));
  EXPECT_EQ(cells.pixelColor(number.right() - 2, number.top() + 3), QColor(246, 246, 246));

  QHeaderView* header = grid->horizontalHeader();
  const QImage title = header->viewport()->grab().toImage();
  const int title_x = header->sectionViewportPosition(2) + header->sectionSize(2) - 3;
  EXPECT_EQ(title.pixelColor(title_x, 0), QColor(Qt::white));
  EXPECT_EQ(title.pixelColor(title_x, 4), QColor(243, 243, 243));

  auto* panel = editor.findChild<QWidget*>(QStringLiteral("Panel1"));
  ASSERT_NE(panel, nullptr);
  const QImage back = panel->grab().toImage();
  ASSERT_GT(back.height(), 210);
  const int px = back.width() - 3;
  EXPECT_EQ(back.pixelColor(px, 1), QColor(255, 255, 255));
  EXPECT_EQ(back.pixelColor(px, 200), QColor(155, 155, 155));

  auto* colorize = editor.findChild<QAction*>(QStringLiteral("mColorize"));
  ASSERT_NE(colorize, nullptr);
  colorize->trigger();
  grid->clearSelection();
  cells = grid->viewport()->grab().toImage();
  EXPECT_EQ(cells.pixelColor(x, plain.top() + 3), cells.pixelColor(x, plain.top()));
  testsupport::Screenshot(editor, "recorder_editor_plain");
}

TEST_F(RecorderEditor, AMissingFileIsCreatedWithTheNewFileContent) {
  recorder::TFDiEdit editor(nullptr, false, work_.File("Created.ini"));
  ASSERT_EQ(editor.Grid()->rowCount(), 1);
  EXPECT_EQ(Cell(editor, 1, 1), "FNV");
  EXPECT_EQ(Cell(editor, 1, 2), "0");
  EXPECT_EQ(editor.StatusText(0).toStdString(), "Загружен файл...");
}

TEST_F(RecorderEditor, ReadsFromTheRecorderAndSendsAChannelEditBack) {
  recorder::TFDiEdit editor(nullptr, false, work_.File("local.ini"));
  AnswerFtpWindow(kPassword);
  editor.FtpAccessClick();
  EXPECT_TRUE(editor.FtpMode());
  EXPECT_EQ(editor.CurrentFile(), work_.File("Device.ini"));
  EXPECT_EQ(testsupport::ReadFileBytes(work_.File("Device.ini")), testsupport::ReadFileBytes(RemoteFile()));
  ASSERT_EQ(editor.Grid()->rowCount(), 4);
  EXPECT_EQ(Cell(editor, 1, 4), "2 (1.2.*.4)");
  EXPECT_EQ(editor.StatusText(0).toStdString(), "Файл DEVICE.INI загружен...");
  EXPECT_GT(editor.FtpLog()->count(), 3);

  // Read again with the known host ("Прочитать из домового регистратора").
  testsupport::WriteFileBytes(RemoteFile(), cp::Utf8ToCp1251("#ZFRT:3\r\n"));
  editor.ReadFromRecorderClick();
  ASSERT_EQ(editor.Grid()->rowCount(), 1);
  EXPECT_EQ(Cell(editor, 1, 1), "ZFRT");
  testsupport::WriteFileBytes(RemoteFile(), cp::Utf8ToCp1251(kDeviceIni));
  editor.ReadFromRecorderClick();

  // A channel edit: the mode of the first channel toggled, OK.
  editor.Grid()->selectRow(0);
  foundation::SetModalRunner([](QDialog& dialog) {
    auto* channels = dynamic_cast<recorder::TFDiChan*>(&dialog);
    if (channels == nullptr) return static_cast<int>(QDialog::Rejected);
    EXPECT_EQ(channels->Table().Count(), 2);
    channels->ToggleMode(1);
    testsupport::Screenshot(*channels, "recorder_channel_editor");
    channels->BitBtnOKClick();
    return channels->result();
  });
  editor.EditChannelsClick();
  const std::string local = testsupport::ReadFileBytes(work_.File("Device.ini"));
  EXPECT_EQ(testsupport::ReadFileBytes(RemoteFile()), local);
  EXPECT_NE(local.find(">         1.2.3.4:            dtKD,             kd0,1;"), std::string::npos);
  EXPECT_NE(local.find("\r\n[DIRECT]\r\n#ZFRT:7\r\n"), std::string::npos);
  EXPECT_EQ(editor.StatusText(0).toStdString(), "Файл DEVICE.INI записан в ДР...");
  EXPECT_TRUE(std::filesystem::exists(work_.File("Device.~in")));
}

// The recorder's file with a damaged number is refused naming the file and
// the line: the working copy and the grid stay as they were. A shown copy
// damaged since (by another program) is not sent to the recorder.
TEST_F(RecorderEditor, ADamagedNumberIsNeitherTakenNorSent) {
  recorder::TFDiEdit editor(nullptr, false, work_.File("local.ini"));
  AnswerFtpWindow(kPassword);
  editor.FtpAccessClick();
  ASSERT_EQ(editor.Grid()->rowCount(), 4);
  const std::string shown = testsupport::ReadFileBytes(work_.File("Device.ini"));
  const std::string remote = testsupport::ReadFileBytes(RemoteFile());
  for (const std::string line : {"#FNV:7x", "#FNV:abc", "#FNV:300", "#FNV:-1", "#70000,FNV:1", ">1.70000.3.4:dtKD,k",
                                 ">1.-1.3.4:dtKD,k", ">1.x.3.4:dtKD,k", "GATEPORT = 70000", "MAXIDLE = 300",
                                 "ALARMXOR = 1FFh", "DEBUG = 7"}) {
    SCOPED_TRACE(line);
    testsupport::WriteFileBytes(RemoteFile(), "#ZFRT:1\r\n" + line + "\r\n");
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(" не загружен: неверное значение в строке 2: " + line, IDOK);
    editor.ReadFromRecorderClick();
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(testsupport::ReadFileBytes(work_.File("Device.ini")), shown);
    EXPECT_EQ(editor.Grid()->rowCount(), 4);
  }
  testsupport::WriteFileBytes(RemoteFile(), remote);
  testsupport::WriteFileBytes(work_.File("Device.ini"), shown + "#FNV:7x\r\n");
  const auto lines = std::count(shown.begin(), shown.end(), '\n') + 1;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect(work_.File("Device.ini") + " не загружен: неверное значение в строке " + std::to_string(lines), IDOK);
  editor.WriteToRecorderClick();
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(testsupport::ReadFileBytes(RemoteFile()), remote);
}

TEST_F(RecorderEditor, AWrongPasswordIsReportedAndTheFileKept) {
  recorder::TFDiEdit editor(nullptr, false, work_.File("local.ini"));
  AnswerFtpWindow("wrong");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Не удалось подсодиниться к FTP...", IDOK);
  editor.FtpAccessClick();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "FTP сообщение");
  EXPECT_EQ(editor.StatusText(1).toStdString(), "Не установлено FTP соединение...");
  EXPECT_EQ(editor.CurrentFile(), work_.File("local.ini"));
  EXPECT_FALSE(std::filesystem::exists(work_.File("Device.ini")));
}

TEST_F(RecorderEditor, ARememberedConnectionChosenAndKeptMovesToTheTop) {
  const int port = Ftp().port();
  const std::string good = "127.0.0.1:" + std::to_string(port) + "," + kUser + "," + kPassword + ",5";
  testsupport::WriteFileBytes(work_.File("DrAdr.txt"), "first,u,p,5\r\nsecond,u,p,5\r\n" + good + "\r\n");
  recorder::TFDiEdit editor(nullptr, false, work_.File("local.ini"));
  AnswerFtpWindow("", 2);
  editor.FtpAccessClick();
  // The connection was made with the password of the older file's line (no
  // keyring runs here); the file written anew holds no password at all.
  const std::string kept = "127.0.0.1:" + std::to_string(port) + "," + kUser + ",,5";
  EXPECT_EQ(testsupport::ReadFileBytes(work_.File("DrAdr.txt")), kept + "\r\nsecond,u,,5\r\nfirst,u,,5\r\n");
  struct stat mode {};
  ASSERT_EQ(::stat(work_.File("DrAdr.txt").c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 0777, 0600u);
  EXPECT_EQ(editor.Grid()->rowCount(), 4);
}

// The typed time-out is whole seconds, 1..60: anything else is refused with
// its range, the window stays open and no connection is remembered.
TEST_F(RecorderEditor, AnFtpTimeOutOutOfRangeIsRefusedWithItsRange) {
  const std::string list = work_.File("DrAdr.txt");
  struct Case {
    const char* typed;
    bool taken;
    int seconds;
  };
  const Case cases[] = {{"0", false, 0},   {"-5", false, 0}, {"61", false, 0}, {"abc", false, 0},
                        {"", false, 0},    {"4294967297", false, 0},           {"1", true, 1},
                        {" 60 ", true, 60}, {"15", true, 15}};
  for (const Case& c : cases) {
    std::filesystem::remove(list);
    recorder::TFDiFTP form(nullptr, false, list);
    form.findChild<QLineEdit*>("EditHost")->setText("127.0.0.1");
    form.findChild<QLineEdit*>("EditUser")->setText(kUser);
    form.findChild<QLineEdit*>("EditPassword")->setText(kPassword);
    form.findChild<QLineEdit*>("EditTimeOut")->setText(QString::fromUtf8(c.typed));
    form.findChild<QCheckBox*>("CheckBoxRemember")->setChecked(true);
    testsupport::ScriptedDialogs dialogs;
    if (!c.taken) dialogs.Expect("введите число от 1 до 60", IDOK);
    form.ButtonOKClick();
    EXPECT_EQ(form.result() == QDialog::Accepted, c.taken) << c.typed;
    EXPECT_EQ(std::filesystem::exists(list), c.taken) << c.typed;
    if (c.taken) EXPECT_EQ(form.TimeOutSeconds(), c.seconds) << c.typed;
  }
}

TEST_F(RecorderEditor, RestartSendsOneRequestAndReportsAServerThatIsDown) {
  testsupport::TempDir logs;
  Peer http("http", {"--log", logs.File("requests")});
  ASSERT_GT(http.port(), 0) << http.Output();
  testsupport::WriteFileBytes(work_.File("Dr.ini"),
                              "[FTP]\r\nHost=127.0.0.1:" + std::to_string(http.port()) + "\r\nTimeOut=5000\r\n");
  {
    recorder::TFDiEdit editor(nullptr, false, work_.File("local.ini"));
    editor.RestartRecorderClick();
    EXPECT_EQ(editor.StatusText(1).toStdString(), "ДР перезапущен...");
    EXPECT_EQ(testsupport::ReadFileBytes(logs.File("requests")), "/cgi-bin/execute?/mnt/dos/bin/egz%20restart\n");
  }
  testsupport::RefusingTcpPort down;
  testsupport::WriteFileBytes(work_.File("Dr.ini"),
                              "[FTP]\r\nHost=127.0.0.1:" + std::to_string(down.port()) + "\r\nTimeOut=2000\r\n");
  recorder::TFDiEdit editor(nullptr, false, work_.File("local.ini"));
  editor.RestartRecorderClick();
  // The failure names the recorder's address and why, in Russian.
  EXPECT_EQ(editor.StatusText(1).toStdString(), "Не удалось перезапустить ДР... (127.0.0.1:" +
                                                    std::to_string(down.port()) + ": сервер не принимает соединение)");
}

// The channel editor's remembered column widths stand when the window
// opens, until the next resize lays the columns out by their shares again.
TEST_F(RecorderEditor, ChannelEditorOpensWithItsRememberedColumnWidths) {
  testsupport::WriteFileBytes(work_.File("Device.ini"), cp::Utf8ToCp1251(kDeviceIni));
  testsupport::WriteFileBytes(PositionFileName, "[FDiChan]\r\nColWidth1=77\r\nColWidth6=133\r\n");
  recorder::TFDiChan channels(nullptr, work_.File("Device.ini"));
  ASSERT_EQ(channels.LoadChannels("FNV", 5, 1), 1);
  channels.resize(800, 420);
  channels.show();
  QTableWidget* grid = channels.Grid();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return grid->columnWidth(1) == 77; }))
      << "width " << grid->columnWidth(1);
  EXPECT_EQ(grid->columnWidth(6), 133);
  channels.resize(700, 420);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return grid->columnWidth(1) != 77; }));
  int taken = 0;
  for (int c = 0; c < 7; ++c) taken += grid->columnWidth(c);
  EXPECT_LE(taken, grid->viewport()->width()) << "the shares fill the grid, no more";
  for (int c = 0; c < 6; ++c) EXPECT_GT(grid->columnWidth(6), grid->columnWidth(c)) << "the name keeps the greatest share";
  testsupport::ShowLaidOut(&channels);
  EXPECT_TRUE(testsupport::CheckLayout(&channels)) << "no head cut by its share";
  channels.reject();
}

TEST_F(RecorderEditor, ChannelEditorRefusesALevelZeroAndInsertsTemplates) {
  testsupport::WriteFileBytes(work_.File("Device.ini"), cp::Utf8ToCp1251(kDeviceIni));
  recorder::TFDiChan channels(nullptr, work_.File("Device.ini"));
  channels.SetBlockComment("Кв. 5");
  ASSERT_EQ(channels.LoadChannels("FNV", 9, 4), 1);
  ASSERT_EQ(channels.Table().Count(), 1);
  EXPECT_EQ(channels.Grid()->item(0, 4)->text().toStdString(), "ПОСТ.");
  channels.SetChanged(true);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Недопустимый адрес в строке 1...1.2.0.4", IDOK);
  channels.BitBtnOKClick();
  EXPECT_EQ(channels.result(), QDialog::Rejected);

  // Save rows 3.1.1.7 and 3.1.1.9 as a template, insert it at 4.2.1.20.
  channels.Table().rows = {{"3.1.1.7", "dtKD", "kd0", "", "", "a"}, {"3.1.1.9", "dtKD", "kd1", "", "", "b"}};
  channels.Table().MarkDuplicateAddresses();
  channels.Render();
  dialogs.Expect("Не найден файл шаблонов...", IDOK);
  channels.SpeedButtonTemplateClick();  // no template file yet
  ASSERT_NE(channels.TemplateWindow(), nullptr);
  channels.TemplateWindow()->close();
  channels.SelectRows(1, 2);
  dialogs.Expect("Введите название шаблона...", IDOK, "Подъезд");
  channels.pmSaveTemplateClick();
  channels.SelectRows(2, 2);
  channels.SpeedButtonTemplateClick();
  recorder::TFTemplate* templates = channels.TemplateWindow();
  ASSERT_NE(templates, nullptr);
  ASSERT_EQ(templates->List()->count(), 1);
  EXPECT_EQ(templates->Addition()->text().toStdString(), "Кв. 5 ");
  templates->StartAddress()->setText("4.2.1.20");
  testsupport::Screenshot(*templates, "recorder_templates");
  templates->ButtonInsertClick();
  ASSERT_EQ(channels.Table().Count(), 4);
  EXPECT_EQ(channels.Table().Row(3).address, "4.2.1.20");
  EXPECT_EQ(channels.Table().Row(4).address, "4.2.1.22");
  EXPECT_EQ(channels.Table().Row(4).name, "Кв. 5 b");
  EXPECT_EQ(channels.SelectionTop(), 3);
  EXPECT_EQ(channels.SelectionBottom(), 4);
}

// The channel editor's typed numbers are read whole: a level of the channel
// dialog, the start address of "Смена адреса" and of the template window
// that is no whole number 0..65535 is named in a box, the dialog stays open
// (the question comes again) and no row changes.
TEST_F(RecorderEditor, ChannelEditorRefusesATypedSlipAndChangesNoRow) {
  testsupport::WriteFileBytes(work_.File("Device.ini"), cp::Utf8ToCp1251(kDeviceIni));
  recorder::TFDiChan channels(nullptr, work_.File("Device.ini"));
  ASSERT_EQ(channels.LoadChannels("FNV", 5, 1), 1);
  ASSERT_EQ(channels.Table().Count(), 2);
  const std::vector<recorder::ChannelRow> before = channels.Table().rows;
  const auto unchanged = [&] {
    EXPECT_FALSE(channels.Changed());
    ASSERT_EQ(channels.Table().Count(), 2);
    for (int n = 1; n <= 2; ++n) EXPECT_EQ(channels.Table().Row(n).address, before[size_t(n - 1)].address) << n;
  };

  // The channel dialog: OK names the level and keeps the dialog open.
  const struct {
    const char* edit;
    const char* typed;
    const char* box;
  } levels[] = {{"Edita1", "1x", "Адрес A1: Значение «1x»"},
                {"Edita2", "65536", "Адрес A2: Значение «65536»"},
                {"Edita4", "", "Адрес A4: Значение «»"},
                {"Edita3", "-3", "Адрес A3: Значение «-3»"}};
  for (const auto& level : levels) {
    SCOPED_TRACE(level.typed);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(level.box, IDOK);
    bool stayed_open = false;
    previous_runner_ = foundation::SetModalRunner([&](QDialog& dialog) {
      auto* edit = dynamic_cast<recorder::TChEdit*>(&dialog);
      if (edit == nullptr) return static_cast<int>(QDialog::Rejected);
      edit->findChild<QLineEdit*>(level.edit)->setText(QString::fromUtf8(level.typed));
      edit->findChild<QPushButton*>("BitBtnOK")->click();
      stayed_open = edit->result() != QDialog::Accepted;
      EXPECT_FALSE(edit->Row().has_value());
      // Even taken as OK the row is not changed.
      return static_cast<int>(QDialog::Accepted);
    });
    channels.Grid()->selectRow(0);
    channels.EditRow();
    foundation::SetModalRunner(previous_runner_);
    EXPECT_TRUE(stayed_open);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_NE(dialogs.Shown()[0].text.find("от 0 до 65535"), std::string::npos) << dialogs.Shown()[0].text;
    unchanged();
  }

  // "Смена адреса": the slip is named and asked again; cancel changes nothing.
  channels.SelectRows(1, 2);
  for (const auto& [typed, box] : std::vector<std::pair<std::string, std::string>>{
           {"1.2.3.4x", "Начальный адрес: Значение «4x»"},
           {"1.2.70000.4", "Начальный адрес: Значение «70000»"},
           {"1..3.4", "Начальный адрес: Значение «»"}}) {
    SCOPED_TRACE(typed);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите начальный адрес...", IDOK, typed);
    dialogs.Expect(box, IDOK);
    dialogs.Expect("Введите начальный адрес...", IDCANCEL);
    channels.ChangeAddress();
    ASSERT_EQ(dialogs.Shown().size(), 3u);
    EXPECT_EQ(dialogs.Shown()[1].caption, "Неправильные данные");
    unchanged();
  }
  // A good answer after a refused one is taken.
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите начальный адрес...", IDOK, "7.7.7.x");
    dialogs.Expect("Начальный адрес: Значение «x»", IDOK);
    dialogs.Expect("Введите начальный адрес...", IDOK, "7.7.7.1");
    channels.ChangeAddress();
    EXPECT_EQ(channels.Table().Row(1).address, "7.7.7.1");
    EXPECT_EQ(channels.Table().Row(2).address, "7.7.7.2");
  }

  // The template window: a refused start address inserts nothing.
  channels.SelectRows(1, 1);
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Введите название шаблона...", IDOK, "Вход");
    channels.pmSaveTemplateClick();
  }
  channels.SpeedButtonTemplateClick();
  recorder::TFTemplate* templates = channels.TemplateWindow();
  ASSERT_NE(templates, nullptr);
  ASSERT_EQ(templates->List()->count(), 1);
  for (const char* typed : {"4.2.1.2O", "4.2.1.99999"}) {
    SCOPED_TRACE(typed);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Начальный адрес: Значение «", IDOK);
    templates->StartAddress()->setText(QString::fromUtf8(typed));
    templates->ButtonInsertClick();
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(channels.Table().Count(), 2) << "nothing inserted";
  }
  templates->StartAddress()->setText("4.2.1.20");
  templates->ButtonInsertClick();
  ASSERT_EQ(channels.Table().Count(), 3);
  EXPECT_EQ(channels.Table().Row(2).address, "4.2.1.20");

  // The device number of a template: 0..31 whole, else named and asked again.
  testsupport::WriteFileBytes(recorder::TemplateFilePath(), "FNV=n\r\ndtKD;x3[1];;;a;\r\n");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите номер прибора 0..31", IDOK, "40");
  dialogs.Expect("Номер прибора: Значение «40»", IDOK);
  dialogs.Expect("Введите номер прибора 0..31", IDOK, "5x");
  dialogs.Expect("Номер прибора: Значение «5x»", IDOK);
  dialogs.Expect("Введите номер прибора 0..31", IDOK, "5");
  channels.SelectRows(3, 3);
  channels.InsertTemplate("FNV=n", "", recorder::GKADRINFO());
  ASSERT_EQ(channels.Table().Count(), 4);
  EXPECT_EQ(channels.Table().Row(4).subtype, "x5[1]");
}

TEST_F(RecorderEditor, ChannelDialogTypesAndSubtypesFromTheSymbolFile) {
  testsupport::WriteFileBytes("defines.inc", "dtLiftX <EQU> 40\r\ndtLift <EQU> 19\r\n; \x82\xe5\xae\xa4\r\n");
  recorder::TChEdit dialog(nullptr);
  auto* types = dialog.findChild<QComboBox*>("ComboBoxType");
  auto* subtypes = dialog.findChild<QComboBox*>("ComboBoxSubType");
  ASSERT_EQ(subtypes->count(), 3);
  EXPECT_EQ(subtypes->itemText(2).toStdString(), "; Вход");
  dialog.SetRow({"1.2.3.4", "dtLift", "x", "ПОСТ.", "Y/10", "Лифт"});
  types->setEditText(types->itemText(10));
  subtypes->setEditText(subtypes->itemText(1));
  dialog.findChild<QLineEdit*>("EditEx")->setText("Y/10");
  testsupport::Screenshot(dialog, "recorder_channel_dialog");
  const std::optional<recorder::ChannelRow> edited = dialog.Row();
  ASSERT_TRUE(edited.has_value());
  const recorder::ChannelRow& row = *edited;
  EXPECT_EQ(row.address, "1.2.3.4");
  EXPECT_EQ(row.type, "dtLift");
  EXPECT_EQ(row.subtype, "dtLift");
  EXPECT_EQ(row.mode, "ПОСТ.");
  EXPECT_EQ(row.expression, "=Y/10");
  EXPECT_EQ(recorder::ChannelTypeCode(row.type), 19);
}

TEST(RecorderMenus, TheEditorIsReachableFromTheConfigurationMenu) {
  testsupport::EnsureApp();
  devkit::RegisterFamily("recorder", &recorder::RegisterRecorder);
  std::vector<std::string> names;
  const devkit::MenuEntry* site_entry = nullptr;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.family != "recorder") continue;
    EXPECT_EQ(entry.path.top_menu, devkit::kConfigMenu);
    names.push_back(entry.name + " " + entry.caption.toStdString());
    if (entry.name == "aDrEditSite") site_entry = &entry;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"aDrEditSite Редактор конфигурации ДР/Драйвера GorKev ...",
                                             "aDrEdit Редактор конфигурации ДР"}));
  ASSERT_NE(site_entry, nullptr);
  // Without a selected site the site's editor asks for one.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Выделите объект !", IDOK);
  site_entry->run(devkit::MenuContext());
  devkit::ForgetFamily("recorder");
}

}  // namespace
