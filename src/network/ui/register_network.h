#pragma once
// The network tools' part of the program: the Ethernet search v2 and the
// ping window in the menu "Дополнительно".

namespace network {

void RegisterNetwork();

}  // namespace network
