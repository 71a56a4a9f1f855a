#pragma once
// What the tests of the main window's direct tools share: a started main
// window in a service copy's program folder, and the direct connection
// dialog answered with a network converter on a local TCP port.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include <cstdint>
#include <memory>

#include "instruments/ui/com_sel_form.h"
#include "shell/ui/main_form.h"
#include "support/qt_app.h"
#include "support/qt_dialog_fixture.h"
#include "support/temp_dir.h"

namespace testsupport {

// The main window started in `prog` (with the service marker "ormix.iss").
inline std::unique_ptr<TMainForm> StartMainForm(const TempDir& prog) {
  EnsureApp();
  WriteFileBytes(prog.File("ormix.iss"), "");
  auto form = std::make_unique<TMainForm>(prog.path());
  form->Startup();
  return form;
}

// The next direct connection dialog chooses the network converter at
// 127.0.0.1:`port` over TCP.
inline void ChooseNetworkConverter(uint16_t port) {
  WhenShown<TComSelForm>([port](TComSelForm* select) {
    select->PageControl->setCurrentIndex(1);
    select->ProtoButtons->button(1)->setChecked(true);
    select->ComboBoxRemoteCOMAddr->setEditText("127.0.0.1");
    select->ComboBoxRemotePort->setEditText(QString::number(port));
    select->OKButton->click();
  });
}

}  // namespace testsupport
