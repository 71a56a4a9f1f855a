// The network tools' entries in the main window's menus: each calls one
// entry of the network window library.

#include "shell/ui/main_form_network.h"

#include <QAction>
#include <QMenu>

#include "network/ui/eth_find_form.h"
#include "network/ui/ping_form.h"
#include "shell/ui/main_form.h"

void shell::AddNetworkMenuEntries(TMainForm* form) {
  QMenu* menu = form->TopMenu(TMainForm::kExtraMenu);
  if (!menu) return;
  auto add = [form, menu](const char* name, const char* caption, void (*entry)(QWidget*)) {
    auto* action = new QAction(QString::fromUtf8(caption), form);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, form, [form, entry] { entry(form); });
    menu->addAction(action);
  };
  add("aEthFind2", "ETHERNET поиск v2 ...", &network::ShowNetworkSearchWindow);
  add("aPing", "Ping ...", &network::OpenPingWindow);
}
