// The workbench's side of the radio-card charger windows: "Окно ГФА" opens
// one (owner: the workbench) and brings it to the front, another one when
// Ctrl is held; every packet received goes to each open one, and they close
// with the workbench.

#include <algorithm>
#include <QPointer>
#include <QAction>
#include <QMenu>

#include "foundation/list_text.h"
#include "foundation/ui/qt_text.h"
#include "radiobench/ui/charger_form.h"
#include "radiobench/ui/gpne_form.h"

void TGpnE::InstallCharger() {
  mGfa = mView->addAction(foundation::U("Окно ГФА"));
  mGfa->setObjectName("mGfa");
  connect(mGfa, &QAction::triggered, this, [this] { mGfaClick(); });
  receive_.windows.Chargers = [this](const BUFFER_PACKET& packet) {
    for (const QPointer<TGfa>& charger : std::vector<QPointer<TGfa>>(chargers_))
      if (charger) charger->OnRadioPacket(packet);
  };
  connect(this, &QDialog::finished, this, [this] {
    for (const QPointer<TGfa>& charger : std::vector<QPointer<TGfa>>(chargers_))
      if (charger) charger->close();
  });
}

TGfa* TGpnE::mGfaClick() {
  chargers_.erase(std::remove_if(chargers_.begin(), chargers_.end(), [](const QPointer<TGfa>& c) { return c.isNull(); }),
                  chargers_.end());
  // The one shown is the last opened that is still open.
  if (!Gfa && !chargers_.empty()) Gfa = chargers_.back();
  if (!Gfa || (ShiftState & kCtrlBit)) {
    Gfa = new TGfa(this, &send_path_, ini_);
    Gfa->setAttribute(Qt::WA_DeleteOnClose);
    chargers_.emplace_back(Gfa);
  }
  Gfa->show();
  Gfa->raise();
  Gfa->activateWindow();
  PageControl1->setCurrentWidget(TabSheetPackets);
  return Gfa;
}
