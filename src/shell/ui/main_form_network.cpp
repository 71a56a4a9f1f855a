// The network tools' entries in the main window's menus: each calls one
// entry of the network window library.

#include "shell/ui/main_form_network.h"

#include <QAction>
#include <QMenu>

#include "instruments/ui/device_list_form.h"
#include "network/ui/eth_find_form.h"
#include "network/ui/ping_form.h"
#include "shell/ui/main_form.h"

void shell::AddNetworkMenuEntries(TMainForm* form) {
  QMenu* menu = form->TopMenu(TMainForm::kAdditionalMenu);
  if (!menu) return;
  form->AddMenuAction(menu, "aEthFind2", QString::fromUtf8("ETHERNET поиск v2 ..."),
                      [form] { network::ShowNetworkSearchWindow(form); });
  form->AddMenuAction(menu, "aPing", QString::fromUtf8("Ping ..."), [form] { network::OpenPingWindow(form); });
  // The same search as the instrument list's "Ethernet v2 ..." and its tool
  // button, over the list when it shows.
  form->AddMenuAction(nullptr, "aEthernetV2", QString::fromUtf8("Ethernet v2 ..."), [form] {
    network::ShowNetworkSearchWindow(form_devices && form_devices->isVisible() ? static_cast<QWidget*>(form_devices)
                                                                               : static_cast<QWidget*>(form));
  });
}
