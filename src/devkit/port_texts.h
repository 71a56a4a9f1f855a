#pragma once
// The texts of a fault of the channel itself (the request not written, the
// transmitter or receiver count not read, the transmitter not emptied): an
// operator with several adapters plugged in must see which one failed, so
// each such text names the port in brackets after it,
// "Не удалось послать запрос... (COM3: /dev/ttyUSB0)" or, on a network
// port, its host and port. tools/check_port_texts fails the build on such a
// text shown without this door.

#include <string>
#include <string_view>

class TZVDConnection;

namespace devkit {

// `text` with the port of `link` in brackets after it; `text` alone when
// there is no link or it names no port.
std::string NamingPort(std::string_view text, TZVDConnection* link);

}  // namespace devkit
