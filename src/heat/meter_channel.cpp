/*
 * Drives the connection's pass-through for a heat meter window. Open sets port_open on success,
 * and Held and WithLostPort go by that flag. A poll asks Held first, calls Open when it says no,
 * and purges old bytes before its first exchange.
 */
#include "heat/meter_channel.h"

#include "devkit/port_texts.h"
#include "link/controller_connection.h"

namespace heat {

std::string MeterChannel::Open(int speed_index, int stop_bits, int parity) {
  if (!connection) return "Не удалось инициализировать последовательный порт: нет подключения";
  if (!connection->AdapterOpen(port, speed_index, stop_bits, parity, 0)) {
    // Cleared so that a failed reopening does not leave the mark of an earlier opening, and the
    // next poll tries again.
    port_open = false;
    return devkit::NamingPort("Не удалось инициализировать последовательный порт: " + connection->GetLastErrorText(),
                              connection);
  }
  port_open = true;
  return std::string();
}

std::string MeterChannel::WithLostPort(const std::string& text) const {
  if (connection == nullptr || !port_open || !connection->AdapterPortLost()) return text;
  return text + " " + connection->GetErrorDescription();
}

bool MeterChannel::Held() const { return link_layer::AdapterPortHeld(port_open, connection); }

std::string MeterChannel::Caption(const std::string& meter, const std::string& address) const {
  const std::string port_text = connection ? connection->AdapterDescribe(100) : std::string();
  return meter + " №" + address + "  [" + port_text + "]";
}

void MeterChannel::Purge() const {
  if (connection) connection->AdapterPurge();
}

int MeterChannel::CurrentSpeed() const {
  if (!connection) return 0;
  int32_t address = 0, speed = 0, stop = 0, parity = 0;
  // Unreadable settings give 0, which is no speed index, as the indexes start at 1.
  if (!connection->AdapterGetSettings(&address, &speed, &stop, &parity)) return 0;
  return speed;
}

}  // namespace heat
