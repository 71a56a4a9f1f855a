/*
 * Adds a link's port name in brackets to a fault text, leaving the text bare without one.
 */
#include "devkit/port_texts.h"

#include "link/controller_connection.h"

namespace devkit {

std::string NamingPort(std::string_view text, TZVDConnection* link) {
  std::string out(text);
  const std::string port = link != nullptr ? link->PortForMessages() : std::string();
  if (!port.empty()) out += " (" + port + ")";
  return out;
}

}  // namespace devkit
