// The simulated house recorder (the program tests/sim/recorder_ftp_sim,
// built in this tree) as the DEVICE.INI editor meets it: the editor's own
// FTP read and write of the recorder's DEVICE.INI and its restart request
// over HTTP go through, and each fault word makes the read and the restart
// fail with what the editor shows the operator, the previous working copy
// kept.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTableWidget>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "platform/codepage.h"
#include "recorder/ui/recorder_editor.h"
#include "recorder_editor_folders.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

const char kDeviceIni[] =
    ";=====\r\n"
    "#FNV:5 ; Подъезд 1\r\n"
    ">1.2.3.4:dtKD,kd0;Вход\r\n"
    ">1.2.7.4:dtKD,kd1;Выход\r\n"
    "SPEED=9600\r\n"
    "[DIRECT]\r\n"
    "#ZFRT:7\r\n";

const char kDeviceTxt[] =
    "[FNV]\r\nBLOCK=Блок контроля датчиков\r\nCOLOR=0x00FF00\r\nSHEETS=Общие\r\n<SPEED>\r\nTYPE=INT\r\n"
    "[ZFRT]\r\nBLOCK=Лифтовый блок\r\nCOLOR=0xFFFF00\r\n";

const char kPreviousCopy[] = "#FNV:1\r\n";
const char kRestartLine[] = "GET /cgi-bin/execute?/mnt/dos/bin/egz%20restart: 200";

// The port printed after `label` in the program's first line.
int PortAfter(const std::string& output, const std::string& label) {
  const size_t at = output.find(label);
  return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + label.size());
}

// The simulator program on free ports, with `options`; stopped at the end.
class RecorderSimProgram {
 public:
  explicit RecorderSimProgram(const std::vector<std::string>& options) {
    const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
    EXPECT_NE(binary_dir, nullptr);
    std::vector<std::string> argv = {std::string(binary_dir ? binary_dir : ".") + "/tests/sim/recorder_ftp_sim",
                                     "--port", "0", "--http-port", "0"};
    argv.insert(argv.end(), options.begin(), options.end());
    program_.Start(argv);
    if (program_.WaitForOutput("\n", testsupport::kHungTestMs)) {
      const std::string output = Output();
      ftp_port_ = PortAfter(output, "FTP on 127.0.0.1:");
      http_port_ = PortAfter(output, "HTTP on 127.0.0.1:");
    }
  }
  int ftp_port() const { return ftp_port_; }
  int http_port() const { return http_port_; }
  std::string Output() const { return program_.Output(); }
  // True once the program has printed `part` (within 20 s): it prints a
  // request's line after its answer has gone.
  bool WaitForOutput(const std::string& part) { return program_.WaitForOutput(part, testsupport::kHungTestMs); }

 private:
  testsupport::RunningProgram program_;
  int ftp_port_ = 0;
  int http_port_ = 0;
};

class RecorderSim : public testsupport::RecorderEditorFolders {
 protected:
  void SetUp() override { PrepareFolders(kDeviceTxt, kDeviceIni, kPreviousCopy); }
  void TearDown() override { LeaveFolders(); }

  // The editor's connection in "Dr.ini": the recorder at 127.0.0.1:port.
  void Connect(int port, int timeout_ms) {
    testsupport::WriteFileBytes(work_.File("Dr.ini"), "[FTP]\r\nHost=127.0.0.1:" + std::to_string(port) +
                                                          "\r\nUser=root\r\nPassword=secret\r\nTimeOut=" +
                                                          std::to_string(timeout_ms) + "\r\n");
  }

  // A reason in the operator's words: Russian, no English words of libcurl.
  static bool IsRussianReason(const std::string& text) {
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0xD0) return false;
    for (char c : text)
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return false;
    return true;
  }

  static bool LogHas(recorder::TFDiEdit& editor, const std::string& part) {
    for (int i = 0; i < editor.FtpLog()->count(); ++i)
      if (editor.FtpLog()->item(i)->text().toStdString().find(part) != std::string::npos) return true;
    return false;
  }

};

TEST_F(RecorderSim, TheEditorReadsWritesAndRestartsTheRecorder) {
  RecorderSimProgram recorder({"--root", root_.path()});
  ASSERT_GT(recorder.ftp_port(), 0) << recorder.Output();
  ASSERT_GT(recorder.http_port(), 0) << recorder.Output();
  Connect(recorder.ftp_port(), 30000);
  {
    recorder::TFDiEdit editor(nullptr, false, work_.File("local.ini"));
    editor.ReadFromRecorderClick();
    EXPECT_EQ(editor.StatusText(0).toStdString(), "Файл DEVICE.INI загружен...");
    EXPECT_EQ(editor.CurrentFile(), work_.File("Device.ini"));
    EXPECT_EQ(testsupport::ReadFileBytes(work_.File("Device.ini")), cp::Utf8ToCp1251(kDeviceIni));
    ASSERT_EQ(editor.Grid()->rowCount(), 2);
    EXPECT_EQ(editor.Grid()->item(1, 1)->text().toStdString(), "ZFRT");

    // The working copy sent back: the recorder keeps it (the simulator
    // writes it into its folder).
    const std::string edited = cp::Utf8ToCp1251(std::string(kDeviceIni) + "#FNV:9 ; Подъезд 2\r\n");
    testsupport::WriteFileBytes(work_.File("Device.ini"), edited);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Хотите записать файл в домовой регистратор", IDYES);
    editor.WriteToRecorderClick();
    EXPECT_EQ(editor.StatusText(0).toStdString(), "Файл DEVICE.INI записан в ДР...");
    EXPECT_EQ(testsupport::ReadFileBytes(RemoteFile()), edited);
    EXPECT_TRUE(recorder.WaitForOutput("STOR /mnt/dos/ini/device.ini: " + std::to_string(edited.size()) + " bytes\n"))
        << recorder.Output();
  }
  // The restart goes to the address of the connection: here the HTTP port.
  Connect(recorder.http_port(), 30000);
  recorder::TFDiEdit editor(nullptr, false, work_.File("local.ini"));
  editor.RestartRecorderClick();
  EXPECT_EQ(editor.StatusText(1).toStdString(), "ДР перезапущен...");
  EXPECT_TRUE(recorder.WaitForOutput(std::string(kRestartLine) + "\n")) << recorder.Output();
}

// Each fault word on every connection: the read fails with the editor's box
// (the connection not made, or the file not loaded), the working copy and
// the open file stay as they were, and the restart is reported as failed.
// A late recorder within the editor's time-out is only slow.
TEST_F(RecorderSim, EachFaultWordFailsTheReadAndTheRestartAsTheEditorShowsThem) {
  const char kNotConnected[] = "Не удалось подсодиниться к FTP...";
  const char kNotLoaded[] = "Не удалось загрузить файл с FTP...";
  const struct {
    std::vector<std::string> options;
    int timeout_ms;
    const char* box;       // nullptr: the read goes through
    const char* caption;
    const char* log_part;  // a line of the editor's FTP log
  } cases[] = {
      {{"--fault", "silent"}, 2000, kNotConnected, "FTP сообщение", nullptr},
      {{"--fault", "late", "--late-ms", "30000"}, 2000, kNotConnected, "FTP сообщение", nullptr},
      {{"--fault", "short"}, 30000, kNotLoaded, "/mnt/dos/ini/device.ini", "remaining to read"},
      {{"--fault", "garbled"}, 30000, kNotLoaded, "/mnt/dos/ini/device.ini", "Weirdly formatted EPSV reply"},
      {{"--fault", "late", "--late-ms", "200"}, 30000, nullptr, nullptr, "226 Transfer complete."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[1] + (c.options.size() > 2 ? " " + c.options[3] : std::string()));
    testsupport::WriteFileBytes(work_.File("Device.ini"), cp::Utf8ToCp1251(kPreviousCopy));
    std::vector<std::string> options = {"--root", root_.path()};
    options.insert(options.end(), c.options.begin(), c.options.end());
    RecorderSimProgram recorder(options);
    ASSERT_GT(recorder.ftp_port(), 0) << recorder.Output();
    Connect(recorder.ftp_port(), c.timeout_ms);
    {
      recorder::TFDiEdit editor(nullptr, false, work_.File("local.ini"));
      testsupport::ScriptedDialogs dialogs;
      if (c.box) dialogs.Expect(c.box, IDOK);
      editor.ReadFromRecorderClick();
      if (c.box) {
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_EQ(dialogs.Shown()[0].caption, c.caption);
        // The box names the server and why, in Russian (libcurl's English
        // text goes to the FTP log only).
        const std::string& text = dialogs.Shown()[0].text;
        const std::string server = std::string(c.box) + "\n127.0.0.1:" + std::to_string(recorder.ftp_port()) + ": ";
        ASSERT_EQ(text.rfind(server, 0), 0u) << text;
        EXPECT_TRUE(IsRussianReason(text.substr(server.size()))) << text;
        EXPECT_EQ(editor.CurrentFile(), work_.File("local.ini"));
        EXPECT_EQ(testsupport::ReadFileBytes(work_.File("Device.ini")), cp::Utf8ToCp1251(kPreviousCopy));
      } else {
        EXPECT_TRUE(dialogs.Shown().empty());
        EXPECT_EQ(editor.CurrentFile(), work_.File("Device.ini"));
        EXPECT_EQ(testsupport::ReadFileBytes(work_.File("Device.ini")), cp::Utf8ToCp1251(kDeviceIni));
        EXPECT_EQ(editor.StatusText(0).toStdString(), "Файл DEVICE.INI загружен...");
      }
      if (c.box == kNotConnected) EXPECT_EQ(editor.StatusText(1).toStdString(), "Не установлено FTP соединение...");
      if (c.log_part) EXPECT_TRUE(LogHas(editor, c.log_part)) << c.log_part;
    }
    Connect(recorder.http_port(), c.timeout_ms);
    recorder::TFDiEdit editor(nullptr, false, work_.File("local.ini"));
    editor.RestartRecorderClick();
    const std::string status = editor.StatusText(1).toStdString();
    if (!c.box) {
      EXPECT_EQ(status, "ДР перезапущен...");
      continue;
    }
    // The failure names the recorder's address and why.
    const std::string said = "Не удалось перезапустить ДР... (127.0.0.1:" + std::to_string(recorder.http_port()) + ": ";
    ASSERT_EQ(status.rfind(said, 0), 0u) << status;
    EXPECT_TRUE(IsRussianReason(status.substr(said.size(), status.size() - said.size() - 1))) << status;
    EXPECT_EQ(status.back(), ')');
  }
}

}  // namespace
