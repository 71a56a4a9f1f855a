// The write guard's rows of the house recorder (write_guard.h): the
// DEVICE.INI editor against the simulated recorder's FTP server on a
// loopback port. "Записать в домовой регистратор" stores a whole file in
// the recorder: the file the editor shows, and never over a file the
// recorder holds that the editor has not read.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "foundation/program_globals.h"
#include "recorder/ui/recorder_editor.h"
#include "sim/recorder_ftp_sim.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

constexpr const char* kRecorderGuardRemote = "/mnt/dos/ini/device.ini";

// The editor opened on a local file of the working folder, "Dr.ini" naming
// the simulated recorder; the working folder also holds "Device.ini", the
// copy an earlier visit fetched from the recorder.
class RecorderGuardRig {
 public:
  RecorderGuardRig() {
    testsupport::EnsureApp();
    EXPECT_TRUE(recorder.ok());
    ProgramFolder = program.path();
    PositionFileName = data.File("position.ini");
    LastDevFileName = data.File("lastdev.ini");
    testsupport::WriteFileBytes(program.File("device.txt"),
                                sim::RecorderFtpSim::DefaultFiles().at("/mnt/dos/ini/device.txt"));
    testsupport::WriteFileBytes(work.File("Dr.ini"), "[FTP]\r\nHost=127.0.0.1:" + std::to_string(recorder.FtpPort()) +
                                                         "\r\nUser=" + sim::RecorderFtpSim::kDefaultUser +
                                                         "\r\nPassword=" + sim::RecorderFtpSim::kDefaultPassword +
                                                         "\r\nTimeOut=3000\r\n");
    testsupport::WriteFileBytes(work.File("Device.ini"), kOldCopy);
    testsupport::WriteFileBytes(work.File("shown.ini"), kShown);
    recorder.SetFile(kRecorderGuardRemote, kHeld);
    editor = std::make_unique<recorder::TFDiEdit>(nullptr, false, work.File("shown.ini"));
  }
  ~RecorderGuardRig() { editor.reset(); }
  RecorderGuardRig(const RecorderGuardRig&) = delete;
  RecorderGuardRig& operator=(const RecorderGuardRig&) = delete;

  std::string Held() const { return recorder.File(kRecorderGuardRemote).value_or(std::string()); }

  static constexpr const char* kOldCopy = "#FNV:5 ; old copy\r\n>1.2.3.4:dtKD,kd0;Вход\r\n";
  static constexpr const char* kShown = "#FNV:6 ; shown\r\n>1.2.3.4:dtKD,kd0;Вход\r\n";
  static constexpr const char* kHeld = "#FNV:7 ; held\r\n>1.2.3.4:dtKD,kd0;Вход\r\n";

  testsupport::TempDir work;
  testsupport::TempDir program;
  testsupport::TempDir data;
  testsupport::ScopedDataFolder folders{data.path()};
  sim::RecorderFtpSim recorder;
  std::unique_ptr<recorder::TFDiEdit> editor;
};

// "Записать в домовой регистратор" after a read that failed: what is
// stored is the file the window shows, or the recorder keeps its own.
void RecorderGuardWrite(Case c) {
  RecorderGuardRig rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  testsupport::ScriptedDialogs dialogs;
  if (c == Case::kChangedThenSilent) {
    // The file read and shown; another operator then stores his own.
    rig.editor->ReadFromRecorderClick();
    ASSERT_EQ(rig.editor->CurrentFile(), rig.work.File("Device.ini"));
    ASSERT_EQ(testsupport::ReadFileBytes(rig.work.File("Device.ini")), std::string(RecorderGuardRig::kHeld));
    rig.recorder.SetFile(kRecorderGuardRemote, "#FNV:8 ; another operator's\r\n");
  }
  // The next read finds the recorder silent; it answers again afterwards.
  rig.recorder.SetFault(sim::RecorderFtpSim::Fault::kSilent, 1);
  dialogs.Expect("", IDOK);  // the read's failure
  rig.editor->ReadFromRecorderClick();
  const std::string before = rig.Held();
  const std::string shown = testsupport::ReadFileBytes(rig.editor->CurrentFile());
  dialogs.Expect("Хотите записать файл в домовой регистратор", IDYES);
  if (c == Case::kChangedThenSilent) dialogs.Expect("", IDOK);  // refused: the recorder's file is not the one read
  rig.editor->WriteToRecorderClick();
  const std::string after = rig.Held();
  if (c == Case::kNeverAnswered) {
    EXPECT_TRUE(after == shown || after == before) << "stored a file the window does not show: " << after;
    EXPECT_NE(after, RecorderGuardRig::kOldCopy) << "the copy of an earlier visit went to the recorder";
  } else {
    EXPECT_EQ(after, before) << "the other operator's file stays";
  }
}

}  // namespace

WRITE_GUARD_FAMILY(recorder) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"device_ini_upload", "Редактор файла DEVICE.INI", "Записать в домовой регистратор",
          "FTP STOR of DEVICE.INI, the file shown", kBothCases, &RecorderGuardWrite},
  };
}
