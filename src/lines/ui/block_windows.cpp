/*
 * Opens the modal window that belongs to a line device, for testing or for setup. The test path
 * turns the device into a window class name with TestWindowClass and compares that name with a
 * chain of known forms, then with the classes and kinds other families registered; the setup path
 * switches on the device's kind number and, for one kind, its id. This subsystem's forms run
 * through OwnedModal, which copes with the owner deleting them during Exec, so code must ask
 * Alive() before touching a form afterwards. Setup exchanges on the line go through the global
 * CurrentConnection, which may be null.
 */
#include "lines/ui/block_windows.h"

#include <memory>

#include "devkit/ui/family_kit.h"
#include "foundation/message_log.h"
#include "controllers/ui/controllers_windows.h"
#include "controllers/ui/line_controller_setup_forms.h"
#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "instruments/device_factory.h"
#include "foundation/list_text.h"
#include "lines/block_dispatch.h"
#include "lines/ui/all_test_form.h"
#include "lines/ui/aozr_test_form.h"
#include "site/controller_identity.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "site/site_list.h"
#include "lines/ui/co_test_form.h"
#include "lines/ui/drbf_test_form.h"
#include "lines/ui/egz5_test_form.h"
#include "lines/ui/egz_test_form.h"
#include "lines/ui/gev_test_form.h"
#include "lines/ui/gpn2_test_form.h"
#include "lines/ui/gpn_test_form.h"
#include "lines/ui/lbn8_test_form.h"
#include "lines/ui/lbn_test_form.h"
#include "lines/ui/lzi_test_form.h"
#include "lines/ui/nzt_test_form.h"
#include "lines/ui/okv_setup_form.h"
#include "lines/ui/owned_modal.h"
#include "lines/ui/rvk_test_form.h"
#include "lines/ui/tuo_test_form.h"
#include "lines/ui/uo_test_form.h"
#include "lines/ui/uvl_test_form.h"
#include "lines/ui/zdt_test_form.h"
#include "lines/ui/zmi_test_form.h"
#include "lines/ui/zod_test_form.h"
#include "lines/ui/zodv_setup_form.h"
#include "lines/ui/zsf_test_form.h"

namespace lines {

namespace {

// The window is the owner's child: closing the owner (the line search)
// from outside while it is shown deletes it; it is deleted once either way.
template <typename Form>
int ShowBlockWindow(Form*& global, QWidget* owner, uint8_t address) {
  // The inner braces destroy the form before the global is cleared, so code that runs during its
  // destruction still finds the pointer.
  int result = QDialog::Rejected;
  {
    OwnedModal<Form> form(owner, address);
    // Set after the constructor has returned and before Exec, so handlers in the modal loop can
    // reach the window through it but the constructor cannot. The global holds one pointer and
    // ends as null, not as an earlier value, so two windows of one class must not be nested.
    global = form.get();
    result = form.Exec();
  }
  global = nullptr;
  return result;
}

// The line controllers' setup windows; the ФНВ-Т/М window closed by its
// scanner button opens the threshold scanner on the same address.
void OpenControllerSetup(QWidget* owner, int site_index, const std::string& window, uint8_t address) {
  if (window == "TFnvTMSetupForm") {
    OwnedModal<TFnvTMSetupForm> form(owner, address);
    form.Exec();
    // Alive() has to come first: if the owner was closed during Exec, the form is already deleted
    // and ScannerRequested cannot be read. The same test keeps a closed owner from being used as
    // the parent of the scanner.
    if (form.Alive() && form->ScannerRequested) OpenLineTool(owner, devkit::LineTool::kScanner, site_index, address);
  } else if (window == "TFnvT2SetupForm") {
    OwnedModal<TFnvT2SetupForm> form(owner, address);
    form.Exec();
  } else {
    // The caller passes one of three names, so this branch stands for TFnvmSetupForm.
    OwnedModal<TFnvmSetupForm> form(owner, address);
    form.Exec();
  }
}

}  // namespace

int ShowDrbfTestWindow(QWidget* owner, uint8_t address) { return ShowBlockWindow(DrbfTestForm, owner, address); }

// Works from one window name: the forms listed here are matched first, then a class registered by
// another family, then a registered kind, and an error text is shown when all of these fail. True
// means the request was handled, not that a window opened.
bool OpenBlockTestWindow(QWidget* owner, int site_index, const SRufDevice& device, int* result) {
  // Both keys must be down: comparing with the whole mask rejects Alt alone or Ctrl alone, which a
  // plain non-zero test would accept.
  const bool alt_and_ctrl = (ShiftState & (kAltBit | kCtrlBit)) == (kAltBit | kCtrlBit);
  // Cleared before a modal loop starts, so keys held for this opening do not count for the next
  // one.
  ShiftState = 0;
  const std::string window = TestWindowClass(device, alt_and_ctrl);
  // Leaves before `result` is written, so on false the caller's variable keeps its old value.
  if (window == "TAllTestForm") return false;
  const uint8_t a = device.address;
  // Stays Rejected in the branches that set no result: an empty name, the controller windows and
  // the unsupported kind.
  int modal = QDialog::Rejected;
  if (window.empty()) {
    // The kind has no test window and the action opens nothing.
  } else if (window == "TEgz2sTst") {
    modal = ShowBlockWindow(Egz2sTst, owner, a);
  } else if (window == "TEgzTestForm") {
    modal = ShowBlockWindow(EgzTestForm, owner, a);
  } else if (window == "TTuoTestForm") {
    modal = ShowBlockWindow(TuoTestForm, owner, a);
  } else if (window == "TUvlTestForm") {
    modal = ShowBlockWindow(UvlTestForm, owner, a);
  } else if (window == "TGpnTestForm") {
    modal = ShowBlockWindow(GpnTestForm, owner, a);
  } else if (window == "TZMITestForm") {
    modal = ShowBlockWindow(ZMITestForm, owner, a);
  } else if (window == "TZdtTestForm") {
    modal = ShowBlockWindow(ZdtTestForm, owner, a);
  } else if (window == "TUoTestForm") {
    modal = ShowBlockWindow(UoTestForm, owner, a);
  } else if (window == "TGevTestForm") {
    modal = ShowBlockWindow(GevTestForm, owner, a);
  } else if (window == "TDrbfTestForm") {
    modal = ShowBlockWindow(DrbfTestForm, owner, a);
  } else if (window == "TEgz5TestForm") {
    modal = ShowBlockWindow(Egz5TestForm, owner, a);
  } else if (window == "TZodvSetupForm") {
    modal = ShowBlockWindow(ZodvSetupForm, owner, a);
  } else if (window == "TZodTestForm") {
    modal = ShowBlockWindow(ZodTestForm, owner, a);
  } else if (window == "TZSFTestForm") {
    modal = ShowBlockWindow(ZSFTestForm, owner, a);
  } else if (window == "TNztTestForm") {
    modal = ShowBlockWindow(NztTestForm, owner, a);
  } else if (window == "TRvkTestForm") {
    modal = ShowBlockWindow(RvkTestForm, owner, a);
  } else if (window == "TCoTestForm") {
    modal = ShowBlockWindow(CoTestForm, owner, a);
  } else if (window == "TGpn2Test") {
    modal = ShowBlockWindow(Gpn2TestForm, owner, a);
  } else if (window == "TOkvSetupForm") {
    modal = ShowBlockWindow(OkvSetupForm, owner, a);
  } else if (window == "TLziTestForm") {
    modal = ShowBlockWindow(LziTestForm, owner, a);
  } else if (window == "TAozrTestForm") {
    modal = ShowBlockWindow(AozrTestForm, owner, a);
  } else if (window == "TLbnTestForm") {
    modal = ShowBlockWindow(LbnTestForm, owner, a);
  } else if (window == "TLbn8TestForm") {
    // Accepted from this window never reaches the caller, because the second window's result
    // replaces it.
    modal = ShowBlockWindow(Lbn8TestForm, owner, a);
    // "Настройки" opens the ГПН-2 window on the same address.
    if (modal == QDialog::Accepted) modal = ShowBlockWindow(Gpn2TestForm, owner, a);
  } else if (window == "TFnvTMSetupForm" || window == "TFnvT2SetupForm" || window == "TFnvmSetupForm") {
    OpenControllerSetup(owner, site_index, window, a);
  } else if (window == "EditFnvTParams") {
    // A ФНВ-Т of another model: the controller's poll parameters on the
    // site's connection.
    controllers_ui::EditControllerParamsOfLine(owner);
  } else if (const devkit::LineBlockOpener* open = devkit::FindLineBlockWindowClass(window)) {
    // A window of another family, told by its class (one kind, several windows).
    modal = (*open)(owner, site_index, a);
  } else if (const devkit::LineBlockOpener* open = devkit::FindLineBlockWindow(device.kind, devkit::LineBlockCommand::kTest)) {
    // A kind whose window another family registered.
    modal = (*open)(owner, site_index, a);
  } else {
    // A kind for which no family registered a window.
    ShowErrorMessage("Окно блока %s не поддерживается: семейство блоков этого вида не зарегистрировано.",
                     GetDeviceKindName(device).c_str());
  }
  // Written for handled requests only, and optional: a null `result` is allowed.
  if (result) *result = modal;
  return true;
}

}  // namespace lines

namespace lines {

namespace {

// A window of this subsystem's neighbours when their family registered none
// (the callers open a registered window first).
void NotAvailable(const char* window) {
  foundation::MessageBoxText(std::string("Окно ") + window + " не поддерживается: семейство этого окна не зарегистрировано.",
                             MB_OK | MB_ICONINFORMATION);
}

// `ScannerRequested` is compiled for each Form used here, so a form needs that member even when
// the caller passes no `scanner`.
template <typename Form>
int ShowSetupForm(QWidget* owner, uint8_t address, bool* scanner = nullptr) {
  OwnedModal<Form> form(owner, address);
  const int result = form.Exec();
  // `*scanner` becomes false when closing the owner deleted the form, so the caller then opens
  // nothing on that owner.
  if (scanner) *scanner = form.Alive() && form->ScannerRequested;
  return result;
}

}  // namespace

// Builds the panel device, gives it its connection string and the current connection, then opens
// its window. The unique_ptr destroys the device on return, so `open_window` must be done with it
// by then.
void OpenMzrPanel(int site_index, uint8_t address) {
  constexpr uint32_t kPanelInstrument = 12;
  std::unique_ptr<rs_device> panel(CreateDefaultDevice(kPanelInstrument));
  if (!panel) return;
  // An index outside 0 to SiteCount - 1, such as -1 for no site, gives an empty name instead of
  // reading outside the array.
  const std::string site = site_index >= 0 && site_index < SiteCount ? SiteRecords[site_index].Name : std::string();
  // Site "North" and address 5 give "mzr,North,5"; with no site the middle field stays but is
  // empty, "mzr,,5".
  panel->set_conn("mzr," + site + "," + std::to_string(address));
  panel->attach_connection(CurrentConnection);
  std::string errors;
  if (!panel->open_window(&errors)) foundation::MessageBoxText(errors, MB_OK | MB_ICONINFORMATION);
}

int OpenLineTool(QWidget* owner, devkit::LineTool tool, int site_index, uint8_t address) {
  if (const devkit::LineBlockOpener* open = devkit::FindLineToolWindow(tool)) return (*open)(owner, site_index, address);
  // Only the scanner is told apart; another tool value gets the talk window's name.
  NotAvailable(tool == devkit::LineTool::kScanner ? "сканера порога" : "разговора");
  return QDialog::Rejected;
}

bool EditDrbfParams(QWidget* owner, int /*site_index*/, uint8_t address) {
  constexpr uint8_t kReadParams = 9, kSetParams = 10, kStoreParams = 11;
  TZVDConnection* connection = CurrentConnection;
  // False without any exchange; OpenBlockSetupWindow tests CurrentConnection again, so this case
  // shows no error box.
  if (!connection) return false;
  const int32_t attempts = link_layer::TestOprosAttempts();
  uint8_t a1 = 0, a2 = 0;
  if (!connection->LineExchange(address, 0, kReadParams, 0, &a1, &a2, attempts, 1)) return false;
  // The dialog edits this copy, while `a1` keeps the byte that was read for the comparison below.
  uint8_t params = a1;
  {
    OwnedModal<TDRBFParamForm> form(owner, &params, address);
    // Cancelling, or accepting with the same byte, sends nothing and counts as success.
    if (form.Exec() != QDialog::Accepted || params == a1) return true;
  }
  // The store command goes out only if the set command succeeded, since && stops at the first
  // failure. Both calls take `a1` for their reply, so the comparison with the old byte has to be
  // made earlier.
  return connection->LineExchange(address, params, kSetParams, 0, &a1, &a2, attempts, 1) &&
         connection->LineExchange(address, params, kStoreParams, 0, &a1, &a2, attempts, 1);
}

void OpenBlockSetupWindow(QWidget* owner, int site_index, const SRufDevice& device) {
  switch (device.kind) {
    case 26:
      if (device.id == 1 || device.id == 3) {
        bool scanner = false;
        ShowSetupForm<TFnvTMSetupForm>(owner, device.address, &scanner);
        // The setup form is already destroyed here, as ShowSetupForm owned it; the scanner opens
        // on the same address.
        if (scanner) OpenLineTool(owner, devkit::LineTool::kScanner, site_index, device.address);
      } else if (device.id == 2) {
        // The pointer is kept in a local so that EndUse goes to the connection BeginUse was called
        // on, even if CurrentConnection changes while the window is up. EndUse is skipped when
        // BeginUse returned false, but the window opens either way.
        TZVDConnection* connection = CurrentConnection;
        const bool used = connection && connection->BeginUse();
        ShowAllTestForm(owner, device.address);
        if (used) connection->EndUse();
      } else if (device.id == 4) {
        ShowSetupForm<TFnvT2SetupForm>(owner, device.address);
      } else {
        controllers_ui::EditControllerParamsOfLine(owner);
      }
      return;
    case 33:
      // This variant ends without a window and without the box that the default case shows.
      if (device.sub_variant2 == 16) return;
      ShowSetupForm<TFnvmSetupForm>(owner, device.address);
      return;
    case 48: ShowSetupForm<TFnvmSetupForm>(owner, device.address); return;
    case 17:
    case 28:
      if (!EditDrbfParams(owner, site_index, device.address) && CurrentConnection)
        ShowErrorMessage("Ошибка: %s !", CurrentConnection->GetLastErrorTextNamingPort().c_str());
      return;
    case 24: NotAvailable("пусконаладки лифта"); return;
    case 6: OpenMzrPanel(site_index, device.address); return;
    default: foundation::MessageBoxText("Устройство не нуждается в настройке", MB_OK | MB_ICONINFORMATION); return;
  }
}

}  // namespace lines
