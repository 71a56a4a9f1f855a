// The start-up mode "dr <file>": the house recorder editor alone on the file,
// with the program's folders, log and "params.ini" set up as the main window
// would, and nothing left behind when it closes.

#include <gtest/gtest.h>

#include <QDialog>

#include <filesystem>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "platform/codepage.h"
#include "shell/ui/main_form_recorder.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

TEST(RecorderFileMode, ShowsOnlyTheEditorOnItsFileAndEndsWhenItCloses) {
  testsupport::EnsureApp();
  testsupport::TempDir home;
  testsupport::ScopedDataFolder keep;
  testsupport::ScopedEnv data("XDG_DATA_HOME", home.File("data"));
  testsupport::ScriptedDialogs dialogs;
  // The test program's folder has no "device.txt" beside it.
  dialogs.Expect("device.txt", IDOK);
  QString title;  // "Редактор файла: <file>" once the file is loaded
  bool params_open = false;
  const ModalRunner before = foundation::SetModalRunner([&](QDialog& editor) {
    title = editor.windowTitle();
    params_open = ParamsIni != nullptr;
    return int(QDialog::Rejected);
  });
  const std::string file = home.File("Device.ini");
  const int result = shell::RunRecorderFileMode(file);
  foundation::SetModalRunner(before);

  EXPECT_EQ(result, 0);
  EXPECT_TRUE(title.contains(QString::fromStdString(file))) << title.toStdString();
  EXPECT_TRUE(params_open);
  EXPECT_EQ(ParamsIni, nullptr);
  EXPECT_EQ(DataFolder, home.File("data") + "/ormix/");
  // A missing file is made with the new file's text.
  EXPECT_NE(testsupport::ReadFileBytes(file).find("#FNV:0"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(home.File("data/ormix/params.ini")));
  const std::string log = testsupport::ReadFileBytes(home.File("data/ormix/ormix.log"));
  EXPECT_NE(log.find(file), std::string::npos) << log;
  EXPECT_EQ(log.find(cp::Utf8ToCp1251("Начало работы программы")), std::string::npos);
}

}  // namespace
