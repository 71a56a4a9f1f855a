// The network tools' entries in the main window's menus: each calls one
// entry of the network window library.

#include "shell/ui/main_form_network.h"

#include <QAction>
#include <QMenu>

#include "network/ui/eth_find_form.h"
#include "network/ui/ping_form.h"
#include "shell/ui/main_form.h"

void shell::AddNetworkMenuEntries(TMainForm* form) {
  QMenu* menu = form->TopMenu(TMainForm::kAdditionalMenu);
  if (!menu) return;
  form->AddMenuAction(menu, "aEthFind2", QString::fromUtf8("ETHERNET поиск v2 ..."),
                      [form] { network::ShowNetworkSearchWindow(form); });
  form->AddMenuAction(menu, "aPing", QString::fromUtf8("Ping ..."), [form] { network::OpenPingWindow(form); });
}
