// The workbench's side of the radio-card charger window: "Окно ГФА" opens
// it once (owner: the workbench) and brings it to the front, every packet
// received goes to it, and it closes with the workbench.

#include <QAction>
#include <QMenu>

#include "foundation/ui/qt_text.h"
#include "radiobench/ui/charger_form.h"
#include "radiobench/ui/gpne_form.h"

void TGpnE::InstallCharger() {
  mGfa = mView->addAction(foundation::U("Окно ГФА"));
  mGfa->setObjectName("mGfa");
  connect(mGfa, &QAction::triggered, this, [this] { mGfaClick(); });
  receive_.windows.Chargers = [](const BUFFER_PACKET& packet) {
    if (Gfa) Gfa->OnRadioPacket(packet);
  };
  connect(this, &QDialog::finished, this, [] {
    if (Gfa) Gfa->close();
  });
}

TGfa* TGpnE::mGfaClick() {
  if (!Gfa) {
    Gfa = new TGfa(this, &send_path_, ini_);
    Gfa->setAttribute(Qt::WA_DeleteOnClose);
  }
  Gfa->show();
  Gfa->raise();
  Gfa->activateWindow();
  return Gfa;
}
