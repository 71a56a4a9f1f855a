/*
 * Builds the menu of instruments that work through an adapter and opens the chosen one. Each menu
 * action passes its table entry to RunAdapterInstrument, which checks the connection and the
 * selected device, then asks the operator for an address or text if the entry needs it. From there
 * the path splits: some entries create a registry instrument on the current connection, others
 * open a dialog found by its window class. Both kinds of window are handled within the call, and
 * the objects made for them are deleted before it returns.
 */
#include "lines/ui/adapter_instrument_menu.h"

#include <QDialog>
#include <QMenu>

#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "instruments/device_factory.h"
#include "lines/adapter_instruments.h"
#include "lines/ui/search_form.h"
#include "services/current_connection.h"
#include "services/progress_seam.h"
#include "site/site_list.h"

namespace lines {

namespace {

// The instrument's text: the last one offered, the operator's answer kept.
// False when the operator did not answer OK.
bool AskInstrumentText(const AdapterInstrument& instrument, std::string* text) {
  *text = foundation::ReadIniDataString(instrument.key, instrument.default_text);
  // The answer is stored only after OK, so a cancelled question leaves the remembered text for the
  // next time.
  if (InputString(instrument.input_caption, *text, instrument.max_length, false, false) != IDOK) return false;
  foundation::WriteIniDataString(instrument.key, *text);
  return true;
}

// A registry instrument of `type` with `address` or `connection` text on
// the current connection, its window opened and the instrument deleted.
void OpenAdapterRegistryInstrument(uint32_t type, const std::string& address, const std::string& connection) {
  // The instrument lives only until this function returns, so nothing may keep a pointer to it
  // after open_window.
  std::unique_ptr<rs_device> instrument(CreateDefaultDevice(type));
  if (!instrument) return;
  // An empty text means "not given" and leaves the instrument's default; callers fill in either
  // the address or the connection.
  if (!address.empty()) instrument->set_addr(address);
  if (!connection.empty()) instrument->set_conn(connection);
  // The connection is attached before the window opens, so the window has it from the start.
  instrument->attach_connection(CurrentConnection);
  std::string errors;
  if (!instrument->open_window(&errors)) foundation::MessageBoxText(errors, MB_OK | MB_ICONINFORMATION);
}

// The folder of the site that was searched (the data folder without one).
std::string AdapterSiteFolder(int site_index) {
  // The index is checked before the record is touched; a site with an empty folder falls back to
  // the data folder as well.
  return site_index >= 0 && site_index < SiteCount && !SiteRecords[site_index].Folder.empty()
             ? SiteRecords[site_index].Folder
             : DataFolder;
}

void OpenAdapterWindow(TSearchForm* form, const AdapterInstrument& instrument, const std::string& text,
                       uint8_t address) {
  // Makers that need the site's folder are looked up first, so a class registered in both places
  // opens through this one.
  if (const devkit::AdapterSiteWindowMaker* site_make =
          devkit::FindAdapterSiteInstrumentWindow(instrument.window_class)) {
    if (std::unique_ptr<QDialog> window = (*site_make)(form, text, address, AdapterSiteFolder(form->SiteIndex())))
      foundation::ExecModal(*window);
    // Returns even when the maker gave no window: the class was found, so the message below about
    // an unregistered family would be wrong.
    return;
  }
  const devkit::AdapterWindowMaker* make = devkit::FindAdapterInstrumentWindow(instrument.window_class);
  if (!make) {
    foundation::MessageBoxText(std::string("Окно прибора «") + instrument.caption +
                                   "» не поддерживается: семейство приборов этого типа не зарегистрировано.",
                               MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The status line names the ГРАН-ЭЛЕКТРО meter while its window is open.
  const bool cc101 = std::string(instrument.window_class) == "TFCC101";
  if (cc101) ShowStatus("%s", "Работа с электросчетчиком «ГРАН-ЭЛЕКТРО СС101»...");
  // ExecModal holds the call until the dialog closes, which is why the status text can be cleared
  // right after it.
  if (std::unique_ptr<QDialog> window = (*make)(form, text, address)) foundation::ExecModal(*window);
  if (cc101) ShowStatus("%s", "");
}

// An index outside the list gives an empty name, which leaves the middle part of the "drbf"
// connection text empty.
std::string AdapterSiteName(int site_index) {
  return site_index >= 0 && site_index < SiteCount ? SiteRecords[site_index].Name : std::string();
}

}  // namespace

// The menu is a child of the form and is deleted with it.
QMenu* BuildAdapterInstrumentMenu(TSearchForm* form) {
  auto* menu = new QMenu(form);
  menu->setObjectName("DevicesMenu");
  const auto instruments = AdapterInstruments();
  for (size_t i = 0; i < instruments.size(); ++i) {
    const AdapterInstrument& instrument = instruments[i];
    QMenu* place = menu;
    if (instrument.submenu) {
      // Submenus are found by their object name, so entries with the same submenu text share one
      // menu even when they are not neighbours in the table. The name set on creation is what the
      // next search relies on.
      place = menu->findChild<QMenu*>(foundation::U(instrument.submenu), Qt::FindDirectChildrenOnly);
      if (!place) {
        place = menu->addMenu(foundation::U(instrument.submenu));
        place->setObjectName(foundation::U(instrument.submenu));
      }
    }
    QAction* action = place->addAction(foundation::U(instrument.caption));
    // The number is the entry's place in the whole table, submenu entries included: the third
    // entry is "pmInstrument2".
    action->setObjectName(QString("pmInstrument%1").arg(i));
    // The action holds a reference to the table entry, not a copy, so the entries must outlive the
    // menu. With the form as context, Qt drops the link when the form is destroyed.
    QObject::connect(action, &QAction::triggered, form, [form, &instrument] { RunAdapterInstrument(form, instrument); });
  }
  return menu;
}

void RunAdapterInstrument(TSearchForm* form, const AdapterInstrument& instrument) {
  if (!form->CheckConnected()) return;
  SRufDevice device;
  // These two openings take the focused device and check its kind themselves; the rest go on to
  // SelectedDrbf below.
  switch (instrument.opening) {
    case AdapterOpening::kUps:
      if (!form->FocusedDevice(&device)) return;
      if (device.kind != kAdapterKind && device.kind != kUpsBlockKind) {
        ShowErrorMessage("Выберите ДРБФ или UPS !");
        return;
      }
      OpenAdapterWindow(form, instrument, std::string(), device.address);
      return;
    case AdapterOpening::kMegatec:
      if (!form->FocusedDevice(&device)) return;
      if (device.kind != kAdapterKind) {
        ShowErrorMessage("Выберите ДРБФ !");
        return;
      }
      // The device is reached through the connection text instead of an address: site "North" and
      // device address 5 give "drbf,North,5".
      OpenAdapterRegistryInstrument(instrument.instrument_type, std::string(),
                                    "drbf," + AdapterSiteName(form->SiteIndex()) + "," +
                                        std::to_string(device.address));
      return;
    default: break;
  }
  if (!form->SelectedDrbf(&device)) return;
  std::string text;
  if (instrument.opening == AdapterOpening::kCe6827) {
    // Both questions start from "0" each time; unlike the keyed texts, these answers are not
    // remembered.
    std::string address = "0", password = "0";
    if (InputString("Адрес электросчетчика ", address, 3, false, false) != IDOK ||
        InputString("Пароль электросчетчика ", password, 3, false, false) != IDOK)
      return;
    // The input limit of three characters still lets through values such as 999, so the range is
    // checked here before anything opens.
    if (!Ce6827AddressText(address, password, &text)) {
      foundation::MessageBoxCaption("Ошибка", "Логин и пароль неверны. Значения должны быть 0 - 255", MB_OK);
      return;
    }
    OpenAdapterRegistryInstrument(instrument.instrument_type, text, std::string());
    return;
  }
  // An entry without a key asks nothing and goes on with an empty text.
  if (instrument.key && !AskInstrumentText(instrument, &text)) return;
  if (instrument.opening == AdapterOpening::kInstrument) {
    OpenAdapterRegistryInstrument(instrument.instrument_type, text, std::string());
    return;
  }
  // The remaining openings get a dialog by window class, with the typed text and the address of
  // the selected device.
  OpenAdapterWindow(form, instrument, text, device.address);
}

}  // namespace lines
