#pragma once
// The computer's network adapters for the settings dialog, the choice of
// the adapter through which limited broadcasts (255.255.255.255) leave, and
// the texts of system error codes.
//
// On Windows the choice rewrote the routing table; here it is applied per
// socket (see platform/net_adapters.h): every UDP datagram to the limited
// broadcast address leaves through the chosen adapter. Nothing in the
// system's routing table changes and no administrator rights are needed.
// An adapter is named by its interface name ("eth0"), the value kept in the
// settings under BroadcastInterface.

#include <cstdint>
#include <string>

#include "foundation/owning_list.h"

struct NetworkInterfaceId {
  uint32_t InterfaceIndex = 0;  // the system's interface index
  std::string AdapterName;      // interface name, kept in the settings
  std::string DisplayText;      // friendly name " (" description ")"
};

// Appends one record per network adapter in the system's order, without
// filtering. On failure leaves the list as it was, puts the error text into
// *error when given, and returns false.
bool Load(List<NetworkInterfaceId>& list, std::string* error);

// Makes limited broadcasts leave through the named adapter (exact,
// case-sensitive name). An unknown name (an empty one too) fails with
// "Интерфейс на найден: " followed by the name and changes nothing; an
// adapter without an IPv4 address (no route to leave by) fails with
// "Не удалось найти подходящую запись в таблице маршрутизации" and changes
// nothing either. On failure false and, when given, the reason in *error.
bool SetBroadcastRouteInterface(const std::string& adapter_name, std::string* error);

// The message text of a Win32 or Winsock error code; -1 stands for the
// calling thread's last system error (errno). The module name is accepted
// for the callers' sake: this system keeps no message tables in modules.
// Trailing CR and LF are removed; empty when no text exists.
std::string FormatSystemError(int64_t code, const std::string& module_name);
