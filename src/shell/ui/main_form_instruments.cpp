// Instrument mode: the main window's mode menu and the instrument list
// window that replaces the main window in that mode.

#include <QAction>
#include <QFontDialog>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include "foundation/interface_language.h"
#include "foundation/message_log.h"
#include "instruments/ui/device_list_form.h"
#include "instruments/ui/device_properties_form.h"
#include "network/ui/eth_find_form.h"
#include "shell/settings.h"
#include "shell/shell_helpers.h"
#include "shell/startup.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"

namespace {

// The caption of the interface language: the English table's entry of that
// index in the English interface.
QString Caption(int english_index, const char* russian) {
  if (!EnglishUi) return QString::fromUtf8(russian);
  std::string text;
  LoadEnglishString(text, english_index);
  return text.empty() ? QString::fromUtf8(russian) : QString::fromStdString(text);
}

// The instrument list's "&Приборы" menu: the main window's instrument
// actions by name, in their groups; a row without a name is a separator.
// Only the actions the main window has are taken.
struct ListMenuRow {
  const char* group;
  const char* action;
};

const ListMenuRow kDevicesMenuRows[] = {
    {"Тепловодосчетчики", "aVist"}, {"Тепловодосчетчики", "aVistModbus"}, {"Тепловодосчетчики", "aKM5"},
    {"Тепловодосчетчики", "aTEM106"}, {"Тепловодосчетчики", "aSPT943"}, {"Тепловодосчетчики", "aSPT941"},
    {"Тепловодосчетчики", "aSA94"}, {"Тепловодосчетчики", "aTERM_02"}, {"Тепловодосчетчики", "aSKU02"},
    {"Тепловодосчетчики", "aElsi2000"}, {"Тепловодосчетчики", "aMagika"}, {"Тепловодосчетчики", "aMagikaGate"},
    {"Водосчетчики", "aWehrle"}, {"Водосчетчики", "aWehrle2"}, {"Водосчетчики", "aAkronTest"},
    {"Электросчетчики", "aMerc200"}, {"Электросчетчики", "aMerc203new"}, {"Электросчетчики", "aMerc230"},
    {"Электросчетчики", "aPsch3ta"}, {"Электросчетчики", "a6827"}, {"Электросчетчики", "aCC101"},
    {"Электросчетчики", "aSET4TM"}, {"Электросчетчики", "aCE303"}, {"Электросчетчики", "aCE102"},
    {"Электросчетчики", "aEE800x"}, {"Электросчетчики", "aMerc225"},
    {"Счетчики газа", "aGazG4"},
    {"Лифтовые контроллеры", "aKTF1"}, {"Лифтовые контроллеры", "aUV700"},
    {"Теплорегуляторы...", "aECL210"}, {"Теплорегуляторы...", "aVelgur"}, {"Теплорегуляторы...", "aZib500Tcp"},
    {"Теплорегуляторы...", "aZib500"},
    {"Блоки бесперебойного питания", "aDirectAPC"}, {"Блоки бесперебойного питания", "aM"},
    {"Устройства с интерфейсом Ethernet", "aFindFnvMe"}, {"Устройства с интерфейсом Ethernet", "aBlockDRBFE"},
    {"Устройства с интерфейсом Ethernet", "aLBNE"}, {"Устройства с интерфейсом Ethernet", "aZDT2"},
    {"Устройства с интерфейсом Ethernet", "aBNME"}, {"Устройства с интерфейсом Ethernet", "aGPNR"},
    {"Устройства с интерфейсом Ethernet", "aFNV_PK"},
    {"Устройства с интерфейсом Ethernet", "aEthernetV2"},
    {nullptr, "aGDU31"}, {nullptr, "aTorvinD"}, {nullptr, "aLrgDin"}, {nullptr, "aDmx512"}, {nullptr, "aVTI"},
    {nullptr, "aModbusTNZ"}, {nullptr, "aZibXXX"}, {nullptr, "aAHP"}, {nullptr, "aBVDO2DIH6DI6"},
    {nullptr, "aZbBus"}, {nullptr, "aKVF"},
    {nullptr, nullptr},
    {nullptr, "aDirectKZA"}, {nullptr, "a0102"}, {nullptr, "aGOUF"}, {nullptr, "aGOUFTP"},
    {nullptr, nullptr},
    {nullptr, "aMODBUS"}, {nullptr, "aMBus"}, {nullptr, "aSerTerminal"},
    {nullptr, nullptr},
    {nullptr, "aMIPEX"}, {nullptr, "aGPT79804"},
};

// "&Дополнительно" of the list; the KUB-XXX USB update starts a Windows
// program and is left out.
const ListMenuRow kAdditionalMenuRows[] = {
    {nullptr, "aTelnet"}, {nullptr, "aPing"}, {nullptr, "aSerialTerminal"}, {nullptr, "aNetInterfaces"},
    {nullptr, "aMultiTerm"}, {nullptr, "aTestAudio"},
};

template <size_t N>
std::vector<instruments::DeviceListMainWindow::MenuEntry> ListMenu(const TMainForm& form,
                                                                   const ListMenuRow (&rows)[N]) {
  std::vector<instruments::DeviceListMainWindow::MenuEntry> entries;
  for (const ListMenuRow& row : rows) {
    instruments::DeviceListMainWindow::MenuEntry entry;
    if (row.group) entry.group = row.group;
    if (row.action) {
      entry.action = form.findChild<QAction*>(row.action);
      if (!entry.action) continue;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

void TMainForm::BuildInstrumentActions() {
  ModeMenu = TopMenu(kModeMenu);
  aChangeMode = NewAction("Режим приборов", "aChangeMode", &TMainForm::aChangeModeExecute);
  aFnvMode = NewAction("Режим ФНВ-[RS/ТП/Е]", "aFnvMode", &TMainForm::aFnvModeExecute);
  aFnvTMode = NewAction("Режим ФНВ-[Т/М/МЕ/ПК]", "aFnvTMode", &TMainForm::aFnvTModeExecute);
  aChangeMode->setText(Caption(12, "Режим приборов"));
  aFnvMode->setText(Caption(13, "Режим ФНВ-[RS/ТП/Е]"));
  aFnvTMode->setText(Caption(11, "Режим ФНВ-[Т/М/МЕ/ПК]"));
  ModeMenu->addAction(aChangeMode);
  ModeMenu->addAction(aFnvMode);
  ModeMenu->addAction(aFnvTMode);

  // The font of the lists, after the settings in "Файл".
  aMainFont = NewAction("Шрифт ...", "aMainFont", &TMainForm::aMainFontExecute);
  const QList<QAction*> file_entries = FileMenu->actions();
  const qsizetype setup_at = file_entries.indexOf(aSetup);
  FileMenu->insertAction(setup_at >= 0 && setup_at + 1 < file_entries.size() ? file_entries[setup_at + 1] : nullptr,
                         aMainFont);

  // The instrument list's "Ethernet v2 ..." and its tool button: the network
  // search over the list when it shows.
  AddMenuAction(nullptr, "aEthernetV2", QString::fromUtf8("Ethernet v2 ..."), [this] {
    network::ShowNetworkSearchWindow(form_devices && form_devices->isVisible() ? static_cast<QWidget*>(form_devices)
                                                                               : static_cast<QWidget*>(this));
  });
}

void TMainForm::BuildInstrumentListWindow() {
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
  main.devices_menu = ListMenu(*this, kDevicesMenuRows);
  main.additional_menu = ListMenu(*this, kAdditionalMenuRows);
  main.eth_find_v2 = findChild<QAction*>("aEthernetV2");
  main.modbus = findChild<QAction*>("aMODBUS");
  main.serial_terminal = findChild<QAction*>("aSerialTerminal");
  main.main_font = aMainFont;
  delete form_devices;
  new Tform_devices(std::move(main));
  form_devices->list_devices->setFont(ListView->font());
}

Tform_devices* TMainForm::InstrumentListWindow() {
  if (!form_devices) BuildInstrumentListWindow();
  return form_devices;
}

void TMainForm::aMainFontExecute() {
  QFontDialog dialog(ListView->font(), isVisible() || !form_devices ? static_cast<QWidget*>(this) : form_devices);
  if (shell::ExecModal(dialog) != QDialog::Accepted) return;
  const QFont font = dialog.currentFont();
  ListView->setFont(font);
  if (form_devices) form_devices->list_devices->setFont(font);
}

void TMainForm::EnterInstrumentMode() {
  InstrumentMode = true;
  UpdateCaption(this);
  Tform_devices* list = InstrumentListWindow();
  list->DockToMainForm();
  list->show();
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
  const SStartupSwitches switches = shell::ParseStartupSwitches(shell::CommandLineParams());
  if (InstrumentMode || switches.instrument_mode)
    EnterInstrumentMode();
  else
    show();
  // "-modbus": the Modbus tool once the list is on the screen.
  if (switches.modbus) {
    if (QAction* modbus = findChild<QAction*>("aMODBUS")) QTimer::singleShot(0, modbus, &QAction::trigger);
  }
}
