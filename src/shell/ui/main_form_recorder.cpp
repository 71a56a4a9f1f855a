/*
 * Runs the recorder editor as the whole program: it prepares the folders and the global settings
 * file, shows the editor modally without a parent and returns 0 once it closes.
 */
#include "shell/ui/main_form_recorder.h"

#include <QDialog>

#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "recorder/ui/register_recorder.h"
#include "shell/startup.h"

int shell::RunRecorderFileMode(const std::string& path) {
  shell::InitProgramFolders();
  delete ParamsIni;
  ParamsIni = new TFastIniFile(DataFolder + "params.ini");
  // Declared before the editor, so it is destroyed after it.
  struct ParamsIniReset {
    ~ParamsIniReset() {
      delete ParamsIni;
      ParamsIni = nullptr;
    }
  } params_reset;
  WriteLog("INFO\tРедактор файла DEVICE.INI: %s", path.c_str());
  std::unique_ptr<QDialog> editor = recorder::MakeRecorderFileEditor(nullptr, path);
  foundation::ExecModal(*editor);
  return 0;
}
