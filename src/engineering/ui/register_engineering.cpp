/*
 * Registers the engineering family's windows with the program. RegisterEngineering adds three
 * direct-connection entries that share one description and end in MakeZib500Window with different
 * flags, then calls the other windows' own registration functions and sets two hooks for the
 * ZIB-500 search. The windows of the three entries are made later, by the stored lambdas, once an
 * address and port are given.
 */
#include "engineering/ui/register_engineering.h"

#include <algorithm>
#include <iterator>

#include "devkit/ui/family_kit.h"
#include "engineering/ui/tnz_form.h"
#include "engineering/ui/zib500_form.h"
#include "engineering/ui/ecl_form.h"
#include "engineering/ui/lrg_io_module_form.h"
#include "engineering/ui/zbbus_io_module_form.h"
#include "engineering/ui/apc_ups_form.h"
#include "engineering/ui/zot_form.h"
#include "engineering/ui/velgur_form.h"
#include "engineering/ui/megatec_form.h"
#include "engineering/ui/zib_eth_test_form.h"
#include "engineering/ui/zib_pass_form.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/udp_socket.h"
#include "network/ui/zib500_find_form.h"

namespace engineering_ui {

std::unique_ptr<QDialog> MakeZib500Window(QWidget* owner, const std::string& address, uint8_t port, bool tcp,
                                          bool zib_xxx) {
  auto window = std::make_unique<TFormZib500>(owner, address, port);
  window->SetProtocol(tcp);
  // Called just for a ZIB-xxx controller; a regulator keeps the type the window starts with.
  if (zib_xxx) window->SetControllerType(true);
  return window;
}

void RegisterEngineering() {
  const devkit::MenuPath devices(devkit::kDevicesMenu);
  // Same devices menu with a submenu added: the two regulators go into it, the ZIB-XXX controller
  // straight into the devices menu.
  devkit::MenuPath regulators(devkit::kDevicesMenu);
  regulators.submenu_name = "HeatRegulatorsMenu";
  regulators.submenu_caption = "Теплорегуляторы...";
  const auto entry = [](const devkit::MenuPath& path, const char* name, const char* caption, bool tcp, bool zib_xxx) {
    devkit::DirectToolEntry tool;
    tool.prompt = "Адрес в сети MODBUS";
    tool.max_length = 3;
    tool.data_key = "ZIB500";
    tool.default_address = "1";
    tool.status = "Работа с контроллером ЗИБ ...";
    // The flags are captured by value because the lambda is kept in the entry after this call has
    // ended.
    tool.make_window = [tcp, zib_xxx](QWidget* owner, const std::string& address, uint8_t port) {
      return MakeZib500Window(owner, address, port, tcp, zib_xxx);
    };
    devkit::AddDirectToolEntry(path, name, QString::fromUtf8(caption), tool);
  };
  entry(regulators, "aZib500Tcp", "Регулятор ЗИБ-500 (Modbus TCP) ...", true, false);
  entry(regulators, "aZib500", "Регулятор ЗИБ-500 (Modbus) ...", false, false);
  entry(devices, "aZibXXX", "Контроллер ЗИБ-XXX ...", false, true);
  RegisterZibInstrumentWindows();
  RegisterTnzEntries();
  RegisterEclWindows();
  RegisterApcWindows();
  RegisterZotWindows();
  RegisterVelgurWindows();
  RegisterMegatecWindows();
  RegisterLrgWindows();
  RegisterZbWindows();

  // The ZIB-500 search's password dialog and Ethernet test are this
  // family's windows.
  network::ZibHooks().ask_password = &AskZibPassword;
  network::ZibHooks().ethernet_test = [](QWidget* owner, TUDP& socket, const MacAddress& mac) {
    TFormZibEthTest window(owner);
    // The socket is lent, not handed over: it has to outlive the modal run below. The MAC address
    // is copied in before the window shows.
    window.Socket = &socket;
    std::copy(std::begin(mac.b), std::end(mac.b), window.Mac.begin());
    foundation::ExecModal(window);
  };
}

}  // namespace engineering_ui
