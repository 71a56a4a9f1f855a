#pragma once
// The network tools' part of the program: the Ethernet search v2 and the
// ping window and the Ethernet block searches in the menu "Дополнительно".

namespace network {

void RegisterNetwork();

}  // namespace network
