// Instrument mode: the main window's mode menu and the instrument list
// window that replaces the main window in that mode.

#include <QAction>
#include <QMenu>

#include "foundation/message_log.h"
#include "instruments/ui/device_list_form.h"
#include "instruments/ui/device_properties_form.h"
#include "shell/settings.h"
#include "shell/shell_helpers.h"
#include "shell/startup.h"
#include "shell/ui/main_form.h"

void TMainForm::BuildInstrumentActions() {
  ModeMenu = TopMenu(kModeMenu);
  aChangeMode = NewAction("Режим приборов", "aChangeMode", &TMainForm::aChangeModeExecute);
  aFnvMode = NewAction("Режим ФНВ-[RS/ТП/Е]", "aFnvMode", &TMainForm::aFnvModeExecute);
  aFnvTMode = NewAction("Режим ФНВ-[Т/М/МЕ/ПК]", "aFnvTMode", &TMainForm::aFnvTModeExecute);
  ModeMenu->addAction(aChangeMode);
  ModeMenu->addAction(aFnvMode);
  ModeMenu->addAction(aFnvTMode);

  // The property dialog lists the ports the settings do not ignore.
  instruments::SetPortNamesSource([](TStringList& list) { FillPortNames(list); });

  instruments::DeviceListMainWindow main;
  main.window = this;
  main.save_settings = [this](bool backup) {
    if (SaveSettings(backup)) return true;
    ShowErrorMessage("Ошибка записи файла \"%s\" !", shell::ProgramSettingsFileName().c_str());
    return false;
  };
  main.update_caption = [this](QWidget* window) { UpdateCaption(window); };
  main.fnv_mode = [this] { aFnvModeExecute(); };
  main.fnv_t_mode = [this] { aFnvTModeExecute(); };
  main.setup = aSetup;
  main.help = {aShowTip, aViewManual, nullptr, aVersionHistory, aCheckUpdate, aAbout};
  delete form_devices;
  new Tform_devices(std::move(main));
}

void TMainForm::EnterInstrumentMode() {
  InstrumentMode = true;
  UpdateCaption(this);
  form_devices->DockToMainForm();
  form_devices->show();
  hide();
}

void TMainForm::aChangeModeExecute() {
  InstrumentMode = true;
  if (!SaveSettings(false))
    ShowErrorMessage("Ошибка записи файла \"%s\" !", shell::ProgramSettingsFileName().c_str());
  EnterInstrumentMode();
}

void TMainForm::SetInterfaceMode(int32_t program_mode) {
  InstrumentMode = false;
  ProgramMode = program_mode;
  if (!SaveSettings(false))
    ShowErrorMessage("Ошибка записи файла \"%s\" !", shell::ProgramSettingsFileName().c_str());
  FillSiteList();
  UpdateCaption(this);
}

void TMainForm::aFnvModeExecute() { SetInterfaceMode(0); }

void TMainForm::aFnvTModeExecute() { SetInterfaceMode(2); }

void TMainForm::ShowAtStart() {
  if (InstrumentMode || shell::ParseStartupSwitches(shell::CommandLineParams()).instrument_mode)
    EnterInstrumentMode();
  else
    show();
}
