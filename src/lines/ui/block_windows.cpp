#include "lines/ui/block_windows.h"

#include <memory>

#include "devkit/ui/family_kit.h"
#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "lines/ui/drbf_test_form.h"
#include "lines/ui/egz5_test_form.h"
#include "lines/ui/egz_test_form.h"
#include "lines/ui/gev_test_form.h"
#include "lines/ui/lbn8_test_form.h"
#include "lines/ui/tuo_test_form.h"
#include "lines/ui/uo_test_form.h"
#include "lines/ui/uvl_test_form.h"
#include "lines/ui/zmi_test_form.h"
#include "lines/ui/zsf_test_form.h"

namespace lines {

namespace {

template <typename Form>
int ShowBlockWindow(Form*& global, QWidget* owner, uint8_t address) {
  auto form = std::make_unique<Form>(owner, address);
  global = form.get();
  const int result = foundation::ExecModal(*form);
  form.reset();
  global = nullptr;
  return result;
}

}  // namespace

bool OpenBlockTestWindow(QWidget* owner, const SRufDevice& device, int* result) {
  int modal = QDialog::Rejected;
  switch (device.kind) {
    case 2:
      if ((device.id == 15 || device.id == 16) && device.version >= 100)
        modal = ShowBlockWindow(Egz2sTst, owner, device.address);
      else
        modal = ShowBlockWindow(EgzTestForm, owner, device.address);
      break;
    case 4:
    case 5: modal = ShowBlockWindow(TuoTestForm, owner, device.address); break;
    case 6: modal = ShowBlockWindow(UvlTestForm, owner, device.address); break;
    case 11: modal = ShowBlockWindow(ZMITestForm, owner, device.address); break;
    case 16: modal = ShowBlockWindow(UoTestForm, owner, device.address); break;
    case 18: modal = ShowBlockWindow(GevTestForm, owner, device.address); break;
    case 28: modal = ShowBlockWindow(DrbfTestForm, owner, device.address); break;
    case 32: modal = ShowBlockWindow(Egz5TestForm, owner, device.address); break;
    case 34:
      modal = ShowBlockWindow(Lbn8TestForm, owner, device.address);
      // "Настройки" asks for the ГПН-2 block window of the same address,
      // which this version does not have.
      if (modal == QDialog::Accepted) ShowErrorMessage("%s", "Окно блока ГПН-2 в этой версии программы недоступно.");
      break;
    case 42: modal = ShowBlockWindow(ZSFTestForm, owner, device.address); break;
    default: {
      // A kind whose window another family registered.
      const devkit::LineBlockOpener* open = devkit::FindLineBlockWindow(device.kind, devkit::LineBlockCommand::kTest);
      if (!open) return false;
      modal = (*open)(owner, 0, device.address);
      break;
    }
  }
  if (result) *result = modal;
  return true;
}

}  // namespace lines
