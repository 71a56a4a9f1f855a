#include "network/ui/register_network.h"

#include "devkit/ui/family_kit.h"
#include "network/ui/eth_find_form.h"
#include "network/ui/ping_form.h"

void network::RegisterNetwork() {
  const devkit::MenuPath menu(devkit::kAdditionalMenu);
  devkit::AddMenuEntry(menu, "aEthFind2", QString::fromUtf8("ETHERNET поиск v2 ..."),
                       [](const devkit::MenuContext& at) { network::ShowNetworkSearchWindow(at.main_window); });
  devkit::AddMenuEntry(menu, "aPing", QString::fromUtf8("Ping ..."),
                       [](const devkit::MenuContext& at) { network::OpenPingWindow(at.main_window); });
}
