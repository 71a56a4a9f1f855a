// The main window's connect and disconnect commands. The connection work is
// in siteio/site_connection.h; the window shows its progress and result.

#include <QLabel>

#include <string>

#include "foundation/message_log.h"
#include "foundation/ui/wait_cursor.h"
#include "siteio/site_connection.h"
#include "shell/ui/main_form.h"

// Connects to a site's controller and disconnects from it, showing each outcome in the two status
// panels and the connect controls. The callback puts the window into its disconnected look, so a
// failed attempt needs no undoing and only success switches the look on.
bool TMainForm::ConnectObject(int site_index, bool interactive) {
  TWaitCursor wait;
  const SConnectResult result = siteio::ConnectToSite(site_index, [this] {
    SetStatusText(QString::fromUtf8("Соединяемся... Ждите."));
    StatusPanel1->clear();
    SetConnectedLook(false);
  });
  // An attempt that did not start leaves the status line alone and shows no box, even when
  // interactive.
  if (!result.started) return false;
  SetStatusText(QString::fromStdString(result.status));
  if (!result.ok) {
    if (interactive) ShowErrorMessage("%s", result.status.c_str());
    return false;
  }
  StatusPanel1->setText(QString::fromStdString(result.version));
  SetConnectedLook(true);
  return true;
}

void TMainForm::aConnectExecute() {
  const int site_index = SelectedSiteIndex();
  if (site_index < 0) {
    SetStatusText(QString::fromUtf8("Выделите объект !"));
    return;
  }
  ConnectObject(site_index, true);
}

void TMainForm::aDisconnectExecute() {
  if (!siteio::DisconnectFromSite()) return;
  SetStatusText(QString::fromUtf8("ОК"));
  StatusPanel1->clear();
  SetConnectedLook(false);
}
