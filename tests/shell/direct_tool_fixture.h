#pragma once
// What the tests of the main window's direct tools share: a started main
// window in a service copy's program folder, the direct connection dialog
// answered with a network converter on a local TCP port, and a modal runner
// that shows that dialog as the operator sees it and hands the tool's window
// to the test.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/ui/modal_runner.h"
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

// A modal runner for the direct tools: every modal window goes through the
// runner, the direct connection dialog too. That dialog runs for real (its
// event loop is where ChooseNetworkConverter or another WhenShown answers
// it); every other window is handed to `tool`, which plays the engineer's
// part and returns the window's result.
inline ModalRunner DirectToolRunner(std::function<int(QDialog&)> tool) {
  return [tool = std::move(tool)](QDialog& dialog) {
    if (qobject_cast<TComSelForm*>(&dialog) != nullptr) return dialog.exec();
    return tool(dialog);
  };
}

}  // namespace testsupport
