/*
 * Hooks the network tools into the program. One function hands devkit a callback for each menu
 * command, block window and instrument tool, and opens no window itself. Menu callbacks take the
 * owner window from the MenuContext they are called with, while the device callbacks are given the
 * main window and the rs_device to work on. The block searches share one window function and
 * differ by name and family.
 */
#include "network/ui/register_network.h"

#include "devkit/ui/family_kit.h"
#include "network/ui/block_instruments.h"
#include "network/ui/eth_find_form.h"
#include "network/ui/find_drbf_form.h"
#include "network/ui/fnvme_find_form.h"
#include "network/ui/fnvpk_find_form.h"
#include "network/ui/multi_term_form.h"
#include "network/ui/net_interfaces_form.h"
#include "network/ui/ping_form.h"
#include "network/ui/telnet_param_form.h"
#include "network/ui/zib500_find_form.h"

void network::RegisterNetwork() {
  const devkit::MenuPath menu(devkit::kAdditionalMenu);
  devkit::AddMenuEntry(menu, "aEthFind2", QString::fromUtf8("ETHERNET поиск v2 ..."),
                       [](const devkit::MenuContext& at) { network::ShowNetworkSearchWindow(at.main_window); });
  devkit::AddMenuEntry(menu, "aPing", QString::fromUtf8("Ping ..."),
                       [](const devkit::MenuContext& at) { network::OpenPingWindow(at.main_window); });
  devkit::AddMenuEntry(menu, "aNetInterfaces", QString::fromUtf8("Сетевые интерфейсы ..."),
                       [](const devkit::MenuContext& at) { network::ShowNetInterfacesWindow(at.main_window); });
  devkit::AddMenuEntry(menu, "aTelnet", QString::fromUtf8("Telnet подключение ..."),
                       [](const devkit::MenuContext& at) { network::OpenTerminalConnection(at.main_window); }, 14);
  devkit::AddMenuEntry(menu, "aMultiTerm", QString::fromUtf8("МультиТерминал ..."),
                       [](const devkit::MenuContext& at) { network::ShowMultiTermWindow(at.main_window); });
  devkit::AddMenuEntry(menu, "aFindFnvPk", QString::fromUtf8("ФНВ-ПК ..."),
                       [](const devkit::MenuContext& at) { network::ShowFnvPkSearchWindow(at.main_window); });
  devkit::AddMenuEntry(menu, "aFindFnvMe", QString::fromUtf8("Поиск ФНВ-МЕ ..."),
                       [](const devkit::MenuContext& at) { network::ShowFnvMeSearchWindow(at.main_window); });
  // The site dialog's "Поиск" of a ФНВ-МЕ connection.
  devkit::AddFnvMePicker(&network::PickFnvMe);
  devkit::AddMenuEntry(menu, "aFindZib500", QString::fromUtf8("Поиск ЗИБ-500 ..."),
                       [](const devkit::MenuContext& at) { network::ShowZib500SearchWindow(at.main_window); });
  // The Ethernet block searches: one window per block kind and family.
  struct BlockKind {
    // String literals live as long as the program, so plain pointers are enough here.
    const char* action;
    const char* name;
    int family;
  };
  // ЛБН-Е and БНМ-Е share family 2, so the name has to go along with the family to tell the two
  // searches apart.
  for (const BlockKind& kind : {BlockKind{"aFindDrbfE", "ДРБФ-Е", 1}, BlockKind{"aFindLbnE", "ЛБН-Е", 2},
                                BlockKind{"aFindBnmE", "БНМ-Е", 2}, BlockKind{"aFindZdt2E", "ЗДТ2-Е", 3}}) {
    // The table is a temporary of this loop and the callback runs after it is gone, so name and
    // family are copied and captured by value; a captured reference to kind would dangle.
    const std::string name = kind.name;
    const int family = kind.family;
    devkit::AddMenuEntry(menu, kind.action, QString::fromUtf8("Поиск ") + QString::fromUtf8(kind.name) + " ...",
                         [name, family](const devkit::MenuContext& at) {
                           network::ShowBlockSearchWindow(at.main_window, name, family);
                         });
  }
  // The registry's Ethernet I/O controllers (ЛБН-Е 13, БНМ-Е 14) and the
  // Ethernet line adapter behind an instrument (connection type 5).
  for (uint32_t type : {13u, 14u}) {
    // One handler serves types 13 and 14. The number it was registered under is not passed on and
    // the last argument is ignored, so the window has the device alone to go by.
    devkit::AddWindowOpener(type, [](QWidget* main_window, rs_device& device, int32_t) {
      network::ShowLbneInstrumentWindow(main_window, device);
    });
    // Setup hands the result of ConfigureLbneInstrument back to the caller, unlike the window
    // opener above, which returns nothing.
    devkit::AddInstrumentTool(devkit::InstrumentTool::kSetup, type,
                              [](QWidget* main_window, rs_device& device, int32_t) {
                                return network::ConfigureLbneInstrument(main_window, device);
                              });
  }
  constexpr uint32_t kEthernetAdapterConnection = 5;
  // For the two adapter tools the number is a connection type, not an instrument type as with
  // kSetup above, so a 5 here has nothing to do with an instrument of type 5.
  devkit::AddInstrumentTool(devkit::InstrumentTool::kAdapterTest, kEthernetAdapterConnection,
                            [](QWidget* main_window, rs_device& device, int32_t) {
                              return network::TestDrbfEOfInstrument(main_window, device);
                            });
  devkit::AddInstrumentTool(devkit::InstrumentTool::kAdapterSetup, kEthernetAdapterConnection,
                            [](QWidget* main_window, rs_device& device, int32_t) {
                              return network::SetUpDrbfEOfInstrument(main_window, device);
                            });
}
