// Instrument mode: the main window's mode menu and the instrument list
// window that replaces the main window in that mode.

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QFontDialog>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include "controllers/ui/jur_view_form.h"
#include "foundation/interface_language.h"
#include "gasstand/ui/irbas_stend.h"
#include "foundation/message_log.h"
#include "foundation/ui/grid_fit.h"
#include "instruments/ui/device_list_form.h"
#include "instruments/ui/device_properties_form.h"
#include "network/ui/eth_find_form.h"
#include "shell/settings.h"
#include "shell/shell_helpers.h"
#include "shell/startup.h"
#include "shell/ui/family_list.h"
#include "shell/ui/instrument_mode_tools.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "site/site_list.h"

namespace {

// The caption of the interface language: the English table's entry of that
// index in the English interface.
QString Caption(int english_index, const char* russian) {
  if (!EnglishUi) return QString::fromUtf8(russian);
  std::string text;
  LoadEnglishString(text, english_index);
  return text.empty() ? QString::fromUtf8(russian) : QString::fromStdString(text);
}

constexpr const char* kHeat = "Тепловодосчетчики";
constexpr const char* kWater = "Водосчетчики";
constexpr const char* kElectricity = "Электросчетчики";
constexpr const char* kGas = "Счетчики газа";
constexpr const char* kLifts = "Лифтовые контроллеры";
constexpr const char* kRegulators = "Теплорегуляторы...";
constexpr const char* kUps = "Блоки бесперебойного питания";
constexpr const char* kEthernet = "Устройства с интерфейсом Ethernet";

// The list's "&Приборы" and "&Дополнительно" menus. Where the main window's
// action of a tool has a name of its own, the row names that action (the
// SET-4TM meter "aSet4tm"; the Ethernet block searches for the ДРБФ-Е,
// ЛБН-Е, ЗДТ2-Е and БНМ-Е windows; "ФНВ-ПК ..." "aFindFnvPk"; the ЗИБ-500
// search "aFindZib500"). The main window's "ETHERNET поиск v2 ..." shows in
// the list as "Ethernet v2 ...", whose search window lies over the list.
// The lift dispatch blocks' trip logs and the channel tree's tools act on
// the site selected in the main window, as in the site mode.
const shell::InstrumentModeTool kTools[] = {
    {false, kHeat, "aVist"}, {false, kHeat, "aVistModbus"}, {false, kHeat, "aKM5"}, {false, kHeat, "aTEM106"},
    {false, kHeat, "aSPT943"}, {false, kHeat, "aSPT941"}, {false, kHeat, "aSA94"}, {false, kHeat, "aTERM_02"},
    {false, kHeat, "aSKU02"}, {false, kHeat, "aElsi2000"}, {false, kHeat, "aMagika"},
    {false, kHeat, "aMagikaGate"},
    {false, kWater, "aWehrle"}, {false, kWater, "aWehrle2"}, {false, kWater, "aAkronTest"},
    {false, kElectricity, "aMerc200"}, {false, kElectricity, "aMerc203new"}, {false, kElectricity, "aMerc230"},
    {false, kElectricity, "aPsch3ta"}, {false, kElectricity, "a6827"}, {false, kElectricity, "aCC101"},
    {false, kElectricity, "aSet4tm"}, {false, kElectricity, "aCE303"}, {false, kElectricity, "aCE102"},
    {false, kElectricity, "aEE800x"}, {false, kElectricity, "aMerc225"},
    {false, kGas, "aGazG4"},
    {false, kLifts, "aKTF1"}, {false, kLifts, "aUV700"}, {false, kLifts, "aGraphIg"}, {false, kLifts, "aGraphIfgz"},
    {false, kRegulators, "aECL210"}, {false, kRegulators, "aVelgur"}, {false, kRegulators, "aZib500Tcp"},
    {false, kRegulators, "aZib500"},
    {false, kUps, "aDirectAPC"}, {false, kUps, "aM"},
    {false, kEthernet, "aFindFnvMe"}, {false, kEthernet, "aFindDrbfE"}, {false, kEthernet, "aFindLbnE"},
    {false, kEthernet, "aFindZdt2E"}, {false, kEthernet, "aFindBnmE"}, {false, kEthernet, "aGPNR"},
    {false, kEthernet, "aFindFnvPk"}, {false, kEthernet, "aFindZib500"},
    {false, kEthernet, "aEthFind2", "aEthernetV2"},
    {false, nullptr, "aGDU31"}, {false, nullptr, "aTorvinD"}, {false, nullptr, "aLrgDin"},
    {false, nullptr, "aDmx512"}, {false, nullptr, "aVTI"}, {false, nullptr, "aModbusTNZ"},
    {false, nullptr, "aZibXXX"}, {false, nullptr, "aAHP"}, {false, nullptr, "aBVDO2DIH6DI6"},
    {false, nullptr, "aZbBus"}, {false, nullptr, "aKVF"},
    {false, nullptr, nullptr},
    {false, nullptr, "aDirectKZA"}, {false, nullptr, "a0102"}, {false, nullptr, "aGOUF"},
    {false, nullptr, "aGOUFTP"},
    {false, nullptr, nullptr},
    {false, nullptr, "aMODBUS"}, {false, nullptr, "aMBus"}, {false, nullptr, "aSerTerminal"},
    {false, nullptr, nullptr},
    {false, nullptr, "aMIPEX"}, {false, nullptr, "aGPT79804"},
    // "&Дополнительно"; the KUB-XXX USB update is the list's own entry.
    {true, nullptr, "aTelnet"}, {true, nullptr, "aPing"}, {true, nullptr, "aSerialTerminal"},
    {true, nullptr, "aNetInterfaces"}, {true, nullptr, "aMultiTerm"}, {true, nullptr, "aTestAudio"},
    {true, nullptr, nullptr},
    {true, nullptr, "aChTree"}, {true, nullptr, "aGKTree"}, {true, nullptr, "aGorKevFiles"},
    {true, nullptr, "aCfgChange"}, {true, nullptr, "aRadioMap2"},
};

// The entries of one of the list's menus: the main window's actions of its
// rows (only those the main window has) and the separators.
std::vector<instruments::DeviceListMainWindow::MenuEntry> ListMenu(const TMainForm& form, bool additional) {
  std::vector<instruments::DeviceListMainWindow::MenuEntry> entries;
  for (const shell::InstrumentModeTool& row : kTools) {
    if (row.additional != additional) continue;
    instruments::DeviceListMainWindow::MenuEntry entry;
    if (row.group) entry.group = row.group;
    if (row.action) {
      entry.action = form.findChild<QAction*>(row.shown_action());
      if (!entry.action) continue;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

std::span<const shell::InstrumentModeTool> shell::InstrumentModeTools() { return kTools; }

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
  // The mode in use is marked; choosing one moves the mark.
  auto* modes = new QActionGroup(this);
  for (QAction* mode : {aChangeMode, aFnvMode, aFnvTMode}) {
    mode->setCheckable(true);
    modes->addAction(mode);
  }
  MarkModeInUse();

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
  main.devices_menu = ListMenu(*this, false);
  main.additional_menu = ListMenu(*this, true);
  main.fnv_pk = findChild<QAction*>("aFindFnvPk");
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
  if (form_devices) {
    form_devices->list_devices->setFont(font);
    foundation::FitColumnsNow(form_devices->list_devices);  // a larger font never cuts a text
  }
}

void TMainForm::EnterInstrumentMode() {
  InstrumentMode = true;
  // The controller's journal belongs to the site list this window hides:
  // it does not stay over the instrument list.
  for (TJurViewForm* journal : findChildren<TJurViewForm*>()) journal->close();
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

void TMainForm::MarkModeInUse() {
  if (!aChangeMode || !aFnvMode || !aFnvTMode) return;
  aChangeMode->setChecked(InstrumentMode);
  aFnvMode->setChecked(!InstrumentMode && ProgramMode != 2);
  aFnvTMode->setChecked(!InstrumentMode && ProgramMode == 2);
}

void TMainForm::aFnvModeExecute() { SetInterfaceMode(0); }

void TMainForm::aFnvTModeExecute() { SetInterfaceMode(2); }

void TMainForm::ShowAtStart() {
  const SStartupSwitches switches = shell::ParseStartupSwitches(shell::CommandLineParams());
  if (InstrumentMode || switches.instrument_mode)
    EnterInstrumentMode();
  else
    show();
  // The calibration stand: for a stand file given first (when it exists)
  // or for "-kaprium", whose program ends with the stand.
  if (!gasstand_ui::IrbasStend) {
    // Its calibration files go into the selected site's "Kaprium" folder
    // (with no site selected, the data folder's).
    gasstand_ui::StandOptions options;
    options.kaprium_folder = GetObjectFilePath(SelectedSiteIndex(), "Kaprium", 0);
    if (!switches.stand_file.empty() && QFileInfo(QString::fromStdString(switches.stand_file)).isFile()) {
      gasstand_ui::OpenIrbasStend(this, switches.stand_file, std::move(options));
    } else if (switches.kaprium) {
      gasstand_ui::TIrbasStend* stand = gasstand_ui::OpenIrbasStend(this, {}, std::move(options));
      connect(stand, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { close(); }); });
    }
  }
  // The tools of the switches once the list is on the screen.
  if (switches.tnz || switches.gdu31 || switches.lrg || switches.vti || switches.kvf || switches.torvind ||
      switches.zbbus || switches.bvdo2dih6di6 || switches.modbus)
    QTimer::singleShot(0, this, [this, switches] { RunStartupTools(switches); });
}

void TMainForm::RunStartupTools(const SStartupSwitches& switches) {
  // "-tnz", "-gdu31", "-zbbus" and "-bvdo2dih6di6" take the address from
  // "-par=" when one is given, "-lrg" from "-a=".
  const std::string* parameter = switches.has_parameter ? &switches.parameter : nullptr;
  const std::string* lrg_address = switches.has_lrg_address ? &switches.lrg_address : nullptr;
  const struct {
    bool wanted;
    const char* action;
    const std::string* address;
  } tools[] = {{switches.tnz, "aModbusTNZ", parameter},
               {switches.gdu31, "aGDU31", parameter},
               {switches.lrg, "aLrgDin", lrg_address},
               {switches.vti, "aVTI", nullptr},
               {switches.kvf, "aKVF", nullptr},
               {switches.torvind, "aTorvinD", nullptr},
               {switches.zbbus, "aZbBus", parameter},
               {switches.bvdo2dih6di6, "aBVDO2DIH6DI6", parameter}};
  for (const auto& tool : tools) {
    if (!tool.wanted) continue;
    if (!shell::RunStartupDirectTool(this, tool.action, tool.address)) continue;
    // The program was started for this window: it ends with it. Closing
    // the instrument list closes this window too.
    if (form_devices && form_devices->isVisible())
      form_devices->close();
    else
      close();
    return;
  }
  if (switches.modbus) {
    if (QAction* modbus = findChild<QAction*>("aMODBUS")) modbus->trigger();
  }
}
